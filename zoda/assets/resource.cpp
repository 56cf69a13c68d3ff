/*
 * Hashes resources with FxHasher and prints them in quoted debug form. Both jobs visit the variant
 * and pick the branch by type at compile time, and each printed form goes through the text
 * overload, which does the escaping.
 */
#include "zoda/assets/resource.h"

#include <cstdio>

#include "zoda/assets/asset_cache.h"

namespace zoda::resource {

uint64_t Resource::hash() const {
  FxHasher hasher;
  // The kind goes in first, so a path and an embedded name with the same text feed the hasher
  // different first words, 1 and 2.
  hasher.write_u64(kind_.index());
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Uri>) hasher.write_bytes(kind.uri.text.view());
        if constexpr (std::is_same_v<K, Path>) hasher.write_bytes(kind.path.view());
        if constexpr (std::is_same_v<K, Embedded>) hasher.write_bytes(kind.name.view());
      },
      kind_);
  return hasher.finish();
}

std::string debug_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", unsigned(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string debug_string(const SharedUri& uri) { return debug_string(uri.text.view()); }

std::string debug_string(const Resource& resource) {
  return std::visit(
      [](const auto& kind) -> std::string {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Resource::Uri>) return "Uri(" + debug_string(kind.uri) + ")";
        if constexpr (std::is_same_v<K, Resource::Path>) return "Path(" + debug_string(kind.path.view()) + ")";
        if constexpr (std::is_same_v<K, Resource::Embedded>) return "Embedded(" + debug_string(kind.name.view()) + ")";
      },
      resource.kind());
}

}  // namespace zoda::resource
