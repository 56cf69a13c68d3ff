/*
 * Supplies the behaviour of a highlighter that overrides only what it must: a batch is replayed
 * through update, and the remaining hooks ignore their input or report nothing known.
 */
#include "kit/base/input/editor/highlighter.h"

#include "zoda/app/app.h"

namespace dedo_rive::input {

std::optional<zoda::style::HighlightStyle> NoHighlightStyles::style(std::string_view) const { return std::nullopt; }

void InputHighlighter::update_batch(std::span<const HighlightEditStep> steps, bool folding, zoda::Window& window,
                                    zoda::App& cx) {
  // Each edit goes with the text right after it, so its new end offset fits that text and not the
  // batch's final one.
  for (const HighlightEditStep& step : steps) update(step.edit, *step.text, folding, window, cx);
}

void InputHighlighter::show_lines(size_t, size_t) {}

uint64_t InputHighlighter::line_version(size_t) const { return 0; }

void InputHighlighter::set_redraw(zoda::Callback<void(zoda::App&)>) {}

}  // namespace dedo_rive::input
