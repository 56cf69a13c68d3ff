// Shaping one line: each font run is split where its characters need a fallback font, each piece
// is shaped by HarfBuzz in the font that draws it, and consecutive pieces of one font become one
// shaped run. HarfBuzz is handed the whole line as context, so its clusters are the glyphs' UTF-8
// byte offsets in the line.
//
// A line that mixes scripts or holds right-to-left text is first split into pieces of one script
// and one direction, placed in visual order; each font piece inside them is shaped with that
// script and direction. Other lines (nearly all of a terminal's) are shaped in logical order with
// HarfBuzz's own guess, which is right for them, without the analysis.
#include <hb-ft.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <span>

#include "zoda/base/small_vec.h"
#include "zoda/base/utf8.h"
#include "zoda_linux/text/itemize.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_linux/text/text_system_internal.h"

namespace zoda_linux::text {

namespace {

// Characters that belong to the one before them (joiners, selectors, marks, emoji modifiers and
// tags) and are shaped in its font, so a sequence is never split across fonts.
bool joins_previous(char32_t c) {
  return c == 0x200D || c == 0x20E3 || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x0300 && c <= 0x036F) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// Joining characters that draw something over their base: a font without them cannot draw the
// cluster. Joiners, selectors, tags and emoji modifiers choose a form instead.
bool is_drawn_mark(char32_t c) {
  return joins_previous(c) && c != 0x200D && !(c >= 0xFE00 && c <= 0xFE0F) && !(c >= 0x1F3FB && c <= 0x1F3FF) &&
         !(c >= 0xE0020 && c <= 0xE007F) && !(c >= 0xE0100 && c <= 0xE01EF);
}

// How a character asks to be drawn: a variation selector after it decides (15 text, 16 emoji),
// else its Unicode default (Emoji_Presentation). The first such character is U+231A.
Presentation presentation_of(char32_t ch, char32_t next) {
  if (next == 0xFE0E) return Presentation::Text;
  if (next == 0xFE0F) return Presentation::Emoji;
  return ch >= 0x231A && u_hasBinaryProperty(UChar32(ch), UCHAR_EMOJI_PRESENTATION) ? Presentation::Emoji
                                                                                    : Presentation::Text;
}

// Lines up to this long leave the shaping buffer's storage for the next line.
constexpr size_t kKeptBufferBytes = 16 * 1024;

// A stretch of a font run drawn by one font (the run's own or a fallback).
struct FontPiece {
  size_t start = 0;
  size_t end = 0;
  FontId font;
};

hb_script_t hb_script_of(UScriptCode script) {
  if (script <= USCRIPT_INHERITED || script == USCRIPT_UNKNOWN) return HB_SCRIPT_INVALID;  // HarfBuzz guesses
  const char* name = uscript_getShortName(script);
  return name ? hb_script_from_string(name, -1) : HB_SCRIPT_INVALID;
}

}  // namespace

zoda::text_system::LineLayout LinuxTextSystem::layout_line(std::string_view text, zoda::Pixels font_size,
                                                           std::span<const zoda::FontRun> runs) {
  std::unique_lock lock(state_->lock);
  State& state = *state_;
  zoda::text_system::LineLayout layout;
  layout.font_size = font_size;
  layout.len = text.size();
  if (!state.shaping_buffer) state.shaping_buffer = hb_buffer_create();
  hb_buffer_t* buffer = state.shaping_buffer;
  float x = 0, ascent = 0, descent = 0;
  bool itemized = false;

  // Invalid direction and script: HarfBuzz guesses both from the piece.
  auto shape = [&](size_t start, size_t end, FontId font_id, hb_direction_t direction, hb_script_t script) {
    Face& face = state.face(font_id);
    std::lock_guard face_lock(face.mutex);
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(start), int(end - start));
    if (direction != HB_DIRECTION_INVALID) hb_buffer_set_direction(buffer, direction);
    if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, script);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hb, buffer, face.features.data(), unsigned(face.features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    if (layout.runs.empty() || layout.runs.back().font_id != font_id) {
      layout.runs.push_back({font_id, {}});
      layout.runs.back().glyphs.reserve(count);
    }
    std::vector<zoda::text_system::PositionedGlyph>& glyphs = layout.runs.back().glyphs;
    float scale = font_size.value / float(face.metrics.units_per_em);
    // A pixel font advances by its strike's own widths at this size.
    const StrikeChoice strike = face.bitmap ? choose_strike(face.ft, font_size.value) : StrikeChoice{};
    for (unsigned i = 0; i < count; ++i) {
      const float advance = face.bitmap ? float(strike_advance(face, strike.index, infos[i].codepoint)) / 64.0f *
                                              float(strike.scale)
                                        : float(positions[i].x_advance) * scale;
      // An itemized line is cut into script and direction runs that a piece of it may not
      // share: no cut of it is known to be safe.
      const bool unsafe = itemized || (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK);
      glyphs.push_back({GlyphId{infos[i].codepoint},
                        {zoda::Pixels(x + float(positions[i].x_offset) * scale),
                         zoda::Pixels(-float(positions[i].y_offset) * scale)},
                        infos[i].cluster,
                        face.color,
                        unsafe,
                        zoda::Pixels(advance)});
      x += advance;
    }
  };

  size_t covered = 0;
  for (const zoda::FontRun& run : runs) {
    if (run.len > text.size() - covered) zoda::fatal("font runs reach past the end of the text");
    covered += run.len;
  }
  itemized = needs_itemizing(text.substr(0, covered));
  std::vector<FontPiece> pieces;
  auto add_piece = [&](size_t start, size_t end, FontId font) {
    if (itemized)
      pieces.push_back({start, end, font});
    else
      shape(start, end, font, HB_DIRECTION_INVALID, HB_SCRIPT_INVALID);
  };

  size_t start = 0;
  for (const zoda::FontRun& run : runs) {
    size_t end = start + run.len;
    const Face& run_face = state.face(run.font_id);
    if (run_face.bitmap) {
      // The strike's own line at this size; its index and sizes are fixed once the face is open.
      StrikeChoice strike = choose_strike(run_face.ft, font_size.value);
      const Face::StrikeLine& line = run_face.strike_lines[size_t(strike.index)];
      ascent = std::max(ascent, float(line.ascent) / 64.0f * float(strike.scale));
      descent = std::max(descent, -float(line.descent) / 64.0f * float(strike.scale));
    } else {
      const FontMetrics& metrics = run_face.metrics;
      float scale = font_size.value / float(metrics.units_per_em);
      ascent = std::max(ascent, metrics.ascent * scale);
      descent = std::max(descent, -metrics.descent * scale);
    }

    size_t piece_start = start;
    std::optional<FontId> piece_font;
    for (size_t i = start; i < end;) {
      zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
      if (i + d.len > end) zoda::fatal("font runs must end on character boundaries");
      FontId font = piece_font.value_or(run.font_id);
      if (!piece_font || !joins_previous(d.ch)) {
        size_t after = i + d.len;
        char32_t next = after == text.size()                    ? 0
                        : static_cast<unsigned char>(text[after]) < 0x80 ? static_cast<unsigned char>(text[after])
                                                                         : zoda::utf8::decode(text, after).ch;
        font = state.font_for_char(run.font_id, d.ch, presentation_of(d.ch, next));
        if (next >= 0x80 && is_drawn_mark(next)) {
          // A base with marks goes whole to a font that draws them all: a mark shaped in a font
          // that lacks it is a spacing box beside its base.
          zoda::SmallVec<char32_t, 4> marks;
          for (size_t j = after; j < end;) {
            zoda::utf8::Decoded m = zoda::utf8::decode(text, j);
            if (!joins_previous(m.ch)) break;
            if (is_drawn_mark(m.ch)) marks.push_back(m.ch);
            j += m.len;
          }
          font = state.font_for_cluster(run.font_id, font, d.ch, std::span<const char32_t>(marks.data(), marks.size()));
        }
      }
      if (piece_font && font != *piece_font) {
        add_piece(piece_start, i, *piece_font);
        piece_start = i;
      }
      piece_font = font;
      i += d.len;
    }
    if (piece_font) add_piece(piece_start, end, *piece_font);
    start = end;
  }

  if (itemized) {
    // Each item in visual order, and inside it the font pieces it overlaps, clipped to it; in a
    // right-to-left item the later piece is drawn first.
    for (const TextItem& item : itemize_line(text.substr(0, covered))) {
      hb_direction_t direction = item.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
      hb_script_t script = hb_script_of(item.script);
      auto first = std::partition_point(pieces.begin(), pieces.end(),
                                        [&](const FontPiece& p) { return p.end <= item.start; });
      auto last = std::partition_point(first, pieces.end(), [&](const FontPiece& p) { return p.start < item.end; });
      auto shape_clipped = [&](const FontPiece& p) {
        shape(std::max(p.start, item.start), std::min(p.end, item.end), p.font, direction, script);
      };
      if (item.rtl)
        std::for_each(std::make_reverse_iterator(last), std::make_reverse_iterator(first), shape_clipped);
      else
        std::for_each(first, last, shape_clipped);
    }
  }
  // A buffer grown by a very long line is not kept at that size.
  if (text.size() > kKeptBufferBytes) {
    hb_buffer_destroy(state.shaping_buffer);
    state.shaping_buffer = nullptr;
  }
  layout.width = zoda::Pixels(x);
  layout.ascent = zoda::Pixels(ascent);
  layout.descent = zoda::Pixels(descent);
  return layout;
}

}  // namespace zoda_linux::text
