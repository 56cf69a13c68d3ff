// Whether a connected core can be used, decided from its hello facts alone.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "src/setup/need.h"
#include "support/json.h"

namespace mirvo_app::mrc {

// The protocol generation this application speaks.
inline constexpr uint64_t supported_generation = 1;
// The oldest core version it works with.
inline constexpr std::string_view min_core_version = "0.1.11";
// The methods every core must offer, in this order.
inline constexpr std::string_view required_methods[] = {
    "terminal.run",    "terminal.list", "terminal.kill", "terminal.label",   "terminal.attach",
    "terminal.keep",   "doc.get",       "doc.set",       "events.subscribe",
};

// Nothing when the core is ready; else why not: TooNew (generation above ours, checked first),
// Outdated (no generation, or a version below the minimum) or MissingMethods.
std::optional<setup::Need> check(const support::json::Value& hello);

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  friend auto operator<=>(const Version&, const Version&) = default;
};

// Reads "1.2.3" (also "mrc 1.2.3", "0.1.11-beta.2", " 0.1 "): the first three pieces between
// "." and "-" as numbers; a piece that is missing or not a number counts as 0. Never fails.
Version semver(std::string_view text);

}  // namespace mirvo_app::mrc
