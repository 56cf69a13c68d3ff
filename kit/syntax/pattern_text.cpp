/*
 * Rewrites patterns and scope names as plain text in single left-to-right passes, without parsing
 * the regex itself. Each `has_` test follows the same stepping as the rewrite it goes with, so a
 * caller can skip the rewrite when the test is false. Both substitutions fetch captured text
 * through `group_text`, which needs the very text the ranges were measured on. No state is kept
 * between calls.
 */
#include "kit/syntax/pattern_text.h"

#include <algorithm>
#include <cctype>

namespace kit_syntax {

namespace {

// A class no character is in: what a forbidden anchor becomes.
constexpr std::string_view kNever = "[^\\s\\S]";

bool is_decimal_char(char c) { return c >= '0' && c <= '9'; }

// The group's text, or empty when the group is absent or took no part.
std::string_view group_text(std::string_view text, std::span<const CaptureRange> groups, size_t n) {
  if (n >= groups.size() || !groups[n].matched()) return {};
  // Both ends are clamped to the text, and an end before the start counts as the start, so
  // `substr` neither throws nor gets a wrapped length. With a text of 5 bytes, the range 3 to 9
  // yields bytes 3 and 4.
  const size_t start = std::min(size_t(groups[n].start), text.size());
  const size_t end = std::clamp(size_t(std::max(groups[n].end, groups[n].start)), start, text.size());
  return text.substr(start, end - start);
}

// Parses a number at `i`; advances past it. Large numbers saturate (no group has them).
size_t read_number(std::string_view s, size_t& i) {
  size_t n = 0;
  while (i < s.size() && is_decimal_char(s[i])) {
    // Capping at each digit keeps the product from overflowing however many digits follow: 1234567
    // reaches 123456, becomes 100000, and stays there.
    n = std::min<size_t>(n * 10 + size_t(s[i] - '0'), 100000);
    ++i;
  }
  return n;
}

// A `$N` or `${N:/command}` reference starting at `i` (at the dollar sign): its group and
// command, and where it ends; false when the text there is no reference.
struct Reference {
  size_t group = 0;
  char command = 0;  // 'd' downcase, 'u' upcase, 0 none
  size_t end = 0;
};
// `out` is meaningful only on true: a `${1` without a known command has already stored its group
// when this returns false.
bool read_reference(std::string_view s, size_t i, Reference& out) {
  if (i + 1 >= s.size() || s[i] != '$') return false;
  size_t j = i + 1;
  if (is_decimal_char(s[j])) {
    out.group = read_number(s, j);
    out.command = 0;
    out.end = j;
    return true;
  }
  if (s[j] != '{') return false;
  ++j;
  if (j >= s.size() || !is_decimal_char(s[j])) return false;
  out.group = read_number(s, j);
  for (const auto& [word, command] : {std::pair{std::string_view(":/downcase}"), 'd'}, std::pair{std::string_view(":/upcase}"), 'u'}}) {
    if (s.substr(j, word.size()) == word) {
      out.command = command;
      out.end = j + word.size();
      return true;
    }
  }
  return false;
}

}  // namespace

bool has_escape(std::string_view pattern, char letter) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] == letter) return true;
    // Steps over the escaped character. In `\\A` the second backslash is consumed here, so the `A`
    // is seen as a plain letter.
    ++i;
  }
  return false;
}

std::string with_anchors(std::string_view pattern, bool allow_a, bool allow_g) {
  std::string out;
  out.reserve(pattern.size() + 8);
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A lone backslash at the very end has no partner to read and is copied as it stands.
    if (pattern[i] != '\\' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char next = pattern[i + 1];
    if ((next == 'A' && !allow_a) || (next == 'G' && !allow_g)) out += kNever;
    else {
      out += '\\';
      out += next;
    }
    ++i;
  }
  return out;
}

bool has_back_references(std::string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (is_decimal_char(pattern[i + 1])) return true;
    ++i;
  }
  return false;
}

std::string resolve_back_references(std::string_view pattern, std::string_view text,
                                    std::span<const CaptureRange> groups) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '\\' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    if (!is_decimal_char(pattern[i + 1])) {
      out += pattern[i];
      out += pattern[i + 1];
      ++i;
      continue;
    }
    size_t j = i + 1;
    // Takes every digit that follows, so `\10` is group 10, never group 1 and a zero.
    const size_t group = read_number(pattern, j);
    for (char c : group_text(text, groups, group)) {
      // Whitespace and `#` are escaped too, so they stay literal where a pattern ignores blanks
      // and comments. Letters are left alone, because a backslash could turn them into escapes
      // such as `\d`. A captured `a.b` becomes `a\.b`.
      if (std::string_view("-\\{}*+?|^$.,[]()#").find(c) != std::string_view::npos ||
          c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
        out += '\\';
      out += c;
    }
    i = j - 1;
  }
  return out;
}

bool has_capture_references(std::string_view name) {
  Reference r;
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] == '$' && read_reference(name, i, r)) return true;
  return false;
}

std::string substitute_captures(std::string_view name, std::string_view text, std::span<const CaptureRange> groups) {
  std::string out;
  out.reserve(name.size() + 16);
  for (size_t i = 0; i < name.size(); ++i) {
    Reference r;
    if (name[i] != '$' || !read_reference(name, i, r)) {
      out += name[i];
      continue;
    }
    // With two groups, `$5` is copied verbatim, while `$1` of a group that took no part vanishes.
    if (r.group >= groups.size()) {
      out.append(name.substr(i, r.end - i));
    } else {
      std::string_view captured = group_text(text, groups, r.group);
      while (!captured.empty() && captured.front() == '.') captured.remove_prefix(1);
      // The size test makes reading `captured[n]` valid. If a three-byte character fills bytes 63
      // to 65, byte 64 is a continuation byte, so the cut moves back to 63 and drops the whole
      // character.
      if (captured.size() > kMaxSubstitutedBytes) {
        // Cut between characters.
        size_t n = kMaxSubstitutedBytes;
        while (n > 0 && (static_cast<unsigned char>(captured[n]) & 0xc0) == 0x80) --n;
        captured = captured.substr(0, n);
      }
      for (char c : captured) {
        // `tolower` and `toupper` are undefined for negative values, which bytes above 127 would
        // be where `char` is signed.
        const unsigned char u = static_cast<unsigned char>(c);
        out += r.command == 'd' ? char(std::tolower(u)) : r.command == 'u' ? char(std::toupper(u)) : c;
      }
    }
    // The loop's own increment then lands on the first byte after the reference; inserted text is
    // not scanned for further references.
    i = r.end - 1;
  }
  return out;
}

}  // namespace kit_syntax
