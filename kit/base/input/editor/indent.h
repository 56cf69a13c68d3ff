// Indentation of text fields: the indentation unit (`TabSize`), how wide a line's leading
// indentation is, and what indenting or outdenting the selections edits (`plan_indent`), which the
// text state applies as one undo step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kit/base/input/base/cursor.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

class Rope;

// One indentation level: a tab with `hard_tabs`, else `tab_size` spaces (none when it is 0).
struct TabSize {
  uint32_t tab_size = 2;
  bool hard_tabs = false;

  zoda::SharedString to_string() const;
  // The columns of the slice's leading spaces and tabs: a space counts 1, a tab `tab_size`.
  size_t indent_count(std::string_view slice) const;
  friend bool operator==(const TabSize&, const TabSize&) = default;
};

// What one indent or outdent does: the unit inserted at (indent) or the ranges deleted from
// (outdent) the text as it is, ascending, and the selections afterwards.
struct IndentPlan {
  std::vector<zoda::IndexRange> ranges;
  std::vector<Selection> selections;
};

// Block mode (`block`, or any selection not empty) indents every line a selection touches at its
// start, and outdents those that begin with a whole unit; inline mode inserts the unit at every
// caret, or outdents each caret's line once. Partial indents are left alone. No ranges: nothing
// to do.
IndentPlan plan_indent(const Rope& text, std::span<const Selection> selections, const TabSize& tab, bool outdent,
                       bool block);

}  // namespace dedo_rive::input
