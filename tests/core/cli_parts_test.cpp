// The command line's parts that need no server: tables for people, key names, detach keys.
#include <gtest/gtest.h>

#include "core/cli/keys.h"
#include "core/cli/table.h"
#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;
using namespace mirvo_core::cli;
namespace ke = terminal::input::key_encode;

TEST(CoreCliParts, TheTerminalTableShowsWhatAPersonLooksFor) {
  // Times are in milliseconds. The first record is 1,000,000 ms old, which is 16 min 40 s and
  // shows as 16m; the second is 3,600,000 ms old and shows as 1h.
  const int64_t now = 1'000'000'000;
  const std::vector<json::Value> records = {
      j(R"({"address":"t00000001","state":"live","argv":["claude","--resume","a b"],"cwd":"/home/me/src/app",
            "name":"agent","labels":{"mirvo.space":"s1","role":"x"},"cols":120,"rows":40,"created_ms":999000000,
            "status":{"state":"working"},"turn":3})"),
      j(R"({"address":"t00000002","state":"finished","argv":["make"],"cwd":"/srv","labels":{},"cols":80,"rows":24,
            "created_ms":996400000,"reason":"exited","exit_code":2,"status":null,"turn":0})"),
  };
  // The home folder is an argument, so the "~" does not depend on who runs the test. An argument
  // with a space is quoted so that the program column reads as a shell command, and a missing
  // name, a null status and empty labels each show as "-".
  const std::string table = terminal_table(records, now, "/home/me");
  EXPECT_EQ(table,
            "ADDRESS    NAME   PROGRAM                FOLDER     SIZE    STATE     STATUS   TURN  LABELS                 AGE\n"
            "t00000001  agent  claude --resume 'a b'  ~/src/app  120x40  live      working  3     mirvo.space=s1,role=x  16m\n"
            "t00000002  -      make                   /srv       80x24   exited 2  -        0     -                      1h\n")
      << table;
  EXPECT_EQ(terminal_table({}, now, "/home/me"), "no terminals\n");
  EXPECT_EQ(machine_table({}), "no machines\n");
}

TEST(CoreCliParts, StatesAndAges) {
  struct Case {
    const char* record;
    const char* state;
  };
  // The reason decides the text: a signal number is shown for a program that exited by it, but not
  // for one that was killed, and a record with neither code nor signal shows just its reason.
  const Case cases[] = {
      {R"({"state":"live"})", "live"},
      {R"({"state":"finished","reason":"exited","exit_code":0})", "exited 0"},
      {R"({"state":"finished","reason":"exited","signal":9})", "exited (signal 9)"},
      {R"({"state":"finished","reason":"killed","signal":1})", "killed"},
      {R"({"state":"finished","reason":"finished"})", "finished"},
  };
  for (const Case& c : cases) EXPECT_EQ(state_text(j(c.record)), c.state) << c.record;
  // A record stamped later than the clock counts as new. Ages are cut down to the whole unit,
  // never rounded up: 59,999 ms is still 59s, and 50 hours are 2d.
  EXPECT_EQ(age_text(-5), "0s");
  EXPECT_EQ(age_text(59'999), "59s");
  EXPECT_EQ(age_text(60'000), "1m");
  EXPECT_EQ(age_text(3 * 3600'000), "3h");
  EXPECT_EQ(age_text(50 * 3600'000), "2d");
}

TEST(CoreCliParts, KeyNamesEncodeAsTheModesAsk) {
  ke::Options legacy;
  legacy.option_as_alt = ke::OptionAsAlt::both;
  legacy.alt_escape_prefix = true;
  ke::Options application = legacy;
  application.cursor_keys_application = true;
  ke::Options kitty = legacy;
  // With this flag Ctrl-C is no longer the byte 0x03 but a sequence naming the key: 99 is the code
  // of "c", and 5 is 1 plus 4 for Ctrl.
  kitty.kitty_flags = ke::kitty_flag::disambiguate;
  struct Case {
    std::vector<std::string> keys;
    const ke::Options* options;
    std::string bytes;
  };
  // The bytes of a case's keys are joined in order with nothing between them. Application mode
  // changes the cursor keys' prefix from ESC [ to ESC O, and Alt puts an ESC before the character.
  const Case cases[] = {
      {{"enter"}, &legacy, "\r"},
      {{"ctrl-c", "ctrl-\\", "ctrl-a"}, &legacy, "\x03\x1c\x01"},
      {{"up", "down", "right", "left"}, &legacy, "\x1b[A\x1b[B\x1b[C\x1b[D"},
      {{"up"}, &application, "\x1bOA"},
      {{"alt-x", "shift-a", "x", "space"}, &legacy, "\x1bx" "A" "x "},
      {{"shift-tab", "tab", "escape", "backspace"}, &legacy, "\x1b[Z\t\x1b\x7f"},
      {{"f1", "f5", "pageup", "delete"}, &legacy, "\x1bOP\x1b[15~\x1b[5~\x1b[3~"},
      {{"ctrl-c"}, &kitty, "\x1b[99;5u"},
  };
  for (const Case& c : cases) {
    auto bytes = encode_keys(c.keys, *c.options);
    ASSERT_TRUE(bytes) << c.keys[0] << ": " << bytes.error();
    EXPECT_EQ(*bytes, c.bytes) << c.keys[0];
  }
  // An unknown modifier, a function key out of range, a misspelt name and a modifier without a key
  // are each refused; none is taken as plain text.
  for (const char* unknown : {"hyper-q", "f99", "enterr", "ctrl-"}) {
    const std::vector<std::string> keys = {unknown};
    EXPECT_FALSE(encode_keys(keys, legacy)) << unknown;
  }
}

TEST(CoreCliParts, DetachKeysAreCtrlAndOneCharacter) {
  // A detach key has two forms, as the terminal may send either, depending on its keyboard mode.
  // The control byte is the character's low five bits, 0x5c to 0x1c for the backslash; the kitty
  // form carries the full code, 92.
  const std::optional<DetachKey> standard = parse_detach_key("ctrl-\\");
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->byte, '\x1c');
  EXPECT_EQ(standard->kitty, "\x1b[92;5u");
  const std::optional<DetachKey> bracket = parse_detach_key("ctrl-]");
  ASSERT_TRUE(bracket);
  EXPECT_EQ(bracket->byte, '\x1d');
  const std::optional<DetachKey> letter = parse_detach_key("ctrl-q");
  ASSERT_TRUE(letter);
  EXPECT_EQ(letter->byte, '\x11');
  EXPECT_EQ(letter->kitty, "\x1b[113;5u");
  // Ctrl alone is accepted as the modifier, and a named key or a digit after it is refused.
  for (const char* refused : {"q", "alt-q", "ctrl-shift-q", "ctrl-enter", "ctrl-1", ""})
    EXPECT_FALSE(parse_detach_key(refused)) << refused;
}

}  // namespace
