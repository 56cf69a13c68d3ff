// The spaces sidebar over a real repository with a linked worktree: the worktree's space listed
// under its repository's, the real order mended in one batch of moves (again only after a
// second, once this computer's layout is ready), a new worktree space shown in its place at once.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/app/mod_scripts/mod_harness.h"

namespace fs = std::filesystem;

namespace {

void git_at(const std::string& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", folder, "-c", "user.name=t", "-c", "user.email=t@t"});
  support::process::Options options;
  auto ran = support::process::run(args, options, size_t(1) << 20, 30'000);
  ASSERT_TRUE(ran && WIFEXITED(ran->exit.status) && WEXITSTATUS(ran->exit.status) == 0) << args[7];
}

std::string space(const char* id, int index, const std::string& folder) {
  return std::string(R"({"id":")") + id + R"(","index":)" + std::to_string(index) + R"(,"name":")" + id +
         R"(","named":true,"folder":")" + folder + R"(","machine":null,"branch":null,"active":false,"status":null,
         "tabs":[]})";
}

// Whether `a` shows before `b` in the text.
bool shown_before(const std::string& text, std::string_view a, std::string_view b) {
  const size_t i = text.find(a), j = text.find(b);
  return i != std::string::npos && j != std::string::npos && i < j;
}

class SpacesOrder : public mod_harness::ModHarness {
 protected:
  SpacesOrder() {
    repo = path("repo");
    fs::create_directories(repo);
    fs::create_directories(path("plain"));
    git_at(repo, {"init", "-q"});
    git_at(repo, {"commit", "-q", "--allow-empty", "-m", "start"});
    git_at(repo, {"worktree", "add", "-q", "-b", "topic", path("topic")});
    git_at(repo, {"worktree", "add", "-q", "-b", "fix", path("fix")});
  }
  // Renders until `done(text)`, moving the virtual clock on a tick of the list (250 ms) at a time
  // while the Git looks, which run on threads of their own, answer; each render goes to `seen`.
  std::string until(const std::function<bool(const std::string&)>& done,
                    const std::function<void(const std::string&)>& seen = {}) {
    std::string text;
    for (int i = 0; i < 6000; ++i) {
      t.run_until_parked();
      text = render();
      if (seen) seen(text);
      if (done(text)) return text;
      if (i % 100 == 99) advance(250);
      ::usleep(2000);
    }
    ADD_FAILURE() << "never came\n" << text;
    return text;
  }
  std::vector<std::string> moves() {
    std::vector<std::string> out;
    for (const std::string& line : commands_run())
      if (line.starts_with("space.move")) out.push_back(line);
    return out;
  }
  std::string repo;
};

}  // namespace

TEST_F(SpacesOrder, AWorktreeIsListedUnderItsRepositoryAndMovedThereInOneBatch) {
  ASSERT_TRUE(load("spaces"));
  publish("machines", R"([{"name":null,"layout":"loading"}])");
  publish("spaces", "[" + space("main", 1, repo) + "," + space("plain", 2, path("plain")) + "," +
                        space("topic", 3, path("topic")) + "," + space("fix", 4, path("fix")) + "]");
  std::string text = until([](const std::string& s) {
    return s.find("├─ ") != std::string::npos && s.find("└─ ") != std::string::npos;
  });
  // A row's id comes before its tree mark.
  EXPECT_TRUE(shown_before(text, "\"space-main\"", "\"space-topic\"") && shown_before(text, "\"space-topic\"", "├─ ") &&
              shown_before(text, "├─ ", "\"space-fix\"") && shown_before(text, "\"space-fix\"", "└─ ") &&
              shown_before(text, "└─ ", "\"space-plain\""))
      << text;
  // Nothing moves while this computer's layout is loading.
  advance(1500);
  (void)render();
  EXPECT_EQ(moves(), std::vector<std::string>{});

  publish("machines", R"([{"name":null,"layout":"ready"}])");
  (void)render();
  const std::vector<std::string> batch{R"(space.move {"id":"topic","index":2})", R"(space.move {"id":"fix","index":3})"};
  EXPECT_EQ(moves(), batch);
  // The list has not changed yet: the same batch again, only after a second.
  advance(750);
  (void)render();
  EXPECT_EQ(moves(), std::vector<std::string>{});
  advance(250);
  (void)render();
  EXPECT_EQ(moves(), batch);
  // Once moved, nothing more.
  publish("spaces", "[" + space("main", 1, repo) + "," + space("topic", 2, path("topic")) + "," +
                        space("fix", 3, path("fix")) + "," + space("plain", 4, path("plain")) + "]");
  advance(2000);
  (void)render();
  EXPECT_EQ(moves(), std::vector<std::string>{});
}

TEST_F(SpacesOrder, ANewWorktreeSpaceShowsUnderItsRepositoryAtOnce) {
  ASSERT_TRUE(load("spaces"));
  publish("machines", R"([{"name":null,"layout":"ready"}])");
  publish("spaces", "[" + space("main", 1, repo) + "," + space("plain", 2, path("plain")) + "]");
  (void)until([](const std::string& s) { return s.find("\"space-plain\"") != std::string::npos; });
  advance(500);
  // Made from the menu: at the end of the real list, and never drawn there.
  publish("spaces", "[" + space("main", 1, repo) + "," + space("plain", 2, path("plain")) + "," +
                        space("topic", 3, path("topic")) + "]");
  std::string text = until([](const std::string& s) { return s.find("\"space-topic\"") != std::string::npos; },
                           [](const std::string& s) {
                             EXPECT_FALSE(shown_before(s, "\"space-plain\"", "\"space-topic\"")) << "drawn at the end\n" << s;
                           });
  EXPECT_TRUE(shown_before(text, "\"space-topic\"", "└─ ") && shown_before(text, "└─ ", "\"space-plain\"")) << text;
  EXPECT_EQ(moves(), std::vector<std::string>{R"(space.move {"id":"topic","index":2})"});
}

// The list keeps no clock while nothing is due: a branch made in a shown folder wakes it through
// the folder's watcher and shows at the next look.
TEST_F(SpacesOrder, ABranchMadeInAShownFolderShowsOnceTheWatcherTellsOfIt) {
  ASSERT_TRUE(load("spaces"));
  publish("machines", R"([{"name":null,"layout":"ready"}])");
  publish("spaces", "[" + space("api", 1, repo) + "]");
  (void)until([](const std::string& s) { return s.find("\"space-api\"") != std::string::npos; });
  advance(2000);  // the first look answered; nothing is due any more
  git_at(repo, {"checkout", "-q", "-b", "feature"});
  const std::string text = until([](const std::string& s) { return s.find("feature") != std::string::npos; });
  EXPECT_NE(text.find("feature"), std::string::npos) << text;
}
