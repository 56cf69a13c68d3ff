// The output the end-to-end benches have programs print: 64 MiB of lines of 80 characters in the
// eight colours, each line its own colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

inline void write_coloured_lines(std::ostream& out) {
  std::string line;
  for (uint64_t written = 0, n = 0; written < (uint64_t(64) << 20); ++n) {
    line = "\x1b[3" + std::to_string(n % 8) + "mline " + std::to_string(n) + " ";
    line.append(80 - std::min<size_t>(line.size(), 70), char('a' + n % 26));
    line += "\x1b[0m\r\n";
    out << line;
    written += line.size();
  }
}
