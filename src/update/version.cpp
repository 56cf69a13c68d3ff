#include "src/update/version.h"

#include <cstdint>

#include "src/build_info/build_info.h"

namespace mirvo_app::update {

namespace {

// A version read piece by piece, without copying: the number part's pieces, then the pre-release
// part after the first "-".
struct VersionReader {
  std::string_view numbers;
  std::string_view pre;
  bool has_pre = false;
  bool more = true;  // pieces are left in `numbers`

  explicit VersionReader(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    const size_t hyphen = text.find('-');
    numbers = text.substr(0, hyphen);
    if (hyphen != std::string_view::npos) {
      pre = text.substr(hyphen + 1);
      has_pre = true;
    }
  }
  // The next piece: an optional "+" and digits that fit, else 0.
  uint64_t next() {
    const size_t point = numbers.find('.');
    std::string_view piece = numbers.substr(0, point);
    if (point == std::string_view::npos) more = false;
    else numbers.remove_prefix(point + 1);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return 0;
    uint64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return 0;
      const uint64_t digit = uint64_t(c - '0');
      if (value > (UINT64_MAX - digit) / 10) return 0;
      value = value * 10 + digit;
    }
    return value;
  }
};

}  // namespace

bool newer(std::string_view a, std::string_view b) {
  VersionReader x(a);
  VersionReader y(b);
  while (x.more && y.more) {
    const uint64_t first = x.next();
    const uint64_t second = y.next();
    if (first != second) return first > second;
  }
  if (x.more != y.more) return x.more;  // the longer list of numbers
  if (x.has_pre && y.has_pre) return x.pre > y.pre;
  return !x.has_pre && y.has_pre;
}

std::string_view current_version() { return build_info::version(); }

bool plain_version(std::string_view version) {
  if (version.empty() || version.size() > 64 || version.front() == '.' ||
      version.find("..") != std::string_view::npos)
    return false;
  for (char c : version) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                         c == '-' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace mirvo_app::update
