// The language services a code editor can be given: an embedding implements these and installs
// them in the editor's `Lsp` record. The editor decides when to ask; every answer is a task, and
// dropping the task cancels the request. A service that fails answers with an error, which the
// editor drops without a message.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/lsp/document_entries.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/base/color.h"
#include "zoda/base/error.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"
#include "kit/base/input/base/state_fwd.h"
#include "zoda/fwd.h"

namespace zoda::action {
class Action;
}

namespace dedo_rive::input {


namespace lsp {

template <class T>
using Answer = zoda::Task<zoda::Result<T>>;

using EditorHandle = zoda::WeakEntity<InputBaseState<EditorMode>>;

// Completions for the caret's word and the suggestion shown inline at the caret.
class CompletionProvider {
 public:
  virtual ~CompletionProvider() = default;
  virtual Answer<CompletionResponse> completions(const Rope& text, size_t caret, const CompletionContext& context,
                                                 zoda::Window& window, zoda::App& cx) = 0;
  virtual Answer<InlineCompletionResponse> inline_completion(const Rope& text, size_t caret,
                                                             const InlineCompletionContext& context,
                                                             zoda::Window& window, zoda::App& cx) = 0;
  // How long typing must pause before an inline completion is asked for.
  virtual zoda::Duration inline_completion_debounce() const = 0;
  // Resolving the details of an item; the editor never asks for it.
  virtual void resolve_completion(CompletionItem&) {}
  // Whether text typed at `offset` should open the completion menu.
  virtual bool is_completion_trigger(size_t offset, std::string_view typed, zoda::App& cx) = 0;
};

class CodeActionProvider {
 public:
  virtual ~CodeActionProvider() = default;
  // Tags the provider's actions, so the menu's handler knows whom to ask to carry one out.
  virtual zoda::SharedString id() const = 0;
  virtual Answer<std::vector<CodeAction>> code_actions(const EditorHandle& editor, zoda::IndexRange range,
                                                       zoda::Window& window, zoda::App& cx) = 0;
};

class HoverProvider {
 public:
  virtual ~HoverProvider() = default;
  virtual Answer<std::optional<Hover>> hover(const Rope& text, size_t offset, zoda::Window& window,
                                             zoda::App& cx) = 0;
};

class DefinitionProvider {
 public:
  virtual ~DefinitionProvider() = default;
  virtual Answer<std::vector<LocationLink>> definitions(const Rope& text, size_t offset, zoda::Window& window,
                                                        zoda::App& cx) = 0;
};

class DocumentColorProvider {
 public:
  virtual ~DocumentColorProvider() = default;
  virtual Answer<std::vector<ColorInformation>> document_colors(const Rope& text, zoda::Window& window,
                                                                zoda::App& cx) = 0;
};

class SemanticTokenProvider {
 public:
  virtual ~SemanticTokenProvider() = default;
  virtual SemanticTokensLegend legend() const = 0;
  virtual Answer<SemanticTokens> semantic_tokens(const Rope& text, zoda::IndexRange range, zoda::Window& window,
                                                 zoda::App& cx) = 0;
};

// Offered every definition target before the editor navigates within its own text.
class LocationHandler {
 public:
  virtual ~LocationHandler() = default;
  // Reserved for a handler that lists or previews several targets; the editor never calls them.
  virtual void show_locations(const std::vector<LocationLink>&) {}
  virtual void preview_location(const LocationLink&) {}
  // True when the handler took the navigation.
  virtual bool open_location(const LocationLink& link, zoda::Window& window, zoda::App& cx) = 0;
};

// Draws the completion and code-action menus and is offered their keys while one is open.
class OverlayHandler {
 public:
  virtual ~OverlayHandler() = default;
  // Reserved for a handler that draws or dismisses its menu on the editor's request; the editor
  // never calls them.
  virtual void show_menu() {}
  virtual void hide_menu() {}
  // True when the menu took the action; `code_actions` tells which menu is the open one.
  virtual bool handle_action(bool code_actions, std::unique_ptr<zoda::action::Action> action, zoda::Window& window,
                             zoda::App& cx) = 0;
};

// The editor's language services and the last answers of the document-wide ones. Dropping it
// cancels every pending request.
struct Lsp {
  std::shared_ptr<CompletionProvider> completion_provider;
  std::vector<std::shared_ptr<CodeActionProvider>> code_action_providers;  // asked in this order
  std::shared_ptr<HoverProvider> hover_provider;
  std::shared_ptr<DefinitionProvider> definition_provider;
  std::shared_ptr<DocumentColorProvider> document_color_provider;
  std::shared_ptr<SemanticTokenProvider> semantic_token_provider;
  std::shared_ptr<LocationHandler> location_handler;
  std::vector<DocumentColor> document_colors;  // sorted by range start
  std::vector<SemanticToken> semantic_tokens;  // sorted by range start
  std::optional<zoda::Task<void>> hover_task;  // the hover popover's or the hovered definition's
  std::optional<zoda::Task<void>> definition_task;
  std::optional<zoda::Task<void>> document_color_task;
  std::optional<zoda::Task<void>> semantic_token_task;

  // The document's colours and tokens dropped and their requests cancelled, with the hover and
  // definition requests.
  void reset() {
    document_colors.clear();
    semantic_tokens.clear();
    hover_task.reset();
    definition_task.reset();
    document_color_task.reset();
    semantic_token_task.reset();
  }
};

}  // namespace lsp
}  // namespace dedo_rive::input
