/*
 * Hands out a bounded number of connection places and takes back stalled ones. take() and
 * give_back() keep the table under mutex_, while each Slot's atomics let a thread report what it
 * waits on without that lock. Cancelling asks a thread to leave; give_back() confirms that it has.
 */
#include "src/control/slots.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "support/log.h"

namespace mirvo_app::control {

Slot::Slot() : since_(Clock::now().time_since_epoch().count()), cancel_fd_(::eventfd(0, EFD_CLOEXEC)) {}

void Slot::waits_on(Waits who) {
  // Time first, flag second: otherwise take() could see a new client wait paired with the time of
  // an older one.
  since_.store(Clock::now().time_since_epoch().count());
  on_window_.store(who == Waits::Window);
}

void Slot::cancel() {
  if (!stop_.request_stop()) return;
  uint64_t one = 1;
  // Without an eventfd (descriptors ran out) the socket's own limits still end the connection.
  if (cancel_fd_ && ::write(cancel_fd_.get(), &one, sizeof one) < 0) {
  }
}

std::shared_ptr<Slot> Slots::take() {
  auto slot = std::make_shared<Slot>();
  std::shared_ptr<Slot> reclaimed;
  {
    std::lock_guard lock(mutex_);
    if (held_.size() >= max_) {
      const Slot::Clock::rep stalled_since = (Slot::Clock::now() - stall_).time_since_epoch().count();
      auto oldest = held_.end();
      for (auto it = held_.begin(); it != held_.end(); ++it) {
        if ((*it)->on_window_.load()) continue;
        const Slot::Clock::rep since = (*it)->since_.load();
        if (since <= stalled_since && (oldest == held_.end() || since < (*oldest)->since_.load())) oldest = it;
      }
      if (oldest == held_.end()) return nullptr;
      reclaimed = std::move(*oldest);
      held_.erase(oldest);
    }
    // live_ can exceed max_ here, as a reclaimed connection's thread still has to give back.
    held_.push_back(slot);
    ++live_;
  }
  if (reclaimed) {
    reclaimed->cancel();
    MIRVO_WARN("mirvo_app::control", "a control client stalled for {} ms or more gave its place to a new one",
               stall_.count());
  }
  return slot;
}

void Slots::give_back(const std::shared_ptr<Slot>& slot) {
  {
    std::lock_guard lock(mutex_);
    std::erase(held_, slot);
    --live_;
  }
  idle_.notify_all();
}

void Slots::cancel_all_and_wait() {
  std::unique_lock lock(mutex_);
  // A slot taken after this loop is not cancelled, so calls to take() must have stopped.
  for (const std::shared_ptr<Slot>& slot : held_) slot->cancel();
  idle_.wait(lock, [&] { return live_ == 0; });
}

}  // namespace mirvo_app::control
