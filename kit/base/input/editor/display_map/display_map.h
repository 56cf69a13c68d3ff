// A field's display map: its soft wrap (`TextWrapper`) and its folds (`FoldMap`), and the one
// place where buffer positions become display positions and edits and layout changes reach both,
// in order. Three coordinate spaces meet here: buffer lines and byte columns, wrap rows (every
// visual row of every line) and display rows (the wrap rows no fold hides).
//
// No query fails: positions past the end clamp to the last line or display row; a hidden position
// goes to the nearest visible row above its fold, column 0.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/base/input/editor/display_map/fold_map.h"
#include "kit/base/input/editor/display_map/text_wrapper.h"

namespace dedo_rive::input {

class DisplayMap {
 public:
  DisplayMap(zoda::Font font, zoda::Pixels font_size, std::optional<zoda::Pixels> wrap_width)
      : wrapper_(std::move(font), font_size, wrap_width) {}

  // After the text changed: `range` of the previous text became `inserted` in `text`.
  void on_text_changed(const Rope& text, ByteRange range, std::string_view inserted, zoda::App& cx);
  void on_layout_changed(std::optional<zoda::Pixels> wrap_width, zoda::App& cx);
  // Before the wrapper sees an edit: moves and drops folds and candidates. `before` is the text
  // as it was before the replacement.
  void adjust_folds_for_edit(const Rope& before, ByteRange range, std::string_view inserted);
  // After a wrap or fold change: rebuilds the hidden rows while something is folded, else only
  // records the row count.
  void sync_folds();

  // (display row, byte column within the row).
  std::pair<size_t, size_t> buffer_pos_to_display_pos(size_t line, size_t column) const;
  size_t buffer_line_to_display_row(size_t line) const;
  // The display rows of the line's visible rows, end exclusive; none when all are hidden.
  std::optional<ByteRange> buffer_line_to_display_row_range(size_t line) const;
  size_t visible_wrap_row_count_for_line(size_t line) const;

  // Wrap rows and display rows both ways.
  size_t wrap_row_to_display_row(size_t wrap_row) const { return folds_.nearest_visible_display_row(wrap_row); }
  size_t display_row_to_wrap_row(size_t display_row) const { return folds_.display_row_to_wrap_row(display_row); }
  size_t display_row_count() const { return folds_.display_row_count(); }
  // Whether some display row shows the line.
  bool buffer_line_visible(size_t line) const { return visible_wrap_row_count_for_line(line) > 0; }

  // What caret movement asks: the wrapper's point mappings and the fold over a line.
  DisplayPoint offset_to_display_point_with_affinity(size_t offset, bool affinity) const {
    return wrapper_.offset_to_display_point_with_affinity(offset, affinity);
  }
  size_t display_point_to_offset(size_t wrap_row, size_t column) const {
    return wrapper_.display_point_to_offset({wrap_row, 0, column});
  }
  std::optional<FoldRange> fold_over_line(size_t line) const { return folds_.fold_over_line(line); }

  TextWrapper& wrapper() { return wrapper_; }
  const TextWrapper& wrapper() const { return wrapper_; }
  FoldMap& folds() { return folds_; }
  const FoldMap& folds() const { return folds_; }

 private:
  bool visible(size_t wrap_row) const;

  TextWrapper wrapper_;
  FoldMap folds_;
};

}  // namespace dedo_rive::input
