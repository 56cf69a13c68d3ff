// A target's own invariants: a failed check names the target and the line, then aborts, which
// the fuzzer reports with the input that led there.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace fuzz {

inline void check(bool ok, std::source_location where = std::source_location::current()) {
  if (ok) return;
  // The target is its source file's name.
  std::string_view target = where.file_name();
  target.remove_prefix(target.find_last_of('/') + 1);
  target = target.substr(0, target.find('.'));
  std::fprintf(stderr, "%.*s: check at line %u failed\n", static_cast<int>(target.size()), target.data(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace fuzz
