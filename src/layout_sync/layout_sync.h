// The click state of a layout: what the person changed with the pointer and the menus while the
// layout was shown (sizes, hidden parts, a stack's tab, backgrounds, font sizes, pane frames,
// floating blocks, the theme). Clicks are kept apart from the layout file, in
// layouts/.state/<name>.json, so the file stays as its author wrote it; an edit of the file wins
// over an older click on the same value.
//
// Three trees take part: the file tree (the layout as last read from or written to its file),
// the shown tree (the file tree with the clicks applied and structural changes not yet written)
// and the saved tree (the file tree as it was when the click state was written; it travels in
// the state as `file`).
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "src/layout/node.h"
#include "src/persist/persist.h"
#include "support/json.h"

namespace mirvo_app::layout_sync {

// The clickable values of a pane frame. Absent is a value of its own here: applying a click
// sets all three, absent ones to absent.
struct PaneClick {
  std::optional<float> header_height;
  std::optional<layout::Line> border;
  std::optional<layout::Line> focus;

  // Only a block showing a tab with a pane frame has one.
  static std::optional<PaneClick> of(const layout::Node& node);
  // Sets the node's pane frame values; a frame without a header gets no height.
  void apply(layout::Node& node) const;
  friend bool operator==(const PaneClick&, const PaneClick&) = default;
};

// The clicks on one node; each member absent unless that value was clicked.
struct NodeState {
  std::optional<layout::Size> size;
  std::optional<bool> hidden;
  std::optional<std::string> active;
  std::optional<layout::Background> background;
  std::optional<float> font_size;
  std::optional<PaneClick> pane;

  bool empty() const { return !size && !hidden && !active && !background && !font_size && !pane; }
  friend bool operator==(const NodeState&, const NodeState&) = default;
};

// The clicks on one floating block.
struct FloatState {
  std::optional<layout::Edge> edge;
  std::optional<layout::Align> align;
  std::optional<bool> hidden;

  bool empty() const { return !edge && !align && !hidden; }
  friend bool operator==(const FloatState&, const FloatState&) = default;
};

struct State {
  std::map<std::string, NodeState> nodes;    // by node id
  std::map<std::string, FloatState> floats;  // by floating-block id
  std::optional<layout::ThemeChoice> theme;
  std::optional<support::json::Value> file;  // the saved tree, as a node record

  // Whether there is anything to keep: a node, a floating block or a theme.
  bool has_clicks() const { return !nodes.empty() || !floats.empty() || theme.has_value(); }

  // The clicks that turn the file tree into the shown tree, for nodes and floating blocks that
  // are in both. Values removed in the window are not clicks; `file` is left absent.
  static State between(const layout::Node& file, const layout::Node& shown);
  // Puts every click whose node or floating block exists onto the tree; others are passed over.
  void apply(layout::Node& tree) const;
  // Drops every click on a value that differs between the saved and the current file tree.
  void forget_edited(const layout::Node& saved, const layout::Node& current);
  // Takes `file` out and, when it reads as a node record, forgets the clicks the file's edits
  // since then made stale.
  void forget_since_saved(const layout::Node& current);

  static layout::ReadResult<State> deserialize(const support::json::Value& v);
  // The message ends with " at line L column C".
  static std::expected<State, std::string> parse(std::string_view text);
  // The state's own numbers in their 32-bit shortest form (12.0, 0.3); `file` as it is.
  support::json::Value serialize() const;
  // The file's text: the pretty form and a final line break.
  std::string text() const;
  friend bool operator==(const State&, const State&) = default;
};

// A copy of the shown tree in which every clickable value of a node that is also in the file
// tree is the file tree's. It differs from the file tree only where the structure or other
// values differ, which is what must go into the layout file itself.
layout::Node without_clicks(const layout::Node& file, const layout::Node& shown);

// The canonical layout text, the exact content of a layout file: the node record with whole
// numbers written as integers, two-space indentation and a final line break. Reading it back
// and writing it again gives the same text.
std::string text_of(const layout::Node& node);

// Decimals without a fraction and below 10^15 in magnitude become integers, at every depth
// (3.0 becomes 3, -0.0 becomes 0); everything else is left as it is.
void normalize(support::json::Value& value);

// The click state file of layout `name` in the home folder: "<home>/layouts/.state/<name>.json".
// Nothing for a name that is not a plain file name (empty, ".", "..", or holding "/" or NUL),
// which would point outside the folder.
std::optional<std::string> state_path(std::string_view home, std::string_view name);

// Reads a click state file. A file that is missing or not a valid state is an empty state: the
// next save replaces it. One past the limits or unreadable is moved aside as "<name>.bad" first.
inline constexpr persist::StateLimits state_limits{persist::max_file_size, 127};
State load_state(const std::string& path);

// Stores the state of a layout whose file tree is `file_tree`. `last_text` is the text this
// layout's state was last stored with (empty before the first save): when the new text is the
// same nothing is touched. A state without clicks removes the file (a missing file counts as
// removed); otherwise the folder is made when missing and the file replaced atomically, with
// the file tree as `file`. On failure `last_text` is left as it was, so that the next save
// tries again, and `attempted` (when given) holds the text that could not be stored.
std::expected<void, persist::IoError> save_state(const std::string& path, State state, const layout::Node& file_tree,
                                                 std::string& last_text, std::string* attempted = nullptr);

}  // namespace mirvo_app::layout_sync
