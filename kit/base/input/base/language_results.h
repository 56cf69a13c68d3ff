// How the answers of a code editor's language services come back into its state. Each request
// records what it was made for; when its answer arrives on the UI thread, the matching function
// here checks that the answer still fits the editor (focus, caret, text) and drops it otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/lsp/language_features.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "kit/base/input/base/state_fwd.h"
#include "zoda/base/index_range.h"
#include "zoda/fwd.h"

namespace dedo_rive::input {

namespace language_results {

// A completion request: the caret and the text's version when it was made.
struct CompletionRequest {
  size_t cursor = 0;
  uint64_t text_version = 0;
};

// A hover request (the popover's content, or the hovered word's definitions): the range it was
// made for and the text's version then.
struct HoverRequest {
  zoda::IndexRange range;
  uint64_t text_version = 0;
};

// A go-to-definition request: the caret and the whole text when it was made.
struct DefinitionRequest {
  size_t cursor = 0;
  Rope text;
};

// Stored only while the editor is focused and editable, nothing is being composed, and neither
// the text nor the caret changed since the request: the menu then opens exactly when the list is
// not empty.
void apply_completions(EditorState& state, const CompletionRequest& request, std::vector<lsp::CompletionItem> items,
                       zoda::Window& window, EditorContext& cx);

// Stored only while the editor is focused; the menu opens exactly when the list is not empty.
void apply_code_actions(EditorState& state, std::vector<CodeActionItem> items, zoda::Window& window, EditorContext& cx);

// The code actions dropped and their menu closed.
void clear_code_actions(EditorState& state, EditorContext& cx);

// No hover clears the popover; a hover is kept for its own range when it names one, else for the
// requested range. An answer computed for an older text is dropped: its range would mark the
// wrong characters now.
void apply_hover(EditorState& state, const HoverRequest& request, std::optional<lsp::Hover> hover, EditorContext& cx);

// Whether an inline completion asked for at `requested_cursor` may still be asked for or shown:
// the caret has not moved and no menu is open.
bool inline_completion_applies(const EditorState& state, size_t requested_cursor);

// The first suggestion replaces the shown one while `inline_completion_applies`.
void apply_inline_completion(EditorState& state, size_t requested_cursor, std::vector<lsp::InlineCompletionItem> items,
                             EditorContext& cx);

// Navigates to the first location when the caret, the text and the focus are as they were at the
// request and the list is not empty.
void apply_go_to_definition(EditorState& state, const DefinitionRequest& request, std::vector<lsp::LocationLink> links,
                            zoda::Window& window, EditorContext& cx);

// The installed location handler is offered the target first; when it does not take it, a web
// target ("http", "https") opens in the browser and any other selects its target range in this
// editor's text.
void go_to_definition(EditorState& state, const lsp::LocationLink& link, zoda::Window& window, EditorContext& cx);

// No location clears the hovered definition; otherwise the locations are kept for the range the
// first link says it came from, else for the requested word. An answer computed for an older text
// is dropped.
void apply_hover_definition(EditorState& state, const HoverRequest& request, std::vector<lsp::LocationLink> links,
                            EditorContext& cx);

}  // namespace language_results
}  // namespace dedo_rive::input
