// A reply assembled in a fixed buffer of the caller's: once something does not fit, the whole
// reply is given up rather than sent cut.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace terminal {

struct FixedReplyWriter {
  char* out;
  size_t cap;
  size_t len = 0;
  bool overflow = false;

  void add(std::string_view s) {
    if (overflow || s.size() > cap - len) {
      overflow = true;
      return;
    }
    std::memcpy(out + len, s.data(), s.size());
    len += s.size();
  }
};

}  // namespace terminal
