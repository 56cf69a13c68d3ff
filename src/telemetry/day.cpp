/*
 * Turns one day of counters into compact JSON and back, and day numbers into calendar dates.
 * Writing sets the fields in a fixed order. Reading walks the members found in the text and, by
 * key, hands each value to the day_read overload that fits the field's type. The first reader that
 * returns false ends the parse with nothing, so a half-filled day never reaches the caller.
 */
#include "src/telemetry/day.h"

#include <fmt/core.h>

#include <limits>

namespace mirvo_app::telemetry {

namespace {

namespace json = support::json;

json::Value day_texts(const std::set<std::string>& texts) {
  json::Value out = json::Value::array();
  for (const std::string& text : texts) out.push_back(text);
  return out;
}

// An absent text is written as null, which the optional reader below turns back into an absent
// one. An empty text stays a string, so the two remain distinct.
json::Value day_optional(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

// The readers of one value: false for a value of the wrong type.
bool day_read(const json::Value& v, std::string& out) {
  if (!v.is_string()) return false;
  out = *v.as_string();
  return true;
}
bool day_read(const json::Value& v, uint64_t& out) {
  // The conversion is tested before it is dereferenced: an integer with no unsigned 64-bit form,
  // such as -1, is refused instead of wrapping.
  if (!v.is_integer() || !v.as_u64()) return false;
  out = *v.as_u64();
  return true;
}
bool day_read(const json::Value& v, uint32_t& out) {
  uint64_t wide = 0;
  // Read at full width first so that the range test sees the whole number: 4294967296 is refused,
  // where a plain cast would make it 0.
  if (!day_read(v, wide) || wide > std::numeric_limits<uint32_t>::max()) return false;
  out = static_cast<uint32_t>(wide);
  return true;
}
bool day_read(const json::Value& v, bool& out) {
  if (!v.is_bool()) return false;
  out = *v.as_bool();
  return true;
}
bool day_read(const json::Value& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  // Goes through a local text, so a value of the wrong type leaves the field as it was.
  std::string text;
  if (!day_read(v, text)) return false;
  out = std::move(text);
  return true;
}
bool day_read(const json::Value& v, std::set<std::string>& out) {
  if (!v.is_array()) return false;
  // Items are added as they are checked, so a bad item leaves the set partly filled; the caller
  // has to drop it on false, as Day::parse does with the whole day.
  out.clear();
  for (const json::Value& item : *v.as_array()) {
    if (!item.is_string()) return false;
    out.insert(*item.as_string());
  }
  return true;
}
bool day_read(const json::Value& v, std::vector<uint64_t>& out) {
  if (!v.is_array()) return false;
  out.clear();
  for (const json::Value& item : *v.as_array()) {
    uint64_t n = 0;
    // Comes before the size test: a bad item past the limit still fails the array, while a good
    // one there is merely dropped.
    if (!day_read(item, n)) return false;
    // A file that holds more than a day may keep is cut to that.
    if (out.size() < max_startup_times) out.push_back(n);
  }
  return true;
}
bool day_read(const json::Value& v, std::map<std::string, uint32_t>& out) {
  if (!v.is_object()) return false;
  out.clear();
  for (const json::Member& member : *v.as_object()) {
    uint32_t n = 0;
    if (!day_read(member.value, n)) return false;
    out.insert_or_assign(member.key, n);
  }
  return true;
}

}  // namespace

Day Day::fresh(std::string date) {
  Day out;
  out.day = std::move(date);
  return out;
}

// Each key set here needs its branch in Day::parse. A key without one is skipped there with no
// error, and the field would come back with its fresh value.
std::string Day::json_text() const {
  json::Value out = json::Value::object();
  out.set("day", day);
  out.set("open_secs", open_secs);
  out.set("foreground_secs", foreground_secs);
  out.set("startups", startups);
  json::Value times = json::Value::array();
  for (uint64_t ms : startup_ms) times.push_back(ms);
  out.set("startup_ms", std::move(times));
  out.set("unclean_exits", unclean_exits);
  out.set("agents", day_texts(agents));
  out.set("agents_open", agents_open);
  out.set("agents_working", agents_working);
  out.set("spaces", spaces);
  out.set("tabs", tabs);
  out.set("terminals", terminals);
  out.set("layouts", day_texts(layouts));
  out.set("mods", day_texts(mods));
  out.set("commands", day_texts(commands));
  out.set("theme_custom", theme_custom);
  out.set("core", day_optional(core));
  out.set("welcome", day_optional(welcome));
  json::Value counts = json::Value::object();
  for (const auto& [name, n] : events) counts.set(name, n);
  out.set("events", std::move(counts));
  return json::to_string(out);
}

std::optional<Day> Day::parse(std::string_view text) {
  std::expected<json::Value, json::ParseError> value = json::parse(text);
  // Repeated keys have to be caught before the loop, which would otherwise let the later value
  // overwrite the earlier one.
  if (!value || !value->is_object() || json::duplicate_field(*value)) return std::nullopt;
  Day out;
  for (const json::Member& member : *value->as_object()) {
    const std::string& key = member.key;
    const json::Value& v = member.value;
    // Starts as true so that a key matching no branch passes as ignored.
    bool read = true;
    if (key == "day") read = day_read(v, out.day);
    else if (key == "open_secs") read = day_read(v, out.open_secs);
    else if (key == "foreground_secs") read = day_read(v, out.foreground_secs);
    else if (key == "startups") read = day_read(v, out.startups);
    else if (key == "startup_ms") read = day_read(v, out.startup_ms);
    else if (key == "unclean_exits") read = day_read(v, out.unclean_exits);
    else if (key == "agents") read = day_read(v, out.agents);
    else if (key == "agents_open") read = day_read(v, out.agents_open);
    else if (key == "agents_working") read = day_read(v, out.agents_working);
    else if (key == "spaces") read = day_read(v, out.spaces);
    else if (key == "tabs") read = day_read(v, out.tabs);
    else if (key == "terminals") read = day_read(v, out.terminals);
    else if (key == "layouts") read = day_read(v, out.layouts);
    else if (key == "mods") read = day_read(v, out.mods);
    else if (key == "commands") read = day_read(v, out.commands);
    else if (key == "theme_custom") read = day_read(v, out.theme_custom);
    else if (key == "core") read = day_read(v, out.core);
    else if (key == "welcome") read = day_read(v, out.welcome);
    else if (key == "events") read = day_read(v, out.events);
    if (!read) return std::nullopt;
  }
  return out;
}

std::string date_of_day(int64_t day_number) {
  // Days to the proleptic Gregorian calendar, by eras of 400 years.
  const int64_t z = day_number + 719468;
  // C++ division rounds towards zero, so a negative count is shifted first to round down: -1 gives
  // era -1, not 0. That keeps doe within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // The year runs from 1 March here, which puts the leap day at its very end, where it shifts no
  // other month.
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Day number 0 traced: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, so d is 1, m is 1
  // and y is 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

// The division drops the time of day: 86'399 is still 1970-01-01, and 86'400 is 1970-01-02.
std::string utc_date(int64_t unix_seconds) { return date_of_day(unix_seconds > 0 ? unix_seconds / 86'400 : 0); }

}  // namespace mirvo_app::telemetry
