#include "src/mods/content_hash.h"

namespace mirvo_app::mods {

uint64_t fnv1a64(std::string_view bytes, uint64_t hash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string hash_hex(uint64_t hash) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<size_t>(i)] = digits[hash & 0xf];
  return text;
}

std::string hash_text(std::string_view bytes) { return hash_hex(fnv1a64(bytes)); }

}  // namespace mirvo_app::mods
