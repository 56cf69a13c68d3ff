// TextMate grammars and the line tokenizer over them. A grammar is read from its JSON file on
// first use; its rules are compiled as the tokenizer reaches them, each rule list once into one
// search over all its patterns. A line is tokenized from the state the previous line ended in
// and ends in a state of its own, so an editor keeps one state per line and tokenizes again only
// from a changed line until a line ends as it did before.
//
// States and scope lists are interned per grammar: equal ones are the same object, so they
// compare by address, and they live as long as the grammar (shipped grammars: the process).
// A grammar may be used from several threads; one line is tokenized at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit_syntax {

// One scope inside the scopes around it (the outermost has no parent). Never changed once made.
struct ScopeStack {
  const ScopeStack* parent = nullptr;
  std::string_view name;  // the scope's dotted text ("comment.line.double-slash.js")
  uint32_t id = 0;        // numbers the grammar's scope lists from 0
  uint32_t atom = 0;      // numbers the grammar's distinct scope texts from 0
};

// Where tokenizing stands at the end of a line; opaque.
struct State;

// A stretch of a line with its scopes, from `start` to the next token's start or the line's end
// (its line break included).
struct Token {
  uint32_t start = 0;
  const ScopeStack* scopes = nullptr;
  friend bool operator==(const Token&, const Token&) = default;
};

// What a line may cost. A longer line, or one on which a pattern backtracks past the limits,
// is left plain and hands on the state it started in.
struct TokenizeLimits {
  size_t max_line_bytes = 20'000;
  unsigned long retry_in_match = 100'000;
  unsigned long retry_in_search = 2'000'000;
};

struct LineResult {
  const State* end = nullptr;
  bool plain = false;  // left plain (too long, not UTF-8, or given up on): no tokens
};

class Grammar {
 public:
  // The shipped grammar for a language's name or alias, else for a file extension ("rs", ".rs",
  // "main.rs"); none for a language that is not shipped or a grammar that does not read.
  static const Grammar* find(std::string_view language);
  // A grammar from JSON text; it includes the shipped grammars by their scope names.
  static std::expected<std::unique_ptr<Grammar>, std::string> from_json(std::string_view json);
  ~Grammar();
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  std::string_view scope_name() const;
  // The state before the first line.
  const State* initial_state() const;

  // Tokenizes one line, given without its line break, from `start` (the previous line's end, or
  // `initial_state`); `first_line` for the text's first line. `tokens` is replaced: ascending
  // starts, the first at 0.
  LineResult tokenize_line(std::string_view line, const State* start, bool first_line, std::vector<Token>& tokens,
                           const TokenizeLimits& limits = {}) const;

  // Compiles every pattern the grammar can reach; the ones that do not compile, one a line.
  std::string check_patterns() const;

  struct Impl;

 private:
  friend class LineTokenizer;
  explicit Grammar(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// How far `LineTokenizer::run` may go: until the deadline passes or the matches are spent,
// whichever comes first (each match takes one).
struct StepBudget {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  size_t steps = SIZE_MAX;
};

// One line tokenized in parts, for a caller that must not stop for long (the UI thread): each
// `run` goes on from where the last one stopped, and the line ends with what `tokenize_line`
// gives at once. The grammar must outlive it; the line is copied.
class LineTokenizer {
 public:
  LineTokenizer(const Grammar& grammar, std::string_view line, const State* start, bool first_line,
                const TokenizeLimits& limits = {});
  ~LineTokenizer();
  LineTokenizer(LineTokenizer&&) noexcept;
  LineTokenizer& operator=(LineTokenizer&&) noexcept;

  // Tokenizes on within the budget; true once the line is done.
  bool run(StepBudget& budget);
  bool run();  // to the line's end
  bool done() const;
  // Once done: the line's end state and its tokens (to read or take).
  LineResult result() const;
  std::vector<Token>& tokens();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit_syntax
