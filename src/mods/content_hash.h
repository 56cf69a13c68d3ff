// The content hash of install records and layout fingerprints: 64-bit FNV-1a, written as 16
// lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirvo_app::mods {

inline constexpr uint64_t fnv1a64_basis = 0xcbf29ce484222325ull;

// Hashes `bytes` on from `hash` (the basis for a new text), so a file can be hashed in pieces.
uint64_t fnv1a64(std::string_view bytes, uint64_t hash = fnv1a64_basis);
// A hash as its 16-digit text.
std::string hash_hex(uint64_t hash);
// The hash text of `bytes` ("cbf29ce484222325" for none).
std::string hash_text(std::string_view bytes);

}  // namespace mirvo_app::mods
