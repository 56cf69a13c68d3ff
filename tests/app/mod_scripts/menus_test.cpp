// The menus and the peek bar through the harness: the context menu's items per kind with their
// icons, key hints and separators; the new-tab menu's agents and digits; the peek bar's marks.
#include <cstdlib>
#include <future>
#include <sstream>

#include "src/mods/known_agents.h"
#include "src/mods/shared.h"
#include "src/programs/probe.h"
#include "tests/app/mod_scripts/overlays.h"

using mod_overlays::Overlays;

namespace {

// The menu as one line per row: icon, label and key hint of an item, "--" for a separator.
std::vector<std::string> menu_rows(const std::string& text) {
  // Reads the rendered tree line by line. An item line opens a row, and the svg and text lines
  // below it are added to that row, so an icon x.svg with the texts "Close" and "Ctrl+Shift+W"
  // becomes `x Close Ctrl+Shift+W`.
  std::vector<std::string> rows;
  std::istringstream lines(text);
  std::string line;
  // Set by an item and cleared by a separator. Text before the first item, such as a title, is
  // ignored, while text drawn after the last item would be joined to its row.
  bool in_item = false;
  // The first quoted text after `from` (the texts here hold no quotes).
  auto quoted = [](const std::string& l, size_t from) {
    // A missing opening or closing quote gives an empty string.
    const size_t open = l.find('"', from);
    const size_t close = open == std::string::npos ? open : l.find('"', open + 1);
    return close == std::string::npos ? std::string() : l.substr(open + 1, close - open - 1);
  };
  while (std::getline(lines, line)) {
    if (line.find("id[Str(\"separator-") != std::string::npos) {
      rows.push_back("--");
      in_item = false;
    } else if (line.find("id[Str(\"item-") != std::string::npos) {
      rows.emplace_back();
      in_item = true;
    } else if (in_item && line.find("svg \"mods/workspace-chrome/") != std::string::npos) {
      // Cuts the path down to the file name and then drops its last four characters, the `.svg`:
      // `square-pen.svg` gives `square-pen`.
      std::string file = quoted(line, line.find("svg"));
      file = file.substr(file.rfind('/') + 1);
      rows.back() += file.substr(0, file.size() - 4);
    } else if (in_item && line.find("text \"") != std::string::npos) {
      // Every text gets a space in front, so an item without an icon would give a row that begins
      // with a space.
      rows.back() += " " + quoted(line, line.find("text"));
    }
  }
  return rows;
}

// Runs `argv` (fixed test programs on the test's own folders); false when it failed.
bool run_program(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

TEST_F(Overlays, EachMenuKindHasItsItemsIconsHintsAndSeparators) {
  // This terminal has no parent and no labels, so the pane menu must show the plain right-click
  // row and no "Send back" row.
  publish("terminals", R"([{"address":"t1","name":"shell"}])");
  struct Case {
    const char* props;
    std::vector<std::string> rows;
  };
  // The hints are part of the expected rows, so a changed key binding fails here too. Space s-none
  // is never published, which leaves its menu without the worktree rows tested further down.
  const Case cases[] = {
      {R"({"overlay":"o1","tab":"pane","target":{"pane":"p1","terminal":"t1"}})",
       {"panel-right Split right Ctrl+Shift+D", "panel-bottom Split down Ctrl+Alt+Shift+D", "square Zoom Ctrl+Shift+Enter",
        "terminal Send right-clicks to pane", "--", "x Close pane Ctrl+Alt+Shift+W"}},
      {R"({"overlay":"o1","tab":"tab","target":{"tab":"t7","space":"s1"}})",
       {"square-pen Rename F2", "plus New tab Ctrl+Shift+T", "--", "x Close Ctrl+Shift+W"}},
      {R"({"overlay":"o1","tab":"space","target":{"space":"s-none"}})", {"square-pen Rename Shift+F2", "--", "x Close"}},
      {R"({"overlay":"o1","tab":"global","target":{}})",
       {"plus New space Ctrl+Shift+N", "--", "terminal Keybinds Ctrl+Shift+/", "--", "settings Theme: graphite",
        "settings Theme: ink", "settings Theme: moss", "settings Theme: atom one dark"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.props);
    ASSERT_TRUE(load_fresh("menu", c.props));
    const std::string text = render();
    EXPECT_EQ(menu_rows(text), c.rows) << text;
  }
}

TEST_F(Overlays, ThePaneMenuOffersTheRightClickWayBackAndTheParent) {
  // t2 has a listed parent and a label that hands right-clicks to the program, so its menu offers
  // the way back to both. The parent of t3 is not in the list.
  publish("terminals", R"([{"address":"t1","name":"claude","labels":{}},
                           {"address":"t2","name":"helper","parent":"t1","labels":{"mirvo.right-click":"program"}},
                           {"address":"t3","parent":"t9","labels":{}}])");
  ASSERT_TRUE(load_fresh("menu", R"({"overlay":"o2","tab":"pane","target":{"pane":"p2","terminal":"t2"}})"));
  std::string text = render();
  EXPECT_NE(text.find("\"Use Mirvo right-click menu\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"Send right-clicks to pane\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Send back to claude\""), std::string::npos) << text;
  EXPECT_TRUE(click("Use Mirvo right-click menu"));
  // The whole list is compared in order: the menu closes itself before its command runs.
  EXPECT_EQ(requested(), (std::vector<std::string>{"close o2", R"(run terminal.right_click {"to":"menu","terminal":"t2"})"}));

  // A parent that is not listed is named by its address.
  ASSERT_TRUE(load_fresh("menu", R"({"overlay":"o3","tab":"pane","target":{"pane":"p3","terminal":"t3"}})"));
  text = render();
  EXPECT_NE(text.find("\"Send back to t9\""), std::string::npos) << text;
  EXPECT_TRUE(click("Send back to t9"));
  EXPECT_EQ(requested(), (std::vector<std::string>{"close o3", R"(run terminal.park {"terminal":"t3"})"}));
}

TEST_F(Overlays, UpAndDownWrapAndEnterRunsTheSelectedItem) {
  struct Case {
    std::vector<const char*> keys;
    std::vector<std::string> requests;
  };
  // The tab menu has Rename, New tab and Close; the separator is never a stop. Nothing is selected
  // at first, so Enter alone asks for nothing, the first down lands on Rename and the first up on
  // Close. Four downs go Rename, New tab, Close, Rename. Down, up, up goes Rename, Close, New tab.
  const Case cases[] = {
      {{"down", "enter"}, {"close o4", R"(run tab.rename {"id":"t7"})"}},
      {{"up", "enter"}, {"close o4", R"(run tab.close {"id":"t7"})"}},
      {{"down", "down", "down", "down", "enter"}, {"close o4", R"(run tab.rename {"id":"t7"})"}},
      {{"down", "up", "up", "enter"}, {"close o4", R"(run tab.new {"space":"s1"})"}},
      {{"enter"}, {}},
      {{"down", "escape"}, {"close o4"}},
  };
  for (const Case& c : cases) {
    // A fresh menu for each case, so that no selection is carried over.
    ASSERT_TRUE(load_fresh("menu", R"({"overlay":"o4","tab":"tab","target":{"tab":"t7","space":"s1"}})"));
    for (const char* k : c.keys) EXPECT_TRUE(key(k)) << k;
    EXPECT_EQ(requested(), c.requests) << c.keys.size();
  }
}

// The two spaces differ in their folder: s1 is the repository's main checkout and s2 a linked
// worktree. Both offer to make and open worktrees, but just the linked one can be removed.
TEST_F(Overlays, TheSpaceMenuOffersWorktreesInsideARepository) {
  const std::string repo = path("work/repo");
  const std::string linked = path("work/linked");
  std::filesystem::create_directories(repo);
  // The worktree is made from a commit, so an empty one is created first. The name and email are
  // given on the command line because git refuses to commit without an identity, and the test
  // shouldn't depend on the user's git settings.
  ASSERT_TRUE(run_program("git -C '" + repo + "' init -q && git -C '" + repo +
                          "' -c user.email=t@t -c user.name=t commit -q --allow-empty -m first && git -C '" + repo +
                          "' worktree add -q '" + linked + "' 2>/dev/null"));
  publish("spaces", R"([{"id":"s1","index":1,"name":"repo","named":false,"folder":")" + repo +
                        R"(","machine":null,"branch":null,"active":true,"status":null,"tabs":[]},
                       {"id":"s2","index":2,"name":"linked","named":false,"folder":")" + linked +
                        R"(","machine":null,"branch":null,"active":false,"status":null,"tabs":[]}])");
  ASSERT_TRUE(load_fresh("menu", R"({"overlay":"o5","tab":"space","target":{"space":"s1"}})"));
  // Waits for the row, as the answer about the repository may come after the first render.
  std::string text = render_until("Open worktree");
  EXPECT_EQ(menu_rows(text), (std::vector<std::string>{"square-pen Rename Shift+F2", "git-branch New worktree",
                                                        "git-branch Open worktree", "--", "x Close"}))
      << text;
  EXPECT_TRUE(click("Open worktree"));
  // The action travels in the props, and the dialog's size goes with it: 560 by 480 to open a
  // worktree, 440 by 260 to remove one.
  EXPECT_EQ(requested(), (std::vector<std::string>{
                             "close o5",
                             R"(open {"mod":"worktree","kind":"dialog","width":560,"height":480,"props":{"space":"s1","action":"open"}})"}));

  ASSERT_TRUE(load_fresh("menu", R"({"overlay":"o6","tab":"space","target":{"space":"s2"}})"));
  text = render_until("Remove worktree");
  EXPECT_EQ(menu_rows(text), (std::vector<std::string>{"square-pen Rename Shift+F2", "git-branch New worktree",
                                                        "git-branch Open worktree", "git-branch Remove worktree", "--",
                                                        "x Close"}))
      << text;
  EXPECT_TRUE(click("Remove worktree"));
  EXPECT_EQ(requested(), (std::vector<std::string>{
                             "close o6",
                             R"(open {"mod":"worktree","kind":"dialog","width":440,"height":260,"props":{"space":"s2","action":"remove"}})"}));
}

namespace {

// Answers the installed-program probe with `names`, once `release` is set.
class FakeProbe {
 public:
  // Agents remembered from an earlier test are dropped first, or they could be used without asking
  // this runner.
  explicit FakeProbe(std::vector<std::string> names) {
    mirvo_app::mods::forget_known_agents();
    // A shared_future can be copied into the runner and waited on more than once; a plain future
    // allows neither.
    std::shared_future<void> released = release_.get_future().share();
    mirvo_app::programs::set_probe_runner({
        .run_local = [names, released](const std::string&, const std::vector<std::string>&)
            -> std::expected<std::string, std::string> {
          // Blocks the thread that runs the probe until release(), which gives a test time to look
          // at the menu while the answer is still open.
          released.wait();
          std::string out;
          // One line per installed program, for example `mirvo-has:claude`. Programs that are not
          // installed are simply left out.
          for (const std::string& name : names) out += "mirvo-has:" + name + "\n";
          return out;
        },
        .run_remote = {},
        .login_shell = [] { return std::string("/bin/sh"); },
    });
  }
  // Releases first, so that a probe still waiting isn't left hanging when a failed ASSERT ends the
  // test early. Forgetting the agents keeps these made-up answers out of later tests.
  ~FakeProbe() {
    release();
    mirvo_app::programs::reset_probe_runner();
    mirvo_app::mods::forget_known_agents();
  }
  // May be called again, as the destructor does after a test already has: a second set_value on
  // the same promise would throw. The flag is a plain bool, so calls belong on the test's thread.
  void release() {
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

// A space called api that is active and on no other machine. Its folder differs from the pane's
// folder used in the worktree test, which tells the two apart there.
constexpr const char* kSpace = R"([{"id":"s1","index":1,"name":"api","named":true,"folder":"/srv/api","machine":null,
                                    "branch":null,"active":true,"status":null,"tabs":[]}])";

}  // namespace

// The probe is held back while the first checks run, so what they see can only come from the
// store. After release() its answer has to replace the stored agent on screen and in the store.
TEST_F(Overlays, TheNewTabMenuShowsTheStoredAgentsAtOnceAndStoresTheAnswer) {
  FakeProbe probe({"claude", "codex"});
  publish("spaces", kSpace);
  mirvo_app::mods::shared_store()->set(
      "new-menu.agents",
      *support::json::parse(R"({"": [{"key":"stored","name":"Stored agent","icon":null,"run":["stored"],"installed":true}],
                                 "vps": []})"));
  ASSERT_TRUE(load_fresh("new-menu", R"({"overlay":"o7"})"));
  std::string text = render();
  EXPECT_NE(text.find("\"Stored agent\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Checking installed agents…\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Terminal\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Ctrl+Shift+T\""), std::string::npos) << "the binding of tab.new\n" << text;
  EXPECT_NE(text.find("\"Start an agent\""), std::string::npos) << text;
  EXPECT_NE(text.find(".h[Number(198.0)]"), std::string::npos) << "167 + 31 for one agent\n" << text;

  // From here the probe can answer; render_until gives the result time to reach the menu.
  probe.release();
  text = render_until("Claude Code");
  EXPECT_EQ(text.find("\"Stored agent\""), std::string::npos) << text;
  EXPECT_EQ(text.find("Checking installed agents"), std::string::npos) << text;
  EXPECT_NE(text.find("\"not installed\""), std::string::npos) << text;
  // Two installed, at most two others: 167 + 31 × 4.
  EXPECT_NE(text.find(".h[Number(291.0)]"), std::string::npos) << text;
  const auto stored = mirvo_app::mods::shared_store()->get("new-menu.agents");
  ASSERT_TRUE(stored);
  const support::json::Value* here = stored->find("");
  ASSERT_TRUE(here && here->is_array()) << support::json::to_string(*stored);
  EXPECT_NE(stored->find("vps"), nullptr) << "other machines' lists stay";
  // The stored list also holds agents that are not installed, so the flag is counted and not the
  // length.
  size_t installed = 0;
  for (const auto& agent : *here->as_array())
    if (const auto* flag = agent.find("installed"); flag && flag->as_bool() == true) ++installed;
  EXPECT_EQ(installed, 2u);
}

TEST_F(Overlays, TheDigitThreeStartsTheThirdInstalledAgentOnlyWhenThereIsOne) {
  struct Case {
    std::vector<std::string> installed;
    const char* keystroke;
    bool starts;
  };
  // A digit counts installed agents, so with two installed the 3 has nothing to start. Held with
  // ctrl, alt or super, the same digit must do nothing even when a third agent exists.
  const Case cases[] = {
      {{"claude", "codex", "gemini"}, "3", true},
      {{"claude", "codex"}, "3", false},
      {{"claude", "codex", "gemini"}, "ctrl-3", false},
      {{"claude", "codex", "gemini"}, "alt-3", false},
      {{"claude", "codex", "gemini"}, "super-3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keystroke + std::string(" with ") + std::to_string(c.installed.size()));
    // Built before the menu is loaded and destroyed at the end of each round, so no case sees the
    // agents of the one before.
    FakeProbe probe(c.installed);
    probe.release();
    // Clears the list stored by the previous case. Otherwise the wait for agent-2 could be met by
    // old rows before the probe has answered.
    mirvo_app::mods::shared_store()->set("new-menu.agents", support::json::Value());
    publish("spaces", kSpace);
    ASSERT_TRUE(load_fresh("new-menu", R"({"overlay":"o8"})"));
    // Every case has at least two agents installed, so this row always comes. The row agent-3 may
    // exist only when three are installed.
    const std::string text = render_until("\"agent-2\"");
    EXPECT_EQ(text.find("\"agent-3\"") != std::string::npos, c.installed.size() >= 3) << text;
    // The third installed agent as the menu stored it.
    std::string third;
    if (auto stored = mirvo_app::mods::shared_store()->get("new-menu.agents"))
      if (const support::json::Value* here = stored->find(""); here && here->is_array()) {
        // `++seen` is the last part of the condition, so it runs for installed agents only and
        // reaches 3 at the third of them, however many others stand between.
        size_t seen = 0;
        for (const auto& agent : *here->as_array())
          if (const auto* flag = agent.find("installed"); flag && flag->as_bool() == true && ++seen == 3)
            third = support::json::to_string(*agent.find("run"));
      }
    EXPECT_TRUE(key(c.keystroke));
    const std::vector<std::string> requests = requested();
    if (c.starts) {
      // Must stop the test on failure, since both elements are read below.
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[0], "close o8");
      EXPECT_TRUE(requests[1].starts_with("run tab.new {\"name\":")) << requests[1];
      // The command started has to be the `run` list the menu itself stored, so the test needs no
      // copy of any agent's arguments.
      EXPECT_NE(requests[1].find("\"argv\":" + third), std::string::npos) << requests[1] << " " << third;
      EXPECT_NE(requests[1].find("\"space\":\"s1\""), std::string::npos) << requests[1];
    } else {
      // Not even a close: a digit without an agent leaves the menu open.
      EXPECT_EQ(requests, std::vector<std::string>{});
    }
  }
}

TEST_F(Overlays, TheWorktreeRowsNeedASpace) {
  // No agent is installed and the answer is there at once, since this test is about the worktree
  // row alone.
  FakeProbe probe({});
  probe.release();
  ASSERT_TRUE(load_fresh("new-menu", R"({"overlay":"o9"})"));
  (void)render_until("\"New worktree…\"");
  // With no space published, the click finds nothing it may press and no request follows.
  EXPECT_FALSE(click("New worktree…")) << "disabled without a space";
  EXPECT_EQ(requested(), std::vector<std::string>{});

  publish("spaces", kSpace);
  // Spaces, panes and focus are published while the menu stays open; the row has to become usable
  // without a reload.
  publish("panes", R"([{"pane":"p1","terminal":"t1","tab":"t1","title":"zsh","cwd":"/srv/api/web","focused":true,"zoomed":false}])");
  // The focused record has a null cwd, so the folder /srv/api/web in the request has to come from
  // the pane's record and not from the space's /srv/api.
  world->store_counted("focused", *support::json::parse(
                                    R"({"space":"s1","tab":"t1","pane":"p1","terminal":"t1","shown":null,"agent":null,"cwd":null})"));
  EXPECT_TRUE(click("New worktree…"));
  EXPECT_EQ(requested(), (std::vector<std::string>{
                             "close o9",
                             R"(open {"mod":"worktree","kind":"dialog","width":460,"height":280,"props":{"space":"s1","action":"new","folder":"/srv/api/web"}})"}));
}

TEST_F(Overlays, PeekTurnsItsSpinnerOnTheClockAndOffersToKeepOrGo) {
  publish("terminals", R"([{"address":"t1","name":"helper","status":"working","parent":"t0"},
                           {"address":"t0","name":"lead","status":"idle"}])");
  ASSERT_TRUE(load_fresh("peek", R"({"overlay":"terminal-peek","terminal":"t1"})"));
  // Ten different signs, then the first one again: the eleventh entry checks that the spinner
  // wraps.
  const std::string spinner[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏", "⠋"};
  // Frame 0 is drawn before the clock moves and each later frame after one more step of 90, so
  // frame 10 is seen at 900, back at the first sign.
  for (int frame = 0; frame <= 10; ++frame) {
    const std::string text = render();
    EXPECT_NE(text.find("text \"" + spinner[frame] + "\""), std::string::npos) << frame << "\n" << text;
    advance(90);
  }
  // t1 names t0 as its parent, and t0 is listed as lead, which gives the words "from lead".
  std::string text = render();
  EXPECT_NE(text.find("\"helper\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"working\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"from lead\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"↗ keep\""), std::string::npos) << "no pane shows it\n" << text;
  EXPECT_TRUE(click("↗ keep"));
  // Here the command runs before the overlay closes, the other way round from the menus. Each
  // later comparison holds just the requests made since the one before it.
  EXPECT_EQ(requested(), (std::vector<std::string>{R"(run terminal.keep {"terminal":"t1"})", "close terminal-peek"}));

  // Once a pane shows the terminal, "keep" gives way to "go to", in the same overlay and without
  // loading it again.
  publish("panes", R"([{"pane":"p1","terminal":"t1","tab":"a","title":"x","focused":false,"zoomed":false}])");
  EXPECT_TRUE(click("↗ go to"));
  EXPECT_EQ(requested(), (std::vector<std::string>{R"(run pane.focus {"terminal":"t1"})", "close terminal-peek"}));
  EXPECT_TRUE(click("✕"));
  EXPECT_EQ(requested(), std::vector<std::string>{"close terminal-peek"});
}

TEST_F(Overlays, PeekMarksAndWordsFollowTheStatus) {
  struct Case {
    const char* record;
    const char* mark;
    const char* words;  // null: none
    const char* name;
  };
  // The label is taken from what the record has: a name, a template, a program's name, or else the
  // address. Statuses blocked and done share a mark, so the words tell them apart. Without a
  // status there is a dot and no words, and the last record, for another terminal, must look the
  // same under the peek's own address t1.
  const Case cases[] = {
      {R"({"address":"t1","name":"a","status":"idle"})", "○", "idle", "a"},
      {R"({"address":"t1","template":"review","status":"blocked"})", "●", "needs you", "review"},
      {R"({"address":"t1","program":{"name":"Codex","icon":null},"status":"done"})", "●", "finished", "Codex"},
      {R"({"address":"t1"})", "·", nullptr, "t1"},
      {R"({"address":"other"})", "·", nullptr, "t1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    publish("terminals", std::string("[") + c.record + "]");
    ASSERT_TRUE(load_fresh("peek", R"({"overlay":"terminal-peek","terminal":"t1"})"));
    const std::string text = render();
    EXPECT_NE(text.find(std::string("text \"") + c.mark + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("text \"") + c.name + "\""), std::string::npos) << text;
    // Checks all four words in each case, so a wrong word showing next to the right one fails too.
    // The quotes on both sides make it match a whole text and not a part of one.
    for (const char* word : {"working", "needs you", "finished", "idle"})
      EXPECT_EQ(text.find(std::string("text \"") + word + "\"") != std::string::npos,
                c.words && std::string(c.words) == word)
          << word << "\n" << text;
  }
}
