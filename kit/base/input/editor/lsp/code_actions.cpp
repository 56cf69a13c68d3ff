/*
 * A trigger copies the installed providers and the active selection's range into a coroutine held
 * in `menu_task`. The coroutine asks within one window update, awaits the answers and hands the
 * joined list to `language_results`, which owns the change to the menu. Because the completion
 * requests keep their coroutine in the same slot, storing a new one here displaces whichever of
 * the two was pending.
 */
#include "kit/base/input/editor/lsp/code_actions.h"

#include <memory>
#include <utility>
#include <vector>

#include "kit/base/input/base/language_results.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/editor/lsp/providers.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"

namespace dedo_rive::input::code_actions {
namespace {

using Providers = std::vector<std::shared_ptr<lsp::CodeActionProvider>>;

// The id is read when the question is put, so tagging the actions later needs no second look at
// the provider.
struct PendingAnswer {
  zoda::SharedString provider_id;
  lsp::Answer<std::vector<lsp::CodeAction>> answer;
};

// Asks every provider at once, then takes their answers in list order, so the menu lists them
// in the providers' order whichever answers first.
zoda::Async<void> collect(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx, Providers providers,
                          zoda::IndexRange range) {
  std::vector<PendingAnswer> pending;
  const zoda::Result<void> asked = cx.update_window([&](zoda::Window& window, zoda::App& app) {
    for (const std::shared_ptr<lsp::CodeActionProvider>& provider : providers) {
      lsp::Answer<std::vector<lsp::CodeAction>> answer = provider->code_actions(self, range, window, app);
      pending.push_back(PendingAnswer{provider->id(), std::move(answer)});
    }
  });
  // The window could not be updated, so there is no answer to await and the menu is left as it is.
  if (!asked) co_return;

  std::vector<CodeActionItem> items;
  for (PendingAnswer& p : pending) {
    // Nothing is shown until the last answer is in: with answers after 300 ms and 50 ms, the menu
    // fills after 300 ms.
    zoda::Result<std::vector<lsp::CodeAction>> actions = co_await std::move(p.answer);
    if (!actions) continue;
    for (lsp::CodeAction& action : *actions) items.push_back(CodeActionItem{std::move(action), p.provider_id});
  }
  // Also reached with no provider installed, since `pending` is then empty.
  if (items.empty()) {
    (void)self.update(cx, [](EditorState& state, EditorContext& scx) { language_results::clear_code_actions(state, scx); });
    co_return;
  }
  (void)self.update_in(cx, [&](EditorState& state, zoda::Window& window, EditorContext& scx) {
    language_results::apply_code_actions(state, std::move(items), window, scx);
  });
}

}  // namespace

void on_action_toggle_code_actions(EditorState& state, zoda::Window& window, EditorContext& cx) {
  handle_code_action_trigger(state, window, cx);
}

void handle_code_action_trigger(EditorState& state, zoda::Window& window, EditorContext& cx) {
  // A copy, so the coroutine does not depend on the installed list staying unchanged while it
  // waits.
  Providers providers = state.extras.lsp.code_action_providers;
  const zoda::IndexRange range = state.selections.active().range();
  state.extras.menu_task = cx.spawn_in(window, [providers = std::move(providers), range](
                                                   zoda::WeakEntity<EditorState> self,
                                                   zoda::AsyncWindowContext acx) mutable {
    return collect(std::move(self), std::move(acx), std::move(providers), range);
  });
}

}  // namespace dedo_rive::input::code_actions
