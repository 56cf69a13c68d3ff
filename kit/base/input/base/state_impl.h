// The text state's construction, its whole-text operations and its settings. Included by
// state.cpp only, which instantiates the state for the three modes.
#pragma once

#include <algorithm>
#include <utility>

#include "kit/base/input/base/field_display_map.h"
#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

// Sets up a text field's state, then replaces, selects or reads its text as a whole, with `Kind`
// constants and `requires` clauses deciding what differs between the modes. The constructor ties
// focus, blink and window events to the state and builds the display map from the text; later
// layout settings pass that map a wrap width and take row counts back from it. Offsets that place
// a caret are clipped to the text and moved out of tokens by past_token before they reach the
// active selection. Cursor movement itself is left to free functions, which work on the views
// given by cursor_text() and cursor_state().
template <class M>
InputBaseState<M>::InputBaseState(zoda::Window& window, Context& cx)
    : focus_handle(cx.app().focus_handle().tab_stop(true)),
      blink_cursor(
          cx.app().template new_entity_in_update<BlinkCursor>([](BlinkCursor::Context&) { return BlinkCursor{}; })) {
  zoda::App& app = cx.app();

  // Keystrokes keep the caret shown while this field has the focus; the interceptor holds the
  // blink weakly and never the state.
  subscriptions.push_back(app.intercept_keystrokes(
      [blink = blink_cursor.downgrade(), focus = focus_handle.id()](const zoda::KeystrokeEvent&, zoda::Window& w,
                                                                    zoda::App& a) {
        // Interception is registered on the app, so keystrokes for other elements arrive here too;
        // the id check keeps them from touching this field's blink.
        if (w.focused_id() == focus)
          (void)blink.update(a, [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.pause(bcx); });
        return true;
      }));
  // The blink lives in its own entity, so the field is redrawn for a blink change only because
  // this observer passes the notification on.
  subscriptions.push_back(cx.observe(blink_cursor, [](InputBaseState&, zoda::Entity<BlinkCursor>, Context& scx) {
    scx.notify();
  }));
  subscriptions.push_back(cx.observe_window_activation(window, [](InputBaseState& s, zoda::Window& w, Context& scx) {
    const bool focused = w.focused_id() == s.focus_handle.id();
    s.blink_cursor.update(scx.app(), [&](BlinkCursor& b, BlinkCursor::Context& bcx) {
      b.window_activation_changed(w.is_window_active(), focused, bcx);
    });
  }));
  subscriptions.push_back(cx.on_focus(focus_handle, window, [](InputBaseState& s, zoda::Window&, Context& scx) {
    s.blink_cursor.update(scx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.start(bcx); });
    scx.emit(InputEvent{InputEvent::Kind::Focus});
  }));
  subscriptions.push_back(
      cx.on_blur(focus_handle, window, [](InputBaseState& s, zoda::Window& w, Context& scx) { s.on_blur(w, scx); }));

  // The owner is written into the mode just assigned; set before the assignment, it would be
  // overwritten.
  if constexpr (Kind::code_editor) {
    layout_mode = LayoutMode::code_editor(EditorLanguage(Languages::global(app)));
    layout_mode.editor_mut()->owner = cx.entity_id();
  }
  // Unwrapped until the element lays the field out and gives it a width; only the code editor,
  // which may fold, measures its rows from the start.
  display_map = std::make_unique<FieldDisplayMap>(window.text_style().font(), window.rem_size(), std::nullopt, text,
                                                  Kind::code_editor, app);
}

// The display and layout pointers point into this state and are null while there is no map or no
// layout yet. Build a fresh view after anything that replaces either of them.
template <class M>
CursorText InputBaseState<M>::cursor_text() const {
  CursorText t{text};
  t.tokens = token_ranges();
  t.display = display_map ? display_map->rows() : nullptr;
  t.layout = last_layout ? &*last_layout : nullptr;
  t.masked = masked;
  t.home_end_by_display_row = layout_mode.is_code_editor() && soft_wrap;
  return t;
}

template <class M>
size_t InputBaseState<M>::wrap_row_count() const {
  return display_map ? display_map->wrap_row_count() : text.line_count();
}

// Accepts reversed ends and rounds outwards to character boundaries. With a two-byte character at
// bytes 3 to 5, the range 4..4 becomes 3..5, so even an empty range can grow.
template <class M>
ByteRange InputBaseState<M>::clip_range(ByteRange range) const {
  const size_t lo = std::min(range.start, range.end);
  const size_t hi = std::max(range.start, range.end);
  return {text.clip_offset(lo, Bias::Left), text.clip_offset(hi, Bias::Right)};
}

// Moves an offset to the end of the token around it: with a token at 4..9, offset 6 gives 9.
// During a token replay offsets are kept exactly as given.
template <class M>
size_t InputBaseState<M>::past_token(size_t offset) const {
  if (replaying_token_change) return offset;
  if (const TokenRanges* tokens = token_ranges()) {
    if (std::optional<ByteRange> token = tokens->token_around(offset)) return token->end;
  }
  return offset;
}

template <class M>
void InputBaseState<M>::pause_blink_cursor(Context& cx) {
  blink_cursor.update(cx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.pause(bcx); });
}

// ---- the text as a whole

template <class M>
void InputBaseState<M>::set_value(std::string_view value, zoda::Window& window, Context& cx) {
  set_value(InputContent::from(value), window, cx);
}

template <class M>
void InputBaseState<M>::set_value(InputContent value, zoda::Window& window, Context& cx) {
  // Without tokens during the replacement, nothing is widened to the old tokens' bounds.
  inline_tokens.reset();
  // Both switches are turned back by hand after the replacement, so an early return added between
  // them would leave history and change events off.
  history.set_ignoring(true);
  emit_change_events = false;
  replace_text(value.text, window, cx);
  // Tokens go in after the text, since their ranges refer to the new content.
  if constexpr (!Kind::code_editor) install_tokens(value);
  else inline_tokens.reset();
  history.set_ignoring(false);
  emit_change_events = true;

  selections.keep_only_active();
  Selection& active = selections.active_mut();
  // A single-line field puts the caret at the end, the other modes at the start: for "hello" that
  // is 5 or 0.
  const size_t caret = Kind::single_line ? past_token(text.len()) : 0;
  active.start = active.end = caret;
  active.reversed = false;
  active.preferred_column.reset();
  if constexpr (Kind::single_line) pending_scroll = zoda::Point<zoda::Pixels>{};
  if constexpr (Kind::code_editor) {
    rehighlight_pending = true;
    Kind::reset_language_features(*this);
  }
  scroll_handle.set_offset({});
  // Earlier undo steps describe text that is gone, so they are dropped.
  history.clear();
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_selected_range(ByteRange range, zoda::Window&, Context& cx) {
  const ByteRange widened = normalize_token_range(range.start, range.end);
  const size_t start = text.clip_offset(widened.start, Bias::Left);
  // An empty range rounds both ends left and stays a caret; a non-empty one rounds its end right
  // to take in a partly covered character.
  const size_t end = text.clip_offset(widened.end, widened.start == widened.end ? Bias::Left : Bias::Right);
  const CursorText t = cursor_text();

  // The caret to the start, as a move does: a new undo step, one selection, the blink kept shown.
  history.break_transaction_coalescing();
  selections.keep_only_active();
  const size_t caret = past_token(cursor_boundary(t, start, Bias::Left));
  Selection& active = selections.active_mut();
  active.start = active.end = caret;
  active.reversed = false;
  cursor_affinity = false;
  pause_blink_cursor(cx);
  Kind::clear_inline_completion(*this);
  // The old anchor goes before the cursor state is built, so the extension to `end` starts from
  // the caret just placed.
  selection_anchor.reset();
  CursorState st = cursor_state();
  input::select_to_with_affinity(t, st, end, false);
  update_preferred_column();
  cx.notify();
}

// An offset past the end lands on the text's length. Other selections, the undo history and the
// redraw are left to the caller.
template <class M>
void InputBaseState<M>::set_cursor_to(size_t offset) {
  const size_t caret = past_token(text.clip_offset(std::min(offset, text.len()), Bias::Left));
  Selection& active = selections.active_mut();
  active.start = active.end = caret;
  active.reversed = false;
}

template <class M>
void InputBaseState<M>::select_all(zoda::Window&, Context& cx) {
  history.break_transaction_coalescing();
  selections.keep_only_active();
  const size_t end = replaying_token_change ? text.len() : past_token(text.len());
  Selection& active = selections.active_mut();
  active.start = 0;
  active.end = end;
  active.reversed = false;
  cx.notify();
}

// Bare carets are skipped and the rest sorted by start on a copy, leaving the real order alone:
// selections 8..10 and 2..5 give the text of 2..5 first.
template <class M>
std::vector<std::string> InputBaseState<M>::selected_texts() const {
  std::vector<Selection> chosen;
  for (const Selection& s : selections.all()) {
    if (!s.is_cursor()) chosen.push_back(s);
  }
  std::ranges::stable_sort(chosen, {}, &Selection::start);
  std::vector<std::string> out;
  out.reserve(chosen.size());
  for (const Selection& s : chosen) out.push_back(text.text_in(s.range()));
  return out;
}

// Works from the mask pattern and has nothing to do with the `masked` flag.
template <class M>
std::string InputBaseState<M>::unmask_value() const {
  return mask_pattern.unmask(text.to_string());
}

// The result counts UTF-16 units despite its type: in "aé", bytes 0..3 become 0..2.
template <class M>
ByteRange InputBaseState<M>::range_to_utf16(ByteRange range) const {
  return input::range_to_utf16(text, range);
}

template <class M>
ByteRange InputBaseState<M>::range_from_utf16(ByteRange utf16_range) const {
  return input::range_from_utf16(text, utf16_range);
}

// ---- settings

template <class M>
void InputBaseState<M>::set_masked(bool value, Context& cx)
  requires std::is_same_v<M, InputMode>
{
  masked = value;
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_loading(bool value, Context& cx)
  requires std::is_same_v<M, InputMode>
{
  loading = value;
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_rows(uint32_t rows, Context& cx)
  requires std::is_same_v<M, TextareaMode>
{
  std::visit(
      [&](auto& k) {
        // Asking for 8 rows with a minimum of 3 sets both the current and maximum rows to 8;
        // asking for 2 sets both to 3.
        if constexpr (std::is_same_v<std::decay_t<decltype(k)>, AutoGrowRows>) {
          // The maximum never goes under the minimum: fewer rows than that give the minimum.
          k.rows = k.max_rows = std::max(rows, k.min_rows);
        } else {
          k.rows = rows;
        }
      },
      layout_mode.kind_mut());
  cx.notify();
}

template <class M>
InputBaseState<M>&& InputBaseState<M>::placeholder(zoda::SharedString text) &&
  requires(!std::is_same_v<M, EditorMode>)
{
  placeholder_text = std::move(text);
  return std::move(*this);
}

// The copy must come before the move, which leaves `style` unspecified. No redraw is requested
// here.
template <class M>
void InputBaseState<M>::set_editor_style(InputEditorStyle style) {
  editor_style = style;
  base_editor_style = std::move(style);
}

template <class M>
void InputBaseState<M>::set_auto_grow(uint32_t min_rows, uint32_t max_rows, Context& cx)
  requires std::is_same_v<M, TextareaMode>
{
  AutoGrowRows grow;
  grow.min_rows = min_rows;
  // The minimum wins over a smaller maximum: 4 and 2 give a maximum of 4.
  grow.max_rows = std::max(min_rows, max_rows);
  grow.rows = LayoutMode::clamp_rows(wrap_row_count(), grow.min_rows, grow.max_rows);
  layout_mode = LayoutMode(grow);
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_soft_wrap(bool value, Context& cx)
  requires std::is_same_v<M, TextareaMode>
{
  soft_wrap = value;
  if (display_map) {
    std::optional<zoda::Pixels> width;
    // An unwrapped layout has no wrap width, so the field's full width stands in for it.
    if (value) width = last_layout && last_layout->wrap_width ? last_layout->wrap_width : input_bounds.size.width;
    display_map->on_layout_changed(width, cx.app());
  }
  if (value) scroll_handle.set_offset({});
  cx.notify();
}

// Compiles into a local first, so a failed compile returns the error and keeps the previous
// pattern. An empty source removes the pattern.
template <class M>
std::expected<void, std::string> InputBaseState<M>::set_pattern(std::string_view source) {
  if (source.empty()) {
    pattern.reset();
    return {};
  }
  std::expected<TextPattern, std::string> compiled = TextPattern::compile(source);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  pattern = std::move(*compiled);
  return {};
}

template <class M>
void InputBaseState<M>::set_input_bounds(zoda::Bounds<zoda::Pixels> bounds, Context& cx) {
  const zoda::Pixels old_width = input_bounds.size.width;
  input_bounds = bounds;
  // The bounds are stored in any case, but only a changed width can alter wrapping, and before the
  // first layout there is no wrap width to pass on.
  if (old_width == bounds.size.width || !last_layout) return;
  if (display_map) display_map->on_layout_changed(soft_wrap ? last_layout->wrap_width : std::nullopt, cx.app());
  // Rows are counted after the map has rewrapped; the other order would size the field from stale
  // rows.
  layout_mode.update_auto_grow(wrap_row_count());
  cx.notify();
}

template <class M>
void InputBaseState<M>::reset_highlighter(Context& cx) {
  layout_mode.reset_highlighter();
  cx.notify();
}

// Scrolls first, then extends the drag selection, because a pointer held still lies over different
// text once the content has moved.
template <class M>
void InputBaseState<M>::auto_scroll_step(float delta, ResolvePointer resolve, Context& cx) {
  const zoda::Point<zoda::Pixels> offset = scroll_handle.offset();
  update_scroll_offset({offset.x, offset.y + zoda::Pixels(delta)}, cx);
  CursorState st = cursor_state();
  if (drag_auto_scroll_step(cursor_text(), st, columnar_anchor, drag_position, resolve)) cx.notify();
}

}  // namespace dedo_rive::input
