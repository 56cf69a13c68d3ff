// Putting a staged release in place: only the one this process staged and the checker has ready,
// `current` switched in one step, a failure leaving the running version, the relaunch script,
// and a relaunched start that never applies again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "src/update/apply.h"
#include "src/update/check.h"
#include "src/update/checker.h"
#include "support/process.h"
#include "tests/app/log_capture.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "tests/app/update/release_fixture.h"
#include "tests/app/update/test_clock.h"
#include "tests/zoda_linux/loop_wait.h"

namespace {

namespace fs = std::filesystem;
namespace update = mirvo_app::update;
using update::Checker;

// Each test gets an install root of its own, with 0.1.13 as the running version, and a separate
// home folder.
class UpdateApply : public ::testing::Test {
 protected:
  // Lays out both halves of a staged release, the files and the manifest that names the version.
  // It says nothing to a checker, so on its own it looks like the leftover of an earlier run.
  void stage(const std::string& version) {
    update_test::make_release(root_.staged(), version);
    update_test::write_file(root_.manifest(), R"({"version":")" + version + R"("})");
  }
  // A checker whose passes found `version` staged, after its first pass.
  std::unique_ptr<Checker> checker_with(std::optional<std::string> version) {
    // The test and the checker share this clock, so the test can drive the first pass without real
    // waiting. The pass simply answers `version`, where nullopt means that nothing was staged.
    auto clock = std::make_shared<update_test::TestClock>();
    auto checker = std::make_unique<Checker>(Checker::Parts{
        [version]() -> std::expected<std::optional<std::string>, std::string> { return version; }, {}, {}, clock});
    update_test::run_first_pass(*checker, *clock);
    return checker;
  }
  // Reads the link's own text, not the folder it leads to, so the tests also pin that the link is
  // relative to the root.
  std::string current() const { return fs::read_symlink(root_.current()).string(); }
  std::string home() const { return temp_.at("home"); }

  // Declared before root_, whose initial value is built from this folder's path.
  mirvo_app::test_support::TempDir temp_{"update-apply"};
  update::InstallRoot root_ = update_test::make_root(temp_.at("root"));
};

// Follows one update from start to end and then a second, to show what is kept in between: the
// version before the current one, and nothing older.
TEST_F(UpdateApply, QuittingAfterAPassStagedItSwitchesCurrentOnce) {
  stage("0.1.14");
  auto checker = checker_with("0.1.14");
  ASSERT_TRUE(update::apply_to(root_, *checker, home()));
  EXPECT_EQ(current(), "versions/0.1.14");
  EXPECT_EQ(update::version_of(root_.current()), "0.1.14");
  // The version just replaced stays reachable through `previous`.
  EXPECT_EQ(fs::read_symlink(root_.previous()).string(), "versions/0.1.13");
  EXPECT_TRUE(fs::exists(root_.version_folder("0.1.13"))) << "kept until the core is brought up to date";
  EXPECT_FALSE(fs::exists(root_.staged()));
  EXPECT_FALSE(fs::exists(root_.manifest()));
  EXPECT_TRUE(fs::exists(home() + "/.updated"));
  // Applying uses up the checker's answer, which is why the same checker cannot apply twice.
  EXPECT_EQ(checker->ready(), std::nullopt);
  EXPECT_FALSE(update::apply_to(root_, *checker, home())) << "a second apply finds nothing";

  // The next update replaces the one before the last.
  stage("0.1.15");
  // The first checker has nothing ready any more, so the second update needs a new one.
  auto next = checker_with("0.1.15");
  ASSERT_TRUE(update::apply_to(root_, *next, home()));
  EXPECT_EQ(current(), "versions/0.1.15");
  EXPECT_EQ(fs::read_symlink(root_.previous()).string(), "versions/0.1.14");
  // `previous` moved from 0.1.13 to 0.1.14, and the folder it used to name was removed with that
  // step.
  EXPECT_FALSE(fs::exists(root_.version_folder("0.1.13")));
}

// Three things must hold together: the checker has a version ready, it is the one on disk, and it
// is newer than the running 0.1.13. Each row breaks one of them.
TEST_F(UpdateApply, OnlyWhatThisProcessStagedAndNewerIsPutInPlace) {
  const struct {
    const char* what;
    std::string staged;
    std::optional<std::string> ready;
  } cases[] = {
      {"staged by an earlier run", "0.1.14", std::nullopt},
      {"another version ready", "0.1.14", "0.1.15"},
      {"not newer than the running one", "0.1.13", "0.1.13"},
      {"older", "0.1.12", "0.1.12"},
  };
  for (const auto& c : cases) {
    // The rows share one root. That works because none of them may change `current`, and each
    // stage() rewrites the manifest.
    stage(c.staged);
    auto checker = checker_with(c.ready);
    EXPECT_FALSE(update::apply_to(root_, *checker, home())) << c.what;
    EXPECT_EQ(current(), "versions/0.1.13") << c.what;
    EXPECT_TRUE(fs::exists(root_.manifest())) << c.what << ": left for the next start";
  }
  EXPECT_FALSE(fs::exists(home() + "/.updated"));
}

TEST_F(UpdateApply, AFailedSwitchLeavesTheRunningVersionAndTheStagedOne) {
  stage("0.1.14");
  // The new link is prepared as "current.new" before it replaces `current`. A folder with
  // something in it at that name cannot be cleared by a plain remove, so the switch fails before
  // `current` is touched.
  fs::create_directories(root_.at("current.new/in-the-way"));
  mirvo_test::LogCapture log;
  // Calls swap() directly, which needs no checker, to test the switch by itself.
  EXPECT_FALSE(update::swap(root_, "0.1.14", home()));
  EXPECT_EQ(log.count("update: cannot put the new version in place: "), 1u);
  EXPECT_EQ(current(), "versions/0.1.13");
  EXPECT_EQ(update::staged_version(root_), "0.1.14") << "staged again for the next try";
  // The release had to go back to the staged folder. Left under versions, it would be missing for
  // the next try.
  EXPECT_FALSE(fs::exists(root_.version_folder("0.1.14")));
  EXPECT_FALSE(fs::exists(home() + "/.updated"));

  fs::remove_all(root_.at("current.new"));
  // Once the obstacle is gone the same staged files go in, with no new download or staging.
  EXPECT_TRUE(update::swap(root_, "0.1.14", home()));
  EXPECT_EQ(current(), "versions/0.1.14");
}

TEST_F(UpdateApply, ThePreviousReleaseGoesButNeverTheCurrentOne) {
  // Here `previous` names the version that `current` also uses. Deleting its folder would take
  // away the running release, so just the link may go.
  fs::create_directory_symlink("versions/0.1.13", root_.previous());
  update::remove_previous(root_);
  EXPECT_TRUE(fs::exists(root_.version_folder("0.1.13")));
  EXPECT_FALSE(fs::is_symlink(root_.previous()));
  // A link that names no release of the root only goes itself.
  update_test::write_file(temp_.at("elsewhere/keep"), "");
  // A link out of the root must not lead the removal to files elsewhere.
  fs::create_directory_symlink(temp_.at("elsewhere"), root_.previous());
  update::remove_previous(root_);
  EXPECT_TRUE(fs::exists(temp_.at("elsewhere/keep")));
  EXPECT_FALSE(fs::is_symlink(root_.previous()));
}

// A shell script plays the new version and writes down the expected version from its environment
// and its argument count. "${...-unset}" prints "unset" when the variable does not exist at all.
TEST_F(UpdateApply, TheRelaunchStartsTheNewVersionOnceThisProcessHasEnded) {
  // The new version tells what it was started with.
  update_test::write_file(root_.version_folder("0.1.14") + "/bin/mirvo-app",
                          "#!/bin/sh\necho \"expected=${MIRVO_APP_UPDATE_EXPECTED-unset} args=$#\" > '" +
                              temp_.at("started") + "'\n",
                          0755);
  fs::remove(root_.current());
  // relaunch() is given no version to start, so `current` has to point at the script beforehand.
  fs::create_directory_symlink("versions/0.1.14", root_.current());
  for (const std::optional<std::string>& expected : {std::optional<std::string>("0.1.14"), std::optional<std::string>()}) {
    fs::remove(temp_.at("started"));
    support::process::Options options;
    options.out = support::process::Stdio::Null;
    // A long sleep plays the old process, so the test decides when it ends.
    auto waiting = support::process::spawn({"sleep", "600"}, options);
    ASSERT_TRUE(waiting);
    const std::optional<pid_t> script = update::relaunch(root_, waiting->pid, expected);
    ASSERT_TRUE(script);
    EXPECT_FALSE(fs::exists(temp_.at("started"))) << "not while the old process runs";
    // Killing alone is not enough: until it is reaped, a dead child keeps its process id and can
    // still look alive to whoever waits for that id.
    support::process::kill_and_reap(waiting->pid);
    EXPECT_TRUE(zoda_linux_test::within_seconds(30, [&] { return fs::exists(temp_.at("started")); }));
    // The shell creates the file before echo fills it, so the file can exist and still be empty
    // for a moment.
    zoda_linux_test::within_seconds(30, [&] { return !update_test::read_file(temp_.at("started")).empty(); });
    EXPECT_EQ(update_test::read_file(temp_.at("started")),
              "expected=" + expected.value_or("unset") + " args=0\n");
    support::process::wait(*script);  // no child of this test outlives it
  }
}

// The variable marks a start made by a relaunch. Its version is compared with the running 0.1.13:
// a match passes silently, a mismatch is logged, and neither applies anything, which prevents an
// endless cycle of applying and relaunching.
TEST(UpdateStartup, ARelaunchedStartNeverAppliesAgain) {
  mirvo_test::RestoreEnv env{"MIRVO_APP_UPDATE_EXPECTED"};
  mirvo_test::LogCapture log;
  ::setenv("MIRVO_APP_UPDATE_EXPECTED", "0.1.13", 1);
  EXPECT_FALSE(update::apply_on_startup());
  // Removing the variable keeps the mark to this one start, so processes started later do not
  // inherit it.
  EXPECT_EQ(std::getenv("MIRVO_APP_UPDATE_EXPECTED"), nullptr);
  EXPECT_TRUE(log.lines().empty());
  ::setenv("MIRVO_APP_UPDATE_EXPECTED", "0.1.14", 1);
  EXPECT_FALSE(update::apply_on_startup());
  // With the variable gone again, the next call below takes the ordinary path and not the
  // relaunched one.
  EXPECT_EQ(std::getenv("MIRVO_APP_UPDATE_EXPECTED"), nullptr);
  EXPECT_EQ(log.count("update: relaunched as 0.1.13, expected 0.1.14; not retrying"), 1u);
  // Without an install root there is nothing to apply, nor to relaunch.
  EXPECT_FALSE(update::apply_on_startup());
  EXPECT_FALSE(update::apply());
  EXPECT_FALSE(update::relaunch_expected(std::nullopt));
}

}  // namespace
