// Rewriting the texts of a grammar's rules before and after matching: the anchors a search from
// elsewhere must not match, the back-references of an `end` or `while` to its `begin` match, and
// the capture references in scope names. Patterns are walked escape by escape, so an escaped
// backslash never starts an escape of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit_syntax {

// What one capture group of a match covered, in bytes of the searched text; a group that took no
// part in the match has a negative start.
struct CaptureRange {
  int32_t start = -1;
  int32_t end = -1;
  bool matched() const { return start >= 0; }
  friend bool operator==(CaptureRange, CaptureRange) = default;
};

// Whether the pattern holds the escape `\` followed by `letter` ('A', 'G').
bool has_escape(std::string_view pattern, char letter);
// The pattern with `\A` (unless `allow_a`) and `\G` (unless `allow_g`) replaced by a class that
// matches no character (valid in look-behinds too).
std::string with_anchors(std::string_view pattern, bool allow_a, bool allow_g);

// Whether the pattern refers back to groups by number (`\1`).
bool has_back_references(std::string_view pattern);
// The pattern with each `\N` replaced by group N's text of the begin match, escaped so that it
// matches only itself (a group that took no part leaves nothing).
std::string resolve_back_references(std::string_view pattern, std::string_view text,
                                    std::span<const CaptureRange> groups);

// Whether a scope name refers to groups (`$1`, `${1:/downcase}`, `${1:/upcase}`).
bool has_capture_references(std::string_view name);
// The name with each reference replaced by the group's text (leading dots dropped, at most
// `kMaxSubstitutedBytes` of it); a reference to a group the pattern does not have stays as it is.
std::string substitute_captures(std::string_view name, std::string_view text, std::span<const CaptureRange> groups);
inline constexpr size_t kMaxSubstitutedBytes = 64;

}  // namespace kit_syntax
