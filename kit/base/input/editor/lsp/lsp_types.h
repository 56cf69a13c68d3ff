// The Language Server Protocol values a code editor exchanges with its language services: only
// the fields the editor stores, compares or converts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace dedo_rive::input::lsp {

// A line and a character within it: the number of Unicode scalar values before the place in its
// line, as the text converts positions (`Rope::offset_to_position`).
struct Position {
  uint32_t line = 0;
  uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

// Where a symbol is defined, and optionally which span of the requesting text named it.
struct LocationLink {
  std::optional<Range> origin_selection_range;
  std::string target_uri;
  Range target_range;
  Range target_selection_range;
  friend bool operator==(const LocationLink&, const LocationLink&) = default;
};

// Text for a popover; `kind` is "plaintext" or "markdown".
struct MarkupContent {
  std::string kind = "plaintext";
  std::string value;
  friend bool operator==(const MarkupContent&, const MarkupContent&) = default;
};

struct Hover {
  MarkupContent contents;
  std::optional<Range> range;
  friend bool operator==(const Hover&, const Hover&) = default;
};

struct Command {
  std::string title;
  std::string command;
  friend bool operator==(const Command&, const Command&) = default;
};

struct CompletionItem {
  std::string label;
  std::optional<std::string> detail;
  std::optional<std::string> insert_text;
  friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

struct InlineCompletionItem {
  std::string insert_text;
  std::optional<std::string> filter_text;
  std::optional<Range> range;
  std::optional<Command> command;
  friend bool operator==(const InlineCompletionItem&, const InlineCompletionItem&) = default;
};

struct CodeAction {
  std::string title;
  std::optional<std::string> kind;
  std::optional<Command> command;
  friend bool operator==(const CodeAction&, const CodeAction&) = default;
};

// Why completions are asked for: the user asked, a trigger character was typed, or the list is
// being completed anew as the query grows.
enum class CompletionTriggerKind : uint8_t { Invoked = 1, TriggerCharacter = 2, TriggerForIncompleteCompletions = 3 };

struct CompletionContext {
  CompletionTriggerKind trigger_kind = CompletionTriggerKind::Invoked;
  std::optional<std::string> trigger_character;
  friend bool operator==(const CompletionContext&, const CompletionContext&) = default;
};

struct CompletionList {
  bool is_incomplete = false;
  std::vector<CompletionItem> items;
  friend bool operator==(const CompletionList&, const CompletionList&) = default;
};

// A service answers with the items alone or with a list that says whether it is complete.
using CompletionResponse = std::variant<std::vector<CompletionItem>, CompletionList>;

enum class InlineCompletionTriggerKind : uint8_t { Invoked = 1, Automatic = 2 };

// The completion menu's selected item, when one is selected while an inline completion is asked.
struct SelectedCompletionInfo {
  Range range;
  std::string text;
  friend bool operator==(const SelectedCompletionInfo&, const SelectedCompletionInfo&) = default;
};

struct InlineCompletionContext {
  InlineCompletionTriggerKind trigger_kind = InlineCompletionTriggerKind::Automatic;
  std::optional<SelectedCompletionInfo> selected_completion_info;
  friend bool operator==(const InlineCompletionContext&, const InlineCompletionContext&) = default;
};

struct InlineCompletionList {
  std::vector<InlineCompletionItem> items;
  friend bool operator==(const InlineCompletionList&, const InlineCompletionList&) = default;
};

using InlineCompletionResponse = std::variant<std::vector<InlineCompletionItem>, InlineCompletionList>;

// Components in [0, 1].
struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

struct ColorInformation {
  Range range;
  Color color;
  friend bool operator==(const ColorInformation&, const ColorInformation&) = default;
};

// The names behind the type and modifier indices of the encoded tokens.
struct SemanticTokensLegend {
  std::vector<std::string> token_types;
  std::vector<std::string> token_modifiers;
  friend bool operator==(const SemanticTokensLegend&, const SemanticTokensLegend&) = default;
};

// Five numbers per token, each position relative to the token before it: line delta, start
// delta (from the previous start on the same line, else from the line's start), length, type
// index, modifier bits.
struct SemanticTokens {
  std::optional<std::string> result_id;
  std::vector<uint32_t> data;
  friend bool operator==(const SemanticTokens&, const SemanticTokens&) = default;
};

// The items of a response, whichever form it came in.
inline std::vector<CompletionItem> completion_items(CompletionResponse response) {
  if (auto* list = std::get_if<CompletionList>(&response)) return std::move(list->items);
  return std::move(std::get<std::vector<CompletionItem>>(response));
}

inline std::vector<InlineCompletionItem> inline_completion_items(InlineCompletionResponse response) {
  if (auto* list = std::get_if<InlineCompletionList>(&response)) return std::move(list->items);
  return std::move(std::get<std::vector<InlineCompletionItem>>(response));
}

}  // namespace dedo_rive::input::lsp
