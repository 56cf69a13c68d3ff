// The worktree dialog through the harness, over temporary repositories and a real git: new
// checkouts of existing and new branches, the list to open, removal with what it would lose,
// and a machine reached through a stand-in `mrc` that runs its programs here.
#include <filesystem>
#include <fstream>

#include "src/mods/shared.h"
#include "support/process.h"
#include "tests/app/mod_scripts/fake_programs.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::FakePrograms;
using mod_harness::ModHarness;
namespace fs = std::filesystem;
namespace json = support::json;

namespace {

// Runs git in `folder` and returns what it printed. The identity and the default branch are given
// on the command line, so a commit needs no configuration and the tests can count on "main".
// `date` sets when a commit was made, which the ordering test relies on; left empty, the commit
// gets the present time.
std::string git_in(const std::string& folder, std::vector<std::string> args, const std::string& date = "") {
  // Git refuses to clone a submodule from a local path by default; without protocol.file.allow the
  // removal test could not add its submodule.
  args.insert(args.begin(), {"git", "-C", folder, "-c", "user.name=t", "-c", "user.email=t@e", "-c",
                             "protocol.file.allow=always", "-c", "init.defaultBranch=main"});
  support::process::Options options;
  if (!date.empty()) options.env = {{"GIT_COMMITTER_DATE", date}, {"GIT_AUTHOR_DATE", date}};
  auto ran = support::process::run(args, options, size_t(1) << 20, 30'000);
  // Eleven arguments are put in front, at 0 to 10, so args[11] is the caller's first one, the git
  // subcommand. Another option added above moves this index. EXPECT is used because ASSERT cannot
  // leave a function that returns a value.
  EXPECT_TRUE(ran && WIFEXITED(ran->exit.status) && WEXITSTATUS(ran->exit.status) == 0) << args[11];
  return ran ? ran->out : "";
}

// Git ends its output with a newline, which would spoil a comparison with a plain branch name or
// commit id.
std::string without_newline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A stand-in core tool: `exec` runs the program here, in --cwd or the machine's home (a folder
// of the test), with HOME set to it; every call is logged.
std::string running_here_mrc(const std::string& dir, const std::string& remote_home) {
  // Both folders are pasted between single quotes, so neither path may hold one. The script skips
  // options up to "--", keeping only --cwd, and runs what follows. The exit code goes through the
  // file `code` because the program runs in a command substitution, which also strips the newlines
  // at the end of its output. Base64 without line wraps keeps the reply valid JSON on one line
  // whatever the program prints.
  return "d='" + dir + "'; h='" + remote_home + R"sh('
printf '%s\n' "$*" >> "$d/mrc.log"
[ "$1" = exec ] || exit 2
shift; cwd="$h"
while [ "$1" != "--" ]; do [ "$1" = "--cwd" ] && cwd="$2"; shift; done
shift
out=$(cd "$cwd" && HOME="$h" "$@" 2>"$d/err"; echo "$?" > "$d/code")
printf '{"code":%s,"stdout":"%s","stderr":"%s"}\n' "$(cat "$d/code")" "$(printf '%s' "$out" | base64 -w0)" \
  "$(base64 -w0 < "$d/err")")sh";
}

// Each test gets its own home with one repository in it, loads the dialog as a probe mod, drives
// it with key events put in the shared store, and then looks both at the commands it ran and at
// what git left on disk.
class Worktree : public ModHarness {
 protected:
  // Creating the repository's folder also makes the home above it. HOME is set before git first
  // runs, so the configuration in the developer's real home is not read, and paths in the dialog
  // shorten to "~/src/proj".
  Worktree() {
    fs::create_directories(repo);
    ::setenv("HOME", user.c_str(), 1);
    git_in(repo, {"init", "-q"});
    std::ofstream(repo + "/a.txt") << "a\n";
    git_in(repo, {"add", "a.txt"});
    // Older than the dated commits of the other checkouts, so the main checkout cannot come first
    // in the open list by its age.
    git_in(repo, {"commit", "-qm", "one"}, "2020-01-01T00:00:00Z");
  }
  // `props` must be valid JSON, as it is used without a check. A failed ASSERT here leaves only
  // this helper; the calling test goes on.
  void load_probe(const std::string& props) {
    mod_harness::write_probe(std::string(SHIPPED_MODS) + "/worktree", path("mods/probe"), "'filter=' + this.filter");
    ASSERT_TRUE(load_from(path("mods/probe"), "probe", *json::parse(props)));
  }
  std::string press(std::string_view event) {
    events.push_back(*json::parse(event));
    // The store is given every event so far, not just the new one. The first render lets the
    // dialog see it, the work this starts then runs, and the second render shows the outcome.
    mirvo_app::mods::shared_store()->set("probe.events", json::Value(events));
    (void)render();
    t.run_until_parked();
    return render();
  }
  // Sends one press per byte, so the text has to be ASCII. Only key_char carries the character;
  // the key is "x" throughout. Going through json::Value escapes quotes and backslashes. Empty
  // text presses nothing and returns an empty string.
  std::string type(const std::string& text) {
    std::string out;
    for (char c : text) out = press(R"({"key":"x","key_char":)" + json::to_string(json::Value(std::string(1, c))) + "}");
    return out;
  }
  // The commands run, once one has been (the dialog's git runs on threads of its own).
  std::vector<std::string> commands_once() {
    std::vector<std::string> out;
    // Tries up to 3000 times with 2 ms between, so at least six seconds in all. If no command
    // comes the result is empty, and the caller's comparison fails.
    for (int i = 0; i < 3000 && out.empty(); ++i) {
      t.run_until_parked();
      (void)render();
      out = commands_run();
      if (out.empty()) ::usleep(2000);
    }
    return out;
  }
  // The values are pasted in unescaped, so they must hold no quotes or backslashes. An empty
  // machine becomes null, meaning this computer.
  std::string space_at(const std::string& id, const std::string& name, const std::string& folder,
                       const std::string& machine = "") {
    return R"({"id":")" + id + R"(","index":1,"name":")" + name + R"(","named":true,"folder":")" + folder +
           R"(","machine":)" + (machine.empty() ? "null" : "\"" + machine + "\"") +
           R"(,"branch":null,"active":false,"status":null,"tabs":[]})";
  }

  // Members are set up before the constructor's body runs, so this one is made while HOME still
  // has its old value.
  mirvo_test::RestoreEnv env_home{"HOME"};
  std::string user = path("user");
  std::string repo = path("user/src/proj");
  std::string checkouts = path("user/.mirvo/worktrees/proj");
  // Grows with each press. A test that loads a second probe has to empty both this and
  // "probe.events", or the new dialog would find the old keys.
  json::Value::Array events;
};

bool says(const std::string& text, const std::string& want) { return text.find(want) != std::string::npos; }

}  // namespace

TEST_F(Worktree, ANewBranchAndAnExistingOneGetTheirCheckouts) {
  // Made beforehand, so that "topic" is the existing branch of the two names typed below.
  git_in(repo, {"branch", "topic"});
  load_probe(R"({"folder":")" + repo + R"(","action":"new","overlay":"o2"})");
  std::string text = render_until("New worktree of proj");
  text = press(R"({"key":"enter"})");
  (void)render_until("Type a branch name.");

  // A branch name's slashes and blanks make one folder name, shown as it is typed.
  text = type("feature/a b");
  text = render_until("~/.mirvo/worktrees/proj/feature-a-b");
  (void)press(R"({"key":"enter"})");
  text = render_until("is not a valid branch name");
  EXPECT_FALSE(fs::exists(checkouts + "/feature-a-b")) << "git refuses the blank";

  // "feature/a b" has 11 characters, so this empties the field.
  for (int i = 0; i < 11; ++i) (void)press(R"({"key":"backspace"})");
  (void)type("topic");
  (void)press(R"({"key":"enter"})");
  EXPECT_EQ(commands_once(), std::vector<std::string>{"space.new {\"folder\":\"" + checkouts + "/topic\",\"machine\":\"\"}"});
  EXPECT_EQ(without_newline(git_in(checkouts + "/topic", {"rev-parse", "--abbrev-ref", "HEAD"})), "topic");
  EXPECT_EQ(without_newline(git_in(repo, {"rev-parse", "--abbrev-ref", "HEAD"})), "main") << "the main checkout stays put";
}

TEST_F(Worktree, ABranchInThePropsIsMadeAtOnceFromTheCurrentCommit) {
  // With a second commit, equal commit ids below show that the branch starts at the repository's
  // present commit and not at its first.
  std::ofstream(repo + "/b.txt") << "b\n";
  git_in(repo, {"add", "b.txt"});
  git_in(repo, {"commit", "-qm", "two"});
  // The folder's trailing slash must not upset the name "proj", and the 3 in argv is dropped
  // because it is no string: ["claude",3] arrives as ["claude"].
  load_probe(R"({"folder":")" + repo + R"(/","action":"new","branch":"fix/it-2","tab":"agent","argv":["claude",3]})");
  EXPECT_EQ(commands_once(), std::vector<std::string>{"space.new {\"folder\":\"" + checkouts +
                                                      "/fix-it-2\",\"machine\":\"\",\"tab\":\"agent\",\"argv\":[\"claude\"]}"});
  EXPECT_EQ(without_newline(git_in(checkouts + "/fix-it-2", {"rev-parse", "HEAD"})), without_newline(git_in(repo, {"rev-parse", "HEAD"})));
  EXPECT_EQ(without_newline(git_in(checkouts + "/fix-it-2", {"rev-parse", "--abbrev-ref", "HEAD"})), "fix/it-2");
}

TEST_F(Worktree, OpenListsTheMainCheckoutFirstThenTheNewestAndFilters) {
  git_in(repo, {"worktree", "add", "-q", "-b", "old", checkouts + "/old"});
  git_in(checkouts + "/old", {"commit", "-q", "--allow-empty", "-m", "o"}, "2021-01-01T00:00:00Z");
  git_in(repo, {"worktree", "add", "-q", "-b", "new", checkouts + "/new"});
  git_in(checkouts + "/new", {"commit", "-q", "--allow-empty", "-m", "n"}, "2024-01-01T00:00:00Z");
  git_in(repo, {"worktree", "add", "-q", "-b", "gone", checkouts + "/gone"});
  // Git still has its record of this checkout, so the dialog has to filter it out itself.
  fs::remove_all(checkouts + "/gone");  // prunable: left out
  // A checkout inside the main one: a place in it belongs to it, not to the main checkout.
  git_in(repo, {"worktree", "add", "-q", "-b", "nested", repo + "/nested"});
  fs::create_directories(repo + "/nested/deep");
  publish("spaces", "[" + space_at("s1", "n", repo + "/nested/deep") + "]");
  publish("panes", "[]");

  load_probe(R"({"folder":")" + repo + R"(","action":"open","overlay":"o4"})");
  std::string text = render_until("Open worktree of proj");
  // Rows count from 0, so worktree-3 is the last of four: main, new, old and nested. Waiting for
  // it means the whole list is there before the order is checked.
  text = render_until("worktree-3");
  // The closing quotes matter: without them the main checkout's path would also match the one
  // nested in it.
  const size_t main = text.find("\"~/src/proj\""), fresh = text.find("/new\""), old = text.find("/old\"");
  ASSERT_NE(main, std::string::npos) << text;
  EXPECT_LT(main, fresh) << text;
  EXPECT_LT(fresh, old) << text;
  EXPECT_FALSE(says(text, "gone")) << text;
  EXPECT_TRUE(says(text, "mo\"")) << "ages in months\n" << text;

  text = type("zzz");
  EXPECT_TRUE(says(text, "No matching worktrees.")) << text;
  for (int i = 0; i < 3; ++i) (void)press(R"({"key":"backspace"})");
  text = type("nest");
  // One match leaves only worktree-0.
  EXPECT_FALSE(says(text, "worktree-1")) << text;
  (void)press(R"({"key":"enter"})");
  // s1 already lies in the chosen checkout, so its space is selected and no second one is made.
  EXPECT_EQ(commands_once(), std::vector<std::string>{R"(space.select {"id":"s1"})"});

  for (int i = 0; i < 4; ++i) (void)press(R"({"key":"backspace"})");
  (void)press(R"({"key":"up"})");
  (void)press(R"({"key":"down"})");
  (void)press(R"({"key":"enter"})");
  EXPECT_EQ(commands_once(), std::vector<std::string>{"space.new {\"folder\":\"" + repo + "\",\"machine\":\"\"}"})
      << "the space in the nested checkout is not the main one's";
}

TEST_F(Worktree, RemoveWarnsOfWhatIsLostAndRemovesWithForce) {
  // A submodule from a repository standing in for its remote.
  const std::string origin = path("user/origin");
  fs::create_directories(origin);
  git_in(origin, {"init", "-q"});
  // A submodule records a commit of its origin, so the origin needs at least one.
  git_in(origin, {"commit", "-q", "--allow-empty", "-m", "s"});
  git_in(repo, {"submodule", "add", "-q", origin, "sub"});
  git_in(repo, {"commit", "-qm", "sub"});
  const std::string wt = checkouts + "/x";
  git_in(repo, {"worktree", "add", "-q", "-b", "x", wt});
  // A new worktree starts with its submodule folders empty; this clones the submodule into it.
  git_in(wt, {"submodule", "update", "-q", "--init"});
  // This commit is in no remote, which brings the first warning. It also moves the submodule off
  // the commit its parent records, which brings the one about uncommitted changes.
  git_in(wt + "/sub", {"commit", "-q", "--allow-empty", "-m", "local"});
  publish("spaces", "[" + space_at("s1", "x", wt) + "]");
  publish("panes", "[]");

  load_probe(R"({"space":"s1","action":"remove","overlay":"o5"})");
  std::string text = render_until("Submodule sub has commits that aren't pushed anywhere: they will be lost.");
  EXPECT_TRUE(says(text, "Remove worktree x?")) << text;
  EXPECT_TRUE(says(text, "Closes the space and deletes ~/.mirvo/worktrees/proj/x. The branch stays.")) << text;
  EXPECT_TRUE(says(text, "It has uncommitted changes: they will be lost.")) << "the parent sees sub moved\n" << text;
  (void)press(R"({"key":"enter"})");
  EXPECT_EQ(commands_once(), std::vector<std::string>{R"(space.close {"id":"s1","confirmed":true})"});
  // The space closes first and the checkout goes afterwards, so the test waits for both the folder
  // and git's own record of it to disappear.
  for (int i = 0; i < 3000 && (fs::exists(wt) || fs::exists(repo + "/.git/worktrees/x")); ++i) {
    t.run_until_parked();
    ::usleep(2000);
  }
  EXPECT_FALSE(fs::exists(wt));
  EXPECT_TRUE(says(git_in(repo, {"branch", "--list", "x"}), "x")) << "the branch stays";
}

TEST_F(Worktree, AChangeAfterOpeningAsksForEnterAgain) {
  const std::string wt = checkouts + "/y";
  git_in(repo, {"worktree", "add", "-q", "-b", "y", wt});
  publish("spaces", "[" + space_at("s1", "y", wt) + "]");
  publish("panes", "[]");
  load_probe(R"({"space":"s1","action":"remove"})");
  std::string text = render_until("The branch stays.");
  EXPECT_FALSE(says(text, "uncommitted")) << text;
  // An untracked file written after the dialog looked, so only a second look on Enter can find it.
  std::ofstream(wt + "/new.txt") << "work\n";
  (void)press(R"({"key":"enter"})");
  text = render_until("It changed since this opened. Enter again removes it anyway.");
  EXPECT_TRUE(says(text, "It has uncommitted changes: they will be lost.")) << text;
  // The first Enter must have neither closed the space nor touched the file.
  EXPECT_TRUE(commands_run().empty());
  EXPECT_TRUE(fs::exists(wt + "/new.txt"));
  (void)press(R"({"key":"enter"})");
  EXPECT_EQ(commands_once(), std::vector<std::string>{R"(space.close {"id":"s1","confirmed":true})"});
  for (int i = 0; i < 3000 && (fs::exists(wt) || fs::exists(repo + "/.git/worktrees/y")); ++i) {
    t.run_until_parked();
    ::usleep(2000);
  }
  EXPECT_FALSE(fs::exists(wt));
}

TEST_F(Worktree, TheMainCheckoutAndFoldersOutsideGitAreRefused) {
  // The home holds the repository but is not inside it, so s2 stands for a folder outside git.
  publish("spaces", "[" + space_at("s1", "proj", repo) + "," + space_at("s2", "tmp", user) + "]");
  publish("panes", "[]");
  load_probe(R"({"space":"s1","action":"remove"})");
  (void)render_until("This is the repository's main checkout, not a worktree.");
  (void)press(R"({"key":"enter"})");
  // Gives anything Enter may have started the chance to run before the test states that no command
  // came.
  t.run_until_parked();
  EXPECT_TRUE(commands_run().empty());

  fs::remove_all(path("mods/probe"));
  // The Enter sent to the first dialog is still in both lists; the second must not receive it.
  events.clear();
  mirvo_app::mods::shared_store()->set("probe.events", json::Value(json::Value::Array{}));
  load_probe(R"({"space":"s2","action":"new"})");
  (void)render_until("\"~ is not in a git repository.\"");
}

TEST_F(Worktree, AMachineHomeComesFromItsShellAndItsCheckoutsGoThere) {
  const std::string far_home = path("far");
  fs::create_directories(far_home);
  FakePrograms fake(path("bin"));
  fake.add("mrc", running_here_mrc(fake.dir(), far_home));
  // Programs for "far" run on this disk, so the same repository path serves there too. s2 has no
  // folder at all.
  publish("spaces", "[" + space_at("s1", "proj", repo, "far") + "," + space_at("s2", "home", "", "far") + "]");
  publish("panes", "[]");
  load_probe(R"({"space":"s1","action":"new"})");
  (void)render_until("New worktree of proj");
  (void)type("rb");
  (void)press(R"({"key":"enter"})");
  EXPECT_EQ(commands_once(), std::vector<std::string>{"space.new {\"folder\":\"" + far_home +
                                                      "/.mirvo/worktrees/proj/rb\",\"machine\":\"far\"}"});
  // The committed file shows a real checkout, not just an empty folder.
  EXPECT_TRUE(fs::exists(far_home + "/.mirvo/worktrees/proj/rb/a.txt"));
  const auto log = fake.lines("mrc.log");
  ASSERT_FALSE(log.empty());
  // The home is asked for before anything else, since the checkout's path is built from it. The
  // log joins the arguments with blanks, so the quoting around the sh script is gone.
  EXPECT_EQ(log[0], R"(exec --json --on far --timeout 30 -- sh -c printf %s "$HOME")");

  // A space without a folder opens in that home.
  fs::remove_all(path("mods/probe"));
  events.clear();
  mirvo_app::mods::shared_store()->set("probe.events", json::Value(json::Value::Array{}));
  load_probe(R"({"space":"s2","action":"open"})");
  (void)render_until("\"~ is not in a git repository.\"");

  // No shell and no PowerShell there.
  fake.add("mrc", R"(echo '{"error":{"message":"cannot start the program"}}'; exit 1)");
  // No key was pressed since the events were last emptied, so only the probe's folder has to go.
  fs::remove_all(path("mods/probe"));
  load_probe(R"({"space":"s2","action":"open"})");
  (void)render_until("Could not find the remote home folder.");
}
