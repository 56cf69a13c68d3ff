// The text element's layout request and prepaint: what is visible, how it is styled and shaped,
// where the carets and shapes go and how far the field scrolls.
#include "kit/base/input/base/text_element.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <tuple>
#include <utility>

#include "kit/base/input/base/state.h"
#include "kit/base/input/base/token_element.h"
#include "kit/base/input/base/token_events.h"
#include "kit/base/input/editor/display_map/display_map.h"
#include "kit/base/input/editor/lsp/definitions.h"
#include "kit/base/input/editor/lsp/document_colors.h"
#include "kit/base/input/editor/lsp/semantic_tokens.h"
#include "kit/base/input/editor/selection_shapes.h"
#include "kit/base/input/editor/text_runs.h"
#include "zoda/app/app.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text_runs.h"
#include "zoda/scene/path_builder.h"
#include "zoda/style/style.h"
#include "zoda/text_system/font_generation.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

// ---- arithmetic

uint32_t gutter_digits(size_t line_count) {
  size_t n = std::max<size_t>(line_count, 1);
  uint32_t digits = 0;
  // Each division by ten drops one digit, so 1200 takes four passes and gives 4.
  while (n > 0) {
    ++digits;
    n /= 10;
  }
  // Three digits is the floor, so growing from 9 to 10 or from 99 to 100 lines does not shift the
  // text sideways. Seven is the cap and matches the largest number `line_number_label` prints.
  return std::clamp<uint32_t>(digits, 3, 7);
}

std::string line_number_label(size_t line, uint32_t digits) {
  // `line` counts from zero, the label from one. The cap of 9,999,999 keeps a label within the
  // seven digits the gutter can be sized for.
  const size_t shown = std::min<size_t>(line + 1, 9'999'999);
  std::string number = std::to_string(shown);
  if (number.size() < digits) number.insert(0, digits - number.size(), ' ');
  return number;
}

// Turns a scroll offset, which is zero or negative, into buffer lines. With rows of 20, a viewport
// of 100 and `scroll_y` of -50 in a long text without a map, 50 pixels are hidden. The first row
// is 2, the last is ceil(150 / 20) = 8, so the lines are 2 up to but excluding 10 and `top` is 40.
VisibleRange calculate_visible_range(const DisplayMap* map, size_t line_count, float h, float viewport_height,
                                     float scroll_y, bool auto_grow) {
  VisibleRange out;
  const size_t rows = map ? map->display_row_count() : line_count;
  // Written as a negation so that a NaN height is refused along with zero and negative ones.
  // Returning on zero rows also protects the `rows - 1` below, which would wrap around.
  if (rows == 0 || line_count == 0 || !(h > 0)) return out;
  float y = scroll_y;
  if (auto_grow) {
    const size_t wrap_rows = map ? map->wrapper().wrap_row_count() : line_count;
    // An auto-growing field may still hold an offset from when it had more rows. Holding it to the
    // wrapped height keeps the range on real content: five rows of 20 in a viewport of 60 allow
    // offsets from -40 to 0.
    y = std::clamp(y, std::min(viewport_height - h * float(wrap_rows), 0.0f), 0.0f);
  }
  const float d = std::max(-y, 0.0f);
  const size_t first_row = std::min(size_t(std::floor(d / h)), rows - 1);
  const size_t last_row = std::min(size_t(std::ceil((viewport_height + d) / h)), rows - 1);
  // With a map a display row goes through two steps, first to a wrap row (undoing folds) and then
  // to the buffer line that owns it. Without one, rows and lines are the same thing.
  const auto line_of_row = [&](size_t display_row) {
    if (!map) return display_row;
    return map->wrapper().wrap_row_to_buffer_line(map->display_row_to_wrap_row(display_row));
  };
  out.start_line = line_of_row(first_row);
  // One of the two added lines turns the inclusive last line into an exclusive end, the other lays
  // out one line beyond the viewport. `line_count` bounds the sum.
  out.end_line = std::min(line_of_row(last_row) + 2, line_count);
  if (map) {
    // The top belongs to the first row of the start line, not to the first visible row. If a line
    // wraps over rows 4 to 6 and row 5 is the first in view, layout begins at row 4. A line
    // without display rows falls back to the scrolled row.
    std::optional<ByteRange> start_rows = map->buffer_line_to_display_row_range(out.start_line);
    out.top = Pixels(h * float(start_rows ? start_rows->start : size_t(std::floor(d / h))));
  } else {
    out.top = Pixels(h * float(out.start_line));
  }
  // Lines hidden by folds are left out, so `lines` may have gaps although `start_line` and
  // `end_line` span them. Later steps must index their parallel lists by position in `lines`, not
  // by subtracting `start_line`.
  for (size_t line = out.start_line; line < out.end_line; ++line) {
    if (!map || map->buffer_line_visible(line)) out.lines.push_back(line);
  }
  return out;
}

// The caret is 85% of the row height and centred in the row: with a height of 20 it is 17 tall and
// starts 1.5 below the row's top. `position.y` is not read, so a caller has to fold the offset of
// a wrapped row into `row_top`.
FieldBounds caret_bounds(zoda::Point<Pixels> origin, float gutter_width, zoda::Point<Pixels> position, float row_top,
                         float h) {
  const float height = 0.85f * h;
  return {{Pixels(origin.x.value + gutter_width + position.x.value), Pixels(origin.y.value + row_top + (h - height) / 2)},
          {Pixels(1.5f), Pixels(height)}};
}

// The distance kept between the caret's row and the viewport's edges when following it. Without an
// explicit setting, fewer than 24 visible rows give one row and larger viewports three, so 600
// pixels with rows of 20 give 60.
float follow_margin(float h, float viewport_height, std::optional<uint32_t> margin_rows, bool auto_grow) {
  if (auto_grow) return h;
  const float visible_rows = h > 0 ? std::floor(viewport_height / h) : 0.0f;
  float m = margin_rows ? h * float(*margin_rows) : (visible_rows < 24 ? h : 3 * h);
  // Half the visible rows is the limit; otherwise the top and bottom margins could overlap and
  // demand opposite scrolls. A viewport with one whole row of 20 gives 10, and one with no whole
  // row gives 0.
  return std::min(m, h * visible_rows * 0.5f);
}

// Extra height below the last row. An explicit row count counts only in a code editor; otherwise
// it is the smaller of half the viewport and three rows, so a viewport of 100 with rows of 20
// gives 50. The completion height is a floor rather than an addition, so the completion's rows
// below the last line can still be scrolled into view.
float bottom_slack(float h, float viewport_height, std::optional<uint32_t> beyond_last_line, bool code_editor,
                   float completion_height) {
  const float slack = code_editor && beyond_last_line ? h * float(*beyond_last_line)
                                                      : std::min(viewport_height * 0.5f, h * 3);
  return std::max(slack, completion_height);
}

namespace {

using zoda::App;
using zoda::Hsla;
using zoda::Point;
using zoda::TextRun;
using zoda::Window;

Hsla halved(Hsla c) {
  c.a *= 0.5f;
  return c;
}

// The underline colour of a diagnostic: errors, warnings, anything milder, and none given.
Hsla severity_color(const InputEditorStyle& style, std::optional<uint8_t> severity) {
  // A severity of zero is treated like a missing one, so it does not fall through to the
  // informational colour.
  if (!severity || *severity == 0) return style.diagnostic_color;
  if (*severity == 1) return style.error_color;
  if (*severity == 2) return style.warning_color;
  return style.info_color;
}

// Columns of the leading blanks of a line (a tab reaches the next tab stop).
size_t indent_columns(const Rope& text, size_t line, uint32_t tab_size) {
  const size_t start = text.line_start_offset(line);
  const size_t end = text.line_end_offset(line);
  size_t columns = 0;
  // Reading at most 1024 bytes bounds the work on very long lines; blanks beyond that are not
  // counted.
  const std::string head = text.text_in({start, std::min(end, start + 1024)});
  for (char c : head) {
    if (c != ' ' && c != '\t') break;
    // A tab rounds up to the next stop: with a tab size of 4, a space and then a tab go from
    // column 1 to (1 / 4 + 1) * 4 = 4. Raising the tab size to at least 1 avoids a division by
    // zero.
    columns = c == '\t' ? (columns / std::max<uint32_t>(tab_size, 1) + 1) * std::max<uint32_t>(tab_size, 1)
                         : columns + 1;
  }
  return columns;
}

// Only a line of zero length counts as blank here; a line holding nothing but spaces does not, and
// keeps its own indent guides.
bool line_is_blank(const Rope& text, size_t line) {
  return text.line_end_offset(line) == text.line_start_offset(line);
}

// The pieces of a selected range that chips do not cover (a chip shows its own selected state).
zoda::SmallVec<ByteRange, 1> outside_chips(ByteRange range, const InlineTokenStore* tokens) {
  // Walks the chips that reach into the range and collects the gaps between them. A range of 0 to
  // 20 with chips at 5 to 8 and 10 to 12 gives 0 to 5, 8 to 10 and 12 to 20.
  zoda::SmallVec<ByteRange, 1> pieces;
  size_t at = range.start;
  if (tokens) {
    const std::span<const InlineTokenSpan> spans = tokens->spans();
    // The search goes by chip end and needs the spans in order. A chip ending exactly where the
    // range starts is skipped, since it covers none of it.
    for (auto t = std::ranges::upper_bound(spans, range.start, {}, &InlineTokenSpan::end);
         t != spans.end() && t->start < range.end; ++t) {
      if (t->start > at) pieces.push_back({at, t->start});
      // A chip that starts before the range pushes the start forward without adding a piece. If it
      // also reaches past the range's end, the check after the loop adds nothing either, and the
      // result is empty.
      at = std::max(at, t->end);
    }
  }
  if (at < range.end) pieces.push_back({at, range.end});
  return pieces;
}

// The chevron drawn in the gutter: "m6 9 6 6 6-6" (down) or "m9 18 6-6-6-6" (right) in a
// 24 × 24 box, stroked 2 wide with round ends, scaled to 14 × 14.
zoda::AnyElement chevron_canvas(bool folded, Hsla color) {
  auto icon =
      zoda::canvas([](FieldBounds, Window&, App&) {},
                   [folded, color](FieldBounds b, Window& window, App&) {
                     // The scale comes from the box the canvas was given, so the 24-unit drawing
                     // and its stroke width shrink together.
                     const float k = b.size.width.value / 24.0f;
                     const auto at = [&](float x, float y) {
                       return Point<Pixels>{Pixels(b.origin.x.value + x * k), Pixels(b.origin.y.value + y * k)};
                     };
                     zoda::PathBuilder path = zoda::PathBuilder::stroke(Pixels(2 * k));
                     if (folded) {
                       path.move_to(at(9, 18));
                       path.line_to(at(15, 12));
                       path.line_to(at(9, 6));
                     } else {
                       path.move_to(at(6, 9));
                       path.line_to(at(12, 15));
                       path.line_to(at(18, 9));
                     }
                     // A path that cannot be built is left out, and the icon stays empty for that
                     // frame.
                     if (zoda::Result<zoda::Path<Pixels>> built = std::move(path).build())
                       window.paint_path(std::move(*built), color);
                   });
  icon.style().size.width = zoda::Length(Pixels(14));
  icon.style().size.height = zoda::Length(Pixels(14));
  return zoda::element::into_any_element(std::move(icon));
}

}  // namespace

// ---- the element

template <class M>
std::pair<zoda::LayoutId, zoda::element::NoState> TextElement<M>::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  // A single-line field asks for exactly one row of height. The other modes fill their parent and
  // grow, with the row count as a minimum height.
  zoda::Style style = zoda::Style::default_style();
  style.size.width = zoda::Length::fraction(1.0f);
  const float h = window.line_height().value;
  if constexpr (InputModeKind<M>::single_line) {
    style.size.height = zoda::Length(Pixels(h));
  } else {
    const LayoutMode& mode = state_.read(app).layout_mode;
    // A row count of zero still reserves one row. An auto-growing field stops at its limit: 12
    // rows with a maximum of 8 and a line height of 20 ask for at least 160 pixels.
    uint32_t rows = std::max<uint32_t>(mode.rows(), 1);
    if (const AutoGrowRows* grow = mode.auto_grow()) rows = std::min(rows, grow->max_rows);
    style.flex_grow = 1;
    style.size.height = zoda::Length::fraction(1.0f);
    style.min_size.height = zoda::Length(Pixels(h * float(rows)));
  }
  return {window.request_layout(style, {}, app), {}};
}

// Builds the frame's layout from top to bottom: wrap, find the visible lines, style and shape
// them, then place carets, scroll and shapes. The order matters. Wrapping must settle before rows
// are counted, the layout must exist before carets are placed, and the caret may change the scroll
// offset that the later shapes are positioned by. State updates made along the way are followed by
// reading `s` again.
template <class M>
PrepaintState TextElement<M>::prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                       FieldBounds bounds, zoda::element::NoState&, Window& window, App& app) {
  using Kind = InputModeKind<M>;
  using Cx = typename State::Context;
  PrepaintState out;
  zoda::WindowTextSystem& ts = window.text_system();

  // 1. Metrics.
  const zoda::TextStyle base_style = window.text_style();
  const Pixels font_size = base_style.font_size.to_pixels(window.rem_size());
  const zoda::Font font = base_style.font();
  const float h = window.line_height().value;
  // Shapes a string in one colour with a single run, whose length has to be the byte length of the
  // text. It serves both for measuring and for small labels such as line numbers and markers.
  const auto shape = [&](std::string_view text, Hsla color, Pixels size) {
    TextRun run{text.size(), font, color, {}, {}, {}};
    return ts.shape_line(zoda::SharedString(std::string(text)), size, std::span<const TextRun>(&run, 1));
  };
  const float space_width = shape(" ", base_style.color, font_size).layout->width.value;

  // 2. The wrapper's font (and, on the first layout, the whole text).
  state_.update(app, [&](State& s, Cx& cx) { s.update_wrapper_font(font, font_size, cx); });

  // 3. The display text and colours.
  const State* s = &state_.read(app);
  const InputEditorStyle& style = s->editor_style;
  // Ranges kept by the state refer to the real text, so with a placeholder on show the steps for
  // highlights, selections, matches and chips are skipped.
  const bool placeholder_shown = s->text.empty();
  Rope masked_text;
  if (s->masked && !placeholder_shown) {
    std::string bullets;
    // The bullet takes three bytes in UTF-8 and replaces one character, so "abc" becomes nine
    // bytes. Offsets into a masked text therefore have to pass through `to_display_offset` and
    // `from_display_offset`.
    bullets.reserve(s->text.len_chars() * 3);
    for (size_t i = 0, n = s->text.len_chars(); i < n; ++i) bullets += "\u2022";
    // The rope is declared outside this block because `display` refers to it for the rest of the
    // method.
    masked_text = Rope(bullets);
  }
  Hsla text_color = base_style.color;
  Hsla placeholder_color = style.muted_color;
  if (s->disabled) {
    text_color = halved(text_color);
    placeholder_color = halved(placeholder_color);
  }

  // 4. The gutter.
  const CodeEditorLayout* editor = s->layout_mode.editor();
  const size_t text_lines = (s->masked && !placeholder_shown ? masked_text : s->text).line_count();
  const uint32_t digits = gutter_digits(text_lines);
  // The gutter adds up in steps: a base of 6 in an editor, replaced by the number width plus 6
  // when numbers are on, plus 18 for folding. With 24 pixels of digits and folding it is 24 + 6 +
  // 18 = 48.
  float gutter = std::is_same_v<M, EditorMode> ? 6.0f : 0.0f;
  // Measuring a row of plus signs ties the width to the digit count alone, so the gutter does not
  // change with the numbers that happen to be in view.
  if (editor && editor->line_number) gutter = shape(std::string(digits, '+'), text_color, font_size).layout->width.value + 6.0f;
  if (editor && editor->folding) gutter += 18.0f;

  // 5. The wrap width.
  const std::optional<Pixels> wrap_width =
      s->soft_wrap ? std::optional<Pixels>(Pixels(bounds.size.width.value - gutter - 10.0f)) : std::nullopt;
  // The wrapper is told again only when wrapping was switched on or off, or its width or indent
  // differs from the last frame. The first layout has nothing to compare with and counts as
  // changed.
  const bool wrap_changed = !s->last_layout || s->last_layout->wrap_width.has_value() != wrap_width.has_value() ||
                            (wrap_width && s->last_layout->wrap_width->value != wrap_width->value) ||
                            s->last_layout->wrapping_indent != s->wrapping_indent;
  // This has to come before the visible range is worked out, because that range is counted in
  // wrapped rows.
  if (wrap_changed) {
    state_.update(app, [&](State& st, Cx& cx) { st.update_wrap_settings(wrap_width, st.wrapping_indent, cx); });
  }

  // 6. Inline tokens: chips measured and their widths handed to the wrapper.
  const float chip_room = std::max(bounds.size.width.value - gutter - 10.0f, 1.0f);
  // Tells the later steps whether chips take part in this frame: lines are then not reused from
  // the last frame, selections leave the chips out, and the chips themselves are placed at the
  // end.
  bool tokens_laid_out = false;
  {
    // A single-line field measures the chips of its whole text, since it scrolls sideways. The
    // other modes narrow this to the lines in view.
    ByteRange chip_range{0, s->text.len()};
    if constexpr (!Kind::single_line) {
      // The map does not know the new chip widths yet, so this range is provisional and serves
      // only to choose which chips to measure. Step 7 works it out again.
      const DisplayMap* before = s->display_map ? s->display_map->layout_map() : nullptr;
      // A requested scroll that has not been applied yet takes precedence over the handle's
      // offset, so the frame is laid out where it will be shown.
      const float y = s->pending_scroll ? s->pending_scroll->y.value : s->scroll_handle.offset().y.value;
      const VisibleRange rows = calculate_visible_range(before, s->text.line_count(), h, bounds.size.height.value, y,
                                                        s->layout_mode.auto_grow() != nullptr);
      chip_range = rows.end_line > rows.start_line
                       ? ByteRange{s->text.line_start_offset(rows.start_line), s->text.line_end_offset(rows.end_line - 1)}
                       : ByteRange{0, 0};
    }
    const TokenMeasureKey key{font, font_size.value, chip_room, h, !s->soft_wrap};
    tokens_laid_out = measure_token_chips(state_, key, chip_range, window, app);
  }
  // Read again after the updates above, and the map is fetched only now, so that both reflect the
  // new wrap settings and chip widths.
  s = &state_.read(app);
  // From here on offsets into `display` are display offsets. They equal text offsets unless the
  // field is masked.
  const Rope& display = s->masked && !placeholder_shown ? masked_text : s->text;
  const DisplayMap* map = s->display_map ? s->display_map->layout_map() : nullptr;

  // 7. The visible range.
  const float viewport = bounds.size.height.value;
  VisibleRange visible;
  if constexpr (Kind::single_line) {
    visible.lines = {0};
    visible.end_line = 1;
  } else {
    const float y = s->pending_scroll ? s->pending_scroll->y.value : s->scroll_handle.offset().y.value;
    visible = calculate_visible_range(map, display.line_count(), h, viewport, y, s->layout_mode.auto_grow() != nullptr);
  }
  // One contiguous range from the start of the first line to the end of the last, including the
  // text of folded lines in between. The run list below covers all of it and is counted from its
  // start.
  ByteRange visible_range{0, 0};
  if (visible.end_line > visible.start_line) {
    visible_range = {display.line_start_offset(visible.start_line), display.line_end_offset(visible.end_line - 1)};
  }

  // 8. Line start offsets.
  std::vector<size_t> starts = line_start_offsets(display, visible.lines);

  // 9. Styles of the visible lines.
  VisibleStyleSources sources;
  sources.window = visible_range;
  sources.masked = s->masked;
  if constexpr (std::is_same_v<M, EditorMode>) {
    if (!s->extras.text_decorations.empty() && !placeholder_shown) sources.decorations = &s->extras.text_decorations;
    // The language services' styles: semantic tokens, and the definition link under the pointer.
    if (editor && !placeholder_shown) {
      const HighlightStyleResolver& resolver = *style.highlight_styles;
      // The semantic tokens are cut down to the visible range, so styling does not grow with the
      // document.
      if (!s->extras.lsp.semantic_tokens.empty())
        sources.semantic_tokens = semantic_token_styles(s->text, s->extras.lsp.semantic_tokens, visible_range, resolver);
      const HoverDefinition& link = s->extras.hover_definition;
      if (!link.locations->empty()) {
        // The link is styled only if the theme defines `link_text`; otherwise the text keeps its
        // other styles.
        if (std::optional<zoda::style::HighlightStyle> link_style = resolver.style("link_text"))
          sources.link = StyledRange{{link.range.start, link.range.end}, *link_style};
      }
    }
  }
  if (editor && !placeholder_shown) {
    for (const DiagnosticEntry* d : editor->diagnostics.overlapping(visible_range)) {
      zoda::style::HighlightStyle wavy;
      wavy.underline = zoda::UnderlineStyle{zoda::px(1.0f), severity_color(style, d->diagnostic.severity), true};
      // Diagnostics are clipped to the visible range: with 100 to 200 in view, one from 90 to 120
      // becomes 100 to 120.
      sources.diagnostics.push_back(
          {{std::max(d->range.start, visible_range.start), std::min(d->range.end, visible_range.end)}, wavy});
    }
  }

  // The lines of the last frame that show what this one would are kept as they stand (a caret's
  // blink styles and shapes nothing); only lines styled from the text and its highlighter alone.
  bool plain_sources = !placeholder_shown && !s->masked && !tokens_laid_out && !s->marked_range &&
                       sources.diagnostics.empty() && sources.semantic_tokens.empty() && !sources.link && !sources.decorations;
  // Document colours alter the text colour in step 11, after lines have been chosen for reuse, so
  // their presence rules reuse out beforehand.
  if constexpr (std::is_same_v<M, EditorMode>) plain_sources = plain_sources && s->extras.lsp.document_colors.empty();
  // Holds what affects the whole frame alike: font, size, colours and marker colour. It stays
  // empty when lines carry styles that a key could not account for, and then nothing is kept.
  std::optional<LineLayoutLook> look;
  if (plain_sources) {
    std::optional<Hsla> marker_color;
    if (s->show_whitespaces) marker_color = style.whitespace_color.value_or(style.muted_color);
    // The generation counter is part of the look, so a change to the available fonts makes the
    // comparison fail and the lines are shaped again.
    const uint64_t fonts = ts.text_system().font_generation()->value.load(std::memory_order_acquire);
    look = LineLayoutLook{font, font_size, fonts, text_color, style.highlight_styles, marker_color};
  }
  // The byte ranges of a line's wrapped rows, relative to the line's start, and its continuation
  // indent. A single-line field, or a line the wrapper has no entry for, is one row over its full
  // length.
  const auto rows_of = [&](size_t line, size_t len) {
    std::pair<zoda::SmallVec<ByteRange, 1>, uint32_t> rows;
    const LineItem* item = nullptr;
    if (!Kind::single_line && map) item = map->wrapper().lines().at_index(line).item();
    if (item) {
      rows = {item->rows, item->indent};
    } else {
      rows.first.push_back({0, len});
    }
    return rows;
  };
  std::vector<LineLayoutKey> keys;
  // One entry per visible line, pointing into the last frame's layouts, which the state owns. The
  // pointers must not outlive a state update; step 13 copies the layouts before the next one
  // happens.
  std::vector<const LineLayout*> kept(visible.lines.size(), nullptr);
  const auto key_lines = [&](const InputHighlighter* highlighter) {
    if (!look) return;
    const LastLayout* last = s->last_layout ? &*s->last_layout : nullptr;
    // The key and line counts must agree because an index found among the keys is used on the
    // lines.
    const bool same_look = last && last->look && *last->look == *look && last->lines &&
                           last->line_keys.size() == last->lines->size();
    keys.reserve(visible.lines.size());
    for (size_t i = 0; i < visible.lines.size(); ++i) {
      LineLayoutKey key;
      key.line = visible.lines[i];
      key.text_version = s->text_version;
      key.len = display.line_end_offset(key.line) - starts[i];
      // Lines over the length limit get no syntax colours, and the key records this so it matches
      // how the line is really drawn.
      key.highlighted = highlighter && key.len <= kMaxHighlightedLineBytes;
      if (highlighter) key.highlight_version = highlighter->line_version(key.line);
      std::tie(key.rows, key.indent) = rows_of(key.line, key.len);
      if (same_look) {
        // Compared with every key of the last frame rather than the one at the same position,
        // since after a scroll a line sits elsewhere in the list.
        for (size_t j = 0; j < last->line_keys.size(); ++j) {
          if (!key.reuses(last->line_keys[j])) continue;
          kept[i] = &(*last->lines)[j];
          break;
        }
      }
      keys.push_back(std::move(key));
    }
  };
  bool keyed = false;
  if (editor && !placeholder_shown) {
    // This copy of the shared pointer keeps the cell alive for as long as it is borrowed; being
    // declared first, it is released after the borrow.
    std::shared_ptr<HighlighterCell> cell = editor->highlighter;
    HighlighterCell::Borrow slot = cell->borrow_mut();
    if (*slot) {
      sources.highlighted = true;
      // The highlighter is told which lines are in view before its line versions and styles are
      // read.
      if (!visible.lines.empty()) (*slot)->show_lines(visible.lines.front(), visible.lines.back());
      // Has to run before the grouping below, which leaves out lines already found in `kept`.
      key_lines(slot->get());
      keyed = true;
      // Appends the styles of a run of lines and records the range they cover. A plain range is
      // entered with an empty style and costs no query to the highlighter.
      const auto highlight_lines = [&](size_t first, size_t last, bool plain) {
        const zoda::style::Range range{display.line_start_offset(first), display.line_end_offset(last)};
        if (plain) {
          sources.syntax.push_back({range, {}});
        } else {
          std::vector<zoda::style::Highlight> styles = (*slot)->styles(range, *style.highlight_styles);
          sources.syntax.insert(sources.syntax.end(), styles.begin(), styles.end());
        }
        sources.line_ranges.push_back({range.start, range.end});
      };
      std::optional<size_t> group_first;
      size_t group_last = 0;
      for (size_t i = 0; i < visible.lines.size(); ++i) {
        const size_t line = visible.lines[i];
        // A kept line needs no styles: it stands as one plain run.
        const bool plain = kept[i] ||
                           display.line_end_offset(line) - display.line_start_offset(line) > kMaxHighlightedLineBytes;
        // The open group is written out before a plain line or after a gap, so the syntax entries
        // stay in text order.
        if (group_first && (line != group_last + 1 || plain)) {
          highlight_lines(*group_first, group_last, false);
          group_first.reset();
        }
        if (plain) {
          highlight_lines(line, line, true);
          continue;
        }
        if (!group_first) group_first = line;
        group_last = line;
      }
      // The last group has no following line to close it.
      if (group_first) highlight_lines(*group_first, group_last, false);
    }
  }
  // Without a highlighter the lines still get keys, so unstyled text can be reused as well.
  if (!keyed) key_lines(nullptr);
  std::vector<StyledRange> styled;
  if (std::optional<std::vector<StyledRange>> composed = compose_visible_styles(std::move(sources)))
    styled = std::move(*composed);

  // 10. Runs of the visible text, from its start, with the marked text underlined.
  std::vector<TextRun> runs;
  {
    zoda::TextStyle run_style = base_style;
    run_style.color = text_color;
    for (zoda::style::Highlight& h_range : styled) {
      // Styles come in display offsets, while runs count from the start of the visible text. With
      // 100 as the visible start, a style from 90 to 110 becomes 0 to 10.
      h_range.first.start = std::clamp(h_range.first.start, visible_range.start, visible_range.end) - visible_range.start;
      h_range.first.end = std::clamp(h_range.first.end, visible_range.start, visible_range.end) - visible_range.start;
    }
    std::vector<TextRun> plain = zoda::element::text_runs::runs_from_highlights(visible_range.size(), run_style, styled);
    std::optional<ByteRange> marked;
    if (s->marked_range) {
      // The marked range is kept in text offsets and has to be converted, since a masked field may
      // be composing too.
      const ByteRange m{s->to_display_offset(s->marked_range->start), s->to_display_offset(s->marked_range->end)};
      // A composition wholly outside the view is ignored; one that is partly visible is clipped
      // and made relative to the visible start, like the runs.
      if (m.end > visible_range.start && m.start < visible_range.end)
        marked = ByteRange{std::max(m.start, visible_range.start) - visible_range.start,
                           std::min(m.end, visible_range.end) - visible_range.start};
    }
    const zoda::UnderlineStyle underline = ime_underline(text_color);
    size_t at = 0;
    for (TextRun& run : plain) {
      // The length is saved first because the run is moved away in the next statement, while `at`
      // still has to advance by it.
      const size_t len = run.len;
      for (TextRun& piece : split_run_for_ime_underline(std::move(run), {at, at + len}, marked, underline))
        runs.push_back(std::move(piece));
      at += len;
    }
  }

  // 11. Document colour swatches: the text over each takes a colour that stands out on it.
  std::vector<BackgroundSegment> swatches;
  if constexpr (std::is_same_v<M, EditorMode>) {
    if (!placeholder_shown && !s->extras.lsp.document_colors.empty()) {
      swatches = document_color_segments(s->text, s->extras.lsp.document_colors, visible_range);
      // The runs count from the visible start and the swatches from the start of the text, so the
      // start is passed along to line the two up.
      if (!swatches.empty()) runs = split_runs_by_bg_segments(visible_range.start, runs, swatches);
    }
  }

  // 12. Whitespace markers.
  std::optional<WhitespaceGlyphs> markers;
  if (s->show_whitespaces) {
    const Hsla marker_color = style.whitespace_color.value_or(style.muted_color);
    // The two glyphs are shaped once per frame and shared by the lines. The bullet is shaped at
    // half the font size, the arrow at full size.
    markers = WhitespaceGlyphs{std::make_shared<const ShapedLine>(shape("\u2022", marker_color, Pixels(font_size.value / 2))),
                               std::make_shared<const ShapedLine>(shape("\u2192", marker_color, font_size))};
  }

  // 13. Line layouts.
  auto lines = std::make_shared<std::vector<LineLayout>>();
  if (placeholder_shown) {
    // The placeholder's lines are the rows of the one laid-out line.
    const std::string text(placeholder_.view());
    TextRun run{text.size(), font, placeholder_color, {}, {}, {}};
    std::vector<ShapedLine> rows;
    if constexpr (Kind::single_line) {
      rows.push_back(ts.shape_line(placeholder_, font_size, std::span<const TextRun>(&run, 1)));
    } else {
      for (PlaceholderLine& line : placeholder_line_runs(text, std::span<const TextRun>(&run, 1)))
        rows.push_back(ts.shape_line(line.text, font_size, line.runs));
    }
    LineLayout layout;
    // The empty text has one line, so all the placeholder's rows go into a single layout and the
    // list still matches `visible.lines`.
    layout.lines(rows);
    layout.with_whitespaces(markers);
    if (!visible.lines.empty()) lines->push_back(std::move(layout));
  } else {
    // With chips laid out, lines holding one are built of text pieces and chip gaps.
    std::vector<InlineChip> chips;
    std::string whole_text;
    if (tokens_laid_out && s->token_layout_cache) {
      for (const InlineMetric& m : s->token_layout_cache->metrics) chips.push_back({{m.start, m.end}, m.width});
      // Copying the whole text is costly, so it is done only when there are chips to lay out.
      if (!chips.empty()) whole_text = display.to_string();
    }
    const auto chips_on_line = [&](size_t from, size_t to) {
      // Finds the first chip that does not end before the line; it is on the line if it starts no
      // later than the line's end. This depends on the chips being in text order.
      auto it = std::ranges::partition_point(chips, [&](const InlineChip& c) { return c.range.end < from; });
      return it != chips.end() && it->range.start <= to;
    };
    // The runs are walked once for all lines (in order): a long line has thousands of them.
    size_t run_index = 0, run_at = 0;
    for (size_t i = 0; i < visible.lines.size(); ++i) {
      const size_t line = visible.lines[i];
      const size_t start = starts[i];
      // Skips the runs that end at or before this line. With runs of 10, 5 and 20 bytes and a line
      // starting at 12, the first is passed, `run_at` is 10 and `line_base` below becomes 2. It
      // relies on the lines being in ascending order.
      while (run_index < runs.size() && run_at + runs[run_index].len <= start - visible_range.start)
        run_at += runs[run_index++].len;
      const std::span<const TextRun> line_runs = std::span<const TextRun>(runs).subspan(run_index);
      if (kept[i]) {
        lines->push_back(*kept[i]);
        continue;
      }
      const size_t line_base = start - visible_range.start - run_at;
      const size_t end = display.line_end_offset(line);
      const std::string line_text = display.text_in({start, end});
      auto [row_ranges, indent] = rows_of(line, line_text.size());
      // A line with chips takes its own route: its rows mix shaped pieces with gaps as wide as the
      // chips. It counts from the visible start over the full run list, not from the shortened
      // one.
      if (!chips.empty() && map && chips_on_line(start, end)) {
        size_t running = start - visible_range.start;
        const auto runs_for = [&](size_t line_offset, ByteRange range) {
          std::vector<TextRun> piece = runs_for_range(runs, line_offset, range);
          const std::string_view piece_text = std::string_view(line_text).substr(range.start, range.size());
          // Run edges may fall inside a multi-byte character; they are moved to character
          // boundaries where needed, otherwise the piece is used as it is.
          if (std::optional<std::vector<TextRun>> aligned = align_runs_to_char_boundaries(piece_text, piece))
            return std::move(*aligned);
          return piece;
        };
        const InlineRowsInput input{whole_text, map->wrapper(), chips, runs_for, font_size, ts, Kind::single_line};
        LineLayout layout = layout_line_with_chips(input, line, running);
        layout.with_whitespaces(markers);
        lines->push_back(std::move(layout));
        continue;
      }
      std::vector<ShapedLine> rows;
      bool background = false;
      for (ByteRange row : row_ranges) {
        // The wrapper's ranges are held to the text being drawn, which can have another length
        // than the text that was wrapped. `substr` throws if the start lies past the end.
        row.end = std::min(row.end, line_text.size());
        row.start = std::min(row.start, row.end);
        std::vector<TextRun> row_runs = runs_for_range(line_runs, line_base, row);
        const std::string_view row_text = std::string_view(line_text).substr(row.start, row.size());
        if (std::optional<std::vector<TextRun>> aligned = align_runs_to_char_boundaries(row_text, row_runs))
          row_runs = std::move(*aligned);
        // One run with a background marks the whole line.
        for (const TextRun& r : row_runs) background |= r.background_color.has_value();
        rows.push_back(ts.shape_line(zoda::SharedString(std::string(row_text)), font_size, row_runs));
      }
      LineLayout layout;
      layout.lines(rows);
      layout.has_background = background;
      // The indent matters only when the line has continuation rows.
      if (indent > 0 && layout.rows.size() >= 2) {
        // Continuation rows start under the first character after the leading spaces.
        size_t o = 0;
        for (uint32_t k = 0; k < indent && o < line_text.size(); ++k) {
          // The indent counts characters, not bytes, so the bytes that continue a UTF-8 character
          // are stepped over with its first byte. Four leading spaces end at offset 4, and the x
          // position there becomes the indent.
          ++o;
          while (o < line_text.size() && (uint8_t(line_text[o]) & 0xC0) == 0x80) ++o;
        }
        layout.wrap_indent = layout.rows[0].x_for_index(o);
      }
      layout.with_whitespaces(markers);
      lines->push_back(std::move(layout));
    }
  }

  // 14. The longest line, measured only without soft wrap.
  float text_width = 0;
  if (Kind::single_line) {
    // One row whatever the wrapper holds: it scrolls sideways, so its width always counts.
    if (!lines->empty()) text_width = (*lines)[0].max_width.value;
  } else if (!s->soft_wrap && map && !placeholder_shown) {
    const size_t longest = map->wrapper().lines().summary().longest_line;
    // The cached width holds for this text version, line, length, font and wrap width. Without the
    // cache a very long line would be shaped again for each frame, even for a blinking caret.
    LongestLineKey key{s->text_version, longest, display.line_end_offset(longest) - display.line_start_offset(longest),
                       font, font_size, wrap_width};
    if (s->longest_line && s->longest_line->key == key) {
      text_width = s->longest_line->width.value;
    } else {
      const std::string text = display.text_in({display.line_start_offset(longest), display.line_end_offset(longest)});
      text_width = shape(text, text_color, font_size).layout->width.value;
      state_.update(app, [&](State& st, Cx&) { st.longest_line = LongestLine{key, Pixels(text_width)}; });
      // The update above may have left the old pointer stale.
      s = &state_.read(app);
    }
  }

  // Without soft wrap, lines holding chips are as wide as their text pieces and chips.
  if (!Kind::single_line && tokens_laid_out && !s->soft_wrap && s->token_layout_cache)
    text_width = s->token_layout_cache->widest_line_width;

  // 15. The inline completion, while the field is focused and the caret's line is laid out: its
  // first line right of the caret, the others as rows of their own below it.
  if constexpr (std::is_same_v<M, EditorMode>) {
    const std::optional<lsp::InlineCompletionItem>& item = s->extras.inline_completion.item;
    // The offset is held to the length of the text, so a caret at the very end still finds a line.
    const size_t caret_line = display.offset_to_line(std::min(s->cursor_offset(), display.len()));
    if (item && window.focused_id() == s->focus_handle.id() && caret_line >= visible.start_line &&
        caret_line < visible.end_line) {
      Hsla muted = style.muted_color;
      muted.a *= 0.5f;
      std::string_view rest = item->insert_text;
      size_t index = 0;
      // Splits the completion at its newlines. An insert text of three lines gives one piece
      // beside the caret and two rows below it, so with a line height of 20 `completion_height` is
      // 40. A trailing newline yields an empty last row.
      while (true) {
        const size_t feed = rest.find('\n');
        const std::string_view piece = rest.substr(0, feed);
        if (index == 0) out.completion_first_line = shape(piece, muted, font_size);
        else out.completion_lines.push_back(shape(piece, muted, font_size));
        ++index;
        if (feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
      }
      out.completion_height = Pixels(h * float(out.completion_lines.size()));
    }
  }

  // 16. The content size.
  const TextAlign align = s->text_align;
  const bool left = align == TextAlign::Left;
  const size_t wrap_rows = map ? map->wrapper().wrap_row_count() : display.line_count();
  const float slack =
      bottom_slack(h, viewport, s->scroll_beyond_last_line, editor != nullptr, out.completion_height.value);
  // The content is at least as tall as the viewport, so the scroll range is never negative. 50
  // rows of 20 with a slack of 60 are 1060 high, which in a viewport of 400 allows scrolling down
  // to -660.
  const float content_height = std::max(h * float(map ? map->display_row_count() : wrap_rows) + slack, viewport);
  // Left-aligned text counts the gutter and a margin of 10 only once it overflows. With a width of
  // 300 and a gutter of 40, text of 200 fits and the content is 200 wide; text of 280 makes it
  // 330, which allows 30 pixels of sideways scroll.
  float content_width = left ? (gutter + text_width + 10.0f > bounds.size.width.value ? gutter + text_width + 10.0f
                                                                                      : text_width)
                             : gutter + text_width;
  out.content_size = {Pixels(content_width), Pixels(content_height)};

  // The steps below read this record while it is being returned as part of the result. `starts` is
  // moved into it, so line starts are taken from `line_start_offsets` from here on.
  LastLayout& layout = out.last_layout;
  layout.visible_lines = visible.lines;
  layout.line_start_offsets = std::move(starts);
  layout.wrap_width = wrap_width;
  layout.lines = lines;
  layout.start_line = visible.start_line;
  layout.end_line = visible.end_line;
  layout.visible_range = visible_range;
  layout.visible_top = visible.top;
  layout.line_height = Pixels(h);
  layout.gutter_width = Pixels(gutter);
  layout.space_width = Pixels(space_width);
  layout.bounds_width = bounds.size.width;
  layout.wrapping_indent = s->wrapping_indent;
  layout.alignment = align;
  // Keys are handed on only when there is one for each laid-out line; the next frame finds its
  // lines by that pairing.
  if (look && keys.size() == lines->size()) {
    layout.line_keys = std::move(keys);
    layout.look = std::move(look);
  }
  // Taken after the fields above are set, because the parameters are derived from them.
  const LayoutParams params = layout.params();

  // 17. Carets, and following the active one.
  Point<Pixels> scroll = s->pending_scroll ? *s->pending_scroll : s->scroll_handle.offset();
  std::optional<float> primary_x;
  std::optional<float> primary_top;
  const Selection& active = s->selections.active();
  for (const Selection& sel : s->selections.all()) {
    // Compared by address, since `active` refers to one of the selections walked here.
    const bool primary = &sel == &active;
    size_t head = s->masked ? s->to_display_offset(sel.head()) : sel.head();
    // During a composition the main caret stands at the end of the marked text, whatever the
    // selection says.
    if (primary && s->marked_range) head = s->to_display_offset(s->marked_range->end);
    const size_t head_line = display.offset_to_line(std::min(head, display.len()));
    // Secondary carets more than two lines outside the view are skipped. The active one is worked
    // out wherever it is, because following it may scroll the view there.
    if (!primary && (head_line + 2 < visible.start_line || head_line > visible.end_line + 2)) continue;
    size_t display_row = Kind::single_line ? 0 : head_line;
    if (map && !Kind::single_line) {
      const DisplayPoint p = map->offset_to_display_point_with_affinity(std::min(head, display.len()), s->cursor_affinity);
      // Subtracting the local row gives the first row of the caret's line; the row within the line
      // is added separately below. A caret on the third row of a line starting at wrap row 10 has
      // row 12 and local row 2, so 10 is converted.
      display_row = map->wrap_row_to_display_row(p.row - p.local_row);
    }
    Point<Pixels> position{};
    float row_offset = 0;
    if (std::optional<size_t> i = layout.line_for_row(head_line)) {
      const size_t offset_in_line = head - layout.line_start_offsets[*i];
      if (std::optional<Point<Pixels>> at = (*lines)[*i].position_for_index(offset_in_line, params, s->cursor_affinity)) {
        position = {at->x, Pixels(0)};
        row_offset = at->y.value;
      }
    } else if (map && !Kind::single_line) {
      // The line is not laid out, so only its row is known from the map and x stays 0.
      const DisplayPoint p = map->offset_to_display_point_with_affinity(std::min(head, display.len()), s->cursor_affinity);
      row_offset = h * float(p.local_row);
    }
    const float row_top = h * float(display_row) + row_offset;
    // The scroll offset is not settled until the caret has been followed, so the horizontal part
    // is added after the loop.
    out.cursors.push_back({caret_bounds(bounds.origin, gutter, position, row_top, h), primary});
    if (primary) {
      out.cursor_line = head_line;
      primary_x = position.x.value;
      primary_top = row_top;
    }
  }
  // The caret is followed again only once the active selection moved (or the wrap width changed).
  const auto same_place = [](const Selection& a, const Selection& b) {
    return a.start == b.start && a.end == b.end && a.reversed == b.reversed;
  };
  // With the selection and wrap width unchanged since the last follow, the view is left alone.
  // Otherwise scrolling away from the caret would be undone in the next frame.
  const bool follow = !(s->scroll_to_cursor && same_place(s->scroll_to_cursor->selection, active) &&
                        (!s->scroll_to_cursor->wrap_width ||
                         (wrap_width && s->scroll_to_cursor->wrap_width->value == wrap_width->value)));
  if (follow && primary_x) {
    // The space kept free at the right edge depends on the alignment: 10 for left, the caret's
    // width of 1.5 for centre, none for right.
    const float r = align == TextAlign::Left ? 10.0f : align == TextAlign::Center ? 1.5f : 0.0f;
    const float room = bounds.size.width.value - gutter - r;
    const float x = *primary_x;
    // Moves just far enough to bring the caret back: with a room of 200 and a caret at 250, an
    // unscrolled field goes to -50.
    if (scroll.x.value + x < 0) scroll.x = Pixels(-x);
    else if (scroll.x.value + x > room) scroll.x = Pixels(room - x);
    // While automatic scrolling is in progress it decides the vertical offset, and following the
    // caret would work against it.
    if (!s->auto_scroll.delta()) {
      const float t = *primary_top;
      const float m = follow_margin(h, viewport, s->vertical_scroll_margin, s->layout_mode.auto_grow() != nullptr);
      // With a viewport of 200, a margin of 20 and a caret row at 300, the offset becomes 200 - 20
      // - 300 = -120, which puts the row's top at 180. Towards the top the result is capped at 0,
      // so the first rows do not pull the content down.
      if (scroll.y.value + t > viewport - m) scroll.y = Pixels(viewport - m - t);
      else if (scroll.y.value + t < m) scroll.y = Pixels(std::min(m - t, 0.0f));
    }
  }
  // Text that is not left-aligned may scroll 1.5 pixels further, the caret's width, so a caret at
  // the far edge stays visible.
  const float x_floor = std::min(bounds.size.width.value - content_width, 0.0f) - (left ? 0.0f : 1.5f);
  // The inner `min` keeps the lower bound at or below 0, as `std::clamp` requires.
  scroll.x = Pixels(std::clamp(scroll.x.value, std::min(x_floor, 0.0f), 0.0f));
  scroll.y = Pixels(std::clamp(scroll.y.value, std::min(viewport - content_height, 0.0f), 0.0f));
  if constexpr (Kind::single_line) scroll.y = Pixels(0);
  out.scroll_offset = scroll;
  for (CursorShape& c : out.cursors) c.bounds.origin.x = Pixels(c.bounds.origin.x.value + scroll.x.value);
  for (const CursorShape& c : out.cursors) {
    if (c.primary) {
      layout.cursor_bounds = c.bounds;
      break;
    }
  }
  // The field's origin shifted by the final scroll offset. The paths, indent guides, chevrons and
  // chips below are placed from this origin.
  out.bounds = {{Pixels(bounds.origin.x.value + scroll.x.value), Pixels(bounds.origin.y.value + scroll.y.value)},
                bounds.size};
  const Point<Pixels> origin = out.bounds.origin;
  // Borrows the laid-out lines as a span, so `lines` must not grow or shrink while the shapes are
  // built.
  const VisibleLayout shapes{visible_range, layout.line_start_offsets,
                             std::span<const LineLayout>(lines->data(), lines->size()), visible.top, params,
                             Pixels(gutter)};

  // 18. Search matches while the search shows them: from the first ending after the visible start
  // (found by bisection) to the first starting at or after the visible end.
  if (s->search.highlight && !placeholder_shown) {
    const SearchMatches matches = s->search.matcher.matches();
    // Matches are in text offsets, so the visible range is converted back once for the search and
    // each match is converted forward when drawn.
    const size_t first_visible = s->from_display_offset(visible_range.start);
    const size_t end_visible = s->from_display_offset(visible_range.end);
    auto it = std::ranges::upper_bound(*matches, first_visible, {}, &ByteRange::end);
    for (; it != matches->end() && it->start < end_visible; ++it) {
      const ByteRange range{s->to_display_offset(it->start), s->to_display_offset(it->end)};
      if (std::optional<zoda::Path<Pixels>> path = layout_match_range(range, shapes, origin)) {
        // The position in the full match list, not among the visible ones, tells which match is
        // the current one.
        const auto index = static_cast<size_t>(it - matches->begin());
        out.match_paths.push_back({std::move(*path), index == s->search.matcher.current});
      }
    }
  }

  // 19. Selections, while the field has the focus.
  if (window.focused_id() == s->focus_handle.id() && !placeholder_shown) {
    for (const Selection& sel : s->selections.all()) {
      // A bare caret covers no text and has nothing to fill.
      if (sel.is_cursor()) continue;
      const ByteRange range{s->to_display_offset(sel.start), s->to_display_offset(sel.end)};
      for (ByteRange piece : outside_chips(range, tokens_laid_out ? s->inline_tokens.get() : nullptr))
        if (std::optional<zoda::Path<Pixels>> path = layout_match_range(piece, shapes, origin))
          out.selection_paths.push_back(std::move(*path));
    }
  }

  // 20. The range of the shown hover.
  if constexpr (std::is_same_v<M, EditorMode>) {
    if (const std::optional<HoverPopoverState>& hover = s->extras.hover_popover; hover && !placeholder_shown)
      out.hover_range_path = layout_match_range({hover->range.start, hover->range.end}, shapes, origin);
  }

  // The swatches behind the colour literals.
  for (const BackgroundSegment& swatch : swatches)
    if (std::optional<zoda::Path<Pixels>> path = layout_match_range(swatch.range, shapes, origin))
      out.document_color_paths.push_back({std::move(*path), swatch.color});

  // 21. Decorations drawn as shapes: filled behind the text, or framed crisply around it.
  if constexpr (std::is_same_v<M, EditorMode>) {
    const DecorationCollections<RangeDecoration>& decorations = s->extras.range_decorations;
    if (!decorations.empty() && !placeholder_shown) {
      // Asking by the ranges of the laid-out lines, instead of the single visible range, leaves
      // out decorations that lie wholly inside folded text.
      const std::vector<ByteRange> ranges = laid_out_line_ranges(shapes);
      const FieldBounds mask = window.content_mask().bounds;
      for (const RangeDecoration* d : decorations.intersecting(ranges)) {
        std::optional<DecorationShape> shape_of = decoration_shape(d->range, d->color, d->framed, style.foreground, shapes,
                                                                   origin, window.scale_factor(), mask);
        if (!shape_of) continue;
        (d->framed ? out.decoration_frame_paths : out.decoration_background_paths)
            .push_back({std::move(shape_of->path), shape_of->color});
      }
    }
  }

  // 22. Line numbers.
  if (editor && editor->line_number) {
    std::vector<LineNumberRows> numbers;
    for (size_t i = 0; i < visible.lines.size() && i < lines->size(); ++i) {
      const size_t line = visible.lines[i];
      // Relies on step 17 having set the caret's line, so the numbers have to come after it.
      const Hsla color = out.cursor_line == line ? style.foreground : style.muted_color;
      LineNumberRows rows;
      rows.push_back(shape(line_number_label(line, digits), color, font_size));
      // Wrapped rows get an empty entry, which keeps the number list as tall as the line it
      // belongs to.
      for (size_t r = 1; r < (*lines)[i].rows.size(); ++r) rows.push_back(ShapedLine{});
      numbers.push_back(std::move(rows));
    }
    out.line_numbers = std::move(numbers);
  }

  // 24. Indent guides.
  if (editor && editor->indent_guides && !placeholder_shown) {
    const uint32_t tab = std::max<uint32_t>(editor->tab_size.tab_size, 1);
    const float unit = shape(std::string(tab, ' '), text_color, font_size).layout->width.value;
    zoda::PathBuilder path = zoda::PathBuilder::stroke(Pixels(1.0f));
    bool any = false;
    // Kept across lines on purpose: an empty line has no indent of its own and repeats the guides
    // of the line above, so they run through without a break. Empty lines at the top of the view
    // get none.
    size_t guides = 0;
    float y = origin.y.value + visible.top.value;
    for (size_t i = 0; i < visible.lines.size() && i < lines->size(); ++i) {
      const size_t line = visible.lines[i];
      const float height = h * float(std::max<size_t>((*lines)[i].rows.size(), 1));
      // Rounds up to whole tab widths: an indent of 6 columns with tabs of 4 gives 2 guides, at
      // columns 0 and 4.
      if (!line_is_blank(s->text, line)) guides = (indent_columns(s->text, line, tab) + tab - 1) / tab;
      for (size_t k = 0; k < guides; ++k) {
        const float x = origin.x.value + gutter + unit * float(k);
        path.move_to({Pixels(x), Pixels(y)});
        path.line_to({Pixels(x), Pixels(y + height)});
        any = true;
      }
      // Advances by the wrapped height, so the guides of the next line start where this one's rows
      // end.
      y += height;
    }
    if (any) {
      if (zoda::Result<zoda::Path<Pixels>> built = std::move(path).build()) out.indent_guides = std::move(*built);
    }
  }

  // 25. What the editor scrollbar draws from.
  {
    const TextPadding pad = s->text_padding;
    // With a gutter the bar's area starts to the right of it, 6 pixels inside the left padding: a
    // gutter of 48 and a padding of 12 give 54. Without one it starts at the field's own edge.
    const float g = gutter > 0 ? gutter + pad.left - 6.0f : 0.0f;
    ScrollbarLayout bar{{{Pixels(bounds.origin.x.value + g), Pixels(bounds.origin.y.value - pad.top)},
                         {Pixels(bounds.size.width.value - g + pad.right),
                          Pixels(bounds.size.height.value + pad.top + pad.bottom)}},
                        {Pixels(content_width - g + pad.right + 10.0f), Pixels(content_height)},
                        scroll,
                        s->soft_wrap};
    // Stored in the state, where the scrollbar can find it outside this element; `s` is read again
    // afterwards.
    state_.update(app, [&](State& st, Cx&) { st.scrollbar_layout = bar; });
    s = &state_.read(app);
  }

  // 23. The definition link under the pointer.
  if constexpr (std::is_same_v<M, EditorMode>) out.definition_hitbox = definitions::hover_definition_hitbox(*s, window);

  // 26. Hitboxes.
  out.gutter_hitbox = window.insert_hitbox(
      {{bounds.origin.x, Pixels(origin.y.value + visible.top.value)}, {Pixels(gutter), bounds.size.height}},
      zoda::HitboxMode::PassThrough);
  // Covers the unscrolled bounds, since the field itself does not move with its content.
  out.field_hitbox = window.insert_hitbox(bounds, zoda::HitboxMode::PassThrough);

  // 27. Fold chevrons.
  if (editor && editor->folding && map && !placeholder_shown) {
    const FoldMap& folds = map->folds();
    float y = visible.top.value;
    for (size_t i = 0; i < visible.lines.size() && i < lines->size(); ++i) {
      const size_t line = visible.lines[i];
      const float top = y;
      y += h * float(std::max<size_t>((*lines)[i].rows.size(), 1));
      // Both lists are sorted by their first line.
      const auto starts_on = [line](std::span<const FoldRange> list) {
        auto it = std::ranges::lower_bound(list, line, {}, &FoldRange::start_line);
        return it != list.end() && it->start_line == line;
      };
      // A chevron appears only where a fold can begin, but `y` has already advanced, so skipped
      // lines still take up their height.
      if (!starts_on(folds.candidates())) continue;
      const bool folded = starts_on(folds.folded());
      zoda::AnyElement icon = style.fold_icon ? (*style.fold_icon)(line, folded) : chevron_canvas(folded, style.muted_color);
      // The handler holds a weak reference, so a chevron does not keep the state alive.
      zoda::WeakEntity<State> weak = state_.downgrade();
      zoda::AnyElement chevron = zoda::element::into_any_element(
          zoda::div()
              .id(zoda::ElementId(folded ? "input-fold-chevron-right" : "input-fold-chevron-down"))
              .on_mouse_down(zoda::MouseButton::Left,
                             [weak, line, folded](const zoda::MouseDownEvent&, Window&, App& a) {
                               (void)weak.update(a, [&](State& st, Cx& cx) {
                                 // The click comes after this frame, when the map may be gone, so
                                 // it is looked up again instead of being captured.
                                 if (!st.display_map) return;
                                 if (DisplayMap* m = st.display_map->layout_map()) {
                                   // Sets the opposite of what the chevron showed when it was
                                   // built. The folds are then synced into the rows before the
                                   // redraw is requested.
                                   m->folds().set_folded(line, !folded);
                                   m->sync_folds();
                                   cx.notify();
                                 }
                               });
                             })
              .child(std::move(icon)));
      // Centred in the line's first row: with a height of 20 the 14-pixel icon starts 3 pixels
      // down. Horizontally it uses the unscrolled origin, so it stays in the gutter when the text
      // scrolls sideways.
      const Point<Pixels> at{Pixels(bounds.origin.x.value + gutter - 22.0f), Pixels(origin.y.value + top + (h - 14.0f) / 2)};
      // `request_layout` declares no children, so the chevron is laid out and placed here as a
      // root of its own.
      chevron.prepaint_as_root(at, {zoda::AvailableSpace::min_content(), zoda::AvailableSpace::min_content()}, window,
                               app);
      out.fold_icons.push_back({line, folded, std::move(chevron)});
    }
  }

  // 28. Token chips over their gaps, each at its place in its line; the chip table goes to the
  // state, which reports the un-hovers it owes.
  if (tokens_laid_out && !placeholder_shown) {
    TokenChipTable table;
    // A copy, because building and placing chips takes the app mutably and could change the
    // state's own list during the walk.
    const std::vector<InlineTokenSpan> spans(s->inline_tokens->spans().begin(), s->inline_tokens->spans().end());
    auto span = std::ranges::upper_bound(spans, visible_range.start, {}, &InlineTokenSpan::end);
    float top = origin.y.value + visible.top.value;
    for (size_t i = 0; i < visible.lines.size() && i < lines->size(); ++i) {
      const LineLayout& line = (*lines)[i];
      const size_t line_start = layout.line_start_offsets[i];
      const size_t line_end = display.line_end_offset(visible.lines[i]);
      // The iterator carries on from line to line, so the chips are walked once for the whole
      // view.
      for (; span != spans.end() && span->start <= line_end; ++span) {
        // A chip that starts before this line belongs to folded text between two visible lines and
        // is passed over.
        if (span->start < line_start) continue;
        std::optional<Point<Pixels>> at = line.position_for_index(span->start - line_start, params, false);
        if (!at) continue;
        const Point<Pixels> chip_origin{Pixels(origin.x.value + gutter + at->x.value), Pixels(top + at->y.value)};
        // Read from the state for each chip rather than through `s`, since the chip before it was
        // built with mutable access to the app.
        const InlineTokenContext context = state_.read(app).token_context(*span, h, chip_room);
        zoda::AnyElement chip = token_element(state_, context, window, app);
        chip.prepaint_as_root(chip_origin, {zoda::AvailableSpace::min_content(), zoda::AvailableSpace::min_content()},
                              window, app);
        // A token without a measured width is entered with width 0; its place in the table is
        // kept.
        float w = 0;
        if (const TokenLayoutCache* cache = state_.read(app).token_layout_cache.get()) {
          auto width = cache->widths.find(span->token);
          if (width != cache->widths.end()) w = width->second;
        }
        table.insert(span->start, {chip_origin, {Pixels(w), Pixels(h)}});
        out.token_elements.push_back(std::move(chip));
      }
      top += h * float(std::max<size_t>(line.rows.size(), 1));
    }
    const bool any = !table.empty();
    // Called even when no chip is in view: clearing replaces the previous table, so chips that
    // scrolled out do not linger in it.
    settle_token_chips(state_,
                       any ? ChipTableUpdate{ChipTableUpdate::Kind::Replace, std::move(table)}
                           : ChipTableUpdate{ChipTableUpdate::Kind::Clear, {}},
                       window, app);
  }

  return out;
}

// The template bodies live in this source file, so the modes in use have to be instantiated here
// by name. A further mode needs its own line below, or its callers fail to link.
#define DEDO_RIVE_TEXT_ELEMENT_LAYOUT(M)                                                                       \
  template std::pair<zoda::LayoutId, zoda::element::NoState> TextElement<M>::request_layout(                     \
      const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window&, App&);                  \
  template PrepaintState TextElement<M>::prepaint(const zoda::GlobalElementId*,                                  \
                                                  const zoda::inspector::InspectorElementId*, FieldBounds,       \
                                                  zoda::element::NoState&, Window&, App&);
DEDO_RIVE_TEXT_ELEMENT_LAYOUT(InputMode)
DEDO_RIVE_TEXT_ELEMENT_LAYOUT(TextareaMode)
DEDO_RIVE_TEXT_ELEMENT_LAYOUT(EditorMode)
#undef DEDO_RIVE_TEXT_ELEMENT_LAYOUT

}  // namespace dedo_rive::input
