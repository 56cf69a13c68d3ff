// The frame journal: a flight recorder of the UI thread. A fixed ring of entries in memory tells
// afterwards which frames were requested, drawn, presented or skipped, which tasks, inputs and
// action handlers ran and for how long, when the thread went idle, when windows became dirty,
// hidden or closed, and when the machine slept or woke. It also decides which profiler samples
// count: none taken while the machine sleeps, across a suspend, or of a hidden window.
//
// One writer per thread, installed on the UI thread at start-up; every writer operation below
// does nothing on a thread without one. Entries carry sequence numbers, so a reader on another
// thread can copy them without ever stopping the writer: both claim a slot by compare-and-swap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "zoda/profiler/timings.h"

namespace zoda::app {
class App;
}

namespace zoda::profiler::journal {

using timings::WindowId;

// The calling thread's count of work items sent to the main thread by schedulers built on it
// (FOREGROUND_RUNNABLES); the frame journal reads the main thread's.
std::shared_ptr<std::atomic<uint64_t>> foreground_runnables();

inline constexpr size_t UI_JOURNAL_SLOTS = 30'840;
inline constexpr uint64_t UI_JOURNAL_OVERFLOW_LIMIT = 64;

// Why a requested frame was not drawn.
enum class NotDrawnReason : uint8_t { NothingToDraw = 0, MinimumInterval = 1, ThermalThrottle = 2 };

struct FrameNotDrawn {
  Instant at;
  WindowId window_id;
  NotDrawnReason reason = NotDrawnReason::NothingToDraw;
};
struct TurnIdle {
  Instant at;
};
struct PowerBoundary {
  Instant at;
};
struct ActionRun {
  std::string_view name;  // static text
  Instant start;
  Instant end;
};
struct InputRun {
  Instant start;
  Instant end;
  std::string_view kind;  // static text such as "mouse_move"
  bool invalidated = false;
};
// Short task runs folded into one entry.
struct FoldedPolls {
  uint64_t count = 0;
  Duration total;
  Instant first_start;
  Instant last_end;
};
// The sub-kinds of a timing entry, in their numbered order; a present here had no frame.
using Timing = std::variant<TaskTiming, ActionRun, InputRun, FrameTiming, PresentTiming, FoldedPolls>;
struct FramePresented {
  FrameTiming frame;
  PresentTiming present;
};
enum class WindowEventKind : uint32_t { FramePending = 0, Closed = 1 };
struct WindowEvent {
  WindowEventKind event = WindowEventKind::FramePending;
  WindowId window_id;
  Instant at;
};
struct FrameRequested {
  Instant at;
  std::optional<Instant> target;
  WindowId window_id;
  bool from_frame_source = false;
};
struct ReentrantDrawRequest {
  WindowId window_id;
  Instant at;
};
// The kinds, in their numbered order.
using JournalEntry = std::variant<FrameNotDrawn, TurnIdle, PowerBoundary, Timing, FramePresented, WindowEvent,
                                  FrameRequested, ReentrantDrawRequest>;

inline constexpr uint64_t SLOT_BUSY = uint64_t{1} << 63;

struct JournalSlot {
  std::atomic<uint64_t> state{0};  // 0 free; SLOT_BUSY while written or copied
  uint64_t seq = 0;
  JournalEntry entry;
};

class JournalPublisher;

// The ring, shared by the writer and any reader.
class ForegroundJournal {
 public:
  // A ring of max(slots, 1) free slots and the publisher that writes it, which keeps at most
  // `overflow_limit` entries waiting for busy slots.
  static std::pair<std::shared_ptr<ForegroundJournal>, JournalPublisher> create(size_t slots,
                                                                               uint64_t overflow_limit);
  explicit ForegroundJournal(size_t slots);

  size_t slot_count() const { return slot_count_; }
  // One past the highest sequence number completely written (or given up).
  std::atomic<uint64_t> published{0};
  // One past the highest sequence number handed out.
  std::atomic<uint64_t> written{0};

  ~ForegroundJournal();
  ForegroundJournal(const ForegroundJournal&) = delete;
  ForegroundJournal& operator=(const ForegroundJournal&) = delete;

  // Claims the slot for writing or copying; false while someone else holds it.
  bool try_claim(size_t index) {
    uint64_t free = 0;
    return slot(index).state.compare_exchange_strong(free, SLOT_BUSY, std::memory_order_acquire,
                                                     std::memory_order_relaxed);
  }
  void release(size_t index) { slot(index).state.store(0, std::memory_order_release); }
  JournalSlot& slot(size_t index);

  // A reader's copy of entry `seq`, claimed as the writer claims it: absent when the slot is
  // busy, holds another entry (overwritten or not yet written) or was never written.
  std::optional<JournalEntry> read(uint64_t seq);

 private:
  // The ring's slots come in blocks made when a slot of theirs is first claimed: a ring that has
  // not gone round yet (an idle window's, for a long while) holds memory only for what it used.
  static constexpr size_t SLOTS_PER_BLOCK = 256;
  static constexpr size_t block_count(size_t slots) { return (slots + SLOTS_PER_BLOCK - 1) / SLOTS_PER_BLOCK; }
  std::unique_ptr<std::atomic<JournalSlot*>[]> blocks_;
  size_t slot_count_;
};

// Writes entries into the ring in sequence. A busy slot never blocks it: the entry waits in a
// backlog, and once the backlog is full, entries are dropped and their numbers skipped.
class JournalPublisher {
 public:
  JournalPublisher(std::shared_ptr<ForegroundJournal> journal, uint64_t overflow_limit);

  void publish_one(JournalEntry entry);
  // Writes waiting entries until a slot is busy; once none wait, forgets dropped ones.
  void drain();

  const std::shared_ptr<ForegroundJournal>& journal() const { return journal_; }
  uint64_t next_seq() const { return next_seq_; }
  uint64_t dropped() const { return dropped_; }
  size_t pending_count() const { return pending_count_; }

 private:
  bool try_write(uint64_t seq, JournalEntry& entry);

  std::shared_ptr<ForegroundJournal> journal_;
  // A ring of `overflow_limit` places, allocated once.
  std::vector<std::pair<uint64_t, JournalEntry>> pending_;
  size_t pending_head_ = 0;
  size_t pending_count_ = 0;
  uint64_t next_seq_ = 0;
  uint64_t dropped_ = 0;
  uint64_t overflow_limit_;
};

struct WindowJournalState {
  std::optional<Instant> pending_since;  // a frame has been pending since then
  std::optional<Instant> visibility_changed_at;
  bool hidden = false;  // occluded
};

// How long the system has spent suspended since boot; absent when unknown.
using SuspendedTimeSource = std::optional<Duration> (*)();
// CLOCK_BOOTTIME minus CLOCK_MONOTONIC: the first counts suspended time, the second does not.
std::optional<Duration> system_suspended_time();

class ForegroundJournalWriter {
 public:
  ForegroundJournalWriter(std::shared_ptr<std::atomic<uint64_t>> runnables, JournalPublisher publisher,
                          SuspendedTimeSource suspended_time = &system_suspended_time);

  // Publishes a pending fold of short task runs first; idle, skipped-frame, boundary and
  // frame-presented entries clear the activity flag.
  void record_entry(JournalEntry entry);
  // Publishes without the fold and leaves the activity flag alone.
  void record_marker(JournalEntry entry);
  // A timing entry: marks activity since idle.
  void record_timing(Timing timing);
  void detect_suspend(Instant now);
  void power_transition(bool asleep, Instant now);
  void begin_turn(Instant now);
  void end_turn(Instant now);
  void record_frame_pending(WindowId window, Instant at);
  void set_visibility(WindowId window, bool hidden, Instant now);
  void window_closed(WindowId window, Instant at);
  void record_present(const PresentTiming& present, const std::optional<FrameTiming>& frame);
  void fold_small_poll(const TaskTiming& task);
  void task_ended(const TaskTiming& task);
  // Whether a sample that started at `instant` counts: not while asleep, not at or before the
  // last boundary. The window check also refuses hidden windows and samples from before the
  // window's last visibility change.
  bool sample_valid(Instant instant, Instant now);
  bool window_sample_valid(WindowId window, Instant instant, Instant now);
  // The same checks against the boundary as the last suspend detection left it: for further
  // checks at the instant a check has just looked at the suspended time.
  bool sample_still_valid(Instant instant) const;
  bool window_sample_still_valid(WindowId window, Instant instant) const;

  void set_activity_since_idle() { activity_since_idle_ = true; }
  bool activity_since_idle() const { return activity_since_idle_; }
  bool asleep() const { return asleep_; }
  std::optional<Instant> boundary() const { return boundary_; }
  uint64_t turn_depth() const { return turn_depth_; }
  const WindowJournalState* window(WindowId id) const;
  JournalPublisher& publisher() { return publisher_; }

 private:
  void publish(JournalEntry entry);
  void set_boundary(Instant now);
  WindowJournalState& window_state(WindowId id, bool hidden_if_new = false);

  JournalPublisher publisher_;
  std::optional<Instant> boundary_;
  std::optional<Duration> last_suspended_;
  uint64_t fold_count_ = 0;
  Duration fold_total_;
  Instant fold_first_start_;
  std::optional<Instant> fold_last_end_;
  std::shared_ptr<std::atomic<uint64_t>> foreground_runnables_;
  std::unordered_map<WindowId, WindowJournalState, window::handle::WindowIdHash> windows_;
  SuspendedTimeSource suspended_time_;
  uint64_t turn_depth_ = 0;
  bool asleep_ = false;
  bool activity_since_idle_ = false;
};

// The calling thread's writer.
//
// Installs the UI thread's journal once (later calls answer the same journal).
std::shared_ptr<ForegroundJournal> install();
// Puts `writer` in place of the thread's writer and answers the one it replaces.
std::optional<ForegroundJournalWriter> replace_writer(std::optional<ForegroundJournalWriter> writer);
bool has_writer();
// Runs `f` with the thread's writer, if it has one: fatal when the writer is already in use.
template <class F>
void with_writer(F&& f);
ForegroundJournalWriter* borrow_writer();  // null without a writer; pair with return_writer
void return_writer();

// Opens a turn of the UI thread's work; the guard ends it when it goes.
void begin_foreground_turn();
void begin_foreground_turn(Instant now);
void end_turn(Instant now);
class [[nodiscard]] ForegroundTurnGuard {
 public:
  ForegroundTurnGuard() { begin_foreground_turn(); }
  ~ForegroundTurnGuard();
  ForegroundTurnGuard(const ForegroundTurnGuard&) = delete;
  ForegroundTurnGuard& operator=(const ForegroundTurnGuard&) = delete;
};
inline ForegroundTurnGuard foreground_turn() { return {}; }

// The thread-local forms of the writer operations: nothing without a writer.
void record_entry(JournalEntry entry);
void record_marker(JournalEntry entry);
void record_frame_pending(WindowId window, Instant at);
void set_visibility(WindowId window, bool hidden, Instant now);
void window_closed(WindowId window, Instant at);
void power_transition(bool asleep, Instant now);
// Valid when the thread has no writer.
bool sample_valid(Instant instant);
bool window_sample_valid(WindowId window, Instant instant);

// Follows the application's sleep and wake notifications for as long as it lives.
void observe_power(app::App& app);

template <class F>
void with_writer(F&& f) {
  if (ForegroundJournalWriter* writer = borrow_writer()) {
    struct Return {
      ~Return() { return_writer(); }
    } give_back;
    f(*writer);
  }
}

}  // namespace zoda::profiler::journal
