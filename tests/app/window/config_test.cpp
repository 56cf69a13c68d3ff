// Following the configuration files: reports beside files that do not apply, the last good
// bindings kept, programs.json re-read by its modification time, and a batch of changed paths
// turned into the reloads it calls for.
#include <chrono>
#include <filesystem>

#include "src/keys/keymap.h"
#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_config_test {

using namespace window_test;

class Config : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    window::Ports p = ports();
    p.hooks.load_fonts = [this] {
      ++looks;
      return false;
    };
    w = window::AppWindow::create(std::move(p));
  }
  // Moves a file's modification time on, as a save would.
  void touch(const std::string& relative) {
    namespace fs = std::filesystem;
    fs::last_write_time(path(relative), fs::last_write_time(path(relative)) + std::chrono::seconds(2));
  }
  std::shared_ptr<window::AppWindow> w;
  int looks = 0;  // apply_look runs
};

class FirstStart : public WindowFixture {
 protected:
  FirstStart() { first_start = true; }
};

TEST_F(FirstStart, TheWindowWritesTheShippedFilesAndTheDefaults) {
  auto w = open();
  for (const char* file : {"themes/atom-one-dark.json", "themes/win98.json", "icons/claude.svg", "layouts/main.json",
                           "settings.json", "keys.json"})
    EXPECT_TRUE(exists(file)) << file;
  EXPECT_EQ(w->layout_name, "main");
}

TEST_F(Config, ABrokenKeysFileIsReportedAndTheOldBindingsStay) {
  const size_t bindings = w->keymap->keymap.bindings.size();
  ASSERT_GT(bindings, 0u);
  mirvo_test::LogCapture log;
  write("keys.json", "{ broken");
  touch("keys.json");
  w->reload_config();
  EXPECT_EQ(log.count("keys.json not applied: "), 1u);
  const std::string report = read("keys.error").value_or("");
  EXPECT_TRUE(report.starts_with("keys.json was not applied: ")) << report;
  EXPECT_EQ(std::ranges::count(report, '\n'), 1) << "one line";
  EXPECT_EQ(w->keymap->keymap.bindings.size(), bindings) << "the old bindings keep working";
  write("keys.json", "{}");
  touch("keys.json");
  w->reload_config();
  EXPECT_FALSE(exists("keys.error"));
}

TEST_F(Config, ProgramsAreReloadedWhenTheirModificationTimeMoves) {
  write("programs.json", "[ not a table");
  touch("programs.json");
  w->reload_config();
  ASSERT_TRUE(exists("programs.error"));
  std::filesystem::remove(path("programs.error"));
  w->reload_config();
  EXPECT_FALSE(exists("programs.error")) << "left alone: not read again";
  touch("programs.json");
  w->reload_config();
  EXPECT_TRUE(exists("programs.error")) << "touched: read again";
}

TEST_F(Config, ABrokenSettingsFileKeepsThePersonAndIsReported) {
  w->person.zoom = 1.5f;
  write("settings.json", "{ broken");
  touch("settings.json");
  w->reload_config();
  EXPECT_FLOAT_EQ(w->person.zoom, 1.5f);
  EXPECT_TRUE(read("settings.error").value_or("").starts_with("settings.json was not applied: "));
}

// A problem of the person's own settings is reported against settings.json, one of the shown
// layout's look against the layout's file: each report names the file that has it.
TEST_F(Config, LookProblemsAreReportedAgainstTheFileThatHasThem) {
  std::filesystem::remove(path("layout.error"));
  write("settings.json", R"({"font_size": 200})");
  touch("settings.json");
  w->reload_config();
  EXPECT_EQ(read("settings.error"), "settings.json was not applied: font_size 200 is outside 6..72\n");
  EXPECT_FALSE(exists("layout.error")) << read("layout.error").value_or("");

  w->layout.look.colors = std::map<std::string, std::string>{{"accent", "zz"}};
  w->apply_look();
  EXPECT_EQ(read("layout.error"),
            "layouts/" + w->layout_name + ".json was not applied: colors.accent: \"zz\" is not #rrggbb or #rrggbbaa\n");
  EXPECT_EQ(read("settings.error"), "settings.json was not applied: font_size 200 is outside 6..72\n");

  // A file that does not read says so, whatever the settings kept from before lack.
  write("settings.json", "{ broken");
  touch("settings.json");
  w->reload_config();
  const std::string report = read("settings.error").value_or("");
  EXPECT_TRUE(report.starts_with("settings.json was not applied: ")) << report;
  EXPECT_EQ(report.find("font_size"), std::string::npos) << report;
}

TEST_F(Config, AThemeChangeReloadsAndReappliesOnce) {
  const int before = looks;
  w->files_changed({"themes/dark.json"});
  EXPECT_EQ(looks, before + 1);
  EXPECT_EQ(ui->forgotten, (std::vector<std::string>{path("themes/dark.json")}));
}

TEST_F(Config, TwoChangedFilesOfAModReloadEachLiveCopyOnce) {
  add_mod("files");
  write("layouts/mine.json", R"({"id": "root", "type": "block", "content": {"type": "mod", "mod": "files"}})");
  shared->set("layout", Value("mine"));
  w = window::AppWindow::create(ports());
  ASSERT_EQ(runtime->views.size(), 1u);
  w->files_changed({"mods/files/main.js", "mods/files/view.js"});
  EXPECT_EQ(runtime->reloaded, (std::vector<uint64_t>{runtime->views.begin()->first}));
  runtime->failing.insert("files");
  mirvo_test::LogCapture log;
  w->files_changed({"mods/files/main.js"});
  EXPECT_EQ(log.count("mod reload failed: reload boom"), 1u);
  EXPECT_EQ(w->copies.begin()->second.error, "reload boom");
}

TEST_F(Config, TheWalkBelowAChangedModStopsAt2000Paths) {
  namespace fs = std::filesystem;
  fs::create_directories(path("mods/big/src"));
  fs::create_directories(path("mods/big/node_modules/x"));
  fs::create_directories(path("mods/big/.git"));
  for (int i = 0; i < 3000; ++i) std::ofstream(path("mods/big/src/f" + std::to_string(i)));
  std::ofstream(path("mods/big/node_modules/x/skip.js"));
  std::ofstream(path("mods/big/.git/HEAD"));
  w->files_changed({"mods/big"});
  EXPECT_EQ(ui->forgotten.size(), 2000u);
  for (const std::string& forgotten : ui->forgotten) {
    EXPECT_EQ(forgotten.find("node_modules"), std::string::npos);
    EXPECT_EQ(forgotten.find(".git"), std::string::npos);
  }
}

}  // namespace window_config_test
