/*
 * Condenses a day's counters into the usage report. Durations, start-up times and most counts
 * become labels from the bucket tables, versions are held to a strict pattern, and key bindings
 * shrink to one flag. Day::report puts the parts together and looks at the home folder while it
 * runs, so its result depends on the files there as well as on the day. The choice of a service's
 * address stands apart from this.
 */
#include "src/telemetry/report.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "src/build_info/build_info.h"
#include "src/keys/keys.h"
#include "src/mods/install.h"
#include "src/mods/shipped.h"
#include "src/persist/persist.h"
#include "src/settings/text.h"
#include "src/telemetry/day.h"

namespace mirvo_app::telemetry {

namespace {

namespace json = support::json;

bool report_digits(std::string_view text) {
  return !text.empty() && text.size() <= 4 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool report_main_part(std::string_view text) {
  for (int piece = 0; piece < 3; ++piece) {
    const size_t dot = text.find('.');
    if ((dot == std::string_view::npos) != (piece == 2)) return false;
    if (!report_digits(text.substr(0, dot))) return false;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return true;
}

// Takes a known label, alone or with one number after a dot: "beta" and "rc.1" pass, while "rc1",
// "rc." and "rc.1.2" do not.
bool report_pre_release(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view label = text.substr(0, dot);
  if (label != "rc" && label != "beta" && label != "alpha" && label != "preview") return false;
  return dot == std::string_view::npos || report_digits(text.substr(dot + 1));
}

json::Value report_texts(const std::set<std::string>& texts) {
  json::Value out = json::Value::array();
  for (const std::string& text : texts) out.push_back(text);
  return out;
}

// keys.json differs from the shipped bindings (a file that does not parse does); false when it
// cannot be read.
bool report_custom_keys(const std::string& home) {
  auto text = persist::read_text_file(home + "/keys.json");
  if (!text) return false;
  auto value = json::parse(*text);
  if (!value) return true;
  // Parsed values are compared, not texts, so a file that differs from the shipped bindings in
  // spacing alone does not count as custom.
  return *value != json::parse(keys::default_text()).value_or(json::Value());
}

}  // namespace

// The result is either "other" or a text that matched the whole pattern, so free text never gets
// into the report. "mrc v1.2.3-rc.1" becomes "1.2.3-rc.1".
std::string version(std::string_view text) {
  text = settings::trim_blanks(text);
  while (text.starts_with("mrc ")) text.remove_prefix(4);
  while (text.starts_with('v')) text.remove_prefix(1);
  const size_t dash = text.find('-');
  if (!report_main_part(text.substr(0, dash))) return "other";
  if (dash != std::string_view::npos && !report_pre_release(text.substr(dash + 1))) return "other";
  return std::string(text);
}

// A variable that is set and not empty decides alone: its value is returned without the path
// added, and an unacceptable one gives nothing instead of falling back to the service.
std::optional<std::string> service_address(const char* variable, std::string_view service, std::string_view path) {
  if (const char* value = std::getenv(variable); value && *value) {
    std::string given(value);
    // With no colon the whole value is taken as the scheme and fails the test below. Only this
    // copy is lowered, so a scheme in capitals is accepted and returned as it was written.
    std::string scheme = given.substr(0, given.find(':'));
    for (char& c : scheme)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((scheme != "http" && scheme != "https") || !given.substr(scheme.size()).starts_with("://")) return std::nullopt;
    return given;
  }
  while (service.ends_with('/')) service.remove_suffix(1);
  // The path is appended as it stands; with the service's trailing slashes gone, the separating
  // slash has to come from the path.
  return std::string(service) + std::string(path);
}

namespace {

// The label of the first bound the value is under; the last label for anything larger.
struct ReportBucket {
  uint64_t under;
  std::string_view label;
};
// The first match wins, so a table must list its bounds in rising order.
std::string_view report_bucket(uint64_t value, std::span<const ReportBucket> table, std::string_view rest) {
  for (const ReportBucket& bucket : table)
    if (value < bucket.under) return bucket.label;
  return rest;
}

// Bounds are exclusive: 899 seconds is "<15m" and 900 is already "15m-1h". Anything under a minute
// is "0".
constexpr ReportBucket report_durations[] = {{60, "0"}, {900, "<15m"}, {3'600, "15m-1h"}, {14'400, "1-4h"}, {28'800, "4-8h"}};
constexpr ReportBucket report_startups[] = {{500, "<0.5s"}, {1'000, "0.5-1s"}, {2'000, "1-2s"}, {5'000, "2-5s"}};
// The first two rows hold one value each, so 0 and 1 keep their own labels; 5 falls in "2-5" and
// 21 passes the table to get "21+".
constexpr ReportBucket report_counts[] = {{1, "0"}, {2, "1"}, {6, "2-5"}, {21, "6-20"}};

}  // namespace

std::string_view duration_bucket(uint64_t seconds) { return report_bucket(seconds, report_durations, "8h+"); }

std::string_view startup_bucket(uint64_t ms) { return report_bucket(ms, report_startups, "5s+"); }

std::string_view count_bucket(uint64_t count) { return report_bucket(count, report_counts, "21+"); }

// Sorts a copy, leaving the caller's order alone. With an even number of values it takes the
// higher of the middle two: 100, 200, 300, 400 gives 300.
uint64_t upper_median(std::span<const uint64_t> values) {
  std::vector<uint64_t> sorted(values.begin(), values.end());
  std::ranges::sort(sorted);
  return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}

json::Value Day::report(std::string_view install_id, const std::string& home) const {
  json::Value app = json::Value::object();
  app.set("version", version(build_info::version()));
  app.set("os", build_info::os());
  app.set("arch", build_info::arch());
  app.set("channel", "stable");
  json::Value core_object = json::Value::object();
  // An unknown core version is null, while a known one that does not fit the pattern is "other".
  core_object.set("version", core ? json::Value(version(*core)) : json::Value());
  json::Value usage = json::Value::object();
  usage.set("open", duration_bucket(open_secs));
  usage.set("foreground", duration_bucket(foreground_secs));
  usage.set("startups", std::min<uint32_t>(startups, 99));
  // Emptiness is tested first because the median of no values is 0, which would be reported as
  // "<0.5s".
  usage.set("startup", startup_ms.empty() ? json::Value() : json::Value(startup_bucket(upper_median(startup_ms))));
  usage.set("unclean_exits", std::min<uint32_t>(unclean_exits, 99));

  // Untouched mods are listed by name; edited ones and the user's own go in only as numbers.
  const mods::ModKinds kinds = mods::kinds_in(home, mods, mods::shipped_mods());
  json::Value mod_counts = json::Value::object();
  json::Value builtin = json::Value::array();
  for (const std::string& name : kinds.untouched) builtin.push_back(name);
  mod_counts.set("builtin", std::move(builtin));
  mod_counts.set("builtin_edited", static_cast<uint64_t>(kinds.edited));
  mod_counts.set("custom", static_cast<uint64_t>(kinds.own));
  json::Value custom = json::Value::object();
  custom.set("keys", report_custom_keys(home));
  custom.set("theme", theme_custom);
  json::Value counts = json::Value::object();
  for (const auto& [name, n] : events) counts.set(name, n);

  json::Value out = json::Value::object();
  out.set("v", 1);
  out.set("install", install_id);
  out.set("day", day);
  out.set("app", std::move(app));
  out.set("core", std::move(core_object));
  out.set("usage", std::move(usage));
  out.set("agents", report_texts(agents));
  out.set("agents_open", count_bucket(agents_open));
  out.set("agents_working", count_bucket(agents_working));
  out.set("spaces", count_bucket(spaces));
  out.set("tabs", count_bucket(tabs));
  out.set("terminals", count_bucket(terminals));
  out.set("layouts", report_texts(layouts));
  out.set("mods", std::move(mod_counts));
  out.set("commands", report_texts(commands));
  out.set("custom", std::move(custom));
  // An absent text becomes "none" here, unlike the null that today.json stores.
  out.set("welcome", welcome ? *welcome : std::string("none"));
  out.set("events", std::move(counts));
  return out;
}

}  // namespace mirvo_app::telemetry
