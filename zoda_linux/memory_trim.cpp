/*
 * Each call to noted() replaces the pending wait with a fresh one, so the trim runs once a full
 * quiet period has passed without calls.
 */
#include "zoda_linux/memory_trim.h"

#include <malloc.h>

#include <utility>

namespace zoda_linux::memory_trim {

void trim_allocator() { (void)malloc_trim(0); }

TrimAfterBursts::TrimAfterBursts(zoda::BackgroundExecutor background, zoda::Duration quiet,
                                 zoda::Callback<void()> trim)
    : background_(std::move(background)),
      quiet_(quiet),
      trim_(std::make_shared<zoda::Callback<void()>>(std::move(trim))) {}

void TrimAfterBursts::noted() {
  // The coroutine works on copies and a share of the callback, never through `this`.
  pending_ = background_.spawn([background = background_, quiet = quiet_, trim = trim_]() -> zoda::Async<void> {
    // A wait cancelled (the platform shutting down) trims nothing.
    zoda::Task<void> wait = background.timer(quiet);
    if (co_await wait.fallible()) (*trim)();
  });
}

}  // namespace zoda_linux::memory_trim
