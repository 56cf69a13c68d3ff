/*
 * Reads, writes and reloads settings.json in the test's home folder and compares records, file
 * texts and error texts exactly. Most tests write a text, call load_person and look at the record
 * or the error; load_person also writes the default file when there is none. write_person and
 * person_text give the record in one fixed layout. reload_person builds on loading: it replaces
 * the caller's record only when the file loads, and otherwise reports the problem in
 * settings.error.
 */
#include "src/settings/person.h"

#include <gtest/gtest.h>

#include "tests/app/settings/settings_home.h"

namespace settings = mirvo_app::settings;

namespace {

// These members are written even when they hold their defaults; the others appear only when they
// differ. Indentation and the final newline count, as the file is compared byte for byte.
constexpr const char* person_default_file = R"({
  "zoom": 1.0,
  "sounds": {
    "enabled": true
  },
  "font_ligatures": false,
  "minimum_contrast": 1.0
}
)";

using PersonFile = settings_test::Home;

TEST_F(PersonFile, MissingFileIsWrittenWithDefaultsThenRead) {
  auto first = settings::load_person();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, settings::Person{});
  EXPECT_EQ(read("settings.json"), person_default_file);

  // Deleted while the application runs: the next read writes and loads the default file again.
  write("settings.json", "{\"zoom\": 2}");
  // A value other than the default proves that the file is read afresh, so the defaults seen after
  // the removal are new and not left over.
  EXPECT_EQ(settings::load_person()->zoom, 2.0f);
  std::filesystem::remove(path("settings.json"));
  EXPECT_EQ(*settings::load_person(), settings::Person{});
  EXPECT_EQ(read("settings.json"), person_default_file);
}

TEST_F(PersonFile, EmptyObjectIsTheDefaultRecordAndWritesTheDefaultFile) {
  write("settings.json", "{}");
  auto person = settings::load_person();
  ASSERT_TRUE(person.has_value()) << person.error();
  EXPECT_EQ(*person, settings::Person{});
  // An empty object does not come back as one: writing adds the members that are always present.
  ASSERT_TRUE(settings::write_person(*person).has_value());
  EXPECT_EQ(read("settings.json"), person_default_file);
}

TEST_F(PersonFile, EveryMemberIsWrittenBackInRecordOrder) {
  // The members are deliberately out of order, so the expected text below can only come from the
  // record's own order and not from the input's.
  write("settings.json", R"({"colors": {"b": "#000000", "a": "#ffffff", "b": "#111111"},
    "theme": {"dark": "ink", "light": "paper", "extra": 1}, "appearance": "dark", "option_as_alt": "left",
    "minimum_contrast": 4.5, "pane_scrollbars": false, "clipboard_write": true, "telemetry": false,
    "ui_font": "Inter", "font_ligatures": true, "font_size": 13, "font": "Iosevka", "core": "/opt/mrc",
    "sounds": {"blocked": "b.mp3", "volume": 3, "done": null}, "zoom": 1.2, "future": [1, 2]})");
  auto person = settings::load_person();
  ASSERT_TRUE(person.has_value()) << person.error();
  EXPECT_EQ(person->theme, settings::ThemeChoice::light_dark("paper", "ink"));
  EXPECT_EQ(person->colors.at("b"), "#111111");  // a colour named twice: the later counts
  // Unlike volume and future, the unknown extra inside theme is dropped. So are done, which was
  // null, and clipboard_write, whose true is the default. The size 13 returns as 13.0 because it
  // is kept as a float.
  ASSERT_TRUE(settings::write_person(*person).has_value());
  // Members this version does not know ("volume", "future") stay, after the known ones.
  EXPECT_EQ(read("settings.json"), R"({
  "zoom": 1.2,
  "sounds": {
    "enabled": true,
    "blocked": "b.mp3",
    "volume": 3
  },
  "core": "/opt/mrc",
  "font": "Iosevka",
  "font_size": 13.0,
  "font_ligatures": true,
  "ui_font": "Inter",
  "telemetry": false,
  "pane_scrollbars": false,
  "minimum_contrast": 4.5,
  "option_as_alt": "left",
  "appearance": "dark",
  "theme": {
    "light": "paper",
    "dark": "ink"
  },
  "colors": {
    "a": "#ffffff",
    "b": "#111111"
  },
  "future": [
    1,
    2
  ]
}
)");
  // Reading the written text back gives an equal record, so a save followed by a load changes
  // nothing.
  EXPECT_EQ(*settings::load_person(), *person);
}

TEST_F(PersonFile, DefaultsAreLeftOutAndNullOptionalMembersCountAsMissing) {
  write("settings.json", R"({"theme": "paper", "option_as_alt": "auto", "appearance": "system", "telemetry": true,
    "clipboard_write": true, "pane_scrollbars": true, "core": null, "font": null, "font_size": null,
    "ui_font": null, "sounds": {"done": null, "blocked": null}})");
  auto person = settings::load_person();
  ASSERT_TRUE(person.has_value()) << person.error();
  settings::Person expected;
  expected.theme = settings::ThemeChoice::name("paper");
  EXPECT_EQ(*person, expected);
  EXPECT_EQ(settings::person_text(*person), R"({
  "zoom": 1.0,
  "sounds": {
    "enabled": true
  },
  "font_ligatures": false,
  "minimum_contrast": 1.0,
  "theme": "paper"
}
)");
  // A null theme counts as missing as well, but a null sounds object is refused, as the cases in
  // the next test show.
  write("settings.json", R"({"theme": null})");
  EXPECT_EQ(*settings::load_person(), settings::Person{});
}

TEST_F(PersonFile, ProblemsAreTextsWithTheirPlace) {
  // Whole texts are compared, so wording and place must both stay as they are. A zoom out of range
  // is reported without a place. For a wrong type or variant the column, counted from 1, is the
  // last character of the value: the closing quote of "meta" is column 24.
  struct Case {
    std::string text;
    const char* error;  // nullptr: loads
  } cases[] = {
      {R"({"zoom": 0.5})", nullptr},
      {R"({"zoom": 3})", nullptr},
      {R"({"zoom": 0.49})", "zoom 0.49 is outside 0.5..3"},
      {R"({"zoom": 3.01})", "zoom 3.01 is outside 0.5..3"},
      {R"({"zoom": 3.5})", "zoom 3.5 is outside 0.5..3"},
      {R"({"zoom": 7})", "zoom 7 is outside 0.5..3"},
      {R"({"option_as_alt": "meta"})",
       "unknown variant `meta`, expected one of `auto`, `off`, `on`, `left`, `right` at line 1 column 24"},
      {R"({"appearance": "dusk"})", "unknown variant `dusk`, expected one of `system`, `light`, `dark` at line 1 column 21"},
      {R"({"zoom": 1, "zoom": 2})", "duplicate field `zoom` at line 1 column 21"},
      {"{\n  \"font_ligatures\": \"yes\"\n}", "invalid type: string \"yes\", expected a boolean at line 2 column 25"},
      {"[1]", "invalid type: sequence, expected a settings object at line 1 column 3"},
      {R"({"zoom": })", "expected value at line 1 column 10"},
      {R"({"sounds": null})", "invalid type: null, expected a sounds object at line 1 column 15"},
      {R"({"sounds": {"enabled": true, "enabled": false}})", "duplicate field `enabled` at line 1 column 45"},
      {R"({"colors": {"a": 1}})", "invalid type: integer `1`, expected a string at line 1 column 18"},
      {R"({"theme": 3})", "data did not match any variant of untagged enum ThemeChoice at line 1 column 11"},
      {R"({"theme": {"light": "paper"}})", "data did not match any variant of untagged enum ThemeChoice at line 1 column 28"},
      {R"({"theme": {"light": "a", "dark": null}})",
       "data did not match any variant of untagged enum ThemeChoice at line 1 column 38"},
      // Too large for the 32-bit float it is kept in: it would come back as infinity and be
      // written as null.
      {R"({"font_size": 1e39})",
       "invalid value: floating point `1e39`, expected a number within the 32-bit float range at line 1 column 18"},
      {"{\"font\": \"\xff\"}", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    write("settings.json", c.text);
    auto person = settings::load_person();
    if (!c.error) {
      // The message is evaluated only when the check fails, so error() is not called on a result
      // that holds a record.
      EXPECT_TRUE(person.has_value()) << c.text << ": " << person.error();
    } else {
      // ASSERT ends the test here, since the next line may read the error only if there is one.
      ASSERT_FALSE(person.has_value()) << c.text;
      EXPECT_EQ(person.error(), c.error) << c.text;
    }
  }
}

TEST_F(PersonFile, HomeFolderThatCannotBeWrittenGivesTheSystemsText) {
  ::setenv("MIRVO_APP_HOME", path("missing/home").c_str(), 1);
  // The folder missing/home does not exist and loading does not create it, so writing the default
  // file fails and the system's error is passed on.
  auto person = settings::load_person();
  ASSERT_FALSE(person.has_value());
  EXPECT_EQ(person.error(), "No such file or directory (os error 2)");
}

// Consent fails closed: reports are on only with settings that load and do not say false, or
// with no file at all; a file that is there and does not load keeps them off until it loads.
TEST_F(PersonFile, TelemetryIsOnlyAllowedBySettingsThatLoad) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {R"({"telemetry": false})", false},
      {R"({"telemetry": true})", true},
      {"{}", true},
      {R"({"zoom": 7, "telemetry": true})", false},  // valid JSON that does not load
      {R"({"zoom": 7, "telemetry": false})", false},
      {R"({"telemetry": "yes"})", false},
      {R"({"telemetry": 1})", false},
      {R"({"zoom": 7})", false},  // the member missing from a file that does not load
      {R"({"telemetry": true)", false},  // not JSON
      {"[true]", false},
  };
  for (const Case& c : cases) {
    write("settings.json", c.text);
    // The whole load result is passed, not just the record, so that a failed load can be told
    // apart from a file that loaded.
    EXPECT_EQ(settings::telemetry_setting(settings::load_person()), c.expected) << c.text;
  }
  // A file that cannot be read at all.
  std::filesystem::remove(path("settings.json"));
  // A folder in the file's place exists but cannot be read as a file, so it must count as a failed
  // load and not as a missing file.
  std::filesystem::create_directory(path("settings.json"));
  EXPECT_FALSE(settings::telemetry_setting(settings::load_person()));
  std::filesystem::remove(path("settings.json"));
  // No file: the first start writes the default, which allows them; one that could not be
  // written leaves the default all the same.
  EXPECT_TRUE(settings::telemetry_setting(settings::load_person()));
  // Given an error, telemetry_setting depends on whether the file is there. It is removed first
  // because the same error with a file in place would give false.
  std::filesystem::remove(path("settings.json"));
  EXPECT_TRUE(settings::telemetry_setting(std::unexpected(std::string("gone"))));
}

TEST_F(PersonFile, BadFileKeepsTheLastGoodRecordAndIsReported) {
  write("settings.json", R"({"zoom": 1.5})");
  settings::Person person;
  // True means that the caller's record changed, here from the default zoom to 1.5.
  EXPECT_TRUE(settings::reload_person(person));
  EXPECT_EQ(person.zoom, 1.5f);
  EXPECT_FALSE(exists("settings.error"));

  write("settings.json", R"({"zoom": 9})");
  // False stands for a failed load as well as for an unchanged record; whether settings.error
  // exists tells the two apart.
  EXPECT_FALSE(settings::reload_person(person));
  EXPECT_EQ(person.zoom, 1.5f);
  EXPECT_EQ(read("settings.error"), "settings.json was not applied: zoom 9 is outside 0.5..3\n");

  write("settings.json", R"({"zoom": 1.5})");
  EXPECT_FALSE(settings::reload_person(person));  // good again, but nothing changed
  // A load that succeeds removes the report even when the record stays the same; otherwise a stale
  // problem would remain after the file was put right.
  EXPECT_FALSE(exists("settings.error"));
}

}  // namespace
