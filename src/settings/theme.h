// Themes: the four built-in presets, theme files in "themes/" of the home folder, and the theme
// files shipped with the application. Nothing is cached: every call reads the file again, so a
// corrected file counts at once.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/settings/color.h"

namespace mirvo_app::settings {

// The colours of agent states.
struct StatusColors {
  Rgb working = 0;
  Rgb blocked = 0;
  Rgb done = 0;
  friend bool operator==(const StatusColors&, const StatusColors&) = default;
};

struct Palette {
  std::optional<Rgb> cursor;          // absent: the cursor takes the foreground
  std::optional<StatusColors> status;  // absent: ANSI 3, 1 and 4 stand in
  Rgb background = 0;
  Rgb foreground = 0;
  Rgb selection = 0;
  std::array<Rgb, 16> ansi{};
  ColorMap colors;  // the theme's own overrides of named colours; empty for presets
  friend bool operator==(const Palette&, const Palette&) = default;
};

// The presets in their listing order; "graphite" stands in wherever a theme cannot be loaded.
inline constexpr std::array<std::string_view, 4> preset_names{"graphite", "ink", "moss", "paper"};
bool is_preset(std::string_view name);
// The preset of that name (one of preset_names).
const Palette& preset(std::string_view name);

// "themes/<name>.json" in the home folder, the name used as it stands.
std::string theme_path(std::string_view name);

// A preset by its exact name, without looking at files; otherwise the theme file of that name.
// Errors are the texts shown to the person, such as
//   theme "solar" is not one of graphite, ink, moss, paper and there is no themes/solar.json
// A name that is not a single file name ("", "..", or one holding '/') is refused without
// touching the file system.
std::expected<Palette, std::string> palette(std::string_view name);

bool theme_exists(std::string_view name);
// Whether the theme loads and its background is light.
bool theme_is_light(std::string_view name);

// Writes the theme files that ship with the application into "themes/": a missing one is
// written, one still holding the previous shipped text is upgraded, one the person changed is
// left alone. Never reports.
void install_themes();

// The current and previous shipped text of each shipped theme file, in installation order.
struct ShippedTheme {
  std::string_view name;
  std::string_view text;
  std::string_view previous;
};
const std::array<ShippedTheme, 2>& shipped_themes();

}  // namespace mirvo_app::settings
