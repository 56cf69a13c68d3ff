// The fuzzer's input read front to back by the text-field targets: reads past the end answer
// zero and empty text, so every input is a whole run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

struct FuzzBytes {
  std::string_view in;

  uint8_t byte() {
    if (in.empty()) return 0;
    const auto b = static_cast<uint8_t>(in.front());
    in.remove_prefix(1);
    return b;
  }
  // Fewer than `max` bytes, their count read first.
  std::string text(size_t max) {
    const size_t n = std::min<size_t>(byte() % max, in.size());
    std::string out(in.substr(0, n));
    in.remove_prefix(n);
    return out;
  }
};

}  // namespace fuzz
