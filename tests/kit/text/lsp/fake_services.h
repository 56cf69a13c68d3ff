// Language services for the code editor's tests: each records what it was asked and answers at
// once (`fixed`) or keeps the request waiting until the test answers or fails it. A waiting
// request is dropped when the editor cancels it, which `cancelled` tells.
#pragma once

#include <memory>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/editor/lsp/providers.h"
#include "zoda/app/app.h"
#include "zoda/async/oneshot.h"

namespace kit_text_lsp_test {

namespace lsp = dedo_rive::input::lsp;

// The request queue shared by the fakes. A provider's method calls `next`, which hands the editor
// a task waiting on a one-shot channel; the sending end stays here until `answer` uses it. The
// editor thus sees a real asynchronous reply whose moment the test chooses.
template <class T>
struct Replies {
  using Answer = zoda::Result<T>;
  // A value or an error. It is copied for each request, so it goes on answering until the test
  // resets it.
  std::optional<Answer> fixed;
  // Oldest first. A cancelled request keeps its place, so it still uses up one `answer`.
  std::vector<zoda::oneshot::Sender<Answer>> waiting;
  std::weak_ptr<int> last;  // expires when the last request's task is dropped
  size_t asked = 0;

  lsp::Answer<T> next(zoda::App& cx) {
    ++asked;
    auto [tx, rx] = zoda::oneshot::channel<Answer>();
    // Sending before anyone awaits is fine: the channel holds the value until the task runs, so
    // even a fixed answer arrives through the executor.
    if (fixed) std::move(tx).send(*fixed);
    else waiting.push_back(std::move(tx));
    // The task's closure gets the sole owning pointer and `last` just watches it. Keeping another
    // strong copy would stop `cancelled` from ever turning true.
    auto alive = std::make_shared<int>(0);
    last = alive;
    return cx.foreground_executor().spawn(
        [rx = std::move(rx), alive = std::move(alive)]() mutable -> zoda::Async<Answer> {
          // Empty when the sender was destroyed without sending, for instance when this object
          // goes away first; the request then ends as an error and does not hang.
          std::optional<Answer> got = co_await rx;
          if (!got) co_return zoda::err(zoda::Errc::invalid_data, "the service went away");
          co_return std::move(*got);
        });
  }
  // Answers the oldest waiting request.
  void answer(Answer a) {
    // A request must be waiting, as `front` on an empty vector is undefined. Run the executor past
    // the editor's pause first.
    std::move(waiting.front()).send(std::move(a));
    waiting.erase(waiting.begin());
  }
  // Speaks of the latest request alone, and is also true before the first one, when `last` has
  // watched nothing yet.
  bool cancelled() const { return last.expired(); }
};

// Not tied to a result type, so it converts to the `Answer` of any `Replies`.
inline std::unexpected<zoda::Error> service_failure() { return zoda::err(zoda::Errc::io, "the language server stopped"); }

// The menu and the inline suggestion have separate queues, so a test can answer one while the
// other still waits.
struct FakeCompletions : lsp::CompletionProvider {
  struct Asked {
    // A copy of the text at the time of the request, which later edits leave as it was.
    std::string text;
    size_t caret = 0;
    lsp::CompletionContext context;
  };
  Replies<lsp::CompletionResponse> menu;
  Replies<lsp::InlineCompletionResponse> inline_replies;
  std::vector<Asked> asked;
  std::vector<size_t> inline_asked;  // carets
  std::vector<std::string> trigger_asked;
  std::string triggers;  // characters that are triggers
  zoda::Duration debounce = zoda::Duration::milliseconds(300);

  lsp::Answer<lsp::CompletionResponse> completions(const dedo_rive::input::Rope& text, size_t caret,
                                                   const lsp::CompletionContext& context, zoda::Window&,
                                                   zoda::App& cx) override {
    asked.push_back({text.to_string(), caret, context});
    return menu.next(cx);
  }
  lsp::Answer<lsp::InlineCompletionResponse> inline_completion(const dedo_rive::input::Rope&, size_t caret,
                                                               const lsp::InlineCompletionContext&, zoda::Window&,
                                                               zoda::App& cx) override {
    inline_asked.push_back(caret);
    return inline_replies.next(cx);
  }
  zoda::Duration inline_completion_debounce() const override { return debounce; }
  bool is_completion_trigger(size_t, std::string_view typed, zoda::App&) override {
    trigger_asked.emplace_back(typed);
    // The length check also guards `typed[0]` against empty text. A character of several bytes is
    // never a trigger, and the call is recorded whatever the result.
    return typed.size() == 1 && triggers.find(typed[0]) != std::string::npos;
  }
};

inline lsp::CompletionItem completion(std::string label) {
  lsp::CompletionItem item;
  item.label = std::move(label);
  return item;
}

inline lsp::InlineCompletionItem suggestion(std::string text) {
  lsp::InlineCompletionItem item;
  item.insert_text = std::move(text);
  return item;
}

// Offered the keys of an open menu: takes them when `takes`, and remembers which menu was open.
struct FakeOverlay : lsp::OverlayHandler {
  // Set to false to see what the editor does with a key or action the menu declines.
  bool takes = true;
  std::vector<std::pair<bool, std::string>> offered;  // (code-action menu, action name)
  bool handle_action(bool code_actions, std::unique_ptr<zoda::action::Action> action, zoda::Window&,
                     zoda::App&) override {
    // The name is copied because the action is owned by this call and destroyed when it returns.
    offered.emplace_back(code_actions, std::string(action->name()));
    return takes;
  }
};

}  // namespace kit_text_lsp_test

namespace kit_text_lsp_test {

struct FakeDefinitions : lsp::DefinitionProvider {
  Replies<std::vector<lsp::LocationLink>> replies;
  std::vector<size_t> asked;  // offsets
  lsp::Answer<std::vector<lsp::LocationLink>> definitions(const dedo_rive::input::Rope&, size_t offset, zoda::Window&,
                                                          zoda::App& cx) override {
    asked.push_back(offset);
    return replies.next(cx);
  }
};

struct FakeHover : lsp::HoverProvider {
  // The optional lets a request succeed with nothing to show, which is different from a failure.
  Replies<std::optional<lsp::Hover>> replies;
  std::vector<size_t> asked;  // offsets
  lsp::Answer<std::optional<lsp::Hover>> hover(const dedo_rive::input::Rope&, size_t offset, zoda::Window&,
                                               zoda::App& cx) override {
    asked.push_back(offset);
    return replies.next(cx);
  }
};

// Offered every definition target; takes them when `takes`.
struct FakeLocations : lsp::LocationHandler {
  bool takes = true;
  std::vector<std::string> offered;  // target URIs
  // Recorded even when declined, so a test can tell a refused target from one that was not
  // offered.
  bool open_location(const lsp::LocationLink& link, zoda::Window&, zoda::App&) override {
    offered.push_back(link.target_uri);
    return takes;
  }
};

// A target in a document, its selection range on one line.
inline lsp::LocationLink target(std::string uri, uint32_t line, uint32_t start, uint32_t end) {
  lsp::LocationLink link;
  link.target_uri = std::move(uri);
  link.target_range = {{line, start}, {line, end}};
  // Both ranges are the same here, so a test using this link cannot tell which of them the editor
  // used.
  link.target_selection_range = link.target_range;
  return link;
}

}  // namespace kit_text_lsp_test

namespace kit_text_lsp_test {

// Keeps no list of its own: `replies.asked` is the count of requests.
struct FakeColors : lsp::DocumentColorProvider {
  Replies<std::vector<lsp::ColorInformation>> replies;
  lsp::Answer<std::vector<lsp::ColorInformation>> document_colors(const dedo_rive::input::Rope&, zoda::Window&,
                                                                  zoda::App& cx) override {
    return replies.next(cx);
  }
};

struct FakeTokens : lsp::SemanticTokenProvider {
  Replies<lsp::SemanticTokens> replies;
  lsp::SemanticTokensLegend current;
  // Mutable because `legend` is const yet has to count its calls.
  mutable size_t legends = 0;
  std::vector<zoda::IndexRange> asked;
  lsp::SemanticTokensLegend legend() const override {
    ++legends;
    // Returned by value, so changing `current` later does not touch a legend the editor already
    // took.
    return current;
  }
  lsp::Answer<lsp::SemanticTokens> semantic_tokens(const dedo_rive::input::Rope&, zoda::IndexRange range, zoda::Window&,
                                                   zoda::App& cx) override {
    asked.push_back(range);
    return replies.next(cx);
  }
};

}  // namespace kit_text_lsp_test
