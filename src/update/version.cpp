#include "src/update/version.h"

#include <cstdint>
#include <vector>

#include "src/build_info/build_info.h"

namespace mirvo_app::update {

namespace {

struct VersionParts {
  std::vector<uint64_t> numbers;
  std::string_view pre;
  bool has_pre = false;
};

// One piece of the number part; 0 unless it is an optional "+" and digits that fit.
uint64_t version_piece(std::string_view piece) {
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

VersionParts version_parts(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  VersionParts parts;
  std::string_view number = text;
  if (size_t hyphen = text.find('-'); hyphen != std::string_view::npos) {
    number = text.substr(0, hyphen);
    parts.pre = text.substr(hyphen + 1);
    parts.has_pre = true;
  }
  for (;;) {
    const size_t point = number.find('.');
    parts.numbers.push_back(version_piece(number.substr(0, point)));
    if (point == std::string_view::npos) break;
    number.remove_prefix(point + 1);
  }
  return parts;
}

}  // namespace

bool newer(std::string_view a, std::string_view b) {
  const VersionParts x = version_parts(a);
  const VersionParts y = version_parts(b);
  for (size_t i = 0; i < x.numbers.size() && i < y.numbers.size(); ++i)
    if (x.numbers[i] != y.numbers[i]) return x.numbers[i] > y.numbers[i];
  if (x.numbers.size() != y.numbers.size()) return x.numbers.size() > y.numbers.size();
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
