/*
 * Marks program entries with whether their program is installed, asking about all the names of a
 * request in one probe. A request takes the first word of each entry's command line, looks for a
 * remembered answer for the same machine and names, and probes only when there is none. The
 * answers live in one process-wide map, reached only under its mutex.
 */
#include "src/mods/known_agents.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "src/programs/programs.h"
#include "support/channel.h"

namespace mirvo_app::mods {

namespace json = support::json;

namespace {

// An answer is used while at most this many whole seconds old.
constexpr int64_t known_agents_fresh_s = 59;

struct SeenProbe {
  int64_t at_ms = 0;
  std::vector<std::string> names;
  std::vector<std::string> installed;
};

// Never locked while probing: two requests at once may both probe, and the later answer stays.
std::mutex SEEN_mutex;
// Allocated once and not freed, so a worker still running while the process exits finds it intact.
// Hold SEEN_mutex for as long as the reference is used.
std::map<std::optional<std::string>, SeenProbe>& SEEN() {
  static auto* seen = new std::map<std::optional<std::string>, SeenProbe>();  // used from worker threads
  return *seen;
}

// Gives nothing for an entry that is no object, or whose `run` is missing, no array, empty or does
// not start with a text.
std::optional<std::string> known_agents_probe_name(const json::Value& entry) {
  const json::Value* run = entry.is_object() ? entry.find("run") : nullptr;
  const json::Value::Array* words = run ? run->as_array() : nullptr;
  if (!words || words->empty() || !words->front().is_string()) return std::nullopt;
  return *words->front().as_string();
}

}  // namespace

json::Value known_agents(const std::optional<std::string>& machine, std::vector<json::Value> entries, int64_t now_ms) {
  if (now_ms < 0) now_ms = support::monotonic_ns() / 1'000'000;
  std::vector<std::string> names;
  for (const json::Value& entry : entries)
    if (std::optional<std::string> name = known_agents_probe_name(entry)) names.push_back(std::move(*name));

  std::optional<std::vector<std::string>> installed;
  {
    std::lock_guard lock(SEEN_mutex);
    auto seen = SEEN().find(machine);
    // Ages count in whole seconds: 59,999 ms gives 59 and is still used, 60,000 ms gives 60 and is
    // not. The names must match in order and repeats too. An answer dated after `now_ms` is
    // refused, as its negative age would pass the first test.
    if (seen != SEEN().end() && (now_ms - seen->second.at_ms) / 1000 <= known_agents_fresh_s &&
        now_ms >= seen->second.at_ms && seen->second.names == names)
      installed = seen->second.installed;
  }
  if (!installed) {
    installed = programs::installed(names, machine ? std::optional<std::string_view>(*machine) : std::nullopt);
    std::lock_guard lock(SEEN_mutex);
    // Dated with the time from before the probe, so the time the probe took counts towards the
    // answer's age.
    SEEN().insert_or_assign(machine, SeenProbe{now_ms, names, *installed});
  }

  json::Value out = json::Value::array();
  for (json::Value& entry : entries) {
    if (entry.is_object()) {
      const std::optional<std::string> name = known_agents_probe_name(entry);
      // An object without a usable program name is marked false; an entry that is no object is
      // passed on unmarked.
      entry.set("installed", name && std::ranges::find(*installed, *name) != installed->end());
    }
    out.push_back(std::move(entry));
  }
  return out;
}

void forget_known_agents() {
  std::lock_guard lock(SEEN_mutex);
  SEEN().clear();
}

}  // namespace mirvo_app::mods
