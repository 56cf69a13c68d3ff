/*
 * Measures text for layout and keeps the shaped lines for later phases. `measure` picks a wrap
 * width and a truncation width, shortens the text if needed, shapes it and stores lines, size and
 * line height in the shared cell. `prepaint` then adds the bounds, which needs a stored size. The
 * accessors read the same cell and end in `fatal` if the phase they depend on has not run.
 */
#include "zoda/element/text_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zoda/error.h"
#include "zoda/text_system.h"

namespace zoda::element::text_layout {

namespace {

constexpr std::string_view kNotMeasured = "measurement has not been performed";
constexpr std::string_view kNotPrepainted = "prepaint has not been performed";

text_system::TruncationSide truncation_side(style::TextOverflow::Kind kind) {
  switch (kind) {
    case style::TextOverflow::Kind::TruncateStart: return text_system::TruncationSide::Start;
    case style::TextOverflow::Kind::TruncateMiddle: return text_system::TruncationSide::Middle;
    case style::TextOverflow::Kind::Truncate: break;
  }
  return text_system::TruncationSide::End;
}

// Empty for any other kind of space, which leaves the text unconstrained on that axis.
std::optional<Pixels> definite(AvailableSpace space) {
  if (space.kind == AvailableSpace::Kind::Definite) return space.value;
  return std::nullopt;
}

}  // namespace

Size<Pixels> TextLayout::measure(const TextMeasureInput& input, Size<std::optional<Pixels>> known,
                                 Size<AvailableSpace> available, text_system::WindowTextSystem& texts) {
  const TextStyle& style = input.style;
  std::optional<Pixels> wrap_width;
  if (style.white_space == style::WhiteSpace::Normal) wrap_width = known.width ? known.width : definite(available.width);

  std::optional<Pixels> truncation_width;
  std::string_view ellipsis;
  if (style.text_overflow) {
    ellipsis = style.text_overflow->ellipsis.view();
    if (known.width) truncation_width = known.width;
    else if (auto width = definite(available.width))
      truncation_width = style.line_clamp ? Pixels(width->value * float(*style.line_clamp)) : *width;
  }

  {
    // The block ends this borrow before the mutable one below. A stored size is reused only if
    // neither measurement has a truncation width; the text and font size are not compared.
    auto state = cell_->borrow();
    if (*state && (*state)->size && (!wrap_width || wrap_width == (*state)->wrap_width) && !truncation_width &&
        !(*state)->truncation_width)
      return *(*state)->size;
  }

  SharedString text = input.text;
  std::span<const TextRun> runs = input.runs;
  std::optional<text_system::TruncatedLine> truncated;
  if (truncation_width) {
    LineWrapperHandle wrapper = texts.text_system().line_wrapper(style.font(), input.font_size);
    text_system::TruncationSide side = truncation_side(style.text_overflow->kind);
    // Here the truncation width only switches truncation on: the wrap width and the line count set
    // the limit.
    if (style.line_clamp && wrap_width) {
      truncated = wrapper->truncate_wrapped_line(text, *style.line_clamp, ellipsis, runs, side, *wrap_width);
    } else {
      // A trial shaping without wrapping, so text whose lines all fit keeps its full content and
      // gets no ellipsis.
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
    // An unwrapped width of 250 under a wrap width of 100.5 counts as 100.5, then rounds up to
    // 101.
    if (wrap_width) line_width = std::min(line_width, wrap_width->value);
    width = std::ceil(std::max(width, line_width));
    // Two wrap boundaries make three rows, so a line height of 20 adds 60.
    height += input.line_height.value * float(line.layout->wrap_boundaries.size() + 1);
  }
  Size<Pixels> size{Pixels(width), Pixels(height)};
  // Replaces the whole state: the bounds are empty until the next prepaint, and the length is that
  // of the text after truncation.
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
// The reference points into the cell's state, so callers hold their borrow while using it.
const TextLayoutState& measured(const std::optional<TextLayoutState>& state) {
  if (!state || !state->size) fatal(kNotMeasured);
  return *state;
}
}  // namespace

Pixels TextLayout::line_height() const { return measured(*cell_->borrow()).line_height; }

size_t TextLayout::len() const { return measured(*cell_->borrow()).len; }

Bounds<Pixels> TextLayout::bounds() const {
  auto state = cell_->borrow();
  const TextLayoutState& s = measured(*state);
  if (!s.bounds) fatal(kNotPrepainted);
  return *s.bounds;
}

std::vector<std::shared_ptr<const text_system::WrappedLineLayout>> TextLayout::line_layouts() const {
  auto state = cell_->borrow();
  std::vector<std::shared_ptr<const text_system::WrappedLineLayout>> out;
  // Shares ownership of each layout, so the result outlives a later measurement.
  for (const WrappedLine& line : measured(*state).lines) out.push_back(line.layout);
  return out;
}

}  // namespace zoda::element::text_layout
