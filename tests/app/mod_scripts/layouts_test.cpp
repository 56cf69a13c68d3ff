// The other layouts' mods through the harness: the Terminals layout's bar and pane header, and
// the retro desktop's roles and key commands.
#include <filesystem>

#include "src/mods/app_dir.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;

namespace {

// The search is case-sensitive and covers the whole text it is given, so a hit anywhere in a
// render counts. A short needle can therefore match in an element the check did not mean, which is
// why several checks below include the quote that closes a text.
bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// One space "api" with two tabs: an agent at work in ~/src/api, and a plain shell.
constexpr std::string_view kSpaces = R"([{"id":"s1","index":1,"name":"api","named":true,"folder":"","machine":null,
  "branch":null,"active":true,"status":"working","tabs":[
  {"id":"t1","index":1,"name":"1","named":false,"active":true,"status":"working","panes":1,"zoomed":false,
   "settled":false,"settled_at":null,"changed_at":null,"working_since":null},
  {"id":"t2","index":2,"name":"logs","named":true,"active":false,"status":"idle","panes":1,"zoomed":false,
   "settled":false,"settled_at":null,"changed_at":null,"working_since":null}]}])";

// The ids tie in with kSpaces: p1 belongs to tab t1 and p2 to t2. The two panes are built to
// differ: p1 is focused and its title equals its folder, while p2 is unfocused, zoomed and titled
// by its program.
std::string panes_in(const std::string& home) {
  // `home` is pasted into the JSON as it is, so it must hold no quote or backslash. With
  // "/home/u", p1 gets "/home/u/src/api" as both title and cwd, and p2 gets the cwd
  // "/home/u/logs".
  return R"([{"pane":"p1","terminal":"a1","tab":"t1","title":")" + home + R"(/src/api","cwd":")" + home +
         R"(/src/api","focused":true,"zoomed":false,"program":{"key":"claude","name":"Claude Code",
          "icon":"icons/claude.svg","tint":true,"tile":"tile","color":"#d97757","shell":false,"agent":true}},
         {"pane":"p2","terminal":"a2","tab":"t2","title":"tail -f server.log","cwd":")" + home +
         R"(/logs","focused":false,"zoomed":true,"program":{"key":"shell","name":"bash","icon":null,"tint":false,
          "tile":null,"color":null,"shell":true,"agent":false}}])";
}

}  // namespace

TEST_F(ModHarness, TheTerminalsBarShowsTheSpaceChipTabPillsAndItsFixedColours) {
  ASSERT_TRUE(load("terminals-bar"));
  // The folder comes from the app's own home_dir(), not a fixed path, so that the "~" expected
  // below holds for whichever user runs the test.
  const std::string home_folder = mirvo_app::mods::home_dir();
  publish("spaces", kSpaces);
  publish("panes", panes_in(home_folder));
  publish("window", R"({"platform":"linux","titlebar":"none","buttons":false,"maximized":false,
                        "fullscreen":false,"active":true})");
  std::string text = render();
  EXPECT_TRUE(has(text, "stack.svg")) << text;
  EXPECT_TRUE(has(text, "api")) << "the space chip names the active space\n" << text;
  EXPECT_TRUE(has(text, "Claude Code")) << "a tab nobody named shows its program\n" << text;
  EXPECT_TRUE(has(text, "logs")) << text;
  EXPECT_TRUE(has(text, "~/src/api")) << "the folder with ~\n" << text;
  EXPECT_TRUE(has(text, "#d97757")) << "the tile in the program's colour\n" << text;
  EXPECT_TRUE(has(text, "#1d1f22")) << "the tray colour\n" << text;
  // This depends on t1 being the tab marked active in kSpaces.
  EXPECT_TRUE(has(text, "#34373c")) << "the active tab\n" << text;
  EXPECT_TRUE(has(text, "dot-t1")) << "working shows a status dot\n" << text;
  EXPECT_FALSE(has(text, "dot-t2")) << "idle shows none\n" << text;
  // The needle takes in the opening and closing quotes, so the label has to be exactly this text
  // and not merely contain it.
  EXPECT_TRUE(has(text, "text \"Ctrl+Shift+P\"")) << "the palette's key in Linux's names\n" << text;
  EXPECT_FALSE(has(text, "command.svg")) << "the \u2318 glyph is macOS's\n" << text;
  EXPECT_TRUE(has(text, "plus.svg")) << text;
  EXPECT_FALSE(has(text, "win-close.svg")) << "the window manager draws the buttons\n" << text;

  // Only `buttons` and `maximized` differ from the window value published above, so the window
  // buttons in the next render come from those two fields.
  publish("window", R"({"platform":"linux","titlebar":"none","buttons":true,"maximized":true,
                        "fullscreen":false,"active":true})");
  // `text` is a copy of the earlier render, so it has to be taken again before the new window
  // value can show in it.
  text = render();
  EXPECT_TRUE(has(text, "win-min.svg")) << text;
  EXPECT_TRUE(has(text, "win-restore.svg")) << "maximized: restore\n" << text;
  EXPECT_TRUE(has(text, "win-close.svg")) << text;
}

// Pane p1's title is already the full path of its folder, so the header has to print that title
// unshortened and add no second, "~" form of it.
TEST_F(ModHarness, TheTerminalsPaneHeaderShowsTheFolderOnlyWhereTheTitleDoesNotSayIt) {
  const std::string home_folder = mirvo_app::mods::home_dir();
  publish("panes", panes_in(home_folder));
  // The props choose the pane this copy stands for; their ids must match an entry of the published
  // `panes`, here the focused p1.
  ASSERT_TRUE(load("terminals-pane", *support::json::parse(R"({"pane":"p1","terminal":"a1"})")));
  std::string text = render();
  EXPECT_TRUE(has(text, home_folder + "/src/api")) << text;
  // With home "/home/u" the title reads "/home/u/src/api", which does not contain "~/src/api", so
  // this check fails only if the folder is drawn as well.
  EXPECT_FALSE(has(text, "~/src/api")) << "a title that is a path needs no folder\n" << text;
  EXPECT_TRUE(has(text, "#e8e9eb")) << "focused title\n" << text;
  EXPECT_TRUE(has(text, "#5d6168")) << "the icons' colour\n" << text;
}

// The counterpart of the test before: p2's title says nothing of its folder, so the header shows
// both, with the folder shortened to "~/logs".
TEST_F(ModHarness, TheTerminalsPaneHeaderOfAnUnfocusedPaneWithAProgramTitle) {
  const std::string home_folder = mirvo_app::mods::home_dir();
  publish("panes", panes_in(home_folder));
  ASSERT_TRUE(load("terminals-pane", *support::json::parse(R"({"pane":"p2","terminal":"a2"})")));
  std::string text = render();
  EXPECT_TRUE(has(text, "tail -f server.log")) << text;
  EXPECT_TRUE(has(text, "~/logs")) << text;
  // Pane p2 is published with `focused` false; the focused p1 is expected in #e8e9eb instead.
  EXPECT_TRUE(has(text, "#a9adb3")) << "unfocused title\n" << text;
}

// The window publishes an empty title for a terminal whose program set none (never its address):
// the headers fall back to their own words.
TEST_F(ModHarness, PaneHeadersOfATerminalWhoseProgramSetNoTitleShowNoAddress) {
  // With `title` empty and `cwd` null, neither can supply the header's words. What remains is the
  // program, a shell named "bash", and the address "vps/t7".
  publish("panes", R"([{"pane":"p3","terminal":"vps/t7","tab":"t1","title":"","cwd":null,"focused":true,
    "zoomed":false,"program":{"key":"shell","name":"bash","icon":null,"tint":false,"tile":null,"color":null,
    "shell":true,"agent":false}}])");
  // `shows` is the fallback each mod is expected to use, and the two differ: the Terminals header
  // says "shell", while the win98 window takes the program's name.
  const struct {
    const char* mod;
    const char* props;
    const char* shows;
  } cases[] = {
      {"terminals-pane", R"({"pane":"p3","terminal":"vps/t7"})", "shell"},
      {"win98", R"({"role":"window","pane":"p3","terminal":"vps/t7"})", "bash"},
  };
  for (const auto& c : cases) {
    // The body is shared, so a failure would otherwise not say which mod it came from.
    SCOPED_TRACE(c.mod);
    ASSERT_TRUE(load(c.mod, *support::json::parse(c.props))) << load_error.value_or("");
    const std::string text = render();
    EXPECT_TRUE(has(text, c.shows)) << text;
    // The address reaches the copy twice, in its props and in the published pane, so a header
    // falling back on either one is caught here.
    EXPECT_FALSE(has(text, "vps/t7")) << "the address is no title\n" << text;
  }
}

namespace {

// One copy to load and what it must draw: `props` is JSON text, and each string in `shows` has to
// occur somewhere in the render, in no particular order.
struct RoleCase {
  const char* props;
  std::vector<const char*> shows;
};

// Googletest builds a new fixture object for each RoleCase, so a role's case does not inherit the
// copy loaded for the one before.
class Win98Roles : public ModHarness, public ::testing::WithParamInterface<RoleCase> {};

// The overlays the copy asked for since the last look, as their requests' text.
std::vector<std::string> overlays_opened(std::vector<mirvo_app::mods::Request> sent) {
  std::vector<std::string> out;
  // Requests of other kinds are skipped and the order is kept, so the size of the result counts
  // overlays alone.
  for (const auto& r : sent)
    if (const auto* open = std::get_if<mirvo_app::mods::Request::OpenOverlay>(&r.what))
      out.push_back(support::json::to_string(open->request));
  return out;
}

}  // namespace

// All roles are drawn from the same three published slots, so a case differs from the others only
// in its props. Most of what a case expects is the role's own wording; "logs", "api" and "Claude
// Code" come from the slots.
TEST_P(Win98Roles, EachRoleDrawsItsPart) {
  const std::string home_folder = mirvo_app::mods::home_dir();
  publish("spaces", kSpaces);
  publish("panes", panes_in(home_folder));
  // The agent is "blocked" here although kSpaces calls its tab "working". The clippy case depends
  // on it: "Claude Code in api needs you" joins the program's name and `space_name`.
  publish("agents", R"([{"address":"a1","pane":"p1","space":"s1","space_name":"api","tab":"t1","tab_index":1,
    "tab_name":"1","status":"blocked","app":"claude-code","program":{"key":"claude","name":"Claude Code","icon":null,
    "tint":false,"tile":null,"color":null,"shell":false,"agent":true},"title":"","seq":1,"pinned":false,"focused":true}])");
  ASSERT_TRUE(load("win98", *support::json::parse(GetParam().props))) << load_error.value_or("");
  const std::string text = render();
  // EXPECT rather than ASSERT, so one run lists all the strings a role lacks.
  for (const char* want : GetParam().shows) EXPECT_TRUE(has(text, want)) << want << "\n" << text;
}

// Game ids count from zero: "cell-80" is the last of the 81 squares, and "pile-6-6" the seventh
// card of the seventh pile. The last two rows cover a role the mod does not know and props without
// a role; both must draw a message quoting the role, empty in the second case. The backslashes in
// those needles are literal, since the render escapes quotes inside a text.
INSTANTIATE_TEST_SUITE_P(
    Roles, Win98Roles,
    ::testing::Values(
        RoleCase{R"({"role":"taskbar"})", {"Start", "start-sm.svg", "Claude Code", "logs", "M\""}},
        RoleCase{R"({"role":"desktop"})", {"My Computer", "Network Neighborhood", "Recycle Bin", "api", "Minesweeper",
                                           "Solitaire", "#008080"}},
        RoleCase{R"({"role":"window","pane":"p2","terminal":"a2"})", {"tail -f server.log", "ctl-restore.svg",
                                                                       "ctl-close.svg"}},
        RoleCase{R"({"role":"menu","menu":"start","overlay":"o1"})", {"Programs", "Run...", "Shut Down...", "Log Off..."}},
        RoleCase{R"({"role":"menu","menu":"documents","overlay":"o1"})", {"api", "New Folder"}},
        RoleCase{R"({"role":"dialog","dialog":"about","overlay":"o1"})", {"About Mirvo 98", "Version "}},
        RoleCase{R"({"role":"dialog","dialog":"shutdown","overlay":"o1"})", {"Shut Down Mirvo", "radio-on.svg",
                                                                              "Restart in the main layout"}},
        RoleCase{R"({"role":"dialog","dialog":"taskman","overlay":"o1"})", {"Close Program", "End Task", "logs"}},
        RoleCase{R"({"role":"dialog","dialog":"run","overlay":"o1"})", {"Open:", "Cancel"}},
        RoleCase{R"({"role":"dialog","dialog":"datetime","overlay":"o1"})", {"Date/Time Properties"}},
        RoleCase{R"({"role":"dialog","dialog":"mycomputer","overlay":"o1"})", {"This computer"}},
        RoleCase{R"({"role":"mines","overlay":"o1"})", {"Minesweeper", "cell-80", "mines-face-smile.svg", "010"}},
        RoleCase{R"({"role":"sol","overlay":"o1"})", {"Solitaire", "sol-back-0.svg", "pile-6-6"}},
        RoleCase{R"({"role":"clippy"})", {"Mirvo Assistant", "Claude Code in api needs you", "Go there"}},
        RoleCase{R"({"role":"paint"})", {"win98: no role", R"(\"paint\")"}},
        RoleCase{R"({})", {"win98: no role", R"(\"\")"}}));

// Commands are sent to a taskbar copy and judged by the requests it makes: an overlay to open, a
// command to run, or nothing.
TEST_F(ModHarness, Win98AnswersTheLayoutsKeyCommandsInItsTaskbar) {
  ASSERT_TRUE(load("win98", *support::json::parse(R"({"role":"taskbar"})")));
  (void)render();
  // Commands go to the copies listed as shown, so the loaded copy has to be put there before the
  // first send.
  world->set_shown({*view});
  // Waits until the app is idle after sending, so that the requests a command causes are there
  // when the caller collects them.
  auto send = [&](const char* command) {
    // True means a shown copy of the mod was found to take the command, not that the mod knows it:
    // "nonsense" below passes this check too.
    EXPECT_TRUE(mirvo_app::mods::send_command(world->shown(), "win98", command)) << command;
    t.run_until_parked();
  };
  (void)sent();
  // `opens` is a piece of the overlay request's JSON. The two games are told apart by "role", the
  // others by their "menu" or "dialog" name.
  struct Case {
    const char* command;
    const char* opens;
  } cases[] = {
      {"start", R"("menu":"start")"},      {"taskman", R"("dialog":"taskman")"}, {"run", R"("dialog":"run")"},
      {"shutdown", R"("dialog":"shutdown")"}, {"about", R"("dialog":"about")"},   {"display", R"("dialog":"display")"},
      {"welcome", R"("dialog":"welcome")"}, {"boot", R"("dialog":"boot")"},       {"mycomputer", R"("dialog":"mycomputer")"},
      {"network", R"("dialog":"network")"}, {"bin", R"("dialog":"bin")"},         {"datetime", R"("dialog":"datetime")"},
      {"logoff", R"("dialog":"logoff")"},   {"mines", R"("role":"mines")"},       {"sol", R"("role":"sol")"},
  };
  for (const Case& c : cases) {
    // Each round collects its own requests with sent(), so the count of one below is for this
    // command alone; a command that opened two overlays would fail.
    send(c.command);
    std::vector<std::string> opened = overlays_opened(sent());
    ASSERT_EQ(opened.size(), 1u) << c.command;
    EXPECT_TRUE(has(opened[0], c.opens)) << c.command << ": " << opened[0];
  }
  // These four open no dialog here but run an app command each. The comparison below is exact, so
  // order matters, and "null" shows that no arguments were passed.
  for (const char* command : {"new_tab", "new_space", "rename_tab", "rename_space"}) send(command);
  EXPECT_EQ(commands_run(), (std::vector<std::string>{"tab.new null", "space.new null", "tab.rename null", "space.rename null"}));

  // The look's size is shared by every copy, and the taskbar and the desktop's column grow with it.
  send("large_fonts");
  EXPECT_EQ(support::json::to_string(*mirvo_app::mods::shared_store()->get("win98.fonts")), R"("large")");
  // Large fonts widen the taskbar from 40 to 64 px and the desktop column from 120 to 200; the
  // small sizes are checked below. Both resizes must come, taskbar first.
  EXPECT_EQ(commands_run(), (std::vector<std::string>{R"(layout.resize {"id":"taskbar","px":64})",
                                                      R"(layout.resize {"id":"desktop","px":200})"}));
  // Going back has to send the small sizes explicitly, since the layout keeps the large ones until
  // it is told otherwise.
  send("small_fonts");
  EXPECT_EQ(support::json::to_string(*mirvo_app::mods::shared_store()->get("win98.fonts")), R"("small")");
  EXPECT_EQ(commands_run(), (std::vector<std::string>{R"(layout.resize {"id":"taskbar","px":40})",
                                                      R"(layout.resize {"id":"desktop","px":120})"}));
  (void)sent();
  // Requests left from the font changes were collected just above, so an empty list here speaks
  // for this command alone.
  send("nonsense");
  EXPECT_TRUE(sent().empty()) << "an unknown command does nothing";
}

// The same command opens a dialog when a taskbar copy gets it, as the test before shows. With
// several win98 copies on screen, an answer from each would open the dialog more than once.
TEST_F(ModHarness, Win98CopiesInOtherRolesLetTheKeyCommandsPass) {
  ASSERT_TRUE(load("win98", *support::json::parse(R"({"role":"desktop"})")));
  (void)render();
  world->set_shown({*view});
  (void)sent();
  // Delivery still succeeds; it is the copy that ignores the command because of its role.
  EXPECT_TRUE(mirvo_app::mods::send_command(world->shown(), "win98", "about"));
  t.run_until_parked();
  EXPECT_TRUE(overlays_opened(sent()).empty());
}

namespace {

// A copy of the shipped win98 folder whose main.js reports what the mod's own functions answer,
// so that the rules of its games and of Run are checked without pointer input.
constexpr std::string_view kWin98Probe = R"(
import { View, div } from "zoda";
import { layMines, neighbours, open, won, WIDTH, HEIGHT, MINES } from "./mines.js";
import { deal, stacks, founds, move } from "./sol.js";
import { runTarget } from "./dialog.js";
import { commandAction } from "./taskbar.js";
import { menuItems } from "./menu.js";

function check() {
  const out = {};
  // The first square and its neighbours never hold a mine; the count is exact.
  const mine = layMines(7, 40);
  out.mines = mine.filter(Boolean).length === MINES && !mine[40] && neighbours(40).every((n) => !mine[n]);
  // Opening a square with no mines around opens its whole empty region; all safe squares open wins.
  const board = { w: WIDTH, h: HEIGHT, mine, shown: new Array(81).fill(false), flagged: new Array(81).fill(false) };
  out.safe = open(board, 40) === false && board.shown.filter(Boolean).length > 1;
  for (let i = 0; i < 81; ++i) if (!mine[i]) open(board, i);
  out.won = won(board);
  const boom = mine.indexOf(true);
  out.boom = open(board, boom) === true;
  // Klondike: 28 cards on the table, the last of each pile face up, 24 in the deck.
  const game = deal(3);
  out.deal = game.piles.map((p) => p.length).join(",") === "1,2,3,4,5,6,7" && game.stock.length === 24 &&
    game.piles.every((p) => p[p.length - 1].up && p.slice(0, -1).every((c) => !c.up));
  out.stacks = stacks({ suit: 1, rank: 6 }, { suit: 0, rank: 7, up: true }) &&
    !stacks({ suit: 1, rank: 6 }, { suit: 2, rank: 7, up: true }) && stacks({ suit: 3, rank: 13 }, undefined) &&
    !stacks({ suit: 3, rank: 12 }, undefined);
  out.founds = founds({ suit: 2, rank: 1 }, []) && !founds({ suit: 2, rank: 2 }, []) &&
    founds({ suit: 2, rank: 2 }, [{ suit: 2, rank: 1 }]) && !founds({ suit: 1, rank: 2 }, [{ suit: 2, rank: 1 }]);
  const table = { stock: [], waste: [{ suit: 2, rank: 1, up: true }], home: [[], [], [], []],
    piles: [[{ suit: 0, rank: 5, up: false }, { suit: 1, rank: 9, up: true }], [{ suit: 3, rank: 10, up: true }]] };
  out.move = move(table, ["waste"], ["home", 0]) && table.home[0].length === 1 &&
    move(table, ["pile", 0, 1], ["pile", 1]) && table.piles[0][0].up && !move(table, ["pile", 1, 0], ["pile", 1]);
  out.run = [runTarget("winmine"), runTarget("ls -la; rm -rf /"), runTarget("command")];
  out.actions = ["start", "taskman", "mines", "large_fonts", "rename_space", "nope"].map(commandAction);
  out.start = menuItems("start").map((i) => i.label || "-").join("|");
  return out;
}

export default class Probe extends View {
  render() { return div().child(JSON.stringify(check())); }
}
)";

}  // namespace

// The probe replaces only main.js, so its relative imports reach the shipped modules beside it,
// and check() returns its findings as JSON drawn as one text.
TEST_F(ModHarness, Win98GamesAndRunFollowTheirRules) {
  namespace fs = std::filesystem;
  const std::string folder = path("mods/win98-probe");
  // fs::copy creates the target folder itself but not its parents, so "mods" has to exist first.
  fs::create_directories(path("mods"));
  // The copy must come before the probe is written: without an overwrite option, fs::copy fails on
  // a main.js that is already there.
  fs::copy(std::string(SHIPPED_MODS) + "/win98", folder, fs::copy_options::recursive);
  write("mods/win98-probe/main.js", std::string(kWin98Probe));
  ASSERT_TRUE(load_from(folder, "win98-probe")) << load_error.value_or("");
  const std::string text = render();
  // Each fact is a boolean that check() works out, so a broken rule prints false and its needle is
  // missing. For `move`, the ace goes from the waste to an empty home, then the 9 onto a 10 of the
  // other colour, which must turn up the 5 beneath it; moving a pile onto itself must be refused.
  for (const char* fact : {R"(\"mines\":true)", R"(\"safe\":true)", R"(\"won\":true)", R"(\"boom\":true)",
                           R"(\"deal\":true)", R"(\"stacks\":true)", R"(\"founds\":true)", R"(\"move\":true)"})
    EXPECT_TRUE(has(text, fact)) << fact << "\n" << text;
  // Run opens the desktop's own programs by name, and anything else as a program with its words
  // as arguments: no shell ever reads the line.
  EXPECT_TRUE(has(text, R"({\"name\":\"win98.mines\",\"args\":{}})")) << text;
  // "ls -la; rm -rf /" is split at its spaces into five arguments. The semicolon stays part of
  // "-la;" and separates nothing.
  EXPECT_TRUE(has(text, R"({\"name\":\"tab.new\",\"args\":{\"argv\":[\"ls\",\"-la;\",\"rm\",\"-rf\",\"/\"]}})")) << text;
  // This is the answer for "command": a new tab with no argv, so no program is named.
  EXPECT_TRUE(has(text, R"({\"name\":\"tab.new\",\"args\":{}})")) << text;
  // The actions follow the order of the probe's list, and the closing null is for "nope", a name
  // the taskbar does not know.
  EXPECT_TRUE(has(text, R"(\"actions\":[[\"menu\",\"start\"],[\"dialog\",\"taskman\"],[\"game\",\"mines\"],)"
                        R"([\"fonts\",\"large\"],[\"run\",\"space.rename\"],null])")) << text;
  // The lone "-" is the probe's own mark for an item without a label, here the one between Run...
  // and Log Off...
  EXPECT_TRUE(has(text, R"(Programs|Documents|Settings|Find|Help|Run...|-|Log Off...|Shut Down...)")) << text;
}

TEST_F(ModHarness, Win98DrawsInWholeScreenPixelsAtAnyZoomAndBothFontSizes) {
  mirvo_app::settings::Settings zoomed;
  zoomed.zoom = 1.25f;
  // Installed before the copy loads, so its first render already sees the zoom of 1.25.
  mirvo_app::settings::install(zoomed);
  ASSERT_TRUE(load("win98", *support::json::parse(R"({"role":"taskbar"})")));
  // The Start button is 22 screen pixels high: 22 / 1.25 before the zoom.
  std::string text = render();
  // The needle stops after 17.6 without a closing bracket, so further decimals of the printed
  // number do not matter.
  EXPECT_TRUE(has(text, ".h[Number(17.6")) << text;
  // Written straight to the shared store, without the large_fonts command; the next render has to
  // pick the size up from there.
  mirvo_app::mods::shared_store()->set("win98.fonts", support::json::Value("large"));
  text = render();
  // Twice the height: 22 becomes 44 screen pixels, and 44 / 1.25 is 35.2.
  EXPECT_TRUE(has(text, ".h[Number(35.2")) << "large fonts: two screen pixels to one\n" << text;
}
