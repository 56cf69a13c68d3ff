// Which folders are mods: a regular main.js, frame screens under their "frame-" names, names
// passed over, the hint from mod.json, and the time of the newest entry.
#include "src/mods/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/mods/home_fixture.h"

namespace mods = mirvo_app::mods;
namespace fs = std::filesystem;

namespace {

class Scan : public mods_test::HomeFixture {
 protected:
  std::vector<std::string> found() const {
    std::vector<std::string> out;
    for (const auto& [name, mod] : mods::scan(home.path().string())) out.push_back(name);
    return out;
  }
};

}  // namespace

TEST_F(Scan, FindsFoldersWithARegularMainJsAndTheScreensByTheirNames) {
  EXPECT_TRUE(found().empty()) << "no mods/ and no frame/";
  write("mods/files/main.js", "");
  write("mods/help/main.js", "");
  write("frame/welcome/main.js", "");
  write("mods/no-main/mod.json", "{}");
  fs::create_directories(path("mods/main-folder/main.js"));
  write("elsewhere.js", "");
  fs::create_directories(path("mods/linked"));
  fs::create_symlink(path("elsewhere.js"), path("mods/linked/main.js"));
  fs::create_directories(path("mods/dangling"));
  fs::create_symlink(path("nowhere.js"), path("mods/dangling/main.js"));
  write("mods/.hidden/main.js", "");
  write("mods/\xff\xfe/main.js", "");
  write("mods/plain-file", "");
  EXPECT_EQ(found(), (std::vector<std::string>{"files", "frame-welcome", "help", "linked"}));
}

// What keeps a folder from being a mod is said, each once: a main.js that is no file, a folder
// that cannot be looked into, a mods/ that cannot be listed; a folder without main.js or a plain
// file says nothing.
TEST_F(Scan, NamesWhatKeptAFolderFromBeingRead) {
  auto problems = [&] {
    std::vector<std::string> out;
    (void)mods::scan(home.path().string(), &out);
    return out;
  };
  EXPECT_TRUE(problems().empty()) << "no mods/ and no frame/";
  write("mods/ok/main.js", "");
  write("mods/no-main/mod.json", "{}");
  write("mods/plain-file", "");
  fs::create_directories(path("mods/pipe"));
  ASSERT_EQ(::mkfifo(path("mods/pipe/main.js").c_str(), 0600), 0);
  fs::create_directories(path("mods/main-folder/main.js"));
  fs::create_directories(path("mods/loop"));
  fs::create_symlink(path("mods/loop/main.js"), path("mods/loop/main.js"));
  std::vector<std::string> said = problems();
  std::ranges::sort(said);
  EXPECT_EQ(said, (std::vector<std::string>{"cannot read mods/loop: Too many levels of symbolic links",
                                            "mods/main-folder/main.js is not a regular file",
                                            "mods/pipe/main.js is not a regular file"}));
  // mods/ itself a loop of links: one line with the system's reason, and no mod.
  fs::remove_all(path("mods"));
  fs::create_symlink(path("mods"), path("mods"));
  EXPECT_EQ(problems(), (std::vector<std::string>{"cannot read mods/: Too many levels of symbolic links"}));
  EXPECT_TRUE(found().empty());
}

TEST_F(Scan, ReadsTheHintOnlyFromAModJsonObject) {
  struct Case {
    const char* manifest;
    std::optional<std::string> place;
    std::optional<double> size;
    bool focusable;
  };
  const Case cases[] = {
      {R"({"place": "right", "size": 240, "focusable": true, "title": "x"})", "right", 240, true},
      {R"({"place": 3, "size": "big", "focusable": "yes"})", std::nullopt, std::nullopt, false},
      {"[1, 2]", std::nullopt, std::nullopt, false},
      {"{ broken", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    write("mods/m/main.js", "");
    write("mods/m/mod.json", c.manifest);
    const mods::Found mod = mods::scan(home.path().string()).at("m");
    EXPECT_EQ(mod.place, c.place);
    EXPECT_EQ(mod.size, c.size);
    EXPECT_EQ(mod.focusable, c.focusable);
  }
}

TEST_F(Scan, TheTimeIsTheNewestOfTheFolderEntries) {
  write("mods/m/main.js", "");
  write("mods/m/sub/deep.js", "");
  const auto at = [&](const char* relative, int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  at("mods/m/sub/deep.js", 5'000);
  at("mods/m/main.js", 2'000);
  at("mods/m/sub", 3'000);
  at("mods/m", 9'000);
  EXPECT_EQ(mods::scan(home.path().string()).at("m").stamp, (mods::Stamp{3'000, 0}))
      << "direct entries only, the folder itself left out";
}
