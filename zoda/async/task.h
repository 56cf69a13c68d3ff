// Tasks: spawned futures.
//
// Spawning an `Async<T>` makes a heap `RawTask` that owns the future's frame, its metadata (where
// and when it was spawned) and its schedule function, and gives back a `Task<T>` handle.
// - A `Runnable` is one scheduled step of a task: running it resumes the task's innermost
//   suspended frame once. The schedule function hands runnables to a dispatcher.
// - Leaf awaitables (a join, a timer, a channel) keep a `Waker`, which schedules the task again
//   once the awaited thing is ready. Wakers fire exactly once and never resume on their thread.
// - Dropping a `Task<T>` cancels the task: an idle task is scheduled once more and its frame is
//   destroyed unpolled; a poll in progress finishes first. `detach()` lets it run to its end.
// - Awaiting a `Task<T>` yields the output; a fatal error inside the task is rethrown in the
//   awaiting task. Awaiting a cancelled task is fatal; `fallible()` yields nothing instead.
//
// Handles, wakers and runnables may move between threads; the state is one atomic word.
#pragma once

#include <coroutine>
#include <cstdint>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

#include "zoda/async/async.h"
#include "zoda/async/time.h"
#include "zoda/async/ui_thread.h"

namespace zoda::task {

struct TaskMetadata {
  std::source_location location;
  Instant spawned_at;
};

class Runnable;
class Waker;

class RawTask {
 public:
  RawTask(const RawTask&) = delete;
  RawTask& operator=(const RawTask&) = delete;

  const TaskMetadata& metadata() const { return metadata_; }

  // For handles (one reference each): see Task<T>.
  bool is_finished() const;  // completed or cancelled
  bool is_cancelled() const;
  void drop_handle();    // cancels unless completed; takes the handle's reference
  void detach_handle();  // takes the handle's reference
  // Registers the awaiting party; false when the task has already finished (then it is not kept).
  bool await_finish(Waker& awaiter);
  // After is_finished(): claims the completed frame (true) or learns the task was cancelled.
  bool claim_output();
  std::coroutine_handle<> root() const { return root_; }
  void destroy_claimed_frame();

  // For leaf awaitables: the frame to resume when the task next runs.
  void set_resume_point(std::coroutine_handle<> frame) { resume_point_ = frame; }

 protected:
  RawTask(std::coroutine_handle<> root, async::detail::PromiseBase* promise, TaskMetadata metadata, bool foreground);
  virtual ~RawTask();

 private:
  friend class Runnable;
  friend class Waker;
  template <class S>
  friend class ScheduledTask;

  virtual void schedule(Runnable runnable) = 0;

  void add_ref();
  void release();
  void wake();
  void run();
  void drop_unrun();
  void destroy_frame();
  void notify_awaiter();
  void schedule_new_runnable();

  // Atomic words, reached through std::atomic_ref in task.cpp (keeps <atomic> out of here).
  alignas(4) mutable uint32_t state_;
  alignas(4) uint32_t refs_;
  alignas(4) uint32_t awaiter_lock_ = 0;
  bool foreground_;
  RawTask* awaiter_ = nullptr;  // a Waker's reference, taken when the task finishes
  std::coroutine_handle<> root_;
  async::detail::PromiseBase* promise_;
  std::coroutine_handle<> resume_point_;
  TaskMetadata metadata_;
};

// One scheduled step of a task. Running it consumes it; dropping it unrun cancels the task.
class [[nodiscard]] Runnable {
 public:
  Runnable() = default;
  Runnable(Runnable&& other) noexcept : task_(std::exchange(other.task_, nullptr)) {}
  Runnable& operator=(Runnable other) noexcept {
    std::swap(task_, other.task_);
    return *this;
  }
  ~Runnable() {
    if (task_) std::exchange(task_, nullptr)->drop_unrun();
  }

  explicit operator bool() const { return task_ != nullptr; }
  const TaskMetadata& metadata() const { return task_->metadata(); }

  // For dispatchers that queue runnables as plain pointers: the pointer carries the
  // runnable's reference until from_raw takes it back.
  RawTask* into_raw() && { return std::exchange(task_, nullptr); }
  static Runnable from_raw(RawTask* task) { return Runnable(task); }
  // Resumes the task once. A fatal error of a task that nobody awaits continues here. A
  // foreground task run off the UI thread is fatal (and, dropped unrun, cancelled).
  void run() && {
    if (task_->foreground_) ZODA_ASSERT_UI_THREAD();
    std::exchange(task_, nullptr)->run();
  }

 private:
  friend class RawTask;
  template <class S>
  friend class ScheduledTask;
  explicit Runnable(RawTask* task) : task_(task) {}
  RawTask* task_ = nullptr;
};

// Schedules its task again, once. Holds the task alive.
class Waker {
 public:
  Waker() = default;
  explicit Waker(RawTask* task) : task_(task) {
    if (task_) task_->add_ref();
  }
  Waker(Waker&& other) noexcept : task_(std::exchange(other.task_, nullptr)) {}
  Waker& operator=(Waker other) noexcept {
    std::swap(task_, other.task_);
    return *this;
  }
  ~Waker() {
    if (task_) std::exchange(task_, nullptr)->release();
  }
  explicit operator bool() const { return task_ != nullptr; }
  void wake() && {
    if (RawTask* task = std::exchange(task_, nullptr)) {
      task->wake();
      task->release();
    }
  }

 private:
  friend class RawTask;
  RawTask* task_ = nullptr;
};

// Called from a leaf awaitable's await_suspend: the task will resume `frame`; the returned
// waker schedules it.
template <class P>
Waker suspend_at(std::coroutine_handle<P> frame) {
  RawTask* task = frame.promise().task;
  task->set_resume_point(frame);
  return Waker(task);
}

// Awaited in a task: lets the work queued on its executor now run before it goes on (waking the
// running task queues its next run behind what is already queued).
struct YieldNow {
  bool await_ready() const { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> frame) const {
    suspend_at(frame).wake();
  }
  void await_resume() const {}
};

// The task type that carries its schedule function inline (one allocation per task).
template <class S>
class ScheduledTask final : public RawTask {
 public:
  ScheduledTask(std::coroutine_handle<> root, async::detail::PromiseBase* promise, TaskMetadata metadata,
                bool foreground, S schedule)
      : RawTask(root, promise, metadata, foreground), schedule_(std::move(schedule)) {}

  // Creates the task for `future`; returns it with two references (the handle's and the first
  // runnable's) and that runnable, which the caller runs or schedules.
  template <class T>
  static std::pair<ScheduledTask*, Runnable> create(Async<T> future, TaskMetadata metadata, bool foreground, S schedule) {
    auto frame = std::move(future).release();
    auto* task = new ScheduledTask(frame, &frame.promise(), metadata, foreground, std::move(schedule));
    frame.promise().task = task;
    return {task, Runnable(task)};
  }
  // Creates the task and schedules it once; returns it with the handle's reference.
  template <class T>
  static RawTask* spawn(Async<T> future, TaskMetadata metadata, bool foreground, S schedule) {
    auto [task, first] = create(std::move(future), metadata, foreground, std::move(schedule));
    task->schedule_(std::move(first));
    return task;
  }

 private:
  void schedule(Runnable runnable) override { schedule_(std::move(runnable)); }
  S schedule_;
};

[[noreturn]] void polled_after_completion();        // "Task polled after completion"
[[noreturn]] void ready_polled_after_completion();  // "`Ready` polled after completion"
[[noreturn]] void awaited_cancelled_task();          // "awaited a task that was cancelled"

template <class T>
using FallibleOutput = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template <class T>
class [[nodiscard]] Task {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

 public:
  // A task that is already complete with `value`.
  template <class U = T>
    requires(!std::is_void_v<U>)
  static Task ready(U value) {
    Task t;
    t.ready_.emplace(std::move(value));
    return t;
  }
  static Task ready()
    requires std::is_void_v<T>
  {
    Task t;
    t.ready_ = true;
    return t;
  }
  // Adopts a spawned task's handle reference.
  explicit Task(RawTask* raw) : raw_(raw), spawned_(true) {}

  Task(Task&& other) noexcept
      : raw_(std::exchange(other.raw_, nullptr)),
        ready_(std::move(other.ready_)),
        spawned_(other.spawned_),
        spent_(other.spent_) {}
  Task& operator=(Task other) noexcept {
    std::swap(raw_, other.raw_);
    std::swap(ready_, other.ready_);
    std::swap(spawned_, other.spawned_);
    std::swap(spent_, other.spent_);
    return *this;
  }
  ~Task() {
    if (raw_) std::exchange(raw_, nullptr)->drop_handle();
  }

  void detach() && {
    if (raw_) std::exchange(raw_, nullptr)->detach_handle();
  }

  // Completed or cancelled (a ready task is finished).
  bool is_finished() const { return !raw_ || raw_->is_finished(); }
  bool is_cancelled() const { return raw_ && raw_->is_cancelled(); }
  // The output of a finished task; fatal when it was cancelled.
  T take_output() && { return take<false>(); }

  template <bool Fallible>
  struct Awaiter {
    Task& task;
    bool await_ready() {
      if (task.spent_) task.spawned_ ? polled_after_completion() : ready_polled_after_completion();
      return !task.raw_ || task.raw_->is_finished();
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> frame) {
      Waker waker = suspend_at(frame);
      return task.raw_->await_finish(waker);
    }
    std::conditional_t<Fallible, FallibleOutput<T>, T> await_resume() { return task.template take<Fallible>(); }
  };
  Awaiter<false> operator co_await() & { return {*this}; }
  Awaiter<false> operator co_await() && { return {*this}; }
  // Awaits the output, or nothing (false for a void task) when the task was cancelled.
  Awaiter<true> fallible() & { return {*this}; }

 private:
  Task() = default;

  template <bool Fallible>
  std::conditional_t<Fallible, FallibleOutput<T>, T> take() {
    spent_ = true;
    if (!raw_) {
      if constexpr (std::is_void_v<T>) {
        if constexpr (Fallible) return true;
        else return;
      } else {
        return std::move(*ready_);
      }
    }
    RawTask* raw = std::exchange(raw_, nullptr);
    struct Release {
      RawTask* raw;
      ~Release() { raw->detach_handle(); }
    } release{raw};
    if (!raw->claim_output()) {
      if constexpr (Fallible) return FallibleOutput<T>{};
      else awaited_cancelled_task();
    }
    using Frame = std::coroutine_handle<async::detail::Promise<T>>;
    Frame frame = Frame::from_address(raw->root().address());
    struct Destroy {
      RawTask* raw;
      ~Destroy() { raw->destroy_claimed_frame(); }
    } destroy{raw};
    if constexpr (std::is_void_v<T>) {
      frame.promise().take();
      if constexpr (Fallible) return true;
    } else {
      return frame.promise().take();
    }
  }

  RawTask* raw_ = nullptr;
  Stored ready_{};
  bool spawned_ = false;
  bool spent_ = false;
};

}  // namespace zoda::task

namespace zoda {
using task::Runnable;
using task::Task;
using task::TaskMetadata;
using task::Waker;
}  // namespace zoda
