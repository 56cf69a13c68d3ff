#include "kit/base/input/editor/highlighter.h"

#include "zoda/base/error.h"

namespace dedo_rive::input {

FoldRange::FoldRange(size_t start_line, size_t end_line) : start_line(start_line), end_line(end_line) {
  if (start_line > end_line) zoda::fatal("fold start_line must be <= end_line");
}

std::optional<zoda::style::HighlightStyle> NoHighlightStyles::style(std::string_view) const { return std::nullopt; }

void InputHighlighter::update_batch(std::span<const HighlightEditStep> steps, bool folding, zoda::Window& window,
                                    zoda::App& cx) {
  for (const HighlightEditStep& step : steps) update(step.edit, *step.text, folding, window, cx);
}

}  // namespace dedo_rive::input
