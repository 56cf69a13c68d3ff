// The module's waits: the next command of a copy, and a folder's changes with the 64 folders one
// process watches at most (the least recently asked idle folder makes room for a new one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kit/shell/host_modules/host_future.h"
#include "src/files/files.h"
#include "src/mods/commands.h"
#include "src/mods/module.h"
#include "tests/app/temp_dir.h"
#include "zoda/async/executor.h"
#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"

namespace mods = mirvo_app::mods;
namespace host = rizi_vivuz::host_modules;
namespace fs = std::filesystem;

namespace {

class ModuleWaits : public ::testing::Test {
 protected:
  ModuleWaits() {
    // The futures run on the test's dispatcher, so their work on the UI thread moves on just when
    // a test runs it.
    mods::set_module_host({.foreground = std::make_shared<zoda::ForegroundExecutor>(dispatcher)});
  }
  ~ModuleWaits() override {
    {
      // The folders watched here go, and with them their threads.
      mirvo_app::files::FolderRegistry registry = mirvo_app::files::folders();
      // The registry is shared by the whole process, so folders left in it would count towards the
      // 64 in a later test. Only entries under this test's folder are removed.
      std::erase_if(registry.folders, [&](const auto& entry) { return entry.first.starts_with(root()); });
    }
    mods::forget_watch_order();
    mods::forget_command_routes();
    mods::forget_module_host();
    dispatcher->shutdown();
  }

  // Resolved through links, because the registry's keys and the reported paths are resolved too,
  // and a temporary folder may itself lie behind a link.
  std::string root() const { return fs::canonical(dir.path()).string(); }
  // Starts the wait without running it. An error known at once comes back from here; one that
  // comes later is found through settle.
  host::HostResult<host::HostFuture> start(const host::HostModule& m, std::string_view name,
                                           std::vector<host::HostValue> args = {}) {
    return (*m.async_functions().find(name)->second)(host::HostArguments{std::move(args)});
  }
  // Runs the UI thread's work until the future settles (its workers are threads of their own).
  host::HostResult<host::HostValue> settle(const host::HostFuture& future) {
    // Sleeps a millisecond per round, so 60,000 rounds give the worker threads at least a minute
    // before the test gives up.
    for (int i = 0; i < 60'000 && !future->task.is_finished(); ++i) {
      dispatcher->run_until_parked();
      if (!future->task.is_finished()) ::usleep(1000);
    }
    EXPECT_TRUE(future->task.is_finished());
    if (!future->task.is_finished()) return std::unexpected(host::HostError{"never settled"});
    // Moves the result out of the task, so a future can be settled once.
    return std::move(future->task).take_output();
  }

  // Declared before the dispatcher, so it is set up earlier and torn down after it.
  zoda_test::UiThreadScope ui_thread;
  std::shared_ptr<zoda_test::TestDispatcher> dispatcher = std::make_shared<zoda_test::TestDispatcher>();
  mirvo_app::test_support::TempDir dir{"mirvo-waits"};
};

}  // namespace

TEST_F(ModuleWaits, AModCommandReachesTheShownCopysNextCommand) {
  const host::HostModule files = mods::module({"files", {}}, 41);
  auto waiting = start(files, "nextCommand");
  ASSERT_TRUE(waiting);
  dispatcher->run_until_parked();
  EXPECT_FALSE((*waiting)->task.is_finished());
  // The first argument lists the copies shown. Copy 41 is the one waiting, so a list holding just
  // 40 must leave its wait pending.
  EXPECT_FALSE(mods::send_command({40}, "files", "files.refresh")) << "a copy that is not shown gets nothing";
  EXPECT_TRUE(mods::send_command({41}, "files", "files.refresh"));
  EXPECT_EQ(settle(*waiting), host::HostValue("files.refresh"));

  auto last = start(files, "nextCommand");
  // Forgetting the routes ends a pending wait with an error, so a copy is not left waiting forever
  // at shutdown.
  mods::forget_command_routes();
  EXPECT_EQ(settle(*last).error().message, "mirvo-app is shutting down");
}

TEST_F(ModuleWaits, TwoWaitsOnOneFolderBothHearTheNextBatch) {
  const host::HostModule m = mods::module({"files", {}}, 1);
  auto first = start(m, "watchFolder", {dir.path().string()});
  // "/." is another spelling of the same folder, so both waits must end up on one watch.
  auto second = start(m, "watchFolder", {dir.path().string() + "/."});
  ASSERT_TRUE(first && second);
  std::ofstream(dir.at("new.txt")) << "x";
  auto a = settle(*first);
  auto b = settle(*second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  const auto& paths = std::get<host::HostValue::Array>(a->value);
  // Either the new file or the folder itself may be reported, so both are accepted.
  EXPECT_TRUE(std::ranges::find(paths, host::HostValue(root() + "/new.txt")) != paths.end() ||
              std::ranges::find(paths, host::HostValue(root())) != paths.end());

  EXPECT_EQ(start(m, "watchFolder", {dir.at("nowhere")}).error().message,
            dir.at("nowhere") + ": No such file or directory");
}

TEST_F(ModuleWaits, The65thFolderTakesAnIdleOnesPlaceAndNeverABusyOnes) {
  const host::HostModule m = mods::module({"files", {}}, 1);
  // Folders already watched in this process count as well: with 2 of them, the loop below makes 62
  // to reach 64.
  size_t others = mirvo_app::files::folders().folders.size();
  ASSERT_LT(others, 64u);
  std::vector<host::HostFuture> waits;
  std::vector<std::string> folders;
  for (size_t i = 0; i + others < 64; ++i) {
    folders.push_back(dir.at("f" + std::to_string(i)));
    fs::create_directories(folders.back());
    auto w = start(m, "watchFolder", {folders.back()});
    ASSERT_TRUE(w) << w.error().message;
    // Holding the future keeps its folder busy. With all of them held, there is no idle folder to
    // give up and the next one is refused.
    waits.push_back(*w);
  }
  dispatcher->run_until_parked();
  fs::create_directories(dir.at("extra"));
  auto refused = start(m, "watchFolder", {dir.at("extra")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "already watching 64 folders");

  // The first folder's wait goes (its copy let go of it): that folder is the one given up.
  waits.front() = nullptr;
  // Lets the dropped wait finish going away before the folder is asked for again.
  dispatcher->run_until_parked();
  auto taken = start(m, "watchFolder", {dir.at("extra")});
  ASSERT_TRUE(taken) << taken.error().message;
  // The registry is keyed by resolved paths, so the name is made canonical before looking it up.
  EXPECT_FALSE(mirvo_app::files::folders().folders.contains(fs::canonical(folders.front()).string()));
  EXPECT_TRUE(mirvo_app::files::folders().folders.contains(fs::canonical(folders.back()).string()));
}
