#include "kit/shell/scheduler/turns.h"

#include <algorithm>
#include <cstdint>

#include "kit/shell/engine/quickjs/shell_runtime.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

namespace {

// Tasks may take this much time back to back before they wait.
constexpr int64_t turn_allowance_ns = 4'000'000;
// Every nanosecond tasks take beyond the allowance is followed by this many for the window: at
// most a third of the thread goes to tasks that keep it busy.
constexpr int64_t turn_rest = 2;

struct TurnDebt {
  int64_t ns = 0;
  zoda::Instant at{0};
};

thread_local TurnDebt t_debt;

void pay_back_until(zoda::Instant now) {
  // A clock put in place of the last one (tests) starts afresh.
  if (now < t_debt.at) t_debt = {};
  t_debt.ns = std::max<int64_t>(0, t_debt.ns - (now - t_debt.at).nanos / turn_rest);
  t_debt.at = now;
}

}  // namespace

zoda::Duration turn_wait(zoda::Instant now) {
  pay_back_until(now);
  if (t_debt.ns <= turn_allowance_ns) return zoda::Duration{0};
  return zoda::Duration{(t_debt.ns - turn_allowance_ns) * turn_rest};
}

void note_task_time(zoda::Instant now, zoda::Duration spent) {
  pay_back_until(now);
  t_debt.ns += std::max<int64_t>(0, spent.nanos);
}

void forget_task_time() { t_debt = {}; }

zoda::Async<void> take_turn(Host host) {
  zoda::Task<void> next = host.app.foreground_executor().spawn([]() -> zoda::Async<void> { co_return; });
  co_await next;
  for (zoda::Duration wait = turn_wait(host.app.background_executor().now()); wait.nanos > 0;
       wait = turn_wait(host.app.background_executor().now())) {
    zoda::Task<void> pause = host.app.background_executor().timer(wait);
    co_await pause;
  }
}

}  // namespace rizi_vivuz::engine::quickjs::scheduler
