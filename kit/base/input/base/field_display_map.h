// The display map a text state installs: its soft wrap and folds, answering both what the state
// asks of it (edits, layout changes, fold candidates) and what caret movement asks (display rows).
//
// A field that may never wrap (a text area before its first layout) keeps the map dormant: it
// only holds on to the text, counts one row per line and measures nothing, so that large texts
// cost no wrapping work until a wrap width arrives.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/base/input/base/state.h"
#include "kit/base/input/editor/display_map/display_map.h"

namespace dedo_rive::input {

class FieldDisplayMap final : public StateDisplayMap, public DisplayRows {
 public:
  // Filled with `text` at once when `fill_now` or a wrap width is given, else dormant.
  FieldDisplayMap(zoda::Font font, zoda::Pixels font_size, std::optional<zoda::Pixels> wrap_width, const Rope& text,
                  bool fill_now, zoda::App& cx);

  // StateDisplayMap
  void adjust_folds_for_edit(const Rope& old_text, ByteRange range, std::string_view new_text) override {
    map_.adjust_folds_for_edit(old_text, range, new_text);
  }
  void on_text_changed(const Rope& text, ByteRange range, std::string_view new_text, zoda::App& cx) override;
  void on_layout_changed(std::optional<zoda::Pixels> wrap_width, zoda::App& cx) override;
  size_t wrap_row_count() const override;
  void merge_candidates_for_edit(size_t start_row, size_t end_row, std::vector<FoldRange> ranges) override;
  // None while dormant: carets then count one row per line themselves.
  const DisplayRows* rows() const override { return filled() ? this : nullptr; }
  DisplayMap* layout_map() override { return filled() ? &map_ : nullptr; }
  const DisplayMap* layout_map() const override { return filled() ? &map_ : nullptr; }
  void set_font(const zoda::Font& font, zoda::Pixels font_size, const Rope& text, zoda::App& cx) override;
  void set_wrap_settings(std::optional<zoda::Pixels> wrap_width, bool wrapping_indent, zoda::App& cx) override;
  void reset_inline_metrics(zoda::App& cx) override;

  // DisplayRows
  WrapPoint offset_to_display_point_with_affinity(size_t offset, bool affinity) const override;
  size_t display_point_to_offset(size_t wrap_row, size_t column) const override {
    return map_.display_point_to_offset(wrap_row, column);
  }
  size_t wrap_row_to_display_row(size_t wrap_row) const override { return map_.wrap_row_to_display_row(wrap_row); }
  size_t display_row_to_wrap_row(size_t display_row) const override {
    return map_.display_row_to_wrap_row(display_row);
  }
  size_t display_row_count() const override { return map_.display_row_count(); }
  bool buffer_line_visible(size_t row) const override { return map_.buffer_line_visible(row); }
  std::optional<FoldedLines> fold_over_line(size_t row) const override;

  DisplayMap& map() { return map_; }
  const DisplayMap& map() const { return map_; }
  bool filled() const { return map_.wrapper().filled(); }

 private:
  void fill(const Rope& text, zoda::App& cx);

  DisplayMap map_;
  Rope dormant_text_;  // the text while dormant; empty once filled
};

}  // namespace dedo_rive::input
