// The side panels through the harness, over real folders and a real git: Files' limits and marks,
// Changes in a repository without commits.
#include <filesystem>
#include <fstream>

#include "support/process.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;
namespace fs = std::filesystem;
namespace json = support::json;

namespace {

void git(const std::string& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", folder});
  support::process::Options options;
  auto ran = support::process::run(args, options, size_t(1) << 20, 30'000);
  ASSERT_TRUE(ran && WIFEXITED(ran->exit.status) && WEXITSTATUS(ran->exit.status) == 0) << args[3];
}

std::string space_in(const std::string& folder) {
  return R"([{"id":"s1","index":1,"name":"w","named":true,"folder":")" + folder +
         R"(","machine":null,"branch":null,"active":true,"status":null,"tabs":[]}])";
}

}  // namespace

TEST_F(ModHarness, AFolderOf600EntriesListsFiveHundredAndSaysSo) {
  const std::string folder = path("work");
  fs::create_directories(folder);
  for (int i = 0; i < 600; ++i) std::ofstream(folder + "/f" + std::to_string(1000 + i)) << "x";
  ASSERT_TRUE(load("files"));
  publish("spaces", space_in(folder));
  (void)render_until("File list limited to 500 entries per folder and 5,000 total");
}

TEST_F(ModHarness, GitMarksAndARepositoryWithoutCommits) {
  const std::string folder = path("repo");
  fs::create_directories(folder);
  git(folder, {"init", "-q"});
  std::ofstream(folder + "/new.txt") << "one\ntwo\n";
  std::ofstream(folder + "/staged.txt") << "a\nb\nc\n";
  git(folder, {"add", "staged.txt"});
  std::ofstream(folder + "/staged.txt", std::ios::app) << "d\n";

  ASSERT_TRUE(load("changes"));
  publish("spaces", space_in(folder));
  // Without a HEAD the staged and the working counts add up: 3 staged lines and 1 more.
  std::string text = render_until("+4");
  EXPECT_NE(text.find("staged.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("new.txt"), std::string::npos) << text;
  // An untracked file is marked "?", a file added to the index "A", in both panels.
  const auto mark_of = [](const std::string& text, const std::string& name) {
    const size_t row = text.find("text \"" + name + "\"");
    const size_t mark = text.find("text \"", row + 1);
    return row == std::string::npos || mark == std::string::npos ? std::string() : text.substr(mark + 5, 3);
  };
  EXPECT_NE(text.find("text \"?\""), std::string::npos) << text;
  host->close(*view, 0);
  ASSERT_TRUE(load("files"));
  text = render_until("text \"?\"");
  EXPECT_EQ(mark_of(text, "new.txt"), "\"?\"") << text;
  EXPECT_EQ(mark_of(text, "staged.txt"), "\"A\"") << text;
}

TEST_F(ModHarness, FilesRowsOpenFoldersAndFilesWhenClicked) {
  const std::string folder = path("tree");
  fs::create_directories(folder + "/sub");
  std::ofstream(folder + "/sub/inner.txt") << "hello from inside\n";
  ASSERT_TRUE(load("files"));
  publish("spaces", space_in(folder));
  (void)render_until("sub");
  EXPECT_TRUE(click("sub"));
  (void)render_until("inner.txt");
  EXPECT_TRUE(click("inner.txt"));
  (void)render_until("Editor");
  // The file's text in a read-only code view.
  std::string text;
  with_snapshot([&](const mod_harness::qjs::SnapshotInner& snapshot, zoda::Window&, zoda::App& app) {
    std::vector<uint32_t> path;
    ASSERT_TRUE(find_node(snapshot.description, snapshot.root, [](const rizi_vivuz::spec::SpecNode& n) {
      return n.component.kind == rizi_vivuz::spec::Kind::Editor;
    }, path));
    const auto* entity = std::get_if<rizi_vivuz::spec::EntityHandle>(&snapshot.description.node(path.back())->component.payload);
    ASSERT_TRUE(entity);
    auto editor = runtime->entity_store().editor(entity->handle);
    ASSERT_TRUE(editor);
    text = editor->read(app).text.to_string();
    EXPECT_TRUE(editor->read(app).read_only);
  });
  EXPECT_EQ(text, "hello from inside\n");
}

// A refresh lists the shown folders again: a change in the watched folder or one of its subfolders
// brings new entries (a local folder keeps no refresh timer), and the panel never falls back to
// "Loading files…" for good.
TEST_F(ModHarness, FilesListsAgainAfterARefreshAndAChangeInTheFolder) {
  const std::string folder = path("home");
  fs::create_directories(folder + "/sub");
  std::ofstream(folder + "/first.txt") << "1";
  std::ofstream(folder + "/sub/inner.txt") << "2";
  ASSERT_TRUE(load("files"));
  publish("spaces", space_in(folder));
  (void)render_until("first.txt");
  ASSERT_TRUE(click("sub"));
  (void)render_until("inner.txt");

  std::ofstream(folder + "/second.txt") << "3";
  std::string text = render_until("second.txt");
  EXPECT_NE(text.find("inner.txt"), std::string::npos) << "the open folder stays open\n" << text;

  std::ofstream(folder + "/sub/third.txt") << "4";
  text = render_until("third.txt");
  EXPECT_NE(text.find("first.txt"), std::string::npos) << text;
  EXPECT_EQ(text.find("Loading files"), std::string::npos) << text;
}

TEST_F(ModHarness, AnUntrackedFileShowsAsAddedLinesAndLongLinesAreCut) {
  const std::string folder = path("repo");
  fs::create_directories(folder);
  git(folder, {"init", "-q"});
  git(folder, {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "start"});
  std::ofstream(folder + "/a-new.txt") << "first\nsecond\n" << std::string(4100, 'x') << "\n";
  ASSERT_TRUE(load("changes"));
  publish("spaces", space_in(folder));
  // The first file's diff shows: one head adding all three lines from line 1.
  std::string text = render_until("@@ -0,0 +1,3 @@");
  EXPECT_NE(text.find("\"first\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"second\""), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(4000, 'x') + "… (line truncated)\""), std::string::npos)
      << "4,000 characters and the note";
  EXPECT_EQ(text.find(std::string(4001, 'x')), std::string::npos);
}

TEST_F(ModHarness, CommitAddsEverythingAndSaysWhyItFailed) {
  const std::string folder = path("repo");
  fs::create_directories(folder);
  git(folder, {"init", "-q"});
  git(folder, {"config", "user.name", "t"});
  git(folder, {"config", "user.email", "t@t"});
  std::ofstream(folder + "/one.txt") << "one\n";
  ASSERT_TRUE(load("changes"));
  publish("spaces", space_in(folder));
  (void)render_until("one.txt");

  // Without a message the button does nothing.
  ASSERT_TRUE(click("commit"));
  EXPECT_EQ(render().find("Commit failed"), std::string::npos);
  // A hook that refuses: the reply's text after "Commit failed: ", nothing committed.
  fs::create_directories(folder + "/.git/hooks");
  std::ofstream(folder + "/.git/hooks/pre-commit") << "#!/bin/sh\necho 'no commits today' >&2\nexit 1\n";
  fs::permissions(folder + "/.git/hooks/pre-commit", fs::perms::owner_all);
  with_snapshot([&](const mod_harness::qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
    // The message field, found as the first text field of the panel.
    std::vector<uint32_t> path;
    ASSERT_TRUE(find_node(snapshot.description, snapshot.root,
                          [](const rizi_vivuz::spec::SpecNode& n) { return is_text_field(n.component.kind); }, path));
    ASSERT_TRUE(with_focused_field(snapshot, path, app, [&](auto& state, auto& cx) {
      state.replace_text_in_range(std::nullopt, "first one", w, cx);
    }));
  });
  t.run_until_parked();
  ASSERT_TRUE(click("commit"));
  std::string text = render_until("Commit failed: no commits today");
  EXPECT_NE(text.find("one.txt"), std::string::npos) << "nothing committed\n" << text;

  fs::remove(folder + "/.git/hooks/pre-commit");
  ASSERT_TRUE(click("commit"));
  text = render_until("No uncommitted changes");
  EXPECT_EQ(text.find("Commit failed"), std::string::npos) << text;
  support::process::Options options;
  auto log = support::process::run({"git", "-C", folder, "log", "--format=%s"}, options, 1 << 20, 30'000);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->out, "first one\n");
}

// Three visits of the win98 layout and back to the main one, as the window makes them: each
// visit's copies wait (win98's for their next command, the panels' for changes in their folder)
// and go when the layout changes. Nothing they waited for is left holding on: the panels shown
// afterwards list the folder and the repository's changes.
TEST_F(ModHarness, FilesAndChangesListAfterThreeTripsThroughWin98) {
  const std::string folder = path("repo");
  fs::create_directories(folder);
  git(folder, {"init", "-q"});
  git(folder, {"config", "user.name", "t"});
  git(folder, {"config", "user.email", "t@t"});
  std::ofstream(folder + "/kept.c") << "int x;\n";
  git(folder, {"add", "kept.c"});
  git(folder, {"commit", "-q", "-m", "start"});
  std::ofstream(folder + "/kept.c", std::ios::app) << "int y;\n";
  publish("spaces", space_in(folder));

  fs::create_directories(path("mods"));
  const auto shown = [&](const std::string& name, json::Value props) {
    if (!fs::exists(path("mods/" + name)))
      fs::copy(std::string(SHIPPED_MODS) + "/" + name, path("mods/" + name), fs::copy_options::recursive);
    auto loaded = host->load({name, std::move(props)}, path("mods/" + name));
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    t.run_until_parked();
    return loaded.value_or(0);
  };
  for (int trip = 0; trip < 3; ++trip) {
    std::vector<uint64_t> copies = {shown("files", json::Value::object()), shown("changes", json::Value::object())};
    // The desktop, the taskbar, the assistant and the title bars of a tab of three panes.
    for (const char* role : {"desktop", "taskbar", "clippy", "window", "window", "window"}) {
      json::Value props = json::Value::object();
      props.set("role", role);
      copies.push_back(shown("win98", std::move(props)));
    }
    for (uint64_t copy : copies) host->close(copy, 0);
    t.run_until_parked();
  }

  ASSERT_TRUE(load("files"));
  std::string text = render_until("kept.c");
  EXPECT_EQ(text.find("Loading files"), std::string::npos) << text;
  host->close(*view, 0);
  ASSERT_TRUE(load("changes"));
  text = render_until("+1");
  EXPECT_NE(text.find("kept.c"), std::string::npos) << text;
}

// A read that fails is shown in the panel with its reason, not as an empty folder or a clean
// repository.
TEST_F(ModHarness, APanelThatCannotReadItsFolderSaysWhy) {
  ASSERT_TRUE(load("files"));
  publish("spaces", space_in(path("gone")));
  (void)render_until("Couldn't list this folder: the folder can't be opened");
  host->close(*view, 0);

  const std::string folder = path("repo");
  fs::create_directories(folder);
  git(folder, {"init", "-q"});
  std::ofstream(folder + "/.git/index") << "not an index";
  ASSERT_TRUE(load("changes"));
  publish("spaces", space_in(folder));
  const std::string text = render_until("Couldn't read the changes: fatal: ");
  EXPECT_NE(text.find("index file"), std::string::npos) << text;
  EXPECT_EQ(text.find("No uncommitted changes"), std::string::npos) << text;
}
