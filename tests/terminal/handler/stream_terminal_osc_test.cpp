// The OSC commands through the stream and the handler: what each does to the terminal, which
// effects it raises and the exact bytes of every reply.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "terminal/handler/mouse_shape.h"
#include "terminal/simd/codepoint.h"
#include "terminal/stream/stream_log.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using terminal_test::Vt;
using Events = std::vector<std::string>;

// The URI of the hyperlink on a cell of the active area, or "" for none.
std::string osc_link_at(Vt& vt, uint16_t x, uint32_t y) {
  const terminal::PageList::Pin pin = terminal_test::active_pin(vt.t(), x, y);
  const terminal::page::Page& p = pin.page();
  const std::optional<uint16_t> id = p.lookup_hyperlink(pin.cell());
  if (!id) return "";
  const terminal::hyperlink::PageEntry& entry = p.hyperlink_set.get(p.memory, *id);
  return std::string(entry.uri.view(p.memory)) + (entry.explicit_id.len ? "#" + std::string(entry.explicit_id.view(p.memory)) : "");
}

TEST(StreamTerminalOsc, WorkingDirectory) {
  Vt vt(20, 3);
  vt.listen_all();
  vt.write("\x1b]7;file://host/tmp\x07");
  EXPECT_EQ(vt.t().working_dir, "file://host/tmp");
  vt.write("\x1b]9;9;/var\x1b\\");
  EXPECT_EQ(vt.t().working_dir, "/var");
  vt.write("\x1b]1337;CurrentDir=/srv\x07");
  EXPECT_EQ(vt.t().working_dir, "/srv");
  vt.write("\x1b]7;\x07");  // an empty one clears it
  EXPECT_EQ(vt.t().working_dir, "");
  EXPECT_EQ(vt.take_events(), (Events{"pwdChanged", "pwdChanged", "pwdChanged", "pwdChanged"}));
  EXPECT_EQ(vt.row(0), "");

  // Longer than 4,096 bytes (only an embedder can build one; the capture holds 2,047) is cut.
  const std::string long_dir(5000, 'd');
  terminal::osc::Command pwd;
  pwd.kind = terminal::osc::Kind::working_directory;
  pwd.text = long_dir;
  vt.handler().vt(terminal::stream::action::osc_command{pwd});
  EXPECT_EQ(vt.t().working_dir, std::string(4096, 'd'));
}

TEST(StreamTerminalOsc, Hyperlinks) {
  Vt vt(20, 3);
  vt.write("\x1b]8;;http://a\x1b\\ab\x1b]8;id=x;http://b\x07" "c\x1b]8;;\x1b\\d");
  EXPECT_EQ(vt.row(0), "abcd");
  EXPECT_EQ(osc_link_at(vt, 0, 0), "http://a");
  EXPECT_EQ(osc_link_at(vt, 1, 0), "http://a");
  EXPECT_EQ(osc_link_at(vt, 2, 0), "http://b#x");
  EXPECT_EQ(osc_link_at(vt, 3, 0), "");
  // A malformed link changes nothing: "id=x;" names a link but ends none.
  vt.write("\x1b]8;;http://c\x07" "e\x1b]8;id=x;\x07" "f");
  EXPECT_EQ(osc_link_at(vt, 5, 0), "http://c");
}

TEST(StreamTerminalOsc, SemanticPromptEvents) {
  Vt vt(30, 5);
  vt.listen_all();
  vt.write("\x1b]133;A;k=c\x07");
  // The mark reached the terminal first: the prompt row is marked.
  EXPECT_NE(terminal_test::active_row_record(vt.t(), 0).semantic_prompt(), terminal::page::SemanticPrompt::none);
  vt.write("\x1b]133;B\x07");
  vt.write("\x1b]133;C;cmdline=$'ls\\tx'\x07");
  vt.write("\x1b]133;D;-1;err=boom\x07");
  vt.write("\x1b]133;L\x07");
  vt.write("\x1b]133;P;k=zz\x07");
  vt.write("\x1b]133;C;cmdline_url=ls%20-la\x07");
  vt.write("\x1b]133;C;cmdline=a\\qb\x07");
  vt.write("\x1b]133;D\x07");
  vt.write("\x1b]9;12\x07");
  vt.write("\x1b]133;C;cmdline=" + std::string(600, 'x') + "\x07");
  EXPECT_EQ(vt.take_events(), (Events{
                                  "prompt 1 2 [] []",
                                  "prompt 2 0 [] []",
                                  "prompt 3 0 [ls\\x09x] []",
                                  "prompt 4 0 [] [boom] exit=-1",
                                  "prompt 1 0 [] []",
                                  "prompt 3 0 [ls -la] []",
                                  "prompt 3 0 [] []",
                                  "prompt 4 0 [] []",
                                  "prompt 1 0 [] []",
                                  "prompt 3 0 [" + std::string(600, 'x') + "] []",
                              }));
}

TEST(StreamTerminalOsc, PointerShapes) {
  Vt vt(10, 2);
  struct Case {
    const char* name;
    terminal::mouse::Shape shape;
  };
  using S = terminal::mouse::Shape;
  for (const Case& c : std::vector<Case>{{"pointer", S::pointer}, {"hand", S::pointer}, {"default", S::default_},
                                         {"nwse-resize", S::nwse_resize}, {"bottom_right_corner", S::se_resize},
                                         {"zoom-out", S::zoom_out}, {"xterm", S::text}}) {
    vt.t().pointer_shape = 0;
    vt.write(std::string("\x1b]22;") + c.name + "\x07");
    EXPECT_EQ(vt.t().pointer_shape, static_cast<uint32_t>(c.shape)) << c.name;
  }
  EXPECT_EQ(static_cast<uint32_t>(S::pointer), 3u);
  // Unknown names (case matters) keep the shape; an empty name is the text pointer.
  vt.write("\x1b]22;Pointer\x07");
  EXPECT_EQ(vt.t().pointer_shape, static_cast<uint32_t>(S::text));
  vt.write("\x1b]22;pointer\x07\x1b]22;\x07");
  EXPECT_EQ(vt.t().pointer_shape, 8u);
}

TEST(StreamTerminalOsc, ClipboardWrites) {
  Vt vt(10, 2);
  vt.listen_clipboard();
  struct Case {
    std::string sequence;
    Events events;
  };
  for (const Case& c : std::vector<Case>{
           {"\x1b]52;c;aGVsbG8=\x07", {"clipboardWrite 0 text/plain=hello"}},
           {"\x1b]52;;aGVsbG8=\x07", {"clipboardWrite 0 text/plain=hello"}},
           {"\x1b]52;p;aGVsbG8\x07", {"clipboardWrite 2 text/plain=hello"}},  // unpadded
           {"\x1b]52;s;aGk=\x07", {"clipboardWrite 1 text/plain=hi"}},
           {"\x1b]52;q;aGVsbG8=\x07", {"clipboardWrite 0 text/plain=hello"}},
           {"\x1b]52;0;aGVsbG8=\x07", {"clipboardWrite 0 text/plain=hello"}},
           {"\x1b]52;c;\x07", {"clipboardWrite 0"}},  // clears
           {"\x1b]52;c;AAEC\x07", {"clipboardWrite 0 text/plain=\\x00\\x01\\x02"}},
           {"\x1b]1337;Copy=:aGk=\x07", {"clipboardWrite 0 text/plain=hi"}},
           // Not base64, or not the length its padding says: nothing is written.
           {"\x1b]52;c;aGVsb\x07", {}},
           {"\x1b]52;c;aGVsbG8==\x07", {}},
           {"\x1b]52;c;aGV sbG8=\x07", {}},
           {"\x1b]52;c;aG=sbG8=\x07", {}},
           {"\x1b]52;c;a!Vs\x07", {}},
           {"\x1b]52;c;aGVsbG8\xc2\xa0\x07", {}},
           {"\x1b]52;c\x07", {}},
           {"\x1b]52;cs;aGVsbG8=\x07", {}},
       }) {
    vt.write(c.sequence);
    EXPECT_EQ(vt.take_events(), c.events) << terminal_test::escape_bytes(c.sequence);
  }
  EXPECT_EQ(vt.take_replies(), "");

  // Large data is decoded whole.
  const std::string data(300000, 'x');
  std::string encoded(terminal::simd::base64_encoded_length(data.size()), '\0');
  terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), encoded.data());
  vt.write("\x1b]52;c;" + encoded + "\x1b\\");
  EXPECT_EQ(vt.take_events(), (Events{"clipboardWrite 0 text/plain=" + data}));

  // Without the effect nothing happens.
  vt.handler().effects.clipboardWrite = nullptr;
  vt.write("\x1b]52;c;aGk=\x07");
  EXPECT_EQ(vt.take_events(), Events{});
}

TEST(StreamTerminalOsc, ClipboardReads) {
  Vt vt(10, 2);
  // Without a read effect nothing is answered.
  vt.write("\x1b]52;c;?\x07");
  EXPECT_EQ(vt.take_replies(), "");

  vt.listen_clipboard();
  using Entry = terminal::stream_terminal::ClipboardItem;
  using Result = terminal::stream_terminal::ClipboardReadReply::Result;
  vt.read_entries = {Entry{"image/png", "PNG"}, Entry{"text/plain;charset=utf-8", "hi"}};
  vt.write("\x1b]52;c;?\x07");
  EXPECT_EQ(vt.take_events(), (Events{"clipboardRead 0 text/plain"}));
  EXPECT_EQ(vt.take_replies(), "\x1b]52;c;aGk=\x07");
  vt.write("\x1b]52;p;?\x1b\\");
  EXPECT_EQ(vt.take_replies(), "\x1b]52;p;aGk=\x1b\\");
  vt.write("\x1b]52;;?\x07");
  EXPECT_EQ(vt.take_replies(), "\x1b]52;c;aGk=\x07");

  struct Case {
    int replies;
    Result status;
    std::vector<Entry> entries;
    std::string answer;
  };
  for (const Case& c : std::vector<Case>{
           {0, Result::data, {Entry{"text/plain", "hi"}}, "\x1b]52;s;\x07"},  // no answer: empty
           {2, Result::data, {Entry{"text/plain", "hi"}}, "\x1b]52;s;aGk=\x07"},  // the second answer is ignored
           {1, Result::denied, {Entry{"text/plain", "hi"}}, "\x1b]52;s;\x07"},                // a failure: empty
           {1, Result::data, {Entry{"image/png", "PNG"}}, "\x1b]52;s;\x07"},     // no text
           {1, Result::data, {Entry{"UTF8_STRING", "abc"}, Entry{"text/plain", "x"}}, "\x1b]52;s;YWJj\x07"},
           {1, Result::data, {Entry{"TEXT/PLAIN", "no"}, Entry{"STRING", "ok"}}, "\x1b]52;s;b2s=\x07"},
       }) {
    vt.read_replies = c.replies;
    vt.read_status = c.status;
    vt.read_entries = c.entries;
    vt.write("\x1b]52;s;?\x07");
    EXPECT_EQ(vt.take_replies(), c.answer) << c.replies << " " << static_cast<int>(c.status);
  }
  vt.take_events();

  // iTerm2's form does not read.
  vt.write("\x1b]1337;Copy=:?\x07");
  EXPECT_EQ(vt.take_events(), Events{});
  EXPECT_EQ(vt.take_replies(), "");
}

TEST(StreamTerminalOsc, TextMimeTypes) {
  for (const char* mime : {"TEXT", "STRING", "UTF8_STRING", "text/plain", "text/plain;charset=utf-8"}) {
    EXPECT_TRUE(terminal::clipboard::isTextMime(mime)) << mime;
  }
  for (const char* mime : {"text/plain;charset=UTF-8", "text/html", "text", "", "text/plain "}) {
    EXPECT_FALSE(terminal::clipboard::isTextMime(mime)) << mime;
  }
}

TEST(StreamTerminalOsc, PaletteQueriesAndChanges) {
  Vt vt(10, 2);
  struct Case {
    std::string sequence;
    std::string reply;
  };
  for (const Case& c : std::vector<Case>{
           {"\x1b]4;1;?\x07", "\x1b]4;1;rgb:cccc/6666/6666\x07"},
           {"\x1b]4;1;?\x1b\\", "\x1b]4;1;rgb:cccc/6666/6666\x1b\\"},
           {"\x1b]4;0;?;255;?\x07", "\x1b]4;0;rgb:1d1d/1f1f/2121\x07\x1b]4;255;rgb:eeee/eeee/eeee\x07"},
           {"\x1b]4;16;?;231;?;232;?\x07",
            "\x1b]4;16;rgb:0000/0000/0000\x07\x1b]4;231;rgb:ffff/ffff/ffff\x07\x1b]4;232;rgb:0808/0808/0808\x07"},
           {"\x1b]4;1;#ff0000;2;?\x07", "\x1b]4;2;rgb:b5b5/bdbd/6868\x07"},
           {"\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/0000/0000\x07"},
           {"\x1b]4;3;#00ff00;4;bogus;5;#0000ff\x07", ""},  // parsing stops at bogus
           {"\x1b]4;3;?;4;?;5;?\x07",
            "\x1b]4;3;rgb:0000/ffff/0000\x07\x1b]4;4;rgb:8181/a2a2/bebe\x07\x1b]4;5;rgb:b2b2/9494/bbbb\x07"},
           {"\x1b]4;256;#ff0000;260;?\x07", ""},  // special colours are not kept
           {"\x1b]5;0;?\x07", ""},
           {"\x1b]104;1;3\x07", ""},
           {"\x1b]4;1;?;3;?\x07", "\x1b]4;1;rgb:cccc/6666/6666\x07\x1b]4;3;rgb:f0f0/c6c6/7474\x07"},
       }) {
    vt.write(c.sequence);
    EXPECT_EQ(vt.take_replies(), c.reply) << terminal_test::escape_bytes(c.sequence);
  }

  // Changes mark the palette for the renderer; a reset of everything puts back what changed.
  vt.t().flags.palette_changed = false;
  vt.write("\x1b]4;7;#010203;9;#040506\x07");
  EXPECT_TRUE(vt.t().flags.palette_changed);
  EXPECT_EQ(vt.t().colors.palette.mask.count(), 2u);
  vt.write("\x1b]104;x\x07");  // no valid index: everything
  EXPECT_EQ(vt.t().colors.palette.mask.count(), 0u);
  EXPECT_EQ(vt.t().colors.palette.current, terminal::color::default_palette());

  // Without writePty queries are answered by nobody, but sets still apply.
  vt.handler().effects.writePty = nullptr;
  vt.write("\x1b]4;1;#123456;1;?\x07");
  EXPECT_EQ(vt.t().colors.palette.current[1], (terminal::color::RGB{0x12, 0x34, 0x56}));
}

TEST(StreamTerminalOsc, DynamicColours) {
  Vt vt(10, 2);
  terminal::color::Colors& colors = vt.t().colors;
  // No colour at all: no reply.
  vt.write("\x1b]10;?\x07\x1b]11;?\x07\x1b]12;?\x07");
  EXPECT_EQ(vt.take_replies(), "");

  colors.background.default_ = terminal::color::RGB{1, 2, 3};
  vt.write("\x1b]11;?\x07");
  EXPECT_EQ(vt.take_replies(), "\x1b]11;rgb:0101/0202/0303\x07");

  // The cursor falls back to the foreground.
  colors.foreground.default_ = terminal::color::RGB{0xaa, 0xbb, 0xcc};
  vt.write("\x1b]12;?\x1b\\");
  EXPECT_EQ(vt.take_replies(), "\x1b]12;rgb:aaaa/bbbb/cccc\x1b\\");

  // One command queries consecutive colours; only 10 to 12 have values.
  vt.write("\x1b]10;?;?;?;?;?;?;?;?;?;?;?\x07");
  EXPECT_EQ(vt.take_replies(),
            "\x1b]10;rgb:aaaa/bbbb/cccc\x07\x1b]11;rgb:0101/0202/0303\x07\x1b]12;rgb:aaaa/bbbb/cccc\x07");

  // Sets override the defaults, resets remove the overrides.
  vt.write("\x1b]10;#ff0000;#00ff00;#0000ff;#ffffff\x07");
  EXPECT_EQ(colors.foreground.override_, (terminal::color::RGB{255, 0, 0}));
  EXPECT_EQ(colors.background.override_, (terminal::color::RGB{0, 255, 0}));
  EXPECT_EQ(colors.cursor.override_, (terminal::color::RGB{0, 0, 255}));
  vt.write("\x1b]12;?\x07");
  EXPECT_EQ(vt.take_replies(), "\x1b]12;rgb:0000/0000/ffff\x07");
  vt.write("\x1b]110;1\x07");  // not a bare reset: nothing
  EXPECT_TRUE(colors.foreground.override_);
  vt.write("\x1b]110\x07\x1b]111;\x07\x1b]112\x07");
  EXPECT_FALSE(colors.foreground.override_);
  EXPECT_FALSE(colors.background.override_);
  EXPECT_FALSE(colors.cursor.override_);
  vt.write("\x1b]10;?\x07");
  EXPECT_EQ(vt.take_replies(), "\x1b]10;rgb:aaaa/bbbb/cccc\x07");
}

TEST(StreamTerminalOsc, KittyColours) {
  Vt vt(10, 2);
  // No foreground at all: the key is answered empty.
  vt.write("\x1b]21;foreground=?;1=?\x1b\\");
  EXPECT_EQ(vt.take_replies(), "\x1b]21;foreground=;1=rgb:cc/66/66\x1b\\");

  vt.write("\x1b]21;background=#102030;cursor=red;3=#abcdef;selection_background=#000000\x07");
  EXPECT_EQ(vt.t().colors.background.override_, (terminal::color::RGB{0x10, 0x20, 0x30}));
  EXPECT_EQ(vt.t().colors.cursor.override_, (terminal::color::RGB{255, 0, 0}));
  EXPECT_EQ(vt.t().colors.palette.current[3], (terminal::color::RGB{0xab, 0xcd, 0xef}));
  EXPECT_TRUE(vt.t().colors.palette.mask.test(3));
  EXPECT_EQ(vt.take_replies(), "");

  vt.write("\x1b]21;background=?;cursor=?;3=?;selection_background=?;visual_bell=?\x07");
  EXPECT_EQ(vt.take_replies(), "\x1b]21;background=rgb:10/20/30;cursor=rgb:ff/00/00;3=rgb:ab/cd/ef\x07");

  // The cursor does not fall back to the foreground here.
  vt.write("\x1b]21;cursor=;3;background\x07");
  EXPECT_FALSE(vt.t().colors.cursor.override_);
  EXPECT_FALSE(vt.t().colors.background.override_);
  EXPECT_FALSE(vt.t().colors.palette.mask.test(3));
  vt.t().colors.foreground.default_ = terminal::color::RGB{1, 1, 1};
  vt.write("\x1b]21;cursor=?;foreground=?\x07");
  EXPECT_EQ(vt.take_replies(), "\x1b]21;cursor=;foreground=rgb:01/01/01\x07");

  // Only queries of colours that are not kept: no reply at all.
  vt.write("\x1b]21;visual_bell=?\x07");
  EXPECT_EQ(vt.take_replies(), "");
}

TEST(StreamTerminalOsc, ProgramStatus) {
  Vt vt(10, 2);
  // Without the effect reports are dropped and queries are not answered.
  vt.write("\x1b]7501;?\x07\x1b]7501;state=working\x07");
  EXPECT_EQ(vt.take_replies(), "");

  vt.listen_all();
  vt.write("\x1b]7501;state=working:id=a/b:app=x\x07");
  vt.write("\x1b]7501;state=paused\x07");
  vt.write("\x1b]7501;state=idle:state=d!ne\x1b\\");
  EXPECT_EQ(vt.take_events(), (Events{"programStatus 1 state=working:id=a/b:app=x", "programStatus 0 state=idle:state=d!ne"}));

  vt.write("\x1b]7501;?\x07");
  const std::string bel = vt.take_replies();
  EXPECT_EQ(bel, "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth\x07");
  EXPECT_EQ(bel.size(), 79u);
  vt.write("\x1b]7501;?\x1b\\");
  const std::string st = vt.take_replies();
  EXPECT_EQ(st.size(), 80u);
  EXPECT_EQ(st.substr(st.size() - 2), "\x1b\\");

  // A reset clears whatever the program said.
  vt.write("\x1b" "c");
  const Events events = vt.take_events();
  EXPECT_NE(std::find(events.begin(), events.end(), "programStatus 5 "), events.end());
}

TEST(StreamTerminalOsc, NotificationsAndProgress) {
  Vt vt(10, 2);
  vt.write("\x1b]9;hello\x07\x1b]9;4;1;50\x07");  // nobody listens
  vt.listen_all();
  vt.write("\x1b]9;hello\x07");
  vt.write("\x1b]777;notify;Build;done\x07");
  vt.write("\x1b]777;notify;Build\x07");
  vt.write("\x1b]9;4;1;50\x07\x1b]9;4;1;150\x07\x1b]9;4;3;50\x07\x1b]9;4;0\x07\x1b]9;4;2\x07");
  vt.write("\x1b]9;4;9\x07");
  // Parsed and ignored: kitty notifications, text sizing, context signals, OSC 9's others, icons.
  vt.write("\x1b]99;;hi\x07\x1b]66;s=2;x\x07\x1b]3008;start=abc\x07\x1b]9;1;0\x07\x1b]9;2;box\x07\x1b]1;icon\x07");
  EXPECT_EQ(vt.take_events(), (Events{"notify |hello", "notify Build|done", "progressReport 1 50",
                                      "progressReport 1 100", "progressReport 3", "progressReport 0",
                                      "progressReport 2", "notify |4;9"}));
  EXPECT_EQ(vt.take_replies(), "");
  EXPECT_EQ(vt.row(0), "");
}

TEST(StreamTerminalOsc, TitlesAreCutAndReportedWithoutControls) {
  Vt vt(10, 2);
  vt.listen_all();
  vt.write("\x1b]2;" + std::string(1500, 't') + "\x07");
  EXPECT_EQ(vt.t().title_text, std::string(1024, 't'));
  vt.write("\x1b]2;\xff\x07");  // not UTF-8: no change
  EXPECT_EQ(vt.t().title_text, std::string(1024, 't'));
  EXPECT_EQ(vt.take_events(), (Events{"titleChanged"}));

  // A title holding DEL and C1 controls (as UTF-8) is reported without them.
  vt.handler().title_report_allowed = true;
  vt.write("\x1b]2;a\x7f" "b\xc2\x9b" "c\xc2\xa0" "d\x07\x1b[21t");
  EXPECT_EQ(vt.t().title_text, "a\x7f" "b\xc2\x9b" "c\xc2\xa0" "d");
  EXPECT_EQ(vt.take_replies(), "\x1b]labc\xc2\xa0" "d\x1b\\");
}

TEST(StreamTerminalOsc, IconNamesAreLoggedOncePerProcess) {
  static std::vector<std::string> lines;
  lines.clear();
  Vt vt(10, 2);
  vt.write("\x1b]1;before\x07");  // no hook: nothing is said, and the one line is still to come
  terminal::stream_log::set_hook([](terminal::stream_log::Level, std::string_view, std::string_view message) {
    lines.emplace_back(message);
  });
  vt.write("\x1b]1;first\x07\x1b]1;second\x07");
  Vt other(10, 2);
  other.write("\x1b]1;third\x07");
  terminal::stream_log::set_hook(nullptr);
  // Once per process: a repeated run of this test in the same process hears nothing more.
  static bool said_before = false;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("OSC 1") == 0; }),
            said_before ? 0 : 1);
  if (!said_before)
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OSC 1 (change icon) received and ignored icon=first"), lines.end());
  said_before = true;
  EXPECT_EQ(vt.t().title_text, "");
}

TEST(StreamTerminalOsc, UnknownCommands) {
  Vt vt(10, 2);
  static std::vector<std::string> seen;
  seen.clear();
  vt.handler().unknownSequence = [](terminal::stream_terminal::Handler&, const terminal::stream_terminal::UnknownSequence& u) {
    seen.push_back(std::string(u.text) + (u.truncated ? " truncated" : ""));
  };
  vt.stream->parser.osc.set_config(terminal::osc::Config{.unknown_capture_limit = 4});
  vt.write("\x1b]1234;abcdef\x07\x1b]0;title\x07");
  EXPECT_EQ(seen, (std::vector<std::string>{"1234 truncated"}));
}

}  // namespace
