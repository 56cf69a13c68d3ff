// PCRE2 behind `Regex`: the code and the match context with its bounds are made once per
// pattern; each thread keeps one match block of a single pair, which is all a match's range
// needs, and reuses it for every pattern.
#include "support/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/core.h>

namespace support::regex {

struct Regex::Code {
  std::string pattern;
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  bool jit = false;

  Code() = default;
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  ~Code() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

namespace {

pcre2_match_data* regex_match_data() {
  struct Holder {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~Holder() { pcre2_match_data_free(data); }
  };
  thread_local Holder holder;
  return holder.data;
}

std::string regex_error_text(int error) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(error, buffer, sizeof buffer);
  if (n < 0) return "invalid pattern";
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

}  // namespace

std::expected<Regex, CompileError> Regex::compile(std::string_view pattern, Limits limits) {
  auto code = std::make_shared<Code>();
  code->pattern = std::string(pattern);
  int error = 0;
  PCRE2_SIZE at = 0;
  code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &at, nullptr);
  if (!code->code) {
    size_t offset = static_cast<size_t>(at);
    return std::unexpected(CompileError{fmt::format("{} at offset {}", regex_error_text(error), offset), offset});
  }
  code->jit = pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE) == 0;
  code->context = pcre2_match_context_create(nullptr);
  if (!code->context) return std::unexpected(CompileError{"out of memory", 0});
  pcre2_set_match_limit(code->context, limits.match);
  pcre2_set_depth_limit(code->context, limits.depth);
  return Regex(std::move(code));
}

Found Regex::find(std::string_view text, size_t start) const {
  if (start > text.size()) return {};
  pcre2_match_data* data = regex_match_data();
  if (!data) return {Outcome::Error};
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data,
                       code_->context);
  // 0: the match block holds fewer pairs than the pattern has groups; the whole match is there.
  if (rc >= 0) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    return {Outcome::Match, static_cast<size_t>(ovector[0]), static_cast<size_t>(ovector[1])};
  }
  switch (rc) {
    case PCRE2_ERROR_NOMATCH: return {Outcome::NoMatch};
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT: return {Outcome::Limit};
    default: return {Outcome::Error};
  }
}

bool Regex::jit() const { return code_->jit; }

std::string_view Regex::pattern() const { return code_->pattern; }

}  // namespace support::regex
