// The Language Server Protocol values a code editor exchanges with its language services: only
// the fields the editor stores, compares or converts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dedo_rive::input::lsp {

// A line and a character within it, as the language service counts them.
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

}  // namespace dedo_rive::input::lsp
