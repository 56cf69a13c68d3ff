/*
 * Checks the icon files that ship with the program against its program table, then installs them
 * into the test's home folder and looks at what lands on disk. The install tests read and write
 * below dir_, and tell an untouched file from a rewritten one by its inode and modification time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "src/programs/programs.h"
#include "tests/app/settings/settings_home.h"

namespace programs = mirvo_app::programs;
namespace fs = std::filesystem;

namespace {

using Icons = settings_test::Home;

// What tells a rewritten file from an untouched one: write_atomic puts a new file in place.
std::pair<ino_t, int64_t> icons_identity(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

TEST_F(Icons, EveryTableEntryHasAnIcon) {
  std::set<std::string> shipped;
  for (const programs::ShippedFile& f : programs::shipped_icons()) shipped.insert(std::string(f.name));
  EXPECT_EQ(shipped.size(), 125u);
  // substr(6) drops the "icons/" prefix, so "icons/vim.svg" is looked up as "vim.svg".
  for (const auto& [key, entry] : programs::defaults().programs)
    EXPECT_TRUE(shipped.count(entry.icon->substr(6))) << key;
  EXPECT_TRUE(shipped.count("LICENSES.md"));
  // Strictly ascending names also rule out duplicates, which the set above would hide.
  for (size_t i = 1; i < programs::shipped_icons().size(); ++i)
    EXPECT_LT(programs::shipped_icons()[i - 1].name, programs::shipped_icons()[i].name);
}

TEST_F(Icons, InstallWritesMissingAndChangedFilesOnly) {
  programs::install_icons();
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "icons")) ++count;
  EXPECT_EQ(count, 125u);
  const std::string claude = read("icons/claude.svg");
  EXPECT_TRUE(claude.starts_with("<svg"));

  write("icons/claude.svg", "<svg>mine</svg>");
  write("icons/mytool.svg", "<svg>tool</svg>");
  // Taken between the two installs, so an equal identity means the second one left this file
  // alone.
  auto before = icons_identity(dir_ / "icons/vim.svg");
  programs::install_icons();
  EXPECT_EQ(read("icons/claude.svg"), claude);
  EXPECT_EQ(read("icons/mytool.svg"), "<svg>tool</svg>");
  EXPECT_EQ(icons_identity(dir_ / "icons/vim.svg"), before);
}

TEST_F(Icons, FirstStartMakesTheHomeFolder) {
  ::setenv("MIRVO_APP_HOME", (dir_ / "new/home").c_str(), 1);
  programs::install_icons();
  EXPECT_TRUE(fs::exists(dir_ / "new/home/icons/shell.svg"));
}

}  // namespace
