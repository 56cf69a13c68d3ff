/*
 * Keeps what a text field's layout remembers in step with its text: the row count, the highlighter
 * and the pairs closed automatically. After a replacement, update_highlighter creates the
 * highlighter on demand, describes the edit in bytes and points, and passes it on, while
 * adjust_auto_closed_pair moves the stored byte offsets. The highlighter sits in a shared cell
 * that one operation at a time may borrow. Calls that concern only one layout kind do nothing in
 * the others.
 */
#include "kit/base/input/base/mode.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "kit/base/input/base/rope.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"

namespace dedo_rive::input {

// A closer at bytes 5 to 8 matches offset 7, index 2, length 3. A reversed closer range counts as
// length 0.
bool AutoClosedPairs::contains_closer(size_t offset, size_t index, size_t length) const {
  return std::ranges::any_of(entries, [&](const AutoClosedPair& e) {
    const size_t closer_len = e.close_end > e.close_start ? e.close_end - e.close_start : 0;
    return e.close_start + index == offset && closer_len == length;
  });
}

// The flag is released by the destructor, so early returns free the cell too. The borrow holds a
// reference, so the cell must outlive it.
HighlighterCell::Borrow::Borrow(HighlighterCell& cell) : cell_(cell) {
  if (cell_.borrowed_) zoda::fatal("highlighter already borrowed");
  cell_.borrowed_ = true;
}

HighlighterCell::Borrow::~Borrow() { cell_.borrowed_ = false; }

bool ensure_highlighter(HighlighterCell& cell, const HighlighterFactory& factory, std::string_view language,
                        zoda::EntityId owner) {
  // Held until return, factory call included: a factory that borrows this same cell ends in the
  // fatal error. If it yields null, the cell stays empty and a later call tries again.
  HighlighterCell::Borrow slot = cell.borrow_mut();
  if (!*slot && factory) {
    *slot = (*factory)(language);
    if (*slot && owner != zoda::EntityId{}) (*slot)->set_redraw([owner](zoda::App& app) { app.notify(owner); });
  }
  return *slot != nullptr;
}

InputEdit replacement_input_edit(const Rope& old_text, const Rope& new_text, zoda::IndexRange range,
                                 size_t inserted_len) {
  InputEdit edit;
  edit.start_byte = std::min(range.start, old_text.len());
  // Out-of-range or reversed input is clamped. With 10 old bytes, range 4 to 20 and 3 bytes
  // inserted, the edit starts at 4, its old end is 10 and its new end 7.
  edit.old_end_byte = std::max(edit.start_byte, std::min(range.end, old_text.len()));
  edit.new_end_byte = std::min(edit.start_byte + inserted_len, new_text.len());
  const TextPoint start = old_text.offset_to_point(edit.start_byte);
  const TextPoint old_end = old_text.offset_to_point(edit.old_end_byte);
  // The new end exists only in the new text, so its row and column must be looked up there; the
  // other two points belong to the old text.
  const TextPoint new_end = new_text.offset_to_point(edit.new_end_byte);
  edit.start_point = {start.row, start.column};
  edit.old_end_point = {old_end.row, old_end.column};
  edit.new_end_point = {new_end.row, new_end.column};
  return edit;
}

LayoutMode LayoutMode::code_editor(EditorLanguage language) {
  CodeEditorLayout editor;
  editor.language = std::move(language);
  return LayoutMode(std::move(editor));
}

uint32_t LayoutMode::rows() const {
  // Compiles only while each layout kind has a `rows` member.
  return std::visit([](const auto& k) { return k.rows; }, kind_);
}

std::shared_ptr<const LanguageConfig> LayoutMode::language_config() const {
  if (const CodeEditorLayout* e = editor()) return e->language.config();
  return nullptr;
}

uint32_t LayoutMode::clamp_rows(size_t n, uint32_t min_rows, uint32_t max_rows) {
  // Must come first: with n = 1, min 3 and max 2, the next test would return 3, above the maximum.
  if (max_rows < min_rows) return max_rows;
  if (n < min_rows) return min_rows;
  if (n > max_rows) return max_rows;
  return static_cast<uint32_t>(n);
}

void LayoutMode::update_auto_grow(size_t wrap_rows) {
  if (auto* grow = std::get_if<AutoGrowRows>(&kind_)) grow->rows = clamp_rows(wrap_rows, grow->min_rows, grow->max_rows);
}

void LayoutMode::update_highlighter(const HighlightUpdate& update, bool feed, zoda::Window& window, zoda::App& cx) {
  CodeEditorLayout* editor = editor_mut();
  if (!editor) return;
  if (!update.text_changed && editor->highlighter->has_value()) return;
  if (!ensure_highlighter(*editor->highlighter, editor->highlighter_factory, editor->language.name().view(),
                          editor->owner))
    return;
  // Both text pointers must be set by the time this line runs, even when `feed` is false.
  const InputEdit edit = replacement_input_edit(*update.old_text, *update.new_text, update.range, update.inserted_len);
  if (!feed) return;
  // The cell may be swapped by the highlighter's own callers meanwhile; hold it for the call.
  std::shared_ptr<HighlighterCell> cell = editor->highlighter;
  // Not a nested borrow, since ensure_highlighter released its own on return. Declared after
  // `cell`, it is destroyed first, while the cell still exists. During the update,
  // reset_highlighter on this cell would be fatal.
  HighlighterCell::Borrow slot = cell->borrow_mut();
  (*slot)->update(edit, *update.new_text, editor->folding, window, cx);
}

void LayoutMode::set_highlighter_factory(HighlighterFactory factory) {
  CodeEditorLayout* editor = editor_mut();
  if (!editor) return;
  editor->highlighter_factory = std::move(factory);
  reset_highlighter();
}

void LayoutMode::reset_highlighter() {
  if (CodeEditorLayout* editor = editor_mut()) {
    HighlighterCell::Borrow slot = editor->highlighter->borrow_mut();
    // The arrow reaches the unique_ptr itself, so this destroys the highlighter and leaves the
    // cell empty.
    slot->reset();
  }
}

// Offsets are stored as given, without a check for duplicates, so they must describe the current
// text; adjust_auto_closed_pair carries them through later edits.
void LayoutMode::track_auto_closed_pair(zoda::IndexRange opener, zoda::IndexRange closer) {
  if (CodeEditorLayout* editor = editor_mut())
    editor->auto_closed_pairs.entries.push_back({opener.start, opener.end, closer.start, closer.end});
}

namespace {

// `offset + delta`, held within [0, the largest offset].
size_t shift_saturating(size_t offset, int64_t delta) {
  if (delta < 0) {
    // Negating the smallest int64_t directly would overflow, so one is added before and after: -3
    // becomes 2, then 3.
    const auto back = static_cast<size_t>(-(delta + 1)) + 1;
    return offset > back ? offset - back : 0;
  }
  const auto forward = static_cast<size_t>(delta);
  return offset > std::numeric_limits<size_t>::max() - forward ? std::numeric_limits<size_t>::max()
                                                                 : offset + forward;
}

}  // namespace

void LayoutMode::adjust_auto_closed_pair(zoda::IndexRange range, size_t inserted_len) {
  CodeEditorLayout* editor = editor_mut();
  if (!editor) return;
  const size_t s = range.start;
  const size_t e = range.end;
  const size_t removed = e > s ? e - s : 0;
  const int64_t delta = static_cast<int64_t>(inserted_len) - static_cast<int64_t>(removed);
  // The callback moves a pair and also decides its fate: false keeps it, true erases it. Take "()"
  // with the opener at 4 to 5 and the closer at 5 to 6.
  std::erase_if(editor->auto_closed_pairs.entries, [&](AutoClosedPair& p) {
    // Edit wholly before the pair: 3 bytes inserted at 4 move the opener to 7 and the closer to 8.
    if (e <= p.open_start) {
      p.open_start = shift_saturating(p.open_start, delta);
      p.open_end = shift_saturating(p.open_end, delta);
      p.close_start = shift_saturating(p.close_start, delta);
      p.close_end = shift_saturating(p.close_end, delta);
      return false;
    }
    // Edit between the two: 3 bytes inserted at 5 move only the closer, to 8.
    if (s >= p.open_end && e <= p.close_start) {
      p.close_start = shift_saturating(p.close_start, delta);
      p.close_end = shift_saturating(p.close_end, delta);
      return false;
    }
    // What remains either lies behind the closer, as an insertion at 6 does, and changes nothing,
    // or overlaps the pair, as deleting 5 to 6 does, and drops it.
    return s < p.close_end;
  });
}

AutoClosedPairs LayoutMode::auto_closed_pairs() const {
  if (const CodeEditorLayout* e = editor()) return e->auto_closed_pairs;
  return {};
}

// Replaces the whole list without adjusting offsets, so the pairs must fit the text as it now
// stands.
void LayoutMode::set_auto_closed_pairs(AutoClosedPairs pairs) {
  if (CodeEditorLayout* editor = editor_mut()) editor->auto_closed_pairs = std::move(pairs);
}

void EditorExtras::adjust_annotations(zoda::IndexRange range, size_t inserted_len) {
  text_decorations.adjust_for_edit(range, inserted_len);
  range_decorations.adjust_for_edit(range, inserted_len);
}

}  // namespace dedo_rive::input
