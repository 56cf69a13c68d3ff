// One terminal the core runs: its program on a pseudo-terminal, what the core knows of it (its
// record), the views attached to it and the flow of bytes both ways.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/emulator.h"
#include "core/foreground.h"
#include "core/program_status.h"
#include "support/json.h"

namespace mirvo_core {

// The cell size in pixels display facts give ({"cell": [w, h]}), or 0 x 0.
CellPixels display_cell(const support::json::Value& display);

// One attached view: a stream channel of one connection.
struct View {
  uint64_t connection = 0;
  uint32_t channel = 0;
  int64_t credit = 0;  // output bytes that may still be sent before the view acknowledges some
  uint16_t cols = 0;   // the size this view asked for; 0 when it did not say
  uint16_t rows = 0;
  uint32_t history = 0;  // lines of scrollback its replays hold
  bool focused = false;
  support::json::Value display;  // the view's display facts

  // A replay waiting for room on the connection (from `owed_sent` on); live output follows it.
  std::string owed;
  size_t owed_sent = 0;
  // The view held the terminal up without reading: it gets no output until it acknowledges
  // again, and then a replay of the screen instead of what it missed.
  bool behind = false;
  int64_t acked_ms = 0;      // its last acknowledgement (or its attach), monotonic
  uint64_t sent_mark = 0;    // the connection's queued-byte count after this view's last bytes
  int64_t delivered_ms = 0;  // when all of them were seen written to the socket; 0: not yet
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
  // The largest grid: more than any screen shows, and small enough that one client cannot make
  // the server allocate without end.
  static constexpr uint32_t max_cols = 4096;
  static constexpr uint32_t max_rows = 4096;
  static constexpr uint64_t max_cells = uint64_t(1) << 22;
  // Labels: how many one terminal holds, and the bytes of each key and value.
  static constexpr size_t max_labels = 64;
  static constexpr size_t max_label_key = 256;
  static constexpr size_t max_label_value = 4096;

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

  // The record clients see. Members in a fixed order.
  support::json::Value record() const;
  support::json::Value end_json() const;  // {"reason","exit_code","signal","finished_ms"}
  support::json::Value status_json() const;  // {"status","records","reported"}
  support::json::Value size_json() const;    // {"cols","rows"}
  std::string title_text() const;
  CellPixels cell() const { return display_cell(display); }

  // Takes one validated status report into `status`, `records`, `reported` and `turn`.
  // True when the turn moved on.
  bool take_report(const program_status::Report& report, int64_t now_ms);
};

// Whether a grid of `cols` × `rows` is within the bounds above (and not empty).
bool size_allowed(uint64_t cols, uint64_t rows);
// The nearest grid within the bounds: columns and rows cut to their maximum, then rows cut until
// the cells fit.
std::pair<uint16_t, uint16_t> clamp_size(uint16_t cols, uint16_t rows);

// Milliseconds of the wall clock since the Unix epoch.
int64_t wall_ms();
// Milliseconds of the monotonic clock.
int64_t steady_ms();

}  // namespace mirvo_core
