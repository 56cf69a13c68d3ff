// The bytes of styles, colours, text, links and preambles in VT and HTML output.
#include <gtest/gtest.h>

#include <string>

#include "terminal/formatter/formatter_style.h"
#include "tests/terminal/formatter/formatter_fixture.h"

namespace {

using terminal::style::Color;
using terminal::style::Style;
using terminal::style::Underline;
namespace flag = terminal::style::flag;
using terminal_test::StringSink;
namespace tf = terminal::formatter;

// `ul` sets only the underline's colour. The kind of underline lives in the flag bits and is added
// by with_underline, so a style can have an underline colour and draw no underline. A default
// Color means no colour at all, which is different from black.
Style make_style(uint16_t flags, Color fg = {}, Color bg = {}, Color ul = {}) {
  Style s;
  s.flags = flags;
  s.fg_color = fg;
  s.bg_color = bg;
  s.underline_color = ul;
  return s;
}

// The old kind is cleared before the new one goes in, so calling this on an underlined style
// replaces its kind and leaves the other flags alone. `kind` is not masked: a value wider than the
// field would spill into neighbouring bits. The tests pass 1 to 7.
Style with_underline(Style s, uint8_t kind) {
  s.flags = static_cast<uint16_t>((s.flags & ~flag::underline_mask) | (kind << flag::underline_shift));
  return s;
}

// EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void. After
// a failed write the caller still gets the bytes that reached the sink.
std::string sgr(const Style& s, const terminal::color::Palette* palette = nullptr) {
  StringSink sink;
  EXPECT_TRUE(terminal::style::VTFormatter::format(s, palette, sink.writer).has_value());
  return sink.out;
}

std::string html_open(const Style& s, const terminal::color::Palette* palette = nullptr) {
  StringSink sink;
  EXPECT_TRUE(tf::formatStyleOpen(palette, sink.writer, s).has_value());
  return sink.out;
}

// Entries 1 and 200 get values whose three parts all differ, so a swapped channel or a wrong index
// shows up in the expected strings.
terminal::color::Palette test_palette() {
  terminal::color::Palette p = terminal::color::default_palette();
  p[1] = {10, 20, 30};
  p[200] = {1, 2, 3};
  return p;
}

// Each expected string starts with the reset, even for a plain style, so a sequence replaces
// whatever style came before it. Without a palette, entry 1 is written as 38;5;1 and not as the
// short form 31. RGB black is still written, since it is a colour and not the lack of one.
// Underline kinds 6 and 7 fall back to 5.
TEST(FormatterStyle, SgrSequences) {
  const terminal::color::Palette palette = test_palette();
  struct Case {
    Style style;
    const terminal::color::Palette* palette;
    std::string want;
  } cases[] = {
      {Style{}, nullptr, "\x1b[0m"},
      {make_style(flag::bold, Color::palette(1)), nullptr, "\x1b[0m\x1b[1m\x1b[38;5;1m"},
      {with_underline(make_style(0, {}, {}, Color::rgb(255, 0, 128)), 3), nullptr, "\x1b[0m\x1b[4:3m\x1b[58;2;255;0;128m"},
      {make_style(0, {}, Color::palette(7)), nullptr, "\x1b[0m\x1b[48;5;7m"},
      {make_style(0, {}, Color::palette(200)), nullptr, "\x1b[0m\x1b[48;5;200m"},
      {make_style(0, Color::rgb(0, 0, 0)), nullptr, "\x1b[0m\x1b[38;2;0;0;0m"},
      // A palette turns palette colours into RGB.
      {make_style(0, Color::palette(1), Color::palette(200)), &palette, "\x1b[0m\x1b[38;2;10;20;30m\x1b[48;2;1;2;3m"},
      // Faint before italic; overline last among the flags.
      {make_style(flag::italic | flag::faint | flag::overline | flag::blink), nullptr, "\x1b[0m\x1b[2m\x1b[3m\x1b[5m\x1b[53m"},
      {make_style(flag::inverse | flag::invisible | flag::strikethrough), nullptr, "\x1b[0m\x1b[7m\x1b[8m\x1b[9m"},
      {with_underline(Style{}, 1), nullptr, "\x1b[0m\x1b[4m"},
      {with_underline(Style{}, 2), nullptr, "\x1b[0m\x1b[4:2m"},
      {with_underline(Style{}, 4), nullptr, "\x1b[0m\x1b[4:4m"},
      {with_underline(Style{}, 5), nullptr, "\x1b[0m\x1b[4:5m"},
      {with_underline(Style{}, 6), nullptr, "\x1b[0m\x1b[4:5m"},
      {with_underline(Style{}, 7), nullptr, "\x1b[0m\x1b[4:5m"},
  };
  for (const Case& c : cases) EXPECT_EQ(sgr(c.style, c.palette), c.want);
}

TEST(FormatterStyle, LongestSgrSequenceFitsItsBuffer) {
  // 0xFF sets all eight on/off flags and the underline kind goes in beside them. The 100 bytes are
  // 4 for the reset, 7 * 4 + 5 = 33 for the flags (overline has a two-digit code), 6 for the
  // underline and 3 * 19 = 57 for the colours, each with three-digit parts. A longer sequence for
  // any attribute changes this sum.
  const Style all = with_underline(make_style(0xFF, Color::rgb(255, 255, 255), Color::rgb(255, 255, 255),
                                              Color::rgb(255, 255, 255)),
                                   3);
  EXPECT_EQ(sgr(all).size(), 100u);
}

TEST(FormatterStyle, HtmlStartTags) {
  const terminal::color::Palette palette = test_palette();
  // A plain style still opens an element, so the closing tag always has a partner.
  EXPECT_EQ(html_open(Style{}), "<div style=\"display: inline;\">");
  // With no palette the colour stays a reference to a CSS variable, one of those the terminal
  // formatter's palette section defines. With a palette, as in the next case, the same entry 1
  // becomes rgb(10, 20, 30).
  EXPECT_EQ(html_open(make_style(flag::bold, Color::palette(1))),
            "<div style=\"display: inline;color: var(--vt-palette-1);font-weight: bold;\">");
  EXPECT_EQ(html_open(make_style(0, Color::palette(1), Color::rgb(0, 0, 0)), &palette),
            "<div style=\"display: inline;color: rgb(10, 20, 30);background-color: rgb(0, 0, 0);\">");
  // All four line decorations share one text-decoration-line declaration. In CSS a second
  // declaration of the same property would override the first, so separate ones would leave only
  // the last line drawn.
  EXPECT_EQ(html_open(with_underline(make_style(flag::strikethrough | flag::overline | flag::blink, {}, {},
                                                Color::palette(200)),
                                     3)),
            "<div style=\"display: inline;text-decoration-color: var(--vt-palette-200);"
            "text-decoration-line: underline line-through overline blink;text-decoration-style: wavy;\">");
  // Invisible comes before inverse.
  EXPECT_EQ(html_open(make_style(flag::inverse | flag::invisible | flag::faint | flag::italic)),
            "<div style=\"display: inline;font-style: italic;opacity: 0.5;visibility: hidden;"
            "filter: invert(100%);\">");
  // Indexed by kind - 1. The last three entries are equal because kinds 6 and 7 are drawn like 5,
  // as in the SGR output.
  const char* kinds[] = {"solid", "double", "wavy", "dotted", "dashed", "dashed", "dashed"};
  for (uint8_t k = 1; k <= 7; ++k) {
    EXPECT_EQ(html_open(with_underline(Style{}, k)), std::string("<div style=\"display: inline;text-decoration-line: "
                                                                 "underline;text-decoration-style: ") +
                                                         kinds[k - 1] + ";\">");
  }
}

TEST(FormatterStyle, HtmlColorDeclarations) {
  // One sink serves all the calls, so the last check sees two declarations joined. That works
  // because each ends in its own semicolon, and because the first call, with no colour, wrote
  // nothing.
  StringSink sink;
  EXPECT_TRUE(terminal::style::HtmlFormatter::formatColor(nullptr, sink.writer, "color", Color{}).has_value());
  EXPECT_EQ(sink.out, "");
  EXPECT_TRUE(terminal::style::HtmlFormatter::formatColor(nullptr, sink.writer, "color", Color::palette(42)).has_value());
  EXPECT_TRUE(terminal::style::HtmlFormatter::formatColor(nullptr, sink.writer, "background-color",
                                                          Color::rgb(255, 0, 7))
                  .has_value());
  EXPECT_EQ(sink.out, "color: var(--vt-palette-42);background-color: rgb(255, 0, 7);");
}

TEST(FormatterStyle, CodepointEncodings) {
  auto html = [](std::u32string_view cps) {
    StringSink sink;
    for (char32_t cp : cps) EXPECT_TRUE(tf::writeCodepoint(sink.writer, cp).has_value());
    return sink.out;
  };
  EXPECT_EQ(html(U"a<b"), "a&lt;b");
  EXPECT_EQ(html(U"\"&'>"), "&quot;&amp;&#39;&gt;");
  // Code points above ASCII become decimal references: 0xE9 is 233 and 0x1F600 is 128512. The
  // output is therefore pure ASCII and does not depend on the page's encoding.
  EXPECT_EQ(html(U"\u00e9\U0001F600"), "&#233;&#128512;");
  EXPECT_EQ(html(U"\t\x7f"), "\t\x7f");

  // encode returns the number of bytes it wrote and adds no terminator, so that length is what
  // bounds the string.
  auto utf8 = [](uint32_t cp) {
    uint8_t buf[tf::max_codepoint_bytes];
    return std::string(reinterpret_cast<char*>(buf), terminal::utf8::encode(cp, buf));
  };
  EXPECT_EQ(utf8('A'), "A");
  EXPECT_EQ(utf8(0xE9), "\xC3\xA9");
  EXPECT_EQ(utf8(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(utf8(0x1F600), "\xF0\x9F\x98\x80");
  // Surrogates and values above 0x10FFFF have no UTF-8 form. They come out as U+FFFD, the three
  // bytes EF BF BD, so an invalid value still yields valid UTF-8.
  EXPECT_EQ(utf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8(0xDFFF), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8(0x110000), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8(0x1FFFFF), "\xEF\xBF\xBD");
}

TEST(FormatterStyle, HyperlinkTags) {
  StringSink sink;
  // The quotes in the address have to be escaped, or the first one would end the href attribute.
  EXPECT_TRUE(tf::formatHyperlinkOpen(sink.writer, "http://x/\"a\"?q=1&r=<\xC3\xA9>").has_value());
  EXPECT_TRUE(tf::formatHyperlinkClose(nullptr, sink.writer).has_value());
  EXPECT_EQ(sink.out, "<a href=\"http://x/&quot;a&quot;?q=1&amp;r=&lt;&#195;&#169;&gt;\"></a>");

  // A long address is escaped across several writes without losing a byte.
  const std::string uri = "https://example.com/" + std::string(2000, '&');
  StringSink big;
  EXPECT_TRUE(tf::formatHyperlinkOpen(big.writer, uri).has_value());
  // 9 bytes of opening tag up to the quote, 20 of plain address, 5 for each ampersand written as
  // an entity, and 2 for the closing quote and bracket: 10,031 in all.
  EXPECT_EQ(big.out.size(), 9 + 20 + 2000 * 5 + 2);
}

// The scheme must match a listed one from the first byte up to its colon, in either case. Browsers
// drop leading spaces and inner tabs when they parse an address, so text that contains them is
// refused rather than compared after trimming.
TEST(FormatterStyle, OnlySafeSchemesBecomeLinks) {
  const struct {
    std::string_view uri;
    bool allowed;
  } cases[] = {
      {"http://a", true},       {"HTTPS://a", true},       {"mailto:me@x", true},     {"file:///tmp", true},
      {"javascript:alert(1)", false}, {"JavaScript:x", false}, {"data:text/html,x", false}, {"vbscript:x", false},
      {" http://a", false},     {"java\tscript:x", false}, {"//evil", false},         {"", false},
      {"http", false},          {"ftp://a", false},        {":x", false},             {"h ttp://a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::html_link_allowed(c.uri), c.allowed) << c.uri;
}

TEST(FormatterStyle, Preambles) {
  // Unset colours are left out one by one. Plain output has no preamble, VT has none without
  // colours, and HTML always opens its wrapper because that element also sets the font and keeps
  // white space.
  auto preamble = [](tf::Format format, std::optional<terminal::color::RGB> fg, std::optional<terminal::color::RGB> bg) {
    tf::Options o;
    o.format = format;
    o.foreground = fg;
    o.background = bg;
    StringSink sink;
    EXPECT_TRUE(tf::write_preamble(o, sink.writer).has_value());
    return sink.out;
  };
  // Parts below 0x10 are included so that a lost leading zero would show: 0x0a has to be written
  // as 0a.
  const terminal::color::RGB fg{0x12, 0xab, 0x00};
  const terminal::color::RGB bg{0x0a, 0x0b, 0xff};
  EXPECT_EQ(preamble(tf::Format::vt, fg, std::nullopt), "\x1b]10;rgb:12/ab/00\x1b\\");
  EXPECT_EQ(preamble(tf::Format::vt, fg, bg), "\x1b]10;rgb:12/ab/00\x1b\\\x1b]11;rgb:0a/0b/ff\x1b\\");
  EXPECT_EQ(preamble(tf::Format::vt, std::nullopt, std::nullopt), "");
  EXPECT_EQ(preamble(tf::Format::plain, fg, bg), "");
  EXPECT_EQ(preamble(tf::Format::html, std::nullopt, std::nullopt),
            "<div style=\"font-family: monospace; white-space: pre;\">");
  // Background first in HTML.
  EXPECT_EQ(preamble(tf::Format::html, fg, bg),
            "<div style=\"font-family: monospace; white-space: pre;background-color: #0a0bff;color: #12ab00;\">");
}

TEST(FormatterStyle, OscTextLosesControls) {
  // The length is taken from the array, less the terminating NUL.
  static constexpr char text[] = "/a\x1b]0;x\x07/b\x7f\x9c/\xC3\xA9\n";
  StringSink sink;
  EXPECT_TRUE(tf::write_osc_text(sink.writer, std::string_view(text, sizeof text - 1)).has_value());
  // ESC, BEL, newline and DEL are gone and the rest of the would-be sequence stays as text. Bytes
  // from 0x80 up are kept, since UTF-8 builds its characters from them.
  EXPECT_EQ(sink.out, "/a]0;x/b\x9c/\xC3\xA9");
}

TEST(FormatterStyle, SinkFailureEndsEveryEmitter) {
  const Style s = make_style(flag::bold, Color::palette(3));
  // Three bytes are fewer than any of these emitters' first writes; even the SGR reset takes four.
  // A write that does not fit is refused whole, so the sink stays empty and the next emitter meets
  // the same limit.
  StringSink sink(3);
  EXPECT_FALSE(terminal::style::VTFormatter::format(s, nullptr, sink.writer).has_value());
  EXPECT_FALSE(tf::formatStyleOpen(nullptr, sink.writer, s).has_value());
  EXPECT_FALSE(tf::formatHyperlinkOpen(sink.writer, "http://a").has_value());
  EXPECT_FALSE(tf::formatStyleClose(tf::Format::html, nullptr, sink.writer).has_value());
  EXPECT_EQ(sink.out, "");
  EXPECT_EQ(sink.writer.written(), 0u);
}

}  // namespace
