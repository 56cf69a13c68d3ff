// Writes, screen switches and resizes chosen by the input: every step must leave both
// screens sound, and no rewrapping resize may change the primary screen's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/terminal/resize_driver.h"

// Every step is checked in full, so long inputs run slowly; their tails add little.
constexpr size_t resize_fuzz_max_input = 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  terminal_test::ResizeDriver driver({data, std::min(size, resize_fuzz_max_input)});
  while (!driver.done()) {
    std::string problem = driver.step();
    if (!problem.empty()) {
      std::fprintf(stderr, "resize fuzz: %s\n", problem.c_str());
      std::abort();
    }
  }
  return 0;
}
