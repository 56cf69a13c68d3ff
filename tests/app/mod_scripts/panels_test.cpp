// The side panels through the harness, over real folders and a real git: Files' limits and marks,
// Changes in a repository without commits.
#include <filesystem>
#include <fstream>

#include "support/process.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;
namespace fs = std::filesystem;

namespace {

void git(const std::string& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", folder});
  support::process::Options options;
  auto ran = support::process::run(args, options, size_t(1) << 20, 30'000);
  ASSERT_TRUE(ran && WIFEXITED(ran->exit.status) && WEXITSTATUS(ran->exit.status) == 0) << args[3];
}

std::string space_in(const std::string& folder) {
  return R"([{"id":"s1","index":1,"name":"w","named":true,"folder":")" + folder +
         R"(","machine":null,"branch":null,"active":true,"status":null,"tabs":[]}])";
}

}  // namespace

TEST_F(ModHarness, AFolderOf600EntriesListsFiveHundredAndSaysSo) {
  const std::string folder = path("work");
  fs::create_directories(folder);
  for (int i = 0; i < 600; ++i) std::ofstream(folder + "/f" + std::to_string(1000 + i)) << "x";
  ASSERT_TRUE(load("files"));
  publish("spaces", space_in(folder));
  (void)render_until("File list limited to 500 entries per folder and 5,000 total");
}

TEST_F(ModHarness, GitMarksAndARepositoryWithoutCommits) {
  const std::string folder = path("repo");
  fs::create_directories(folder);
  git(folder, {"init", "-q"});
  std::ofstream(folder + "/new.txt") << "one\ntwo\n";
  std::ofstream(folder + "/staged.txt") << "a\nb\nc\n";
  git(folder, {"add", "staged.txt"});
  std::ofstream(folder + "/staged.txt", std::ios::app) << "d\n";

  ASSERT_TRUE(load("changes"));
  publish("spaces", space_in(folder));
  // Without a HEAD the staged and the working counts add up: 3 staged lines and 1 more.
  std::string text = render_until("+4");
  EXPECT_NE(text.find("staged.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("new.txt"), std::string::npos) << text;
}

TEST_F(ModHarness, FilesRowsOpenFoldersAndFilesWhenClicked) {
  const std::string folder = path("tree");
  fs::create_directories(folder + "/sub");
  std::ofstream(folder + "/sub/inner.txt") << "hello from inside\n";
  ASSERT_TRUE(load("files"));
  publish("spaces", space_in(folder));
  (void)render_until("sub");
  EXPECT_TRUE(click("sub"));
  (void)render_until("inner.txt");
  EXPECT_TRUE(click("inner.txt"));
  (void)render_until("hello from inside");
}
