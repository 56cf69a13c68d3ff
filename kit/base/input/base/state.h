// The text state behind every text field: the text in a rope, the carets and selections, the
// undo history, the layout mode and the flags that decide what may change. One implementation
// serves the three modes (`InputMode`, `TextareaMode`, `EditorMode`); the marker picks the
// mode's hooks, its extra data and the few behaviours that differ (the single-line field
// normalises, validates and masks what it is given and never fans out to several carets).
//
// Every change of the text goes through one replacement pipeline (`replace_text_in_ranges`,
// the platform text input's `replace_text_in_range`, and the silent programmatic variants),
// which records undo, moves the carets, keeps the display map and the highlighter in step,
// bumps `text_version` once per applied edit and emits the change event.
//
// Offsets are UTF-8 byte offsets into `text`, always on character boundaries; the platform's
// text input and scripts speak UTF-16 and are converted at the edge (`range_from_utf16`).
//
// UI thread only, inside updates of the state's entity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/auto_scroll/auto_scroll.h"
#include "kit/base/input/base/blink_cursor.h"
#include "kit/base/input/base/cursor.h"
#include "kit/base/input/base/inline_tokens.h"
#include "kit/base/input/base/last_layout.h"
#include "kit/base/input/base/mask_pattern.h"
#include "kit/base/input/base/mode.h"
#include "kit/base/input/base/movement.h"
#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/selection.h"
#include "kit/base/input/base/text_pattern.h"
#include "kit/base/input/base/token_presentation.h"
#include "kit/base/input/base/undo_manager.h"
#include "kit/base/input/editor/editor_style.h"
#include "kit/base/input/editor/search.h"
#include "zoda/app/context.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/text_system/font.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"
#include "zoda/window/input/focus.h"
#include "zoda/window/input/input_handler.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace zoda::element::interactivity {
struct ClickEvent;
}

namespace dedo_rive::input {

class DisplayMap;

// Which way scrolling a caret into view may move the view: toward the text's start only, toward
// its end only, or either way.
enum class ScrollDirection : uint8_t { TowardStart = 0, TowardEnd = 1, Either = 2 };

// Which way a number field is stepped.
enum class StepDirection : uint8_t { Decrement = 0, Increment = 1 };

// What a text state tells its subscribers.
struct InputEvent {
  // Step: a step was asked of a field that has no step or refused the stepped text; its owner may
  // step the value itself.
  enum class Kind : uint8_t { Change, Submit, Focus, Blur, PasteOther, Step };
  Kind kind = Kind::Change;
  bool secondary = false;  // Submit only
  bool shift = false;      // Submit only
  StepDirection direction = StepDirection::Decrement;  // Step only
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// What the state needs of its display map (soft wrap and folds). The state works without one
// (one row per buffer line, nothing folded) until the field's display map is installed.
class StateDisplayMap {
 public:
  virtual ~StateDisplayMap() = default;
  // Moves or drops the folds touched by replacing `range` of `old_text` with `new_text`.
  virtual void adjust_folds_for_edit(const Rope& old_text, ByteRange range, std::string_view new_text) = 0;
  // The wrap rows of the edited lines follow the new text.
  virtual void on_text_changed(const Rope& text, ByteRange range, std::string_view new_text, zoda::App& cx) = 0;
  // A new wrap width (none: no wrapping); the rows and folds follow.
  virtual void on_layout_changed(std::optional<zoda::Pixels> wrap_width, zoda::App& cx) = 0;
  virtual size_t wrap_row_count() const = 0;
  // Replaces the fold candidates of buffer rows [start_row, end_row] with `ranges`.
  virtual void merge_candidates_for_edit(size_t start_row, size_t end_row, std::vector<FoldRange> ranges) = 0;
  // What carets need of it.
  virtual const DisplayRows* rows() const = 0;

  // What the text element lays the field out with; none for a map that keeps no wrap rows.
  virtual DisplayMap* layout_map() { return nullptr; }
  virtual const DisplayMap* layout_map() const { return nullptr; }
  // The wrapper takes the font and size; the first call also fills it with the whole text.
  virtual void set_font(const zoda::Font&, zoda::Pixels, const Rope&, zoda::App&) {}
  // The wrapper takes the wrap width and then the wrapping indent.
  virtual void set_wrap_settings(std::optional<zoda::Pixels>, bool, zoda::App&) {}
  virtual void reset_inline_metrics(zoda::App&) {}
};

// The primary selection as the caret was last followed, and the wrap width it was followed at.
struct ScrollToCursor {
  Selection selection;
  std::optional<zoda::Pixels> wrap_width;
};

// What the editor scrollbar draws from: the viewport, the content and the offset of the last
// layout, and whether lines wrapped.
struct ScrollbarLayout {
  zoda::Bounds<zoda::Pixels> bounds;
  zoda::Size<zoda::Pixels> content_size;
  zoda::Point<zoda::Pixels> scroll_offset;
  bool soft_wrap = true;
  bool wrapping_indent = true;
  bool show_whitespaces = false;
  TextAlign text_align{};
  friend bool operator==(const ScrollbarLayout&, const ScrollbarLayout&) = default;
};

// What the element's paint hands back to the state at the end of a frame.
struct LayoutCommit {
  zoda::Bounds<zoda::Pixels> prepaint_bounds;  // the element's bounds moved by the scroll offset
  zoda::Bounds<zoda::Pixels> paint_bounds;     // the element's bounds
  LastLayout layout;
  zoda::Size<zoda::Pixels> content_size;
  zoda::Point<zoda::Pixels> scroll_offset;
  Selection primary;
};

// Where the inline token under a pointer press was, and when.
struct TokenPress {
  size_t token_start = 0;
  uint64_t text_version = 0;
  PixelPoint position;
};

// A released pointer activated the token it had pressed: the token's range, now selected, and
// where it shows (none before the field's first paint).
struct TokenRelease {
  InlineTokenSpan span;
  std::optional<zoda::Bounds<zoda::Pixels>> bounds;
};

// What a field's context-menu handler learns besides where the right press was.
struct ContextMenuRequest {
  bool disabled = false;
  bool readonly = false;
  bool code_editor = false;
  bool has_selection = false;  // the active selection is not empty
  bool masked = false;
  bool definitions = false;   // a code editor with a definition provider
  bool code_actions = false;  // a code editor with at least one code-action provider
  friend bool operator==(const ContextMenuRequest&, const ContextMenuRequest&) = default;
};

// Called after a right click with the press position and the request. The application installs
// none; an embedding may. Whatever it answers is ignored.
using ContextMenuHandler = std::shared_ptr<
    const zoda::Callback<void(PixelPoint, const ContextMenuRequest&, zoda::Window&, zoda::App&) const>>;

// A right press waiting for its release: where it was and the offset under it.
struct ContextClick {
  PixelPoint position;
  size_t offset = 0;
};

// The two ends of a touch selection.
enum class TouchHandle : uint8_t { Start, End };

// Where a touch overlay draws the handles of the touch selection (window coordinates, zero wide
// and a line high) and whether it shows them and the menu. An end outside the laid-out lines
// stands one line above (start) or at the bottom-left corner (end) of the field, hidden.
struct TouchHandles {
  zoda::Bounds<zoda::Pixels> start;
  zoda::Bounds<zoda::Pixels> end;
  std::optional<TouchHandle> active;
  bool start_visible = false;
  bool end_visible = false;
  bool menu_visible = false;
  friend bool operator==(const TouchHandles&, const TouchHandles&) = default;
};

struct TextPadding {
  float top = 0, right = 0, bottom = 0, left = 0;
};

// Answers the size of one step from its direction and the current value (0 when the text is not
// a number).
using StepCallback = zoda::Callback<double(StepDirection, double value, zoda::App&) const>;

// The step of a number field: a fixed size, or the callback's answer when one is set.
struct NumberStep {
  double step = 1.0;
  std::shared_ptr<const StepCallback> callback;
  std::optional<double> min;
  std::optional<double> max;
};

using ValidateInput = std::shared_ptr<const zoda::Callback<bool(std::string_view) const>>;

// One replacement: a byte range of the text as it is before the call and what goes there.
struct TextEdit {
  ByteRange range;
  std::string text;
};

template <class M>
class InputBaseState : public zoda::EventEmitter<InputEvent> {
 public:
  using Kind = InputModeKind<M>;
  using Context = zoda::Context<InputBaseState>;
  using Utf16Range = zoda::Utf16Range;

  // A new state for the window: empty text, one caret at 0, an empty history, the caret blink
  // stopped, and the five subscriptions (keystrokes pause the blink while the field is focused,
  // blink notifications repaint, window activation starts or stops the blink, focus starts it and
  // blur stops it).
  InputBaseState(zoda::Window& window, Context& cx);

  // ---- the text as a whole

  // Replaces the whole text without undo and without a change event, also in a disabled or
  // read-only field, and empties the history. The caret goes to the end in a single-line field,
  // to 0 otherwise.
  void set_value(std::string_view value, zoda::Window& window, Context& cx);
  // The same with tokens: the single-line field and the text area take the content's tokens when
  // the text comes out exactly as given; the code editor keeps none.
  void set_value(InputContent value, zoda::Window& window, Context& cx);
  // Selects the range (a reversed one selects with the caret at its start).
  void set_selected_range(ByteRange range, zoda::Window& window, Context& cx);
  // The active caret at the offset (moved out of a token); other selections stay. Does not notify.
  void set_cursor_to(size_t offset);
  void select_all(zoda::Window& window, Context& cx);
  // The texts of the non-empty selections in text order.
  std::vector<std::string> selected_texts() const;
  // The text with the input mask's characters removed.
  std::string unmask_value() const;
  ByteRange range_to_utf16(ByteRange range) const;
  ByteRange range_from_utf16(ByteRange utf16_range) const;

  // ---- inline tokens

  // The range widened (or moved) so that it splits no token; as given while a token change is
  // replayed.
  ByteRange normalize_token_range(size_t start, size_t end) const;
  // Takes the content's tokens when the text equals the content's and no mask is set; otherwise
  // the field keeps none.
  void install_tokens(const InputContent& content);
  // Puts the token over `range` (widened to whole tokens) as one undo step, also in a disabled or
  // read-only field. On failure nothing changes.
  std::expected<void, InlineTokenError> replace_token(ByteRange range, InlineToken token, zoda::Window& window,
                                                      Context& cx);
  std::expected<void, InlineTokenError> replace_range_with_token(ByteRange range, InlineToken token,
                                                                 zoda::Window& window, Context& cx)
    requires(!std::is_same_v<M, EditorMode>);
  // Over the first selection, whatever its direction.
  std::expected<void, InlineTokenError> replace_with_token(InlineToken token, zoda::Window& window, Context& cx)
    requires(!std::is_same_v<M, EditorMode>);
  InputContent content() const
    requires(!std::is_same_v<M, EditorMode>);
  // A pointer press on a token (no Shift, no Alt) remembers it for the release.
  void record_token_press(size_t token_start, PixelPoint position);
  // A pointer released over the token starting at `token_start`: when the press was on that same
  // token, nothing was edited since and neither Shift nor Ctrl is held, selects the token and gives
  // it for activation. The press record is used up either way.
  std::optional<TokenRelease> activate_token_on_release(size_t token_start, zoda::Modifiers modifiers,
                                                        zoda::Window& window, Context& cx);

  // ---- inline token chips (token_chips_impl.h)

  // Tokens answer the pointer and the keyboard: the field is enabled, unmasked, has no input mask,
  // keeps tokens on and holds a token store.
  bool token_interaction_on() const;
  // What a chip renderer gets for the span.
  InlineTokenContext token_context(const InlineTokenSpan& span, float line_height, float available_width) const;
  // Where the span shows in the window, from the last layout; none unless both ends are laid out.
  std::optional<zoda::Bounds<zoda::Pixels>> token_bounds(const InlineTokenSpan& span) const;
  // The click callback and its event for the token starting at `token_start`, when it has one.
  std::optional<TokenClickCall> token_activation(size_t token_start, zoda::Bounds<zoda::Pixels> bounds,
                                                 const zoda::element::interactivity::ClickEvent& click) const;
  // A chip gained (`hovered`) or lost the pointer; `identity` narrows the match to that token.
  std::optional<TokenHoverCall> token_hover(size_t token_start, zoda::Bounds<zoda::Pixels> bounds, bool hovered,
                                            const InlineToken* identity);
  // At most one owed un-hover of a chip no longer laid out or a token no longer held; call again
  // until it gives none.
  std::optional<TokenHoverCall> reconcile_token_hover();
  // A left press on the chip of the token at `token_start`. True when the press selected the
  // token (a double press): later handlers must leave the press alone.
  bool on_token_mouse_down(size_t token_start, uint32_t click_count, zoda::Modifiers modifiers, PixelPoint position,
                           zoda::Window& window, Context& cx);
  // The pointer moved over a chip: a remembered press is forgotten once it moved too far.
  void on_token_mouse_move(PixelPoint position);
  // A click on the chip of the token at `token_start`: the remembered press resolved.
  std::optional<TokenClickCall> resolve_token_click(size_t token_start,
                                                    const zoda::element::interactivity::ClickEvent& click,
                                                    zoda::Window& window, Context& cx);
  // `input::ActivateToken`: the token the active selection covers exactly.
  std::optional<TokenClickCall> activate_selected_token() const;
  // The accessibility click of the chip of the token at `token_start`.
  std::optional<TokenClickCall> activate_token_for_accessibility(size_t token_start) const;
  // The chip widths measured this frame: the wrapper's inline metrics, the folds and the rows of
  // an auto-growing field follow.
  void update_token_layout(std::span<const MeasuredChip> chips, const TokenMeasureKey& key, zoda::Window& window,
                           Context& cx);
  // The chips this frame laid out, then one owed un-hover, if any.
  std::optional<TokenHoverCall> update_token_chips(ChipTableUpdate update);

  // ---- settings

  void set_masked(bool masked, Context& cx)
    requires std::is_same_v<M, InputMode>;
  void set_loading(bool loading, Context& cx)
    requires std::is_same_v<M, InputMode>;
  void set_rows(uint32_t rows, Context& cx)
    requires std::is_same_v<M, TextareaMode>;
  // Auto-grow between the two row counts; a maximum under the minimum becomes the minimum.
  void set_auto_grow(uint32_t min_rows, uint32_t max_rows, Context& cx)
    requires std::is_same_v<M, TextareaMode>;
  // The text shown while the field is empty; the next render shows it. Does not notify.
  InputBaseState&& placeholder(zoda::SharedString text) &&
    requires(!std::is_same_v<M, EditorMode>);
  const zoda::SharedString& placeholder() const { return placeholder_text; }
  // The style as configured; every render resolves its unset colours against the theme. Does not
  // notify.
  void set_editor_style(InputEditorStyle style);
  void set_soft_wrap(bool soft_wrap, Context& cx)
    requires std::is_same_v<M, TextareaMode>;
  // The validation pattern; one that does not compile is refused with the reason and the old
  // pattern stays. An empty source removes it.
  std::expected<void, std::string> set_pattern(std::string_view source);
  // The element's bounds at layout; a new width re-wraps the text.
  void set_input_bounds(zoda::Bounds<zoda::Pixels> bounds, Context& cx);
  void reset_highlighter(Context& cx);
  void pause_blink_cursor(Context& cx);
  // One step of the drag auto-scroll: scroll by `delta` and let the selection follow the pointer.
  void auto_scroll_step(float delta, ResolvePointer resolve, Context& cx);

  // ---- scrolling and pointer positions, from the last committed layout

  // The byte offset under a window point, with the caret affinity (the end of a wrapped row) and
  // the columns the point lies past its line's end. Offset 0 before the first paint.
  PointerHit resolve_mouse_position(PixelPoint point) const;
  // Sets the scroll offset, clamped to the scrollable range (a single-line field never scrolls
  // vertically); repaints when it changed.
  void update_scroll_offset(zoda::Point<zoda::Pixels> offset, Context& cx);
  // Leaves for the next frame the scroll offset that brings the offset into view, 10 px from a
  // left-aligned field's sides. `margin` asks a code editor for its vertical scroll margin.
  void scroll_to_with_padding(size_t offset, ScrollDirection direction, bool margin, Context& cx);

  // ---- the replacement pipeline

  // Replaces several ranges of the current text at once (one undo step when there are several).
  void replace_text_in_ranges(std::vector<TextEdit> edits, zoda::Window& window, Context& cx);
  // Records one change in the history (the change is already applied).
  void push_history(const Rope& before, ByteRange range, std::string_view inserted, EditKind kind,
                    const Selection& selection_before, std::optional<Selection> selection_after,
                    std::shared_ptr<const TokenDelta> token_delta = nullptr);
  // The platform text input's replacement without the typing aids.
  void replace_text_in_range_silent(std::optional<Utf16Range> range, std::string_view text, zoda::Window& window,
                                    Context& cx);
  // Replaces the whole text silently, also in a disabled or read-only field.
  void replace_text(std::string_view text, zoda::Window& window, Context& cx);
  // Replaces the marked text or else the selections, silently, also in a disabled or read-only
  // field; one caret after the inserted text.
  void replace(std::string_view text, zoda::Window& window, Context& cx);
  // The platform text input's replacement, also in a disabled or read-only field.
  void with_edits_allowed(Utf16Range range, std::string_view text, zoda::Window& window, Context& cx);
  // Whether the single-line field accepts the text (its predicate, its mask and its pattern).
  bool is_valid_input(std::string_view text) const;
  // What the field makes of text given to it: the number mask's forms made plain and, in a
  // single-line field, line breaks removed.
  std::string normalize_input(std::string_view text) const;
  // Undo (true) or redo (false) one step.
  void replay_history(bool undo, zoda::Window& window, Context& cx);
  // One step of a number field: the whole text replaced by the stepped value as one undo step of
  // its own kind. A field without a step, or whose checks refuse the stepped text, emits a Step
  // event instead; a disabled field does nothing. (kit/base/number_input/number_step.cpp)
  void apply_number_step(StepDirection direction, zoda::Window& window, Context& cx)
    requires std::is_same_v<M, InputMode>;

  // ---- the platform text input

  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, zoda::Window& window,
                             Context& cx);
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> selected_range, zoda::Window& window, Context& cx);
  void unmark_text(zoda::Window& window, Context& cx);
  std::optional<Utf16Range> marked_text_range(zoda::Window& window, Context& cx) const;
  void paste(zoda::platform::ClipboardItem item, zoda::Window& window, Context& cx);

  // ---- moving carets and extending selections (movement_impl.h)

  // The caret: the end of the marked text while an input method composes, else the head of the
  // active selection.
  size_t cursor_offset() const;
  // The active selection's goal column from the caret and its affinity.
  void update_preferred_column();
  // Every selection moved by display rows (negative: up) toward its goal column; `collapse` for
  // the arrow keys (a selection starts from its edge in the direction of the move).
  void move_vertical(ptrdiff_t rows, bool collapse, zoda::Window& window, Context& cx);
  // One caret at the offset.
  void move_to_with_affinity(size_t offset, bool affinity, zoda::Window& window, Context& cx);
  // The active selection's head to the offset, its anchor kept.
  void select_to_with_affinity(size_t offset, bool affinity, zoda::Window& window, Context& cx);

  // ---- the clipboard (clipboard_impl.h)

  // Puts the item's text into the field: one line per caret when the counts match, else the
  // whole text at every caret; an item without text is reported as `PasteOther`.
  void insert_clipboard(zoda::platform::ClipboardItem item, zoda::Window& window, Context& cx);

  // ---- questions of the platform text input, answered from the last layout (UTF-16 offsets)

  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted, zoda::Window& window,
                                            Context& cx) const;
  std::optional<zoda::SelectedRangeUtf16> selected_text_range(bool ignore_disabled_input, zoda::Window& window,
                                                              Context& cx) const;
  // In window coordinates; none before the first paint.
  std::optional<zoda::Bounds<zoda::Pixels>> bounds_for_range(Utf16Range range, zoda::Bounds<zoda::Pixels> element_bounds,
                                                             zoda::Window& window, Context& cx) const;
  std::optional<size_t> character_index_for_point(zoda::Point<zoda::Pixels> point, zoda::Window& window,
                                                  Context& cx) const;

  // ---- the pointer over the field, the wheel and focus (pointer_impl.h)

  // A button pressed over the field: the caret, a word, a line, a column anchor, an added cursor
  // or a context click, by button, click count and modifiers. Nothing when an earlier listener
  // prevented the window's default.
  void on_mouse_down(const zoda::MouseDownEvent& event, zoda::Window& window, Context& cx);
  // A button released over the field: the deferred context-menu request (right button), then the
  // press ends.
  void on_mouse_up(const zoda::MouseUpEvent& event, zoda::Window& window, Context& cx);
  // The pointer moved over the field: a pending token press that moved more than 4 px is dropped;
  // the code editor follows definitions and diagnostics under the pointer.
  void on_mouse_move(const zoda::MouseMoveEvent& event, zoda::Window& window, Context& cx);
  // Scrolls the field (horizontally only in one line); whether it scrolled, in which case the
  // event stops here.
  bool on_scroll_wheel(const zoda::ScrollWheelEvent& event, zoda::Window& window, Context& cx);
  // Focus left the field: menus and hovers close, the caret stops, a number field's value is
  // clamped to its bounds, then the blur event.
  void on_blur(zoda::Window& window, Context& cx);
  // Whether the selection is drawn as focused: the field has the focus, or the selection focus
  // (a menu the field opened) has it or contains it.
  bool has_selection_focus(const zoda::Window& window, const zoda::App& app) const;
  void set_selection_focus(std::optional<zoda::FocusHandle> handle, Context& cx);

  // ---- the pointer anywhere in the window (listeners the text element registers as it paints)

  // The pointer moved with the left button held: while a press of this focused, laid-out field
  // goes on, the drag's position is kept for the selection to follow.
  void on_drag_move(zoda::Point<zoda::Pixels> position, zoda::Window& window, Context& cx);
  // Any button released: the drag ends, with its auto-scroll and its column anchor.
  void on_drag_end(Context& cx);

  // ---- touch (touch_impl.h)

  // A long press over the field: it selects the word under the finger (or places the caret on
  // white space), the finger then extends the selection or drags the caret, and lifting it shows
  // the touch menu. Whether the field takes the press (a disabled one does not).
  bool on_long_press(const zoda::LongPressEvent& event, zoda::Window& window, Context& cx);
  // The handles of the touch selection; none unless it is still the active selection and the
  // field has been painted.
  std::optional<TouchHandles> touch_selection() const;
  // Shows the active selection as the touch selection, with its menu.
  void keep_touch_selection(Context& cx);
  // A double click that selected a word keeps it as the touch selection when a touch began less
  // than a second ago (the click came from a finger).
  void keep_touch_selection_after_touch(Context& cx);
  // Hides the touch selection and its menu; repaints when one was shown.
  void hide_touch_selection(Context& cx);
  // A single left press strictly inside a touch selection whose handles stand apart shows the menu
  // and takes the press: true, the press handling stops there.
  bool touch_menu_tap(const zoda::MouseDownEvent& event, Context& cx);
  // A scroll gesture hides the touch menu while it goes on and shows it again when it ends.
  void touch_menu_on_scroll(zoda::TouchPhase phase, Context& cx);

  // ---- what the text element writes back

  void update_wrapper_font(const zoda::Font& font, zoda::Pixels font_size, Context& cx);
  void update_wrap_settings(std::optional<zoda::Pixels> wrap_width, bool wrapping_indent, Context& cx);
  void reset_inline_metrics(Context& cx);
  // The end of a frame: keeps the layout, the bounds, the content size and the scroll offset, and
  // asks for another frame when something the next one depends on changed.
  void commit_layout(LayoutCommit commit, Context& cx);
  // The byte offset of a display-text offset's character in a masked field (3 bytes a bullet),
  // and back; other fields keep their offsets.
  size_t to_display_offset(size_t offset) const;
  size_t from_display_offset(size_t display_offset) const;

  // The field's element tree for this frame.
  zoda::element::any_element::AnyElement render(zoda::Window& window, Context& cx);

  // ---- typing aids of the code editor (skip-over, auto-close, auto-indent)

  // An odd number of backslashes right before the offset.
  bool is_escaped_at(size_t offset) const;
  // Whether the text ending (starting) at the offset is `s`; false past the text or off a
  // character boundary. An empty `s` always matches.
  bool text_before_matches(size_t offset, std::string_view s) const;
  bool text_after_matches(size_t offset, std::string_view s) const;
  // Typing `typed` at the lone caret steps over the closer that follows it: where the caret goes.
  std::optional<size_t> skip_over_target(std::string_view typed) const;
  // Typing `typed` at the lone caret completes an opener that gets its closer: the pair.
  struct AutoClose {
    zoda::SharedString open;
    zoda::SharedString close;
  };
  std::optional<AutoClose> auto_close_target(std::string_view typed) const;
  // The indentation of a new line begun at the offset.
  std::string indent_of_next_line_at(size_t offset) const;
  // The opener before and the closer after a lone caret that Backspace deletes together.
  std::optional<ByteRange> find_closing_pair(size_t caret) const;
  // The syntax context at the offset: the code editor's language tells; 0 elsewhere.
  uint8_t editing_syntax_context(size_t offset) const { return Kind::editing_syntax_context(*this, offset); }

  // ---- indentation and search

  // Indents or outdents (Tab, Shift-Tab, Indent, Outdent) as one undo step. A disabled, read-only
  // or auto-growing field refuses: false, and the action propagates.
  bool apply_indent(bool outdent, bool block, zoda::Window& window, Context& cx);
  // Opens the search, the selected text becoming the query.
  void open_search(bool replace, Context& cx);
  // `Search` (`replace` false) and `Replace`: open the search, or let the action go on to the
  // enclosing elements when the field is not searchable.
  void on_search_action(bool replace, Context& cx);
  // The code editor's language by name. The highlighter is dropped, to be made again for the new
  // language by the next edit or re-highlighting render; nothing is notified. A state without the
  // code-editor layout ignores it.
  InputBaseState&& language(zoda::SharedString name) &&
    requires std::is_same_v<M, EditorMode>;

  // What caret operations see of the state.
  CursorText cursor_text() const;
  CursorState cursor_state() { return {selections, history, selection_anchor, cursor_affinity}; }

  // ---- fields that own resources
  [[no_unique_address]] typename Kind::Extras extras;
  zoda::FocusHandle focus_handle;
  LayoutMode layout_mode;
  Rope text;
  std::unique_ptr<StateDisplayMap> display_map;  // none: one row per line, no folds
  UndoManager history;
  std::optional<TokenPress> token_press;
  std::unique_ptr<InlineTokenStore> inline_tokens;  // none: no tokens
  std::optional<InlineToken> pending_token;         // becomes a span over the next replacement's text
  InlineTokenPresentation token_presentation;
  std::optional<HoverSnapshot> hovered_token;      // the chip last reported hovered
  std::vector<HoverSnapshot> hover_snapshots;       // hovers still owing their un-hover
  TokenChipTable token_chips;                       // the chips of the last frame
  std::shared_ptr<TokenLayoutCache> token_layout_cache;
  zoda::Entity<BlinkCursor> blink_cursor;
  Selections selections;
  std::optional<LastLayout> last_layout;
  SearchSession search;
  std::optional<TextPattern> pattern;
  ValidateInput validate;
  std::optional<NumberStep> number_step = NumberStep{};
  zoda::ScrollHandle scroll_handle;
  auto_scroll::AutoScroll auto_scroll;
  std::optional<zoda::Font> font;
  InputEditorStyle base_editor_style;  // as given to the field
  InputEditorStyle editor_style;       // resolved against the theme at the last render
  zoda::SharedString placeholder_text;
  MaskPattern mask_pattern;
  std::vector<zoda::Subscription> subscriptions;

  // ---- plain fields
  uint64_t text_version = 0;  // grows by one for every edit applied to `text`
  uint64_t search_generation = 0;
  std::optional<size_t> layout_cursor_offset;  // the caret as the last layout placed it
  std::optional<ScrollToCursor> scroll_to_cursor;
  std::optional<LongestLine> longest_line;
  std::optional<ScrollbarLayout> scrollbar_layout;
  std::optional<uint32_t> scroll_beyond_last_line;  // rows, code editor
  std::optional<uint32_t> vertical_scroll_margin;   // rows
  zoda::Size<zoda::Pixels> content_size{};
  std::optional<ColumnarAnchor> columnar_anchor;
  std::optional<Selection> selection_anchor;
  std::optional<Selection> marked_range;  // the composing text while an input method composes
  std::optional<PixelPoint> drag_position;
  std::optional<ByteRange> touch_range;  // the selection shown as the touch selection
  std::optional<TouchHandle> touch_drag_handle;
  std::optional<ContextClick> context_click;
  ContextMenuHandler context_menu_handler;
  // Draws the code editor's completion and code-action menus and is offered their keys; the
  // application installs none.
  std::shared_ptr<lsp::OverlayHandler> overlay_handler;
  std::optional<zoda::WeakFocusHandle> selection_focus;  // counts as the field's own focus
  std::shared_ptr<const DiagnosticEntry> hovered_diagnostic;
  zoda::Bounds<zoda::Pixels> input_bounds{};
  std::optional<zoda::Bounds<zoda::Pixels>> last_bounds;
  std::optional<zoda::Point<zoda::Pixels>> pending_scroll;
  TextPadding text_padding;
  bool cursor_affinity = false;
  bool disabled = false;
  bool read_only = false;
  bool masked = false;
  bool selecting = false;
  bool touch_menu_visible = false;
  bool clear_on_escape = false;
  bool enter_submits = false;
  bool loading = false;
  bool soft_wrap = true;
  bool wrapping_indent = true;
  bool show_whitespaces = false;
  TextAlign text_align{};
  bool searchable = Kind::searchable_by_default;
  bool replaceable = true;
  bool context_menu = true;
  bool in_silent_replace = false;
  bool keeps_own_mask = false;     // a number input leaves the owner's mask as it is
  bool step_replacement = false;   // set only around a number step's replacement
  bool programmatic_edit = false;  // the program inserts text: no typing aids, no completion triggers
  bool emit_change_events = true;
  bool replaying_token_change = false;
  bool replacing_token = false;
  bool rehighlight_pending = false;

 private:
  const TokenRanges* token_ranges() const { return inline_tokens.get(); }
  // The selection focus after the context-menu handler ran, from the focus before it.
  void follow_focus_after_context_menu(std::optional<zoda::FocusId> before, zoda::Window& window, Context& cx);
  // The store's side of one applied replacement of `range` by `new_len` bytes (the pending token,
  // if any, spans the new text). A token the new text glues onto (a combining mark typed right
  // after it) stops being a token: the change is then recorded over it as well, so that undo
  // brings it back.
  struct TokenUpdate {
    std::shared_ptr<const TokenDelta> delta;
    std::optional<ByteRange> widened;  // the range to record the change with, when widened
    std::string inserted;              // and the text it then holds
  };
  TokenUpdate update_tokens(ByteRange range, size_t new_len);
  // The offset within the scrollable range the last paint left.
  zoda::Point<zoda::Pixels> clamp_scroll_offset(zoda::Point<zoda::Pixels> offset) const;
  size_t wrap_row_count() const;
  ByteRange clip_range(ByteRange range) const;
  size_t past_token(size_t offset) const;
  ByteRange resolve_target(std::optional<ByteRange> range) const;
  struct EditRef {
    ByteRange range;
    std::string_view text;  // valid UTF-8
  };
  void apply_edits(std::vector<EditRef> edits, zoda::Window& window, Context& cx);
  bool needs_normalizing(std::string_view value) const;
  void platform_replace(std::optional<ByteRange> range, std::string_view text, bool silent, zoda::Window& window,
                        Context& cx);
  // Inserts the typed opener and its closer, remembers the pair and leaves the caret between.
  void auto_close(std::string_view typed, const AutoClose& pair, zoda::Window& window, Context& cx);
  void single_line_replace(ByteRange target, std::string_view text, EditKind kind, const Selection& active_before,
                           bool composing, zoda::Window& window, Context& cx);
  // Whether the single-line field's checks refuse the text as it is now, coming from `before`.
  bool rejects(const Rope& before) const;
  void merge_fold_candidates(size_t start, size_t inserted_len);
  // The history's part of `push_history`; whether the change began a new undo step.
  bool record_change(const Rope& before, ByteRange range, std::string_view inserted, EditKind kind,
                     const Selection& selection_before, const Selection& selection_after,
                     std::shared_ptr<const TokenDelta> token_delta = nullptr);
  // The display map, the highlighter and the folds after one applied edit.
  void after_edit(const Rope& before, ByteRange range, std::string_view inserted, bool single, zoda::Window& window,
                  zoda::App& app);
  void finish_replacement(Context& cx);
  void emit_change(Context& cx);

  EditKind last_recorded_kind_ = EditKind::NoMerge;  // as `record_change` resolved it
  bool last_change_recorded_ = false;                // whether `record_change` kept its change
  bool replaying_history_ = false;
};

extern template class InputBaseState<InputMode>;
extern template class InputBaseState<TextareaMode>;
extern template class InputBaseState<EditorMode>;

namespace state {
using input::InputBaseState;
}  // namespace state

}  // namespace dedo_rive::input
