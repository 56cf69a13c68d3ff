// Which folders are mods: a regular main.js, frame screens under their "frame-" names, names
// passed over, the hint from mod.json, and the time of the newest entry.
#include "src/mods/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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
