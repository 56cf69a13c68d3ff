// The code editor's completions: the menu of items for the word at the caret, asked for on
// request or when typed text is a trigger, and the suggestion shown inline after a typing pause.
// The editor only stores what the completion service answers; the installed overlay handler
// draws the menu and is offered its keys.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/base/input/base/state_fwd.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/base/index_range.h"
#include "zoda/fwd.h"

namespace zoda::action {
class Action;
}

namespace dedo_rive::input {

class Rope;

namespace lsp {
class CompletionProvider;
}

namespace completions {

// Where the word ending at `caret` starts: the run of word characters before it ("_", letters
// and digits in the Unicode sense); `caret` itself when none precedes it.
size_t word_start_before(const Rope& text, size_t caret);

// The word start a typed trigger at `typed_at` completes from: the recorded word start while the
// text since it still begins the recorded query, so a query that grows keeps its start.
size_t trigger_word_start(const Rope& text, size_t typed_at,
                          const std::optional<std::pair<size_t, std::string>>& recorded);

// `input::ShowCompletions`: asks for the items of the word at the caret, unless the editor is
// disabled, read-only or composing, the menu is already open or no service is installed.
void show_completions(EditorState& state, zoda::Window& window, EditorContext& cx);

// Replaces the pending menu request (closing the code-action menu) by one for the caret. The
// answer is stored only if it still fits the editor when it arrives.
void request_completions(EditorState& state, const std::shared_ptr<lsp::CompletionProvider>& provider,
                         size_t word_start, std::string query, lsp::CompletionContext context, zoda::Window& window,
                         EditorContext& cx);

// After typed text (`replaced` is the range it replaced): the inline suggestion is cleared and
// asked for anew, and the menu is asked for when the service calls the text a trigger.
void handle_completion_trigger(EditorState& state, zoda::IndexRange replaced, std::string_view typed,
                               zoda::Window& window, EditorContext& cx);

// Asks for an inline suggestion once typing has paused for the service's debounce, unless the
// caret moved or a menu opened meanwhile.
void schedule_inline_completion(EditorState& state, const std::shared_ptr<lsp::CompletionProvider>& provider,
                                zoda::Window& window, EditorContext& cx);

// Offers a key of the open menu to the overlay handler; true when the handler took it. Enter,
// Shift-Enter and Escape close both menus when taken; Ctrl-Enter does not.
bool handle_action_for_context_menu(EditorState& state, std::unique_ptr<zoda::action::Action> action,
                                    zoda::Window& window, EditorContext& cx);

}  // namespace completions
}  // namespace dedo_rive::input
