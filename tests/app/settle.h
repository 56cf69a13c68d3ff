// Runs a future to its end on the test thread: it is polled on a test dispatcher, and whatever
// wakes it from another thread (a worker's answer) lets the next poll take it further.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "zoda/async/executor.h"
#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"

namespace mirvo_app::test_support {

template <class T>
T settle(zoda::Async<T> future) {
  zoda_test::UiThreadScope ui_thread;
  auto dispatcher = std::make_shared<zoda_test::TestDispatcher>();
  zoda::ForegroundExecutor foreground{dispatcher};
  zoda::Task<T> task = foreground.spawn(std::move(future));
  // A worker thread's answer wakes the task, which runs at the next poll; a minute at most.
  for (int i = 0; i < 60'000 && !task.is_finished(); ++i) {
    dispatcher->run_until_parked();
    if (!task.is_finished()) ::usleep(1000);
  }
  EXPECT_TRUE(task.is_finished());
  T output = std::move(task).take_output();
  dispatcher->shutdown();
  return output;
}

}  // namespace mirvo_app::test_support
