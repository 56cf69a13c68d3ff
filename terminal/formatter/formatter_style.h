#pragma once
// The exact bytes the formatters put around and into text: a cell style as SGR sequences or as
// an inline HTML element, colours, code points in UTF-8 or as HTML text, hyperlink tags, the
// default-colour preamble of a page, and the point-map entries of closing sequences.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/formatter/formatter.h"
#include "terminal/formatter/formatter_writer.h"
#include "terminal/page/style.h"
#include "terminal/screen/color.h"
#include "terminal/utf8_encode.h"

namespace terminal::style {

struct VTFormatter {
  // Room for the longest sequence (100 bytes) with a margin.
  static constexpr size_t buffer_size = 128;

  // The SGR sequence of a style into `out` (at least `buffer_size` bytes): a reset, then one
  // sequence per attribute. Returns its length.
  static size_t compose(const Style& style, const color::Palette* palette, uint8_t* out);
  // The same sequence, handed to the writer in one write.
  static formatter::WriteResult format(const Style& style, const color::Palette* palette, formatter::Writer& writer);
  // ESC [ selector ; 2 ; r ; g ; b m into `buf` (at least 19 bytes); its length.
  static size_t appendColorRgb(uint8_t* buf, uint8_t selector, uint8_t r, uint8_t g, uint8_t b);
};

struct HtmlFormatter {
  // The property name followed by its value, or nothing for a colour tagged none.
  static formatter::WriteResult formatColor(const color::Palette* palette, formatter::Writer& writer,
                                            std::string_view property, const Color& color);
  // ": rgb(r, g, b);" into `buf` (at least 21 bytes); its length.
  static size_t formatColorRgb(uint8_t* buf, uint8_t r, uint8_t g, uint8_t b);
};

}  // namespace terminal::style

namespace terminal::formatter {

// The longest single code point in any format: "&#1114111;" (and "&#2097151;" for the widest
// value a cell can hold).
inline constexpr size_t max_codepoint_bytes = 10;

// HTML text: the five markup characters as entities, other ASCII as is (control characters
// included), everything from U+0080 on as a decimal character reference.
size_t encode_html(uint32_t cp, uint8_t* out);
inline size_t encode_codepoint(Format format, uint32_t cp, uint8_t* out) {
  return format == Format::html ? encode_html(cp, out) : utf8::encode(cp, out);
}

// One code point as HTML text.
WriteResult writeCodepoint(Writer& writer, uint32_t cp);

// The start tag of a style's inline element.
WriteResult formatStyleOpen(const color::Palette* palette, Writer& writer, const style::Style& style);
// ESC [ 0 m (VT) or "</div>" (HTML), each byte recorded as a copy of the map's last entry.
WriteResult formatStyleClose(Format format, const PointMap* point_map, Writer& writer);
// "<a href=\"", the URI's bytes as HTML text, "\">".
WriteResult formatHyperlinkOpen(Writer& writer, std::string_view uri);
// "</a>", each byte recorded as a copy of the map's last entry.
WriteResult formatHyperlinkClose(const PointMap* point_map, Writer& writer);

// Whether a hyperlink may become a link in HTML: only http, https, mailto and file addresses
// do; anything else (script addresses above all) is written as plain text.
bool html_link_allowed(std::string_view uri);

// The default colours at the start of a page's output: OSC 10 and 11 in VT, the wrapper start
// tag in HTML (always), nothing in plain text.
WriteResult write_preamble(const Options& options, Writer& writer);

// Program-controlled bytes inside an OSC string: C0 controls and DEL are dropped, so the text
// can neither end the string early nor smuggle in another sequence.
WriteResult write_osc_text(Writer& writer, std::string_view bytes);

// Point map helpers: `n` copies of one coordinate (false when the list cannot grow), and the
// list's last entry or (0, 0).
bool point_map_fill(const PointMap& point_map, point::Coordinate coord, uint64_t n);
point::Coordinate point_map_last(const PointMap& point_map);

// Writes an unsigned decimal into `out`; its length.
size_t put_decimal(uint8_t* out, uint64_t value);

}  // namespace terminal::formatter
