#include "tools/zoda_demo/fields_language_services.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/input/base/state.h"
#include "kit/base/input/editor/lsp/providers.h"
#include "support/json.h"
#include "tools/zoda_demo/fields_highlighter.h"
#include "zoda/app/app.h"
#include "zoda/keymap/action.h"

namespace zoda_demo::fields {
namespace {

namespace lsp = dedo_rive::input::lsp;
using dedo_rive::input::Rope;
using zoda::App;
using zoda::Window;

template <class T>
lsp::Answer<T> at_once(App& cx, T value) {
  return cx.foreground_executor().spawn([value = std::move(value)]() mutable -> zoda::Async<zoda::Result<T>> {
    co_return std::move(value);
  });
}

bool word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) || c == '_';
}

struct Word {
  size_t start = 0;
  size_t end = 0;
};

std::vector<Word> words_of(std::string_view text) {
  std::vector<Word> out;
  for (size_t i = 0; i < text.size();) {
    if (!word_byte(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && word_byte(text[j])) ++j;
    out.push_back({i, j});
    i = j;
  }
  return out;
}

// The word holding or ending at `offset`.
std::optional<Word> word_at(std::string_view text, size_t offset) {
  if (offset > text.size()) return std::nullopt;
  size_t start = offset, end = offset;
  while (start > 0 && word_byte(text[start - 1])) --start;
  while (end < text.size() && word_byte(text[end])) ++end;
  if (start == end) return std::nullopt;
  return Word{start, end};
}

lsp::Position position_of(const Rope& text, size_t offset) {
  const dedo_rive::input::TextPosition p = text.offset_to_position(offset);
  return {static_cast<uint32_t>(p.line), static_cast<uint32_t>(p.character)};
}

lsp::Range range_of(const Rope& text, Word w) { return {position_of(text, w.start), position_of(text, w.end)}; }

struct Completions final : lsp::CompletionProvider {
  lsp::Answer<lsp::CompletionResponse> completions(const Rope& rope, size_t caret, const lsp::CompletionContext&,
                                                   Window&, App& cx) override {
    const std::string text = rope.to_string();
    size_t start = std::min(caret, text.size());
    while (start > 0 && word_byte(text[start - 1])) --start;
    const std::string_view prefix = std::string_view(text).substr(start, caret - start);
    std::vector<lsp::CompletionItem> items;
    for (const Word& w : words_of(text)) {
      const std::string_view word = std::string_view(text).substr(w.start, w.end - w.start);
      if (w.start == start || !word.starts_with(prefix) || word == prefix) continue;
      if (std::any_of(items.begin(), items.end(), [&](const lsp::CompletionItem& i) { return i.label == word; }))
        continue;
      lsp::CompletionItem item;
      item.label = std::string(word);
      items.push_back(std::move(item));
      if (items.size() == 8) break;
    }
    return at_once<lsp::CompletionResponse>(cx, std::move(items));
  }
  lsp::Answer<lsp::InlineCompletionResponse> inline_completion(const Rope& rope, size_t caret,
                                                               const lsp::InlineCompletionContext&, Window&,
                                                               App& cx) override {
    const std::string text = rope.to_string();
    std::vector<lsp::InlineCompletionItem> items;
    size_t start = std::min(caret, text.size());
    while (start > 0 && word_byte(text[start - 1])) --start;
    const std::string_view prefix = std::string_view(text).substr(start, caret - start);
    if (!prefix.empty()) {
      for (const Word& w : words_of(text)) {
        const std::string_view word = std::string_view(text).substr(w.start, w.end - w.start);
        if (w.start == start || word.size() <= prefix.size() || !word.starts_with(prefix)) continue;
        lsp::InlineCompletionItem item;
        item.insert_text = std::string(word.substr(prefix.size()));
        items.push_back(std::move(item));
        break;
      }
    }
    return at_once<lsp::InlineCompletionResponse>(cx, std::move(items));
  }
  zoda::Duration inline_completion_debounce() const override { return zoda::Duration::milliseconds(500); }
  bool is_completion_trigger(size_t, std::string_view typed, App&) override { return typed == "."; }
};

struct Hovers final : lsp::HoverProvider {
  lsp::Answer<std::optional<lsp::Hover>> hover(const Rope& rope, size_t offset, Window&, App& cx) override {
    const std::string text = rope.to_string();
    std::optional<lsp::Hover> out;
    if (std::optional<Word> w = word_at(text, offset)) {
      const std::string_view word = std::string_view(text).substr(w->start, w->end - w->start);
      size_t count = 0;
      for (const Word& other : words_of(text))
        count += std::string_view(text).substr(other.start, other.end - other.start) == word;
      lsp::Hover hover;
      hover.contents.value = std::string(word) + ": " + std::to_string(count) + (count == 1 ? " time" : " times");
      hover.range = range_of(rope, *w);
      out = std::move(hover);
    }
    return at_once(cx, std::move(out));
  }
};

struct Definitions final : lsp::DefinitionProvider {
  lsp::Answer<std::vector<lsp::LocationLink>> definitions(const Rope& rope, size_t offset, Window&,
                                                          App& cx) override {
    const std::string text = rope.to_string();
    std::vector<lsp::LocationLink> links;
    if (std::optional<Word> w = word_at(text, offset)) {
      const std::string_view word = std::string_view(text).substr(w->start, w->end - w->start);
      for (const Word& other : words_of(text)) {
        if (std::string_view(text).substr(other.start, other.end - other.start) != word) continue;
        lsp::LocationLink link;
        link.origin_selection_range = range_of(rope, *w);
        link.target_uri = "file:///demo.cpp";
        link.target_range = link.target_selection_range = range_of(rope, other);
        links.push_back(std::move(link));
        break;
      }
    }
    return at_once(cx, std::move(links));
  }
};

struct Uppercase final : lsp::CodeActionProvider {
  zoda::SharedString id() const override { return zoda::SharedString("demo"); }
  lsp::Answer<std::vector<lsp::CodeAction>> code_actions(const lsp::EditorHandle&, zoda::IndexRange range, Window&,
                                                         App& cx) override {
    std::vector<lsp::CodeAction> actions;
    if (range.start < range.end) actions.push_back(lsp::CodeAction{"Uppercase", std::nullopt, std::nullopt});
    return at_once(cx, std::move(actions));
  }
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Colours final : lsp::DocumentColorProvider {
  lsp::Answer<std::vector<lsp::ColorInformation>> document_colors(const Rope& rope, Window&, App& cx) override {
    const std::string text = rope.to_string();
    std::vector<lsp::ColorInformation> out;
    for (size_t i = text.find('#'); i != std::string::npos && i + 7 <= text.size(); i = text.find('#', i + 1)) {
      std::array<int, 6> d{};
      bool hex = true;
      for (size_t k = 0; k < 6; ++k) hex = hex && (d[k] = hex_digit(text[i + 1 + k])) >= 0;
      if (!hex || (i + 7 < text.size() && hex_digit(text[i + 7]) >= 0)) continue;
      const auto channel = [&](size_t k) { return float(d[k] * 16 + d[k + 1]) / 255.0f; };
      out.push_back({range_of(rope, {i, i + 7}), {channel(0), channel(2), channel(4), 1.0f}});
    }
    return at_once(cx, std::move(out));
  }
};

// The keywords the demo's highlighter finds, line by line, as tokens of the one type "keyword".
struct Keywords final : lsp::SemanticTokenProvider {
  lsp::SemanticTokensLegend legend() const override { return {{std::string(kKeyword)}, {}}; }
  lsp::Answer<lsp::SemanticTokens> semantic_tokens(const Rope& rope, zoda::IndexRange range, Window&,
                                                   App& cx) override {
    lsp::SemanticTokens out;
    const size_t first = rope.offset_to_line(std::min(range.start, rope.len()));
    const size_t last = rope.offset_to_line(std::min(range.end, rope.len()));
    lsp::Position previous;
    bool in_comment = false;
    std::vector<Token> tokens;
    for (size_t line = first; line <= last; ++line) {
      const std::string text = rope.text_in({rope.line_start_offset(line), rope.line_end_offset(line)});
      tokens.clear();
      in_comment = scan_line(text, in_comment, &tokens).ends_in_comment;
      for (const Token& token : tokens) {
        if (token.name != kKeyword) continue;
        // Keywords are ASCII: their bytes are their characters.
        const lsp::Position at{static_cast<uint32_t>(line),
                               position_of(rope, rope.line_start_offset(line) + token.start).character};
        const uint32_t delta_line = at.line - previous.line;
        const uint32_t delta_start = delta_line == 0 ? at.character - previous.character : at.character;
        out.data.insert(out.data.end(), {delta_line, delta_start, static_cast<uint32_t>(token.end - token.start), 0, 0});
        previous = at;
      }
    }
    return at_once(cx, std::move(out));
  }
};

// Takes the keys that move through or close a menu, and prints each it is offered.
struct PrintingOverlay final : lsp::OverlayHandler {
  PrintLine print;
  explicit PrintingOverlay(PrintLine p) : print(p) {}
  bool handle_action(bool, std::unique_ptr<zoda::action::Action> action, Window&, App&) override {
    const std::string_view name = action->name();
    const bool taken = name == "input::MoveUp" || name == "input::MoveDown" || name == "input::Enter" ||
                       name == "input::Escape";
    std::string line = "{\"menu_key\": ";
    support::json::write_string(line, name);
    line += taken ? ", \"taken\": true}" : ", \"taken\": false}";
    print(line);
    return taken;
  }
};

}  // namespace

void install_language_services(dedo_rive::input::EditorState& state, PrintLine print) {
  lsp::Lsp& services = state.extras.lsp;
  services.completion_provider = std::make_shared<Completions>();
  services.hover_provider = std::make_shared<Hovers>();
  services.definition_provider = std::make_shared<Definitions>();
  services.code_action_providers = {std::make_shared<Uppercase>()};
  services.document_color_provider = std::make_shared<Colours>();
  services.semantic_token_provider = std::make_shared<Keywords>();
  state.overlay_handler = std::make_shared<PrintingOverlay>(print);
}

std::string open_menu_line(const dedo_rive::input::EditorState& state) {
  const dedo_rive::input::ContextMenuContent& menus = state.extras.menus;
  std::vector<std::string_view> labels;
  if (menus.completions_open) {
    for (const lsp::CompletionItem& item : menus.completions) labels.push_back(item.label);
  } else if (menus.code_action_menu.open) {
    for (const dedo_rive::input::CodeActionItem& item : menus.code_action_menu.items) labels.push_back(item.action.title);
  } else {
    return {};
  }
  std::string line = menus.completions_open ? "{\"menu\": \"completions\", \"items\": [" : "{\"menu\": \"code_actions\", \"items\": [";
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) line += ", ";
    support::json::write_string(line, labels[i]);
  }
  line += "]}";
  return line;
}

}  // namespace zoda_demo::fields
