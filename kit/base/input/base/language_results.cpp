/*
 * Brings the answers of language services into an editor's state. The apply functions first
 * compare the state with what was noted at the request and return without a change when it no
 * longer fits; those that store something move the answer in and then notify the context. Line and
 * character positions are resolved against the current text, which is why staleness is checked
 * before any range is converted. The go-to-definition answer is not stored but passed on to
 * go_to_definition, which moves the selection or leaves the editor.
 */
#include "kit/base/input/base/language_results.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace dedo_rive::input::language_results {
namespace {

// The id is wrapped in an optional so that a window with nothing focused compares unequal instead
// of needing its own test.
bool is_focused(const EditorState& state, const zoda::Window& window) {
  return window.focused_id() == std::optional<zoda::FocusId>(state.focus_handle.id());
}

size_t offset_of(const EditorState& state, lsp::Position position) {
  return state.text.position_to_offset(TextPosition{position.line, position.character});
}

// A range given end first is taken in text order.
zoda::IndexRange range_of(const EditorState& state, const lsp::Range& range) {
  const size_t a = offset_of(state, range.start), b = offset_of(state, range.end);
  return {std::min(a, b), std::max(a, b)};
}

// The scheme is the part before the first colon, compared exactly and in lower case. A target
// without a colon is no web target.
bool is_web_target(std::string_view uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = uri.substr(0, colon);
  return scheme == "http" || scheme == "https";
}

}  // namespace

void apply_completions(EditorState& state, const CompletionRequest& request, std::vector<lsp::CompletionItem> items,
                       zoda::Window& window, EditorContext& cx) {
  // Both comparisons are needed: the version misses a caret that moved without an edit, and the
  // caret misses an edit that left it at the same offset.
  if (!is_focused(state, window) || state.text_version != request.text_version ||
      state.cursor_offset() != request.cursor || state.marked_range || state.disabled || state.read_only)
    return;
  ContextMenuContent& menus = state.extras.menus;
  // Read before the move below, after which the list's content is no longer known.
  menus.completions_open = !items.empty();
  menus.completions = std::move(items);
  ++menus.completions_revision;
  cx.notify();
}

void apply_code_actions(EditorState& state, std::vector<CodeActionItem> items, zoda::Window& window,
                        EditorContext& cx) {
  // Focus is the only condition, as no request record comes with this answer.
  if (!is_focused(state, window)) return;
  CodeActionMenuState& menu = state.extras.menus.code_action_menu;
  menu.open = !items.empty();
  menu.items = std::move(items);
  ++menu.revision;
  cx.notify();
}

void clear_code_actions(EditorState& state, EditorContext& cx) {
  CodeActionMenuState& menu = state.extras.menus.code_action_menu;
  menu.items.clear();
  menu.open = false;
  ++menu.revision;
  cx.notify();
}

void apply_hover(EditorState& state, const HoverRequest& request, std::optional<lsp::Hover> hover, EditorContext& cx) {
  if (state.text_version != request.text_version) return;
  if (!hover) {
    state.extras.hover_popover.reset();
  } else {
    // Worked out before the hover is moved into the state, since it reads the hover's own range.
    const zoda::IndexRange range = hover->range ? range_of(state, *hover->range) : request.range;
    state.extras.hover_popover = HoverPopoverState{std::move(*hover), range};
  }
  cx.notify();
}

bool inline_completion_applies(const EditorState& state, size_t requested_cursor) {
  return state.cursor_offset() == requested_cursor && !state.extras.menus.any_open();
}

void apply_inline_completion(EditorState& state, size_t requested_cursor, std::vector<lsp::InlineCompletionItem> items,
                             EditorContext& cx) {
  // An empty answer leaves the suggestion already shown in place, unlike an empty hover or
  // definition answer, which clears.
  if (!inline_completion_applies(state, requested_cursor) || items.empty()) return;
  state.extras.inline_completion.item = std::move(items.front());
  cx.notify();
}

void apply_go_to_definition(EditorState& state, const DefinitionRequest& request, std::vector<lsp::LocationLink> links,
                            zoda::Window& window, EditorContext& cx) {
  if (state.cursor_offset() != request.cursor) return;
  // Compares the content and not a version, so an edit that was undone in the meantime still lets
  // the answer through.
  if (state.text != request.text) return;
  if (!is_focused(state, window)) return;
  if (links.empty()) return;
  go_to_definition(state, links.front(), window, cx);
}

void go_to_definition(EditorState& state, const lsp::LocationLink& link, zoda::Window& window, EditorContext& cx) {
  // An embedding that shows other documents navigates itself.
  if (std::shared_ptr<lsp::LocationHandler> handler = state.extras.lsp.location_handler) {
    // The handler gets a copy of the link because the original is still needed when it declines.
    // The local shared pointer keeps the handler alive during the call.
    if (handler->open_location(lsp::LocationLink(link), window, cx.app())) return;
  }
  if (is_web_target(link.target_uri)) {
    cx.app().open_url(link.target_uri);
    return;
  }
  const zoda::IndexRange target = range_of(state, link.target_selection_range);
  state.move_to_with_affinity(target.start, false, window, cx);
  state.select_to_with_affinity(target.end, false, window, cx);
}

void apply_hover_definition(EditorState& state, const HoverRequest& request, std::vector<lsp::LocationLink> links,
                            EditorContext& cx) {
  if (state.text_version != request.text_version) return;
  if (links.empty()) {
    state.extras.hover_definition.clear();
  } else {
    // This refers into `links`, so the range must be computed before the vector is moved below.
    const std::optional<lsp::Range>& origin = links.front().origin_selection_range;
    const zoda::IndexRange range = origin ? range_of(state, *origin) : request.range;
    state.extras.hover_definition.update(range.start, range.end, std::move(links));
  }
  cx.notify();
}

}  // namespace dedo_rive::input::language_results
