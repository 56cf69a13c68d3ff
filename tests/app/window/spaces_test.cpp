// New spaces and tabs, splitting, directional focus, divider drags and starting terminals.
#include <cstdlib>

#include "src/programs/programs.h"
#include "src/window/terminals/terminals.h"
#include "tests/app/restore.h"
#include "tests/app/window/terminals_fixture.h"

namespace window_spaces_test {

using namespace window_test;
using window::AppWindow;

// The tests share one rhythm: a request on w queues a call to the faked core, executor->pump()
// lets the answer arrive, and catch_reply() stores the outcome in reply. Whatever is checked
// before the pump is the state while the start is still under way. core->answers scripts the next
// answer of a method; with none queued, terminal.run succeeds.
class Spaces : public TerminalsFixture {};

TEST_F(Spaces, ANewSpaceIsAddedOnlyOnceItsTerminalStarted) {
  // The blanks around both names are there to be trimmed: the space ends up as "Work" and its tab
  // as "main".
  w->new_space("  Work ", std::nullopt, " main ", std::nullopt, std::nullopt, std::nullopt, catch_reply());
  EXPECT_TRUE(w->model.spaces.empty()) << "the model waits for the core";
  EXPECT_FALSE(reply);
  executor->pump();
  ASSERT_TRUE(reply && *reply) << (reply ? reply->error() : "no reply");
  // Two steps through reply, the optional and then the expected; the assertion above has checked
  // both.
  const Value& r = **reply;
  EXPECT_EQ(*r.find("terminal"), Value("t1"));
  ASSERT_EQ(w->model.spaces.size(), 1u);
  const model::Space& space = w->model.spaces[0];
  EXPECT_EQ(space.id, *r.find("space")->as_string());
  EXPECT_EQ(space.name, "Work");
  EXPECT_EQ(space.folder, window::home());
  EXPECT_EQ(space.tabs[0].name, "main");
  EXPECT_EQ(space.tabs[0].id, *r.find("tab")->as_string());
  EXPECT_EQ(w->model.active, space.id);
  const Value run = last("terminal.run");
  EXPECT_EQ(*run.find("size"), parse_json(R"({"cols": 100, "rows": 30})"));
  // The label went out with the start, before the model had the space. The id is therefore chosen
  // up front and the space added later must take that same one.
  EXPECT_EQ(*run.find("labels")->find("mirvo.space"), Value(space.id));
  EXPECT_EQ(*run.find("labels")->find("mirvo.seen"), Value("0"));
  EXPECT_EQ(*run.find("cwd"), Value(window::home()));
  // The key is sent with a null for this computer, not left out; a missing key would make find
  // return a null pointer here.
  EXPECT_EQ(run.find("on")->is_null(), true);
  // The start time is what later lets the closed check spare a young terminal.
  EXPECT_EQ(w->started_at.count("t1"), 1u);
}

TEST_F(Spaces, ARefusedStartAddsNothing) {
  // Queues a single refusal with a nested error. Its two parts appear in the reply joined by a
  // colon, behind the window's own "cannot start a terminal".
  core->answers["terminal.run"].push_back(std::unexpected(support::Error("terminal.run", support::Error("no shell"))));
  w->new_space("x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), "cannot start a terminal: terminal.run: no shell");
  EXPECT_TRUE(w->model.spaces.empty());
  // A refused start leaves no start time either, so nothing later treats it as a launch to be
  // judged.
  EXPECT_TRUE(w->started_at.empty());
}

TEST_F(Spaces, TheMachineOfANewSpace) {
  one_space("box/t1");
  w->model.spaces[0].machine = "box";
  struct Case {
    const char* args;
    bool by_person;
    std::optional<std::string> machine;
  } cases[] = {
      {R"({})", false, std::nullopt},           // the socket: this computer
      {R"({})", true, "box"},                   // a person: the active space's machine
      {R"({"machine": null})", true, "box"},    // null counts as absent
      {R"({"machine": ""})", true, std::nullopt},
      {R"({"machine": "vps"})", false, "vps"},
      {R"({"machine": 3})", false, std::nullopt},
  };
  // The first two rows differ only in who asks, which decides whether missing arguments mean this
  // computer or the active space's machine. An empty text chooses this computer explicitly, and a
  // number counts as no machine instead of an error.
  for (const Case& c : cases)
    EXPECT_EQ(window::new_space_machine(parse_json(c.args), c.by_person, w->model), c.machine) << c.args;
  w->model.active = "gone";  // falls back to the first space
  EXPECT_EQ(window::new_space_machine(parse_json("{}"), true, w->model), "box");
  w->model.active.reset();
  // An unset active space differs from a stale one: with no active id there is no fallback to the
  // first space, although one exists.
  EXPECT_EQ(window::new_space_machine(parse_json("{}"), true, w->model), std::nullopt);
}

TEST_F(Spaces, ANewSpaceTakesTheFocusedFolderOnlyOnItsOwnMachine) {
  one_space("t1");
  // The live folder of the focused terminal, which must win over home here.
  w->folders["t1"] = "/src/app";
  w->new_space("", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  EXPECT_EQ(*last("terminal.run").find("cwd"), Value("/src/app"));
  // Local focused terminal, remote space: that machine's home (no folder).
  w->model.focus_pane("p1");
  w->new_space("", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "box", catch_reply());
  executor->pump();
  ASSERT_TRUE(reply && *reply);
  // /src/app is a path on this computer and may not exist on box, so no folder is sent and the
  // other side picks its own.
  EXPECT_TRUE(last("terminal.run").find("cwd")->is_null());
  EXPECT_EQ(*last("terminal.run").find("on"), Value("box"));
  const model::Space* remote = w->model.space(*(*reply)->find("space")->as_string());
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->machine, "box");
  // Ids of spaces on another machine carry its name in front, which keeps them apart from local
  // ids.
  EXPECT_TRUE(remote->id.starts_with("box/sp"));
}

TEST_F(Spaces, NewTabChecksItsSpaceAndFolder) {
  w->new_tab(std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, catch_reply());
  // No pump is needed: a request that fails its checks is answered at once, before the core is
  // asked.
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), "no space yet: make one first (space.new)");
  one_space("t1", "/w");
  w->new_tab(std::string("nope"), "", std::nullopt, std::nullopt, std::nullopt, catch_reply());
  EXPECT_EQ(reply->error(), "no space \"nope\"");
  EXPECT_EQ(core->count("terminal.run"), 0u);

  // An active tab id that names nothing: the first tab's focused terminal gives the folder.
  w->folders["t1"] = "/deep";
  w->model.spaces[0].active = "gone";
  w->new_tab(std::nullopt, " notes ", std::nullopt, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ(*last("terminal.run").find("cwd"), Value("/deep"));
  ASSERT_EQ(w->model.spaces[0].tabs.size(), 2u);
  EXPECT_EQ(w->model.spaces[0].tabs[1].name, "notes");
  // The new tab also becomes the active one, which replaces the stale id set above.
  EXPECT_EQ(w->model.spaces[0].active, w->model.spaces[0].tabs[1].id);

  // No live folder: the space's; no space folder either: home.
  w->folders.clear();
  w->new_tab(std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  // The search for a folder goes down one step at a time: /deep while the terminal reports it, /w
  // once the live folders are cleared, and home once the space's folder is empty too.
  EXPECT_EQ(*last("terminal.run").find("cwd"), Value("/w"));
  w->model.spaces[0].folder.clear();
  w->new_tab(std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  EXPECT_EQ(*last("terminal.run").find("cwd"), Value(window::home()));
}

TEST_F(Spaces, ASpaceClosedDuringTheStartGetsNoTabAndTheTerminalEnds) {
  one_space();
  w->new_tab(std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, catch_reply());
  // Removed after the request was accepted and before its answer. The space has to be looked up
  // again when the terminal has started, not remembered from the beginning.
  w->model.remove_space("sp1");
  executor->pump();
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), "no space \"sp1\"");
  EXPECT_TRUE(w->model.spaces.empty());
  // The terminal did start but has no tab to go into; without the kill it would run on with
  // nothing showing it.
  EXPECT_EQ(last("terminal.kill"), parse_json(R"({"terminal": "t1"})"));
}

TEST_F(Spaces, AModTabStartsNoTerminal) {
  one_space();
  EXPECT_EQ(w->new_mod_tab(std::nullopt, "", "notes", Value()).error(), "no mod \"notes\" in mods/");
  w->mods["notes"] = {.name = "notes", .folder = path("mods/notes")};
  // The result is returned directly, not through a callback, because there is no start to wait
  // for.
  auto r = w->new_mod_tab(std::nullopt, " N ", "notes", parse_json(R"({"a": 1})"));
  ASSERT_TRUE(r);
  // The key is absent, not null, so a caller can tell a mod tab from one with a terminal.
  EXPECT_EQ(r->find("terminal"), nullptr);
  const std::string pane = *r->find("pane")->as_string();
  const model::Tab* tab = w->model.tab_of(pane);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->name, "N");
  EXPECT_EQ(w->model.address_of(pane), std::nullopt);
  EXPECT_EQ(core->count("terminal.run"), 0u);
}

TEST_F(Spaces, AProgramIsResolvedFromTheForegroundThenTheTerminalsOwnWords) {
  // The foreground has an argv but it is empty, so it does not count and the terminal's own words
  // are used.
  w->facts["a"] = parse_json(R"({"foreground": {"argv": []}, "argv": ["claude", "-c"]})");
  w->facts["b"] = parse_json(R"({"foreground": {"argv": ["claude"]}, "argv": ["zsh"]})");
  // The extra 7 is not a text and must make no difference: the result has to equal that of the
  // same words without it.
  const Value own = parse_json(R"(["claude", 7, "-c"])");
  const Value foreground = parse_json(R"(["claude"])");
  EXPECT_EQ(w->program("a"), window::program_of(nullptr, &own));
  // Here the foreground's claude wins over the zsh the terminal was started with.
  EXPECT_EQ(w->program("b"), window::program_of(nullptr, &foreground));
  EXPECT_EQ(w->program("nothing"), window::program_of(nullptr, nullptr));
}

// ---- Starting terminals.

TEST_F(Spaces, LabelsHoldMachineLocalIds) {
  // The window's ids carry the machine in front, the labels do not: box/sp1 is sent as sp1 and
  // box/tb2 as tb2. The second start has local ids, which must pass unchanged.
  w->spawn({std::vector<std::string>{"zsh"}, std::string(""), "box/sp1", "box/tb2", "box", std::nullopt},
           [](auto) {});
  w->spawn({std::nullopt, std::nullopt, "sp1", "tb2", std::nullopt, std::nullopt}, [](auto) {});
  executor->pump();
  ASSERT_EQ(core->calls.size(), 2u);
  EXPECT_EQ(*core->calls[0].params.find("labels"),
            parse_json(R"({"mirvo.space": "sp1", "mirvo.tab": "tb2", "mirvo.seen": "0"})"));
  EXPECT_TRUE(core->calls[0].params.find("cwd")->is_null()) << "an empty folder is none";
  // With no size given the key is left out altogether, unlike the folder, which is sent as null.
  EXPECT_EQ(core->calls[0].params.find("size"), nullptr);
  EXPECT_EQ(*core->calls[1].params.find("labels")->find("mirvo.space"), Value("sp1"));
  EXPECT_EQ(*core->calls[1].params.find("argv"), Value::array());
}

TEST_F(Spaces, AnUnavailableDocumentStartsNothing) {
  std::optional<std::expected<std::string, std::string>> got;
  w->spawn({std::nullopt, std::nullopt, "vps/sp1", "vps/tb1", "vps", std::nullopt}, [&](auto r) { got = r; });
  executor->pump();
  // The callback must still be called with an error, or whoever asked would wait without end.
  ASSERT_TRUE(got && !*got);
  EXPECT_EQ(core->count("terminal.run"), 0u);
}

TEST_F(Spaces, PowerShellIsTriedOnlyForAMissingShOnAnotherMachine) {
  // The first four words are the wrapper and the command proper starts at the fifth. The quote in
  // the last word tests the quoting for PowerShell.
  const std::vector<std::string> wrapped = {"sh", "-c", "script", "sh", "claude", "it's"};
  struct Case {
    std::optional<std::string> machine;
    std::vector<std::string> argv;
    const char* error;
    size_t runs;
  } cases[] = {
      {"box", wrapped, "sh: not found", 2},
      {"box", wrapped, "permission denied", 1},
      {std::nullopt, wrapped, "sh: not found", 1},
      {"box", {"bash", "-c", "x", "sh"}, "sh: not found", 1},
  };
  // The retry needs three things at once: another machine, a command wrapped in sh, and an error
  // saying that sh was not found. The last three rows each take one of them away and expect a
  // single run.
  for (const Case& c : cases) {
    // Emptied for each row, since the number of runs and the index of the second call are counted
    // from here.
    core->calls.clear();
    // One failure only is queued, so a second attempt gets the default success.
    core->answers["terminal.run"].push_back(std::unexpected(support::Error("terminal.run", support::Error(c.error))));
    std::optional<std::expected<std::string, std::string>> got;
    w->spawn({c.argv, std::nullopt, "sp", "tb", c.machine, std::nullopt}, [&](auto r) { got = r; });
    executor->pump();
    EXPECT_EQ(core->count("terminal.run"), c.runs) << c.error;
    ASSERT_TRUE(got);
    if (c.runs == 2) {
      EXPECT_TRUE(*got) << "the second attempt's outcome counts";
      // The wrapper's four words are dropped, and the rest is written as a PowerShell call with
      // single quotes, in which a quote is doubled: it's becomes 'it''s'.
      EXPECT_EQ(*core->calls[1].params.find("argv"),
                parse_json(R"(["powershell.exe", "-NoLogo", "-NoExit", "-Command", "& 'claude' 'it''s'"])"));
    } else {
      EXPECT_EQ(got->error(), std::string("cannot start a terminal: terminal.run: ") + c.error);
    }
    core->answers.clear();
  }
  // With nothing behind the wrapper the line must be the same as for an empty command.
  EXPECT_EQ(AppWindow::powershell_argv({"sh", "-c", "x", "sh"}).back(), programs::powershell_line({}));
}

TEST_F(Spaces, AgentsRunInsideTheLoginShell) {
  // SHELL belongs to the whole process, so it has to be put back even when an assertion ends the
  // test early.
  mirvo_test::RestoreEnv env{"SHELL"};
  const std::vector<std::string> claude = {"claude"};
  ::unsetenv("SHELL");
  // With SHELL unset /bin/sh serves. The word after the script becomes $0 and the remaining ones
  // "$@", so the shell runs claude with the trimmed task and, when that ends, replaces itself with
  // an interactive login shell.
  EXPECT_EQ(AppWindow::agent_argv(claude, "  fix it ", std::nullopt),
            (std::vector<std::string>{"/bin/sh", "-lic", R"("$@"; exec "$0" -li)", "/bin/sh", "claude", "fix it"}));
  ::setenv("SHELL", "/usr/bin/fish", 1);
  // Fish puts the words after the script into $argv, counted from 1: the shell is $argv[1] and the
  // agent starts at $argv[2]. A task of blanks adds no word.
  EXPECT_EQ(AppWindow::agent_argv(claude, "   ", std::nullopt),
            (std::vector<std::string>{"/usr/bin/fish", "-lic", "command $argv[2..]; exec $argv[1] -li",
                                      "/usr/bin/fish", "claude"}));
  EXPECT_EQ(AppWindow::agent_argv(std::nullopt, "task", std::nullopt), std::nullopt) << "a task alone is dropped";
  EXPECT_EQ(AppWindow::agent_argv(std::vector<std::string>{}, std::nullopt, std::nullopt), std::nullopt);
  const auto remote = AppWindow::agent_argv(claude, "go", "box");
  // The size is checked before the indexing below. The shape, sh -c script sh and then the
  // command, is the one the PowerShell retry recognises by its first words.
  ASSERT_TRUE(remote && remote->size() >= 6);
  EXPECT_EQ((*remote)[0], "sh");
  EXPECT_EQ((*remote)[1], "-c");
  EXPECT_EQ((*remote)[3], "sh");
  EXPECT_EQ((std::vector<std::string>(remote->begin() + 4, remote->end())), (std::vector<std::string>{"claude", "go"}));
}

TEST(LaunchFailure, Verdicts) {
  // The text is left without its closing brace so that a case can add an exit code. The terminal
  // lived 2500 - 1000 = 1500 ms.
  auto info = [](const char* extra) {
    return parse_json(std::string(R"({"reason": "exited", "created_ms": 1000, "finished_ms": 2500)") + extra + "}");
  };
  struct Case {
    Value info;
    const char* text;
    std::optional<std::string> verdict;
  } cases[] = {
      {info(R"(, "exit_code": 127)"), "a\n\n  \nb\nc\nd\ne\nf  \n", "Exit code 127\nb\nc\nd\ne\nf  "},
      {info(R"(, "exit_code": 127)"), "", "Exit code 127"},
      {info(R"(, "exit_code": 0)"), "x", std::nullopt},
      {info(R"(, "exit_code": 1.0)"), "", std::nullopt},
      {parse_json(R"({"reason": "exited", "created_ms": 0, "finished_ms": 2500, "exit_code": 1})"), "", std::nullopt},
      {parse_json(R"({"reason": "killed", "created_ms": 0, "finished_ms": 10, "exit_code": 1})"), "", std::nullopt},
      {parse_json(R"({"reason": "exited", "created_ms": 10, "finished_ms": 5, "exit_code": 1})"), "", std::nullopt},
      {parse_json(R"({"reason": "exited", "created_ms": 0, "finished_ms": 2000, "exit_code": -1})"), "", "Exit code -1"},
  };
  // A verdict needs an exit by itself, a whole-number code other than 0, and a short life: 1500
  // and 2000 ms still count, 2500 does not, nor does an end before the start. In the first row the
  // blank lines are skipped and the last five others kept, b to f, with the spaces after f intact.
  for (const Case& c : cases) EXPECT_EQ(window::launch_failure(c.info, c.text), c.verdict) << support::json::to_string(c.info);
}

TEST_F(Spaces, ALaunchFailureIsToldOncePerStart) {
  // Run through spawn so that t1 counts as started by this window; the id elsewhere below never
  // does.
  w->spawn({std::nullopt, std::nullopt, "sp", "tb", std::nullopt, std::nullopt}, [](auto) {});
  executor->pump();
  core->answers["terminal.get"].push_back(
      parse_json(R"({"reason": "exited", "created_ms": 0, "finished_ms": 1500, "exit_code": 127})"));
  core->answers["terminal.read"].push_back(parse_json(R"({"text": "zsh: command not found: clod\n"})"));
  w->notify_launch_failure("t1");
  // Called again before any answer has arrived, so the first call must use up the start at once.
  // If it waited for the reply, both calls would ask the core and show a toast.
  w->notify_launch_failure("t1");
  w->notify_launch_failure("elsewhere");  // started by another client
  executor->pump();
  EXPECT_EQ(core->count("terminal.get"), 1u);
  ASSERT_EQ(toasts().size(), 1u);
  // Five lines are requested, as many as a verdict shows at most.
  EXPECT_EQ(last("terminal.read"), parse_json(R"({"terminal": "t1", "lines": 5})"));
}

TEST_F(Spaces, ClosedChecksSpareYoungTerminalsAndOldConnections) {
  one_space("t/1");
  w->model.split("p1", layout::Direction::Right, "p2", "t/2");
  w->model.split("p2", layout::Direction::Right, "p3", "t/3");
  // A terminal with facts is known to the core, so t/3 is no candidate whatever its age.
  w->facts["t/3"] = Value::object();
  w->started_at["t/1"] = executor->now - 3000;   // 3 s old: too young
  w->started_at["t/2"] = executor->now - 6000;   // old enough
  w->started_at["old"] = executor->now - 31000;  // forgotten
  // Of the three panes only p2 is left: t/1 is too young and t/3 is known. The call also changes
  // state, since it drops start times that are long past.
  const auto candidates = w->closed_candidates();
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0], std::make_pair(std::string("p2"), std::string("t/2")));
  EXPECT_FALSE(w->started_at.contains("old"));

  w->closed_check_running = true;
  w->apply_closed_check(candidates, w->generation + 1);
  // The flag is cleared even when the result is thrown away; otherwise a change of connection
  // during a check would leave it set.
  EXPECT_FALSE(w->closed_check_running);
  EXPECT_TRUE(w->model.address_of("p2")) << "a result from an older connection removes nothing";
  w->apply_closed_check(candidates, w->generation);
  EXPECT_FALSE(w->model.address_of("p2"));
  EXPECT_FALSE(w->started_at.contains("t/2")) << "its launch was judged";
}

// ---- Panes.

class Panes : public TerminalsFixture {
 protected:
  // p1 on the left, full height; p2, p3, p4 stacked on its right.
  void tall_and_three() {
    // Each split goes into the newest pane, so the right column grows downwards and the tree order
    // is p1, p2, p3, p4.
    one_space("t/1");
    w->model.split("p1", layout::Direction::Right, "p2", "t/2");
    w->model.split("p2", layout::Direction::Down, "p3", "t/3");
    w->model.split("p3", layout::Direction::Down, "p4", "t/4");
    w->model.focus_pane("p1");
    // Nothing is drawn in these tests, so the rectangles are given by hand as x, y, width and
    // height. The right column begins at 101, one pixel past p1's edge.
    w->geometry = {{"p1", {0, 0, 100, 300}}, {"p2", {101, 0, 100, 100}},
                   {"p3", {101, 100, 100, 100}}, {"p4", {101, 200, 100, 100}}};
  }
};

TEST_F(Panes, NeighboursByRectangleHistoryAndOverlap) {
  tall_and_three();
  EXPECT_EQ(w->neighbor("p1", "right", true), "p2") << "equal overlaps: tree order";
  // p3 now runs from 90 to 210 and shares 120 pixels of height with p1, against 100 for p2 and p4.
  w->geometry["p3"] = {101, 90, 100, 120};
  EXPECT_EQ(w->neighbor("p1", "right", true), "p3") << "the larger overlap";
  // The latest focus is at the end of the list, so p2 comes before p4, and history outranks the
  // larger overlap of p3.
  w->focus_history = {"p4", "p2"};
  EXPECT_EQ(w->neighbor("p1", "right", true), "p2") << "the most recently focused";
  EXPECT_EQ(w->neighbor("p1", "right", false), "p3") << "without history";
  w->geometry["p3"] = {101.5f, 100, 100, 100};
  // The gap to p3 is 1.5 and to p2 it is 1, a difference of 0.5. The two count as equally near,
  // the overlaps are equal again, and tree order decides.
  EXPECT_EQ(w->neighbor("p1", "right", false), "p2") << "gaps less than 1 apart are equal";
  EXPECT_EQ(w->neighbor("p2", "left", false), "p1");
  EXPECT_EQ(w->neighbor("p2", "down", false), "p3");
  EXPECT_EQ(w->neighbor("p1", "left", true), std::nullopt);
  EXPECT_EQ(w->neighbor("nowhere", "right", true), std::nullopt);
  // Touching only at a corner is not beside.
  w->geometry = {{"p1", {0, 0, 100, 100}}, {"p2", {100, 100, 50, 50}}};
  EXPECT_EQ(w->neighbor("p1", "right", true), std::nullopt);
  // Overlapping by a pixel along the direction still counts.
  w->geometry["p2"] = {99, 0, 50, 50};
  EXPECT_EQ(w->neighbor("p1", "right", true), "p2");
}

TEST_F(Panes, SwapExchangesTheFocusedPaneWithItsNeighbour) {
  tall_and_three();
  w->swap_pane("right");
  // panes() lists the tree in order, so p2 in front means it has taken the place of p1. The
  // pointers lead into the tree, hence the fresh call after the second swap.
  const std::vector<const layout::Node*> panes = w->model.tab("tb1")->root.panes();
  EXPECT_EQ(panes[0]->id, "p2");
  w->swap_pane("up");  // nothing there: nothing happens
  EXPECT_EQ(w->model.tab("tb1")->root.panes()[0]->id, "p2");
}

TEST_F(Panes, GoMovesTheFocus) {
  tall_and_three();
  w->go("right");
  EXPECT_EQ(w->model.focused_pane(), "p2");
}

// Going into a mod block: only blocks whose mod says "focusable": true take part, going on from
// one starts from its rectangle, and an open dialog keeps the keyboard while the block is recorded.
TEST_F(Panes, GoReachesFocusableModBlocksOnly) {
  add_mod("side");
  add_mod("plain");
  write("mods/side/mod.json", R"({"focusable": true})");
  write("mods/plain/mod.json", "{}");
  // The scan has to follow the two writes, as it is what brings the focusable flag into w->mods.
  w->mods = mods::scan(home.path().string());
  w->layout = *layout::Node::parse(R"({"id": "root", "type": "row", "children": [
      {"id": "plain", "type": "block", "content": {"mod": "plain"}},
      {"id": "tabs", "type": "block", "content": {"tab": "active"}},
      {"id": "side", "type": "block", "content": {"mod": "side"}}]})");
  one_space("t/1");
  w->sync();
  // The block's copy and its view are made by sync; the view's number is dereferenced below.
  ASSERT_TRUE(w->copies.contains("side") && w->copies.at("side").view);
  w->geometry = {{"plain", {0, 0, 100, 300}}, {"p1", {101, 0, 100, 300}}, {"side", {202, 0, 100, 300}}};
  const uint64_t side_view = *w->copies.at("side").view;

  // The plain block lies directly to the left, yet both the recorded block and the focused pane
  // stay as they were.
  w->go("left");
  EXPECT_EQ(w->focused_block, std::nullopt) << "a block whose mod is not focusable is passed over";
  EXPECT_EQ(w->model.focused_pane(), "p1");
  w->go("right");
  EXPECT_EQ(w->focused_block, "side");
  // The window itself holds the keyboard for a block, and the block's view is told by a "focus"
  // command. The command is searched for in the list because others may have been sent before it.
  EXPECT_EQ(ui->holder, w->focus);
  auto& commands = runtime->commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), std::pair<uint64_t, std::string>{side_view, "focus"}),
            commands.end());
  w->go("left");
  EXPECT_EQ(w->focused_block, std::nullopt) << "from the block's own rectangle to the pane";
  EXPECT_EQ(w->model.focused_pane(), "p1");

  w->open_overlay("dlg", parse_json(R"({"mod": "plain"})"));
  w->sync();
  // A holder set by hand, so that taking the keyboard away would show as a changed number. The
  // commands are cleared for the same reason: one sent by go would be the only entry.
  ui->holder = 7;
  runtime->commands().clear();
  w->go("right");
  EXPECT_EQ(w->focused_block, "side") << "recorded";
  EXPECT_EQ(ui->holder, 7u) << "the dialog keeps the keyboard";
  EXPECT_TRUE(runtime->commands().empty());
}

TEST_F(Panes, ASplitStartsItsTerminalWhereThePaneRuns) {
  one_space("box/t1");
  w->model.spaces[0].machine.reset();  // the space's machine differs from the terminal's
  w->folders["box/t1"] = "/srv";
  w->split(std::nullopt, layout::Direction::Right, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  ASSERT_TRUE(reply && *reply) << reply->error();
  const std::string pane = *(*reply)->find("pane")->as_string();
  // The new pane's id follows the machine of the terminal being split, although its space now
  // names no machine.
  EXPECT_TRUE(pane.starts_with("box/p"));
  EXPECT_EQ(*last("terminal.run").find("on"), Value("box"));
  EXPECT_EQ(*last("terminal.run").find("cwd"), Value("/srv"));
  EXPECT_EQ(w->model.address_of(pane), "t1");
  ASSERT_EQ(ui->sized.size(), 1u);
  // The size was asked for once, under the id of the pane that did not exist in the model yet.
  EXPECT_EQ(ui->sized[0], pane);
  // The core does not list the new terminal yet: its view starts at the grid it was started with.
  w->sync();
  const auto* view = dynamic_cast<const FakeView*>(w->terms.at(pane).view.get());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->cols, 100);
  EXPECT_EQ(view->rows, 30);
  EXPECT_FALSE(w->started_grids.contains("t1")) << "kept only until the view attaches";
}

TEST_F(Panes, ASplitOfAHiddenTabHasNoSizeAndAVanishedPaneGetsNothing) {
  one_space("t1");
  w->model.add_space("sp2", "two", "/x", model::Tab::with_terminal("tb2", "", "p2", "t2"));
  // Switching to sp2 hides p1, which therefore has no drawn area to derive a size from. Its
  // space's folder is used because no live one is known.
  w->model.active = "sp2";
  w->split(std::string("p1"), layout::Direction::Down, std::nullopt, std::nullopt, catch_reply());
  executor->pump();
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ(last("terminal.run").find("size"), nullptr);
  EXPECT_EQ(*last("terminal.run").find("cwd"), Value("/w"));

  w->split(std::string("p2"), layout::Direction::Down, std::nullopt, std::nullopt, catch_reply());
  // The pane disappears while its split is starting. As with a closed space, the reply names what
  // is missing and the started terminal is killed.
  w->model.remove_pane("p2");
  executor->pump();
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), "no pane \"p2\"");
  EXPECT_EQ(core->count("terminal.kill"), 1u);

  w->split(std::string("zz"), layout::Direction::Down, std::nullopt, std::nullopt, catch_reply());
  // Answered without a pump, since an unknown pane is refused before anything is started.
  EXPECT_EQ(reply->error(), "no pane \"zz\"");
}

TEST_F(Panes, DividerDrags) {
  // The limits belong to A. An empty want means that side keeps the size it was given, and a
  // negative b_width marks the narrow case, in which both blocks are 10 wide.
  struct Case {
    std::optional<layout::Size> a;
    std::optional<layout::Size> b;
    std::optional<float> min, max;
    float pointer;
    float b_width;
    std::optional<layout::Size> want_a, want_b;
  } cases[] = {
      // Weighted pair: shares follow the pointer.
      {std::nullopt, std::nullopt, {}, {}, 150, 100, layout::Size::weight(1.5f), layout::Size::weight(0.5f)},
      // Far past the neighbour: 24 px stay with it.
      {std::nullopt, std::nullopt, {}, {}, 1000, 100, layout::Size::weight(176.0f / 100), layout::Size::weight(24.0f / 100)},
      // min and max of A, max winning.
      {std::nullopt, std::nullopt, 120, 110, 50, 100, layout::Size::weight(1.1f), layout::Size::weight(0.9f)},
      // A fixed: only A changes.
      {layout::Size::px(100), std::nullopt, {}, {}, 130.4f, 100, layout::Size::px(130), std::nullopt},
      // B fixed: only B changes.
      {std::nullopt, layout::Size::px(100), {}, {}, 130.5f, 100, std::nullopt, layout::Size::px(70)},
      // Less than 48 px between them: nothing changes.
      {std::nullopt, std::nullopt, {}, {}, 10, -70, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    w->layout = layout::Node("row", layout::Kind::row());
    layout::Node a("a", layout::Kind::block(layout::Content{layout::Content::Terminal{"t"}}));
    // A hidden child stands between the two, so divider 0 must join a with b and pass over the
    // node next to a.
    layout::Node hidden("h", layout::Kind::row());
    hidden.hidden = true;
    layout::Node b("b", layout::Kind::block(layout::Content{layout::Content::Terminal{"u"}}));
    a.size = c.a;
    a.min = c.min;
    a.max = c.max;
    b.size = c.b;
    w->layout.children() = {a, hidden, b};
    const float width = c.b_width < 0 ? 10 : 100;
    w->geometry = {{"a", {0, 0, width, 50}}, {"b", {width, 0, c.b_width < 0 ? 10 : c.b_width, 50}}};
    w->divider_drag = window::DividerDrag{"row", 0, false};
    // A starts at 0, so the pointer's x is A's new width. Of 200 px, 150 gives weights 1.5 and
    // 0.5; 1000 is held at 200 - 24 = 176. With limits, 50 is raised to 120 and then cut to 110. A
    // fixed B gets 200 - 130.5 = 69.5, rounded to 70. In the narrow case 20 px cannot hold 24 for
    // each side.
    w->drag_to(c.pointer, 10);
    const layout::Node& row = w->layout;
    EXPECT_EQ(row.children()[0].size, c.want_a ? c.want_a : c.a) << c.pointer;
    EXPECT_EQ(row.children()[2].size, c.want_b ? c.want_b : c.b) << c.pointer;
  }
}

TEST_F(Panes, FindNodeLooksInTheShownLayoutThenEveryTab) {
  one_space("t/1");
  w->layout = layout::Node("root", layout::Kind::row());
  // Compares addresses: the caller must get the node in the layout or the tab's tree itself, since
  // changes made through a copy would be lost.
  EXPECT_EQ(w->find_node_mut("root"), &w->layout);
  EXPECT_EQ(w->find_node_mut("p1"), w->model.tab("tb1")->root.find_mut("p1"));
  EXPECT_EQ(w->find_node_mut("nothing"), nullptr);
}

}  // namespace window_spaces_test
