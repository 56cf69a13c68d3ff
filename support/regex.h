// Compiled regular expressions (PCRE2, JIT where the machine allows it) with bounds on the work
// of one match attempt, for patterns that crafted input could make backtrack without end: the
// link pattern over terminal output, a field's validation pattern from a script. Reaching a
// bound is an outcome of its own, never an exception; callers count it as no match.
//
//   auto regex = support::regex::Regex::compile("^[0-9]+$");
//   if (!regex) report(regex.error().message);
//   bool ok = regex->find(text).outcome == support::regex::Outcome::Match;
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace support::regex {

// Bounds on one match attempt (PCRE2's match and depth limits).
struct Limits {
  uint32_t match = 200'000;
  uint32_t depth = 1'000;
};

enum class Outcome : uint8_t {
  Match,
  NoMatch,
  Limit,  // a bound was reached before an answer: treat as no match
  Error,  // any other engine failure: treat as no match
};

struct Found {
  Outcome outcome = Outcome::NoMatch;
  size_t start = 0;  // the match's byte range when `outcome` is Match
  size_t end = 0;
};

// Why a pattern did not compile: the engine's message and the byte offset in the pattern.
struct CompileError {
  std::string message;  // "<engine message> at offset <n>"
  size_t offset = 0;
};

// Immutable once compiled; copies share the compiled code. Matching may run on any thread.
class Regex {
 public:
  // Unicode patterns and texts (UTF-8, Unicode classes); invalid UTF-8 in a text never matches
  // a character but does not stop the search.
  static std::expected<Regex, CompileError> compile(std::string_view pattern, Limits limits = {});

  // The first match that starts at or after byte `start` (past the end: NoMatch).
  Found find(std::string_view text, size_t start = 0) const;
  // Whether the code was compiled to machine code.
  bool jit() const;
  std::string_view pattern() const;

 private:
  struct Code;
  explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  std::shared_ptr<const Code> code_;
};

}  // namespace support::regex
