// Facts about this build of the application.
#pragma once

#include <string_view>

namespace mirvo_app::build_info {

// "0.1.13"
std::string_view version();
// The platform and processor this build runs on, as reports name them: "linux", "x86_64".
std::string_view os();
std::string_view arch();

// The services this build sends usage reports and feedback to, as the build names them
// ("http://127.0.0.1:9", nothing listening, unless a build says otherwise).
std::string_view report_service();
std::string_view feedback_service();

// Release settings of the build. The release server's base address, with no final "/".
std::string_view releases_base();
// The host of release-note pictures (an address without the final "/").
std::string_view release_media_base();
// The key releases are signed with: base64 of the 32 raw bytes of an Ed25519 public key; empty
// when the build has none, and then the application never updates itself.
std::string_view update_public_key();
// Test builds: the environment variable MIRVO_UPDATE_PUBLIC_KEY may name the release key.
bool update_key_from_env();
// Where people share layouts and mods, as the agents' manual names it; empty when the build
// names no such place.
std::string_view gallery_address();

}  // namespace mirvo_app::build_info
