// Every shipped mod passes the checker (it loads under the application's policy with the `mirvo`
// module and renders once without an error) and the pinned TypeScript checker over its scripts,
// against the declarations `mirvo-app types` writes. So does the example mod of the guide to
// writing mods.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// `argv` with `home` as the home folder and no display.
Outcome run_in(const std::vector<std::string>& argv, const std::string& home) {
  support::process::Options options;
  options.err = support::process::Stdio::Pipe;
  options.inherit_env = false;  // no DISPLAY: the checker's hidden window is headless
  options.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"MIRVO_APP_HOME", home},
                 {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto run = support::process::run(argv, options, size_t(1) << 20, 120'000);
  if (!run) return {.err = run.error().message()};
  return {WIFEXITED(run->exit.status) ? WEXITSTATUS(run->exit.status) : -1, run->out, run->err};
}

Outcome check(const std::string& folder, const std::string& home) {
  return run_in({MIRVO_APP_EXE, "check", folder}, home);
}

// The declarations written into the folder, then the checker over every script in it: strict,
// but a parameter without a type comment is taken as any, as a script's author would have it.
Outcome type_check(const std::string& folder, const std::string& home) {
  Outcome typed = run_in({MIRVO_APP_EXE, "types", folder}, home);
  if (typed.status != 0) return typed;
  std::ofstream(folder + "/gate.json")
      << R"({ "extends": "./jsconfig.json", "compilerOptions": { "noImplicitAny": false },)"
      << R"( "include": ["**/*.js", "*.d.ts"] })";
  return run_in({MIRVO_TSC, "-p", folder + "/gate.json", "--pretty", "false"}, home);
}

// As the guide tells a reader: the declarations, then the checker over the jsconfig.json they
// came with, as strict as it is.
Outcome reader_type_check(const std::string& folder, const std::string& home) {
  Outcome typed = run_in({MIRVO_APP_EXE, "types", folder}, home);
  if (typed.status != 0) return typed;
  return run_in({MIRVO_TSC, "-p", folder + "/jsconfig.json", "--pretty", "false"}, home);
}

}  // namespace

TEST(ShippedMods, EveryShippedModPassesTheChecker) {
  std::vector<std::string> folders;
  for (const char* root : {SHIPPED_MODS, SHIPPED_FRAME}) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory()) folders.push_back(it->path().string());
  }
  ASSERT_FALSE(folders.empty());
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
  std::vector<Outcome> typed(folders.size());
  for (size_t i = 0; i < folders.size(); ++i)
    checks.emplace_back([&, i] {
      outcomes[i] = check(folders[i], home);
      typed[i] = type_check(folders[i], home);
    });
  for (std::thread& t : checks) t.join();
  for (size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(outcomes[i].status, 0) << folders[i] << "\n" << outcomes[i].out << outcomes[i].err;
    EXPECT_EQ(outcomes[i].out, "check passed: " + folders[i] + "\n") << outcomes[i].err;
    EXPECT_EQ(typed[i].status, 0) << folders[i] << "\n" << typed[i].out << typed[i].err;
  }
}

// The guide's fenced blocks named by file ("```js main.js") are the mod; the checker and the
// type checker, run as the guide says, pass it.
TEST(ShippedMods, TheGuidesExampleModPassesTheChecker) {
  std::ifstream in(MODS_GUIDE);
  std::stringstream text;
  text << in.rdbuf();
  const std::string home = ::testing::TempDir() + "/mirvo-guide-mod";
  const std::string folder = home + "/mods/hello";
  fs::remove_all(home);
  fs::create_directories(folder);
  static const std::regex block(R"(```\w+ ([\w.]+)\n([\s\S]*?)```)");
  const std::string guide = text.str();
  std::vector<std::string> files;
  for (std::sregex_iterator it(guide.begin(), guide.end(), block), end; it != end; ++it) {
    files.push_back((*it)[1]);
    std::ofstream(folder + "/" + (*it)[1].str()) << (*it)[2];
  }
  ASSERT_EQ(files, (std::vector<std::string>{"mod.json", "main.js"}));
  const Outcome outcome = check(folder, home);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.out, "check passed: " + folder + "\n") << outcome.err;
  const Outcome typed = reader_type_check(folder, home);
  EXPECT_EQ(typed.status, 0) << typed.out << typed.err;
}
