/*
 * Builds the small byte sequences that go around and into text: SGR and OSC sequences for VT, tags
 * and character references for HTML. A piece is usually assembled on the stack through StyleBuf
 * and handed to the Writer in one write, so text added to a piece must be counted against its
 * buffer. Colours depend on the palette argument: without one a palette index stays symbolic, with
 * one it is resolved to RGB. Closing sequences also extend the point map, and only after the
 * writer took their bytes.
 */
#include "terminal/formatter/formatter_style.h"

#include <charconv>
#include <cstring>

namespace terminal::formatter {
namespace {

// Appends pieces to a fixed buffer the caller sized for the longest result.
struct StyleBuf {
  // Borrowed memory. `len` is both the count so far and the next free position, so a helper can
  // write at `out + len` and have its returned length added.
  uint8_t* out;
  size_t len = 0;

  void text(std::string_view s) {
    std::memcpy(out + len, s.data(), s.size());
    len += s.size();
  }
  void decimal(uint64_t v) { len += put_decimal(out + len, v); }
  // High nibble first and two digits even for small values: 0x0A gives "0a". The six-digit form of
  // rgb_hex depends on that.
  void hex2(uint8_t v) {
    constexpr char digits[] = "0123456789abcdef";
    out[len++] = static_cast<uint8_t>(digits[v >> 4]);
    out[len++] = static_cast<uint8_t>(digits[v & 15]);
  }
  void rgb_hex(const color::RGB& c) {
    hex2(c.r);
    hex2(c.g);
    hex2(c.b);
  }
  // OSC n ; rgb: rr / gg / bb ST: a dynamic colour, as OSC 10 and 11 set them.
  void osc_color(uint8_t n, const color::RGB& c) {
    // For n = 10 and the colour 255, 128, 0 this gives ESC ]10;rgb:ff/80/00 ESC \.
    text("\x1b]");
    decimal(n);
    text(";rgb:");
    hex2(c.r);
    text("/");
    hex2(c.g);
    text("/");
    hex2(c.b);
    text("\x1b\\");
  }
};

// The colour a style colour stands for when a palette is given: RGB as it is, a palette index
// as its entry.
color::RGB style_rgb(const style::Color& c, const color::Palette* palette) {
  // Both callers deal with a colour tagged none, and with an index that has no palette, before
  // calling, so an index never reaches the r, g, b line below.
  if (c.tag == style::ColorTag::palette && palette) return (*palette)[c.index()];
  return {c.r(), c.g(), c.b()};
}

void style_sgr_color(StyleBuf& b, uint8_t selector, const style::Color& c, const color::Palette* palette) {
  if (c.tag == style::ColorTag::none) return;
  // Without a palette the receiver picks the colour: selector 38 and index 4 give ESC [38;5;4m.
  // With one, the same colour goes out below as its RGB value, independent of the receiver's
  // palette.
  if (c.tag == style::ColorTag::palette && !palette) {
    b.text("\x1b[");
    b.decimal(selector);
    b.text(";5;");
    b.decimal(c.index());
    b.text("m");
    return;
  }
  const color::RGB rgb = style_rgb(c, palette);
  b.len += style::VTFormatter::appendColorRgb(b.out + b.len, selector, rgb.r, rgb.g, rgb.b);
}

// A CSS colour declaration: the property, then ": var(--vt-palette-N);" for a palette colour
// without a palette, else ": rgb(r, g, b);". Nothing for a colour tagged none.
void style_html_color(StyleBuf& b, std::string_view property, const style::Color& c, const color::Palette* palette) {
  if (c.tag == style::ColorTag::none) return;
  b.text(property);
  // The variable name must match the one terminal_palette declares in its style element, or the
  // page's colours no longer resolve.
  if (c.tag == style::ColorTag::palette && !palette) {
    b.text(": var(--vt-palette-");
    b.decimal(c.index());
    b.text(");");
    return;
  }
  const color::RGB rgb = style_rgb(c, palette);
  b.len += style::HtmlFormatter::formatColorRgb(b.out + b.len, rgb.r, rgb.g, rgb.b);
}

// The longest start tag is well below this: 28 + 3 × (21 + 24) + 59 + 30 + 93 + 2.
constexpr size_t style_open_buffer = 512;

}  // namespace

size_t put_decimal(uint8_t* out, uint64_t value) {
  char* at = reinterpret_cast<char*>(out);
  // Twenty digits hold the largest 64-bit value, so the conversion cannot run out of range. The 20
  // is only a bound: a caller with smaller values needs room just for the digits they produce.
  return static_cast<size_t>(std::to_chars(at, at + 20, value).ptr - at);
}

size_t encode_html(uint32_t cp, uint8_t* out) {
  auto put = [out](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return s.size();
  };
  // Quotes are escaped as well as the angle brackets because formatHyperlinkOpen uses this inside
  // a quoted attribute.
  switch (cp) {
    case '"': return put("&quot;");
    case '&': return put("&amp;");
    case '\'': return put("&#39;");
    case '<': return put("&lt;");
    case '>': return put("&gt;");
    default: break;
  }
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  // U+00E9 is 233, so n is 2 + 3 = 5 after the digits and the semicolon makes it 6 bytes.
  out[0] = '&';
  out[1] = '#';
  size_t n = 2 + put_decimal(out + 2, cp);
  out[n++] = ';';
  return n;
}

WriteResult writeCodepoint(Writer& writer, uint32_t cp) {
  // Seven digits plus "&#" and ";" fill the buffer exactly, which covers values up to 9999999.
  uint8_t buf[max_codepoint_bytes];
  return writer.write(buf, encode_html(cp, buf));
}

WriteResult formatStyleOpen(const color::Palette* palette, Writer& writer, const style::Style& s) {
  using style::flag::blink;
  using style::flag::overline;
  using style::flag::strikethrough;
  uint8_t buf[style_open_buffer];
  StyleBuf b{buf};
  // The tag stays open for the declarations below; each ends in a semicolon so that they can
  // follow one another in any combination.
  b.text("<div style=\"display: inline;");
  style_html_color(b, "color", s.fg_color, palette);
  style_html_color(b, "background-color", s.bg_color, palette);
  style_html_color(b, "text-decoration-color", s.underline_color, palette);

  const style::Underline ul = s.underline();
  // All lines share one declaration, since a second text-decoration-line would replace the first.
  // Underline with strikethrough gives "text-decoration-line: underline line-through;".
  if (ul != style::Underline::none || s.has(strikethrough) || s.has(overline) || s.has(blink)) {
    b.text("text-decoration-line:");
    if (ul != style::Underline::none) b.text(" underline");
    if (s.has(strikethrough)) b.text(" line-through");
    if (s.has(overline)) b.text(" overline");
    if (s.has(blink)) b.text(" blink");
    b.text(";");
  }
  // The enum is read as a number, so 5 and anything above it become dashed; VTFormatter::compose
  // groups the values the same way.
  switch (static_cast<uint8_t>(ul)) {
    case 0: break;
    case 1: b.text("text-decoration-style: solid;"); break;
    case 2: b.text("text-decoration-style: double;"); break;
    case 3: b.text("text-decoration-style: wavy;"); break;
    case 4: b.text("text-decoration-style: dotted;"); break;
    default: b.text("text-decoration-style: dashed;"); break;
  }
  if (s.has(style::flag::bold)) b.text("font-weight: bold;");
  if (s.has(style::flag::italic)) b.text("font-style: italic;");
  if (s.has(style::flag::faint)) b.text("opacity: 0.5;");
  if (s.has(style::flag::invisible)) b.text("visibility: hidden;");
  if (s.has(style::flag::inverse)) b.text("filter: invert(100%);");
  b.text("\">");
  return writer.write(buf, b.len);
}

// The coordinate is taken by value because growing the list can move its entries, which would
// leave a reference to the last one dangling.
bool point_map_fill(const PointMap& point_map, point::Coordinate coord, uint64_t n) {
  // Matters where size_t is narrower than 64 bits: the cast below would otherwise shorten the
  // count and put the map out of step with the output.
  if (n > SIZE_MAX) return false;
  return point_map.list->append_n(point_map.alloc, coord, static_cast<size_t>(n));
}

point::Coordinate point_map_last(const PointMap& point_map) {
  return point_map.list->len ? point_map.list->back() : point::Coordinate{};
}

namespace {

WriteResult style_close_bytes(std::string_view bytes, const PointMap* point_map, Writer& writer) {
  // Bytes first, map second: a refused write adds no entries. The map gains one entry per byte, so
  // "</div>" adds 6 and ESC [0m adds 4.
  if (auto ok = writer.write(bytes); !ok) return ok;
  if (point_map && !point_map_fill(*point_map, point_map_last(*point_map), bytes.size())) {
    return Unexpected(WriteFailed{});
  }
  return {};
}

}  // namespace

WriteResult formatStyleClose(Format format, const PointMap* point_map, Writer& writer) {
  return style_close_bytes(format == Format::html ? "</div>" : "\x1b[0m", point_map, writer);
}

WriteResult formatHyperlinkOpen(Writer& writer, std::string_view uri) {
  if (auto ok = writer.write("<a href=\""); !ok) return ok;
  // Escaped a run at a time: plain bytes are gathered and handed over together.
  uint8_t buf[512];
  size_t len = 0;
  for (unsigned char byte : uri) {
    // Flushing above 502 bytes leaves room for one more code point of 10 bytes, so the encode
    // below ends at 512 at the latest.
    if (len > sizeof buf - max_codepoint_bytes) {
      if (auto ok = writer.write(buf, len); !ok) return ok;
      len = 0;
    }
    len += encode_html(byte, buf + len);
  }
  // Hands over the last partial run; for an empty URI the length is 0 and the writer does nothing.
  if (auto ok = writer.write(buf, len); !ok) return ok;
  return writer.write("\">");
}

WriteResult formatHyperlinkClose(const PointMap* point_map, Writer& writer) {
  return style_close_bytes("</a>", point_map, writer);
}

bool html_link_allowed(std::string_view uri) {
  // The scheme: a letter, then letters, digits, "+", "-" or ".", up to the first ":".
  size_t colon = 0;
  for (; colon < uri.size(); ++colon) {
    const char c = uri[colon];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (c == ':') break;
    // A digit or sign cannot come first, and any other character before the colon rejects the
    // address, so "/path" and " http:" both fail here.
    if (!letter && !(other && colon > 0)) return false;
  }
  // Rejects an empty scheme, an address with no colon, and schemes over 6 characters, the length
  // of "mailto". The last test also keeps the copy below within `scheme`.
  if (colon == 0 || colon == uri.size() || colon > 6) return false;
  char scheme[7] = {};
  // Setting bit 0x20 lowercases letters and leaves digits, "+", "-" and "." as they are because
  // they already have it. "HTTPS" therefore compares equal to "https".
  for (size_t i = 0; i < colon; ++i) scheme[i] = static_cast<char>(uri[i] | 0x20);
  const std::string_view s(scheme, colon);
  return s == "http" || s == "https" || s == "mailto" || s == "file";
}

WriteResult write_preamble(const Options& options, Writer& writer) {
  if (options.format == Format::plain) return {};
  uint8_t buf[1024];
  StyleBuf b{buf};
  if (options.format == Format::vt) {
    // With neither colour set the buffer stays empty and the final write does nothing.
    if (options.foreground) b.osc_color(10, *options.foreground);
    if (options.background) b.osc_color(11, *options.background);
  } else {
    b.text("<div style=\"font-family: monospace; white-space: pre;");
    if (options.background) {
      b.text("background-color: #");
      b.rgb_hex(*options.background);
      b.text(";");
    }
    if (options.foreground) {
      b.text("color: #");
      b.rgb_hex(*options.foreground);
      b.text(";");
    }
    b.text("\">");
  }
  return writer.write(buf, b.len);
}

WriteResult write_osc_text(Writer& writer, std::string_view bytes) {
  size_t start = 0;
  // Runs one step past the end so that the last run is written by the same code as those before a
  // dropped byte.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    const auto c = end ? 0 : static_cast<unsigned char>(bytes[i]);
    if (!end && c >= 0x20 && c != 0x7F) continue;
    // Writes the run before the dropped byte; "a", ESC, "b" goes out as "a" and then "b".
    // Neighbouring dropped bytes give empty runs, which the writer skips.
    if (auto ok = writer.write(bytes.substr(start, i - start)); !ok) return ok;
    start = i + 1;
  }
  return {};
}

}  // namespace terminal::formatter

namespace terminal::style {

size_t VTFormatter::appendColorRgb(uint8_t* buf, uint8_t selector, uint8_t r, uint8_t g, uint8_t b) {
  // StyleBuf lives in the unnamed namespace above, so this code has to stay in the same source
  // file.
  formatter::StyleBuf out{buf};
  out.text("\x1b[");
  out.decimal(selector);
  out.text(";2;");
  out.decimal(r);
  out.text(";");
  out.decimal(g);
  out.text(";");
  out.decimal(b);
  out.text("m");
  return out.len;
}

size_t VTFormatter::compose(const Style& s, const color::Palette* palette, uint8_t* out) {
  formatter::StyleBuf b{out};
  // The reset must come first, since it would clear attributes set before it. It also makes the
  // result independent of the style the receiver had until now.
  b.text("\x1b[0m");
  if (s.has(flag::bold)) b.text("\x1b[1m");
  if (s.has(flag::faint)) b.text("\x1b[2m");
  if (s.has(flag::italic)) b.text("\x1b[3m");
  if (s.has(flag::blink)) b.text("\x1b[5m");
  if (s.has(flag::inverse)) b.text("\x1b[7m");
  if (s.has(flag::invisible)) b.text("\x1b[8m");
  if (s.has(flag::strikethrough)) b.text("\x1b[9m");
  if (s.has(flag::overline)) b.text("\x1b[53m");
  // Styles other than single use the colon form of SGR 4; with a semicolon, 4;3 would mean
  // underline plus italic.
  switch (static_cast<uint8_t>(s.underline())) {
    case 0: break;
    case 1: b.text("\x1b[4m"); break;
    case 2: b.text("\x1b[4:2m"); break;
    case 3: b.text("\x1b[4:3m"); break;
    case 4: b.text("\x1b[4:4m"); break;
    default: b.text("\x1b[4:5m"); break;
  }
  // Selectors 38, 48 and 58 set foreground, background and underline colour; a colour tagged none
  // adds nothing and stays at the default the reset restored.
  formatter::style_sgr_color(b, 38, s.fg_color, palette);
  formatter::style_sgr_color(b, 48, s.bg_color, palette);
  formatter::style_sgr_color(b, 58, s.underline_color, palette);
  return b.len;
}

formatter::WriteResult VTFormatter::format(const Style& style, const color::Palette* palette, formatter::Writer& writer) {
  uint8_t buf[buffer_size];
  return writer.write(buf, compose(style, palette, buf));
}

formatter::WriteResult HtmlFormatter::formatColor(const color::Palette* palette, formatter::Writer& writer,
                                                  std::string_view property, const Color& color) {
  if (color.tag == ColorTag::none) return {};
  // Property names are short ("text-decoration-color" is the longest); a value takes at most
  // 24 bytes.
  uint8_t buf[64];
  formatter::StyleBuf b{buf};
  // Cutting the name to 32 bytes bounds the total at 32 + 24 = 56, within the buffer whatever name
  // is passed.
  formatter::style_html_color(b, property.substr(0, 32), color, palette);
  return writer.write(buf, b.len);
}

size_t HtmlFormatter::formatColorRgb(uint8_t* buf, uint8_t r, uint8_t g, uint8_t b) {
  formatter::StyleBuf out{buf};
  out.text(": rgb(");
  out.decimal(r);
  out.text(", ");
  out.decimal(g);
  out.text(", ");
  out.decimal(b);
  out.text(");");
  return out.len;
}

}  // namespace terminal::style
