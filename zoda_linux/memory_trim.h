// Memory freed in a burst goes back to the system once the burst is over. A drag or a storm of
// resizes lays out, draws and reflows the window at many sizes in a row, each allocating and
// freeing buffers of its own size; glibc keeps what such a fragmented heap frees and returns only
// its free top, so the process would stay at its peak. A trim returns every free page.
#pragma once

#include <optional>

#include "zoda/async/executor.h"
#include "zoda/base/callback.h"

namespace zoda_linux::memory_trim {

// The allocator's trim (malloc_trim), on a background thread.
void trim_allocator();

class TrimAfterBursts {
 public:
  TrimAfterBursts(zoda::BackgroundExecutor background, zoda::Duration quiet,
                  zoda::Callback<void()> trim = zoda::Callback<void()>(&trim_allocator));

  // Main thread: the burst goes on. The trim comes once `quiet` passed without another call.
  void noted();

 private:
  zoda::BackgroundExecutor background_;
  zoda::Duration quiet_;
  std::shared_ptr<zoda::Callback<void()>> trim_;
  std::optional<zoda::Task<void>> pending_;  // replacing it cancels the earlier wait
};

}  // namespace zoda_linux::memory_trim
