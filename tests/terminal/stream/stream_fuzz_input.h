// Random terminal output for property tests: text in several scripts, broken UTF-8, and every
// kind of sequence, well-formed or cut, with the bytes that end or cancel them.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace terminal_test {

inline std::string random_terminal_output(std::mt19937& rng, size_t target_size) {
  static const char* const pieces[] = {
      "hello world ", "\r\n", "\t", "\x07", "\x08", "\x0e\x0f", "\x7f",
      "\xc3\xa9t\xc3\xa9 ", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80", "\xe2\x82\xac",
      "\xe2\x82", "\xf0\x9f", "\xc3", "\x80", "\xbf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf",
      "\xc2\x85", "\xc2\x9b", "\xfe\xff",
      "\x1b[", "\x1b[0m", "\x1b[1;31m", "\x1b[38;2;1;2;3m", "\x1b[38:2::1:2:3m", "\x1b[4:3m",
      "\x1b[?1049h", "\x1b[?25l", "\x1b[10;20H", "\x1b[2J", "\x1b[K", "\x1b[>4;2m", "\x1b[?2004$p",
      "\x1b[1:2H", "\x1b[:1H", "\x1b[1$ !p", "\x1b[=5;2u", "\x1b[8;24;80t", "\x1b[99999;1H",
      "\x1b(0", "\x1b)B", "\x1b#8", "\x1b" "7", "\x1b" "8", "\x1b" "c", "\x1bM", "\x1b\\", "\x1b",
      "\x1b]0;title\x07", "\x1b]2;t\xc3\xa9\x1b\\", "\x1b]8;;http://x\x07", "\x1b]52;c;aGVsbG8=\x07",
      "\x1b]", "\x1b]0;", "\x1b]1338;x\x07", "\x1b]133;A\x07",
      "\x1bP1$qm\x1b\\", "\x1bP+q544e\x1b\\", "\x1bP", "\x1b_Gf=100;AAAA\x1b\\", "\x1b_", "\x1bX", "\x1b^",
      "\x18", "\x1a", "\x84", "\x85", "\x90", "\x9b", "\x9c", "\x9d", "\x9e", "\x9f",
      "0", "1", ";", ":", "?", ">", "$", " ", "m", "H", "q",
  };
  constexpr size_t piece_count = sizeof(pieces) / sizeof(pieces[0]);
  std::string out;
  while (out.size() < target_size) {
    switch (rng() % 10) {
      case 0:  // a run of plain text
        out.append(1 + rng() % 80, static_cast<char>('a' + rng() % 26));
        break;
      case 1:  // any byte
        out += static_cast<char>(rng() & 0xFF);
        break;
      case 2:
      case 4:
      case 5: {  // a sequence built from parameter, intermediate and final bytes
        static constexpr char starts[][3] = {"\x1b[", "\x1bP", "\x1b]", "\x1b_", "\x1b#", "\x1b("};
        static constexpr char body[] = "0123456789;;;::<=>? !\"#$*+\x7f\x18\x0d";
        static constexpr char finals[] = "mmmmmHJKhlpqrsutnc@AWgy}`bxX[\x07";
        out += starts[rng() % 6];
        for (size_t n = rng() % 12; n > 0; --n) out += body[rng() % (sizeof(body) - 1)];
        out += finals[rng() % (sizeof(finals) - 1)];
        break;
      }
      case 3: {  // an OSC with a long payload and one of its terminators
        static constexpr char terminators[][3] = {"\x07", "\x1b\\", "\x18", "\x1a", "\x9c", ""};
        out += "\x1b]" + std::to_string(rng() % 4 == 0 ? rng() % 8000 : rng() % 3) + ";";
        out.append(rng() % 3000, static_cast<char>(0x20 + rng() % 0x60));
        out += terminators[rng() % 6];
        break;
      }
      default:
        out += pieces[rng() % piece_count];
        break;
    }
  }
  return out;
}

}  // namespace terminal_test
