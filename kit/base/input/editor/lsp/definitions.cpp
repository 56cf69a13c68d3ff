/*
 * Pointer moves choose between three outcomes: alt clears whatever is shown, control looks up
 * definitions under the pointer, and otherwise a hover popover is looked up. Both lookups share
 * `hover_task`, so starting one abandons the other, while the go-to action has `definition_task`
 * to itself. Requests carry the word range and text version, or the text itself, so that
 * `language_results` can judge a late answer. The locations and range in `hover_definition` then
 * serve the click handler and the hitbox.
 */
#include "kit/base/input/editor/lsp/definitions.h"

#include <optional>
#include <utility>
#include <vector>

#include "kit/base/input/base/language_results.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/editor/lsp/providers.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/platform/input.h"
#include "zoda/window/input/hitbox.h"
#include "zoda/window/window.h"

namespace dedo_rive::input::definitions {
namespace {

// How long the pointer rests on a word before its hover is asked for, when no popover is shown.
constexpr zoda::Duration kHoverDelay = zoda::Duration::milliseconds(150);

using Links = std::vector<lsp::LocationLink>;

zoda::Async<void> await_go_to_definition(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx,
                                         lsp::Answer<Links> answer, language_results::DefinitionRequest request) {
  zoda::Result<Links> links = co_await std::move(answer);
  // A failed lookup leaves the editor as it is; an empty list is a success and is passed on.
  if (!links) co_return;
  (void)self.update_in(cx, [&](EditorState& state, zoda::Window& window, EditorContext& scx) {
    language_results::apply_go_to_definition(state, request, std::move(*links), window, scx);
  });
}

zoda::Async<void> await_hover_definition(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx,
                                         lsp::Answer<Links> answer, language_results::HoverRequest request) {
  zoda::Result<Links> links = co_await std::move(answer);
  if (!links) co_return;
  (void)self.update(cx, [&](EditorState& state, EditorContext& scx) {
    language_results::apply_hover_definition(state, request, std::move(*links), scx);
  });
}

// The pause lies inside the task, so a pointer move that replaces the task also restarts it: moves
// 50 ms apart ask nothing until the pointer has rested for 150 ms.
zoda::Async<void> await_hover(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx,
                              std::shared_ptr<lsp::HoverProvider> provider, Rope snapshot, size_t offset,
                              language_results::HoverRequest request, bool popover_shown) {
  // From one word to the next the popover follows at once; from plain text it waits.
  if (!popover_shown) co_await cx.background_executor().timer(kHoverDelay);
  // Filled only if the update below runs; with the editor or window gone it stays empty and the
  // coroutine ends.
  std::optional<lsp::Answer<std::optional<lsp::Hover>>> answer;
  (void)self.update_in(cx, [&](EditorState&, zoda::Window& window, EditorContext& scx) {
    answer = provider->hover(snapshot, offset, window, scx.app());
  });
  if (!answer) co_return;
  zoda::Result<std::optional<lsp::Hover>> hover = co_await std::move(*answer);
  // Only a failure stops here. A successful answer without a hover goes on to `apply_hover`, which
  // learns that this word has none.
  if (!hover) co_return;
  (void)self.update(cx, [&](EditorState& state, EditorContext& scx) {
    language_results::apply_hover(state, request, std::move(*hover), scx);
  });
}

// Outside a word the range is empty at `offset`, so the request still has a position.
zoda::IndexRange word_or_empty(const EditorState& state, size_t offset) {
  if (std::optional<ByteRange> word = state.text.word_range(offset)) return {word->start, word->end};
  return {offset, offset};
}

// The end is excluded: {3, 8} contains 3 and 7 but not 8. An empty range contains nothing, so a
// result stored for a spot outside a word never suppresses a new request.
bool contains(zoda::IndexRange range, size_t offset) { return range.start <= offset && offset < range.end; }

// Where `offset` shows relative to the editor's last bounds: its line's place in the last layout
// and the position within the line; none when the line was not laid out.
std::optional<zoda::Point<zoda::Pixels>> layout_position(const EditorState& state, const LastLayout& layout,
                                                         size_t offset) {
  // Clamped because a stored range can reach past the end of a text that has since become shorter.
  const size_t line = state.text.offset_to_line(std::min(offset, state.text.len()));
  std::optional<size_t> index = layout.line_for_row(line);
  if (!index) return std::nullopt;
  float top = layout.first_line_top();
  for (size_t i = 0; i < *index; ++i) top += layout.line_height.value * float(layout.display_rows(i));
  const size_t start = layout.line_start(*index);
  std::optional<PixelPoint> at = layout.position_for_index(*index, offset > start ? offset - start : 0, false);
  if (!at) return std::nullopt;
  // `at` is relative to the line's own text: the gutter is added to x, and y already includes the
  // rows above it within a wrapped line.
  return zoda::Point<zoda::Pixels>{zoda::Pixels(layout.gutter_width.value + at->x.value),
                                   zoda::Pixels(top + at->y.value)};
}

}  // namespace

// Shared by the hover and click paths, so both answer to the same key.
bool is_definition_modifier(const zoda::platform::keystroke::Modifiers& modifiers) { return modifiers.control; }

void on_action_go_to_definition(EditorState& state, zoda::Window& window, EditorContext& cx) {
  std::shared_ptr<lsp::DefinitionProvider> provider = state.extras.lsp.definition_provider;
  if (!provider) return;
  // Holds the text itself, and the provider is asked with the request's own fields, so the
  // question and the later check cannot differ.
  language_results::DefinitionRequest request{state.cursor_offset(), state.text};
  lsp::Answer<Links> answer = provider->definitions(request.text, request.cursor, window, cx.app());
  // The editor's blur handling cancels this request.
  state.extras.lsp.definition_task =
      cx.spawn_in(window, [answer = std::move(answer), request = std::move(request)](
                              zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext acx) mutable {
        return await_go_to_definition(std::move(self), std::move(acx), std::move(answer), std::move(request));
      });
}

void handle_hover_definition(EditorState& state, size_t offset, zoda::Window& window, EditorContext& cx) {
  std::shared_ptr<lsp::DefinitionProvider> provider = state.extras.lsp.definition_provider;
  if (!provider) return;
  // Still on the word already resolved. The range is not written when asking, so until an answer
  // is stored a further move asks again and replaces the pending request.
  if (contains(state.extras.hover_definition.range, offset)) return;
  // Asked at once, without the popover's delay, since holding the modifier already states the
  // wish.
  lsp::Answer<Links> answer = provider->definitions(state.text, offset, window, cx.app());
  const language_results::HoverRequest request{word_or_empty(state, offset), state.text_version};
  // Takes the slot of a pending popover request, which is thereby abandoned.
  state.extras.lsp.hover_task =
      cx.spawn_in(window, [answer = std::move(answer), request](zoda::WeakEntity<EditorState> self,
                                                                 zoda::AsyncWindowContext acx) mutable {
        return await_hover_definition(std::move(self), std::move(acx), std::move(answer), request);
      });
}

bool handle_click_hover_definition(EditorState& state, const zoda::platform::input::MouseDownEvent& event,
                                   size_t offset, zoda::Window& window, EditorContext& cx) {
  // Control together with alt is refused, in line with `handle_mouse_move`, where alt clears the
  // hovered definition.
  if (!is_definition_modifier(event.modifiers) || event.modifiers.alt) return false;
  const HoverDefinition& hovered = state.extras.hover_definition;
  // `locations` must point to a list even when nothing is hovered; emptiness is what marks "no
  // definition". The range test keeps a click elsewhere from following a definition that is still
  // stored.
  if (hovered.locations->empty() || !contains(hovered.range, offset)) return false;
  // A copy, because `go_to_definition` receives the mutable state and may change the stored list
  // while it still uses the link.
  const lsp::LocationLink first = hovered.locations->front();
  language_results::go_to_definition(state, first, window, cx);
  return true;
}

std::optional<zoda::window::hitbox::Hitbox> hover_definition_hitbox(const EditorState& state, zoda::Window& window) {
  const HoverDefinition& hovered = state.extras.hover_definition;
  // Before the first layout there are no positions to measure.
  if (hovered.locations->empty() || !state.last_layout || !state.last_bounds) return std::nullopt;
  const LastLayout& layout = *state.last_layout;
  std::optional<zoda::Point<zoda::Pixels>> start = layout_position(state, layout, hovered.range.start);
  std::optional<zoda::Point<zoda::Pixels>> end = layout_position(state, layout, hovered.range.end);
  // Both ends must have been laid out; a word with one end outside the last layout gets no hitbox.
  if (!start || !end) return std::nullopt;
  const zoda::Point<zoda::Pixels> origin = state.last_bounds->origin;
  // Positions are relative to the editor, so its origin is added. With origin (100, 50), start
  // (40, 20), end (90, 20) and line height 20, the box lies at (140, 70) and measures 50 by 20;
  // the line height is added because `end` is the top of its row.
  const zoda::Bounds<zoda::Pixels> bounds{
      {zoda::Pixels(origin.x.value + start->x.value), zoda::Pixels(origin.y.value + start->y.value)},
      {zoda::Pixels(end->x.value - start->x.value),
       zoda::Pixels(end->y.value + layout.line_height.value - start->y.value)}};
  return window.insert_hitbox(bounds, zoda::window::HitboxMode::PassThrough);
}

void handle_mouse_move(EditorState& state, size_t offset, const zoda::platform::input::MouseMoveEvent& event,
                       zoda::Window& window, EditorContext& cx) {
  EditorExtras& extras = state.extras;
  // Tested before the definition modifier, so control with alt clears instead of looking up.
  if (event.modifiers.alt) {
    // Read before clearing, so that a redraw is asked for only when something was visible.
    const bool shown = extras.hover_popover || !extras.hover_definition.locations->empty();
    extras.hover_definition.clear();
    extras.hover_popover.reset();
    // Without this a pending answer could put the popover or definition back after the clearing.
    extras.lsp.hover_task.reset();
    if (shown) cx.notify();
    return;
  }
  if (is_definition_modifier(event.modifiers)) {
    handle_hover_definition(state, offset, window, cx);
    return;
  }
  // The modifier is no longer held, so the definition must go before a popover is considered.
  if (!extras.hover_definition.locations->empty()) {
    extras.hover_definition.clear();
    cx.notify();
  }
  std::shared_ptr<lsp::HoverProvider> provider = extras.lsp.hover_provider;
  // No popover is asked for while a selection is being dragged.
  if (state.selecting || !provider) return;
  // The popover already belongs to this word; asking again would only repeat the request.
  if (extras.hover_popover && contains(extras.hover_popover->range, offset)) return;
  const language_results::HoverRequest request{word_or_empty(state, offset), state.text_version};
  // Fixed when the task starts: it decides whether the coroutine skips the delay, even if the
  // popover goes away in the meantime.
  const bool shown = extras.hover_popover.has_value();
  extras.lsp.hover_task = cx.spawn_in(window, [provider, snapshot = state.text, offset, request, shown](
                                                  zoda::WeakEntity<EditorState> self,
                                                  zoda::AsyncWindowContext acx) mutable {
    return await_hover(std::move(self), std::move(acx), std::move(provider), std::move(snapshot), offset, request,
                       shown);
  });
}

}  // namespace dedo_rive::input::definitions
