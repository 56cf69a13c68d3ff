// The telemetry folder's file helpers and the worker's random numbers.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/persist/persist.h"

namespace mirvo_app::telemetry {

// "telemetry" in the home folder; not created here.
std::string dir();

// Writes the bytes to the path with its extension replaced by "tmp" (today.json through
// today.tmp, a queued report through <date>.tmp), then renames that file over the path. The file
// is the owner's alone (0600).
std::expected<void, persist::IoError> write_atomic(const std::string& path, std::string_view bytes);

// A random 64-bit value: the time in nanoseconds since the Unix epoch as a 128-bit
// little-endian number, hashed with SipHash-1-3 under a key drawn from the system once per
// thread; the key's first half goes up by one after each call.
uint64_t random_u64();

}  // namespace mirvo_app::telemetry
