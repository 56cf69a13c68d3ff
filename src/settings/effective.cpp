/*
 * Combines the person's settings with a look into the effective settings, and keeps the installed
 * settings and resolved colours for the current thread. compose builds a Settings value, problems
 * checks it, and install resolves its colours and swaps both handles in. The accessors for fonts,
 * zoom and colours read that installed state, so they show a change once install has run.
 */
#include "src/settings/effective.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "src/settings/colors.h"
#include "src/settings/text.h"
#include "src/settings/theme.h"
#include "support/text.h"

namespace mirvo_app::settings {

namespace json = support::json;

// The UI thread's settings and colours. Readers copy the handles; installing swaps them, so a
// reader keeps what it took.
struct Current {
  // Neither handle is ever null: effective_initial fills both, and install replaces them with new
  // objects. The accessors dereference them without a check.
  std::shared_ptr<const Settings> settings;
  std::shared_ptr<const ColorMap> colors;
};

namespace {

Current effective_initial() {
  return Current{std::make_shared<const Settings>(), std::make_shared<const ColorMap>(resolve(preset("graphite"), {}))};
}

}  // namespace

// Per thread, so an install on one thread is not seen by another, which keeps the default settings
// with the graphite colours until it installs its own.
thread_local Current CURRENT = effective_initial();

namespace {

// Null until set, and install then skips the call. Unlike CURRENT, it is shared by the threads.
PixelScaleSink effective_pixel_scale_sink = nullptr;

constexpr Hsla effective_missing_color{0.83f, 1.0f, 0.5f, 1.0f};

json::Value effective_number(float v) {
  // JSON has no way to write NaN or infinity, so such a value becomes null.
  if (!std::isfinite(v)) return json::Value();
  return json::Value(static_cast<double>(v));
}

}  // namespace

// For the fonts and the theme the look wins over the person, and the default of Settings stays
// when neither gives a value. Others, such as zoom and sounds, come from the person alone, while
// padding and opacity come from the look alone.
Settings Settings::compose(const Person& person, const Look& look, bool system_dark) {
  Settings s;
  if (look.font) s.font_family = *look.font;
  else if (person.font) s.font_family = *person.font;
  if (look.font_size) s.font_size = *look.font_size;
  else if (person.font_size) s.font_size = *person.font_size;
  s.font_ligatures = person.font_ligatures;
  if (look.ui_font) s.ui_font_family = *look.ui_font;
  else if (person.ui_font) s.ui_font_family = *person.ui_font;
  s.zoom = person.zoom;
  // The light and dark themes are taken together from one source, so a look's choice replaces both
  // of the person's.
  if (const std::optional<ThemeChoice>& choice = look.theme ? look.theme : person.theme) {
    s.theme_light = choice->light();
    s.theme_dark = choice->dark();
  }
  switch (person.appearance) {
    case Appearance::System: s.dark = system_dark; break;
    case Appearance::Light: s.dark = false; break;
    case Appearance::Dark: s.dark = true; break;
  }
  // Must follow both the theme choice and the appearance switch, as it depends on the results of
  // both.
  s.theme = s.dark ? s.theme_dark : s.theme_light;
  s.colors = person.colors;
  // Merged name by name, so the person's colours that the look does not mention remain.
  if (look.colors)
    for (const auto& [name, text] : *look.colors) s.colors.insert_or_assign(name, text);
  s.pane_scrollbars = person.pane_scrollbars;
  if (look.terminal_padding) s.terminal_padding = {(*look.terminal_padding)[0], (*look.terminal_padding)[1]};
  if (look.terminal_opacity) s.terminal_opacity = std::clamp(*look.terminal_opacity, 0.0f, 1.0f);
  s.clipboard_write = person.clipboard_write;
  s.minimum_contrast = person.minimum_contrast;
  s.option_as_alt = person.option_as_alt;
  s.sounds = person.sounds;
  return s;
}

// Describes what is wrong without changing anything; an empty list means no problem was found.
// Several problems can be returned together.
std::vector<std::string> Settings::problems() const {
  std::vector<std::string> out;
  for (const std::string* name : {&theme_light, &theme_dark}) {
    auto p = palette(*name);
    // A failing theme used for both appearances is reported once.
    if (!p && (out.empty() || out.back() != p.error())) out.push_back(p.error());
  }
  for (const auto& [name, text] : colors)
    if (!parse_hex(text)) out.push_back(fmt::format("colors.{}: {} is not #rrggbb or #rrggbbaa", support::text::excerpt(name),
                                support::text::quote(text)));
  // Written as a negated range so that NaN, for which each comparison is false, is reported too.
  if (!(minimum_contrast >= 1 && minimum_contrast <= 21))
    out.push_back(fmt::format("minimum_contrast {} is outside 1..21", short_number(minimum_contrast)));
  if (!(font_size >= 6 && font_size <= 72)) out.push_back(fmt::format("font_size {} is outside 6..72", short_number(font_size)));
  return out;
}

json::Value settings_json(const Settings& s) {
  json::Value out = json::Value::object();
  out.set("font_family", s.font_family);
  out.set("font_size", effective_number(s.font_size));
  out.set("font_ligatures", s.font_ligatures);
  out.set("ui_font_family", s.ui_font_family);
  out.set("ui_font_size", effective_number(s.ui_font_size));
  out.set("zoom", effective_number(s.zoom));
  out.set("theme", s.theme);
  out.set("theme_light", s.theme_light);
  out.set("theme_dark", s.theme_dark);
  out.set("dark", s.dark);
  json::Value colors = json::Value::object();
  for (const auto& [name, text] : s.colors) colors.set(name, text);
  out.set("colors", std::move(colors));
  out.set("pane_scrollbars", s.pane_scrollbars);
  json::Value padding = json::Value::array();
  padding.push_back(effective_number(s.terminal_padding.horizontal));
  padding.push_back(effective_number(s.terminal_padding.vertical));
  out.set("terminal_padding", std::move(padding));
  out.set("terminal_opacity", effective_number(s.terminal_opacity));
  out.set("clipboard_write", s.clipboard_write);
  out.set("minimum_contrast", effective_number(s.minimum_contrast));
  out.set("option_as_alt", option_as_alt_text(s.option_as_alt));
  json::Value sounds = json::Value::object();
  sounds.set("enabled", s.sounds.enabled);
  // The two sound members are left out when unset, rather than written as null.
  if (s.sounds.done) sounds.set("done", *s.sounds.done);
  if (s.sounds.blocked) sounds.set("blocked", *s.sounds.blocked);
  out.set("sounds", std::move(sounds));
  return out;
}

// Returns whether anything changed. A theme that does not load is replaced by the graphite
// palette, though the settings are stored with the name as given.
bool install(const Settings& settings) {
  auto loaded = palette(settings.theme);
  const Palette& p = loaded ? *loaded : preset("graphite");
  // Precedence of a colour name: the look, the person, the theme file, the computed value.
  ColorMap overrides = p.colors;
  for (const auto& [name, text] : settings.colors) overrides.insert_or_assign(name, text);
  ColorMap map = resolve(p, overrides);
  // The colours are compared as well, because the same settings can resolve differently when the
  // theme's palette has changed.
  if (*CURRENT.settings == settings && *CURRENT.colors == map) return false;
  // Called before the handles are swapped, so a sink that calls get() or zoom() still sees the old
  // values. It runs on any change, even when the zoom is the same.
  if (effective_pixel_scale_sink) effective_pixel_scale_sink(settings.zoom);
  CURRENT.settings = std::make_shared<const Settings>(settings);
  CURRENT.colors = std::make_shared<const ColorMap>(std::move(map));
  return true;
}

std::shared_ptr<const Settings> get() { return CURRENT.settings; }
std::shared_ptr<const ColorMap> colors() { return CURRENT.colors; }

float zoom() { return CURRENT.settings->zoom; }

// Computes the next zoom without installing it. Step 0 resets to 1, and other results stay within
// 0.5 to 3.0.
float next_zoom(int step) {
  if (step == 0) return 1.0f;
  // Counting in whole tenths stops rounding errors from adding up and brings odd values onto the
  // grid: 1.1 with step 1 gives 12 tenths, so 1.2.
  float tenths = std::round(zoom() * 10.0f) + static_cast<float>(step);
  return std::clamp(tenths, 5.0f, 30.0f) / 10.0f;
}

float font_size() { return CURRENT.settings->font_size * CURRENT.settings->zoom; }
float ui_font_size() { return CURRENT.settings->ui_font_size * CURRENT.settings->zoom; }

Hsla color(std::string_view name) {
  const ColorMap& map = *CURRENT.colors;
  auto it = map.find(name);
  if (it == map.end()) return effective_missing_color;
  return parse_hex(it->second).value_or(effective_missing_color);
}

void set_pixel_scale_sink(PixelScaleSink sink) { effective_pixel_scale_sink = sink; }

FindFieldColors find_field_colors() {
  return {color("foreground"), color("muted"), color("input"), color("border"), color("selection"), color("foreground")};
}

// Returns the index of the first movable pane with bounds whose header strip contains the point.
// The zoom is the parameter, not the installed one.
std::optional<size_t> grip_under(std::span<const GripPane> panes, float x, float y, float zoom) {
  constexpr float default_header = 18;
  for (size_t i = 0; i < panes.size(); ++i) {
    const GripPane& pane = panes[i];
    if (!pane.bounds || !pane.movable) continue;
    const GripPane::Bounds& b = *pane.bounds;
    // The header height is scaled by zoom, the bounds are not. The default 18 at zoom 1.5 gives
    // 27, cut to 20 in a pane 20 high, so the strip never reaches below its pane.
    const float strip = std::min(pane.header_height.value_or(default_header) * zoom, b.height);
    // The right and bottom edges are excluded, so a point on the border of two adjoining panes
    // belongs to just one of them.
    if (x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + strip) return i;
  }
  return std::nullopt;
}

}  // namespace mirvo_app::settings
