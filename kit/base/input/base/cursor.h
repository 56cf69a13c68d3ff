// The selections of a text state: one record per caret or selected range, in a list that is never
// empty and whose first element is the active selection (the caret that blinks, the one that
// scrolling follows and the one the platform's text input is told about).
//
// The list is not kept sorted: merging puts the active selection back in front and cursors added
// by a click or above and below are appended. Code that needs the selections in text order sorts
// its own copy.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zoda/base/index_range.h"

namespace dedo_rive::input {

// The horizontal goal of vertical moves: where the head stood in its laid-out line (pixels) and its
// byte column in its buffer line.
struct PreferredColumn {
  float x = 0;
  size_t column = 0;
  friend bool operator==(const PreferredColumn&, const PreferredColumn&) = default;
};

struct Selection {
  std::optional<PreferredColumn> preferred_column;
  size_t id = 0;
  size_t start = 0;  // never after `end`
  size_t end = 0;
  bool reversed = false;  // the head (the end that moves) is `start` when set, else `end`

  size_t head() const { return reversed ? start : end; }
  size_t tail() const { return reversed ? end : start; }
  bool is_cursor() const { return start == end; }
  zoda::IndexRange range() const { return {start, end}; }
  // Moves the head, keeping the other end; swaps the ends (and flips `reversed`) when the head
  // passes it.
  void set_head(size_t offset);
  friend bool operator==(const Selection&, const Selection&) = default;
};

class Selections {
 public:
  // One cursor at 0 with id 0.
  Selections();

  const Selection& active() const { return list_.front(); }
  Selection& active_mut() { return list_.front(); }
  std::span<const Selection> all() const { return list_; }
  // The records may be changed in place; the list keeps its length.
  std::span<Selection> all_mut() { return list_; }
  size_t size() const { return list_.size(); }
  size_t next_id() const { return next_id_; }

  // A fresh id; no selection of the list has it.
  size_t take_id() { return next_id_++; }
  // Installs a new list; an empty one is ignored. Ids already in the list are never handed out.
  void replace_all(std::vector<Selection> list);
  // Appends a selection (a new cursor); the active one stays first.
  void push(Selection selection);
  // Drops every selection but the active one.
  void keep_only_active();
  // Orders the list, joins overlapping and touching ranges and equal cursors, and puts the active
  // selection (whatever it was joined with) back in front.
  void merge_overlapping();

 private:
  std::vector<Selection> list_;
  size_t next_id_ = 1;
};

namespace cursor {
using input::Selection;
using input::Selections;
}  // namespace cursor

}  // namespace dedo_rive::input
