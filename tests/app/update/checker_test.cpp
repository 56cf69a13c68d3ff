// The update checker on a clock the test moves: when passes run, what check_now does before the
// first pass and during one, what a failure changes, and the status it reports.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "src/update/checker.h"
#include "src/update/core.h"
#include "src/update/status.h"
#include "src/update_notes/library.h"
#include "tests/app/temp_dir.h"
#include "tests/app/update/test_clock.h"

namespace {

namespace update = mirvo_app::update;
using update::Checker;
using update_test::TestClock;

// Passes the test lets through one at a time.
class Passes {
 public:
  // Called on the checker's thread, which stays inside the pass until the test has allowed as many
  // passes as have started. With started_ at 2 and allowed_ at 1 it waits; the next allow() makes
  // it 2 and lets it return.
  std::expected<std::optional<std::string>, std::string> app() {
    std::unique_lock hold(lock_);
    ++started_;
    changed_.notify_all();
    // The wait gives up lock_ while it sleeps; otherwise allow() and wait_started() could never
    // get in. The condition is tested again after each wake-up, since one condition variable
    // serves both sides.
    changed_.wait(hold, [&] { return allowed_ >= started_; });
    return answer_;
  }
  // There is one slot for the answer, so call this once per pass: a second call before the first
  // answer was taken would overwrite it. The answer is stored under the same lock as the count, so
  // a released pass can't see an old one.
  void allow(std::expected<std::optional<std::string>, std::string> answer) {
    std::lock_guard hold(lock_);
    answer_ = std::move(answer);
    ++allowed_;
    changed_.notify_all();
  }
  // Returns at once if the count was already reached. It has no time limit, so a pass that never
  // starts leaves the test hanging here.
  void wait_started(int count) {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return started_ >= count; });
  }
  int started() {
    std::lock_guard hold(lock_);
    return started_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int started_ = 0;
  int allowed_ = 0;
  std::expected<std::optional<std::string>, std::string> answer_;
};

class UpdateChecker : public ::testing::Test {
 protected:
  // The callbacks capture the fixture, so a Checker made from these parts must not outlive it; the
  // tests keep theirs as locals. Without a root the app check stays an empty function.
  Checker::Parts parts(bool with_root = true) {
    Checker::AppCheck app;
    if (with_root) app = [this] { return passes.app(); };
    return Checker::Parts{app, [this] { return core_failure; },
                          [this](std::string_view event) {
                            // Events arrive from the checker's thread.
                            std::lock_guard hold(lock);
                            counted.emplace_back(event);
                          },
                          clock};
  }
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  Passes passes;
  // Not guarded by a lock. Tests change it while a pass is held in Passes::app(), and the allow()
  // that follows makes the new value visible to the checker's thread.
  std::optional<std::string> core_failure;
  std::mutex lock;
  std::vector<std::string> counted;
};

TEST_F(UpdateChecker, TenSecondsThenHourlyAndHalfHourlyAfterAFailure) {
  Checker checker(parts());
  EXPECT_FALSE(checker.running());
  checker.start();
  EXPECT_TRUE(checker.running());
  EXPECT_TRUE(checker.checking()) << "a pass is on its way";
  EXPECT_EQ(clock->waited(1), 10'000);
  // One millisecond short of the deadline. The checker wakes, sees that it is too early and waits
  // again for the same 10'000, which is what the second wait shows.
  clock->advance(9'999);
  EXPECT_EQ(clock->waited(2), 10'000) << "not yet";
  EXPECT_EQ(passes.started(), 0);
  clock->advance(1);
  passes.wait_started(1);
  passes.allow(std::optional<std::string>("0.1.14"));
  // Waiting for the third wait also makes sure that the pass is over and its result recorded, so
  // the status can be read without a race. The hour counts from the pass at 10'000, which gives
  // 3'610'000.
  EXPECT_EQ(clock->waited(3), 10'000 + 3'600'000);
  EXPECT_EQ(checker.ready(), "0.1.14");
  // In seconds, while the clock counts milliseconds: the 10'000 that have passed appear as the
  // final 10.
  EXPECT_EQ(checker.checked(), 1'700'000'010u);
  EXPECT_FALSE(checker.checking());

  clock->advance(3'600'000);
  passes.wait_started(2);
  EXPECT_TRUE(checker.checking());
  EXPECT_EQ(checker.failed(), std::nullopt);
  passes.allow(std::unexpected(std::string("down")));
  EXPECT_EQ(clock->waited(4), 3'610'000 + 1'800'000) << "sooner after a failure";
  // A failure takes back the time of the last good check, so checked() and failed() are not both
  // set.
  EXPECT_EQ(checker.checked(), std::nullopt);
  EXPECT_EQ(checker.failed(), "update check: down") << "told to the status, not only to the log";
  EXPECT_EQ(checker.ready(), "0.1.14") << "what was staged stays ready";
  EXPECT_EQ(counted, std::vector<std::string>({"app_update_failed"}));

  // A failed core check shortens the wait too, but is not counted.
  clock->advance(1'800'000);
  passes.wait_started(3);
  // Set between wait_started and allow, while the pass is held in the application check. The core
  // check comes after that one in the pass, so it already sees the failure.
  core_failure = "core/latest.json: nope";
  passes.allow(std::optional<std::string>());
  // The clock stood at 3'610'000 + 1'800'000 = 5'410'000 when this pass ran, and half an hour more
  // makes 7'210'000.
  EXPECT_EQ(clock->waited(5), 5'410'000 + 1'800'000);
  EXPECT_EQ(checker.checked(), std::nullopt);
  EXPECT_EQ(checker.failed(), "core update check: core/latest.json: nope");
  // Still the single event of the failed application check.
  EXPECT_EQ(counted.size(), 1u);
  clock->advance(1'800'000);
  passes.wait_started(4);
  core_failure.reset();
  passes.allow(std::optional<std::string>("0.1.14"));
  // Back to a full hour after a good pass: 7'210'000 + 3'600'000 = 10'810'000.
  EXPECT_EQ(clock->waited(6), 7'210'000 + 3'600'000);
  EXPECT_EQ(checker.ready(), "0.1.14") << "the staged version again, each pass";
  EXPECT_EQ(checker.checked(), 1'700'007'210u);
  EXPECT_EQ(checker.failed(), std::nullopt) << "a pass that succeeded clears the failure";
}

TEST_F(UpdateChecker, CheckNowStartsAPassAtOnceOrRightAfterTheOneThatRuns) {
  {
    Checker idle(parts());
    idle.check_now();
    EXPECT_FALSE(idle.checking()) << "not started: nothing to show";
  }
  Checker checker(parts());
  checker.start();
  clock->waited(1);
  clock->advance(2'000);
  // Makes sure the checker is waiting again after the advance, so check_now() has a wait to cut
  // short.
  clock->waited(2);
  checker.check_now();
  passes.wait_started(1);
  EXPECT_EQ(clock->now_ms(), 2'000) << "within the first ten seconds";

  // During a pass: the wait after it ends at once, and one more pass follows.
  checker.check_now();
  passes.allow(std::optional<std::string>());
  // The clock is not moved here, so only the remembered request can start the second pass.
  passes.wait_started(2);
  EXPECT_EQ(clock->now_ms(), 2'000);
  EXPECT_TRUE(checker.checking());
  passes.allow(std::optional<std::string>());
  EXPECT_EQ(clock->waited(3), 2'000 + 3'600'000);
  // The request is used up by one pass; a third would have started without waiting for the hour.
  EXPECT_EQ(passes.started(), 2);
}

TEST_F(UpdateChecker, WithoutAnInstallRootOnlyTheCoreIsChecked) {
  Checker checker(parts(false));
  checker.start();
  clock->waited(1);
  clock->advance(10'000);
  // A full hour, not half of one: a missing application check doesn't count as a failure.
  EXPECT_EQ(clock->waited(2), 10'000 + 3'600'000);
  EXPECT_EQ(checker.checked(), 1'700'000'010u) << "the core check succeeded";
  EXPECT_EQ(checker.ready(), std::nullopt);
  EXPECT_EQ(passes.started(), 0);
}

TEST_F(UpdateChecker, TheStatusInItsOrder) {
  mirvo_app::test_support::TempDir home("update-status");
  mirvo_app::update_notes::Library notes({home.path().string(), "0.1.13", "## [0.1.14] - d\n- fourteen\n## [0.1.13] - c\n- x\n",
                                          [](std::vector<mirvo_app::update_notes::Note>) {}});
  Checker checker(parts());
  // The core's record belongs to the whole process, so it is kept here and put back before the
  // test ends.
  const update::CoreInfo saved = update::core();
  update::restore_core({"0.1.12", std::nullopt, std::nullopt, false, std::nullopt});
  // Compares the whole text, which fixes the order of the fields and shows that missing values are
  // written as null instead of being left out.
  EXPECT_EQ(support::json::to_string(update::status_of(checker, false, notes)),
            R"({"app":{"version":"0.1.13","ready":null,"updates":false},"notes":[],)"
            R"("core":{"version":"0.1.12","managed":null,"ready":null,"updating":false,"error":null},)"
            R"("checked":null,"checks":false,"checking":false,"failed":null})");
  notes.started(true);
  checker.start();
  clock->waited(1);
  clock->advance(10'000);
  passes.wait_started(1);
  passes.allow(std::optional<std::string>("0.1.14"));
  clock->waited(2);
  const support::json::Value status = update::status_of(checker, true, notes);
  EXPECT_EQ(support::json::to_string(*status.find("app")), R"({"version":"0.1.13","ready":"0.1.14","updates":true})");
  // The changelog holds 0.1.14 and 0.1.13, but 0.1.13 is the running version, so only the other
  // one is listed.
  ASSERT_EQ(status.find("notes")->size(), 1u) << "the notes of the ready version";
  EXPECT_EQ(*status.find("notes")->as_array()->front().find("version"), support::json::Value("0.1.14"));
  EXPECT_EQ(*status.find("checked"), support::json::Value(1'700'000'010ull));
  EXPECT_EQ(*status.find("checks"), support::json::Value(true));
  EXPECT_TRUE(status.find("failed")->is_null());
  // A refused release reaches the status, with both failures when the core check failed too.
  checker.check_now();
  passes.wait_started(2);
  core_failure = "core/latest.json: nope";
  passes.allow(std::unexpected(std::string("the release is not signed by the release key")));
  clock->waited(3);
  // Both failures share one field, joined by "; " with the application's first.
  EXPECT_EQ(*update::status_of(checker, true, notes).find("failed"),
            support::json::Value("update check: the release is not signed by the release key; "
                                 "core update check: core/latest.json: nope"));
  update::restore_core(saved);

  // The process's checker has not started in a test program.
  const support::json::Value process = update::status();
  EXPECT_EQ(*process.find("checks"), support::json::Value(false));
  EXPECT_EQ(*process.find("checking"), support::json::Value(false));
  EXPECT_TRUE(process.find("checked")->is_null());
  EXPECT_EQ(*process.find("app")->find("updates"), support::json::Value(false));
}

}  // namespace
