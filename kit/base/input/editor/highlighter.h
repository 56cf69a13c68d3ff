// The code editor's pluggable syntax highlighter and the resolver that turns highlight names
// into styles. The text state owns at most one highlighter (made by its factory for the
// editor's language), calls it on the UI thread only and never while another call runs, so a
// highlighter must not call back into the text state.
//
// Calling protocol of the text state:
// - after a replacement of several ranges: `update_batch` with one (edit, text after it) pair per
//   range; with folding on, `fold_ranges_for_edit` per range from the last to the first;
// - after a single replacement, and when a render refreshes the highlighter (an empty edit at 0
//   and the whole text): `update`, then with folding on `fold_ranges_for_edit` for the new text;
// - drawing: `show_lines` with the lines about to be drawn, then `line_version` of each and
//   `styles` for runs of those whose layout from the last frame cannot be kept, with the editor
//   style's resolver.
//
// No call may hold the UI thread for long, whatever the text: a highlighter that cannot answer in
// time answers what it has (stretches without styles where it has nothing yet), goes on between
// frames and calls the redraw the text state gave it once more is ready.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kit/base/input/editor/fold_range.h"
#include "zoda/base/callback.h"
#include "zoda/base/shared_string.h"
#include "zoda/fwd.h"
#include "zoda/style/style.h"

namespace dedo_rive::input {

// The text of a field (the rope; snapshots are cheap and never change).
class Rope;

// Lines longer than this are drawn in the base style and never highlighted.
inline constexpr size_t kMaxHighlightedLineBytes = 10'000;

// A place in the text as row and byte column.
struct InputEditPoint {
  size_t row = 0;
  size_t column = 0;
  friend bool operator==(const InputEditPoint&, const InputEditPoint&) = default;
};

// One replacement as the highlighter sees it: byte offsets and their points, the start and old
// end in the text before, the new end in the text after.
struct InputEdit {
  size_t start_byte = 0;
  size_t old_end_byte = 0;
  size_t new_end_byte = 0;
  InputEditPoint start_point;
  InputEditPoint old_end_point;
  InputEditPoint new_end_point;
  friend bool operator==(const InputEdit&, const InputEdit&) = default;
};

// One pair of a batch: the edit and the text right after it (alive for the call).
struct HighlightEditStep {
  InputEdit edit;
  const Rope* text = nullptr;
};

// Turns a highlight name ("keyword", "string.escape") into a style; may be shared between
// editors on any thread.
class HighlightStyleResolver {
 public:
  virtual ~HighlightStyleResolver() = default;
  virtual std::optional<zoda::style::HighlightStyle> style(std::string_view name) const = 0;
};

// Answers none for every name: highlighted text keeps the base text style.
class NoHighlightStyles final : public HighlightStyleResolver {
 public:
  std::optional<zoda::style::HighlightStyle> style(std::string_view name) const override;
};

class InputHighlighter {
 public:
  virtual ~InputHighlighter() = default;

  // The language the highlighter was made for.
  virtual zoda::SharedString language() const = 0;
  // The text changed (`edit` may be ignored: `text` is always the whole current text).
  // `folding`: whether fold ranges are wanted.
  virtual void update(const std::optional<InputEdit>& edit, const Rope& text, bool folding, zoda::Window& window,
                      zoda::App& cx) = 0;
  // Several edits in a row; by default `update` once per step, in order.
  virtual void update_batch(std::span<const HighlightEditStep> steps, bool folding, zoda::Window& window,
                            zoda::App& cx);
  // Styled ranges inside `range`, ascending and without overlap; stretches without a highlight
  // may carry an empty style.
  virtual std::vector<zoda::style::Highlight> styles(zoda::style::Range range,
                                                     const HighlightStyleResolver& resolver) = 0;
  // Lines [first, last] are about to be drawn: a highlighter that reads lazily reads toward them
  // now (and `styles` for them reads no more in this frame). By default nothing.
  virtual void show_lines(size_t first, size_t last);
  // Changes whenever what `styles` answers for the line changes (its text or its runs), and is
  // never the same for two lines; 0: not known, so a drawn line asks `styles` again. By default 0.
  virtual uint64_t line_version(size_t row) const;
  // Fold ranges of the whole text.
  virtual std::vector<FoldRange> fold_ranges() = 0;
  // Fold ranges for the edited stretch [start, end) of the new text; may return more.
  virtual std::vector<FoldRange> fold_ranges_for_edit(size_t start, size_t end, const Rope& text) = 0;
  // What to call, on the UI thread and outside every call above, when styles that were not
  // ready are: the editor draws again. By default dropped (a highlighter that always answers at
  // once never needs it).
  virtual void set_redraw(zoda::Callback<void(zoda::App&)> redraw);
};

// Makes the highlighter for a language name; none for a language it does not know.
using HighlighterFactory =
    std::shared_ptr<const zoda::Callback<std::unique_ptr<InputHighlighter>(std::string_view language) const>>;

}  // namespace dedo_rive::input
