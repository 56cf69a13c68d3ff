/*
 * Two requests run side by side here, each as a coroutine whose task is kept in the editor's
 * extras: one for the completion menu, one for the inline suggestion. An explicit request and a
 * typed trigger both end in `request_completions`, which records the word start and query, asks
 * the service at once and leaves only the waiting to the coroutine. The inline path waits first
 * and asks afterwards. Answers return through `language_results` together with the caret they were
 * asked for, and replacing or resetting a task abandons its request.
 */
#include "kit/base/input/editor/lsp/completions.h"

#include <optional>
#include <utility>
#include <vector>

#include "kit/base/input/base/actions.h"
#include "kit/base/input/base/language_results.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/editor/lsp/providers.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/base/utf8.h"
#include "zoda/window/window.h"

namespace dedo_rive::input::completions {
namespace {

using Provider = std::shared_ptr<lsp::CompletionProvider>;

zoda::Async<void> await_completions(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx,
                                    lsp::Answer<lsp::CompletionResponse> answer,
                                    language_results::CompletionRequest request) {
  zoda::Result<lsp::CompletionResponse> response = co_await std::move(answer);
  // A failed request stores an empty list: an open menu closes.
  std::vector<lsp::CompletionItem> items;
  if (response) items = lsp::completion_items(std::move(*response));
  (void)self.update_in(cx, [&](EditorState& state, zoda::Window& window, EditorContext& scx) {
    // `request` carries the caret and text version of the moment of asking, by which the answer is
    // judged against the editor as it is now.
    language_results::apply_completions(state, request, std::move(items), window, scx);
  });
}

// Waits, asks, then waits for the answer. The provider and the text are held by value because the
// coroutine outlives the call that started it.
zoda::Async<void> await_inline_completion(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx,
                                          Provider provider, Rope snapshot, size_t caret, zoda::Duration debounce) {
  co_await cx.background_executor().timer(debounce);
  // Stays empty when the editor or window is gone or the suggestion no longer applies, which ends
  // the coroutine below.
  std::optional<lsp::Answer<lsp::InlineCompletionResponse>> answer;
  (void)self.update_in(cx, [&](EditorState& state, zoda::Window& window, EditorContext& scx) {
    // Tested after the pause and before asking, so the service is spared a request for a caret
    // that has moved on.
    if (!language_results::inline_completion_applies(state, caret)) return;
    answer = provider->inline_completion(snapshot, caret, lsp::InlineCompletionContext{}, window, scx.app());
  });
  if (!answer) co_return;
  zoda::Result<lsp::InlineCompletionResponse> response = co_await std::move(*answer);
  // Unlike the menu's request, a failed one changes nothing: the old suggestion was already
  // cleared before this one was scheduled.
  if (!response) co_return;
  (void)self.update(cx, [&](EditorState& state, EditorContext& scx) {
    language_results::apply_inline_completion(state, caret, lsp::inline_completion_items(std::move(*response)), scx);
  });
}

bool is_word_character(char32_t c) { return is_word_char(c); }

// Taken by the open menu, these keys also close it: Enter with or without Shift, and Escape.
bool closes_menu(const zoda::action::Action& action) {
  if (const state::Enter* enter = action.downcast<state::Enter>()) return !enter->secondary;
  return action.downcast<state::Escape>() != nullptr;
}

// Dropping the task keeps a pending answer from reopening a menu. `completion_query` is left in
// place, so a later trigger can still continue from its word start. Callers must notify the
// context themselves.
void close_menus(EditorState& state) {
  state.extras.menus.completions_open = false;
  state.extras.menus.code_action_menu.open = false;
  state.extras.menu_task.reset();
}

// The task goes first along with the item, so a late answer cannot bring the suggestion back.
void clear_inline(EditorState& state, EditorContext& cx) {
  state.extras.inline_completion.task.reset();
  state.extras.inline_completion.item.reset();
  cx.notify();
}

}  // namespace

size_t word_start_before(const Rope& text, size_t caret) {
  Rope::Chars chars = text.chars_at(caret);
  size_t start = chars.offset();
  // `prev` has already stepped over the character it returns, so `start` moves only once that
  // character passes the test. In "a.foo" with the caret at 5 it goes to 4, 3 and 2, then "." ends
  // the loop and 2 is returned.
  while (std::optional<char32_t> c = chars.prev()) {
    if (!is_word_character(*c)) break;
    start = chars.offset();
  }
  return start;
}

size_t trigger_word_start(const Rope& text, size_t typed_at,
                          const std::optional<std::pair<size_t, std::string>>& recorded) {
  if (!recorded) return typed_at;
  const auto& [start, query] = *recorded;
  // The typed text must begin inside the recorded query or right at its end. With {4, "fo"}
  // recorded and "o" typed at 6, 6 <= 4 + 2 holds, and if bytes 4 to 6 still read "fo" the result
  // is 4. Typed at 7, it starts a new word at 7.
  if (start > typed_at || typed_at > start + query.size()) return typed_at;
  // The text may have changed since the query was recorded, so the old start can now lie inside a
  // multi-byte character; the slice below needs both ends on boundaries.
  if (typed_at > text.len() || !text.is_char_boundary(start) || !text.is_char_boundary(typed_at)) return typed_at;
  return std::string_view(query).starts_with(text.text_in({start, typed_at})) ? start : typed_at;
}

void show_completions(EditorState& state, zoda::Window& window, EditorContext& cx) {
  if (state.disabled || state.read_only || state.marked_range || state.extras.menus.completions_open) return;
  Provider provider = state.extras.lsp.completion_provider;
  if (!provider) return;
  const size_t caret = state.cursor_offset();
  const size_t start = word_start_before(state.text, caret);
  // Empty when no word character precedes the caret, as right after "foo."; the service is asked
  // all the same.
  std::string query = state.text.text_in({start, caret});

  // Closing comes before the new request because it also resets `menu_task`; done afterwards, it
  // would drop the request just made.
  close_menus(state);
  cx.notify();
  clear_inline(state, cx);
  window.focus(state.focus_handle);
  state.blink_cursor.update(cx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.start(bcx); });
  request_completions(state, provider, start, std::move(query), lsp::CompletionContext{}, window, cx);
}

void request_completions(EditorState& state, const Provider& provider, size_t word_start, std::string query,
                         lsp::CompletionContext context, zoda::Window& window, EditorContext& cx) {
  // The version reveals an edit made while waiting, the cursor a move without an edit.
  const language_results::CompletionRequest request{state.cursor_offset(), state.text_version};
  state.extras.menu_task.reset();
  state.extras.menus.code_action_menu.open = false;
  // Kept for `trigger_word_start`, which compares it with the text at the next typed trigger.
  state.extras.menus.completion_query = std::pair{word_start, std::move(query)};
  lsp::Answer<lsp::CompletionResponse> answer =
      provider->completions(state.text, request.cursor, context, window, cx.app());
  state.extras.menu_task =
      cx.spawn_in(window, [answer = std::move(answer), request](zoda::WeakEntity<EditorState> self,
                                                                 zoda::AsyncWindowContext acx) mutable {
        return await_completions(std::move(self), std::move(acx), std::move(answer), request);
      });
}

void handle_completion_trigger(EditorState& state, zoda::IndexRange, std::string_view typed, zoda::Window& window,
                               EditorContext& cx) {
  Provider provider = state.extras.lsp.completion_provider;
  if (!provider) return;
  // The inline suggestion is renewed before the trigger test, so typed text that is no trigger
  // still gets one.
  clear_inline(state, cx);
  schedule_inline_completion(state, provider, window, cx);

  const size_t caret = state.cursor_offset();
  // Offsets are unsigned: a caret at 1 after 3 typed bytes would otherwise wrap to a huge
  // `typed_at`.
  if (caret < typed.size()) return;
  const size_t typed_at = caret - typed.size();
  if (!provider->is_completion_trigger(typed_at, typed, cx.app())) return;
  const size_t start = trigger_word_start(state.text, typed_at, state.extras.menus.completion_query);
  if (start > caret) return;
  // Through UTF-16 and back, as the platform's text input sees the range.
  const ByteRange range = range_from_utf16(state.text, range_to_utf16(state.text, {start, caret}));
  const std::string text = state.text.text_in(range);
  // Typed white space alone gives an empty query, while the word start stays where the range
  // began.
  std::string query(zoda::utf8::trim_white_space(text));
  lsp::CompletionContext context{lsp::CompletionTriggerKind::TriggerCharacter, query};
  request_completions(state, provider, start, std::move(query), std::move(context), window, cx);
}

void schedule_inline_completion(EditorState& state, const Provider& provider, zoda::Window& window,
                                EditorContext& cx) {
  const size_t caret = state.cursor_offset();
  const zoda::Duration debounce = provider->inline_completion_debounce();
  // Assigning the task drops the previous one and so restarts the pause: with a debounce of 300
  // ms, keys typed 50 ms apart lead to one request, 300 ms after the last. `snapshot` fixes the
  // text that goes with `caret`.
  state.extras.inline_completion.task =
      cx.spawn_in(window, [provider, snapshot = state.text, caret, debounce](zoda::WeakEntity<EditorState> self,
                                                                            zoda::AsyncWindowContext acx) mutable {
        return await_inline_completion(std::move(self), std::move(acx), std::move(provider), std::move(snapshot),
                                       caret, debounce);
      });
}

bool handle_action_for_context_menu(EditorState& state, std::unique_ptr<zoda::action::Action> action,
                                    zoda::Window& window, EditorContext& cx) {
  // Must be read before `action` is moved into the handler below.
  const bool closes = closes_menu(*action);
  const ContextMenuContent& menus = state.extras.menus;
  // An own reference keeps the handler alive through its call, even if the editor's handler is
  // replaced meanwhile.
  std::shared_ptr<lsp::OverlayHandler> handler = state.overlay_handler;
  if (!handler || !menus.any_open()) return false;
  // Completions come first: the key goes to the code actions only when the completion menu is
  // closed.
  const bool code_actions = !menus.completions_open;
  const bool taken = handler->handle_action(code_actions, std::move(action), window, cx.app());
  if (taken && closes) {
    close_menus(state);
    cx.notify();
  }
  return taken;
}

}  // namespace dedo_rive::input::completions
