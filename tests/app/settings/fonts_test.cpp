#include "src/settings/fonts.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/settings/effective.h"
#include "tests/app/settings/settings_home.h"

namespace settings = mirvo_app::settings;

namespace {

// Stands in for the platform text system: remembers what it was given.
class FakeTextSystem : public settings::TextSystem {
 public:
  std::expected<void, std::string> add_fonts(std::vector<std::vector<uint8_t>> fonts) override {
    ++calls;
    for (auto& f : fonts) given.emplace_back(f.begin(), f.end());
    if (fail) return std::unexpected(std::string("font data is damaged: bad table"));
    return {};
  }
  std::vector<std::string> all_font_names() override { return names; }

  int calls = 0;
  bool fail = false;
  std::vector<std::string> given;
  std::vector<std::string> names{"Geist", "JetBrains Mono"};
};

// The font names and registered files are process-wide: each test starts and ends without them.
class HomeFonts : public settings_test::Home {
 protected:
  void SetUp() override {
    Home::SetUp();
    settings::forget_fonts();
  }
  void TearDown() override {
    settings::forget_fonts();
    settings::install(settings::Settings{});
    Home::TearDown();
  }
};

TEST_F(HomeFonts, TerminalFontIsTheConfiguredOneWhenKnown) {
  settings::install(settings::Settings{});
  // Before any names are noted, whatever is configured is used.
  settings::Person person;
  person.font = "No Such Font";
  settings::install(settings::Settings::compose(person, {}, true));
  EXPECT_EQ(settings::terminal_font(), "No Such Font");

  settings::note_fonts({"JetBrains Mono", "Geist", "Fira Code"});
  EXPECT_EQ(settings::terminal_font(), "JetBrains Mono");
  person.font = "jetbrains mono";  // found without regard to case, answered as written
  settings::install(settings::Settings::compose(person, {}, true));
  EXPECT_EQ(settings::terminal_font(), "jetbrains mono");
  person.font = "FIRA CODE";
  settings::install(settings::Settings::compose(person, {}, true));
  EXPECT_EQ(settings::terminal_font(), "FIRA CODE");
  // Letter case is folded for every script, not only for ASCII.
  settings::note_fonts({"Überschrift Mono", "ΣΟΦΟΣ"});
  for (const char* written : {"überschrift mono", "ÜBERSCHRIFT MONO", "σοφος"}) {
    person.font = written;
    settings::install(settings::Settings::compose(person, {}, true));
    EXPECT_EQ(settings::terminal_font(), written);
  }

  // Registering home fonts notes the text system's names afresh.
  write("fonts/x.ttf", "x");
  FakeTextSystem text;
  text.names = {"Geist"};
  EXPECT_TRUE(settings::load_home_fonts(text));
  EXPECT_EQ(settings::terminal_font(), "JetBrains Mono");
  settings::install(settings::Settings{});
}

TEST_F(HomeFonts, FontFilesOfTheHomeAndModFoldersAreRegisteredOnce) {
  write("fonts/One.TTF", "one");
  write("fonts/two.otf", "two");
  write("fonts/readme.txt", "no");
  write("fonts/noext", "no");
  write("fonts/.ttf", "no");
  write("mods/clock/fonts/three.ttc", "three");
  write("mods/clock/fonts/pixels.otb", "pixels");
  write("mods/notes.ttf", "no");  // not inside a mod's fonts folder
  FakeTextSystem text;
  uint64_t added = settings::FONTS_ADDED.load();
  EXPECT_TRUE(settings::load_home_fonts(text));
  EXPECT_EQ(text.calls, 1);  // one batch
  std::vector<std::string> given = text.given;
  std::sort(given.begin(), given.end());
  EXPECT_EQ(given, (std::vector<std::string>{"one", "pixels", "three", "two"}));
  EXPECT_EQ(settings::FONTS_ADDED.load(), added + 1);

  // Nothing new: the text system is not asked again.
  EXPECT_FALSE(settings::load_home_fonts(text));
  EXPECT_EQ(text.calls, 1);
  write("fonts/four.ttf", "four");
  EXPECT_TRUE(settings::load_home_fonts(text));
  EXPECT_EQ(text.given.back(), "four");
  EXPECT_EQ(text.calls, 2);
}

TEST_F(HomeFonts, NoFontsFolderRegistersNothing) {
  FakeTextSystem text;
  EXPECT_FALSE(settings::load_home_fonts(text));
  EXPECT_EQ(text.calls, 0);
}

TEST_F(HomeFonts, AFailedBatchIsNotRetried) {
  write("fonts/broken.ttf", "garbage");
  write("fonts/good.ttf", "fine");
  FakeTextSystem text;
  text.fail = true;
  uint64_t added = settings::FONTS_ADDED.load();
  EXPECT_TRUE(settings::load_home_fonts(text));
  EXPECT_EQ(settings::FONTS_ADDED.load(), added + 1);  // counted all the same
  EXPECT_EQ(text.given.size(), 2u);
  text.fail = false;
  EXPECT_FALSE(settings::load_home_fonts(text));
  EXPECT_EQ(text.calls, 1);
}

}  // namespace
