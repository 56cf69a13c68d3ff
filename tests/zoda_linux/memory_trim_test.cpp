// The trim after a burst of resizes, on the test dispatcher's virtual clock.
#include "zoda_linux/memory_trim.h"

#include <gtest/gtest.h>

#include <memory>

#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_linux_memory_trim_test {

using zoda::Duration;
using zoda_linux::memory_trim::TrimAfterBursts;

TEST(TrimAfterBursts, TrimsOnceWhenTheBurstHasBeenQuietLongEnough) {
  zoda_test::UiThreadScope ui_thread;
  auto dispatcher = std::make_shared<zoda_test::TestDispatcher>();
  int trims = 0;
  {
    TrimAfterBursts trimmer(zoda::BackgroundExecutor(dispatcher), Duration::milliseconds(1000), [&] { ++trims; });
    // A burst: each note puts the trim off again.
    for (int i = 0; i < 5; ++i) {
      trimmer.noted();
      dispatcher->run_until_parked();
      dispatcher->advance_clock(Duration::milliseconds(400));
    }
    EXPECT_EQ(trims, 0) << "trimmed while the burst went on";
    dispatcher->advance_clock(Duration::milliseconds(599));
    EXPECT_EQ(trims, 0) << "trimmed before the burst had been quiet long enough";
    dispatcher->advance_clock(Duration::milliseconds(1));
    EXPECT_EQ(trims, 1);
    dispatcher->advance_clock(Duration::milliseconds(5000));
    EXPECT_EQ(trims, 1) << "one trim a burst";

    // The next burst has its own.
    trimmer.noted();
    dispatcher->run_until_parked();
    dispatcher->advance_clock(Duration::milliseconds(1000));
    EXPECT_EQ(trims, 2);

    // The platform shuts down while a trim waits: nothing is trimmed, nothing fails.
    trimmer.noted();
    dispatcher->run_until_parked();
    dispatcher->shutdown();
    EXPECT_EQ(trims, 2);
  }
}

}  // namespace zoda_linux_memory_trim_test
