// settings.json: what the person chose for the whole application.
//
// Reading never stops the application: a file that cannot be read, parsed or accepted gives an
// error text, and the caller keeps the record it had. Members this version does not know are
// kept and written back after the known ones, so a newer or hand-made file survives a rewrite.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/layout/values.h"
#include "src/persist/persist.h"
#include "src/settings/color.h"
#include "support/json.h"

namespace mirvo_app::settings {

// How the Option key acts in terminals.
enum class OptionAsAlt : uint8_t { Auto, Off, On, Left, Right };
// Which of the light and dark themes is shown.
enum class Appearance : uint8_t { System, Light, Dark };

std::string_view option_as_alt_text(OptionAsAlt v);  // "auto", "off", ...
std::string_view appearance_text(Appearance v);      // "system", "light", "dark"

// A theme choice is the layouts' own value: one name for both appearances, or a light and a
// dark name.
using layout::ThemeChoice;

struct Sounds {
  bool enabled = true;
  std::optional<std::string> done;     // absolute, or relative to the home folder
  std::optional<std::string> blocked;
  std::vector<support::json::Member> unknown;  // members kept as written
  friend bool operator==(const Sounds&, const Sounds&) = default;
};

// The record, in the order its members are written.
struct Person {
  float zoom = 1.0f;  // 0.5 to 3
  Sounds sounds;
  std::optional<std::string> core;  // the core program chosen in the setup window
  std::optional<std::string> font;
  std::optional<float> font_size;
  bool font_ligatures = false;
  std::optional<std::string> ui_font;
  bool telemetry = true;
  bool clipboard_write = true;
  bool pane_scrollbars = true;
  float minimum_contrast = 1.0f;
  OptionAsAlt option_as_alt = OptionAsAlt::Auto;
  Appearance appearance = Appearance::System;
  std::optional<ThemeChoice> theme;
  ColorMap colors;  // checked when the settings are composed, not here
  std::vector<support::json::Member> unknown;  // members kept as written
  friend bool operator==(const Person&, const Person&) = default;
};

// Reads a parsed settings.json (missing members default, null optional members count as
// missing). The zoom range is not checked here.
std::expected<Person, support::json::ParseError> read_person(const support::json::Value& v);
// The file's JSON form: defaults that are not always written are left out.
support::json::Value person_json(const Person& person);
// The whole file text: two-space indentation and a final line break.
std::string person_text(const Person& person);

// "settings.json" in the home folder.
std::string path();

// Reads settings.json, first writing the default file when there is none. The error is the text
// shown to the person: the system's reason, the JSON reader's message with line and column, or
// "zoom 3.5 is outside 0.5..3".
std::expected<Person, std::string> load_person();

// Writes the record to settings.json, atomically.
std::expected<void, persist::IoError> write_person(const Person& person);

// Whether daily usage reports are allowed: the loaded value; when the file did not load, true
// only when there is no settings.json at all (its default), false for a file that is there but
// cannot be read or is not valid settings.
bool telemetry_setting(const std::expected<Person, std::string>& loaded);

// Reads settings.json again into `person`. On an error the record is left as it was and the
// problem is reported in settings.error; on success settings.error is removed. Returns whether
// `person` changed.
bool reload_person(Person& person);

}  // namespace mirvo_app::settings
