/*
 * Shapes a text into lines, measures and paints them, and maps between window points and byte
 * indexes. `layout` registers a measure function; when the layout engine calls it, `measure` fills
 * the shared cell, `prepaint` adds the bounds, and painting and hit testing read both. A fresh
 * measurement clears the bounds, so a prepaint has to follow it before anything can be placed. The
 * queries here are fatal when they come too early, while `paint_lines` returns the message to its
 * caller.
 */
#include "zoda/elements/text_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "support/log.h"
#include "zoda/elements/text_runs.h"
#include "zoda/base/error.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"
#include "zoda/text_system/line.h"
#include "zoda/window/window.h"

namespace zoda::element::text_layout {

namespace {

constexpr std::string_view kLogTarget = "zoda::element::text";
// These messages serve both the fatal checks and the errors of `paint_lines`, which hands them out
// as views; that works because the constants outlive every caller.
constexpr std::string_view kNotMeasured = "measurement has not been performed";
constexpr std::string_view kNotPrepainted = "prepaint has not been performed";

// `Truncate` leaves the switch for the final return, so the end of the text is also the answer for
// a value outside the enum.
text_system::TruncationSide truncation_side(style::TextOverflow::Kind kind) {
  switch (kind) {
    case style::TextOverflow::Kind::TruncateStart: return text_system::TruncationSide::Start;
    case style::TextOverflow::Kind::TruncateMiddle: return text_system::TruncationSide::Middle;
    case style::TextOverflow::Kind::Truncate: break;
  }
  return text_system::TruncationSide::End;
}

// Min-content and max-content questions carry no width to wrap or cut at, so they give none.
std::optional<Pixels> definite(AvailableSpace space) {
  if (space.kind == AvailableSpace::Kind::Definite) return space.value;
  return std::nullopt;
}

}  // namespace

LayoutId TextLayout::layout(SharedString text, std::optional<std::vector<TextRun>> runs, Window& window, App& app) {
  TextMeasureInput input;
  input.style = window.text_style();
  Pixels rem_size = window.rem_size();
  input.font_size = input.style.font_size.to_pixels(rem_size);
  input.line_height = text_runs::snap_line_height(input.style.line_height.to_pixels(input.style.font_size, rem_size),
                                                  window.scale_factor());
  // The default run reads the text's length, so this has to come before the text is moved away.
  // Runs passed in are not checked against the text here.
  input.runs = runs ? std::move(*runs) : std::vector<TextRun>{input.style.to_run(text.size())};
  input.text = std::move(text);
  // The lambda owns its input, and its copy of this handle points at the same cell, so what it
  // measures later shows up through this object too.
  return window.request_measured_layout(
      style::Style{},
      [input = std::move(input), layout = *this](Size<std::optional<Pixels>> known, Size<AvailableSpace> available,
                                                 Window& window, App&) mutable {
        return layout.measure(input, known, available, window.text_system());
      },
      app);
}

Size<Pixels> TextLayout::measure(const TextMeasureInput& input, Size<std::optional<Pixels>> known,
                                 Size<AvailableSpace> available, text_system::WindowTextSystem& texts) {
  const TextStyle& style = input.style;
  std::optional<Pixels> wrap_width;
  // Other white space modes never wrap. A width the engine has already settled wins over the
  // available one.
  if (style.white_space == style::WhiteSpace::Normal) wrap_width = known.width ? known.width : definite(available.width);

  std::optional<Pixels> truncation_width;
  std::string_view ellipsis;
  if (style.text_overflow) {
    ellipsis = style.text_overflow->ellipsis.view();
    // A clamp of 3 rows in 200 available pixels gives a limit of 600, the room of all the rows
    // together. A known width is taken as it is, without the clamp.
    if (known.width) truncation_width = known.width;
    else if (auto width = definite(available.width))
      truncation_width = style.line_clamp ? Pixels(width->value * float(*style.line_clamp)) : *width;
  }

  {
    // The block gives this shared borrow back before the mutable one at the end of the method.
    // When no wrap width is asked for, the stored size is accepted whatever width it was wrapped
    // at.
    auto state = cell_->borrow();
    if (*state && (*state)->size && (!wrap_width || wrap_width == (*state)->wrap_width) && !truncation_width &&
        !(*state)->truncation_width)
      return *(*state)->size;
  }

  SharedString text = input.text;
  std::span<const TextRun> runs = input.runs;
  // Declared at this level because `runs` is a span that owns nothing: once it refers to the
  // truncated runs, they must live until the final shaping.
  std::optional<text_system::TruncatedLine> truncated;
  if (truncation_width) {
    LineWrapperHandle wrapper = texts.text_system().line_wrapper(style.font(), input.font_size);
    text_system::TruncationSide side = truncation_side(style.text_overflow->kind);
    // Here the cut follows from the row count and the wrap width; the truncation width only
    // decided that truncating is wanted.
    if (style.line_clamp && wrap_width) {
      truncated = wrapper->truncate_wrapped_line(text, *style.line_clamp, ellipsis, runs, side, *wrap_width);
    } else {
      // A trial without wrapping shows the full width of each line. Text whose lines all fit, even
      // exactly, skips the truncation and keeps its own runs.
      auto trial = texts.shape_text(text, input.font_size, runs, std::nullopt, std::nullopt);
      bool too_wide = std::ranges::any_of(trial, [&](const WrappedLine& line) {
        return line.layout->unwrapped_layout->width > *truncation_width;
      });
      if (too_wide) truncated = wrapper->truncate_line(text, *truncation_width, ellipsis, runs, side);
    }
  }
  if (truncated) {
    runs = truncated->runs_or(runs);
    text = truncated->text;
  }

  SmallVec<WrappedLine, 1> lines = texts.shape_text(text, input.font_size, runs, wrap_width, style.line_clamp);
  float width = 0;
  float height = 0;
  for (const WrappedLine& line : lines) {
    float line_width = line.layout->unwrapped_layout->width.value;
    if (wrap_width) line_width = std::min(line_width, wrap_width->value);
    width = std::ceil(std::max(width, line_width));
    // Two wrap boundaries make three rows, so at a line height of 20 the line adds 60.
    height += input.line_height.value * float(line.layout->wrap_boundaries.size() + 1);
  }
  Size<Pixels> size{Pixels(width), Pixels(height)};
  // The size is computed beforehand because the lines are moved into the state here.
  auto state = cell_->borrow_mut();
  *state = TextLayoutState{wrap_width, truncation_width, text.size(), std::move(lines), size, std::nullopt,
                           input.line_height};
  return size;
}

void TextLayout::prepaint(Bounds<Pixels> bounds, std::string_view text) {
  auto state = cell_->borrow_mut();
  if (!*state || !(*state)->size) fatal(std::string(kNotMeasured) + " on " + std::string(text));
  (*state)->bounds = bounds;
}

namespace {

// The result refers into the cell's state, so the caller must hold its borrow for as long as it
// uses it.
const TextLayoutState& measured(const std::optional<TextLayoutState>& state) {
  if (!state || !state->size) fatal(kNotMeasured);
  return *state;
}

// The state of a laid-out text that was also prepainted; fatal otherwise.
const TextLayoutState& prepainted(const std::optional<TextLayoutState>& state) {
  const TextLayoutState& s = measured(state);
  if (!s.bounds) fatal(kNotPrepainted);
  return s;
}

// How far a line reaches down: one line height per row.
Pixels line_extent(const WrappedLine& line, Pixels line_height) {
  return line_height * float(line.layout->wrap_boundaries.size() + 1);
}

}  // namespace

std::expected<void, std::string_view> TextLayout::paint_lines(Window& window, App& app) const {
  auto state = cell_->borrow();
  if (!*state || !(*state)->size) return std::unexpected(kNotMeasured);
  const TextLayoutState& s = **state;
  if (!s.bounds) return std::unexpected(kNotPrepainted);
  style::TextAlign align = window.text_style().text_align;
  Point<Pixels> origin = s.bounds->origin;
  for (const WrappedLine& line : s.lines) {
    line.paint_background(origin, s.line_height, align, s.bounds, window, app);
    Result<void> painted = line.paint(origin, s.line_height, align, s.bounds, window, app);
    if (!painted) MIRVO_ERROR(kLogTarget, "failed to paint a text line: {}", painted.error().to_string());
    // Advancing even after a failed paint keeps the following lines in their places.
    origin.y += line_extent(line, s.line_height);
  }
  return {};
}

std::expected<size_t, size_t> TextLayout::index_for_position(Point<Pixels> point) const {
  auto state = cell_->borrow();
  const TextLayoutState& s = prepainted(*state);
  Bounds<Pixels> bounds = *s.bounds;
  // Only the height is tested here; a point left or right of the text goes on to the line's own
  // lookup.
  if (point.y < bounds.origin.y) return std::unexpected(size_t{0});
  Pixels line_top = bounds.origin.y;
  size_t line_start = 0;
  for (const WrappedLine& line : s.lines) {
    Pixels line_bottom = line_top + line_extent(line, s.line_height);
    if (point.y <= line_bottom) {
      // The line's layout works relative to its own top left corner and counts bytes from its own
      // start, so the point is shifted here and `line_start` is added to hits and misses alike.
      Point<Pixels> in_line{point.x - bounds.origin.x, point.y - line_top};
      std::expected<size_t, size_t> found = line.layout->_index_for_position(in_line, s.line_height);
      if (found) return *found + line_start;
      return std::unexpected(found.error() + line_start);
    }
    line_start += line.text.size() + 1;  // the newline
    line_top = line_bottom;
  }
  // Each line added one byte for a newline, but the last has none. For "hello" and "hi",
  // `line_start` ends at 9 and the result is 8, the length of the whole text.
  return std::unexpected(line_start > 0 ? line_start - 1 : 0);
}

std::optional<Point<Pixels>> TextLayout::position_for_index(size_t index) const {
  auto state = cell_->borrow();
  const TextLayoutState& s = prepainted(*state);
  Point<Pixels> line_origin = s.bounds->origin;
  size_t line_start = 0;
  for (const WrappedLine& line : s.lines) {
    size_t line_end = line_start + line.text.size();
    // With "hello" and "hi", index 5 is the end of the first line, 6 the start of the second, and
    // 9 lies past both and finds nothing.
    if (index <= line_end) {
      std::optional<Point<Pixels>> at = line.layout->position_for_index(index - line_start, s.line_height);
      if (!at) return std::nullopt;
      return Point<Pixels>{line_origin.x + at->x, line_origin.y + at->y};
    }
    line_start = line_end + 1;
    line_origin.y += line_extent(line, s.line_height);
  }
  return std::nullopt;
}

// The temporary borrow lasts until the return statement has copied the value out.
Pixels TextLayout::line_height() const { return measured(*cell_->borrow()).line_height; }

size_t TextLayout::len() const { return measured(*cell_->borrow()).len; }

Bounds<Pixels> TextLayout::bounds() const { return *prepainted(*cell_->borrow()).bounds; }

std::vector<std::shared_ptr<const text_system::WrappedLineLayout>> TextLayout::line_layouts() const {
  auto state = cell_->borrow();
  std::vector<std::shared_ptr<const text_system::WrappedLineLayout>> out;
  // Sharing ownership of the layouts lets the caller keep them after a later measurement has
  // replaced the lines.
  for (const WrappedLine& line : measured(*state).lines) out.push_back(line.layout);
  return out;
}

}  // namespace zoda::element::text_layout
