/*
 * Runs ensure() against a temporary home folder and looks at what becomes of .local/bin/mirvo-app
 * there. The program paths are mostly invented, since a symbolic link may name a target that does
 * not exist. The cases go from making the link, through keeping or repointing one, to leaving
 * other things in its place alone and reporting an error.
 */
#include "src/core_bin/cli_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/app/capture.h"

namespace cli_link = mirvo_app::core_bin::cli_link;

namespace {

// Reads the link without following it, so a dangling one works too. An error comes back as text in
// angle brackets, which shows up in the failed comparison.
std::string link_target(const std::string& path) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(path, ec);
  return ec ? "<" + ec.message() + ">" : target.string();
}

}  // namespace

TEST(CliLink, LinksOnlyAnInstalledCopy) {
  mirvo_test::TempHome dir;
  const std::string link = dir.root() + "/.local/bin/mirvo-app";
  // Relative, outside lib/mirvo-app, differently named, on a mounted medium, in a build tree or
  // translocated: each is declined.
  for (const char* exe : {"relative/lib/mirvo-app/mirvo-app", "/opt/mirvo/bin/mirvo-app", "/usr/lib/mirvo-app/other",
                          "/media/usb/lib/mirvo-app/mirvo-app", "/run/media/me/disk/lib/mirvo-app/mirvo-app",
                          "/home/me/src/mirvo/build/stage/lib/mirvo-app/mirvo-app",
                          "/home/me/target/lib/mirvo-app/mirvo-app",
                          "/private/var/AppTranslocation/x/lib/mirvo-app/mirvo-app"}) {
    // Declining counts as success. symlink_status() looks at the link itself, so even a dangling
    // link would be noticed.
    EXPECT_TRUE(cli_link::ensure(dir.root(), exe)) << exe;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << exe;
  }
  ASSERT_TRUE(cli_link::ensure(dir.root(), "/usr/lib//mirvo-app/./mirvo-app"));
  EXPECT_EQ(link_target(link), "/usr/lib//mirvo-app/./mirvo-app") << "made, with .local/bin, as reported";
}

TEST(CliLink, KeepsALinkToThisProgram) {
  mirvo_test::TempHome dir;
  const std::string exe = "/opt/mirvo/lib/mirvo-app/mirvo-app";
  ASSERT_TRUE(cli_link::ensure(dir.root(), exe));
  const std::string link = dir.root() + "/.local/bin/mirvo-app";
  struct stat before{}, after{};
  ASSERT_EQ(::lstat(link.c_str(), &before), 0);
  // The trailing slash makes the text differ from the stored target, though the path is the same.
  ASSERT_TRUE(cli_link::ensure(dir.root(), "/opt/mirvo/lib/mirvo-app/mirvo-app/"));
  ASSERT_EQ(::lstat(link.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "not removed and made again";
}

TEST(CliLink, RepointsALinkToAnotherCopy) {
  mirvo_test::TempHome dir;
  const std::string folder = dir.root() + "/.local/bin";
  const std::string link = folder + "/mirvo-app";
  std::filesystem::create_directories(folder);
  const std::string exe = "/new/lib/mirvo-app/mirvo-app";
  for (const char* old : {"/gone/lib/mirvo-app/mirvo-app", "../../old/lib/mirvo-app/mirvo-app"}) {
    // create_symlink() fails on an existing name, and the round before left a link.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(old, link);
    ASSERT_TRUE(cli_link::ensure(dir.root(), exe)) << old;
    EXPECT_EQ(link_target(link), exe) << old;
  }
}

TEST(CliLink, LeavesThePersonsOwnThingsAlone) {
  mirvo_test::TempHome dir;
  const std::string folder = dir.root() + "/.local/bin";
  const std::string link = folder + "/mirvo-app";
  std::filesystem::create_directories(folder);
  const std::string exe = "/new/lib/mirvo-app/mirvo-app";

  // The target's file name is not mirvo-app, unlike the old copies above that get replaced.
  std::filesystem::create_symlink("/home/me/bin/my-wrapper.sh", link);
  ASSERT_TRUE(cli_link::ensure(dir.root(), exe));
  EXPECT_EQ(link_target(link), "/home/me/bin/my-wrapper.sh");

  std::filesystem::remove(link);
  { std::ofstream(link) << "#!/bin/sh\n"; }
  ASSERT_TRUE(cli_link::ensure(dir.root(), exe));
  EXPECT_EQ(std::filesystem::symlink_status(link).type(), std::filesystem::file_type::regular);
}

TEST(CliLink, ReportsFileSystemFailures) {
  // With a plain file named .local, the folder .local/bin cannot be created.
  mirvo_test::TempHome dir;
  { std::ofstream(dir.root() + "/.local") << "a file where the folder should be"; }
  auto result = cli_link::ensure(dir.root(), "/new/lib/mirvo-app/mirvo-app");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find(".local"), std::string::npos) << result.error();
}
