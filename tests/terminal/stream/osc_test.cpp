/*
 * Tests OSC string handling in two layers: the state machine that recognises the command number
 * and captures the body, and the payload parsers that turn the captured text into a Command. Most
 * tests go through osc_parse, which resets a parser, feeds it a body and ends it with a chosen
 * terminator; a null result means the string was dropped. The payload tests wrap that in yield,
 * which runs a body both ways of feeding and flattens the command to one line, so a table row is
 * simply a body and its expected text. Semantic prompt options, program status payloads and the
 * metadata iterator are also called directly, without a Parser.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "terminal/stream/osc.h"
#include "terminal/stream/osc_encoding.h"
#include "terminal/stream/osc_parsers.h"
#include "terminal/stream/osc_program_status.h"
#include "tests/terminal/recorder.h"

namespace {

using terminal::osc::Command;
using terminal::osc::Config;
using terminal::osc::Kind;
using terminal::osc::Parser;

// The span borrows the string's storage and copies nothing. Passing a temporary, as in
// feed(osc_bytes("7501;" + ...)), works because the temporary lives until the end of that full
// expression; a span kept in a variable would dangle.
std::span<const uint8_t> osc_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Feeds a body byte by byte or in one run (the two must agree) and ends it.
const Command* osc_parse(Parser& parser, std::string_view body, uint8_t terminator = 0x07, bool bulk = false) {
  // Resetting first lets one parser serve many bodies in a row, whatever state the previous one
  // left, including "invalid". Callers read the returned command before they parse the next body
  // with the same parser.
  parser.reset();
  if (bulk) {
    parser.feed(osc_bytes(body));
  } else {
    for (char c : body) parser.next(static_cast<uint8_t>(c));
  }
  // The terminator decides the outcome as well as ending the string: 0x07 (BEL) sets
  // terminated_by_bel, 0x1B (the ESC that begins ST) leaves it false, and 0x18 or 0x1A cancels the
  // string.
  return parser.end(terminator);
}

TEST(Osc, Titles) {
  Parser parser;
  for (bool bulk : {false, true}) {
    const Command* c = osc_parse(parser, "0;hello", 0x07, bulk);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, Kind::title_change);
    EXPECT_EQ(c->text, "hello");
    EXPECT_TRUE(c->terminated_by_bel);
    // The NUL lies one past the text and is not counted in its size, so this reads beyond the view
    // on purpose: the capture must leave a terminator there for users that need a C string.
    EXPECT_EQ(c->text.data()[c->text.size()], '\0');

    c = osc_parse(parser, "2;x;y", 0x1B, bulk);
    ASSERT_NE(c, nullptr);
    // Only the first ';' separates the number from the title; later ones belong to the text.
    EXPECT_EQ(c->text, "x;y");
    EXPECT_FALSE(c->terminated_by_bel);

    c = osc_parse(parser, "2;", 0x07, bulk);
    ASSERT_NE(c, nullptr);
    // An empty title is still a command, which differs from the null result for "0" below.
    EXPECT_EQ(c->text, "");

    EXPECT_EQ(osc_parse(parser, "0", 0x07, bulk), nullptr);  // no ';'
  }
}

TEST(Osc, FixedCaptureHoldsTitlesUpTo2047Bytes) {
  Parser parser;
  for (bool bulk : {false, true}) {
    const Command* c = osc_parse(parser, "2;" + std::string(2047, 'a'), 0x07, bulk);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text.size(), 2047u);
    // 2047 bytes of text and the closing NUL make 2048, so one more byte of text no longer fits.
    // The whole title is dropped rather than cut short.
    EXPECT_EQ(osc_parse(parser, "2;" + std::string(2048, 'a'), 0x07, bulk), nullptr);
    EXPECT_EQ(osc_parse(parser, "2;" + std::string(2049, 'a'), 0x07, bulk), nullptr);
    // The state is read after end(), so ending a string must leave the state in place until the
    // next reset.
    EXPECT_EQ(parser.state_name(), "invalid");
  }
}

TEST(Osc, CancelledStringsYieldNothing) {
  Parser parser;
  // The body is a valid title, so the null result can only come from the terminator: CAN (0x18)
  // here and SUB (0x1A) next.
  EXPECT_EQ(osc_parse(parser, "0;complete", 0x18), nullptr);
  EXPECT_EQ(osc_parse(parser, "0;complete", 0x1A), nullptr);
  parser.reset();
  EXPECT_EQ(parser.end(std::nullopt), nullptr);  // nothing seen
}

TEST(Osc, UnrecognisedNumbersAreDropped) {
  Parser parser;
  // The bodies fail at different points: "04" has a leading zero, "3" and "55" stop on a prefix of
  // 3008 and 5522, "1338" leaves the path of 1337 at its last digit, and "777x" has a complete
  // number followed by something other than ';'. The default Config gives null for these; the
  // unknown capture test below gets a command for 1338 by setting a limit.
  for (const char* body : {"04;x", "3;x", "1338;x", ";x", "", "23;x", "x", "6;x", "55", "777x"}) {
    EXPECT_EQ(osc_parse(parser, body), nullptr) << body;
  }
}

TEST(Osc, NumberRecognition) {
  Parser parser;
  // The expected state is named after the digits read so far, so a mere prefix such as "77" has a
  // state too. "120" is invalid because no recognised number continues "12" with a 0.
  struct Case {
    const char* body;
    const char* state;
  };
  for (const Case& c : std::vector<Case>{{"1", "1"}, {"11", "11"}, {"119", "119"}, {"3008", "3008"}, {"5522", "5522"},
                                         {"7501", "7501"}, {"1337", "1337"}, {"104", "104"}, {"77", "77"},
                                         {"777", "777"}, {"0", "0"}, {"00", "invalid"}, {"120", "invalid"},
                                         {"13378", "invalid"}, {"a", "invalid"}, {"", "start"}}) {
    parser.reset();
    // Neither a ';' nor a terminator is sent, so the state is seen while the number is still being
    // read.
    for (const char* p = c.body; *p; ++p) parser.next(static_cast<uint8_t>(*p));
    EXPECT_EQ(parser.state_name(), c.state) << c.body;
  }
}

TEST(Osc, UnknownCaptureKeepsTheTextUpToItsLimit) {
  Parser parser(Config{.unknown_capture_limit = 10});
  const Command* c = osc_parse(parser, "1338;abcdefghij");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, Kind::unknown_command);
  // The limit counts the number and its ';' too: of the 15 bytes sent, the first 10 are "1338;"
  // and five letters. Unlike a title that is too long, the text is cut and flagged as truncated,
  // not dropped.
  EXPECT_EQ(c->text, "1338;abcde");
  EXPECT_TRUE(c->truncated);
  EXPECT_TRUE(c->terminated_by_bel);

  c = osc_parse(parser, "30", 0x1B);  // an incomplete prefix at the end
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, "30");
  EXPECT_FALSE(c->truncated);

  // With no digits at all the capture still starts at the first byte, so the ';' is kept.
  c = osc_parse(parser, ";x", 0x07, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, ";x");

  // A larger limit than the inline buffer grows on the heap.
  Parser big(Config{.unknown_capture_limit = 5000});
  c = osc_parse(big, "99999;" + std::string(6000, 'z'), 0x07, true);
  ASSERT_NE(c, nullptr);
  // The body is 6 + 6000 bytes, of which the first 5000 survive.
  EXPECT_EQ(c->text.size(), 5000u);
  EXPECT_TRUE(c->truncated);
}

TEST(Osc, GrowableCaptureForBulkCommands) {
  Parser parser;
  for (bool bulk : {false, true}) {
    parser.reset();
    // One MiB is far beyond the 2048 bytes of the fixed buffer, so this passes only if the capture
    // grows.
    std::string body = "52;c;" + std::string(1 << 20, 'A');
    if (bulk) {
      parser.feed(osc_bytes(body));
    } else {
      for (char c : body) parser.next(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(parser.state_name(), "52");
    // The capture starts after "52;", hence the 3 bytes less; the "c;" is part of the payload and
    // stays. The string is never ended here, so this looks at the live capture.
    EXPECT_EQ(parser.captured().size(), body.size() - 3);
  }

  // Over the 8 MiB limit the string is dropped.
  Parser small(Config{.growable_capture_limit = 4096});
  small.reset();
  // "7501;" does not count towards the limit, so 4096 payload bytes fill it exactly and the state
  // is still good. The single byte sent next is the 4097th and turns it invalid.
  small.feed(osc_bytes("7501;" + std::string(4096, 's')));
  EXPECT_EQ(small.state_name(), "7501");
  small.next('!');
  EXPECT_EQ(small.state_name(), "invalid");

  // Without an allocator the fixed buffer is used, so a long payload is dropped at 2048 bytes.
  Parser fixed(Config{.has_allocator = false});
  fixed.reset();
  fixed.feed(osc_bytes("52;" + std::string(2049, 'A')));
  EXPECT_EQ(fixed.state_name(), "invalid");
}

// Command 52 falls back to the fixed buffer without an allocator, but command 4 is refused
// outright, even with a payload as short as this one.
TEST(Osc, ColourCommandsNeedAnAllocator) {
  Parser parser(Config{.has_allocator = false});
  parser.reset();
  parser.feed(osc_bytes("4;1;red"));
  EXPECT_EQ(parser.state_name(), "invalid");
  EXPECT_EQ(parser.end(0x07), nullptr);
}

TEST(Osc, ResetStartsOver) {
  Parser parser;
  parser.reset();
  parser.feed(osc_bytes("52;abc"));
  // The reset comes in the middle of a capture, so it must clear both the state and the bytes
  // already collected.
  parser.reset();
  EXPECT_EQ(parser.state_name(), "start");
  EXPECT_TRUE(parser.captured().empty());
  const Command* c = osc_parse(parser, "0;again");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, "again");
}

}  // namespace

// Payload parsers: what each body yields, as one line ("none" when the string is dropped).
// Every body is parsed byte by byte and in one run, which must agree.
namespace osc_payloads {

// The default terminator is ESC, unlike in osc_parse, because describe appends " bel" to some
// lines when BEL ended the string; the few tests of that suffix pass 0x07 themselves.
std::string yield(std::string_view body, uint8_t terminator = 0x1B) {
  Parser parser;
  std::string results[2];
  for (bool bulk : {false, true}) {
    const Command* c = osc_parse(parser, body, terminator, bulk);
    // The bool is the index: 0 holds the byte by byte result and 1 the bulk one. Each is turned
    // into a string at once, before the parser is reset for the second run or destroyed.
    results[bulk] = c ? terminal_test::describe(*c) : "none";
  }
  // EXPECT is needed here, since gtest's ASSERT macros return without a value and so work only in
  // void functions. On a mismatch the byte by byte result is still returned and compared.
  EXPECT_EQ(results[0], results[1]) << body;
  return results[0];
}

struct Case {
  std::string body;
  std::string yields;
};

void expect_yields(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(yield(c.body), c.yields) << c.body;
}

// Hyperlink options are ':' separated and end at the first ';'; the rest is the URI, so "8;;u;v"
// keeps its second ';'. The last id wins, but an item without '=' stops the scan, so "foo:id=x"
// gives no id. Context ids must be 1 to 64 bytes long and may not hold a tab. A trailing space in
// an expected line stands before an empty field.
TEST(OscPayloads, WorkingDirectoryHyperlinksAndContextSignals) {
  expect_yields({
      {"7;file://host/tmp/a b", "working_directory file://host/tmp/a b"},
      {"7;", "working_directory "},
      {"7", "none"},
      {"8;;u", "link_start u"},
      {"8;id=x;u", "link_start u id=x"},
      {"8;id=x:id=y;u", "link_start u id=y"},
      {"8;id=;u", "link_start u"},
      {"8;;", "link_end"},
      {"8;id=x;", "none"},                  // ending a link names none
      {"8;foo;u", "link_start u"},          // an item without '=' ends the options
      {"8;foo:id=x;u", "link_start u"},
      {"8;;u;v", "link_start u;v"},
      {"8;a=b:id=x;http://e.com/?q=1", "link_start http://e.com/?q=1 id=x"},
      {"8;u", "none"},
      {"3008;start=abc;x=1", "context_signal start abc x=1"},
      {"3008;end=abc", "context_signal end abc "},
      {"3008;start=", "none"},
      {"3008;start=;x", "none"},
      {"3008;begin=abc", "none"},
      {"3008;", "none"},
      {"3008;start=" + std::string(64, 'i'), "context_signal start " + std::string(64, 'i') + " "},
      {"3008;start=" + std::string(65, 'i'), "none"},
      {"3008;start=a\tb", "none"},
  });
}

// The mark letter must be followed by ';' or the end, so "AB" is dropped. L takes no options and
// is dropped when it has some, while the options of other marks are passed on unparsed.
TEST(OscPayloads, SemanticPrompts) {
  expect_yields({
      {"133;A", "prompt_mark 1 "},
      {"133;A;k=c;aid=1", "prompt_mark 1 k=c;aid=1"},
      {"133;L", "prompt_mark 0 "},
      {"133;N", "prompt_mark 2 "},
      {"133;P;k=i", "prompt_mark 3 k=i"},
      {"133;B", "prompt_mark 4 "},
      {"133;I", "prompt_mark 5 "},
      {"133;C;cmdline=ls", "prompt_mark 6 cmdline=ls"},
      {"133;D;0", "prompt_mark 7 0"},
      {"133;L;x", "none"},
      {"133;AB", "none"},
      {"133;Q", "none"},
      {"133;", "none"},
      {"133", "none"},
  });
}

TEST(OscPayloads, SemanticPromptOptions) {
  namespace sp = terminal::osc::parsers::semantic_prompt;
  using terminal::osc::PromptKind;
  struct KindCase {
    const char* options;
    std::optional<PromptKind> kind;
  };
  // The first k decides, so "k=s;k=i" is secondary, the reverse of the hyperlink id. The value
  // must be exactly one known letter and the key exactly "k".
  for (const KindCase& c : std::vector<KindCase>{{"k=c", PromptKind::continuation}, {"k=i", PromptKind::initial},
                                                 {"aid=1;k=r", PromptKind::right}, {"k=s;k=i", PromptKind::secondary},
                                                 {"k=cc", std::nullopt}, {"k=z", std::nullopt},
                                                 {"k", std::nullopt}, {"kk=c", std::nullopt}, {"", std::nullopt}}) {
    EXPECT_EQ(sp::readOption(c.options), c.kind) << c.options;
  }

  struct LineCase {
    std::string options;
    std::string line;
  };
  // Plain cmdline values use shell quoting and cmdline_url uses percent encoding. A value that
  // cannot be decoded in full gives an empty line, never the part before the error, so failure and
  // an empty command look alike.
  for (const LineCase& c : std::vector<LineCase>{
           {"cmdline=$'ls\\tx'", "ls\tx"},
           {"cmdline='a b'", "a b"},
           {"cmdline=a\\qb", ""},              // an escape the shell does not write
           {"cmdline=a\\", ""},                // a backslash at the end
           {"cmdline=a\\ b\\\\c\\$d\\'e\\\"f", "a b\\c$d'e\"f"},
           {"cmdline=\\e\\n\\r\\v", "\x1b\n\r\v"},
           {"cmdline=$'", ""},                 // an opener alone
           {"cmdline='", ""},
           {"cmdline='abc", ""},
           {"cmdline=$'abc", ""},
           {"cmdline=''", ""},
           {"cmdline_url=ls%20-la", "ls -la"},
           {"cmdline_url=%2", ""},
           {"cmdline_url=%2g", ""},
           {"cmdline_url=a%2Fb%2fc", "a/b/c"},
           {"aid=3;cmdline=make;cmdline_url=x", "make"},
           {"cmdline_url=x;cmdline=make", "make"},  // cmdline is looked for first
           {"aid=3", ""},
           {"cmdline=", ""},
       }) {
    // Decoding only shrinks the text: an escape of two bytes or a %XX of three becomes one. A
    // buffer as long as the options is therefore large enough.
    std::string out(c.options.size(), '\0');
    // command_line writes to the buffer and returns the length. Arguments are evaluated before the
    // string constructor runs, so the copy sees the decoded bytes.
    EXPECT_EQ(std::string(out.data(), sp::command_line(c.options, out.data())), c.line) << c.options;
  }

  struct ExitCase {
    const char* options;
    std::optional<int32_t> code;
  };
  // The code is the text before the first ';', with at most one sign, and must fit in 32 signed
  // bits: 2147483648 is one too many, while -2147483648 is just in range.
  for (const ExitCase& c : std::vector<ExitCase>{{"0", 0}, {"-1;err=boom", -1}, {"+7", 7}, {"x", std::nullopt},
                                                 {"", std::nullopt}, {"2147483648", std::nullopt},
                                                 {"-2147483648", INT32_MIN}, {"+-1", std::nullopt},
                                                 {"-", std::nullopt}, {"1x", std::nullopt}}) {
    EXPECT_EQ(sp::exit_code(c.options), c.code) << c.options;
  }
  EXPECT_EQ(sp::option("-1;err=boom", "err"), "boom");
  // Keys are compared whole, so "error" does not answer for "err".
  EXPECT_EQ(sp::option("0;error=x", "err"), std::nullopt);
}

// An empty selector means c, and a selector of two letters is refused. The data is passed on as
// written, without decoding, which is why unpadded Base64 and "?" come through unchanged.
TEST(OscPayloads, Clipboard) {
  expect_yields({
      {"52;c;aGVsbG8=", "clipboard_data c aGVsbG8="},
      {"52;;aGVsbG8=", "clipboard_data c aGVsbG8="},
      {"52;p;aGVsbG8", "clipboard_data p aGVsbG8"},
      {"52;q;aGVsbG8=", "clipboard_data q aGVsbG8="},
      {"52;c;", "clipboard_data c "},
      {"52;c;?", "clipboard_data c ?"},
      {"52;c", "none"},
      {"52;cs;aGVsbG8=", "none"},
      {"52;", "none"},
      {"52", "none"},
      {"5522;type=read;dGV4dA==", "kitty_clipboard type=read;dGV4dA=="},
      {"5522;type=write", "kitty_clipboard type=write"},
      {"5522;a;b;c", "kitty_clipboard a;b;c"},
      {"72;t=a", "kitty_dnd t=a"},
      {"72", "none"},
  });
  // A megabyte of clipboard data is captured whole.
  const std::string big(1 << 20, 'A');
  EXPECT_EQ(yield("52;c;" + big), "clipboard_data c " + big);
}

// A number after "9;" picks a subcommand only if its form is right; otherwise the whole text
// becomes a notification, as with "9;4;9". A pause of 20000 fits 16 bits and is capped at 10000,
// but 99999 does not fit and falls back to 100. Progress state 1 without a value means 0, state 2
// without one reports none, and states 0 and 3 ignore it.
TEST(OscPayloads, Notifications) {
  expect_yields({
      {"9;hello", "desktop_notification |hello"},
      {"9;", "desktop_notification |"},
      {"9", "none"},
      {"9;1;250", "pause_request 250"},
      {"9;1;99999", "pause_request 100"},  // over 16 bits: unreadable
      {"9;1;20000", "pause_request 10000"},
      {"9;1;", "pause_request 100"},
      {"9;1", "desktop_notification |1"},
      {"9;10", "emulation_mode on on"},
      {"9;10;0", "emulation_mode off off"},
      {"9;10;2", "emulation_mode - off"},
      {"9;10;3", "emulation_mode - on"},
      {"9;10;4", "desktop_notification |10;4"},
      {"9;10x", "desktop_notification |10x"},
      {"9;11;note", "console_comment note"},
      {"9;12", "prompt_mark 1 "},
      {"9;12;x", "prompt_mark 1 "},
      {"9;2;box", "message_box box"},
      {"9;2", "desktop_notification |2"},
      {"9;3;", "tab_title"},
      {"9;3;tab", "tab_title tab"},
      {"9;4;1;50", "progress_report 1 50"},
      {"9;4;1;150", "progress_report 1 100"},
      {"9;4;1;x", "progress_report 1"},
      {"9;4;1", "progress_report 1 0"},
      {"9;4;2", "progress_report 2"},
      {"9;4;2;30", "progress_report 2 30"},
      {"9;4;4;10", "progress_report 4 10"},
      {"9;4;3;50", "progress_report 3"},
      {"9;4;0;50", "progress_report 0"},
      {"9;4;9", "desktop_notification |4;9"},
      {"9;4;x", "desktop_notification |4;x"},
      {"9;4", "desktop_notification |4"},
      {"9;5", "wait_for_input"},
      {"9;6;m", "gui_macro m"},
      {"9;7;p", "run_process p"},
      {"9;8;v", "print_env_var v"},
      {"9;9;/tmp", "working_directory /tmp"},
      {"777;notify;Build;done", "desktop_notification Build|done"},
      {"777;notify;Build;done;really", "desktop_notification Build|done;really"},
      {"777;notify;Build", "none"},
      {"777;foo;bar;baz", "none"},
      {"777;notify", "none"},
      {"99;;hi", "kitty_notification ;hi"},
      {"99;i=1:e=0;aGk=", "kitty_notification i=1:e=0;aGk="},
      {"99;hi", "none"},
      {"99;;a\x1b" "b", "none"},
      {"99;;a\xc2\x9b" "b", "none"},  // C1 CSI encoded in UTF-8
      {"99;;\xff", "none"},
  });
  // Base64 payloads (e=1) may be twice as long.
  const std::string k4(4096, 'a');
  EXPECT_EQ(yield("99;e=1;" + k4), "kitty_notification e=1;" + k4);
  // Spaces around the key and value are ignored when looking for e=1, but the metadata is reported
  // with them.
  EXPECT_EQ(yield("99; e = 1 ;" + k4), "kitty_notification  e = 1 ;" + k4);
  // 4096 bytes are over the plain limit of 2048 and pass only with e=1.
  EXPECT_EQ(yield("99;e=0;" + k4), "none");
  EXPECT_EQ(yield("99;e=1;" + k4 + "a"), "none");
  EXPECT_EQ(yield("99;;" + std::string(2048, 'a')), "kitty_notification ;" + std::string(2048, 'a'));
  EXPECT_EQ(yield("99;;" + std::string(2049, 'a')), "none");
}

// 1337 keys ignore case, and Copy needs a ':' before its data. In text sizing, a value out of
// range leaves that field at its default without spoiling the others: "n=15:d=16:v=2:h=3" keeps n
// and v, while d and h stay 0.
TEST(OscPayloads, Iterm2TextSizingPointersAndIcons) {
  expect_yields({
      {"1337;CurrentDir=/tmp", "working_directory /tmp"},
      {"1337;currentdir=/tmp", "working_directory /tmp"},
      {"1337;CurrentDir=", "none"},
      {"1337;CurrentDir", "none"},
      {"1337;Copy=:aGk=", "clipboard_data c aGk="},
      {"1337;Copy=aGk=", "none"},
      {"1337;Copy=:?", "none"},
      {"1337;Copy=:", "none"},
      {"1337;SetMark", "none"},
      {"1337;Unknown=1", "none"},
      {"66;s=2:w=3;x", "text_sizing s=2 w=3 n=0 d=0 v=0 h=0 x"},
      {"66;s=0;x", "text_sizing s=1 w=0 n=0 d=0 v=0 h=0 x"},
      {"66;q=1;x", "text_sizing s=1 w=0 n=0 d=0 v=0 h=0 x"},
      {"66;n=15:d=16:v=2:h=3;x", "text_sizing s=1 w=0 n=15 d=0 v=2 h=0 x"},
      {"66;;x", "text_sizing s=1 w=0 n=0 d=0 v=0 h=0 x"},
      {"66;s=2", "none"},
      {"66;;a\x7f", "none"},
      {"22;pointer", "pointer_shape pointer"},
      {"22;", "pointer_shape "},
      {"1;icon", "icon_change icon"},
  });
  EXPECT_EQ(yield("66;;" + std::string(4096, 'x')).size(), std::string("text_sizing s=1 w=0 n=0 d=0 v=0 h=0 ").size() + 4096);
  EXPECT_EQ(yield("66;;" + std::string(4097, 'x')), "none");
}

// Command 4 takes pairs of index and colour. Indexes 256 to 260 are the special colours, so 260 is
// s4, and a bad index or colour ends the list but keeps the earlier pairs. For 10 to 19, each
// further value moves to the next number and anything past 19 is dropped. In 104 a bad index is
// only skipped, and if none is usable the whole palette is reset, as "104;x" shows.
TEST(OscPayloads, XtermColours) {
  expect_yields({
      {"4;1;#ff0000;2;?", "color_operation 4: set p1 #ff0000 query p2"},
      {"4;1;#ff0000;2;bogus;3;?", "color_operation 4: set p1 #ff0000"},
      {"4;1;red;;2;?", "color_operation 4: set p1 #ff0000 query p2"},  // empty pieces are skipped
      {"4;256;#ff0000;260;?", "color_operation 4: set s0 #ff0000 query s4"},
      {"4;261;?;1;?", "color_operation 4:"},
      {"4;512;?", "color_operation 4:"},
      {"4;1", "color_operation 4:"},
      {"4;x;?", "color_operation 4:"},
      {"4", "color_operation 4:"},
      {"5;0;?;4;#000", "color_operation 5: query s0 set s4 #000000"},
      {"5;5;?", "color_operation 5:"},
      {"10;?", "color_operation 10: query d10"},
      {"10;?;?", "color_operation 10: query d10 query d11"},
      {"10;?;?;?;?;?;?;?;?;?;?;?",
       "color_operation 10: query d10 query d11 query d12 query d13 query d14 query d15 query d16 query d17 query d18 "
       "query d19"},
      {"19;?;?", "color_operation 19: query d19"},
      {"11;rgb:ffff/0/0;bogus;?", "color_operation 11: set d11 #ff0000"},
      {"12;red", "color_operation 12: set d12 #ff0000"},
      {"104", "color_operation 104: reset_palette"},
      {"104;", "color_operation 104: reset_palette"},
      {"104;1;2", "color_operation 104: reset p1 reset p2"},
      {"104;x", "color_operation 104: reset_palette"},
      {"104;1;x;257", "color_operation 104: reset p1 reset s1"},
      {"105", "color_operation 105: reset_special"},
      {"105;3;9", "color_operation 105: reset s3"},
      {"110", "color_operation 110: reset d10"},
      {"110;;", "color_operation 110: reset d10"},
      {"110;1", "color_operation 110:"},
      {"112", "color_operation 112: reset d12"},
      {"119", "color_operation 119: reset d19"},
  });
  EXPECT_EQ(yield("4;1;?", 0x07), "color_operation 4: query p1 bel");

  // Many requests spill past the inline ones.
  std::string body = "4";
  std::string yields = "color_operation 4:";
  // Builds 40 queries, "4;0;?;1;?" and so on, to be returned complete and in order.
  for (int i = 0; i < 40; ++i) {
    body += ";" + std::to_string(i) + ";?";
    yields += " query p" + std::to_string(i);
  }
  EXPECT_EQ(yield(body), yields);
}

// "?" queries, an empty or absent value resets, and anything else must be a colour. Keys are case
// sensitive. Unlike command 4, a bad item is skipped and the later ones still count, so
// "1=nocolor;2=?" yields the query of 2.
TEST(OscPayloads, KittyColours) {
  expect_yields({
      {"21;foreground=?;1=?", "kitty_color_request: query foreground query 1"},
      {"21;background=#ff0000;cursor=;255", "kitty_color_request: set background #ff0000 reset cursor reset 255"},
      {"21;selection_background= red ", "kitty_color_request: set selection_background #ff0000"},
      {"21;second_transparent_background=?", "kitty_color_request: query second_transparent_background"},
      {"21;Foreground=?;256=?;=?;x=1;fg=?;1=nocolor;2=?", "kitty_color_request: query 2"},
      {"21;;;", "kitty_color_request:"},
      {"21", "none"},
  });

  // 526 items are executed; a 527th (even an empty one) drops the command. Short items keep
  // the payload within the capture.
  std::string body = "21";
  // The remainder keeps each item to a ';' and one digit, 1052 bytes for the 526 items.
  for (int i = 0; i < 526; ++i) body += ";" + std::to_string(i % 10);
  // The 31 characters cover the prefix, the first reset and the start of the second, enough to
  // show that the list was run.
  EXPECT_EQ(yield(body).substr(0, 31), "kitty_color_request: reset 0 re");
  EXPECT_EQ(yield(body + ";"), "none");
  EXPECT_EQ(yield(body + ";1"), "none");
  // Skipped items do not count.
  EXPECT_NE(yield(body.substr(0, body.rfind(';')) + ";x;1"), "none");
}

TEST(OscPayloads, ProgramStatusCommands) {
  expect_yields({
      {"7501;state=working", "program_status 1 state=working"},
      {"7501;state=idle:state=done", "program_status 2 state=idle:state=done"},
      {"7501;?", "program_status query"},
      {"7501;state=paused", "none"},
      {"7501", "none"},
  });
  EXPECT_EQ(yield("7501;?", 0x07), "program_status query bel");
}

// The first line of the program status table below. A payload is "ok:<state>", "query", or
// the error's name.
std::string status_outcome(const std::string& payload) {
  namespace ps = terminal::osc::parsers::program_status;
  auto parsed = ps::parse(payload);
  if (!parsed) return ps::error_name(parsed.error());
  if (parsed->query) return "query";
  // The payload comes back exactly as sent, even where keys and values were trimmed for parsing,
  // as in " state = done ".
  EXPECT_EQ(parsed->payload, payload);
  return std::string("ok:") + ps::state_name(parsed->state);
}

std::string status_b64(size_t decoded_bytes) {
  std::string out;  // "QUJD" is "ABC"
  // Each group of 4 characters decodes to 3 bytes, so the count is rounded down to a multiple of
  // 3; callers pass such multiples and append a tail such as "QUI=" for the remainder.
  for (size_t i = 0; i < decoded_bytes / 3; ++i) out += "QUJD";
  return out;
}

TEST(OscPayloads, ProgramStatusValidation) {
  const std::string seg32(32, 'a');
  std::string eight_segments = seg32;
  for (int i = 0; i < 7; ++i) eight_segments += "/" + seg32;
  // Eight segments of 32 bytes and seven slashes make 263. The segment count and segment lengths
  // are each allowed on their own, so its TooLong below comes from the total length.
  ASSERT_EQ(eight_segments.size(), 263u);
  struct StatusCase {
    std::string payload;
    std::string outcome;
  };
  // For state the last usable value wins, whereas each id is checked. A title may hold 192 decoded
  // bytes and a msg 2048. In the two rows of x's, "state=done:" takes 11 bytes, so the payloads
  // are 4087 and 4088 bytes, on either side of the overall limit; the x's have no '=' and so are
  // passed over instead of failing as a long key.
  const StatusCase cases[] = {
      {"state=working", "ok:working"},
      {"state=idle", "ok:idle"},
      {"state=done", "ok:done"},
      {"state=blocked:kind=question", "ok:blocked"},
      {"state=error", "ok:error"},
      {"state=clear", "ok:clear"},
      {" state = done ", "ok:done"},
      {"\tstate\r=\nworking\f", "ok:working"},
      {"state=Working", "InvalidState"},
      {"state=paused", "InvalidState"},
      {"app=x", "InvalidState"},
      {"", "InvalidState"},
      {"state=idle:state=done", "ok:done"},
      {"state=idle:state=d!ne", "ok:idle"},  // a value outside the alphabet is passed over
      {"state=idle:state=", "ok:idle"},      // and so is an empty one
      {"state=d!ne", "InvalidState"},
      {"state=working:noequals", "ok:working"},
      {"state=working:unknownkey=1", "ok:working"},
      {"state=working:abcdefghijklmnopq=1", "TooLong"},  // a 17-byte key, even an unknown one
      {"abcdefghijklmnopq=1:state=working", "TooLong"},
      {"state=working: abcdefghijklmnop =1", "ok:working"},  // 16 bytes once trimmed
      {"state=working:id=a/b/c", "ok:working"},
      {"state=working:id=a//b", "InvalidId"},
      {"state=working:id=a/", "InvalidId"},
      {"state=working:id=/a", "InvalidId"},
      {"state=working:id=", "InvalidId"},
      {"state=working:id=a,b", "InvalidId"},
      {"state=working:id=a=b", "InvalidId"},
      {"state=working:id=a b", "ok:working"},  // outside the alphabet: as if absent
      {"state=working:id=" + eight_segments, "TooLong"},
      {"state=working:id=a/b/c/d/e/f/g/h", "ok:working"},
      {"state=working:id=a/b/c/d/e/f/g/h/i", "TooLong"},
      {"state=working:id=" + std::string(32, 'a'), "ok:working"},
      {"state=working:id=" + std::string(33, 'a'), "TooLong"},
      {"state=working:id=ok:id=a//b", "InvalidId"},  // every occurrence is checked
      {"state=working:app=" + std::string(32, 'a'), "ok:working"},
      {"state=working:app=" + std::string(33, 'a'), "TooLong"},
      {"state=working:title=" + status_b64(192), "ok:working"},
      {"state=working:title=" + status_b64(192) + "QQ", "TooLong"},  // 193 bytes
      {"state=working:title=" + status_b64(195), "TooLong"},         // 260 bytes encoded
      {"state=working:title=CUFC", "InvalidText"},                   // a TAB inside
      {"state=working:title=G0FC", "InvalidText"},                   // an ESC inside
      {"state=working:title=wphB", "InvalidText"},                   // U+0080
      {"state=working:title=/w==", "InvalidText"},                   // not UTF-8
      {"state=working:title=QUJDRA", "ok:working"},                  // unpadded, 6 characters: 4 bytes
      {"state=working:title=QUJDR", "InvalidText"},                  // unpadded, 5 characters
      {"state=working:title=QUI=", "ok:working"},
      {"state=working:title=QUI", "ok:working"},
      {"state=working:title=QU=", "InvalidText"},  // padded but not a multiple of 4
      {"state=working:title=QQ=A", "InvalidText"},
      {"state=working:title=", "ok:working"},
      {"state=working:title=CUFC:title=QUJD", "ok:working"},  // only the last title is decoded
      {"state=working:title=QUJD:title=CUFC", "InvalidText"},
      {"state=working:msg=" + status_b64(2046), "ok:working"},
      {"state=working:msg=" + status_b64(2046) + "QUI=", "ok:working"},  // 2,048 bytes
      {"state=working:msg=" + std::string(2733, 'A'), "TooLong"},
      {"state=working:msg=G0FC", "InvalidText"},
      {"state=done:" + std::string(4087 - 11, 'x'), "ok:done"},
      {"state=done:" + std::string(4088 - 11, 'x'), "SequenceTooLong"},
      {"?", "query"},
      {"?:state=done", "ok:done"},  // only "?" alone asks
  };
  for (const StatusCase& c : cases) EXPECT_EQ(status_outcome(c.payload), c.outcome) << c.payload.substr(0, 80);
}

TEST(OscPayloads, ProgramStatusTextDecoding) {
  namespace ps = terminal::osc::parsers::program_status;
  std::array<uint8_t, ps::max_decoded> out;
  auto text = ps::decodeText("aGVsbG8", out);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "hello");
  // The same buffer serves each call, so a result is compared before the next call can overwrite
  // it.
  EXPECT_EQ(*ps::decodeText("", out), "");
  EXPECT_EQ(ps::decodeText("4pyTIOKclA==", out).value(), "\u2713 \u2714");
  // 2736 characters would decode to 2052 bytes, over the 2048 allowed.
  EXPECT_EQ(ps::decodeText(std::string(2736, 'A'), out).error(), ps::StatusError::TooLong);

  using terminal::osc::kitty_metadata::ValueIterator;
  ValueIterator values(" id = a :id=b!:id=:x=1:id", "id");
  EXPECT_EQ(values.next(), "a");
  // The value "b!" is passed over because of the '!', so the second result is the empty one from
  // "id=". Telling an empty value from no value is what lets "id=" fail as InvalidId while an id
  // outside the alphabet counts as absent.
  EXPECT_EQ(values.next(), "");
  EXPECT_EQ(values.next(), std::nullopt);
}

}  // namespace osc_payloads
