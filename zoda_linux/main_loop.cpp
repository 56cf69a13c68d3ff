#include "zoda_linux/main_loop.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "zoda/base/error.h"
#include "zoda/platform/dispatcher.h"

namespace zoda_linux::main_loop {

namespace {

// The eventfd, shared with wakes that other threads may raise after the loop is gone.
struct WakeFd {
  int fd = -1;
  ~WakeFd() {
    if (fd >= 0) ::close(fd);
  }
  void write_one() const {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  }
};

struct Wake final : MainWake {
  std::shared_ptr<WakeFd> fd;
  std::atomic<bool> pending{false};
  zoda::Callback<void()> on_raise;  // main thread only
  void raise() override {
    if (!pending.exchange(true, std::memory_order_acq_rel)) fd->write_one();
  }
};

}  // namespace

struct MainLoop::State {
  struct Watch {
    int fd;
    zoda::Callback<void()> on_readable;
  };

  std::shared_ptr<WakeFd> wake = std::make_shared<WakeFd>();
  int wake_fd = -1;
  std::vector<std::weak_ptr<Wake>> wakes;  // main thread only
  zoda::Callback<bool()> before_wait;
  std::mutex mutex;
  std::deque<Runnable> queue;
  std::atomic<bool> quit{false};
  bool closed = false;
  std::vector<Watch> watches;
};

MainLoop::MainLoop() : state_(std::make_unique<State>()) {
  state_->wake_fd = state_->wake->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->wake_fd < 0) zoda::fatal(std::string("cannot create the main loop's eventfd: ") + std::strerror(errno));
}

MainLoop::~MainLoop() { close(); }

void MainLoop::close() {
  // Dropping a runnable cancels its task, which may post again: those are refused.
  std::deque<Runnable> left;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    left.swap(state_->queue);
  }
}

void MainLoop::post(Runnable runnable) {
  bool was_empty;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;  // the runnable is dropped on return
    was_empty = state_->queue.empty();
    state_->queue.push_back(std::move(runnable));
  }
  // A non-empty queue has already woken the loop, or will be drained with this item.
  if (was_empty) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(state_->wake_fd, &one, sizeof one);
  }
}

void MainLoop::quit() {
  state_->quit.store(true);
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(state_->wake_fd, &one, sizeof one);
}

size_t MainLoop::run_pending() {
  // What was queued runs before the raised wakes: a wake draws a frame, which may take long (a
  // window resized with much history to rewrap), and posted work (a control request, a key) must
  // not wait behind it as well as behind the frame the X events just drew.
  std::deque<Runnable> batch;
  {
    std::lock_guard lock(state_->mutex);
    batch.swap(state_->queue);
  }
  size_t ran = 0;
  while (!batch.empty()) {
    Runnable r = std::move(batch.front());
    batch.pop_front();
    zoda::platform::dispatcher::run_item(std::move(r));
    ++ran;
  }
  // Raised wakes: a callback may add or drop wakes, so walk a copy.
  if (!state_->wakes.empty()) {
    std::erase_if(state_->wakes, [](const std::weak_ptr<Wake>& w) { return w.expired(); });
    std::vector<std::shared_ptr<Wake>> raised;
    for (const std::weak_ptr<Wake>& w : state_->wakes)
      if (std::shared_ptr<Wake> wake = w.lock(); wake && wake->pending.exchange(false, std::memory_order_acq_rel))
        raised.push_back(std::move(wake));
    for (const std::shared_ptr<Wake>& wake : raised) zoda::fatal_boundary([&] { wake->on_raise(); });
  }
  return ran;
}

void MainLoop::wait(std::optional<Instant> deadline) {
  if (state_->before_wait && zoda::fatal_boundary([&] { return state_->before_wait(); })) return;
  std::vector<pollfd> fds;
  fds.reserve(1 + state_->watches.size());
  fds.push_back({state_->wake_fd, POLLIN, 0});
  for (const State::State::Watch& w : state_->watches) fds.push_back({w.fd, POLLIN, 0});
  timespec timeout{};
  if (deadline) {
    int64_t left = std::max<int64_t>(0, (*deadline - zoda::time::monotonic_now()).nanos);
    timeout.tv_sec = left / 1'000'000'000;
    timeout.tv_nsec = left % 1'000'000'000;
  }
  int ready = ppoll(fds.data(), fds.size(), deadline ? &timeout : nullptr, nullptr);
  if (ready <= 0) return;
  if (fds[0].revents) {
    uint64_t count;
    [[maybe_unused]] ssize_t n = read(state_->wake_fd, &count, sizeof count);
  }
  for (size_t i = 1; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    int fd = fds[i].fd;
    // A callback may watch or unwatch: find the watch again for every ready descriptor and
    // call it from a moved-out slot, put back unless the fd was unwatched meanwhile.
    auto it = std::find_if(state_->watches.begin(), state_->watches.end(), [fd](const State::Watch& w) { return w.fd == fd; });
    if (it == state_->watches.end()) continue;
    zoda::Callback<void()> callback = std::move(it->on_readable);
    zoda::fatal_boundary([&] { callback(); });
    for (State::Watch& w : state_->watches)
      if (w.fd == fd && !w.on_readable) {
        w.on_readable = std::move(callback);
        break;
      }
  }
}

void MainLoop::run() {
  state_->quit.store(false);
  while (!state_->quit.load()) {
    run_pending();
    if (state_->quit.load()) break;
    wait(std::nullopt);
  }
}

bool MainLoop::run_until(zoda::FnRef<bool()> done, std::optional<Instant> deadline) {
  for (;;) {
    if (done()) return true;
    run_pending();
    if (done()) return true;
    if (deadline && zoda::time::monotonic_now() >= *deadline) return false;
    wait(deadline);
  }
}

void MainLoop::watch(int fd, zoda::Callback<void()> on_readable) { state_->watches.push_back({fd, std::move(on_readable)}); }

std::shared_ptr<MainWake> MainLoop::make_wake(zoda::Callback<void()> on_raise) {
  auto wake = std::make_shared<Wake>();
  wake->fd = state_->wake;
  wake->on_raise = std::move(on_raise);
  state_->wakes.push_back(wake);
  return wake;
}

void MainLoop::before_wait(zoda::Callback<bool()> hook) { state_->before_wait = std::move(hook); }

void MainLoop::unwatch(int fd) {
  std::erase_if(state_->watches, [fd](const State::State::Watch& w) { return w.fd == fd; });
}

}  // namespace zoda_linux::main_loop
