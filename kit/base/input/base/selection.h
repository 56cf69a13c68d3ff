// Selecting with the pointer and adding cursors: the word and line ranges of double and triple
// clicks, a cursor added at a click, cursors added above or below every cursor, the column block of
// a column drag, and the drag callbacks that extend a selection while the button is held.
//
// Each operation answers whether it changed the selections, so that the text state notifies (and,
// where said, scrolls); none of them needs a window.
#pragma once

#include <cstddef>
#include <optional>

#include "kit/base/input/base/movement.h"
#include "zoda/base/callback.h"

namespace dedo_rive::input {

class TextSelector {
 public:
  // The offset's line, without its "\n".
  static ByteRange line_range(const Rope& text, size_t offset);
  // The word, run of white space, line break or single other character at the offset; none at
  // the end of the text.
  static std::optional<ByteRange> word_range(const Rope& text, size_t offset);
};

namespace selection {
using input::TextSelector;
}  // namespace selection

// Double click: selects the word at the offset (the whole text in a masked field) as the only
// selection and remembers it as the selection anchor. False when there is no word (end of text).
bool select_word(const CursorText& text, CursorState& state, size_t offset);

// A cursor appended at the offset; the active selection stays. False (nothing changes) when a
// selection already contains the offset or a cursor stands on it.
bool add_cursor_at(const CursorText& text, CursorState& state, size_t offset);

// A cursor one display row above (direction -1) or below (+1) every selection's head, appended in
// list order; targets that coincide, or a head already on the first (last) row, add nothing. The
// caret blink is the state's to pause before. Gives the offset of the last cursor added, for the
// state to scroll to; none when none was added.
std::optional<size_t> add_cursor_vertical(const CursorText& text, CursorState& state, int direction);

// The column block of a column drag: one selection per display row between the anchor's and the
// target's rows, over the columns between them (each point's display column plus how many columns
// past its line's end the pointer was). The top row's selection becomes active.
void build_columnar_selection(const CursorText& text, CursorState& state, size_t anchor_offset,
                              size_t anchor_columns, size_t target_offset, size_t target_columns);

// A pointer position resolved against the last layout.
struct PointerHit {
  size_t offset = 0;
  bool affinity = false;
  size_t columns_past_end = 0;  // how far right of its line's end the pointer is, in columns
};

// Where a column drag started: the offset and the columns past its line's end.
struct ColumnarAnchor {
  size_t offset = 0;
  size_t columns = 0;
};

using ResolvePointer = zoda::FnRef<PointerHit(PixelPoint)>;

// Pointer moved while the button is held (single-line field): acts only when the text is not
// empty, it was laid out, the field is focused and a mouse selection is in progress. Records the
// position as the last drag position and extends the selection there (not during a column drag).
// True when it acted.
bool drag_pointer_move(const CursorText& text, CursorState& state, PixelPoint position, bool focused,
                       bool selecting, const std::optional<ColumnarAnchor>& columnar_anchor,
                       std::optional<PixelPoint>& last_drag_position, ResolvePointer resolve);

// One step of the code editor's drag auto-scroll, after the state has scrolled: the selection
// follows the last drag position (the column block is rebuilt during a column drag). True when
// there was a position to follow.
bool drag_auto_scroll_step(const CursorText& text, CursorState& state,
                           const std::optional<ColumnarAnchor>& columnar_anchor,
                           const std::optional<PixelPoint>& last_drag_position, ResolvePointer resolve);

}  // namespace dedo_rive::input
