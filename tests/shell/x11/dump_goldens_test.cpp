// The checker's description dump, one small application per family of kinds (controls, text
// fields, lists, surfaces and pickers, tables, docks) under tests/shell/apps/dumps/: what
// `check --print-spec` prints, the warnings on standard error included, compared byte for byte
// with the `check.golden` beside each application. A changed dump format, a kind dumped wrongly
// or a warning said twice shows as a difference.
//
// To write the goldens again after a deliberate change, run this test with
// MIRVO_UPDATE_GOLDENS=1 set and review the difference before committing it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "tests/shell/temp_tree.h"

namespace dump_goldens_test {

constexpr std::string_view kErrHeading = "--- standard error\n";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// What the checker prints for the application, the folder named `<app>` so the golden does not
// depend on where the sources are; its exit status beside.
std::string check_output(const std::string& app, const std::string& home, int& status) {
  support::process::Options options;
  options.err = support::process::Stdio::Pipe;
  options.inherit_env = false;  // no DISPLAY: the check draws on its own hidden window
  options.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto run = support::process::run({SHELL_DEMO_PATH, "host", "check", app, "--print-spec"}, options,
                                   size_t(1) << 20, 60'000);
  if (!run) {
    status = -1;
    return run.error().message();
  }
  status = WIFEXITED(run->exit.status) ? WEXITSTATUS(run->exit.status) : -1;
  std::string text = run->out + std::string(kErrHeading) + run->err;
  replace_all(text, app, "<app>");
  return text;
}

TEST(DumpGoldens, EachFamilyPrintsItsGolden) {
  shell_test::TempTree home;
  const bool update = std::getenv("MIRVO_UPDATE_GOLDENS") != nullptr;
  for (const char* family : {"controls", "text_fields", "lists", "surfaces", "tables", "docks"}) {
    const std::string app = std::string(SHELL_APPS "/dumps/") + family;
    int status = 0;
    const std::string printed = check_output(app, home.path(), status);
    EXPECT_EQ(status, 0) << family << "\n" << printed;
    const std::string golden_path = app + "/check.golden";
    if (update) {
      std::ofstream(golden_path, std::ios::binary) << printed;
      continue;
    }
    EXPECT_EQ(printed, read_file(golden_path))
        << family << ": the dump differs from " << golden_path
        << " (MIRVO_UPDATE_GOLDENS=1 writes it again)";
  }
}

}  // namespace dump_goldens_test
