// Waiting inside a foreground task for the items of a core stream channel, which the core's
// reader thread fills, and giving the UI thread back between two passes of a long backlog.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "src/mrc/stream.h"
#include "support/channel.h"
#include "zoda/async/task.h"

namespace mirvo_app::terminal {

class StreamWait {
 public:
  explicit StreamWait(support::Receiver<mrc::Stream> receiver)
      : receiver_(std::move(receiver)), armed_(std::make_shared<Armed>()) {
    // Runs on the reader thread with the channel locked: it only schedules the waiting task.
    receiver_.set_waker([armed = armed_] { armed->take().wake(); });
  }
  StreamWait(StreamWait&&) noexcept = default;
  StreamWait& operator=(StreamWait&&) noexcept = default;

  // The next item if one is queued, without waiting.
  std::optional<mrc::Stream> try_next() { return receiver_.try_recv(); }
  // Closed and drained: nothing will ever come again.
  bool closed() const { return receiver_.closed(); }

  struct Awaiter {
    StreamWait* wait;
    std::optional<mrc::Stream> ready;
    bool await_ready() {
      ready = wait->receiver_.try_recv();
      return ready || wait->receiver_.closed();
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> frame) {
      wait->armed_->put(zoda::task::suspend_at(frame));
      // An item or the close may have come between await_ready and arming.
      ready = wait->receiver_.try_recv();
      if (!ready && !wait->receiver_.closed()) return true;
      // Take the waker back and go on at once; when the reader took it first, it has already
      // scheduled this task, so suspend and let that run resume it.
      zoda::Waker unused = wait->armed_->take();
      return !unused;
    }
    std::optional<mrc::Stream> await_resume() {
      if (ready) return std::move(ready);
      return wait->receiver_.try_recv();
    }
  };
  // Awaited: the next item; nothing when the channel closed and is empty, or, rarely, when
  // woken with nothing to take (ask `closed` then).
  Awaiter next() { return Awaiter{this, std::nullopt}; }

 private:
  // The waker of the suspended task, shared with the reader thread's channel waker.
  struct Armed {
    std::mutex mutex;
    zoda::Waker waker;
    void put(zoda::Waker w) {
      std::lock_guard lock(mutex);
      waker = std::move(w);
    }
    zoda::Waker take() {
      std::lock_guard lock(mutex);
      return std::exchange(waker, zoda::Waker());
    }
  };

  support::Receiver<mrc::Stream> receiver_;
  std::shared_ptr<Armed> armed_;
};

}  // namespace mirvo_app::terminal
