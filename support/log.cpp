/*
 * Parses a filter text into directives, decides which events pass, and turns each event into a
 * line for a sink or standard error. Callers ask enabled() before emit(), because emit() writes
 * whatever it is given without looking at the filter. One State holds the settings under two
 * locks: the shared one guards the filter, write_mutex guards both sinks. An event is delivered
 * while write_mutex is held, so events arrive one at a time, and a sink that logs or changes a
 * sink itself would deadlock.
 */
#include "support/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace support::log {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Off: return "OFF";
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

namespace {

// The whole text must match a name, in any ASCII case; on failure `out` is left as it was.
bool parse_level(std::string_view text, Level& out) {
  static constexpr std::pair<std::string_view, Level> names[] = {
      {"off", Level::Off},   {"error", Level::Error}, {"warn", Level::Warn},
      {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace},
  };
  for (auto [name, level] : names) {
    if (text.size() != name.size()) continue;
    // Only the text's letters are lowered, so the names in the table must stay in lower case.
    if (std::equal(text.begin(), text.end(), name.begin(),
                   [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; })) {
      out = level;
      return true;
    }
  }
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "mirvo_app" covers "mirvo_app" and "mirvo_app::x", not "mirvo_apple".
bool covers(std::string_view directive, std::string_view target) {
  if (!target.starts_with(directive)) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

}  // namespace

Filter Filter::parse(std::string_view spec, std::vector<std::string>* problems) {
  Filter f;
  bool have_default = false;
  while (!spec.empty()) {
    size_t comma = spec.find(',');
    std::string_view item = trim(spec.substr(0, comma));
    // Without a further comma the rest becomes empty, which ends the loop after this item.
    spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    Level level;
    // A lone word is tried as a level first, so a word that is no level becomes a target and adds
    // nothing to `problems`.
    if (eq == std::string_view::npos) {
      if (parse_level(item, level)) {
        f.default_ = level;
        have_default = true;
      } else {
        f.directives_.push_back({std::string(item), Level::Trace});  // a bare target: everything
      }
      continue;
    }
    std::string_view target = trim(item.substr(0, eq));
    std::string_view level_text = trim(item.substr(eq + 1));
    if (!parse_level(level_text, level)) {
      if (problems) problems->push_back("unknown log level `" + std::string(level_text) + "` in `" + std::string(item) + "`");
      continue;
    }
    if (target.empty()) {
      f.default_ = level;
      have_default = true;
    } else {
      f.directives_.push_back({std::string(target), level});
    }
  }
  // With no default given, "mirvo_app=debug" silences every other target, while a text that yields
  // no directives at all still lets errors through.
  if (!have_default && f.directives_.empty()) f.default_ = Level::Error;
  else if (!have_default) f.default_ = Level::Off;
  // Longest target first, so the most specific directive is found first; among equal targets
  // the later one wins (stable sort keeps order, we search from the back of each run).
  std::stable_sort(f.directives_.begin(), f.directives_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  // The maximum has to cover the default and every directive, because enabled() refuses on it
  // before any target is matched. "warn,mirvo_app=info" gives Info.
  f.max_ = f.default_;
  for (const auto& d : f.directives_) f.max_ = std::max(f.max_, d.level);
  return f;
}

Level Filter::level_for(std::string_view target) const {
  const Directive* found = nullptr;
  for (const auto& d : directives_) {
    // Directives run from longest to shortest, so nothing after the first shorter one can be more
    // specific. For "mirvo_app::mrc", a directive of that name is taken and the search stops at
    // "mirvo_app".
    if (found && d.target.size() < found->target.size()) break;
    if (covers(d.target, target)) found = &d;  // later equal-length matches override
  }
  return found ? found->level : default_;
}

namespace {

struct State {
  std::shared_mutex mutex;
  Filter filter = Filter::parse(default_filter);
  Sink sink = nullptr;
  void* sink_context = nullptr;
  EventSink event_sink = nullptr;
  void* event_sink_context = nullptr;
  std::mutex write_mutex;
};

State& state() {
  static State* s = new State();  // never destroyed: events may come from threads at exit
  return *s;
}

// A copy of the filter's maximum that can be read without a lock. It starts at Info, the maximum
// of default_filter, so it agrees with State before set_filter() is called.
std::atomic<uint8_t> g_max_level{static_cast<uint8_t>(Level::Info)};

// Text and line break share one buffer, so they normally go out in a single write; the loop
// carries on after a partial one.
void write_stderr(std::string_view line) {
  std::string buf(line);
  buf.push_back('\n');
  const char* p = buf.data();
  size_t left = buf.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void set_filter(Filter filter) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // Stored under the lock so that two concurrent calls cannot leave one filter's maximum beside
  // the other's directives. Relaxed order is enough, as the filter itself is read under the mutex.
  g_max_level.store(static_cast<uint8_t>(filter.max_level()), std::memory_order_relaxed);
  s.filter = std::move(filter);
}

void init_from_env() {
  const char* env = std::getenv("MIRVO_APP_LOG");
  std::string_view spec = env && *env ? std::string_view(env) : default_filter;
  std::vector<std::string> problems;
  set_filter(Filter::parse(spec, &problems));
  // Calls emit() directly, so these warnings appear even when the new filter would hide them.
  for (const auto& p : problems) emit(Level::Warn, "mirvo_app::log", "MIRVO_APP_LOG: " + p);
}

void set_sink(Sink sink, void* context) {
  State& s = state();
  std::lock_guard lock(s.write_mutex);
  s.sink = sink;
  s.sink_context = context;
}

bool enabled(Level level, std::string_view target) {
  // Most unwanted events end here without touching the lock. Level::Off passes this test and is
  // refused by Filter::enabled().
  if (static_cast<uint8_t>(level) > g_max_level.load(std::memory_order_relaxed)) return false;
  State& s = state();
  std::shared_lock lock(s.mutex);
  return s.filter.enabled(level, target);
}

void set_event_sink(EventSink sink, void* context) {
  State& s = state();
  std::lock_guard lock(s.write_mutex);
  s.event_sink = sink;
  s.event_sink_context = context;
}

void emit(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  State& events = state();
  {
    // This lock must end with the block: the line path below locks the same mutex again, and
    // std::mutex is not recursive.
    std::lock_guard lock(events.write_mutex);
    if (events.event_sink) {
      events.event_sink(events.event_sink_context, level, target, message, std::span(fields.begin(), fields.size()));
      return;
    }
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  // tm counts years from 1900 and months from 0. The nanoseconds are cut to milliseconds: 45678901
  // is written as 045.
  std::string line = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} {}: {}", parts.tm_year + 1900,
                                 parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                                 now.tv_nsec / 1000000, level_name(level), target, message);
  for (const Field& f : fields) {
    line.push_back(' ');
    line += f.name;
    line.push_back('=');
    // Values that would blur where a field ends are quoted and escaped: `a b` becomes name="a b",
    // and an empty value name="".
    bool quote = f.value.empty() || f.value.find_first_of(" \t\"=") != std::string::npos;
    if (quote) line += fmt::format("{:?}", f.value);
    else line += f.value;
  }
  State& s = state();
  std::lock_guard lock(s.write_mutex);
  if (s.sink) s.sink(s.sink_context, level, line);
  else write_stderr(line);
}

namespace {

// Milliseconds since the kernel started this process, on the boot clock it counts in (ticks of
// 1/100 s): the time before main, while the libraries load, counts too.
double log_ms_since_process_start() {
  // Worked out once, on the first call; -1 marks a failed read, after which every call returns 0.
  static const double started_ms = [] {
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat) return -1.0;
    // Zeroed and filled to one byte short, so the text always ends in a null. The last parenthesis
    // is looked for because the command name may contain some itself.
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // The fields after the command's closing parenthesis; the start time is the 20th of them.
    const char* at = std::strrchr(text, ')');
    unsigned long long ticks = 0;
    if (n == 0 || !at || std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                                     &ticks) != 1)
      return -1.0;
    return double(ticks) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
  }();
  if (started_ms < 0) return 0;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - started_ms;
}

}  // namespace

void startup_step(std::string_view step) {
  if (!enabled(Level::Debug, "startup")) return;
  emit(Level::Debug, "startup", fmt::format("{:.0f} ms: {}", log_ms_since_process_start(), step));
}

}  // namespace support::log
