/*
 * Lays out a table as a column of flex rows, optionally inside a horizontal scroll area, and
 * derives its plain data for a render hook. render_table first finds the natural width of each
 * column, reusing the measurement stored on the table while the text styles stay the same. Those
 * widths become a minimum, a maximum and a share of the total for every cell, and spacers around
 * the cells take up the spare room according to the alignment. table_data produces the cell texts
 * and a markdown copy, which are also stored on the table but built only when a hook asks for
 * them.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/auto_scroll/horizontal_scroll_area.h"
#include "kit/base/text/block_render.h"
#include "kit/base/text/highlights.h"
#include "kit/base/text/inline_flow.h"
#include "kit/base/text/markdown_source.h"
#include "kit/base/text/paragraph_render.h"
#include "kit/base/text/text_runs.h"
#include "kit/base/theme/theme.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::node {

// Compares the inputs of the measurement and leaves out its results, widths and custom_cells.
// Anything new that influences a measured width has to be added here, or stale widths will be
// reused.
bool TableColumnWidths::same_keys(const TableColumnWidths& o) const {
  return columns == o.columns && header_style == o.header_style && body_style == o.body_style &&
         header_refinement == o.header_refinement && body_refinement == o.body_refinement &&
         rem_size == o.rem_size && mono == o.mono && inline_code == o.inline_code && text_system == o.text_system;
}

}  // namespace dedo_rive::text::node

namespace dedo_rive::text::block_render {

using inline_text::HighlightRange;
using zoda::App;
using zoda::IndexRange;
using zoda::Window;

namespace {

constexpr float kColumnStart = 48;   // px every column starts at
constexpr float kCellPadding = 24;   // px of padding a cell adds to its text
constexpr float kChipPadding = 8;    // px more for inline code
constexpr float kDefaultSidePadding = 12;
constexpr float kCellPaddingY = 7;

bool has_custom(const Paragraph& p) {
  return std::any_of(p.nodes.begin(), p.nodes.end(), [](const InlineNode& n) { return n.is_custom(); });
}

// The cell's text and its formatting, marks combined.
std::pair<std::string, std::vector<HighlightRange>> cell_text(const Paragraph& p, const NodeContext& cx, App& app) {
  std::string text;
  std::vector<HighlightRange> highlights;
  for (const InlineNode& node : p.nodes) {
    const size_t start = text.size();
    std::vector<HighlightRange> own;
    // Mark ranges count from the start of their node, so they are shifted by the text already
    // gathered: a mark at 0..3 in a node that begins at byte 5 becomes 5..8.
    for (const auto& [range, mark] : node.marks)
      own.emplace_back(IndexRange{range.start + start, range.end + start}, mark_highlight(mark, cx, app));
    highlights = inline_text::combine_highlights(std::move(highlights), std::move(own));
    text += node.text.view();
  }
  return {std::move(text), std::move(highlights)};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The widest of the cell's lines, each trimmed and shaped by stretches of one size.
Pixels cell_width(const std::string& text, const std::vector<HighlightRange>& highlights, const zoda::TextStyle& style,
                  Window& window) {
  Pixels widest(0);
  const Pixels font_size = style.font_size.to_pixels(window.rem_size());
  size_t line_start = 0;
  // The bound includes text.size() so that empty text and a trailing newline still get a pass,
  // which finds an empty line and leaves through the break below.
  while (line_start <= text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    size_t a = line_start, b = line_end;
    while (a < b && is_space(text[a])) ++a;
    while (b > a && is_space(text[b - 1])) --b;
    if (a < b) {
      // From here on offsets count from a, the first byte kept after trimming, which is why piece
      // adds a back to reach into the full text.
      const std::vector<HighlightRange> line = inline_flow::slice_ranges(highlights, a, b);
      Pixels width(0);
      // A line is shaped in stretches because layout_line takes a single font size; the stretch
      // widths are then added up.
      for (const auto& [range, factor] : inline_text::text_size_ranges(b - a, line)) {
        const std::vector<HighlightRange> part = inline_flow::slice_ranges(line, range.start, range.end);
        const std::vector<zoda::style::TextRun> runs = inline_text::text_runs(range.size(), style, part);
        const std::string_view piece(text.data() + a + range.start, range.size());
        width = width + window.text_system().layout_line(piece, font_size * factor, runs)->width;
        // A highlight that carries a size marks inline code, whose padding the shaped width does
        // not contain. The padding is added once per stretch.
        if (std::any_of(part.begin(), part.end(), [](const HighlightRange& h) { return h.second.size.has_value(); }))
          width = width + Pixels(kChipPadding);
      }
      widest = std::max(widest, width);
    }
    if (line_end == text.size()) break;
    line_start = line_end + 1;
  }
  return widest;
}

Pixels side_padding(const std::optional<zoda::DefiniteLength>& length, Pixels rem) {
  if (!length) return Pixels(kDefaultSidePadding);
  // A fraction would need a parent width that is not known while columns are being measured, so
  // the default is used.
  if (length->kind == zoda::DefiniteLength::Kind::Fraction) return Pixels(kDefaultSidePadding);
  if (length->kind == zoda::DefiniteLength::Kind::Rems) return rem * length->value;
  return Pixels(length->value);
}

zoda::Hsla surface(const TextViewStyle& style, App& app) {
  return style.surface_fill ? *style.surface_fill : theme::Theme::global(app).tokens.colors.surface;
}

// The radius for a row that sits inside the frame's 1px border: an 8px outer corner gives 7px, and
// a missing or tiny radius gives 0.
zoda::AbsoluteLength less_one(const std::optional<zoda::AbsoluteLength>& radius, Pixels rem) {
  const Pixels r = radius ? radius->to_pixels(rem) : Pixels(0);
  return zoda::AbsoluteLength(std::max(Pixels(0), r - zoda::px(1)));
}

// The cells "a" and "b" give "| a | b |".
std::string row_markdown(const std::vector<std::string>& cells) {
  std::string out = "| ";
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " | ";
    out += cells[i];
  }
  return out + " |";
}

}  // namespace

// The first row becomes the headers and the others the rows. The markdown is joined from one line
// per row plus the alignment line, without a trailing newline; a table without rows leaves it
// empty.
node::TableData table_data(const Table& table) {
  node::TableData data;
  if (table.span) data.source_start = table.span->start;
  std::vector<std::string> lines;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<std::string> texts, sources;
    for (const TableCell& cell : table.rows[r].cells) {
      texts.push_back(markdown_source::table_cell_text(cell.paragraph));
      sources.push_back(markdown_source::table_cell_markdown(cell.paragraph));
    }
    lines.push_back(row_markdown(sources));
    // Markdown expects the delimiter line directly after the header, so it is added within the
    // first pass. Columns beyond the listed alignments count as left aligned.
    if (r == 0) {
      std::vector<std::string> align;
      for (size_t c = 0; c < table.rows[0].cells.size(); ++c) {
        const TableAlignment a = c < table.alignments.size() ? table.alignments[c] : TableAlignment::Left;
        align.push_back(a == TableAlignment::Center ? ":-:" : a == TableAlignment::Right ? "--:" : ":--");
      }
      lines.push_back(row_markdown(align));
      data.headers = std::move(texts);
    } else {
      data.rows.push_back(std::move(texts));
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) data.markdown += '\n';
    data.markdown += lines[i];
  }
  return data;
}

zoda::AnyElement render_table(const Table& table, BlockRenderContext bc, const NodeContext& cx, Pixels,
                              Window& window, App& app) {
  const TextViewStyle& style = view_style(cx);
  const Pixels rem = window.rem_size();
  // Rows may differ in length, so the longest one sets the number of columns.
  size_t columns = 0;
  for (const TableRow& row : table.rows) columns = std::max(columns, row.cells.size());

  // Text styles of the header and of the body.
  node::TableColumnWidths keys;
  keys.columns = columns;
  // Applied from general to specific: table, then header, then cell, so a cell's text setting
  // overrides the header's. The body uses the same order without the header step. The refinements
  // are kept next to the full styles because custom cells are measured under them later.
  keys.header_refinement = style.table.text;
  keys.header_refinement.refine(style.table_header.text);
  keys.header_refinement.refine(style.table_cell.text);
  keys.body_refinement = style.table.text;
  keys.body_refinement.refine(style.table_cell.text);
  keys.header_style = window.text_style();
  keys.header_style.refine(keys.header_refinement);
  keys.body_style = window.text_style();
  keys.body_style.refine(keys.body_refinement);
  keys.rem_size = rem;
  keys.mono = theme::Theme::global(app).tokens.typography.mono;
  keys.inline_code = style.inline_code;
  // Resolved before the comparison, so the key holds the background that is in effect rather than
  // an absent one.
  if (!keys.inline_code.background_color) keys.inline_code.background_color = style.accent;
  keys.text_system = &window.text_system();

  std::shared_ptr<const node::TableColumnWidths> cached = table.widths_cache.get();
  // A stored measurement is never modified, only replaced, so holders of the old pointer keep a
  // consistent set of widths.
  if (!cached || !cached->same_keys(keys)) {
    auto measured = std::make_shared<node::TableColumnWidths>(keys);
    // The starting value is also a floor: a column with empty or very short cells stays at 48px
    // here.
    measured->widths.assign(columns, Pixels(kColumnStart));
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const zoda::TextStyle& row_style = r == 0 ? keys.header_style : keys.body_style;
      for (size_t c = 0; c < table.rows[r].cells.size() && c < columns; ++c) {
        const Paragraph& p = table.rows[r].cells[c].paragraph;
        // Custom inline nodes have no text that could be shaped here. Only their positions are
        // stored, and their widths are taken anew on every render.
        if (has_custom(p)) {
          measured->custom_cells.emplace_back(r, c);
          continue;
        }
        auto [text, highlights] = cell_text(p, cx, app);
        const Pixels w = cell_width(text, highlights, row_style, window);
        // Every column but the last includes the 1px line at its right. Text 100px wide in such a
        // column needs 100 + 24 + 1 = 125px.
        const Pixels border(c + 1 < columns ? 1.0f : 0.0f);
        measured->widths[c] = std::max(measured->widths[c], w + Pixels(kCellPadding) + border);
      }
    }
    cached = measured;
    table.widths_cache.set(cached);
  }
  // A copy, because the custom cells widen columns for this render only and must not alter the
  // stored measurement.
  std::vector<Pixels> widths = cached->widths;
  for (const auto& [r, c] : cached->custom_cells) {
    const Paragraph& p = table.rows[r].cells[c].paragraph;
    std::vector<InlineFlowItem> items = paragraph_render::inline_flow_items(p, std::nullopt, {}, {}, cx, app);
    const zoda::style::TextStyleRefinement& refinement = r == 0 ? keys.header_refinement : keys.body_refinement;
    // Measured under the same text refinement as the row's other cells, since the items take their
    // font from the window's current style.
    const Pixels w = window.with_text_style(&refinement, [&](Window& styled) {
      return inline_flow::intrinsic_width(items, styled, app);
    });
    const Pixels border(c + 1 < columns ? 1.0f : 0.0f);
    widths[c] = std::max(widths[c], w + Pixels(kCellPadding) + border);
  }

  // Column geometry.
  const bool scrolls = style.table.overflow.x == zoda::style::Overflow::Scroll;
  const bool nowrap = style.table_cell.text.white_space == zoda::style::WhiteSpace::Nowrap;
  // The widths already contain 24px of padding per cell, so only the difference is added. Unset
  // padding gives 12 + 12 - 24 = 0, and 20px on each side gives 16.
  const Pixels extra = side_padding(style.table_cell.padding.left, rem) + side_padding(style.table_cell.padding.right, rem) -
                       Pixels(kCellPadding);
  const float scale = window.scale_factor();
  std::vector<Pixels> width(columns), min_width(columns);
  Pixels total(0), scroll_width(2);
  for (size_t i = 0; i < columns; ++i) {
    const float g = i + 1 < columns ? 1.0f : 0.0f;
    const Pixels content = widths[i] + extra;
    Pixels m;
    // The narrowest the column may get. Without scrolling it can shrink to 4 rems, as the table
    // has to fit its parent. With scrolling, text that cannot wrap keeps its full width, and other
    // text gets half of it within 160 to 480px but no more than the content: 600 gives 300, 200
    // gives 160 and 100 stays 100.
    if (!scrolls) m = std::min(content, rem * 4.0f);
    else if (nowrap) m = content;
    else m = std::min(std::clamp(content / 2.0f, Pixels(160), Pixels(480)), content);
    // The line's pixel is taken off because a spacer draws it, and the rest is rounded up to whole
    // device pixels so that text is not cut. At scale 2 a content width of 125.3 gives ceil(248.6)
    // / 2 = 124.5.
    width[i] = Pixels(std::ceil(scale * (content.value - g)) / scale);
    min_width[i] = std::min(Pixels(std::ceil(scale * (m.value - g)) / scale), width[i]);
    total = total + width[i];
    scroll_width = scroll_width + min_width[i] + Pixels(g);
  }
  // Used as a divisor for the column shares below, so it must not be zero.
  total = std::max(total, Pixels(1));

  zoda::Div rows = zoda::div();
  if (scrolls) {
    // The rows are as wide as the column minimums require, yet still fill a wider scroll area
    // through the relative minimum.
    rows.style().size.width = zoda::Length(scroll_width);
    rows.style().min_size.width = zoda::relative(1.0f);
  }
  size_t ordinal = 0;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const bool last_row = r + 1 == table.rows.size();
    zoda::Div row = zoda::div().flex().flex_row();
    zoda::StyleRefinement& rs = row.style();
    rs.size.width = zoda::relative(1.0f);
    if (!last_row) {
      rs.border_widths.bottom = zoda::AbsoluteLength(zoda::px(1));
      rs.border_color = style.border;
    }
    // These are defaults; refining with table_header afterwards lets the style override them. A
    // table with a single row also enters the last-row branch and so gets its bottom corners too.
    if (r == 0) {
      rs.background = zoda::style::Fill{zoda::Background::from(style.accent)};
      rs.text.color = style.foreground;
      rs.corner_radii.top_left = less_one(style.table.corner_radii.top_left, rem);
      rs.corner_radii.top_right = less_one(style.table.corner_radii.top_right, rem);
      rs.refine(style.table_header);
    }
    if (last_row) {
      rs.corner_radii.bottom_left = less_one(style.table.corner_radii.bottom_left, rem);
      rs.corner_radii.bottom_right = less_one(style.table.corner_radii.bottom_right, rem);
    }
    const std::vector<TableCell>& cells = table.rows[r].cells;
    // A row the importer left short shows its own cells and one empty filler after them.
    const size_t shown = cells.size() < columns ? cells.size() + 1 : columns;
    for (size_t i = 0; i < shown; ++i) {
      const bool filler = i >= cells.size();
      const TableAlignment align = i < table.alignments.size() ? table.alignments[i] : TableAlignment::Left;
      Pixels col_width = width[i], col_min = min_width[i];
      // The column's share of the total, used as the growth factor of its spacers: 100px out of
      // 400 gives 0.25.
      float f = col_width.value / total.value;
      if (filler) {
        // The filler spans all the columns the row lacks, so the row stays as wide as the others.
        // With four columns and two cells, the filler at index 2 takes width[2] + width[3].
        col_width = col_min = Pixels(0);
        for (size_t k = i; k < columns; ++k) col_width = col_width + width[k];
        col_min = col_width;
        f = col_width.value / total.value;
      }
      const bool last_column = filler || i + 1 == columns;
      // A spacer starts at zero width and repeats the cell's background and border colour, so cell
      // and spacers look like one continuous cell.
      auto spacer = [&](float grow, bool border) {
        zoda::Div s = zoda::div();
        zoda::StyleRefinement& st = s.style();
        st.flex_basis = zoda::Length(zoda::px(0));
        st.flex_shrink = 0;
        st.flex_grow = grow;
        st.border_color = style.border;
        if (style.table_cell.background) st.background = style.table_cell.background;
        if (style.table_cell.border_color) st.border_color = style.table_cell.border_color;
        if (border) st.border_widths.right = zoda::AbsoluteLength(zoda::px(1));
        return s;
      };
      // Spare width goes before the text for right alignment, after it for left, and half to each
      // side for centre. Both sides together always add up to f.
      if (align == TableAlignment::Center) (void)std::move(row).child(spacer(f / 2, false));
      else if (align == TableAlignment::Right) (void)std::move(row).child(spacer(f, false));

      zoda::Div cell = zoda::div();
      zoda::StyleRefinement& cs = cell.style();
      cs.flex_basis = zoda::Length(zoda::px(0));
      // Far above any spacer's factor, so the cell takes the free width first. Once it reaches its
      // maximum, the spacers divide what remains by column share.
      cs.flex_grow = 1000000.0f;
      cs.min_size.width = zoda::Length(col_min);
      cs.max_size.width = zoda::Length(col_width);
      cs.overflow.x = zoda::style::Overflow::Hidden;
      cs.overflow.y = zoda::style::Overflow::Hidden;
      cs.padding.top = zoda::DefiniteLength(zoda::px(kCellPaddingY));
      cs.padding.bottom = zoda::DefiniteLength(zoda::px(kCellPaddingY));
      cs.padding.left = zoda::DefiniteLength(zoda::rems(0.75f));
      cs.padding.right = zoda::DefiniteLength(zoda::rems(0.75f));
      if (align == TableAlignment::Center) cs.text.text_align = zoda::style::TextAlign::Center;
      if (align == TableAlignment::Right) cs.text.text_align = zoda::style::TextAlign::Right;
      // Refined last so that the style can replace the defaults above, padding included; extra
      // accounts for such padding in the column widths.
      cs.refine(style.table_cell);
      if (!filler) {
        // Fillers are not counted, so the numbers follow the table's real cells: after a header of
        // two cells, the next row begins at 3. They must agree with the keys under which fades are
        // recorded.
        ++ordinal;
        std::optional<stream_fade::TextLeafKey> key;
        if (table.span) key = stream_fade::TextLeafKey{table.span->start, ordinal};
        (void)std::move(cell).child(paragraph_render::render_paragraph(cells[i].paragraph, key, cx, app));
      }
      (void)std::move(row).child(std::move(cell));

      const float trailing = align == TableAlignment::Center ? f / 2 : align == TableAlignment::Right ? 0.0f : f;
      // A right-aligned cell that is not in the last column still gets a spacer with zero growth,
      // because that spacer carries the line between columns.
      if (!(last_column && trailing == 0)) (void)std::move(row).child(spacer(trailing, !last_column));
    }
    (void)std::move(rows).child(std::move(row));
  }

  zoda::StyleRefinement frame_style;
  frame_style.text.font_size = zoda::AbsoluteLength(window.text_style().font_size.to_pixels(rem));
  frame_style.background = zoda::style::Fill{zoda::Background::from(surface(style, app))};
  const zoda::AbsoluteLength one(zoda::px(1));
  frame_style.border_widths = {one, one, one, one};
  frame_style.border_color = style.border;
  frame_style.refine(style.table);
  // Identifies the table's elements and scroll state between frames; the block's index serves when
  // there is no source range.
  const size_t table_key = table.span ? table.span->start : bc.index;

  zoda::AnyElement frame = [&]() -> zoda::AnyElement {
    if (!scrolls) {
      zoda::Div f = zoda::div();
      // Width and overflow are set after refining, so the table's style cannot undo the clipping
      // at the rounded corners.
      f.style().refine(frame_style);
      f.style().size.width = zoda::relative(1.0f);
      f.style().overflow.x = zoda::style::Overflow::Hidden;
      f.style().overflow.y = zoda::style::Overflow::Hidden;
      return zoda::element::into_any_element(std::move(f).child(std::move(rows)));
    }
    // The handle lives in keyed state, so the scroll position outlasts the elements, which are
    // rebuilt on each render.
    zoda::Entity<zoda::ScrollHandle> handle = window.use_keyed_state<zoda::ScrollHandle>(
        zoda::ElementId::named_integer(zoda::SharedString::from_static("table-scroll"), table_key), app,
        [](Window&, zoda::Context<zoda::ScrollHandle>&) { return zoda::ScrollHandle(); });
    return horizontal_scroll_area(zoda::ElementId::named_integer(zoda::SharedString::from_static("table"), table_key),
                                  handle.read(app), frame_style, zoda::element::into_any_element(std::move(rows)));
  }();

  zoda::Div out = zoda::div();
  out.style().size.width = zoda::relative(1.0f);
  out.style().padding.bottom = zoda::DefiniteLength(zoda::rems(block_gap(cx, bc)));
  (void)std::move(out).child(std::move(frame));
  if (cx.render_hook) {
    // Built on first use and stored on the table, so later renders with a hook skip the work and
    // tables without one never do it.
    std::shared_ptr<const node::TableData> data = table.data_cache.get();
    if (!data) {
      data = std::make_shared<const node::TableData>(table_data(table));
      table.data_cache.set(data);
    }
    zoda::Div actions = zoda::div();
    actions.style().margin.top = zoda::rems(0.25f);
    (void)std::move(out).child(
        std::move(actions)
            .id(zoda::ElementId::named_integer(zoda::SharedString::from_static("table-actions"), table_key))
            .child((*cx.render_hook)(*data, window, app)));
  }
  return zoda::element::into_any_element(std::move(out));
}

}  // namespace dedo_rive::text::block_render
