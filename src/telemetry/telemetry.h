// Daily usage reports, the front: the process-wide switch, the environment variables that turn
// reporting off for one run, the bounded queue that carries usage events from any thread to the
// worker thread "telemetry", and the status that worker last published.
//
// Producers never block, never fail and never tell their caller anything: with reporting off,
// before `start`, or with the queue full, the event is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/json.h"

namespace mirvo_app::telemetry {

// The window's state at one moment.
struct Observation {
  // One entry per agent terminal: the program it runs as the window knows it, or none.
  std::vector<std::optional<std::string>> agent_programs;
  uint64_t working_agents = 0;
  uint64_t space_count = 0;
  uint64_t tab_count = 0;  // over all spaces
  uint64_t terminal_count = 0;
  std::string layout_name;
  std::vector<std::string> visible_mods;
  std::string theme_name;
  std::optional<std::string> welcome_state;  // the shared value "frame.welcomed" when it is a text
  bool window_active = false;
};

// One usage event. Names are texts that live for the whole process.
struct Event {
  struct Command {
    std::string_view name;  // as the command table spells it
  };
  struct Count {
    std::string_view name;
  };
  struct WindowOpen {
    uint64_t ms = 0;  // from the start-up instant to the main window's creation
  };
  struct Setting {};
  struct Quit {};
  struct Observe {
    Observation observation;
  };
  std::variant<Command, Count, WindowOpen, Setting, Quit, Observe> what;
};

// What the queue carries: the switch's epoch when the event was sent, and the event.
using Message = std::pair<uint64_t, Event>;

// Room in the queue; what comes while it is full is dropped.
inline constexpr size_t queue_capacity = 512;

// Creates the queue and starts the thread "telemetry" with the person's setting. Only the first
// call does anything.
void start(bool setting);

// Notes this instant as the application's start; only the first call counts.
void note_start_time();

// The producers.
void count(std::string_view name);    // "core_lost", "core_update_ok", ...
void command(std::string_view name);  // a command of the command table
void window_open();                   // the time since the start, in whole milliseconds
void set_setting(bool on);            // the person's setting, at every re-read of settings.json
void observe(Observation observation);
void quit();

// Reporting is on: the setting is on and no environment variable turns it off.
bool on();

// Why the environment turns reporting off: "DO_NOT_TRACK", "MIRVO_TELEMETRY" or "CI"; none when
// it does not. `read_env_off` reads the variables now; `env_off` reads them once per process.
std::optional<std::string_view> read_env_off();
std::optional<std::string_view> env_off();

// A copy of the status object the worker published last; null before its first publication.
support::json::Value status();

}  // namespace mirvo_app::telemetry
