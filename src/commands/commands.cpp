/*
 * Holds the fixed table of commands and answers questions about it: which commands exist, what
 * arguments each takes, and whether a set of arguments has an acceptable shape. Listing, lookup,
 * argument checks and the short form all read the same table, so an entry added there reaches them
 * together. A caller typically finds a command by name, may turn a single word into an argument
 * object with the short form, and then has the object checked. Nothing here runs a command or
 * keeps state that changes; refusals come back as text that starts with the command's name.
 */
#include "src/commands/commands.h"

#include <array>
#include <charconv>

namespace mirvo_app::commands {

namespace {

namespace json = support::json;

// Arguments per command, in the order the listing shows and the short form uses.
constexpr Arg catalogue_space_new[] = {{"name", false}, {"folder", false}, {"tab", false}, {"argv", false}, {"task", false}, {"machine", false}};
constexpr Arg catalogue_space_close[] = {{"id", false}, {"confirmed", false}};
constexpr Arg catalogue_space_rename[] = {{"id", false}, {"name", false}};
// The flag beside a name says whether the argument is required, and the listing passes it on. Both
// are required here, yet the short form fills just one of them: "3" gives {"index": 3} without an
// id.
constexpr Arg catalogue_space_move[] = {{"id", true}, {"index", true}};
constexpr Arg catalogue_tab_new[] = {{"name", false}, {"space", false}, {"folder", false}, {"argv", false}, {"task", false}, {"mod", false}, {"props", false}};
constexpr Arg catalogue_tab_close[] = {{"id", false}, {"confirmed", false}};
constexpr Arg catalogue_tab_rename[] = {{"id", false}, {"name", false}};
constexpr Arg catalogue_tab_move[] = {{"id", true}, {"index", true}};
// The direction stands first so that the short form reaches it: "right" becomes {"direction":
// "right"}. Putting another argument in front would send that word there instead.
constexpr Arg catalogue_pane_split[] = {{"direction", true}, {"pane", false}, {"argv", false}, {"mod", false}, {"props", false}};
constexpr Arg catalogue_pane_close[] = {{"pane", false}};
constexpr Arg catalogue_pane_restart[] = {{"pane", false}};
constexpr Arg catalogue_terminal_open[] = {{"argv", false}, {"folder", false}, {"place", false}, {"name", false}};
constexpr Arg catalogue_terminal_keep[] = {{"terminal", true}, {"place", false}};
constexpr Arg catalogue_terminal_park[] = {{"terminal", true}};
// With "to" in front, the short form "menu" becomes {"to": "menu"}. The name is shared with
// terminal.scroll, and because kinds go by name alone, both are left to their commands to check.
constexpr Arg catalogue_terminal_right_click[] = {{"to", true}, {"terminal", false}};
constexpr Arg catalogue_terminal_pin[] = {{"terminal", true}, {"pinned", true}};
constexpr Arg catalogue_terminal_kill[] = {{"terminal", true}};
// A short form that is a number lands in index because of that name, not because of its place in
// this list; "2" gives {"index": 2}.
constexpr Arg catalogue_space_select[] = {{"index", false}, {"id", false}};
constexpr Arg catalogue_tab_select[] = {{"index", false}, {"id", false}};
constexpr Arg catalogue_tab_settle[] = {{"id", false}};
constexpr Arg catalogue_tab_unsettle[] = {{"id", false}};
constexpr Arg catalogue_pane_zoom[] = {{"pane", false}};
constexpr Arg catalogue_pane_focus[] = {{"pane", false}, {"terminal", false}};
constexpr Arg catalogue_pane_go[] = {{"direction", true}};
constexpr Arg catalogue_pane_swap[] = {{"direction", true}};
constexpr Arg catalogue_terminal_peek[] = {{"terminal", true}};
constexpr Arg catalogue_terminal_show[] = {{"terminal", false}, {"pane", false}};
// The first three exclude one another, but that rule is not enforced in the argument check, which
// passes these names through with whatever JSON value they hold.
constexpr Arg catalogue_terminal_scroll[] = {{"lines", false}, {"pages", false}, {"to", false}, {"terminal", false}};
constexpr Arg catalogue_agent_focus[] = {{"terminal", true}};
constexpr Arg catalogue_layout_switch[] = {{"name", false}};
constexpr Arg catalogue_layout_clone[] = {{"name", true}, {"as", false}};
constexpr Arg catalogue_mod_clone[] = {{"name", true}, {"as", false}};
// The one argument is a whole layout tree, so its name must stay among the checked kinds; treated
// as text, it would be refused for not being a string.
constexpr Arg catalogue_layout_set[] = {{"layout", true}};
constexpr Arg catalogue_layout_toggle[] = {{"id", true}};
constexpr Arg catalogue_layout_show[] = {{"id", true}};
constexpr Arg catalogue_layout_hide[] = {{"id", true}};
constexpr Arg catalogue_layout_resize[] = {{"id", true}, {"px", false}, {"weight", false}};
constexpr Arg catalogue_layout_select[] = {{"stack", true}, {"child", true}};
constexpr Arg catalogue_layout_reset[] = {{"name", false}};
constexpr Arg catalogue_mod_open[] = {{"name", true}};
constexpr Arg catalogue_overlay_close[] = {{"id", false}};
// The message comes first so that a short form becomes the feedback text, and its name gives it
// the long text bound.
constexpr Arg catalogue_app_feedback[] = {{"message", false}, {"from", false}};
constexpr Arg catalogue_app_settings[] = {{"section", false}};
constexpr Arg catalogue_app_theme[] = {{"name", true}};

// Each row is the name, the argument list and the text shown as "about". Row order is the order of
// the listing. Names must be unique, since a lookup stops at the first match and a second row of
// the same name could never be found. A row with {} takes no arguments, which makes the short form
// give nothing for it.
constexpr Command catalogue_table[] = {
    {"space.new", catalogue_space_new,
     "Make a space: its name (default: none, so it's called after where its first terminal is), the folder its terminals start in (default: the focused terminal's), its first tab's name (default: none, so it's called by its number), optionally an agent (argv) and its first message (task), and the machine it lives on (`mrc machine ls`; default the focused space's machine for keys and clicks, this computer for scripts; empty string: this computer; its terminals start in that machine's home unless folder)."},
    {"space.close", catalogue_space_close,
     "Close a space and end its terminals (asks first unless confirmed)."},
    {"space.rename", catalogue_space_rename,
     "Rename a space (asks the person when no name; an empty name: called after where its first terminal is again)."},
    {"space.move", catalogue_space_move,
     "Move a space to a position (1 = first)."},
    {"tab.new", catalogue_tab_new,
     "Make a tab in a space (default: the selected one; name default: none, so it's called by its number) with a terminal in folder (default: the focused terminal's), optionally an agent (argv) and its first message (task); or with a mod as its only pane (`mod`, its `props`: a file, a board). With no space open, a person's new tab starts a space (as space.new)."},
    {"tab.close", catalogue_tab_close,
     "Close a tab and end its terminals."},
    {"tab.rename", catalogue_tab_rename,
     "Rename a tab (asks the person when no name; an empty name: called by its number again)."},
    {"tab.move", catalogue_tab_move,
     "Move a tab to a position in its space (1 = first)."},
    {"pane.split", catalogue_pane_split,
     "Split a pane (default: the focused one) \"right\" or \"down\" with a new terminal, or with a mod (`mod`, its `props`) beside it."},
    {"pane.close", catalogue_pane_close,
     "Close a pane and end its terminal."},
    {"pane.restart", catalogue_pane_restart,
     "Start a new terminal in a pane whose terminal ended because mirvo-core stopped (default: every such pane), in the folder the old one was in."},
    {"terminal.open", catalogue_terminal_open,
     "Start a terminal: as a new tab (place \"tab\", default), or \"right\"/\"down\" of the focused pane."},
    {"terminal.keep", catalogue_terminal_keep,
     "Give a running terminal without a pane (a sub-agent) a pane: a new tab, or \"right\"/\"down\"."},
    {"terminal.park", catalogue_terminal_park,
     "Take a terminal's pane away and disable core keep; it keeps running (a sub-agent shows under its parent again)."},
    {"terminal.right_click", catalogue_terminal_right_click,
     "Where right-clicks in a terminal (default: the focused one) go when its program takes the mouse: \"program\" or \"menu\" (Mirvo's, the default). Shift+right-click is always the menu."},
    {"terminal.pin", catalogue_terminal_pin,
     "Pin an agent to the top of the agent lists (pinned true) or unpin it (false). Pins are kept with the terminal, so every Mirvo client shows them, and end with it."},
    {"terminal.kill", catalogue_terminal_kill,
     "End a terminal and its sub-agents."},
    {"space.select", catalogue_space_select,
     "Show a space (by position or id)."},
    {"space.next", {},
     "Show the next space."},
    {"space.prev", {},
     "Show the previous space."},
    {"tab.select", catalogue_tab_select,
     "Show a tab (by position in the space, or id)."},
    {"tab.settle", catalogue_tab_settle,
     "Put a tab away on this screen (default: the shown one): out of the lists, still running. It comes back when shown or when an agent in it needs you."},
    {"tab.unsettle", catalogue_tab_unsettle,
     "Bring a settled tab back to the lists."},
    {"tab.next", {},
     "Show the next tab."},
    {"tab.prev", {},
     "Show the previous tab."},
    {"pane.zoom", catalogue_pane_zoom,
     "Show only this pane of its tab, or all again."},
    {"pane.focus", catalogue_pane_focus,
     "Focus a pane (or the pane showing a terminal)."},
    {"pane.go", catalogue_pane_go,
     "Focus the pane or focusable mod to the \"left\", \"right\", \"up\" or \"down\"."},
    {"pane.swap", catalogue_pane_swap,
     "Swap the focused pane with its neighbor in a direction."},
    {"terminal.peek", catalogue_terminal_peek,
     "Peek at a running terminal over the tab, with keep-as-tab and close controls."},
    {"terminal.show", catalogue_terminal_show,
     "Show a terminal in a pane for now, in place of its own (no terminal: back)."},
    {"terminal.copy", {},
     "Copy the focused terminal's selection. With nothing selected, that key goes to the program."},
    {"terminal.scroll", catalogue_terminal_scroll,
     "Scroll a terminal's view of its history (default: the focused one). Give exactly one of: lines (a whole number; negative goes up, toward history), pages (a number, fractions allowed; one page is the terminal's rows), to: \"top\" (oldest history) or \"bottom\" (the live screen). This scrolls Mirvo's view, not the program."},
    {"terminal.paste", {},
     "Paste into the focused terminal (copied files as if dropped; an image alone as terminal.paste_image pastes it)."},
    {"terminal.paste_image", {},
     "Ctrl+V: the clipboard's image as a file on the focused terminal's machine, when that's another one; on Windows, paste clipboard text; otherwise Ctrl+V goes to the terminal."},
    {"terminal.search", {},
     "Search the focused terminal's screen and scrollback; the find bar and query stay with that terminal."},
    {"agent.focus", catalogue_agent_focus,
     "Show an agent (sub-agents too)."},
    {"agent.next", {},
     "Show the next agent, in the order the agents list shows them."},
    {"agent.prev", {},
     "Show the previous agent."},
    {"layout.switch", catalogue_layout_switch,
     "Show a layout (layouts/<name>.json), or the next one."},
    {"layout.clone", catalogue_layout_clone,
     "Duplicate a layout as <name>-copy (or as), then show it."},
    {"mod.clone", catalogue_mod_clone,
     "Duplicate a mod as <name>-copy (or as)."},
    {"layout.set", catalogue_layout_set,
     "Replace a personal layout tree; shipped layouts accept only click/look fields (not structure)."},
    {"layout.toggle", catalogue_layout_toggle,
     "Hide or show a layout node."},
    {"layout.show", catalogue_layout_show,
     "Show a layout node."},
    {"layout.hide", catalogue_layout_hide,
     "Hide a layout node."},
    {"layout.resize", catalogue_layout_resize,
     "Size a layout node."},
    {"layout.select", catalogue_layout_select,
     "Show one child of a stack."},
    {"layout.reset", catalogue_layout_reset,
     "Reset a shipped layout and its clicks (the old file is kept aside)."},
    {"mod.open", catalogue_mod_open,
     "Toggle a mod as the overlay its mod.json describes; calling again closes it."},
    {"overlay.close", catalogue_overlay_close,
     "Close an overlay (default: the top dialog or popup)."},
    {"app.help", {},
     "Toggle the keys dialog."},
    {"app.welcome", {},
     "Show the welcome again."},
    {"app.whats_new", {},
     "Show what this release brought (it opens once by itself after an update)."},
    {"app.feedback", catalogue_app_feedback,
     "Draft feedback for the person to review and send (from: person or agent)."},
    {"app.palette", {},
     "Toggle the command palette: every command by name, with its key; calling again closes it."},
    {"app.settings", catalogue_app_settings,
     "Open the settings (section: look, alerts, updates)."},
    {"app.check_updates", {},
     "Look for a newer Mirvo and mirvo-core now."},
    {"app.update_core", {},
     "Update mirvo-core to its latest release of this generation; terminals keep running."},
    {"app.reset", {},
     "The escape hatch: set the shown layout and keys aside, back to the default screen."},
    {"app.theme", catalogue_app_theme,
     "Use a theme (a preset or themes/<name>.json)."},
    {"app.zoom_in", {},
     "Make everything bigger."},
    {"app.zoom_out", {},
     "Make everything smaller."},
    {"app.zoom_reset", {},
     "Back to normal size."},
    {"app.update", {},
     "Restart into the update Mirvo downloaded (your terminals keep running)."},
    {"app.quit", {},
     "Quit (macOS)."},
    {"app.hide", {},
     "Hide the app (macOS)."},
    {"app.hide_others", {},
     "Hide other apps (macOS)."},
    {"app.show_all", {},
     "Show all apps (macOS)."},
    {"window.close", {},
     "Close the window (on Linux, quits)."},
    {"window.minimize", {},
     "Minimize the window."},
    {"window.maximize", {},
     "Maximize the window, or back."},
};

// Adding or removing a row stops the build until this count is changed too, so the set of commands
// cannot change unnoticed.
static_assert(std::size(catalogue_table) == 72);

// Compares names exactly, case included. It serves both to spot unknown arguments and to ask
// whether a command has an index for the short form.
bool catalogue_takes(const Command& command, std::string_view name) {
  for (const Arg& arg : command.args)
    if (arg.name == name) return true;
  return false;
}

// Text for the end of a refusal, in table order: tab.close gives "id, confirmed", and a command
// without arguments gives "none" rather than an empty tail.
std::string catalogue_valid_list(const Command& command) {
  if (command.args.empty()) return "none";
  std::string out;
  for (const Arg& arg : command.args) {
    if (!out.empty()) out += ", ";
    out += arg.name;
  }
  return out;
}

// "2", "+2", "02": digits with at most one leading plus, within 64 bits.
std::optional<uint64_t> catalogue_unsigned(std::string_view text) {
  // Only one plus is taken off here, because from_chars accepts none: "++2" still has a plus left
  // and is refused, and a lone "+" becomes empty and is caught by the next check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed. The error code catches text without leading digits, such as "-1", and
  // values past 64 bits; the end pointer catches trailing characters, as in "2a", where parsing
  // succeeds but stops after the 2.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// How the catalogue checks an argument's value (null always stands for an absent argument).
enum class ArgKind : uint8_t { Text, Argv, Checked };

// Arguments the commands check themselves, with their own messages (indexes, flags, numbers and
// the words of a fixed list, which no other value matches), and the ones that take any JSON
// value; every other argument is text.
ArgKind catalogue_kind(std::string_view name) {
  // The kind depends on the argument's name alone, not on the command. A new argument that reuses
  // a name gets the same treatment everywhere, and one with a new name is held to be text until it
  // is added here.
  if (name == "argv") return ArgKind::Argv;
  for (std::string_view own : {"index", "confirmed", "pinned", "px", "weight", "lines", "pages", "direction", "to",
                               "from", "props", "layout"})
    if (name == own) return ArgKind::Checked;
  return ArgKind::Text;
}

// Texts a person writes at length (a first message for an agent, feedback), folders, and the
// names, ids and words of every other argument.
size_t catalogue_text_bound(std::string_view name) {
  // The bounds count bytes, so text outside ASCII reaches them with fewer characters. Like the
  // kind, the bound follows from the name and applies in every command that has the argument.
  if (name == "task" || name == "message") return max_long_text_bytes;
  if (name == "folder") return max_folder_bytes;
  return max_text_bytes;
}

// Returns the reason for a refusal, or nothing when the text is acceptable. Empty text passes,
// which renaming relies on, since an empty name has a meaning of its own there. Text of exactly
// `bound` bytes passes too.
std::optional<std::string> catalogue_text_refusal(const Command& command, std::string_view name, std::string_view text,
                                                  size_t bound) {
  // A JSON string can carry a NUL byte, but a C string ends at it, so such text could be cut short
  // further on. This is tested before the length, so text with both problems is refused for the
  // NUL.
  if (text.find('\0') != std::string_view::npos)
    return std::string(command.name) + ": argument " + std::string(name) + " holds a NUL byte";
  if (text.size() > bound)
    return std::string(command.name) + ": argument " + std::string(name) + " is longer than " + std::to_string(bound) +
           " bytes";
  return std::nullopt;
}

// Checks the items one by one, then their sum. An empty array passes, while one item that is not a
// string, null included, refuses the whole argument.
std::optional<std::string> catalogue_argv_refusal(const Command& command, const json::Value& value) {
  const json::Value::Array* items = value.as_array();
  auto not_strings = [&] { return std::string(command.name) + ": argument argv must be an array of strings"; };
  if (!items) return not_strings();
  size_t total = 0;
  for (const json::Value& item : *items) {
    const std::string* text = item.as_string();
    if (!text) return not_strings();
    // Each item has a bound of its own, apart from the one on the sum, and the message names argv
    // rather than the item's position.
    if (auto refused = catalogue_text_refusal(command, "argv", *text, max_argv_item_bytes)) return refused;
    // One byte is added per item, so a long run of empty strings still counts towards the limit:
    // ["git", "log"] comes to 4 + 4 = 8.
    total += text->size() + 1;
  }
  if (total > max_argv_bytes)
    return std::string(command.name) + ": argument argv is longer than " + std::to_string(max_argv_bytes) + " bytes";
  return std::nullopt;
}

}  // namespace

// The span refers to the static table, so it stays valid for the life of the process and needs no
// copy.
std::span<const Command> catalogue() { return catalogue_table; }

// A plain walk through the table with an exact match. The pointer leads into the static table, so
// callers may keep it and must not free it; an unknown or empty name gives null.
const Command* find(std::string_view name) {
  for (const Command& command : catalogue_table)
    if (command.name == name) return &command;
  return nullptr;
}

// Builds a new JSON array on each call, one object per command with its name, args and about. A
// command without arguments still gets an args array, an empty one, so readers need no special
// case.
json::Value listing() {
  json::Value out = json::Value::array();
  for (const Command& command : catalogue_table) {
    json::Value args = json::Value::array();
    for (const Arg& arg : command.args) {
      json::Value a = json::Value::object();
      a.set("name", arg.name);
      a.set("required", arg.required);
      args.push_back(std::move(a));
    }
    json::Value entry = json::Value::object();
    entry.set("name", command.name);
    entry.set("args", std::move(args));
    entry.set("about", command.about);
    out.push_back(std::move(entry));
  }
  return out;
}

// Returns the first refusal, or nothing when the arguments pass. The shape is checked first, then
// the names, then the values. Whether required arguments are present is not looked at: null or an
// empty object passes for every command.
std::optional<std::string> validate_args(const Command& command, const json::Value& args) {
  if (args.is_null()) return std::nullopt;
  const json::Value::Object* members = args.as_object();
  if (!members) {
    return std::string(command.name) + ": arguments must be an object; valid arguments: " +
           catalogue_valid_list(command);
  }
  // Unknown names are gathered before refusing, so one message tells the caller about all of them.
  // This comes before the null test below, so an unknown name is refused even when its value is
  // null.
  std::string unknown;
  for (const json::Member& m : *members) {
    if (catalogue_takes(command, m.key)) continue;
    if (!unknown.empty()) unknown += ", ";
    unknown += m.key;
  }
  if (!unknown.empty()) {
    return std::string(command.name) + ": unknown argument(s): " + unknown + "; valid arguments: " +
           catalogue_valid_list(command);
  }
  for (const json::Member& m : *members) {
    // Skipping null here keeps it from reaching the type checks, where it would be refused as
    // neither a string nor an array.
    if (m.value.is_null()) continue;
    const ArgKind kind = catalogue_kind(m.key);
    // Text and argv are checked here; the remaining kind matches neither branch and passes with
    // any value, left to the command.
    if (kind == ArgKind::Argv) {
      if (auto refused = catalogue_argv_refusal(command, m.value)) return refused;
    } else if (kind == ArgKind::Text) {
      const std::string* text = m.value.as_string();
      if (!text) return std::string(command.name) + ": argument " + m.key + " must be a string (or null to omit it)";
      if (auto refused = catalogue_text_refusal(command, m.key, *text, catalogue_text_bound(m.key))) return refused;
    }
  }
  return std::nullopt;
}

// Turns one word into an argument object, or gives nothing when the command takes no arguments.
// The word's content is not checked here, so the result still has to go through validate_args to
// have its length and NUL bytes looked at.
std::optional<json::Value> shorthand(const Command& command, std::string_view value) {
  if (command.args.empty()) return std::nullopt;
  json::Value out = json::Value::object();
  // Both conditions matter. Without an index argument a number stays a string for the first
  // argument: layout.switch with "2" gives {"name": "2"}, which the text check accepts, where a
  // JSON number would be refused.
  if (auto n = catalogue_unsigned(value); n && catalogue_takes(command, "index")) {
    out.set("index", *n);
  } else {
    // The first argument in the table receives the word unchanged, so the order of a command's
    // arguments is part of its behaviour: app.theme with "dark" gives {"name": "dark"}.
    out.set(command.args.front().name, value);
  }
  return out;
}

}  // namespace mirvo_app::commands
