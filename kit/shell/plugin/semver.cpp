#include "kit/shell/plugin/semver.h"

#include <algorithm>

namespace rizi_vivuz::plugin {

namespace {

bool semver_digit(char c) { return c >= '0' && c <= '9'; }

bool semver_identifier_char(char c) {
  return semver_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), semver_digit); }

// A version number: digits, and "0" is the only one that may begin with 0.
bool semver_number(std::string_view s) { return all_digits(s) && (s.size() == 1 || s[0] != '0'); }

// Dot-separated identifiers, none empty; pre-release numbers also refuse leading zeros.
std::optional<std::vector<std::string>> semver_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  for (;;) {
    size_t dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), semver_identifier_char)) return std::nullopt;
    if (pre_release && all_digits(part) && !semver_number(part)) return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

// Numbers without leading zeros compare by length, then digit by digit.
std::strong_ordering compare_numbers(std::string_view a, std::string_view b) {
  // Build metadata may carry leading zeros: they do not change the value.
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    return s;
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

// Numeric identifiers by value and below alphanumeric ones, those in ASCII order; a longer list
// whose leading identifiers are equal ranks higher.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = all_digits(a[i]), bn = all_digits(b[i]);
    std::strong_ordering o = an && bn ? compare_numbers(a[i], b[i])
                             : an     ? std::strong_ordering::less
                             : bn     ? std::strong_ordering::greater
                                      : a[i].compare(b[i]) <=> 0;
    if (o != 0) return o;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = semver_identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = semver_identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::string* parts[] = {&v.major, &v.minor, &v.patch};
  for (size_t i = 0; i < 3; ++i) {
    size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view number = text.substr(0, dot);
    if (!semver_number(number)) return std::nullopt;
    *parts[i] = std::string(number);
    text.remove_prefix(std::min(text.size(), dot + 1));
    if (i < 2 && text.empty()) return std::nullopt;
  }
  return v;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto part : {&SemanticVersion::major, &SemanticVersion::minor, &SemanticVersion::patch})
    if (auto o = compare_numbers(a.*part, b.*part); o != 0) return o;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto o = compare_identifiers(a.pre, b.pre); o != 0) return o;
  return compare_identifiers(a.build, b.build);
}

}  // namespace rizi_vivuz::plugin
