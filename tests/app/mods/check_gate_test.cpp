// Every shipped mod passes the checker: it loads under the application's policy with the `mirvo`
// module and renders once without an error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "support/process.h"

namespace fs = std::filesystem;

TEST(ShippedMods, EveryShippedModPassesTheChecker) {
  std::vector<std::string> folders;
  for (const char* root : {SHIPPED_MODS, SHIPPED_FRAME}) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory()) folders.push_back(it->path().string());
  }
  ASSERT_FALSE(folders.empty());
  struct Outcome {
    int status = -1;
    std::string out, err;
  };
  std::vector<Outcome> outcomes(folders.size());
  std::vector<std::thread> checks;
  const std::string home = ::testing::TempDir() + "/mirvo-check-gate";
  fs::remove_all(home);
  fs::create_directories(home + "/copies");
  // Loading writes the shell's declaration files into a folder: the checker reads copies, never
  // the shipped sources.
  for (std::string& folder : folders) {
    const std::string copy = home + "/copies/" + fs::path(folder).parent_path().filename().string() + "-" +
                             fs::path(folder).filename().string();
    fs::copy(folder, copy, fs::copy_options::recursive);
    folder = copy;
  }
  for (size_t i = 0; i < folders.size(); ++i)
    checks.emplace_back([&, i] {
      support::process::Options options;
      options.err = support::process::Stdio::Pipe;
      options.inherit_env = false;  // no DISPLAY: the checker's hidden window is headless
      options.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"MIRVO_APP_HOME", home},
                     {"ASAN_OPTIONS", "detect_leaks=0"}};
      auto run = support::process::run({MIRVO_APP_EXE, "check", folders[i]}, options, size_t(1) << 20, 120'000);
      if (!run) {
        outcomes[i].err = run.error().message();
        return;
      }
      outcomes[i] = {WIFEXITED(run->exit.status) ? WEXITSTATUS(run->exit.status) : -1, run->out, run->err};
    });
  for (std::thread& t : checks) t.join();
  for (size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(outcomes[i].status, 0) << folders[i] << "\n" << outcomes[i].out << outcomes[i].err;
    EXPECT_EQ(outcomes[i].out, "check passed: " + folders[i] + "\n") << outcomes[i].err;
  }
}
