/*
 * Follows the key file from disk to keymap: load reads keys.json, writing or renewing the shipped
 * text where needed, and turns its sections into bindings; install puts those between the kit's
 * bindings and two fixed ones, and reload does both and reports problems in keys.error. Tests on
 * the KeysFile fixture work on real files in a test home, while the table tests read the shipped
 * text directly. The binding counts are tied to the shipped tables, so a change to a table changes
 * them too.
 */
#include "src/keys/keys.h"

#include <gtest/gtest.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <set>

#include "src/persist/persist.h"
#include "tests/app/settings/settings_home.h"

namespace keys = mirvo_app::keys;
namespace json = support::json;

namespace {

using KeysFile = settings_test::Home;

// Neither part is escaped: the bindings are raw JSON, and the columns in the expected parse errors
// are counted in the text built here.
std::string one_section(const std::string& name, const std::string& bindings) {
  return "{\"" + name + "\": {" + bindings + "}}";
}

TEST_F(KeysFile, MissingFileIsWrittenWithTheShippedBindings) {
  // With no file present, load both writes one and returns its bindings.
  auto loaded = keys::load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), 58u);
  // The file has to match the shipped text byte for byte, since a later load recognises an
  // unedited file by its exact text.
  std::string text = read("keys.json");
  EXPECT_EQ(text, keys::default_text());
  EXPECT_TRUE(text.starts_with("{\n  \"global\": {\n    \"ctrl-shift-q\": \"app.quit\",\n"));
  EXPECT_TRUE(text.ends_with("    \"ctrl-alt-shift-v\": \"terminal.paste_image\"\n  }\n}\n"));
  // The Mac tables earlier builds wrote: the two first and the last one.
  EXPECT_EQ(keys::earlier_default(0).size(), 2106u);
  EXPECT_EQ(keys::earlier_default(1).size(), 2144u);
  EXPECT_EQ(keys::earlier_default(2).size(), 2176u);
  EXPECT_NE(keys::earlier_default(2).find("    \"alt-left\": \"send:\\u001bb\",\n"), std::string::npos);

  // Sections in byte order (global before terminal), keystrokes in byte order inside them.
  const keys::KeyBinding& first = loaded->front();
  // The file opens with ctrl-shift-q, yet ctrl-1 is the first binding: the order comes from
  // sorting the keystrokes and not from the file.
  EXPECT_EQ(first.keystrokes, std::vector<keys::Keystroke>{*keys::Keystroke::parse("ctrl-1")});
  EXPECT_EQ(first.action, keys::Action(keys::ShellAction{"space.select:1"}));
  // A binding in the "global" section applies under the Mirvo context, one in "terminal" under
  // Terminal.
  EXPECT_EQ(*first.predicate, *keys::Predicate::parse("Mirvo").value());
  const keys::KeyBinding& last = loaded->back();
  EXPECT_EQ(last.action, keys::Action(keys::ShellAction{"terminal.paste"}));
  EXPECT_EQ(*last.predicate, *keys::Predicate::parse("Terminal").value());
  // "app.quit" in the file has to become the menu action; a ShellAction with that text would not
  // be counted.
  size_t quits = 0;
  for (const auto& b : *loaded) quits += b.action == keys::Action(keys::MenuAction::Quit);
  EXPECT_EQ(quits, 1u);
}

TEST_F(KeysFile, TheRetroLayoutsStartMenuAndTaskListAreBoundWhileItsModIsThere) {
  // An empty main.js is enough for the mod to count as present. It adds its two bindings to the
  // usual 58.
  write("mods/win98/main.js", "");
  auto loaded = keys::load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), 60u);
  EXPECT_NE(read("keys.json").find("  \"layout:win98\": {\n    \"ctrl-escape\": \"win98.start\",\n"
                                   "    \"ctrl-shift-escape\": \"win98.taskman\"\n  },\n"),
            std::string::npos);
  // The pointers lead into *loaded, which must stay alive and unchanged while the map is used.
  // Actions that are not ShellActions have no text and are left out.
  std::map<std::string, const keys::KeyBinding*> by_action;
  for (const auto& b : *loaded)
    if (const auto* shell = std::get_if<keys::ShellAction>(&b.action)) by_action[shell->text] = &b;
  for (const auto& [action, keystroke] : {std::pair{"win98.start", "ctrl-escape"}, {"win98.taskman", "ctrl-shift-escape"}}) {
    ASSERT_TRUE(by_action.contains(action)) << action;
    EXPECT_EQ(by_action[action]->keystrokes, std::vector<keys::Keystroke>{*keys::Keystroke::parse(keystroke)});
    // The section name "layout:win98" turns into a comparison of the layout key with win98.
    EXPECT_EQ(*by_action[action]->predicate, *keys::Predicate::parse("layout == win98").value());
  }
  // The Linux table before this section is an earlier default, brought up to date.
  EXPECT_EQ(keys::earlier_default(3).find("layout:win98"), std::string::npos);
  // This table has no section for the mod, so the load has to recognise it as unedited and replace
  // it.
  write("keys.json", std::string(keys::earlier_default(3)));
  ASSERT_TRUE(keys::load());
  EXPECT_EQ(read("keys.json"), keys::default_text());
}

TEST_F(KeysFile, EarlierDefaultsAreUpgradedOthersKept) {
  // Each earlier default has to be recognised, and the bindings returned are already the new ones,
  // not those of the text that was replaced.
  for (int which = 0; which < keys::earlier_defaults; ++which) {
    write("keys.json", std::string(keys::earlier_default(which)));
    auto loaded = keys::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 58u);
    EXPECT_EQ(read("keys.json"), keys::default_text());
  }
  // One space at the end changes nothing in the JSON but makes the text differ from the shipped
  // one, so the file counts as edited.
  std::string edited = std::string(keys::earlier_default(1)) + " ";
  write("keys.json", edited);
  auto loaded = keys::load();
  ASSERT_TRUE(loaded);
  // The 66 bindings are those of the earlier table, where the shipped one has 58: an edited file
  // is used as it is.
  EXPECT_EQ(loaded->size(), 66u);
  EXPECT_EQ(read("keys.json"), edited);
}

// A shipped key file that a write cut short (empty, or cut at the end of a block of the disk) is
// written again whole; a file the person cut elsewhere is theirs and stays.
TEST_F(KeysFile, AShippedFileCutShortIsWrittenAgain) {
  const std::string shipped(keys::default_text());
  const std::string earlier(keys::earlier_default(1));
  struct Case {
    std::string text;
    bool replaced;
  };
  // 1024 and 512 are whole multiples of 512, while 1000 is not. A piece of an earlier default also
  // counts, and the current text replaces it.
  const Case cases[] = {{"", true}, {shipped.substr(0, 1024), true}, {earlier.substr(0, 512), true},
                        {shipped.substr(0, 1000), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    write("keys.json", c.text);
    auto loaded = keys::load();
    // The piece of 1000 bytes is no complete JSON, so keeping it means that the load fails.
    EXPECT_EQ(bool(loaded), c.replaced);
    EXPECT_EQ(read("keys.json"), c.replaced ? shipped : c.text);
  }
}

// With no room on the disk for the shipped file, its bindings still hold; the file is counted as
// not written and is written once there is room.
TEST_F(KeysFile, AFullDiskStillBindsTheShippedKeys) {
  // The count is kept outside the fixture, so what earlier tests left is dropped before one
  // failure is expected to read as 1.
  mirvo_app::persist::forget_no_room();
  mirvo_app::persist::set_write_fault(ENOSPC);
  auto loaded = keys::load();
  // The fault is lifted before the first assertion, because an ASSERT that fails returns at once
  // and would leave it on for the tests that follow.
  mirvo_app::persist::set_write_fault(0);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), 58u);
  EXPECT_FALSE(exists("keys.json")) << "nothing cut, nothing empty";
  // The failed write is remembered by its directory; the load below succeeds in writing and takes
  // it off again.
  EXPECT_EQ(mirvo_app::persist::no_room_count(dir_.string()), 1u);

  ASSERT_TRUE(keys::load());
  EXPECT_EQ(read("keys.json"), keys::default_text());
  EXPECT_EQ(mirvo_app::persist::no_room_count(dir_.string()), 0u);
}

// The chord a typed keystroke makes on a US layout: Shift with a symbol key reads as the shifted
// symbol (ctrl-shift-= is typed as Ctrl and "+"), so two bindings that one key press would both
// trigger get one name.
std::string keys_chord(const keys::Keystroke& k) {
  // The two strings run in parallel: the symbol at an index in the first is typed with Shift as
  // the one at the same index in the second. For "=" that is index 12, which holds "+". A symbol
  // added to one needs its partner in the other.
  static constexpr std::string_view plain = "`1234567890-=[]\\;',./";
  static constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
  std::string key = k.key;
  bool shift = k.modifiers.shift;
  // The size check matters because find also succeeds for an empty key, at 0, and for a run such
  // as "12". Once the symbol is replaced Shift is dropped, as the symbol already implies it.
  // Letters are not in the table, so ctrl-shift-a keeps its Shift.
  if (size_t at = plain.find(key); shift && key.size() == 1 && at != std::string_view::npos) {
    key = shifted[at];
    shift = false;
  }
  // Modifiers are put out in a fixed order, so their order in the file makes no difference. The
  // function key has no place in the name; the table test checks separately that it is not used.
  return fmt::format("{}{}{}{}{}", k.modifiers.control ? "ctrl-" : "", k.modifiers.alt ? "alt-" : "",
                     shift ? "shift-" : "", k.modifiers.platform ? "super-" : "", key);
}

// What programs in a terminal read themselves: plain Ctrl+letter, Alt+letter, Alt+arrows and
// Alt+Backspace (Shift does not change that).
bool keys_terminal_chord(const keys::Keystroke& k) {
  const keys::Modifiers& m = k.modifiers;
  // The parser lowers ASCII capitals and records Shift, so comparing with a to z is enough.
  bool letter = k.key.size() == 1 && k.key[0] >= 'a' && k.key[0] <= 'z';
  bool arrow = k.key == "left" || k.key == "right" || k.key == "up" || k.key == "down";
  if (m.platform || m.function) return false;
  // Shift makes the difference here: ctrl-c belongs to the terminal, ctrl-shift-c is free for the
  // application. Digits are free too, as in ctrl-1.
  if (m.control && !m.alt) return letter && !m.shift;
  // Shift is not looked at, so alt-shift-f is taken just like alt-f. Ctrl and Alt together fall
  // through to false.
  if (m.alt && !m.control) return letter || arrow || k.key == "backspace";
  return false;
}

TEST(KeysTable, TheLinuxTableKeepsTheTerminalsChordsFree) {
  // The shipped text is parsed directly, so this test needs no home directory and no fixture.
  auto bindings = keys::read_bindings(keys::default_text());
  ASSERT_TRUE(bindings) << bindings.error();
  std::map<std::string, std::string> chords;  // chord -> command
  std::set<std::string> commands;
  for (const keys::KeyBinding& binding : *bindings) {
    // The next line reads the first keystroke, so the test has to stop here if there is none. Two
    // keystrokes in a row would not fit the single chord compared below.
    ASSERT_EQ(binding.keystrokes.size(), 1u);
    const keys::Keystroke& k = binding.keystrokes[0];
    // Actions that hold no text go by their action name, which is why the expected table says
    // "mirvo::Quit" and not "app.quit".
    std::string command = std::holds_alternative<keys::ShellAction>(binding.action)
                              ? std::get<keys::ShellAction>(binding.action).text
                              : std::string(keys::action_name(binding.action));
    SCOPED_TRACE(keys_chord(k) + " " + command);
    commands.insert(command);
    EXPECT_FALSE(k.modifiers.platform) << "Super belongs to the window manager";
    EXPECT_FALSE(k.modifiers.function);
    EXPECT_FALSE(keys_terminal_chord(k)) << "a chord programs in the terminal need";
    // emplace leaves an existing entry alone, so on a clash the iterator still shows the command
    // that had the chord first.
    auto [at, added] = chords.emplace(keys_chord(k), command);
    EXPECT_TRUE(added) << "also bound to " << at->second;
  }
  // The Linux form of the Mac chords a person reaches for first.
  const std::pair<std::string, std::string> expected[] = {
      {"ctrl-shift-c", "terminal.copy"},  {"ctrl-shift-v", "terminal.paste"}, {"ctrl-shift-f", "terminal.search"},
      {"ctrl-shift-t", "tab.new"},        {"ctrl-shift-w", "tab.close"},      {"ctrl-shift-q", "mirvo::Quit"},
      {"ctrl-+", "app.zoom_in"},          {"ctrl-!", "tab.select:1"},         {"ctrl-<", "mirvo::Settings"},
  };
  // Chords are looked up by the names keys_chord makes: Ctrl, Shift and 1 is "ctrl-!". A chord
  // that is not bound gives an empty command, which shows up as a mismatch.
  for (const auto& [chord, command] : expected) EXPECT_EQ(chords[chord], command) << chord;
  // Every command the Mac table binds keeps a chord, except hiding other applications.
  auto mac = keys::read_bindings(keys::earlier_default(2));
  ASSERT_TRUE(mac);
  for (const keys::KeyBinding& binding : *mac) {
    std::string command = std::holds_alternative<keys::ShellAction>(binding.action)
                              ? std::get<keys::ShellAction>(binding.action).text
                              : std::string(keys::action_name(binding.action));
    // The send: bindings are exempt because they type text on chords such as alt-left, which this
    // table has to leave to the programs in the terminal.
    if (command == "mirvo::HideOthers" || command.starts_with("send:")) continue;
    EXPECT_TRUE(commands.contains(command)) << command;
  }
}

// The rules catch what they are for.
TEST(KeysTable, TerminalChordsAndChordNames) {
  // The pairs sit on both sides of each limit: ctrl-c against ctrl-shift-c, alt-left against
  // ctrl-alt-left.
  const std::pair<const char*, bool> cases[] = {
      {"ctrl-c", true},       {"ctrl-v", true},         {"alt-b", true},         {"alt-shift-f", true},
      {"alt-left", true},     {"alt-backspace", true},  {"ctrl-shift-c", false}, {"ctrl-1", false},
      {"ctrl-tab", false},    {"ctrl-alt-shift-v", false}, {"f2", false},      {"ctrl-alt-left", false},
  };
  for (const auto& [text, terminal] : cases) EXPECT_EQ(keys_terminal_chord(*keys::Keystroke::parse(text)), terminal) << text;
  // One is written with Shift and the plain symbol, the other with the shifted symbol and no
  // Shift; one press makes both, so the names must agree.
  EXPECT_EQ(keys_chord(*keys::Keystroke::parse("ctrl-shift-=")), keys_chord(*keys::Keystroke::parse("ctrl-+")));
  EXPECT_NE(keys_chord(*keys::Keystroke::parse("ctrl-shift-a")), keys_chord(*keys::Keystroke::parse("ctrl-a")));
}

// One wrong entry rejects the whole file, valid bindings included. Several problems are joined
// with "; " in sorted order: the second case has terminal first in the file, but its global error
// comes first. JSON that cannot be read, or has the wrong shape, gives a single error with its
// position, as with the 3 at column 18.
TEST_F(KeysFile, ProblemsAreCollectedAndNothingIsBound) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {one_section("global", R"("cmd-t": "tab.new", "cmd-x": "tabnew", "cmd-y": "tab.close", "cmd-z": "tab.nwe")"),
       R"(global.cmd-x: unknown action "tabnew")"},  // tab.nwe reads as a command of a removed mod
      {R"({"terminal": {"b": "nope"}, "global": {"a": "tabnew"}})",
       R"(global.a: unknown action "tabnew"; terminal.b: unknown action "nope")"},
      {one_section("terminal", R"("ctrl-alt-shift-escape": "app.quit")"),
       "ctrl-alt-shift-escape is reserved for resetting Mirvo"},
      {one_section("layout:", R"("a": "tab.new")"),
       R"(unknown section "layout:": use "global", "terminal", "layout:<name>" or "mod:<name>")"},
      {one_section("mods:x", "")},
      {one_section("mod:my mod", R"("a": "tab.new")"), "mod:my mod: unexpected character ''m''"},
      {one_section("global", R"("a-b": "tab.new")"),
       "global.a-b: Invalid keystroke \"a-b\". Expected a sequence of modifiers (`ctrl`, `alt`, `shift`, `fn`, `cmd`, "
       "`super`, or `win`) followed by a key, separated by `-`."},
      {one_section("global", R"("a": "say\"hi")"), R"(global.a: unknown action "say\"hi")"},
      {one_section("global", R"("a": 3)"), "data did not match any variant of untagged enum Binding at line 1 column 18"},
      {R"({"global": []})", "invalid type: sequence, expected a map of key bindings at line 1 column 13"},
      {"{\"global\": {", "EOF while parsing an object at line 1 column 12"},
  };
  // This is the "mods:x" row, whose error is empty in the table. The index counts rows, so a row
  // added before it has to move it. The section is refused although it binds nothing.
  cases[4].error = R"(unknown section "mods:x": use "global", "terminal", "layout:<name>" or "mod:<name>")";
  for (const Case& c : cases) {
    write("keys.json", c.text);
    auto loaded = keys::load();
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error(), c.error) << c.text;
    // A rejected file is left as the person wrote it.
    EXPECT_EQ(read("keys.json"), c.text);
  }
}

TEST_F(KeysFile, WhatEachBindingBecomes) {
  // The mod has to exist for its commands and its section; "gone.open" below has no such
  // directory.
  write("mods/files/main.js", "");
  write("keys.json", R"({
    "terminal": {"cmd-k": "terminal", "cmd-l": "send:clear:now", "cmd-m": {"command": "nothing.here", "x": 1}},
    "global": {
      "cmd-k": "terminal",
      "cmd-1": "project.new",
      "cmd-2": "context.close",
      "cmd-3": "mod.open:start",
      "cmd-4": "files.open:a:b",
      "cmd-5": "gone.open",
      "cmd-6": "frame-welcome.show",
      "cmd-7": "app.hide_others",
      "alt-shift-ctrl-escape": "app.quit"
    },
    "layout:main": {},
    "mod:files": {"cmd-o": "files.open"}
  })");
  // Of the 13 bindings in the file 11 come out. "gone.open" is dropped as a command of a removed
  // mod, and the global "terminal" gives nothing, while the same word in the terminal section
  // becomes a NoAction.
  auto loaded = keys::load();
  ASSERT_TRUE(loaded) << loaded.error();
  std::vector<std::pair<std::string, keys::Action>> got;
  // The predicate is flattened to key=value for comparison: a bare identifier has an empty value
  // and reads "Mirvo=", a comparison reads "mod=files".
  for (const auto& b : *loaded) got.emplace_back(b.predicate ? (b.predicate->key + "=" + b.predicate->value) : "", b.action);
  json::Value object = *json::parse(R"({"command": "nothing.here", "x": 1})");
  std::vector<std::pair<std::string, keys::Action>> expected = {
      {"Mirvo=", keys::MenuAction::Quit},  // the reset keystroke only as written
      {"Mirvo=", keys::ShellAction{"space.new"}},
      {"Mirvo=", keys::ShellAction{"tab.close"}},
      {"Mirvo=", keys::ShellAction{"tab.new"}},
      {"Mirvo=", keys::ShellAction{"files.open:a:b"}},
      {"Mirvo=", keys::ShellAction{"frame-welcome.show"}},
      {"Mirvo=", keys::MenuAction::HideOthers},
      {"mod=files", keys::ShellAction{"files.open"}},
      {"Terminal=", keys::NoAction{}},
      {"Terminal=", keys::ShellAction{"send:clear:now"}},
      {"Terminal=", keys::CommandBinding{object}},
  };
  // The loop indexes both lists by the size of the first, so unequal sizes have to end the test
  // here.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, expected[i].first) << i;
    EXPECT_TRUE(got[i].second == expected[i].second) << i << " " << keys::action_name(got[i].second);
  }
}

TEST_F(KeysFile, UnreadableFileWritesNothing) {
  // The byte 0xFF cannot occur in UTF-8. Such a file is an error, not a damaged shipped file, and
  // so it is not replaced.
  write("keys.json", "{\"global\": {\"a\": \"\xff\"}}");
  auto loaded = keys::load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read("keys.json"), "{\"global\": {\"a\": \"\xff\"}}");

  ::setenv("MIRVO_APP_HOME", path("missing/home").c_str(), 1);
  // The parent of this home does not exist, so the shipped file cannot be written. Here load
  // fails, whereas on a full disk it still returns the shipped bindings.
  auto unwritable = keys::load();
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), "No such file or directory (os error 2)");
}

// An old name changes only if the whole verb is known, and its payload is kept: "project.close:x"
// becomes "space.close:x". "mod.open" is renamed for the payload "start" alone. For gone_mod the
// part before the dot decides; a dot in the payload of send: does not count, and neither does a
// name starting with "frame-".
TEST(KeyNames, LegacyAndGoneMods) {
  struct Case {
    const char* text;
    const char* now;
  } cases[] = {{"mod.open:start", "tab.new"},       {"project.new", "space.new"},     {"project.close:x", "space.close:x"},
               {"context.close", "tab.close"},      {"context.new:a", "tab.new:a"},   {"project.nothing", "project.nothing"},
               {"project.", "project."},            {"mod.open:picker", "mod.open:picker"}, {"context.", "context."}};
  for (const Case& c : cases) EXPECT_EQ(keys::current(c.text), c.now) << c.text;
  EXPECT_FALSE(keys::gone_mod("tab.new"));
  EXPECT_FALSE(keys::gone_mod("send:a.b"));
  EXPECT_FALSE(keys::gone_mod("frame-x.y"));
  EXPECT_TRUE(keys::gone_mod("frame.y"));
}

// Loading accepts an object with an unknown command, as "nothing.here" shows above; the check
// comes with the call of command(). Missing args become an empty object, and old names are brought
// up to date as for plain text.
TEST(CommandAction, ChecksTheObjectWhenItsKeyIsPressed) {
  struct Case {
    const char* object;
    std::string result;  // "name args" or the error
  } cases[] = {
      {R"({"command": "pane.split", "args": {"direction": "right"}})", R"(pane.split {"direction":"right"})"},
      {R"({"command": "tab.new"})", "tab.new {}"},
      {R"({"command": "project.new"})", "space.new {}"},
      {R"({"command": "app.quit"})", "app.quit {}"},
      {R"({"command": "pane.split", "arg": {}})", R"(unknown key binding field "arg"; use command and args)"},
      {R"({"args": {}})", "key binding command must be a string"},
      {R"({"command": 1})", "key binding command must be a string"},
      {R"({"command": "tab.nope"})", R"(unknown key binding command "tab.nope")"},
      {R"({"command": "tab.new", "args": 3})", "tab.new: key binding args must be an object"},
  };
  for (const Case& c : cases) {
    auto result = keys::CommandBinding{*json::parse(c.object)}.command();
    // Success and error are folded into one string so that a single table can hold both.
    std::string text = result ? result->first + " " + json::to_string(result->second) : result.error();
    EXPECT_EQ(text, c.result) << c.object;
  }
  // The catalogue's own check is passed on unchanged.
  auto wrong = keys::CommandBinding{*json::parse(R"({"command": "tab.new", "args": {"bogus": 1}})")}.command();
  ASSERT_FALSE(wrong);
  // The rest of the message belongs to the catalogue, so the test asks just for the command's name
  // in front.
  EXPECT_TRUE(wrong.error().starts_with("tab.new")) << wrong.error();
}

TEST(KeyInstall, KitBindingsFirstThenTheFileThenTheFixedTwo) {
  keys::KeyApp app;
  // This stands for what the kit has put in the keymap before the first install, which has to
  // remember it.
  app.keymap.add_bindings({keys::KeyBinding::make("cmd-c", keys::ShellAction{"input::Copy"}, "Input")});
  auto escape = keys::KeyBinding::make("escape", keys::ShellAction{"layout.toggle:x"}, "Mirvo");
  keys::install({escape}, app);
  // std::get throws for another kind of action, so this helper works as long as the test binds
  // ShellActions only.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& b : app.keymap.bindings) out.push_back(std::get<keys::ShellAction>(b.action).text);
    return out;
  };
  // The order is a rule of install: kit, file, then the reset and the overlay bindings at the end.
  EXPECT_EQ(names(), (std::vector<std::string>{"input::Copy", "layout.toggle:x", "app.reset", "overlay.close"}));
  EXPECT_EQ(app.keymap.bindings[3].predicate->key, "Overlay");
  // Without a predicate the reset chord is not tied to a context, while closing an overlay needs
  // the Overlay context.
  EXPECT_EQ(app.keymap.bindings[2].predicate, nullptr);
  EXPECT_EQ(app.keymap.bindings[2].keystrokes, std::vector<keys::Keystroke>{*keys::Keystroke::parse("ctrl-alt-shift-escape")});

  keys::install({}, app);  // the kit's bindings survive the keymap being cleared in between
  EXPECT_EQ(names(), (std::vector<std::string>{"input::Copy", "app.reset", "overlay.close"}));
  // The second install must not take the bindings of the first for the kit's; the remembered list
  // still holds the one it started with.
  EXPECT_EQ(app.kit_keys->size(), 1u);
}

TEST_F(KeysFile, ReloadReportsProblemsAndKeepsWhatWasInstalled) {
  keys::KeyApp app;
  write("keys.json", one_section("global", R"("a": "nope")"));
  keys::reload(app);
  // The error goes into a file of its own, ending in a newline, and keys.json stays untouched.
  EXPECT_EQ(read("keys.error"), "keys.json was not applied: global.a: unknown action \"nope\"\n");
  EXPECT_EQ(app.keymap.bindings.size(), 2u);  // nothing was installed yet: the fixed two

  write("keys.json", one_section("global", R"("a": "tab.new")"));
  keys::reload(app);
  // A reload that succeeds removes the error left by the one before.
  EXPECT_FALSE(exists("keys.error"));
  // One binding from the file and the fixed two.
  EXPECT_EQ(app.keymap.bindings.size(), 3u);

  write("keys.json", "{");
  keys::reload(app);
  EXPECT_TRUE(exists("keys.error"));
  // The count stays at 3 because a failed reload keeps the bindings of the last good one.
  EXPECT_EQ(app.keymap.bindings.size(), 3u);
}

TEST_F(KeysFile, ListingShowsWhatIsBound) {
  std::vector<keys::ListingRow> rows = keys::listing();
  // The 58 shipped bindings and a last row for the fixed reset chord.
  ASSERT_EQ(rows.size(), 59u);
  EXPECT_EQ(rows.back(), (keys::ListingRow{"global", "ctrl-alt-shift-escape", "app.reset"}));
  EXPECT_EQ(rows.front(), (keys::ListingRow{"global", "ctrl-1", "space.select:1"}));
  EXPECT_FALSE(exists("keys.json"));  // listing never writes

  write("keys.json", "{ not json");
  // A file that is no JSON is listed as the shipped table, so the rows equal those shown without a
  // file.
  EXPECT_EQ(keys::listing(), rows);

  write("keys.json", R"({"elsewhere": {"a": "project.new", "b": "gone.verb",
                          "c": {"command": "pane.split", "args": {"direction": "right"}}}})");
  // The listing is more lenient than load: an unknown section is shown under its own name. Old
  // command names appear in their current form, the verb of a removed mod is left out, and an
  // object is printed as compact JSON. The reset row still comes last.
  EXPECT_EQ(keys::listing(), (std::vector<keys::ListingRow>{
                                 {"elsewhere", "a", "space.new"},
                                 {"elsewhere", "c", R"({"command":"pane.split","args":{"direction":"right"}})"},
                                 {"global", "ctrl-alt-shift-escape", "app.reset"}}));
}

}  // namespace
