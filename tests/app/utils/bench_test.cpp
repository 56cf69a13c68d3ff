#include "src/bench/bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "tests/app/log_capture.h"

namespace bench = mirvo_app::bench;

namespace {

void bench_reset() {
  for (auto* counter : {&bench::SCRIPT_RENDERS, &bench::SCRIPT_US, &bench::MATERIALIZE, &bench::MATERIALIZE_US,
                        &bench::WINDOW, &bench::WINDOW_US, &bench::TERMINAL, &bench::GRID, &bench::ROWS,
                        &bench::FRAME_US})
    counter->store(0);
}

}  // namespace

TEST(FrameTiming, ReportsOneLinePerSecond) {
  bench_reset();
  bench::Totals previous;
  EXPECT_EQ(bench::report_line(7, previous),
            "{\"t\":7,\"scripts\":0,\"script_ms\":0,\"materialize\":0,\"materialize_ms\":0,\"window\":0,"
            "\"terminal\":0,\"grid\":0,\"rows\":0,\"window_ms\":0,\"frame_ms\":0}\n");

  bench::SCRIPT_RENDERS = 10;
  bench::SCRIPT_US = 4'500;
  bench::MATERIALIZE = 3;
  bench::MATERIALIZE_US = 1;
  bench::WINDOW += 2;
  bench::WINDOW_US += 3'000;
  bench::TERMINAL += 5;
  bench::GRID += 4;
  bench::ROWS += 96;
  bench::FRAME_US += 16'667;
  EXPECT_EQ(bench::report_line(8, previous),
            "{\"t\":8,\"scripts\":10,\"script_ms\":4.5,\"materialize\":3,\"materialize_ms\":0.001,\"window\":2,"
            "\"terminal\":5,\"grid\":4,\"rows\":96,\"window_ms\":3,\"frame_ms\":16.667}\n");

  // Per-second counts were reset; running totals report their growth, and 0 when they dropped.
  bench::SCRIPT_RENDERS = 4;  // the script runtimes restarted
  bench::SCRIPT_US = 6'000;
  EXPECT_EQ(bench::report_line(9, previous),
            "{\"t\":9,\"scripts\":0,\"script_ms\":1.5,\"materialize\":0,\"materialize_ms\":0,\"window\":0,"
            "\"terminal\":0,\"grid\":0,\"rows\":0,\"window_ms\":0,\"frame_ms\":0}\n");
  bench::SCRIPT_RENDERS = 6;
  EXPECT_NE(bench::report_line(10, previous).find("\"scripts\":2,"), std::string::npos);
}

namespace {

// A frame clock the test moves by hand.
int64_t bench_test_now_us = 0;
int64_t bench_test_clock() { return bench_test_now_us; }

}  // namespace

TEST(FrameTiming, CountsFrameTimeOnlyAfterAStart) {
  bench_reset();
  bench::set_clock(&bench_test_clock);
  struct Restore {
    ~Restore() { bench::set_clock(nullptr); }
  } restore;
  bench_test_now_us = 1'000;
  bench::frame_end();
  EXPECT_EQ(bench::FRAME_US.load(), 0u);
  bench::frame_start();
  bench_test_now_us = 3'500;
  bench::frame_end();
  EXPECT_EQ(bench::FRAME_US.load(), 2'500u);  // the frame counted from its start
  bench::FRAME_US = 0;
  bench_test_now_us = 9'000;
  bench::frame_end();  // the start was taken by the first end
  EXPECT_EQ(bench::FRAME_US.load(), 0u);
  bench_reset();
}

TEST(FrameTiming, AReportFileThatCannotBeOpenedEndsTheReporterQuietly) {
  mirvo_test::LogCapture log;
  // The reporter runs for ever once its file is open; here it must return. On a thread, so that
  // a reporter that goes on fails the test instead of hanging it.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> returned = ended->get_future();
  std::thread([ended] {
    bench::report_to("/nonexistent-folder-for-mirvo/bench.jsonl");
    ended->set_value();
  }).detach();
  EXPECT_EQ(returned.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder-for-mirvo"));
}
