#include "zoda/profiler/journal.h"

#include <time.h>

#include <algorithm>

#include "zoda/app/app.h"
#include "zoda/base/error.h"

namespace zoda::profiler::journal {

namespace {

thread_local std::shared_ptr<std::atomic<uint64_t>> FOREGROUND_RUNNABLES = std::make_shared<std::atomic<uint64_t>>(0);

// The thread's writer and its borrow flag. Plain storage with a trivially destructible flag, so a
// use after the thread's locals were destroyed is caught rather than undefined.
struct WriterSlot {
  std::optional<ForegroundJournalWriter> writer;
  bool borrowed = false;
  ~WriterSlot();
};
thread_local bool g_writer_slot_destroyed = false;
thread_local WriterSlot FOREGROUND_JOURNAL;
WriterSlot::~WriterSlot() { g_writer_slot_destroyed = true; }

WriterSlot& writer_slot() {
  if (g_writer_slot_destroyed) fatal("cannot access a Thread Local Storage value during or after destruction");
  return FOREGROUND_JOURNAL;
}

constexpr Duration SUSPEND_STEP = Duration::milliseconds(50);
constexpr Duration PENDING_MARK_LIFETIME = Duration::seconds(1);
constexpr Duration SHORT_TASK = Duration::microseconds(100);

std::optional<Duration> read_clock(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return std::nullopt;
  return Duration{static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec};
}

}  // namespace

std::shared_ptr<std::atomic<uint64_t>> foreground_runnables() { return FOREGROUND_RUNNABLES; }

std::optional<Duration> system_suspended_time() {
  // Read the monotonic clock between two readings of the boot clock would be tighter, but the
  // difference only has to notice steps of 50 ms.
  std::optional<Duration> boot = read_clock(CLOCK_BOOTTIME);
  std::optional<Duration> monotonic = read_clock(CLOCK_MONOTONIC);
  if (!boot || !monotonic) return std::nullopt;
  Duration suspended = *boot - *monotonic;
  return suspended.nanos < 0 ? Duration{} : suspended;
}

// The ring.

ForegroundJournal::ForegroundJournal(size_t slots)
    : blocks_(std::make_unique<std::atomic<JournalSlot*>[]>(block_count(std::max<size_t>(slots, 1)))),  // all empty
      slot_count_(std::max<size_t>(slots, 1)) {}

ForegroundJournal::~ForegroundJournal() {
  for (size_t i = 0; i < block_count(slot_count_); ++i) delete[] blocks_[i].load(std::memory_order_relaxed);
}

JournalSlot& ForegroundJournal::slot(size_t index) {
  std::atomic<JournalSlot*>& place = blocks_[index / SLOTS_PER_BLOCK];
  JournalSlot* block = place.load(std::memory_order_acquire);
  if (!block) {
    // The writer and a reader may both come first: one block is kept, the other given back.
    const size_t first = index - index % SLOTS_PER_BLOCK;
    auto made = std::make_unique<JournalSlot[]>(std::min(SLOTS_PER_BLOCK, slot_count_ - first));
    if (place.compare_exchange_strong(block, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
      block = made.release();
  }
  return block[index % SLOTS_PER_BLOCK];
}

std::pair<std::shared_ptr<ForegroundJournal>, JournalPublisher> ForegroundJournal::create(size_t slots,
                                                                                        uint64_t overflow_limit) {
  auto journal = std::make_shared<ForegroundJournal>(slots);
  JournalPublisher publisher(journal, overflow_limit);
  return {std::move(journal), std::move(publisher)};
}

std::optional<JournalEntry> ForegroundJournal::read(uint64_t seq) {
  if (seq >= published.load(std::memory_order_seq_cst)) return std::nullopt;
  size_t index = static_cast<size_t>(seq % slot_count_);
  if (!try_claim(index)) return std::nullopt;
  std::optional<JournalEntry> copy;
  // A slot never written still holds seq 0 and a default entry; `published` above rules it out
  // for every seq but a given-up one, which the seq check then refuses unless it was rewritten.
  if (const JournalSlot& held = slot(index); held.seq == seq) copy = held.entry;
  release(index);
  return copy;
}

JournalPublisher::JournalPublisher(std::shared_ptr<ForegroundJournal> journal, uint64_t overflow_limit)
    : journal_(std::move(journal)), pending_(static_cast<size_t>(overflow_limit)), overflow_limit_(overflow_limit) {}

bool JournalPublisher::try_write(uint64_t seq, JournalEntry& entry) {
  ForegroundJournal& ring = *journal_;
  size_t index = static_cast<size_t>(seq % ring.slot_count());
  if (!ring.try_claim(index)) return false;
  JournalSlot& slot = ring.slot(index);
  slot.seq = seq;
  slot.entry = std::move(entry);
  ring.release(index);
  ring.published.store(seq + 1, std::memory_order_seq_cst);
  return true;
}

void JournalPublisher::publish_one(JournalEntry entry) {
  uint64_t seq = next_seq_++;
  journal_->written.store(seq + 1, std::memory_order_seq_cst);
  auto enqueue = [&] {
    pending_[(pending_head_ + pending_count_) % pending_.size()] = {seq, std::move(entry)};
    ++pending_count_;
  };
  if (pending_count_ != 0 || dropped_ != 0) {
    if (dropped_ != 0 || pending_count_ >= overflow_limit_) {
      ++dropped_;
    } else {
      enqueue();
    }
    return;
  }
  if (try_write(seq, entry)) return;
  if (overflow_limit_ == 0) {
    dropped_ = 1;
  } else {
    enqueue();
  }
}

void JournalPublisher::drain() {
  while (pending_count_ != 0) {
    auto& [seq, entry] = pending_[pending_head_];
    if (!try_write(seq, entry)) return;
    pending_head_ = (pending_head_ + 1) % pending_.size();
    --pending_count_;
  }
  if (dropped_ != 0) {
    journal_->published.store(next_seq_, std::memory_order_seq_cst);
    dropped_ = 0;
  }
}

// The writer.

ForegroundJournalWriter::ForegroundJournalWriter(std::shared_ptr<std::atomic<uint64_t>> runnables,
                                                 JournalPublisher publisher, SuspendedTimeSource suspended_time)
    : publisher_(std::move(publisher)),
      last_suspended_(suspended_time()),
      foreground_runnables_(std::move(runnables)),
      suspended_time_(suspended_time) {}

void ForegroundJournalWriter::publish(JournalEntry entry) {
  publisher_.drain();
  publisher_.publish_one(std::move(entry));
}

void ForegroundJournalWriter::record_entry(JournalEntry entry) {
  bool clears_activity = std::holds_alternative<FrameNotDrawn>(entry) || std::holds_alternative<TurnIdle>(entry) ||
                         std::holds_alternative<PowerBoundary>(entry) || std::holds_alternative<FramePresented>(entry);
  if (fold_last_end_) {
    FoldedPolls folded{fold_count_, fold_total_, fold_first_start_, *fold_last_end_};
    fold_last_end_.reset();
    publish(Timing{folded});
  }
  publish(std::move(entry));
  publisher_.drain();
  if (clears_activity) activity_since_idle_ = false;
}

void ForegroundJournalWriter::record_marker(JournalEntry entry) {
  publish(std::move(entry));
  publisher_.drain();
}

void ForegroundJournalWriter::record_timing(Timing timing) {
  activity_since_idle_ = true;
  record_entry(std::move(timing));
}

void ForegroundJournalWriter::set_boundary(Instant now) {
  record_entry(PowerBoundary{now});
  boundary_ = now;
  for (auto& [id, state] : windows_) state.pending_since.reset();
}

void ForegroundJournalWriter::detect_suspend(Instant now) {
  std::optional<Duration> reading = suspended_time_();
  if (!reading) return;
  std::optional<Duration> previous = std::exchange(last_suspended_, reading);
  if (previous && *reading - *previous >= SUSPEND_STEP) set_boundary(now);
}

void ForegroundJournalWriter::power_transition(bool asleep, Instant now) {
  if (asleep_ == asleep) return;
  asleep_ = asleep;
  last_suspended_ = suspended_time_();
  set_boundary(now);
}

void ForegroundJournalWriter::begin_turn(Instant now) {
  detect_suspend(now);
  ++turn_depth_;
}

void ForegroundJournalWriter::end_turn(Instant now) {
  if (turn_depth_ == 0) return;
  if (--turn_depth_ != 0 || foreground_runnables_->load(std::memory_order_acquire) != 0) return;
  bool any_pending = false;
  for (auto& [id, state] : windows_) {
    if (state.pending_since && now - *state.pending_since >= PENDING_MARK_LIFETIME) state.pending_since.reset();
    any_pending = any_pending || state.pending_since.has_value();
  }
  if (!asleep_ && any_pending) return;  // a frame is on its way: not idle
  if (activity_since_idle_) {
    record_entry(TurnIdle{now});
  } else {
    fold_last_end_.reset();
  }
}

WindowJournalState& ForegroundJournalWriter::window_state(WindowId id, bool hidden_if_new) {
  auto [entry, inserted] = windows_.try_emplace(id);
  if (inserted) entry->second.hidden = hidden_if_new;
  return entry->second;
}

const WindowJournalState* ForegroundJournalWriter::window(WindowId id) const {
  auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : &found->second;
}

void ForegroundJournalWriter::record_frame_pending(WindowId window, Instant at) {
  WindowJournalState& state = window_state(window);
  if (asleep_ || state.hidden) return;
  if (state.pending_since && at - *state.pending_since < PENDING_MARK_LIFETIME) return;
  state.pending_since = at;
  record_entry(WindowEvent{WindowEventKind::FramePending, window, at});
}

void ForegroundJournalWriter::set_visibility(WindowId window, bool hidden, Instant now) {
  WindowJournalState& state = window_state(window, hidden);
  if (state.hidden == hidden) return;
  state.hidden = hidden;
  state.visibility_changed_at = now;
  state.pending_since.reset();
}

void ForegroundJournalWriter::window_closed(WindowId window, Instant at) {
  windows_.erase(window);
  record_entry(WindowEvent{WindowEventKind::Closed, window, at});
}

void ForegroundJournalWriter::record_present(const PresentTiming& present, const std::optional<FrameTiming>& frame) {
  if (auto found = windows_.find(present.window_id); found != windows_.end()) found->second.pending_since.reset();
  if (asleep_ || (boundary_ && present.start <= *boundary_)) return;
  if (frame) {
    record_entry(FramePresented{*frame, present});
  } else {
    record_timing(present);
  }
}

void ForegroundJournalWriter::fold_small_poll(const TaskTiming& task) {
  Duration run = saturating_since(task.end, task.start);
  if (!fold_last_end_) {
    fold_count_ = 1;
    fold_total_ = run;
    fold_first_start_ = task.start;
    fold_last_end_ = task.end;
    return;
  }
  fold_count_ += 1;
  fold_total_ = fold_total_ + run;
  fold_first_start_ = std::min(fold_first_start_, task.start);
  fold_last_end_ = std::max(*fold_last_end_, task.end);
}

void ForegroundJournalWriter::task_ended(const TaskTiming& task) {
  detect_suspend(task.end);
  if (!asleep_ && (!boundary_ || *boundary_ < task.start)) {
    if (saturating_since(task.end, task.start) >= SHORT_TASK) {
      record_timing(task);
    } else {
      fold_small_poll(task);
    }
  }
  end_turn(task.end);
}

bool ForegroundJournalWriter::sample_valid(Instant instant, Instant now) {
  detect_suspend(now);
  return sample_still_valid(instant);
}

bool ForegroundJournalWriter::window_sample_valid(WindowId window, Instant instant, Instant now) {
  detect_suspend(now);
  return window_sample_still_valid(window, instant);
}

bool ForegroundJournalWriter::sample_still_valid(Instant instant) const {
  return !asleep_ && !(boundary_ && instant <= *boundary_);
}

bool ForegroundJournalWriter::window_sample_still_valid(WindowId window, Instant instant) const {
  if (!sample_still_valid(instant)) return false;
  auto found = windows_.find(window);
  if (found == windows_.end()) return true;
  const WindowJournalState& state = found->second;
  return !state.hidden && !(state.visibility_changed_at && *state.visibility_changed_at >= instant);
}

// The thread's writer.

std::shared_ptr<ForegroundJournal> install() {
  WriterSlot& slot = writer_slot();
  if (slot.writer) return slot.writer->publisher().journal();
  auto [journal, publisher] = ForegroundJournal::create(UI_JOURNAL_SLOTS, UI_JOURNAL_OVERFLOW_LIMIT);
  slot.writer.emplace(FOREGROUND_RUNNABLES, std::move(publisher));
  return journal;
}

std::optional<ForegroundJournalWriter> replace_writer(std::optional<ForegroundJournalWriter> writer) {
  WriterSlot& slot = writer_slot();
  if (slot.borrowed) fatal("already borrowed");
  return std::exchange(slot.writer, std::move(writer));
}

bool has_writer() { return !g_writer_slot_destroyed && FOREGROUND_JOURNAL.writer.has_value(); }

ForegroundJournalWriter* borrow_writer() {
  WriterSlot& slot = writer_slot();
  if (!slot.writer) return nullptr;
  if (slot.borrowed) fatal("already borrowed");
  slot.borrowed = true;
  return &*slot.writer;
}

void return_writer() { writer_slot().borrowed = false; }

void begin_foreground_turn() {
  with_writer([](ForegroundJournalWriter& w) { w.begin_turn(time::monotonic_now()); });
}
void begin_foreground_turn(Instant now) {
  with_writer([&](ForegroundJournalWriter& w) { w.begin_turn(now); });
}
void end_turn(Instant now) {
  with_writer([&](ForegroundJournalWriter& w) { w.end_turn(now); });
}
ForegroundTurnGuard::~ForegroundTurnGuard() { end_turn(time::monotonic_now()); }

void record_entry(JournalEntry entry) {
  with_writer([&](ForegroundJournalWriter& w) { w.record_entry(std::move(entry)); });
}
void record_marker(JournalEntry entry) {
  with_writer([&](ForegroundJournalWriter& w) { w.record_marker(std::move(entry)); });
}
void record_frame_pending(WindowId window, Instant at) {
  with_writer([&](ForegroundJournalWriter& w) { w.record_frame_pending(window, at); });
}
void set_visibility(WindowId window, bool hidden, Instant now) {
  with_writer([&](ForegroundJournalWriter& w) { w.set_visibility(window, hidden, now); });
}
void window_closed(WindowId window, Instant at) {
  with_writer([&](ForegroundJournalWriter& w) { w.window_closed(window, at); });
}
void power_transition(bool asleep, Instant now) {
  with_writer([&](ForegroundJournalWriter& w) { w.power_transition(asleep, now); });
}
bool sample_valid(Instant instant) {
  bool valid = true;
  with_writer([&](ForegroundJournalWriter& w) { valid = w.sample_valid(instant, time::monotonic_now()); });
  return valid;
}
bool window_sample_valid(WindowId window, Instant instant) {
  bool valid = true;
  with_writer([&](ForegroundJournalWriter& w) { valid = w.window_sample_valid(window, instant, time::monotonic_now()); });
  return valid;
}

void observe_power(app::App& app) {
  // The windows re-read their visibility after a wake through the application's own observer.
  app.on_system_sleep([](app::App&) {
       power_transition(true, time::monotonic_now());
       return true;
     })
      .detach();
  app.on_system_wake([](app::App&) {
       power_transition(false, time::monotonic_now());
       return true;
     })
      .detach();
}

}  // namespace zoda::profiler::journal
