// The usage report's pieces: the version filter that every version text sent to a service goes
// through, and the coarse buckets counts and durations are reported in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirvo_app::telemetry {

// Three dotted numbers of 1 to 4 digits, optionally followed by "-rc", "-beta", "-alpha" or
// "-preview" and optionally "." and 1 to 4 digits, after white space, leading "mrc " and leading
// "v" are removed; anything else is "other".
std::string version(std::string_view text);

// The address of a service: the environment variable's value when it is set to non-empty text
// (taken as it stands), else the built-in service with the path. None when the variable names
// anything but an http or https address.
std::optional<std::string> service_address(const char* variable, std::string_view service, std::string_view path);

// "0", "<15m", "15m-1h", "1-4h", "4-8h", "8h+".
std::string_view duration_bucket(uint64_t seconds);
// "<0.5s", "0.5-1s", "1-2s", "2-5s", "5s+".
std::string_view startup_bucket(uint64_t ms);
// "0", "1", "2-5", "6-20", "21+".
std::string_view count_bucket(uint64_t count);
// The value at position n/2 of the sorted values (the upper middle one of an even number).
uint64_t upper_median(std::span<const uint64_t> values);

}  // namespace mirvo_app::telemetry
