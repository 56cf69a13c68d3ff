// Structured log events: a level, a target (the module path of the code that logs, such as
// "mirvo_app::mrc"), a message and optional named fields. Which events are written is decided by
// a filter of directives, read from MIRVO_APP_LOG at start:
//   "warn,mirvo_app=info,rizi_vivuz=info"   a bare level is the default; target=level sets a
//   module and everything below it ("mirvo_app" covers "mirvo_app::mrc"); the longest matching
//   target wins; "off" silences.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace support::log {

enum class Level : uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);  // "ERROR", "WARN", ...

struct Directive {
  std::string target;  // empty: the default
  Level level;
};

class Filter {
 public:
  // Unknown levels and empty directives are passed over; the problems are returned as text so
  // the caller can report them once logging is up.
  static Filter parse(std::string_view spec, std::vector<std::string>* problems = nullptr);

  Level level_for(std::string_view target) const;
  bool enabled(Level level, std::string_view target) const { return level != Level::Off && level <= level_for(target); }
  // The most verbose level any directive allows: a quick test before matching targets.
  Level max_level() const { return max_; }
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;  // longest target first
  Level default_ = Level::Error;
  Level max_ = Level::Error;
};

inline constexpr std::string_view default_filter = "warn,mirvo_app=info,rizi_vivuz=info";

// Installs the filter from MIRVO_APP_LOG (or the default when unset or empty) and reports
// problems in it as warnings.
void init_from_env();
void set_filter(Filter filter);

// Where events go; standard error unless a test or the application redirects them.
// The sink receives whole lines, without the final line break.
using Sink = void (*)(void* context, Level level, std::string_view line);
void set_sink(Sink sink, void* context);

bool enabled(Level level, std::string_view target);

struct Field {
  std::string_view name;
  std::string value;
};

// Where events go as values, in place of the line sink: for a host that writes lines of its own
// form. Called from any thread, one event at a time.
using EventSink = void (*)(void* context, Level level, std::string_view target, std::string_view message,
                           std::span<const Field> fields);
void set_event_sink(EventSink sink, void* context);

// Writes one event: "<time> <LEVEL> <target>: <message> name=value ...".
void emit(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

// Notes a step of the process's start at debug level under the target "startup", with the
// milliseconds since the process began: MIRVO_APP_LOG=startup=debug prints the timeline.
void startup_step(std::string_view step);

}  // namespace support::log

// MIRVO_LOG(level, target, "format {}", args...): formats only when the event is wanted.
#define MIRVO_LOG(level, target, ...)                                                \
  do {                                                                               \
    if (::support::log::enabled((level), (target)))                                  \
      ::support::log::emit((level), (target), ::fmt::format(__VA_ARGS__));          \
  } while (0)
#define MIRVO_ERROR(target, ...) MIRVO_LOG(::support::log::Level::Error, target, __VA_ARGS__)
#define MIRVO_WARN(target, ...) MIRVO_LOG(::support::log::Level::Warn, target, __VA_ARGS__)
#define MIRVO_INFO(target, ...) MIRVO_LOG(::support::log::Level::Info, target, __VA_ARGS__)
#define MIRVO_DEBUG(target, ...) MIRVO_LOG(::support::log::Level::Debug, target, __VA_ARGS__)
#define MIRVO_TRACE(target, ...) MIRVO_LOG(::support::log::Level::Trace, target, __VA_ARGS__)
