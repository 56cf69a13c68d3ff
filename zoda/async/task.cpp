#include "zoda/async/task.h"

#include <atomic>

#include "zoda/base/error.h"
#include "zoda/base/spin_guard.h"
#include "zoda/async/ui_thread.h"

namespace zoda::task {

namespace {

// The task's state word.
constexpr uint32_t kScheduled = 1 << 0;  // a runnable exists (queued, or set to run again)
constexpr uint32_t kRunning = 1 << 1;    // the runnable is being run
constexpr uint32_t kCompleted = 1 << 2;  // the future finished; its output waits in the frame
constexpr uint32_t kClosed = 1 << 3;     // cancelled, or the output was claimed: never polled again
constexpr uint32_t kHandle = 1 << 4;     // a Task<T> handle still exists

using Word = std::atomic_ref<uint32_t>;

}  // namespace

RawTask::RawTask(std::coroutine_handle<> root, async::detail::PromiseBase* promise, TaskMetadata metadata, bool foreground)
    : state_(kScheduled | kHandle),
      refs_(2),
      foreground_(foreground),
      root_(root),
      promise_(promise),
      resume_point_(root),
      metadata_(metadata) {}

RawTask::~RawTask() {
  if (root_) root_.destroy();  // only reachable if a frame was never handed back
}

void RawTask::add_ref() { Word(refs_).fetch_add(1, std::memory_order_relaxed); }

void RawTask::release() {
  if (Word(refs_).fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool RawTask::is_finished() const { return Word(state_).load(std::memory_order_acquire) & (kCompleted | kClosed); }

bool RawTask::is_cancelled() const {
  uint32_t s = Word(state_).load(std::memory_order_acquire);
  return (s & kClosed) && !(s & kCompleted);
}

void RawTask::destroy_frame() {
  if (root_) std::exchange(root_, nullptr).destroy();
}

void RawTask::destroy_claimed_frame() { destroy_frame(); }

void RawTask::notify_awaiter() {
  RawTask* awaiter;
  {
    SpinGuard guard(awaiter_lock_);
    awaiter = std::exchange(awaiter_, nullptr);
  }
  if (awaiter) {
    awaiter->wake();
    awaiter->release();
  }
}

bool RawTask::await_finish(Waker& waker) {
  SpinGuard guard(awaiter_lock_);
  if (Word(state_).load(std::memory_order_acquire) & (kCompleted | kClosed)) return false;
  RawTask* previous = std::exchange(awaiter_, std::exchange(waker.task_, nullptr));
  if (previous) previous->release();
  return true;
}

void RawTask::schedule_new_runnable() {
  add_ref();
  schedule(Runnable(this));
}

void RawTask::wake() {
  uint32_t s = Word(state_).load(std::memory_order_acquire);
  for (;;) {
    if (s & (kCompleted | kClosed | kScheduled)) return;
    if (Word(state_).compare_exchange_weak(s, s | kScheduled, std::memory_order_acq_rel)) break;
  }
  if (!(s & kRunning)) schedule_new_runnable();  // a running task reschedules itself after the poll
}

void RawTask::run() {
  uint32_t s = Word(state_).load(std::memory_order_acquire);
  for (;;) {
    if (s & kClosed) {  // cancelled while queued: the frame goes unpolled
      Word(state_).fetch_and(~kScheduled, std::memory_order_acq_rel);
      destroy_frame();
      notify_awaiter();
      release();
      return;
    }
    if (Word(state_).compare_exchange_weak(s, (s & ~kScheduled) | kRunning, std::memory_order_acq_rel)) break;
  }
  resume_point_.resume();

  if (root_.done()) {
    s = Word(state_).load(std::memory_order_acquire);
    uint32_t next;
    do {
      next = (s & ~(kRunning | kScheduled)) | kCompleted;
      if (!(s & kHandle)) next |= kClosed;  // nobody will take the output
    } while (!Word(state_).compare_exchange_weak(s, next, std::memory_order_acq_rel));
    if (s & kHandle) {
      notify_awaiter();
      release();
      return;
    }
    // Detached or dropped: the output goes now; a fatal error continues in this thread.
    std::exception_ptr error = std::exchange(promise_->error, nullptr);
    destroy_frame();
    notify_awaiter();
    release();
    if (error) std::rethrow_exception(error);
    return;
  }

  s = Word(state_).load(std::memory_order_acquire);
  for (;;) {
    if (s & kClosed) {  // cancelled during the poll
      Word(state_).fetch_and(~(kRunning | kScheduled), std::memory_order_acq_rel);
      destroy_frame();
      notify_awaiter();
      release();
      return;
    }
    if (Word(state_).compare_exchange_weak(s, s & ~kRunning, std::memory_order_acq_rel)) break;
  }
  if (s & kScheduled) schedule(Runnable(this));  // woken during the poll: this reference goes on
  else release();
}

void RawTask::drop_unrun() {
  // The scheduler is gone or a queue was dropped: the task is cancelled, never polled again.
  uint32_t s = Word(state_).fetch_or(kClosed, std::memory_order_acq_rel);
  Word(state_).fetch_and(~kScheduled, std::memory_order_acq_rel);
  if (!(s & kCompleted)) destroy_frame();
  notify_awaiter();
  release();
}

void RawTask::drop_handle() {
  uint32_t s = Word(state_).load(std::memory_order_acquire);
  uint32_t next;
  for (;;) {
    if (s & kClosed) {
      next = s & ~kHandle;
    } else if (s & kCompleted) {
      next = (s | kClosed) & ~kHandle;  // the output was never taken: it goes with the handle
    } else {
      next = (s | kClosed) & ~kHandle;
      if (!(s & (kScheduled | kRunning))) next |= kScheduled;  // idle: one more run destroys it
    }
    if (Word(state_).compare_exchange_weak(s, next, std::memory_order_acq_rel)) break;
  }
  if ((s & (kCompleted | kClosed)) == kCompleted) {
    std::exception_ptr error = std::exchange(promise_->error, nullptr);
    destroy_frame();
    release();
    if (error) std::rethrow_exception(error);  // a fatal error nobody awaited still ends the process
    return;
  }
  if (!(s & (kClosed | kCompleted | kScheduled | kRunning))) schedule_new_runnable();
  release();
}

void RawTask::detach_handle() {
  uint32_t s = Word(state_).load(std::memory_order_acquire);
  uint32_t next;
  do {
    next = s & ~kHandle;
    if ((s & (kCompleted | kClosed)) == kCompleted) next |= kClosed;
  } while (!Word(state_).compare_exchange_weak(s, next, std::memory_order_acq_rel));
  if ((s & (kCompleted | kClosed)) == kCompleted) {
    std::exception_ptr error = std::exchange(promise_->error, nullptr);
    destroy_frame();
    release();
    if (error) std::rethrow_exception(error);
    return;
  }
  release();
}

bool RawTask::claim_output() {
  uint32_t s = Word(state_).load(std::memory_order_acquire);
  for (;;) {
    if ((s & (kCompleted | kClosed)) != kCompleted) return false;
    if (Word(state_).compare_exchange_weak(s, s | kClosed, std::memory_order_acq_rel)) return true;
  }
}

void polled_after_completion() { fatal("Task polled after completion"); }
void ready_polled_after_completion() { fatal("`Ready` polled after completion"); }
void awaited_cancelled_task() { fatal("awaited a task that was cancelled"); }

}  // namespace zoda::task
