// Releases are signed: each target of the release metadata carries the base64 Ed25519 signature
// of one line naming the program, the version, the platform and the archive's digest, made with
// the release key. It is checked before anything is downloaded; the digest of what arrives must
// then match, so nothing that runs came from anyone but the key's holder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvo_app::update {

// "mirvo-app <version> <platform key> <sha256 in lower case>" and a line feed.
std::string signed_text(std::string_view version, std::string_view platform, std::string_view sha256);

// Whether `signature` (base64 of 64 bytes) signs `text` with `key` (base64 of a 32-byte Ed25519
// public key). Malformed keys and signatures verify nothing.
bool verify_signature(std::string_view key, std::string_view text, std::string_view signature);

// The release key: the build's (build_info::update_public_key); in test builds the environment
// variable MIRVO_UPDATE_PUBLIC_KEY when set; a key set for tests before both. Empty: none.
std::string release_key();
// For tests: the key release_key answers (none: the usual one again).
void set_release_key(std::optional<std::string> key);

}  // namespace mirvo_app::update
