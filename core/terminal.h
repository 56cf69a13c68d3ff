// One terminal the core runs: its program on a pseudo-terminal, what the core knows of it (its
// record), the views attached to it and the flow of bytes both ways.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/emulator.h"
#include "core/foreground.h"
#include "core/program_status.h"
#include "support/json.h"

namespace mirvo_core {

// One attached view: a stream channel of one connection.
struct View {
  uint64_t connection = 0;
  uint32_t channel = 0;
  int64_t credit = 0;  // output bytes that may still be sent before the view acknowledges some
  uint16_t cols = 0;   // the size this view asked for; 0 when it did not say
  uint16_t rows = 0;
  bool focused = false;
  support::json::Value display;  // the view's display facts
};

struct Terminal {
  // Output bytes a view may hold unacknowledged: past it, the terminal is not read until the
  // view catches up.
  static constexpr int64_t window = int64_t(1) << 20;
  // Input waiting for the program beyond this is dropped.
  static constexpr size_t max_pending_input = size_t(8) << 20;
  // How long a program that ended may leave its terminal talking (something it started still
  // writes) before the terminal is ended anyway.
  static constexpr int64_t give_up_ms = 10'000;
  // Status records kept per terminal (one per reported `id`).
  static constexpr size_t max_records = 16;

  enum class State : uint8_t { Live, Finished };

  uint64_t serial = 0;  // creation order
  std::string address;
  State state = State::Live;

  // The program
  pid_t pid = -1;
  int master = -1;
  std::vector<std::string> argv;
  std::string cwd;
  std::string name;    // given by the starter; empty: none
  std::string parent;  // the terminal whose program started this one; empty: none

  // What clients set
  support::json::Value labels = support::json::Value::object();
  bool keep = false;
  uint16_t cols = 80;
  uint16_t rows = 24;
  support::json::Value display;  // the display facts that decide the pixel size

  // What the program reports
  support::json::Value status;                                     // the latest report, or null
  support::json::Value records = support::json::Value::array();    // latest report per id
  std::optional<int64_t> reported_ms;
  uint64_t turn = 0;
  std::optional<Foreground> foreground;
  std::unique_ptr<Emulator> emulator;
  std::string published_title;  // the title the last "title" event carried

  int64_t created_ms = 0;

  // The end
  bool reaped = false;       // the program was waited for
  int wait_status = 0;
  bool drained = false;      // the pseudo-terminal reported its end (every writer gone)
  bool kill_asked = false;   // terminal.kill
  std::string reason;        // "exited", "killed", "finished"
  std::optional<int> exit_code;
  std::optional<int> signal;
  int64_t finished_ms = 0;

  // Flow
  std::vector<View> views;
  size_t active_view = 0;    // index into views whose size and automatic input count
  std::string pending_input;
  bool reading = false;      // the master is watched for output
  bool writing = false;      // the master is watched for room to write input

  // When something is due (monotonic milliseconds; 0: nothing)
  int64_t probe_at = 0;      // look at the foreground process
  int64_t kill_at = 0;       // the hang-up grace is over: kill outright
  int64_t give_up_at = 0;    // the program ended but its terminal keeps talking: finish anyway
  int64_t remove_at = 0;     // a finished terminal leaves the list

  View* view(uint64_t connection, uint32_t channel);
  // The smallest credit among the views (the window when there are none).
  int64_t min_credit() const;

  // The record clients see. Members in a fixed order.
  support::json::Value record() const;
  support::json::Value end_json() const;  // {"reason","exit_code","signal","finished_ms"}
  support::json::Value status_json() const;  // {"status","records","reported"}
  support::json::Value size_json() const;    // {"cols","rows"}
  std::string title_text() const;

  // Takes one validated status report into `status`, `records`, `reported` and `turn`.
  // True when the turn moved on.
  bool take_report(const program_status::Report& report, int64_t now_ms);
};

// Milliseconds of the wall clock since the Unix epoch.
int64_t wall_ms();
// Milliseconds of the monotonic clock.
int64_t steady_ms();

}  // namespace mirvo_core
