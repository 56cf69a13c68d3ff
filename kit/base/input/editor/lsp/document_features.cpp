/*
 * Runs the delayed requests for document colours and semantic tokens and stores their answers in
 * the editor's state. A refresh takes one snapshot of the text and starts a task per installed
 * service; each task waits, asks its provider inside an editor update, awaits the answer outside
 * it, and enters a second update to store the result. The tasks are held in the editor's service
 * record, where replacing one cancels the request before it. The two requests share only the
 * snapshot and finish independently.
 */
#include "kit/base/input/editor/lsp/document_features.h"

#include <optional>
#include <utility>
#include <vector>

#include "kit/base/input/base/state.h"
#include "kit/base/input/editor/lsp/document_colors.h"
#include "kit/base/input/editor/lsp/providers.h"
#include "kit/base/input/editor/lsp/semantic_tokens.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"

namespace dedo_rive::input::document_features {
namespace {

// Typing keeps restarting the requests; only a pause this long lets one reach its service.
constexpr zoda::Duration kRefreshDelay = zoda::Duration::milliseconds(100);

// The parameters are taken by value because they must live in the coroutine's frame: the provider
// gets the snapshot by reference and may still be working on it while this waits for the answer.
zoda::Async<void> await_document_colors(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx,
                                        std::shared_ptr<lsp::DocumentColorProvider> provider, Rope snapshot) {
  co_await cx.background_executor().timer(kRefreshDelay);
  // Filled inside the update but awaited after it, so the editor is not held in an update while
  // the service works. It stays empty when the callback did not run, and the request then ends
  // quietly.
  std::optional<lsp::Answer<std::vector<lsp::ColorInformation>>> answer;
  (void)self.update_in(cx, [&](EditorState&, zoda::Window& window, EditorContext& scx) {
    answer = provider->document_colors(snapshot, window, scx.app());
  });
  if (!answer) co_return;
  zoda::Result<std::vector<lsp::ColorInformation>> colors = co_await std::move(*answer);
  // A failed request leaves the colours stored earlier in place.
  if (!colors) co_return;
  (void)self.update(cx, [&](EditorState& state, EditorContext& scx) {
    if (store_document_colors(state.extras.lsp.document_colors, *colors)) scx.notify();
  });
}

zoda::Async<void> await_semantic_tokens(zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext cx,
                                        std::shared_ptr<lsp::SemanticTokenProvider> provider,
                                        lsp::SemanticTokensLegend legend, Rope snapshot, zoda::IndexRange range) {
  co_await cx.background_executor().timer(kRefreshDelay);
  std::optional<lsp::Answer<lsp::SemanticTokens>> answer;
  (void)self.update_in(cx, [&](EditorState&, zoda::Window& window, EditorContext& scx) {
    answer = provider->semantic_tokens(snapshot, range, window, scx.app());
  });
  if (!answer) co_return;
  zoda::Result<lsp::SemanticTokens> tokens = co_await std::move(*answer);
  if (!tokens) co_return;
  // Decoding needs only the answer and the legend, so it is done before the editor is entered
  // again.
  DecodedSemanticTokens decoded = decode_semantic_tokens(*tokens, legend);
  (void)self.update(cx, [&](EditorState& state, EditorContext& scx) {
    if (store_semantic_tokens(state.extras.lsp.semantic_tokens, std::move(decoded.tokens))) scx.notify();
  });
}

}  // namespace

zoda::Task<void> update_document_colors(std::shared_ptr<lsp::DocumentColorProvider> provider, Rope snapshot,
                                        zoda::Window& window, EditorContext& cx) {
  // The lambda is no coroutine itself: it moves its captures into the parameters of one, so
  // nothing depends on the lambda outliving the call. It is mutable because const captures would
  // be copied instead of moved.
  return cx.spawn_in(window, [provider = std::move(provider), snapshot = std::move(snapshot)](
                                 zoda::WeakEntity<EditorState> self, zoda::AsyncWindowContext acx) mutable {
    return await_document_colors(std::move(self), std::move(acx), std::move(provider), std::move(snapshot));
  });
}

// The answer replaces the whole stored list, so a range narrower than the text would lose the
// tokens outside it.
zoda::Task<void> update_semantic_tokens(std::shared_ptr<lsp::SemanticTokenProvider> provider,
                                        lsp::SemanticTokensLegend legend, Rope snapshot, zoda::IndexRange range,
                                        zoda::Window& window, EditorContext& cx) {
  return cx.spawn_in(window, [provider = std::move(provider), legend = std::move(legend),
                              snapshot = std::move(snapshot), range](zoda::WeakEntity<EditorState> self,
                                                                      zoda::AsyncWindowContext acx) mutable {
    return await_semantic_tokens(std::move(self), std::move(acx), std::move(provider), std::move(legend),
                                 std::move(snapshot), range);
  });
}

void refresh_language_features(EditorState& state, zoda::Window& window, EditorContext& cx) {
  lsp::Lsp& services = state.extras.lsp;
  if (!services.document_color_provider && !services.semantic_token_provider) return;
  const Rope snapshot = state.text;
  // Assigning the new task drops the previous one, which restarts the pause. The stored colours
  // are untouched until an answer arrives, so the old ones stay up meanwhile.
  if (services.document_color_provider)
    services.document_color_task = update_document_colors(services.document_color_provider, snapshot, window, cx);
  if (services.semantic_token_provider) {
    lsp::SemanticTokensLegend legend = services.semantic_token_provider->legend();
    services.semantic_token_task = update_semantic_tokens(services.semantic_token_provider, std::move(legend),
                                                          snapshot, {0, snapshot.len()}, window, cx);
  }
}

}  // namespace dedo_rive::input::document_features
