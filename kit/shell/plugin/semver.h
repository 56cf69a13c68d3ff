// Semantic versions as Semantic Versioning 2.0.0 writes them, strictly: three numbers without
// leading zeros, an optional pre-release after "-" and optional build metadata after "+"; no
// leading "v", no blanks. Identifiers are kept as text, so numbers of any length compare exactly.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizi_vivuz::plugin {

struct SemanticVersion {
  std::string major, minor, patch;  // digits, no leading zero
  std::vector<std::string> pre;     // empty: a release
  std::vector<std::string> build;   // empty: no build metadata

  static std::optional<SemanticVersion> parse(std::string_view text);
};

// The precedence of Semantic Versioning, then build metadata as a last tie-break: a version
// without build metadata ranks below one with it, identifiers compared as pre-release ones are.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace rizi_vivuz::plugin
