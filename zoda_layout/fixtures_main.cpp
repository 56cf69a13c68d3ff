// zoda_layout_fixtures DIR: checks every layout fixture in DIR against the engine and prints one
// line per fixture. Exits with 1 when any fails or cannot be read, 2 on wrong usage.
#include <cstdio>

#include "zoda_layout/fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zoda_layout_fixtures DIR\n");
    return 2;
  }
  auto files = zoda_layout::fixture::list(argv[1]);
  if (files.empty()) {
    std::fprintf(stderr, "zoda_layout_fixtures: no fixtures (*.json) in %s\n", argv[1]);
    return 1;
  }
  size_t failed = 0;
  for (const auto& path : files) {
    auto r = zoda_layout::fixture::check_file(path);
    if (r.passed) {
      std::printf("%s pass\n", r.name.c_str());
    } else {
      failed++;
      std::printf("%s fail: %s\n", r.name.c_str(), r.message.c_str());
    }
  }
  std::printf("%zu of %zu fixtures pass\n", files.size() - failed, files.size());
  return failed ? 1 : 0;
}
