// Sequences and the actions they raise, through the whole write path.
#include <gtest/gtest.h>

#include "tests/terminal/recorder.h"

namespace {

using terminal_test::run;
using Lines = std::vector<std::string>;

struct StreamCase {
  std::string input;
  Lines expected;
};

void expect_stream_cases(const std::vector<StreamCase>& cases) {
  for (const StreamCase& c : cases) {
    EXPECT_EQ(run(c.input), c.expected) << "input: " << terminal_test::escape_bytes(c.input);
  }
}

std::string stream_csi_with_params(int count) {
  std::string s = "\x1b[";
  for (int i = 1; i <= count; ++i) s += (i > 1 ? ";" : "") + std::to_string(i);
  return s + "m";
}

TEST(Stream, TextRunsAndControls) {
  expect_stream_cases({
      {"hello", {"text hello"}},
      {"a\r\nb", {"text a", "carriage_return", "linefeed", "text b"}},
      {"\x7f", {"text \\x7f"}},  // DEL in ground is printed
      {"x\x07y\x08\t\x0b\x0c", {"text x", "bell", "text y", "backspace", "horizontal_tab 1", "linefeed", "linefeed"}},
      {"\x0e\x0f", {"invoke_charset gl g1 locking", "invoke_charset gl g0 locking"}},
      {"\x05", {"enquiry"}},
      {"\x00\x01\x02\x03\x18\x1a", {}},  // nothing, or logged and ignored
      {"\xc2\x85", {}},                  // a decoded C1 control is ignored
      {"a\xc2\x85" "b", {"text ab"}},
      {"\x9b" "1m", {"text \xef\xbf\xbd" "1m"}},  // a raw 8-bit CSI in ground is invalid UTF-8
      {"\xe2\x82\xac\xf0\x9f\x98\x80", {"text \xe2\x82\xac\xf0\x9f\x98\x80"}},
      {"\xe2\x82" "A", {"text \xef\xbf\xbd" "A"}},
  });
}

TEST(Stream, CsiParameters) {
  expect_stream_cases({
      {"\x1b[1;2H", {"cursor_pos 1 2"}},
      {"\x1b[H", {"cursor_pos 1 1"}},
      {"\x1b[;H", {"cursor_pos 0 1"}},
      {"\x1b[0;0H", {"cursor_pos 0 0"}},
      {"\x1b[1;2;3H", {}},            // more than two parameters
      {"\x1b[99999A", {"cursor_up 65535"}},
      {"\x1b[4:3m", {"sgr underline 3"}},
      {"\x1b[1:2H", {}},              // colons only for SGR
      {"\x1b[:1Hx", {"text x"}},      // colon first: ignored up to the final byte
      {"\x1b[1\x18" "A", {"text A"}},  // CAN aborts the sequence
      {"\x1b[1\x0d" "A", {"carriage_return", "cursor_up 1"}},  // C0 inside CSI executes
      {"\x1b[1\x84" "A", {"index", "text A"}},  // a raw C1 byte aborts and executes
      {"\x1b[?1$p", {"request_mode ?1"}},
      {"\x1b[1 $ !p", {}},           // a fifth intermediate is dropped, the rest dispatches
      {"\x9b", {"text \xef\xbf\xbd"}},
      {"\x1b\x9b" "5A", {"cursor_up 5"}},  // outside ground a raw CSI introducer starts CSI
  });

  // 24 parameters dispatch, 25 are dropped whole and the parser is back in ground.
  Lines sgr24 = run(stream_csi_with_params(24));
  EXPECT_EQ(sgr24.size(), 24u);
  EXPECT_EQ(run(stream_csi_with_params(25) + "x"), (Lines{"text x"}));
}

TEST(Stream, EscapeSequences) {
  expect_stream_cases({
      {"\x1b(0\x1b)A\x1b*B\x1b+0",
       {"configure_charset g0 dec_special", "configure_charset g1 british", "configure_charset g2 ascii",
        "configure_charset g3 dec_special"}},
      {"\x1b-A", {}},  // 96-character designators are not supported
      {"\x1b(\x1b" "0", {}},
      {"\x1b" "7\x1b" "8\x1b#8", {"save_cursor", "restore_cursor", "decaln"}},
      {"\x1b#7", {}},
      {"\x1b=\x1b>", {"set_mode ?66", "reset_mode ?66"}},
      {"\x1b" "D\x1b" "E\x1bH\x1bM", {"index", "next_line", "tab_set", "reverse_index"}},
      {"\x1bN\x1bO\x1bn\x1bo",
       {"invoke_charset gl g2 single", "invoke_charset gl g3 single", "invoke_charset gl g2 locking",
        "invoke_charset gl g3 locking"}},
      {"\x1b~\x1b}\x1b|", {"invoke_charset gr g1 locking", "invoke_charset gr g2 locking", "invoke_charset gr g3 locking"}},
      {"\x1bV\x1bW", {"protected_mode iso", "protected_mode off"}},
      {"\x1bZ\x1b" "c", {"device_attributes primary", "full_reset"}},
      {"\x1b\\", {}},
      {"\x1b#D", {}},  // intermediates where none are allowed
      {"\x1b" "a", {}},
      {"\x1b\x7f" "D", {"index"}},        // DEL inside ESC is ignored
      {"\x1b\x0d" "D", {"carriage_return", "index"}},
  });
}

TEST(Stream, RawC1ControlsOutsideGround) {
  // Outside ground a raw C1 byte is executed as ESC and the byte minus 0x40.
  expect_stream_cases({
      {"\x1b\x84", {"index"}},
      {"\x1b\x85", {"next_line"}},
      {"\x1b\x88", {"tab_set"}},
      {"\x1b\x8d", {"reverse_index"}},
      {"\x1b\x8e", {"invoke_charset gl g2 single"}},
      {"\x1b\x96", {"protected_mode iso"}},
      {"\x1b\x97", {"protected_mode off"}},
      {"\x1b\x9a", {"device_attributes primary"}},
      {"\x1b\x9c" "a", {"text a"}},  // ST alone
  });
}

TEST(Stream, CsiDispatchTable) {
  expect_stream_cases({
      {"\x1b[@\x1b[0@\x1b[5@", {"insert_blanks 1", "insert_blanks 1", "insert_blanks 5"}},
      {"\x1b[5A\x1b[5k\x1b[5F", {"cursor_up 5", "cursor_up 5", "cursor_up 5 cr"}},
      {"\x1b[0A", {"cursor_up 0"}},
      {"\x1b[B\x1b[3C\x1b[2D\x1b[j", {"cursor_down 1", "cursor_right 3", "cursor_left 2", "cursor_left 1"}},
      {"\x1b[2E", {"cursor_down 2", "carriage_return"}},
      {"\x1b[7G\x1b[7`\x1b[3a", {"cursor_col 7", "cursor_col 7", "cursor_col_relative 3"}},
      {"\x1b[4d\x1b[e", {"cursor_row 4", "cursor_row_relative 1"}},
      {"\x1b[5;6f", {"cursor_pos 5 6"}},
      {"\x1b[1;2A", {}},
      {"\x1b[>A", {}},
      {"\x1b[2I\x1b[Z", {"horizontal_tab 2", "horizontal_tab_back 1"}},
      {"\x1b[J\x1b[1J\x1b[2J\x1b[3J\x1b[22J", {"erase_display 0", "erase_display 1", "erase_display 2", "erase_display 3", "erase_display 22"}},
      {"\x1b[?2J", {"erase_display 2 protected"}},
      {"\x1b[4J\x1b[>J", {}},
      {"\x1b[K\x1b[?1K\x1b[3K\x1b[4K", {"erase_line 0", "erase_line 1 protected"}},
      {"\x1b[L\x1b[2M\x1b[3P\x1b[S\x1b[4T\x1b[X", {"insert_lines 1", "delete_lines 2", "delete_chars 3", "scroll_up 1", "scroll_down 4", "erase_chars 1"}},
      {"\x1b[W\x1b[0W\x1b[2W\x1b[5W\x1b[1W", {"tab_set", "tab_set", "tab_clear_current", "tab_clear_all"}},
      {"\x1b[?5W\x1b[?4W\x1b[?W", {"tab_reset"}},
      {"\x1b[3b", {"print_repeat 3"}},
      {"\x1b[c\x1b[0c\x1b[>c\x1b[=c\x1b[<c", {"device_attributes primary", "device_attributes primary", "device_attributes secondary", "device_attributes tertiary"}},
      {"\x1b[g\x1b[0g\x1b[3g\x1b[5g\x1b[256g", {"tab_clear_current", "tab_clear_current", "tab_clear_all"}},
      {"\x1b[4h\x1b[?4h", {"set_mode 4", "set_mode ?4"}},
      {"\x1b[?25;9999l", {"reset_mode ?25"}},
      {"\x1b[?1049;2004h", {"set_mode ?1049", "set_mode ?2004"}},
      {"\x1b[40000h\x1b[>1h", {}},
      {"\x1b[m", {"sgr unset"}},
      {"\x1b[0;1m", {"sgr unset", "sgr bold"}},
      {"\x1b[>4;2m\x1b[>4;1m\x1b[>m", {"modify_key_format on", "modify_key_format off", "modify_key_format off"}},
      {"\x1b[>3m\x1b[>4;2;1m\x1b[=m", {}},
      {"\x1b[5n\x1b[6n\x1b[7n\x1b[5;6n", {"device_status 5", "device_status 6"}},
      {"\x1b[?6n\x1b[?996n\x1b[?998n\x1b[?5n", {"device_status ?6", "device_status ?996", "device_status ?998"}},
      {"\x1b[>n\x1b[>4n", {"modify_key_format off", "modify_key_format off"}},
      {"\x1b[!p\x1b[1!p", {"decstr"}},
      {"\x1b[4$p\x1b[99$p\x1b[?2004$p\x1b[?9999$p\x1b[1;2$p",
       {"request_mode 4", "request_mode_unknown 99", "request_mode ?2004", "request_mode_unknown ?9999"}},
      {"\x1b[ q\x1b[6 q\x1b[7 q", {"cursor_style 0", "cursor_style 6"}},
      {"\x1b[\"q\x1b[1\"q\x1b[2\"q\x1b[3\"q", {"protected_mode off", "protected_mode dec", "protected_mode off"}},
      {"\x1b[>q\x1b[>0q", {"xtversion", "xtversion"}},
      {"\x1b[r\x1b[5r\x1b[2;9r\x1b[1;2;3r", {"top_and_bottom_margin 0 0", "top_and_bottom_margin 5 0", "top_and_bottom_margin 2 9"}},
      {"\x1b[?6;9999;7r", {"restore_mode ?6", "restore_mode ?7"}},
      {"\x1b[s\x1b[3s\x1b[3;9s\x1b[1;2;3s", {"left_and_right_margin_ambiguous", "left_and_right_margin 3 0", "left_and_right_margin 3 9"}},
      {"\x1b[>s\x1b[>0s\x1b[>1s\x1b[>2s", {"mouse_shift_capture false", "mouse_shift_capture false", "mouse_shift_capture true"}},
      {"\x1b[?1000s", {"save_mode ?1000"}},
      {"\x1b[u\x1b[?u", {"restore_cursor", "kitty_keyboard_query"}},
      {"\x1b[>u\x1b[>31u\x1b[>32u", {"kitty_keyboard_push 0", "kitty_keyboard_push 31"}},
      {"\x1b[<u\x1b[<0u\x1b[<9u", {"kitty_keyboard_pop 1", "kitty_keyboard_pop 0", "kitty_keyboard_pop 9"}},
      {"\x1b[=5u\x1b[=5;2u\x1b[=5;3u\x1b[=5;4u\x1b[=32u\x1b[=u",
       {"kitty_keyboard_set 5", "kitty_keyboard_set_or 5", "kitty_keyboard_set_not 5", "kitty_keyboard_set 0"}},
      {"\x1b[1;2;3;4;5;6*y\x1b[1;2;3;4;5;6;7*y", {"checksum_rect 1 2 3 4 5 6"}},
      {"\x1b[#y\x1b[33#y\x1b[1;2#y", {"checksum_extension 0", "checksum_extension 1"}},
      {"\x1b[0$}\x1b[1$}\x1b[2$}", {"active_status_display 0", "active_status_display 1"}},
      {"\x1b[1y\x1b[1~", {}},
  });
}

TEST(Stream, WindowOperations) {
  expect_stream_cases({
      {"\x1b[8;40;120t", {"resize_window 40 120"}},
      {"\x1b[8t\x1b[8;1;2;3t", {"resize_window 0 0"}},
      {"\x1b[14t\x1b[16t\x1b[18t\x1b[19t\x1b[21t", {"size_report 0", "size_report 1", "size_report 2", "size_report 3", "size_report 4"}},
      {"\x1b[16;1t", {}},
      {"\x1b[22;0t\x1b[23;2t\x1b[t\x1b[99t\x1b[?14t", {}},
  });
}

TEST(Stream, OscStrings) {
  expect_stream_cases({
      {"\x1b]0;hello\x07", {"window_title hello"}},
      {"\x1b]2;hi\x1b\\x", {"window_title hi", "text x"}},
      {"\x1b]2;\xe2\x82\xac\x9c\x07", {}},           // invalid UTF-8 title: ignored
      {"\x1b]2;\xc3\xa9t\xc3\xa9\x07", {"window_title \\xc3\\xa9t\\xc3\\xa9"}},
      {"\x1b]0\x07", {}},
      {"\x1b]0;a\x18" "b", {"text b"}},               // CAN cancels the string
      {"\x1b]0;a\x1a" "b", {"text b"}},
      {"\x1b]0;a\x01" "b\x07", {"window_title ab"}},  // other C0 bytes inside are dropped
      {"\x1b]04;x\x07\x1b]3;x\x07\x1b]1338;x\x07\x1b];x\x07", {}},
      {"\x9d" "0;x\x07", {"text \xef\xbf\xbd" "0;x", "bell"}},  // 8-bit OSC only outside ground
      {"\x1b\x9d" "0;x\x9c\x07", {}},  // 0x9C is payload, and a lone 0x9C is not UTF-8
  });
}

TEST(Stream, OscTitleWithUtf8PayloadKeepsHighBytes) {
  // Bytes 0x80..0xFF, 0x9C included, are payload; only BEL, ESC, CAN or SUB end the string.
  Lines lines = run("\x1b]2;a\x9c" "b\x07" "c");
  EXPECT_EQ(lines, (Lines{"text c"}));  // invalid UTF-8 (a lone 0x9C) fails the title check
  lines = run("\x1b]2;\xc2\x9c\x07");
  EXPECT_EQ(lines, (Lines{"window_title \\xc2\\x9c"}));
}

TEST(Stream, DcsStrings) {
  expect_stream_cases({
      {"\x1bP1$qm\x1b\\", {"dcs_hook $1q", "dcs_put m", "dcs_unhook"}},
      {"\x1bP+q544e\x07\x1b\\", {"dcs_hook +q", "dcs_put 5", "dcs_put 4", "dcs_put 4", "dcs_put e", "dcs_put \\x07", "dcs_unhook"}},
      {"\x1bPq\x18" "a", {"dcs_hook q", "dcs_unhook", "text a"}},  // CAN still unhooks
      {"\x1bP1:2qabc\x1b\\x", {"text x"}},  // a colon sends DCS to its ignore state
      {"\x1bPq\xc3\xa9\x7f\x1b\\", {"dcs_hook q", "dcs_put \\xc3", "dcs_put \\xa9", "dcs_unhook"}},
      {"\x1bP" + std::string(24, ';') + "q\x1b\\", {"dcs_unhook"}},  // 24 stored parameters: no hook
  });
}

TEST(Stream, ApcStrings) {
  expect_stream_cases({
      {"\x1b_Gabc\x1b\\", {"apc_start", "apc_put Gabc", "apc_end terminated"}},
      {"\x1b_Gabc\x9c", {"apc_start", "apc_put Gabc", "apc_end terminated"}},
      {"\x1b_ab\x85" "c", {"apc_start", "apc_put ab", "apc_end cancelled", "next_line", "text c"}},
      {"\x1b_ab\x18" "c", {"apc_start", "apc_put ab", "apc_end cancelled", "text c"}},
      // 0xE2 is dropped inside the string, 0x82 leaves it (ESC B without a charset slot), and
      // the stray 0xAC in ground is invalid UTF-8.
      {"\x1b_a\xe2\x82\xac" "b\x1b\\", {"apc_start", "apc_put a", "apc_end cancelled", "text \xef\xbf\xbd" "b"}},
      // 0x9E..0xFF are dropped and 0x98 (SOS) inside the string starts nothing new.
      {"\x1b_a\xff\xfe" "b\x98" "c\x1b\\", {"apc_start", "apc_put abc", "apc_end terminated"}},
      {"\x1bXsos\x1b\\\x1b^pm\x1b\\", {"apc_start", "apc_put sos", "apc_end terminated", "apc_start", "apc_put pm", "apc_end terminated"}},
  });
}

TEST(Stream, SplitWritesContinueSequences) {
  std::string input = "\x1b[1;2H";
  terminal_test::RecordingStream stream;
  for (char c : input) stream.feedSlice(std::string_view(&c, 1));
  EXPECT_EQ(stream.handler.take(), (Lines{"cursor_pos 1 2"}));

  // A UTF-8 sequence cut between writes is completed by the scalar decoder.
  stream.feedSlice(std::string_view("ab\xe2\x82"));
  stream.feedSlice(std::string_view("\xac" "c"));
  EXPECT_EQ(stream.handler.take(), (Lines{"text ab\xe2\x82\xac" "c"}));

  // A cut sequence followed by something that is not its continuation.
  stream.feedSlice(std::string_view("\xe2"));
  stream.feedSlice(std::string_view("\x1b[A"));
  EXPECT_EQ(stream.handler.take(), (Lines{"text \xef\xbf\xbd", "cursor_up 1"}));
}

TEST(Stream, LongInputCrossesPieces) {
  // A sequence and a multi-byte character across the 4096-byte piece boundary.
  std::string input(4095, 'a');
  input += "\xe2\x82\xac\x1b[5A";
  input += std::string(5000, 'b');
  input += "\x1b]2;" + std::string(2047, 't') + "\x07";
  Lines lines = run(input);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "text " + std::string(4095, 'a') + "\xe2\x82\xac");
  EXPECT_EQ(lines[1], "cursor_up 5");
  EXPECT_EQ(lines[2], "text " + std::string(5000, 'b'));
  EXPECT_EQ(lines[3], "window_title " + std::string(2047, 't'));
}

TEST(KittyKeyboardStack, PushPopAndSet) {
  terminal::stream::KittyKeyboardStack stack;
  stack.push(1);
  stack.push(3);
  EXPECT_EQ(stack.current(), 3);
  stack.set_or(4);
  EXPECT_EQ(stack.current(), 7);
  stack.set_not(2);
  EXPECT_EQ(stack.current(), 5);
  stack.pop(1);
  EXPECT_EQ(stack.current(), 1);
  stack.pop(0);
  EXPECT_EQ(stack.current(), 1);
  // Nine pushes wrap around the eight entries.
  for (uint8_t i = 1; i <= 9; ++i) stack.push(i);
  EXPECT_EQ(stack.current(), 9);
  stack.pop(9);  // more than 7 clears the whole stack
  EXPECT_EQ(stack.current(), 0);
  EXPECT_EQ(stack.flags, (std::array<uint8_t, 8>{}));
}

}  // namespace
