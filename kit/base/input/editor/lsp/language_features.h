// What a code editor keeps of its language services' answers: the completion and code-action
// menus, the inline completion, the hover popover and the hovered definition. The services fill
// them through the state's result callbacks; the element draws them and the keys read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/async/task.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

// A code action and the provider that offered it.
struct CodeActionItem {
  lsp::CodeAction action;
  zoda::SharedString provider_id;
  friend bool operator==(const CodeActionItem&, const CodeActionItem&) = default;
};

struct CodeActionMenuState {
  std::vector<CodeActionItem> items;
  uint64_t revision = 0;  // grows each time the items are replaced or cleared
  bool open = false;
};

// The completion menu and the code-action menu; at most one request for either is pending.
struct ContextMenuContent {
  // Where the completed word starts and the query of the last completion request.
  std::optional<std::pair<size_t, std::string>> completion_query;
  std::vector<lsp::CompletionItem> completions;
  uint64_t completions_revision = 0;  // grows each time a list is stored
  bool completions_open = false;
  CodeActionMenuState code_action_menu;

  bool any_open() const { return completions_open || code_action_menu.open; }
};

// The suggestion shown as muted text at the caret, and its pending request.
struct InlineCompletion {
  std::optional<zoda::Task<void>> task;  // dropping it cancels the request
  std::optional<lsp::InlineCompletionItem> item;
};

// The popover content for the word under the pointer, and the byte range it belongs to.
struct HoverPopoverState {
  lsp::Hover hover;
  zoda::IndexRange range;
};

// The definitions of the word under the pointer while the command key is held.
struct HoverDefinition {
  using Locations = std::shared_ptr<const std::vector<lsp::LocationLink>>;
  Locations locations = std::make_shared<const std::vector<lsp::LocationLink>>();  // empty: nothing hovered
  zoda::IndexRange range;

  void clear() {
    range = {};
    locations = std::make_shared<const std::vector<lsp::LocationLink>>();
  }
  void update(size_t start, size_t end, std::vector<lsp::LocationLink> links) {
    clear();
    range = {start, end};
    locations = std::make_shared<const std::vector<lsp::LocationLink>>(std::move(links));
  }
};

}  // namespace dedo_rive::input
