#include "zoda_linux/main_loop.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "zoda/error.h"
#include "zoda/platform/dispatcher.h"

namespace zoda_linux::main_loop {

struct MainLoop::State {
  struct Watch {
    int fd;
    zoda::Callback<void()> on_readable;
  };

  int wake_fd = -1;
  std::mutex mutex;
  std::deque<Runnable> queue;
  std::atomic<bool> quit{false};
  bool closed = false;
  std::vector<Watch> watches;
};

MainLoop::MainLoop() : state_(std::make_unique<State>()) {
  state_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->wake_fd < 0) zoda::fatal(std::string("cannot create the main loop's eventfd: ") + std::strerror(errno));
}

MainLoop::~MainLoop() {
  close();
  ::close(state_->wake_fd);
}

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
  return ran;
}

void MainLoop::wait(std::optional<Instant> deadline) {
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
    for (State::Watch& w : state_->watches)
      if (w.fd == fd) {
        zoda::fatal_boundary([&] { w.on_readable(); });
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

void MainLoop::unwatch(int fd) {
  std::erase_if(state_->watches, [fd](const State::State::Watch& w) { return w.fd == fd; });
}

}  // namespace zoda_linux::main_loop
