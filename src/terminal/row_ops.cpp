#include "src/terminal/row_ops.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "src/settings/effective.h"
#include "src/settings/fonts.h"
#include "src/sprites/sprites.h"
#include "src/terminal/grid.h"
#include "zoda/base/utf8.h"
#include "zoda/platform/text_system.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

namespace {

using zoda::Hsla;
using zoda::Pixels;
using zoda::px;
using zoda::text_system::Font;
using zoda::text_system::FontId;
using zoda::text_system::FontStyle;
using zoda::text_system::TextRun;
using zoda::text_system::TextSystem;
using zoda::text_system::WindowTextSystem;

Hsla row_ops_color(vt::Rgb c, float alpha = 1) {
  Hsla h = zoda::color::rgb(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b).to_hsla();
  h.a = alpha;
  return h;
}

bool row_ops_is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The only character of `text`, when it holds exactly one.
std::optional<char32_t> sole_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  zoda::utf8::Decoded d = zoda::utf8::decode(text, 0);
  if (d.len != text.size()) return std::nullopt;
  return d.ch;
}

bool is_private_use(char32_t c) { return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD); }

bool font_has_glyph(TextSystem& text_system, FontId font, char32_t c) {
  return text_system.platform()->glyph_for_char(font, c).has_value();
}

// Punctuation that programming ligatures join (-> != <= ...).
bool is_operator(char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

bool same_style(const vt::Cell& a, const vt::Cell& b) {
  return a.fg == b.fg && a.bold == b.bold && a.italic == b.italic && a.faint == b.faint &&
         a.underline == b.underline && a.strikethrough == b.strikethrough;
}

bool draws_nothing(const vt::Cell& cell) { return cell.text.empty() && !cell.underline && !cell.strikethrough; }

// Whether the cell's text holds a right-to-left letter. Such a cell is shaped on its own: the
// terminal put its characters in logical order, one cluster per cell, and a run shaped across
// them would reorder and join them.
bool right_to_left(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    const UCharDirection direction = u_charDirection(UChar32(d.ch));
    if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) return true;
    i += d.len;
  }
  return false;
}

// The fonts of one frame's builds, made once per frame rather than once per cell.
class RowFonts {
 public:

  const Font& font(const vt::Cell& cell, bool ligatures = false) {
    size_t i = size_t(cell.bold) << 2 | size_t(cell.italic) << 1 | size_t(ligatures);
    if (!fonts_[i]) {
      Font f = cell_font(cell.bold, cell.italic ? FontStyle::Italic : FontStyle::Normal);
      if (ligatures) f.features = ligature_features();
      fonts_[i] = std::move(f);
    }
    return *fonts_[i];
  }
  // The font's id, resolved once per frame instead of once per run.
  FontId font_id(const vt::Cell& cell, bool ligatures, TextSystem& text_system) {
    size_t i = size_t(cell.bold) << 2 | size_t(cell.italic) << 1 | size_t(ligatures);
    if (!ids_[i]) ids_[i] = text_system.resolve_font(font(cell, ligatures));
    return *ids_[i];
  }
 private:
  std::array<std::optional<Font>, 8> fonts_;
  std::array<std::optional<FontId>, 8> ids_;
};

struct RowBuilder {
  const std::vector<vt::Cell>& cells;
  std::optional<uint16_t> split;
  const RowOpsKey& key;
  WindowTextSystem& text_system;
  RowFonts& fonts;
  std::vector<RowOp> ops;

  void fills() {
    const size_t n = cells.size();
    for (size_t i = 0; i < n;) {
      if (!cells[i].bg) {
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < n && cells[j].bg == cells[i].bg) ++j;
      ops.push_back(FillOp{uint16_t(i), uint16_t(j), row_ops_color(*cells[i].bg)});
      i = j;
    }
  }

  std::optional<IconGlyph> icon(const vt::Cell& cell) {
    std::optional<char32_t> c = sole_char(cell.text);
    if (!c || !is_private_use(*c)) return std::nullopt;  // spares the font lookups for most cells
    return fallback_icon(cell.text, fonts.font(cell), text_system.text_system());
  }
  std::optional<float> reduced_size(const vt::Cell& cell) {
    if (cell.text.empty() || row_ops_is_ascii(cell.text)) return std::nullopt;  // the common case, early
    return fallback_size(cell, fonts.font(cell), text_system, key.cell_width, key.font_size);
  }

  // An icon fills up to one and a half cells when the next cell is free for it, else most of
  // its own cell.
  void add_icon(size_t column, const IconGlyph& icon, Hsla color) {
    const float cw = key.cell_width, ch = key.cell_height;
    bool next_free = column + 1 >= cells.size() || zoda::utf8::trim_white_space(cells[column + 1].text).empty();
    float n = next_free ? 2 : 1;
    float gw = std::max(icon.x_max - icon.x_min, 1.0f), gh = std::max(icon.y_max - icon.y_min, 1.0f);
    float k = std::min(cw * n * (next_free ? 0.75f : 0.9f) / gw, 0.72f * ch / gh);
    ops.push_back(GlyphOp{uint16_t(column), std::max((cw - gw * k) / 2, 0.0f) - icon.x_min * k,
                          icon.y_max * k + (ch - gh * k) / 2, icon.font, icon.glyph,
                          float(icon.units_per_em) * k, color});
  }

  void runs() {
    const size_t n = cells.size();
    for (size_t i = 0; i < n;) {
      const vt::Cell& first = cells[i];
      if (draws_nothing(first)) {
        ++i;
        continue;
      }
      Hsla color = row_ops_color(first.fg, first.faint ? 0.6f : 1);
      if (mirvo_app::sprites::is_sprite(first.text)) {
        ops.push_back(SpriteOp{first.text, uint16_t(i), color});
        ++i;
        continue;
      }
      if (std::optional<IconGlyph> glyph = icon(first)) {
        add_icon(i, *glyph, color);
        ++i;
        continue;
      }
      std::string text = first.text.empty() ? std::string(" ") : first.text;
      // A run of one byte a cell, the common one, needs no list of where its cells start.
      starts.clear();
      if (text.size() > 1) starts.push_back(0);
      std::optional<float> size = reduced_size(first);
      // With ligatures on, the cursor's cell is shaped alone so that no ligature forms under it.
      bool alone = size || first.wide || right_to_left(first.text) || (key.ligatures && split == i);
      size_t j = i + 1;
      if (!alone) text.reserve(n - i);
      for (; !alone && j < n; ++j) {
        const vt::Cell& next = cells[j];
        if (next.wide || !same_style(first, next) || draws_nothing(next)) break;
        if (key.ligatures && (next.bg != first.bg || split == j)) break;
        // One ASCII character, the common cell, is never a sprite, an icon or a fallback glyph.
        if (next.text.size() == 1 && static_cast<unsigned char>(next.text[0]) < 0x80) {
          if (!starts.empty()) starts.push_back(uint32_t(text.size()));
          text.push_back(next.text[0]);
          continue;
        }
        if (mirvo_app::sprites::is_sprite(next.text) || icon(next) || right_to_left(next.text) || reduced_size(next))
          break;
        if (starts.empty())
          for (uint32_t byte = 0; byte < text.size(); ++byte) starts.push_back(byte);
        starts.push_back(uint32_t(text.size()));
        text += next.text.empty() ? std::string_view(" ") : std::string_view(next.text);
      }
      if (!zoda::utf8::trim_white_space(text).empty() || first.underline || first.strikethrough)
        add_text(uint16_t(i), uint16_t(first.wide ? 2 : j - i), std::move(text), first, color, size);
      i = j;
    }
  }

  void add_text(uint16_t column, uint16_t columns, std::string text, const vt::Cell& cell, Hsla color,
                std::optional<float> size) {
    bool ligatures = run_ligatures(key.family, text, key.ligatures);
    // The run's one style, painted over the whole text; the font goes to the layout by its id.
    zoda::text_system::PaintRun style{uint32_t(text.size()), color, std::nullopt, std::nullopt, std::nullopt};
    if (cell.underline) style.underline = zoda::text_system::UnderlineStyle{px(1), color, false};
    if (cell.strikethrough) style.strikethrough = zoda::text_system::StrikethroughStyle{px(1), color};
    auto shaped = text_system.layout_line(text, px(size.value_or(key.font_size)),
                                          fonts.font_id(cell, ligatures, text_system.text_system()));
    GlyphPlaces places = lay_on_cells(*shaped, starts, columns, key.cell_width);
    ops.push_back(TextOp{std::move(shaped), style, column, std::move(places)});
  }

  // Where each cell of the run being built starts in its text; empty while each is one byte.
  std::vector<uint32_t> starts;
};

}  // namespace

bool run_ligatures(std::string_view family, std::string_view text, bool enabled) {
  if (!enabled) return false;
  // Such a run shapes the same either way; leaving the features off keeps the layout cache's
  // keys few.
  if (family != "JetBrains Mono" || !row_ops_is_ascii(text)) return true;
  for (size_t i = 1; i < text.size(); ++i)
    if (is_operator(text[i - 1]) && is_operator(text[i])) return true;
  return false;
}

RowOpsKey current_row_ops_key(zoda::Size<Pixels> cell) {
  return RowOpsKey{settings::terminal_font(),
                   cell.width.value,
                   cell.height.value,
                   settings::FONTS_ADDED.load(std::memory_order_relaxed),
                   settings::font_size(),
                   settings::get()->font_ligatures};
}

namespace {

std::vector<RowOp> build_row_with(RowFonts& fonts, const std::vector<vt::Cell>& cells, std::optional<uint16_t> split,
                                  const RowOpsKey& key, WindowTextSystem& text_system) {
  RowBuilder builder{cells, split, key, text_system, fonts, {}, {}};
  builder.fills();
  builder.runs();
  return std::move(builder.ops);
}

}  // namespace

std::vector<RowOp> build_row_ops(const std::vector<vt::Cell>& cells, std::optional<uint16_t> split,
                                 const RowOpsKey& key, WindowTextSystem& text_system) {
  RowFonts fonts;
  return build_row_with(fonts, cells, split, key, text_system);
}

size_t update_row_ops(RowOpsCache& cache, const vt::Snapshot& snapshot, const RowOpsKey& key,
                      WindowTextSystem& text_system) {
  RowFonts fonts;
  if (cache.key != key || snapshot.changed) cache.rows.clear();
  cache.key = key;
  if (cache.rows.size() > snapshot.rows.size()) cache.rows.resize(snapshot.rows.size());
  std::optional<uint16_t> split_row, split_column;
  if (key.ligatures && snapshot.cursor_at.in_viewport) {
    split_row = snapshot.cursor_at.y;
    split_column = snapshot.cursor_at.x;
  }
  size_t rebuilt = 0;
  for (size_t r = 0; r < snapshot.rows.size(); ++r) {
    const vt::Row& cells = snapshot.rows[r];
    std::optional<uint16_t> split = split_row == r ? split_column : std::nullopt;
    if (r < cache.rows.size() && ptr_eq(cache.rows[r].cells, cells) && cache.rows[r].split == split) continue;
    RowOpsEntry entry{cells, build_row_with(fonts, *cells, split, key, text_system), split};
    if (r < cache.rows.size())
      cache.rows[r] = std::move(entry);
    else
      cache.rows.push_back(std::move(entry));
    ++rebuilt;
  }
  return rebuilt;
}

void paint_text_run(const zoda::text_system::LineLayout& layout, const zoda::text_system::PaintRun& style,
                    zoda::Point<Pixels> origin, Pixels line_height, zoda::Window& window, const GlyphPlaces& places) {
  // The glyphs sit on a baseline centred in the line, the decorations where lines put them.
  const Pixels baseline = layout.ascent + (line_height - layout.ascent - layout.descent) / 2;
  const bool on_cells = places.cell_width > 0;
  // The run's glyphs share the window's context: one painter serves them all instead of the
  // window checking that context again for each glyph. An emoji may make the atlas free tiles,
  // so the glyph after it gets a new painter.
  std::optional<zoda::GlyphPainter> painter;
  const float* given = places.x.empty() ? nullptr : places.x.data();
  float cell_x = 0, pen = 0;  // the cell of the next glyph, and the shaper's pen there
  for (const zoda::text_system::GlyphRun& run : layout.runs) {
    for (const zoda::text_system::PositionedGlyph& glyph : run.glyphs) {
      Pixels x = glyph.position.x;
      if (given) {
        x = px(*given++);
      } else if (on_cells) {
        x = px(cell_x + (glyph.position.x.value - pen));
        cell_x += places.cell_width;
        pen += glyph.advance.value;
      }
      zoda::Point<Pixels> at{origin.x + x, origin.y + baseline + glyph.position.y};
      if (glyph.is_emoji) {
        painter.reset();
        (void)window.paint_emoji_with_color(at, run.font_id, glyph.id, layout.font_size, style.color);
        continue;
      }
      if (!painter) painter.emplace(window.glyph_painter());
      (void)painter->paint(at, run.font_id, glyph.id, layout.font_size, style.color);
    }
  }
  if (!style.underline && !style.strikethrough) return;
  // On cells a decoration covers them; else it runs from the first glyph as wide as the line.
  Pixels start = origin.x, width = on_cells ? px(places.cell_width * float(places.columns)) : layout.width;
  if (!on_cells && !layout.runs.empty() && !layout.runs.front().glyphs.empty())
    start += layout.runs.front().glyphs.front().position.x;
  if (style.underline) {
    zoda::text_system::UnderlineStyle line = *style.underline;
    line.color = line.color.value_or(style.color);
    window.next_frame_scene().insert_primitive(
        window.underline({start, origin.y + baseline + layout.descent * 0.618f}, width, line));
  }
  if (style.strikethrough) {
    zoda::text_system::StrikethroughStyle line = *style.strikethrough;
    line.color = line.color.value_or(style.color);
    window.paint_strikethrough({start, origin.y + (baseline + layout.ascent * 0.5f) * 0.5f}, width, line);
  }
}

void paint_row_ops(std::span<const RowOp> ops, zoda::Point<Pixels> origin, zoda::Size<Pixels> cell,
                   zoda::Window& window, zoda::App&) {
  const float cw = cell.width.value;
  for (const RowOp& op : ops) {
    if (const auto* sprite = std::get_if<SpriteOp>(&op)) {
      zoda::Bounds<Pixels> bounds{{origin.x + px(cw * sprite->column), origin.y}, cell};
      mirvo_app::sprites::paint(sprite->text, bounds, sprite->color, window);
    } else if (const auto* glyph = std::get_if<GlyphOp>(&op)) {
      zoda::Point<Pixels> at{origin.x + px(cw * glyph->column + glyph->dx), origin.y + px(glyph->dy)};
      (void)window.paint_glyph(at, glyph->font, glyph->glyph, px(glyph->font_size), glyph->color);
    } else if (const auto* text = std::get_if<TextOp>(&op)) {
      paint_text_run(*text->layout, text->style, {origin.x + px(cw * text->column), origin.y}, cell.height, window,
                     text->places);
    }
  }
}

std::optional<IconGlyph> fallback_icon(std::string_view text, const Font& font, TextSystem& text_system) {
  std::optional<char32_t> c = sole_char(text);
  if (!c || !is_private_use(*c)) return std::nullopt;
  if (font_has_glyph(text_system, text_system.resolve_font(font), *c)) return std::nullopt;
  Font symbols = zoda::text_system::font(zoda::SharedString(std::string(symbols_family)));
  zoda::Result<FontId> id = text_system.font_id(symbols);
  if (!id) return std::nullopt;
  std::optional<zoda::text_system::GlyphId> glyph = text_system.platform()->glyph_for_char(*id, *c);
  if (!glyph) return std::nullopt;
  zoda::Result<zoda::Bounds<float>> box = text_system.platform()->typographic_bounds(*id, *glyph);
  if (!box) return std::nullopt;
  return IconGlyph{*id,
                   *glyph,
                   box->origin.x,
                   box->origin.y,
                   box->origin.x + box->size.width,
                   box->origin.y + box->size.height,
                   text_system.units_per_em(*id)};
}

std::optional<float> fallback_size(const vt::Cell& cell, const Font& font, WindowTextSystem& text_system,
                                   float cell_width, float font_size) {
  if (cell.text.empty() || row_ops_is_ascii(cell.text)) return std::nullopt;
  TextSystem& system = text_system.text_system();
  if (std::optional<char32_t> c = sole_char(cell.text); c && font_has_glyph(system, system.resolve_font(font), *c))
    return std::nullopt;
  TextRun run{cell.text.size(), font, zoda::color::black(), std::nullopt, std::nullopt, std::nullopt};
  const float width = text_system.layout_line(cell.text, px(font_size), std::span(&run, 1))->width.value;
  const float room = cell_width * (cell.wide ? 2 : 1);
  if (!(width > room)) return std::nullopt;
  return font_size * room / width;
}

GlyphPlaces lay_on_cells(const zoda::text_system::LineLayout& shaped, std::span<const uint32_t> cell_starts,
                         uint16_t columns, float cell_width) {
  GlyphPlaces places{cell_width, columns, {}};
  const size_t cells = cell_starts.empty() ? columns : cell_starts.size();
  auto start_of = [&](size_t cell) { return cell_starts.empty() ? cell : size_t(cell_starts[cell]); };
  // The common run, a glyph for each cell in the order of the cells, is placed as it is painted.
  size_t k = 0;
  bool one_each = true;
  for (const zoda::text_system::GlyphRun& run : shaped.runs)
    for (const zoda::text_system::PositionedGlyph& glyph : run.glyphs)
      one_each = one_each && k < cells && glyph.index == start_of(k++);
  if ((one_each && k == cells) || cells == 0) return places;
  std::vector<uint32_t> bytewise;
  if (cell_starts.empty())
    for (uint32_t byte = 0; byte < columns; ++byte) bytewise.push_back(byte);
  const std::span<const uint32_t> starts = cell_starts.empty() ? std::span<const uint32_t>(bytewise) : cell_starts;
  // The cell each glyph draws for: the one its cluster starts in. A cluster the shaper merged
  // over several cells (a ligature, a syllable) starts in the first of them.
  auto cell_of = [&](size_t byte) {
    return size_t(std::upper_bound(starts.begin(), starts.end(), uint32_t(byte)) - starts.begin()) - 1;
  };
  // Each cell's glyphs as the shaper laid them: from the leftmost pen position to the furthest
  // advance, whatever the order of the glyphs.
  struct Extent {
    float left = std::numeric_limits<float>::infinity();
    float right = -std::numeric_limits<float>::infinity();
  };
  std::vector<Extent> extents(starts.size());
  float pen = 0;
  for (const zoda::text_system::GlyphRun& run : shaped.runs) {
    for (const zoda::text_system::PositionedGlyph& glyph : run.glyphs) {
      Extent& e = extents[cell_of(glyph.index)];
      e.left = std::min(e.left, pen);
      e.right = std::max(e.right, pen + glyph.advance.value);
      pen += glyph.advance.value;
    }
  }
  // A cell's room reaches to the next cell that draws anything (the cells of its merged cluster)
  // or to the run's end; its glyphs start at its left edge, pressed together when they would
  // reach past it by more than the pixel the font's own advance may exceed a snapped cell.
  std::vector<float> squeeze(starts.size(), 1);
  for (size_t c = 0; c < starts.size();) {
    size_t next = c + 1;
    while (next < starts.size() && !(extents[next].right >= extents[next].left)) ++next;
    const float room = cell_width * float((next < starts.size() ? next : columns) - c);
    const float wide = extents[c].right - extents[c].left;
    if (wide > room + 1) squeeze[c] = room / wide;
    c = next;
  }
  for (const zoda::text_system::GlyphRun& run : shaped.runs) {
    for (const zoda::text_system::PositionedGlyph& glyph : run.glyphs) {
      const size_t c = cell_of(glyph.index);
      places.x.push_back(cell_width * float(c) + (glyph.position.x.value - extents[c].left) * squeeze[c]);
    }
  }
  return places;
}

}  // namespace mirvo_app::terminal
