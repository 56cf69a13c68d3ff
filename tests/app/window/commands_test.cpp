/*
 * Commands run here by name, with arguments as JSON, and the tests compare the reply, the model,
 * the overlays and the calls that reached the core. A command passes argument checks and, where it
 * changes structure, a check that the machine's document is loaded, before its handler runs.
 * Replies are expected at once, except from commands that wait for the core; those are followed by
 * pumping the executor. A person's call and one from the control socket differ: a person may be
 * asked for a name or a confirmation, and the socket gets an error. Tests run several commands on
 * one window, so later steps rest on the state that earlier ones left.
 */
#include "tests/app/window/window_fixture.h"
#include "src/commands/commands.h"
#include "src/layout_sync/layout_sync.h"
#include "src/settings/effective.h"
#include "src/window/commands/commands.h"
#include "tests/app/restore.h"

namespace window_commands_test {

using namespace window_test;

class Commands : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* mod : {"prompt", "confirm", "menu", "toast", "notes", "frame-settings", "help"}) add_mod(mod);
    w = open();
    // The local machine's document has the empty key. Unless it is loaded, commands that change
    // structure are refused as unavailable.
    w->documents[""].loaded = true;
    w->heard.insert("");  // as the core's first answer leaves it
  }
  // Two spaces: sp1 with tabs tb1 (panes p1, p2) and tb2 (pane p3), sp2 on machine "vps" with tb3.
  void fill() {
    w->model.add_space("sp1", "one", "/w", model::Tab::with_terminal("tb1", "", "p1", "t/1"));
    w->model.split("p1", layout::Direction::Right, "p2", "t/2");
    w->model.add_tab("sp1", model::Tab::with_terminal("tb2", "", "p3", "t/3"));
    w->model.add_space("sp2", "two", "/w", model::Tab::with_terminal("tb3", "", "p4", "vps/4"));
    w->model.spaces.back().machine = "vps";
    // The remote document must be loaded as well, or structural commands on sp2 would stop at the
    // document check instead of reaching the behaviour under test.
    w->documents["vps"].loaded = true;
    w->model.active = "sp1";
    w->model.select_tab("tb1");
    // A terminal counts as running by having an entry here. The tests use t/9 as an unknown one,
    // so it must stay out of this list.
    for (const char* address : {"t/1", "t/2", "t/3", "vps/4"}) w->facts[address] = Value::object();
  }
  // Usable only for commands that answer before run_as returns, because the callback writes into a
  // local variable. A command that waits for the core needs its own callback and a pump. By
  // default the call counts as coming from the control socket.
  Value reply(std::string_view name, std::string_view args = "null", bool by_person = false) {
    std::optional<Value> out;
    w->run_as(name, parse_json(args), by_person, [&](Value v) { out = std::move(v); });
    EXPECT_TRUE(out.has_value()) << name << " answered later";
    return out.value_or(Value());
  }
  // When there is no error the whole reply is put into the returned text, so a failed comparison
  // shows what came back instead.
  std::string error(std::string_view name, std::string_view args = "null", bool by_person = false) {
    Value r = reply(name, args, by_person);
    const Value* e = r.find("error");
    return e && e->is_string() ? *e->as_string() : "(no error: " + js(r) + ")";
  }
  // The space must exist, since its pointer is used without a check.
  std::vector<std::string> tab_ids(std::string_view space) {
    std::vector<std::string> out;
    for (const model::Tab& t : w->model.space(space)->tabs) out.push_back(t.id);
    return out;
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Commands, ShorthandExpandsIntoTheFirstArgumentOrTheIndex) {
  fill();
  EXPECT_EQ(js(reply("space.select:2")), R"({"ok":true})");
  // Indexes count from 1, so 2 is sp2. The "+1" that follows steps past the last space and wraps
  // round to sp1.
  EXPECT_EQ(w->model.active, "sp2");
  reply("space.select:+1");
  EXPECT_EQ(w->model.active, "sp1");
  // An explicit argument wins over the shorthand's.
  reply("tab.select:2", R"({"index": 1})");
  // The shorthand alone would have chosen tb2; the explicit index 1 keeps tb1.
  EXPECT_EQ(w->model.active_tab()->id, "tb1");
  // The value is text up to the end: later colons belong to it.
  EXPECT_EQ(error("layout.switch:a:b"), "no layout \"a:b\" in layouts/");
  // This command takes no arguments, so the shorthand has nothing to expand into and is refused
  // rather than ignored.
  EXPECT_EQ(error("app.quit:x"), "app.quit: unexpected shorthand argument; valid arguments: none");
  EXPECT_EQ(error("pane.split:left"), "pane.split direction is \"right\" or \"down\", not Some(\"left\")");
  EXPECT_EQ(error("pane.split:right", "[1]"), "pane.split: arguments must be an object; valid arguments: direction, pane, argv, mod, props");
}

TEST_F(Commands, UnknownNamesAndModCommands) {
  EXPECT_EQ(error("nope"), "unknown command \"nope\": see `mirvo-app commands`; a mod's are <mod>.<command> and need the mod loaded");
  EXPECT_EQ(error("notes.refresh"), "unknown command \"notes.refresh\": see `mirvo-app commands`; a mod's are <mod>.<command> and need the mod loaded")
      << "no live copy of the mod";
  // A mod's commands exist only while a copy of it is open, so the call that was unknown a moment
  // ago now succeeds.
  w->open_overlay("n1", parse_json(R"({"mod": "notes"})"));
  // The window passes a mod's arguments on without checking their names. For its own commands an
  // unknown name is an error, as the last check shows.
  EXPECT_EQ(js(reply("notes.refresh", R"({"ignored": 1})")), R"({"ok":true})");
  ASSERT_FALSE(runtime->commands().empty());
  EXPECT_EQ(runtime->commands().back().second, "refresh");
  EXPECT_EQ(js(reply("notes.page.next")), R"({"ok":true})");
  EXPECT_EQ(runtime->commands().back().second, "page.next") << "the mod's name ends at the first dot";
  EXPECT_EQ(error("space.select", R"({"bogus": 1})"), "space.select: unknown argument(s): bogus; valid arguments: index, id");
}

TEST_F(Commands, RequiredArgumentsAndTheNamePrompt) {
  fill();
  // Nothing given, a null id and an id of blanks are the same case: the id is missing, and it is
  // reported before the index.
  for (const char* args : {"null", R"({"index": 1})", R"({"id": "  ", "index": 1})", R"({"id": null, "index": 1})"})
    EXPECT_EQ(error("space.move", args), "space.move needs id") << args;
  EXPECT_EQ(error("space.move", R"({"id": "sp2"})"), "space.move needs index");
  // The text "1" gets past the check for presence, so the refusal comes from the command itself,
  // with its own wording.
  EXPECT_EQ(error("space.move", R"({"id": "sp2", "index": "1"})"), "space.move needs id and index")
      << "a text is present for the catalogue but no index for the command";

  // A person's rename without a name asks, with the target fixed now.
  EXPECT_EQ(js(reply("tab.rename", "null", true)), R"({"asked":"name"})");
  ASSERT_FALSE(w->overlays.empty());
  // An overlay stores only a copy key; the props the mod was given are found through it in the
  // window's copies.
  const Value& props = w->copies.at(w->overlays.back().copy_key).instance.props;
  EXPECT_EQ(js(*props.find("title")), "\"rename tab\"");
  // The id tb1 was filled in from the active tab when the question was asked. Selecting another
  // tab before answering therefore cannot rename the wrong one.
  EXPECT_EQ(js(*props.find("command")), R"({"name":"tab.rename","args":{"id":"tb1"}})");
  // The control socket is refused instead; an empty name is a name.
  EXPECT_EQ(error("tab.rename"), "tab.rename needs name (empty: its number)");
  w->model.tab("tb1")->name = "old";
  // Blanks are trimmed to an empty name, which is accepted because it means the tab shows its
  // number. Only a missing name leads to the question.
  EXPECT_EQ(js(reply("tab.rename", R"({"name": "  "})", true)), R"({"ok":true})");
  EXPECT_EQ(w->model.tab("tb1")->name, "");
  // The no-break space at the end is trimmed like an ordinary blank.
  reply("space.rename", R"({"id": "sp2", "name": " api\u00a0"})");
  EXPECT_EQ(w->model.space("sp2")->name, "api");
}

// The usage report counts a person's command once it is known, valid and complete, under its
// catalogue name, whatever happens to it afterwards.
TEST_F(Commands, APersonsCommandIsCountedOnceItPassesTheChecks) {
  fill();
  // With this document not loaded, tab.new in sp2 passes the argument checks and is then stopped
  // by the document check. It shows that counting happens between the two.
  w->documents["vps"].loaded = false;
  // An open copy is needed for notes.refresh to reach the mod, so that its row tests a command
  // that ran and still was not counted.
  w->open_overlay("n1", parse_json(R"({"mod": "notes"})"));
  std::vector<std::string> counted;
  // Each report is kept as the event followed by the command as JSON, such as command
  // "space.select".
  w->ports.hooks.usage = [&](std::string_view event, const Value& data) {
    const Value* command = data.find("command");
    counted.push_back(std::string(event) + " " + (command ? js(*command) : "-"));
  };
  // The first row is called as project.select but counted as space.select, since reports use the
  // catalogue name. The rows run in order on one window.
  const struct {
    bool by_person;
    const char* name;
    const char* args;
    const char* reply;    // a part of the reply that shows which way the run went
    const char* counted;  // nullptr: not counted
  } cases[] = {
      {true, "project.select:1", "null", R"({"ok":true})", R"(command "space.select")"},
      {true, "tab.rename", R"({"id": "tb1", "name": "x"})", R"({"ok":true})", R"(command "tab.rename")"},
      // Refused by the document guard or failing in its handler: counted all the same.
      {true, "tab.new", R"({"space": "sp2"})", "unavailable", R"(command "tab.new")"},
      {true, "tab.close", R"({"id": "zz"})", R"(no tab \"zz\")", R"(command "tab.close")"},
      // Refused before that, asked for a name, sent to a mod or run from the control socket: not.
      {true, "tab.rename", R"({"id": "tb1"})", R"({"asked":"name"})", nullptr},
      {true, "space.move", R"({"id": "  ", "index": 1})", "space.move needs id", nullptr},
      {true, "space.select", R"({"bogus": 1})", "unknown argument", nullptr},
      {true, "app.quit:x", "null", "unexpected shorthand argument", nullptr},
      {true, "nope", "null", "unknown command", nullptr},
      {true, "notes.refresh", "null", R"({"ok":true})", nullptr},
      {false, "space.select", R"({"index": 1})", R"({"ok":true})", nullptr},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so a report that should not have been made cannot be hidden by one
    // from an earlier row.
    counted.clear();
    EXPECT_NE(js(reply(c.name, c.args, c.by_person)).find(c.reply), std::string::npos) << c.name << " " << c.args;
    EXPECT_EQ(counted, c.counted ? std::vector<std::string>{c.counted} : std::vector<std::string>{})
        << c.name << " " << c.args << (c.by_person ? "" : " (control socket)");
  }
}

TEST_F(Commands, ALayoutTerminalBlockRefusesPaneCommandsWithoutAPane) {
  fill();
  auto shown = layout::Node::parse(R"({"id": "root", "type": "row", "children": [
      {"id": "blk", "type": "block", "content": {"terminal": "t/9"}}]})");
  ASSERT_TRUE(shown) << shown.error();
  w->layout = *shown;
  // The focused id belongs to a block of the layout and to no pane of the model, so commands that
  // default to the focused pane have no target.
  w->focused_pane = "blk";
  const std::string refused = "a terminal layout block is focused, not a pane; focus a pane or pass an explicit pane id";
  EXPECT_EQ(error("pane.zoom"), refused);
  EXPECT_EQ(error("pane.swap", R"({"direction": "left"})"), refused);
  EXPECT_EQ(error("pane.go", R"({"direction": "left"})"), refused);
  EXPECT_EQ(error("terminal.keep", R"({"terminal": "t/1", "place": "down"})"), refused);
  // An explicit pane id takes the place of the focus, so the same command works while the block is
  // still focused.
  EXPECT_EQ(js(reply("pane.zoom", R"({"pane": "p1"})")), R"({"ok":true})");
  EXPECT_EQ(w->model.tab("tb1")->zoomed, "p1");
}

TEST_F(Commands, TheDocumentGuardLooksAtTheMachineTheCommandActsOn) {
  fill();
  // The rename acts on sp1, which is local, so the local document decides and the name stays
  // "one".
  w->documents[""].loaded = false;
  EXPECT_NE(error("space.rename", R"({"id": "sp1", "name": "x"})").find("unavailable"), std::string::npos);
  EXPECT_EQ(w->model.space("sp1")->name, "one");
  // Without any entry for it, vps is an unknown machine rather than one still loading, and the
  // message changes accordingly.
  w->documents.erase("vps");
  EXPECT_EQ(error("terminal.park", R"({"terminal": "vps/t7"})"),
            "Mirvo has no machine called vps. See mrc machine ls; machines added with --temp stay out of Mirvo.");
  // Selecting changes no document, so it works although the machine of sp2 has no document here.
  EXPECT_EQ(js(reply("space.select", R"({"id": "sp2"})")), R"({"ok":true})") << "not a structural command";
}

TEST_F(Commands, MessagesOfTheModelCommands) {
  fill();
  // Closing tb3 or p4 reports space.close: p4 is the only pane of tb3, and tb3 the only tab of
  // sp2, so closing either would end the whole space. Words such as "Left" and "Menu" are matched
  // by exact case, and 2.0 is no index because it is not written as an integer.
  const struct {
    const char* name;
    const char* args;
    const char* message;
  } cases[] = {
      {"space.close", R"({"id": "zz"})", "no space \"zz\""},
      {"space.close", R"({"id": "sp2"})", "space.close ends its terminals: pass confirmed: true"},
      {"space.move", R"({"id": "zz", "index": 1})", "no space \"zz\""},
      {"space.select", R"({"index": 9})", "no such space"},
      {"tab.close", R"({"id": "zz"})", "no tab \"zz\""},
      {"tab.close", R"({"id": "tb3"})", "space.close ends its terminals: pass confirmed: true"},
      {"pane.close", R"({"pane": "p4"})", "space.close ends its terminals: pass confirmed: true"},
      {"tab.move", R"({"id": "tb1", "index": 2.0})", "tab.move needs id and index"},
      {"tab.select", R"({"index": 3})", "no such tab"},
      {"tab.settle", R"({"id": "zz"})", "no tab \"zz\""},
      {"pane.close", R"({"pane": "zz"})", "no pane \"zz\""},
      {"pane.focus", R"({"pane": "zz"})", "no such pane"},
      {"pane.go", R"({"direction": "Left"})", "pane.go direction is left, right, up or down, not \"Left\""},
      {"pane.swap", "null", "pane.swap needs direction"},
      {"terminal.right_click", R"({"to": "Menu"})", "terminal.right_click to is \"program\" or \"menu\", not Some(\"Menu\")"},
      {"terminal.right_click", R"({"to": 1})", "terminal.right_click to is \"program\" or \"menu\", not None"},
      {"pane.split", R"({"direction": "up"})", "pane.split direction is \"right\" or \"down\", not Some(\"up\")"},
      {"terminal.right_click", R"({"to": "menu", "terminal": "t/9"})", "no such running terminal"},
      {"terminal.pin", R"({"terminal": "t/1", "pinned": "true"})", "terminal.pin pinned is true or false"},
      {"terminal.pin", R"({"terminal": "t/9", "pinned": true})", "no running terminal \"t/9\""},
      {"terminal.search", "null", "no focused terminal to search"},
  };
  // One copy is taken before all the rows, so a refusal that changed a space, a tab or a pane
  // anywhere in the table shows in the comparison at the end.
  const model::Model before = w->model;
  for (const auto& c : cases) EXPECT_EQ(error(c.name, c.args), c.message) << c.name << " " << c.args;
  EXPECT_TRUE(w->model.spaces == before.spaces) << "refusals change nothing";
}

TEST_F(Commands, ClosingTheLastTabAsksAPerson) {
  fill();
  // The reply is ok because the question was shown, not because something was closed; sp2 is still
  // there at the end.
  EXPECT_EQ(js(reply("tab.close", R"({"id": "tb3"})", true)), R"({"ok":true})");
  const Value& props = w->copies.at(w->overlays.back().copy_key).instance.props;
  EXPECT_EQ(js(*props.find("detail")), "\"two \xE2\x80\x94 1 tabs, 1 terminals\"");
  // The dialog carries the command to run on agreement. It is already raised from the tab to the
  // space and has the confirmation filled in.
  EXPECT_EQ(js(*props.find("command")), R"({"name":"space.close","args":{"id":"sp2","confirmed":true}})");
  EXPECT_TRUE(w->model.space("sp2"));
}

TEST_F(Commands, TabsMoveSelectAndStepOverSettledOnes) {
  fill();
  w->model.add_tab("sp1", model::Tab::with_terminal("tb4", "", "p5", "t/5"));
  w->model.select_tab("tb1");
  // The new tab goes in right after the active one: with tb1 selected, tb4 lands between tb1 and
  // tb2.
  ASSERT_EQ(tab_ids("sp1"), (std::vector<std::string>{"tb1", "tb4", "tb2"}));
  // Positions count from 1. Index 0 is brought up to the first place and 99 down to the last, and
  // index 1 gives the same order as 0 did.
  reply("tab.move", R"({"id": "tb2", "index": 0})");
  EXPECT_EQ(tab_ids("sp1"), (std::vector<std::string>{"tb2", "tb1", "tb4"}));
  reply("tab.move", R"({"id": "tb2", "index": 99})");
  EXPECT_EQ(tab_ids("sp1"), (std::vector<std::string>{"tb1", "tb4", "tb2"}));
  reply("tab.move", R"({"id": "tb2", "index": 1})");
  EXPECT_EQ(tab_ids("sp1"), (std::vector<std::string>{"tb2", "tb1", "tb4"}));

  w->model.select_tab("tb2");
  // The row is now tb2, tb1 (settled), tb4. Stepping on from tb2 passes over tb1, and index 2
  // means tb4 although it stands third.
  w->model.tab("tb1")->settled = 5;
  reply("tab.next");
  EXPECT_EQ(w->model.active_tab()->id, "tb4") << "the settled tab is passed over";
  reply("tab.select", R"({"index": 1})");
  EXPECT_EQ(w->model.active_tab()->id, "tb2") << "index counts unsettled tabs";
  reply("tab.select", R"({"index": 2})");
  EXPECT_EQ(w->model.active_tab()->id, "tb4");
  // Now tb4 is the only unsettled tab, so a step forward comes back to where it started.
  w->model.tab("tb2")->settled = 5;
  reply("tab.next");
  EXPECT_EQ(w->model.active_tab()->id, "tb4") << "every other tab is settled";
  // With two spaces, going back from the first wraps to the second, and going forward from there
  // wraps to the first.
  reply("space.prev");
  EXPECT_EQ(w->model.active, "sp2");
  reply("space.next");
  EXPECT_EQ(w->model.active, "sp1");
}

TEST_F(Commands, TerminalShowAndPinAndRightClick) {
  fill();
  // Terminal t/3 already has pane p3 in tb2, so its tab is selected and p1 is not given a second
  // view of it.
  reply("terminal.show", R"({"pane": "p1", "terminal": "t/3"})");
  EXPECT_EQ(w->model.active_tab()->id, "tb2") << "a terminal with a pane of its own is shown there";
  // This terminal is not listed and would belong to another machine than p1, so no swap is
  // recorded.
  reply("terminal.show", R"({"pane": "p1", "terminal": "vps/9"})");
  EXPECT_FALSE(w->pane_terms.contains("p1"));
  w->facts["t/8"] = Value::object();
  // t/8 is running and has no pane of its own, so it can stand in for p1's terminal. Leaving the
  // terminal out afterwards ends the swap.
  reply("terminal.show", R"({"pane": "p1", "terminal": "t/8"})");
  EXPECT_EQ(w->pane_terms.at("p1"), "t/8");
  reply("terminal.show", R"({"pane": "p1"})");
  EXPECT_FALSE(w->pane_terms.contains("p1"));

  EXPECT_EQ(js(reply("terminal.pin", R"({"terminal": "t/1", "pinned": true})")), R"({"ok":true})");
  reply("terminal.right_click", R"({"to": "program", "terminal": "t/2"})");
  // The failure is set before the queued calls run. They are recorded all the same, so the labels
  // sent can still be checked.
  core->fail_with = "gone";
  executor->pump();
  std::vector<std::string> labels;
  // The window also sends "where" labels on its own account; they are left out so that only the
  // labels of the two commands remain.
  for (const FakeCore::Call& call : core->calls)
    if (call.method == "terminal.label" && !call.params.find("labels")->find("where")) labels.push_back(js(call.params));
  EXPECT_EQ(labels, (std::vector<std::string>{R"({"terminal":"t/1","labels":{"mirvo.pinned":"1"}})",
                                              R"({"terminal":"t/2","labels":{"mirvo.right-click":"program"}})"}));
}

TEST_F(Commands, LayoutCommands) {
  EXPECT_EQ(error("layout.show", R"({"id": "zz"})"), "no node \"zz\" in the shown layout");
  EXPECT_EQ(error("layout.resize", R"({"id": "zz"})"), "no node \"zz\"");
  EXPECT_EQ(error("layout.select", R"({"stack": "s", "child": "c"})"), "no stack \"s\" with a child \"c\"");
  EXPECT_EQ(error("layout.reset", R"({"name": "mine"})"), "\"mine\" isn't a layout Mirvo ships");
  // The test edits the root of the layout that happens to be shown, so its id is read from the
  // window instead of written here.
  const std::string root = w->layout.id;
  ASSERT_FALSE(root.empty());
  // Sizes no screen can show, and numbers given as something else, are refused; nothing changes.
  const std::pair<std::string, std::string> refused_sizes[] = {
      {R"("px": -4)", "layout.resize px is a size from 0 to 16384, not -4"},
      {R"("weight": -0.5)", "layout.resize weight is a size from 0 to 10000, not -0.5"},
      {R"("px": 1e12)", "layout.resize px is a size from 0 to 16384, not 1000000000000.0"},
      {R"("px": 3.4e38)", "layout.resize px is a size from 0 to 16384, not 3.4e38"},
      {R"("px": 1e300)", "layout.resize px is a size from 0 to 16384, not 1e300"},
      {R"("px": 16385)", "layout.resize px is a size from 0 to 16384, not 16385"},
      {R"("weight": 1e12)", "layout.resize weight is a size from 0 to 10000, not 1000000000000.0"},
      {R"("px": "240")", "layout.resize px must be a number (or null to omit it)"},
      {R"("px": 240, "weight": true)", "layout.resize weight must be a number (or null to omit it)"},
  };
  // Compared again after each row. In the last row px is valid and weight is not, so a size
  // applied before both were checked would show here.
  const std::optional<layout::Size> size_before = w->layout.size;
  for (const auto& [given, message] : refused_sizes) {
    EXPECT_EQ(error("layout.resize", R"({"id": ")" + root + "\", " + given + "}"), message) << given;
    EXPECT_EQ(w->layout.size, size_before) << given;
  }
  // The upper limit itself is allowed: 16384 is taken where 16385 was refused.
  reply("layout.resize", R"({"id": ")" + root + R"(", "px": 16384})");
  EXPECT_EQ(w->layout.size, layout::Size::px(16384));
  reply("layout.resize", R"({"id": ")" + root + R"(", "px": 240})");
  EXPECT_EQ(w->layout.size, layout::Size::px(240));
  // A node has one size, so giving a weight replaces the 240 px set just before.
  reply("layout.resize", R"({"id": ")" + root + R"(", "weight": 2})");
  EXPECT_EQ(w->layout.size, layout::Size::weight(2));
  reply("layout.resize", R"({"id": ")" + root + R"("})");
  EXPECT_EQ(w->layout.size, layout::Size::weight(2)) << "no size given: nothing changes";
  reply("layout.toggle", R"({"id": ")" + root + R"("})");
  EXPECT_TRUE(w->layout.hidden);
  reply("layout.toggle", R"({"id": ")" + root + R"("})");
  EXPECT_FALSE(w->layout.hidden);
  // The tree given here has another structure than the shipped layout on screen, which is refused
  // as a whole.
  EXPECT_EQ(error("layout.set", R"({"layout": {"id": "x", "type": "row", "children": []}})"),
            "Only supported click/look fields can change on Mirvo's own layouts: clone one for other changes");
}

// Mirvo's own layouts never take a new structure from layout.set, but sizes, hidden marks and the
// theme it changes are the person's clicks: shown, and kept in the layout's click state.
TEST_F(Commands, LayoutSetOnAShippedLayoutKeepsItsChangesAsClicks) {
  // The rest relies on starting from a shipped layout, because a personal one would take a new
  // structure.
  ASSERT_EQ(w->layout_name, "main");
  const std::optional<std::string> file = read("layouts/main.json");
  const layout::ThemeChoice picked{layout::ThemeChoice::Pair{"paper", "ink"}};
  reply("app.theme", R"({"name": "ink"})");
  // The dark theme "ink" is stored as the dark side of a pair, not as a single name, and that pair
  // is what must survive the next layout.set.
  ASSERT_EQ(w->theme_choice, picked);
  auto set = [&](const layout::Node& tree) {
    Value args = Value::object();
    args.set("layout", tree.serialize());
    return js(reply("layout.set", js(args)));
  };
  // Reads the click state back from disk, so the checks cover what was saved and not only what the
  // window holds in memory.
  auto state = [&](std::string_view name = "main") {
    return layout_sync::load_state(path("layouts/.state/" + std::string(name) + ".json"));
  };

  // Sizes and a hidden mark change, the theme stays: the theme picked before is kept with them.
  layout::Node edited = w->layout;
  // The edit starts from a copy of the shown tree and touches only a size and a hidden mark. The
  // structure still matches, so the change is accepted as clicks.
  edited.find_mut("sidebar")->size = layout::Size::px(300);
  edited.find_mut("panel")->hidden = false;
  EXPECT_EQ(set(edited), R"({"ok":true})");
  EXPECT_EQ(w->layout.find("sidebar")->size, layout::Size::px(300));
  EXPECT_EQ(w->theme_choice, picked);
  layout_sync::State kept = state();
  EXPECT_EQ(kept.nodes["sidebar"].size, layout::Size::px(300));
  // The state records an explicit false, not just the absence of a mark.
  EXPECT_EQ(kept.nodes["panel"].hidden, false);
  EXPECT_EQ(kept.theme, picked);

  // A new theme becomes the window's choice, and the sizes stay with it.
  edited.look.theme = layout::ThemeChoice::name("moss");
  EXPECT_EQ(set(edited), R"({"ok":true})");
  // The theme in the tree now differs from the shown one, so it replaces the pair with the single
  // name "moss".
  EXPECT_EQ(w->theme_choice, layout::ThemeChoice::name("moss"));
  EXPECT_EQ(w->layout.look.theme, layout::ThemeChoice::name("moss"));
  kept = state();
  EXPECT_EQ(kept.theme, layout::ThemeChoice::name("moss"));
  // The sidebar's size comes from the earlier layout.set, so saving a theme must not drop the node
  // entries already stored.
  EXPECT_EQ(kept.nodes["sidebar"].size, layout::Size::px(300));
  EXPECT_EQ(read("layouts/main.json"), file) << "the shipped file itself is left as it is";

  // A theme picked by clicks stays picked even where it is the file's own.
  write("layouts/.state/terminals.json", R"({"theme": "graphite"})");
  // The state file was written before this switch, because the layout's click state takes effect
  // when the layout is shown.
  reply("layout.switch", R"({"name": "terminals"})");
  ASSERT_EQ(w->theme_choice, layout::ThemeChoice::name("graphite"));
  // The tree is copied afresh, as the old copy belongs to the layout shown before and would no
  // longer match in structure.
  edited = w->layout;
  edited.find_mut("tabs")->size = layout::Size::px(50);
  EXPECT_EQ(set(edited), R"({"ok":true})");
  EXPECT_EQ(w->theme_choice, layout::ThemeChoice::name("graphite"));
  kept = state("terminals");
  EXPECT_EQ(kept.theme, layout::ThemeChoice::name("graphite"));
  EXPECT_EQ(kept.nodes["tabs"].size, layout::Size::px(50));
}

// A tree larger than the window can draw is refused with the reader's message, on a personal
// layout as on a shipped one, and nothing changes: not the shown tree, not the file.
TEST_F(Commands, LayoutSetRefusesTreesPastTheNodeLimit) {
  write("layouts/mine.json", R"({"id":"root","type":"column","children":[{"id":"a","type":"block","content":{"terminal":"t"}}]})");
  // Switched to before the oversized tree is sent, so the refusal is seen on a personal layout,
  // where a different structure would otherwise be taken.
  ASSERT_EQ(w->switch_layout("mine"), std::nullopt);
  const std::optional<std::string> file = read("layouts/mine.json");
  const layout::Node shown = w->layout;
  std::string blocks;
  // Ten thousand blocks and the column around them are about ten times the limit.
  for (int i = 0; i < 10'000; ++i) blocks += std::string(i ? "," : "") + R"({"type":"block","content":{"terminal":"t"}})";
  const std::string huge = R"({"layout":{"type":"column","children":[)" + blocks + "]}}";
  // The expected text has 39 characters, so the cut at 40 still lets a longer message fail while
  // keeping what a failure prints short.
  EXPECT_EQ(error("layout.set", huge).substr(0, 40), "layout: a tree holds at most 1000 nodes");
  EXPECT_EQ(w->layout, shown);
  EXPECT_EQ(read("layouts/mine.json"), file);
  // A tree at the limit is taken.
  blocks.clear();
  // The loop makes one block fewer than the limit because the root counts as a node too: 999
  // blocks and the column make 1000.
  for (size_t i = 0; i + 1 < layout::max_nodes; ++i)
    blocks += std::string(i ? "," : "") + R"({"type":"block","content":{"terminal":"t"},"id":"b)" + std::to_string(i) + "\"}";
  EXPECT_EQ(js(reply("layout.set", R"({"layout":{"id":"root","type":"column","children":[)" + blocks + "]}}")), R"({"ok":true})");
  EXPECT_EQ(w->layout.count(), layout::max_nodes);
}

// Showing a layout that does not exist is an error, not a silent "ok"; the shown one stays.
TEST_F(Commands, LayoutSwitchToAMissingLayoutIsAnError) {
  const std::string shown = w->layout_name;
  EXPECT_EQ(error("layout.switch", R"({"name": "gone"})"), "no layout \"gone\" in layouts/");
  // A name that leads out of the layouts folder gets the same answer as one that does not exist.
  EXPECT_EQ(error("layout.switch", R"({"name": "../main"})"), "no layout \"../main\" in layouts/");
  EXPECT_EQ(w->layout_name, shown);
  EXPECT_EQ(js(reply("layout.switch", R"({"name": "terminals"})")), R"({"ok":true})");
  EXPECT_EQ(w->layout_name, "terminals");
}

// A space or tab named at the length a command allows still gives its terminals a "where" label
// the core takes: the names are cut short, ending in "…".
TEST_F(Commands, LongNamesStillGiveTheirTerminalsAWhereLabel) {
  fill();
  // This is the longest name a command takes, 1024 bytes, so both renames succeed and the
  // shortening is left to the label.
  const std::string long_name(mirvo_app::commands::max_text_bytes, 'n');
  EXPECT_EQ(js(reply("space.rename", R"({"id": "sp1", "name": ")" + long_name + R"("})")), R"({"ok":true})");
  EXPECT_EQ(js(reply("tab.rename", R"({"id": "tb1", "name": ")" + long_name + R"("})")), R"({"ok":true})");
  executor->pump();
  std::optional<std::string> where;
  // The calls are read in order and each match replaces the one before, so the last label sent for
  // t/1 is compared.
  for (const FakeCore::Call& call : core->calls)
    if (call.method == "terminal.label" && *call.params.find("terminal") == Value("t/1"))
      if (const Value* label = call.params.find("labels")->find("where")) where = *label->as_string();
  ASSERT_TRUE(where);
  // Each name keeps 200 characters and gains an ellipsis of three bytes. Two such parts with " / "
  // between them come to 409 bytes.
  const std::string part = std::string(200, 'n') + "\xE2\x80\xA6";
  EXPECT_EQ(*where, part + " / " + part);
  // One more letter makes 1025 bytes, which is refused outright instead of being shortened.
  EXPECT_EQ(error("space.rename", R"({"id": "sp1", "name": ")" + long_name + R"(n"})"),
            "space.rename: argument name is longer than 1024 bytes");
}

// A mod folder made a moment ago is looked for when it is asked for, not only when the folders
// are next looked at.
TEST_F(Commands, AModFolderMadeAMomentAgoOpensAtOnce) {
  // Whatever was due on the clock runs before the folder is written, so the window has not come
  // across the new mod when mod.open asks for it.
  executor->advance(30'000);
  executor->pump();
  write("mods/hello/main.js", "export default class {}\n");
  write("mods/hello/mod.json", R"({"overlay": {"kind": "popup"}})");
  EXPECT_EQ(js(reply("mod.open", R"({"name": "hello"})")), R"({"ok":true})");
  ASSERT_EQ(w->overlays.size(), 1u);
  EXPECT_EQ(w->overlays.back().id, "mod-hello");
}

TEST_F(Commands, OverlaysModsAndAppScreens) {
  EXPECT_EQ(error("mod.open", R"({"name": "nope"})"), "no mod folder \"nope\"");
  // The manifest is written after the window opened, so the width of 300 shows that it is read
  // when the mod is opened.
  write("mods/notes/mod.json", R"({"overlay": {"kind": "popup", "width": 300}})");
  reply("mod.open", R"({"name": "notes"})");
  ASSERT_EQ(w->overlays.size(), 1u);
  EXPECT_EQ(w->overlays.back().id, "mod-notes");
  EXPECT_EQ(w->overlays.back().width, 300);
  // The same command works as a switch: the overlay's id is derived from the mod's name, so an
  // open one is recognised and closed.
  reply("mod.open", R"({"name": "notes"})");
  EXPECT_TRUE(w->overlays.empty()) << "a second open closes it";

  // A failed command leaves a toast, which then sits below the other overlays for the rest of the
  // test.
  w->command_error("x", "y");
  reply("app.help");
  ASSERT_EQ(w->overlays.size(), 2u);
  reply("overlay.close");
  ASSERT_EQ(w->overlays.size(), 1u) << "the dialog goes, the toast stays";
  reply("overlay.close");
  EXPECT_EQ(w->overlays.size(), 1u) << "toasts are passed over";
  // Movable windows, the welcome screen among them, are passed over too: only their id closes them.
  reply("app.welcome");
  // The order is now toast, welcome window, help dialog. The first close takes the dialog and the
  // second finds nothing it may close, so two remain.
  reply("app.help");
  ASSERT_EQ(w->overlays.size(), 3u);
  const std::string welcome = w->overlays[1].id;
  ASSERT_EQ(w->overlays[1].kind, window::OverlayKind::Window);
  reply("overlay.close");
  reply("overlay.close");
  ASSERT_EQ(w->overlays.size(), 2u) << "the dialog goes, the welcome window and the toast stay";
  EXPECT_EQ(w->overlays[1].id, welcome);
  // Naming the id closes even a window that a plain close passes over.
  reply("overlay.close", R"({"id": ")" + welcome + R"("})");
  EXPECT_EQ(w->overlays.size(), 1u);
  // An id no open overlay has, the one just closed or a mod's name, is an error naming it.
  for (const std::string& id : {welcome, std::string("frame-welcome"), std::string("toast")})
    EXPECT_EQ(error("overlay.close", R"({"id": ")" + id + R"("})"), "no overlay \"" + id + "\" is open");
  EXPECT_EQ(w->overlays.size(), 1u) << "the toast stays";

  reply("app.settings");
  // Unlike mod.open, asking for the settings twice does not close them.
  reply("app.settings");
  EXPECT_EQ(w->overlays.back().id, "settings") << "no section: it stays open";
  reply("app.settings", R"({"section": "alerts"})");
  // The section reaches the copy that is already open, found under "overlay:" and the overlay's
  // id.
  EXPECT_EQ(js(*w->copies.at("overlay:settings").instance.props.find("section")), "\"alerts\"");
  EXPECT_EQ(error("app.feedback", R"({"from": "robot"})"), "from must be person or agent");
  EXPECT_EQ(error("app.update"), "no update is ready yet");
  EXPECT_EQ(js(reply("app.hide")), R"({"ok":true})");
}

TEST_F(Commands, UpdatesArePutInPlaceOnlyWhenReady) {
  std::vector<std::string> steps;
  bool staged = false;
  // The hook reports whether an update was put in place. The steps are collected in call order,
  // because a relaunch or quit without an update would end the app for nothing.
  w->ports.hooks.apply_update = [&] {
    steps.push_back("apply");
    return staged;
  };
  w->ports.hooks.relaunch = [&] { steps.push_back("relaunch"); };
  w->ports.hooks.quit = [&] { steps.push_back("quit"); };
  EXPECT_EQ(error("app.update"), "no update is ready yet");
  EXPECT_EQ(steps, std::vector<std::string>({"apply"}));
  staged = true;
  EXPECT_EQ(js(reply("app.update")), R"({"ok":true})");
  // The list still holds the first, refused attempt. The second adds its own apply and then
  // relaunch before quit, so the new start is arranged while the app is still running.
  EXPECT_EQ(steps, std::vector<std::string>({"apply", "apply", "relaunch", "quit"}));

  // The core: a ready release is installed, a failed update tried again, else it is up to date.
  window::Hooks::CoreUpdate core;
  int installs = 0;
  // The state is returned by value on each call, so changing the local variable between commands
  // changes what the next command sees.
  w->ports.hooks.core_update = [&] { return core; };
  w->ports.hooks.update_core = [&] { ++installs; };
  EXPECT_EQ(error("app.update_core"), "mirvo-core is up to date");
  core.ready = "0.1.12";
  EXPECT_EQ(js(reply("app.update_core")), R"({"ok":true})");
  // No release is ready but an error is recorded, which counts as a reason to try again.
  core = {std::nullopt, false, "no network"};
  EXPECT_EQ(js(reply("app.update_core")), R"({"ok":true})");
  // Three commands ran and two installed; the first, with nothing ready and no error, only
  // reported that the core is up to date.
  EXPECT_EQ(installs, 2);
}

TEST_F(Commands, ThemeAndModNamesAreSingleFileNames) {
  // The name becomes a file name under themes/: a path is no theme, even when that file exists.
  write("themes/../outside.json", "{}");
  // A slash, a blank or dots make a name invalid as a file name, and the answer is the same as for
  // a theme that is missing.
  for (const char* name : {"../outside", "a/b", "x y", ".."})
    EXPECT_EQ(error("app.theme", R"({"name": ")" + std::string(name) + R"("})"), "no theme \"" + std::string(name) + "\"");
  // A name of blanks counts as not given, so this stops at the argument check and not at the
  // search for a theme.
  EXPECT_EQ(error("app.theme", R"({"name": " "})"), "app.theme needs name");
  // A dark preset takes the dark side of the default pair and is kept with the click state.
  EXPECT_EQ(js(reply("app.theme", R"({"name": "ink"})")), R"({"ok":true})");
  const layout::ThemeChoice expected{layout::ThemeChoice::Pair{"paper", "ink"}};
  EXPECT_EQ(w->theme_choice, expected);
  EXPECT_EQ(w->layout.look.theme, expected);
  EXPECT_EQ(error("mod.clone", R"({"name": "notes", "as": "../evil"})"), "cannot clone mod: names use letters, digits, - or _");
  // Without "as" the copy is named after its source with "-copy" added. Cloning again meets that
  // folder and fails rather than writing over it.
  EXPECT_EQ(js(reply("mod.clone", R"({"name": "notes"})")), R"({"ok":true})");
  EXPECT_TRUE(w->mods.contains("notes-copy"));
  EXPECT_EQ(error("mod.clone", R"({"name": "notes"})"), "cannot clone mod: " + path("mods/notes-copy") + ": File exists");
  EXPECT_EQ(error("mod.clone", R"({"name": "nothing"})"), "cannot clone mod: no such mod");
}

TEST(WithTheme, TakesTheSideOfTheThemesLightness) {
  using Choice = layout::ThemeChoice;
  // Stands in for the real lookup of a theme's lightness: paper and sand are light, and any other
  // name counts as dark.
  auto light = [](std::string_view n) { return n == "paper" || n == "sand"; };
  // The plus turns the lambda into a plain function pointer, which is possible because it captures
  // nothing.
  static bool (*is_light)(std::string_view) = +light;
  // With no earlier choice the pair starts as paper and graphite, and only the side that fits the
  // new theme is replaced: sand takes the light side and graphite stays.
  EXPECT_EQ(window::with_theme(std::nullopt, "sand", is_light), (Choice{Choice::Pair{"sand", "graphite"}}));
  EXPECT_EQ(window::with_theme(std::nullopt, "ink", is_light), (Choice{Choice::Pair{"paper", "ink"}}));
  // A single light theme followed by a dark one becomes a pair of both. Followed by another light
  // theme it stays a single name, as the next check shows.
  EXPECT_EQ(window::with_theme(Choice::name("paper"), "ink", is_light), (Choice{Choice::Pair{"paper", "ink"}}));
  EXPECT_EQ(window::with_theme(Choice::name("paper"), "sand", is_light), Choice::name("sand"));
  EXPECT_EQ(window::with_theme(Choice{Choice::Pair{"paper", "ink"}}, "moss", is_light),
            (Choice{Choice::Pair{"paper", "moss"}}));
}

TEST_F(Commands, TheMenuTakesItsSizeFromTheModAndFallsBackToTheShippedOne) {
  // The width is a number and is used; the height is text, so it alone falls back to 260. One bad
  // member does not spoil the other.
  write("mods/menu/mod.json", R"({"overlay": {"width": 280, "height": "tall"}})");
  // The layout asks for a menu mod that does not exist, so the one called "menu" is opened
  // instead.
  w->layout.terminal_menu = "missing";
  w->open_menu("pane", parse_json(R"({"pane": "p1", "terminal": "t/1"})"), window::Point{4, 5});
  const window::Overlay& o = w->overlays.back();
  EXPECT_EQ(w->copies.at(o.copy_key).instance.name, "menu");
  EXPECT_EQ(o.width, 280);
  EXPECT_EQ(o.height, 260);
  EXPECT_EQ(o.anchor, (window::Point{4, 5}));
}

TEST_F(Commands, APersonsFailureShowsANoticeTitledWithTheNameAsGiven) {
  // There is no callback to receive the reply, so the error has to become a notice. Its title
  // keeps the shorthand as it was typed, not the catalogue name alone.
  w->run("pane.split:left", Value());
  ASSERT_EQ(w->overlays.size(), 1u);
  const Value& props = w->copies.at(w->overlays.back().copy_key).instance.props;
  EXPECT_EQ(js(*props.find("title")), "\"pane.split:left failed\"");
  EXPECT_EQ(js(*props.find("level")), "\"error\"");
}

TEST_F(Commands, ZoomRewritesSettingsOnlyWhenTheyRead) {
  // Declared before the variable is changed, so that its old value is back when the test ends,
  // even after a failed check.
  mirvo_test::RestoreEnv env{"MIRVO_APP_HOME"};
  ::setenv("MIRVO_APP_HOME", home.path().c_str(), 1);
  write("settings.json", "{ not json");
  const std::optional<int64_t> stamp = w->settings_stamp;
  // Worked out before the command runs, so that both start from the same zoom; the same is done
  // again before zooming out.
  const float zoomed_in = settings::next_zoom(1);
  reply("app.zoom_in");
  // The window zooms although the settings file cannot be read; only the saving is left out.
  EXPECT_FLOAT_EQ(w->person.zoom, zoomed_in);
  EXPECT_EQ(read("settings.json"), "{ not json") << "a file that does not read is left alone";
  // Nothing was written, so the remembered stamp of the file must not move either.
  EXPECT_EQ(w->settings_stamp, stamp);
  write("settings.json", "{}\n");
  const float zoomed_out = settings::next_zoom(-1);
  reply("app.zoom_out");
  EXPECT_FLOAT_EQ(w->person.zoom, zoomed_out);
  EXPECT_NE(read("settings.json").value_or("").find("\"zoom\""), std::string::npos);
  EXPECT_TRUE(w->settings_stamp) << "the window's own write is not taken for an edit";
}

TEST_F(Commands, KeysRunTheirCommandsOrReachTheMenuOrTheProgram) {
  std::vector<std::string> actions;
  w->ports.hooks.menu_action = [&](std::string_view command) { actions.emplace_back(command); };
  // A binding that could not be read arrives as an error in place of a command and is shown to the
  // person as a notice.
  w->key_binding(std::unexpected(std::string("args must be an object")));
  ASSERT_EQ(w->overlays.size(), 1u);
  EXPECT_EQ(js(*w->copies.at(w->overlays.back().copy_key).instance.props.find("title")), "\"Key binding failed\"");
  w->key_binding(std::pair<std::string, Value>("app.quit", Value()));
  // Quitting from a key goes through the menu's action hook and not through the command's own
  // handler.
  EXPECT_EQ(actions, std::vector<std::string>{"app.quit"});
  EXPECT_TRUE(w->key_command("send:\x1b[A")) << "the terminal view sends those bytes itself";
  EXPECT_TRUE(w->key_command("terminal.copy")) << "no terminal holds the keyboard: nothing happens";
  // Still the single notice from before: neither the bytes to send nor a copy without a focused
  // terminal was reported as a failure.
  EXPECT_EQ(w->overlays.size(), 1u);
  w->key_command("app.help");
  EXPECT_EQ(w->overlays.back().id, "help");
  // A click on a tab row runs layout.select, so a stack that does not exist gives that command's
  // failure notice.
  w->tab_row_clicked("nostack", "nochild");
  EXPECT_EQ(js(*w->copies.at(w->overlays.back().copy_key).instance.props.find("title")), "\"layout.select failed\"");
}


TEST_F(Commands, ACommandThatStartsATerminalAnswersWhenTheCoreHas) {
  fill();
  std::vector<std::string> replies;
  // The reply helper cannot be used here because it expects an answer at once. This list outlives
  // the pump below, so the late callback has somewhere to write.
  w->run_as("tab.new", parse_json(R"({"space": "sp1", "name": "logs"})"), false,
            [&](Value r) { replies.push_back(js(r)); });
  EXPECT_TRUE(replies.empty()) << "the core has not answered yet";
  EXPECT_EQ(tab_ids("sp1").size(), 2u) << "the model changes only once it has";
  executor->pump();
  // Exactly one reply may arrive, and it carries the id of the tab that was added with it.
  ASSERT_EQ(replies.size(), 1u);
  const Value reply = parse_json(replies.front());
  ASSERT_TRUE(reply.find("tab")) << replies.front();
  EXPECT_EQ(tab_ids("sp1").size(), 3u);
  EXPECT_EQ(w->model.tab(*reply.find("tab")->as_string())->name, "logs");

  // A refused start is one error reply, with nothing added.
  core->answers["terminal.run"].push_back(std::unexpected(support::Error("no shell")));
  w->run("pane.split", parse_json(R"({"direction": "down", "pane": "p3"})"));
  executor->pump();
  // Pane p3 is still alone in tb2, so the split was not made ahead of the core's answer.
  EXPECT_EQ(w->model.tab("tb2")->root.panes().size(), 1u);
  ASSERT_FALSE(w->overlays.empty());
  EXPECT_EQ(js(*w->copies.at(w->overlays.back().copy_key).instance.props.find("title")), "\"pane.split failed\"");
}

TEST_F(Commands, ClosingWithConfirmationEndsTheTerminals) {
  fill();
  // With the confirmation given, closing the only tab of sp2 removes the whole space.
  EXPECT_EQ(js(reply("tab.close", R"({"id": "tb3", "confirmed": true})")), R"({"ok":true})");
  EXPECT_FALSE(w->model.space("sp2"));
  // No confirmation is needed here, since p1 remains in the tab and the space lives on.
  EXPECT_EQ(js(reply("pane.close", R"({"pane": "p2"})")), R"({"ok":true})");
  EXPECT_EQ(w->model.tab("tb1")->root.panes().size(), 1u);
  executor->pump();
  // One kill is due for vps/4 and one for t/2, and they are sent only when the queue is pumped,
  // after the panes have gone.
  EXPECT_GE(core->count("terminal.kill"), 2u);
}

}  // namespace window_commands_test
