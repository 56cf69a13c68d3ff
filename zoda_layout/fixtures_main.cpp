// zoda_layout_fixtures DIR: checks every layout fixture in DIR against the engine and prints one
// line per fixture. Exits with 1 when any fails or cannot be read, 2 on wrong usage.
#include <cstdio>
#include <string>

#include "zoda_layout/fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zoda_layout_fixtures DIR\n");
    return 2;
  }
  std::string report;
  size_t failed = zoda_layout::fixture::check_folder(argv[1], report);
  std::fputs(report.c_str(), stdout);
  return failed ? 1 : 0;
}
