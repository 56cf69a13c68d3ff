// One UTC day of usage counters, and its form in today.json.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace mirvo_app::telemetry {

// The most start-up times a day keeps.
inline constexpr size_t max_startup_times = 50;

// The fields in the order today.json stores them. Sets and the map keep byte order.
struct Day {
  std::string day;  // "YYYY-MM-DD"
  uint64_t open_secs = 0;        // counted on ticks while reporting was on
  uint64_t foreground_secs = 0;  // the part of open_secs with the window active
  uint32_t startups = 0;
  std::vector<uint64_t> startup_ms;  // start-up to main window, at most max_startup_times
  uint32_t unclean_exits = 0;
  std::set<std::string> agents;  // short agent names
  uint64_t agents_open = 0;      // the largest numbers seen in one observation
  uint64_t agents_working = 0;
  uint64_t spaces = 0;
  uint64_t tabs = 0;
  uint64_t terminals = 0;
  std::set<std::string> layouts;  // shipped layouts by name, any other as "custom"
  std::set<std::string> mods;
  std::set<std::string> commands;
  bool theme_custom = false;
  std::optional<std::string> core;     // the core's version as last known
  std::optional<std::string> welcome;  // "skipped" or "finished"
  std::map<std::string, uint32_t> events;

  friend bool operator==(const Day&, const Day&) = default;

  // A day of that date with everything else zero, false, empty or absent.
  static Day fresh(std::string date);

  // The compact JSON of today.json: the nineteen keys in order, sets as arrays, the map as an
  // object, absent texts as null.
  std::string json_text() const;
  // today.json read back: unknown keys are ignored and missing ones take the fresh value; a key
  // given twice or a value of the wrong type makes the whole text unreadable (none).
  static std::optional<Day> parse(std::string_view text);

  // The usage report for the install id, with the home folder's keys.json and mods.
  support::json::Value report(std::string_view install_id, const std::string& home) const;
};

// The UTC date of a day number (0 is 1970-01-01) and of a time in seconds since the Unix epoch
// (earlier times count as 0): the year with at least four digits, month and day with two.
std::string date_of_day(int64_t day_number);
std::string utc_date(int64_t unix_seconds);

}  // namespace mirvo_app::telemetry
