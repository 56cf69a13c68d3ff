/*
 * Derives the interface's named colours from a theme's palette and lists the themes that can be
 * used. resolve computes a colour for each built-in name from the background, a fixed light or
 * dark text colour and the palette, then lays the overrides on top. themes runs it over the
 * presets and the theme files found in the themes folder of the home path.
 */
#include "src/settings/colors.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>

#include "src/settings/files.h"

namespace mirvo_app::settings {

namespace {

// Channel arithmetic is done in single precision, each product and sum rounded on its own, and
// the result rounded half away from zero, so the same palette always gives the same texts.
float colors_channel(Rgb color, int shift) { return static_cast<float>((color >> shift) & 0xff); }

// Rounds first and then clamps to 0..255, so an out-of-range channel cannot spill into its
// neighbour when the three are shifted together.
Rgb colors_pack(float r, float g, float b) {
  auto byte = [](float v) { return static_cast<Rgb>(std::clamp(std::round(v), 0.0f, 255.0f)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Each channel times k plus c; the blue channel may take its own addend.
Rgb colors_scale(Rgb color, float k, float c, float c_blue) {
  float r = colors_channel(color, 16) * k;
  float g = colors_channel(color, 8) * k;
  float b = colors_channel(color, 0) * k;
  return colors_pack(r + c, g + c, b + c_blue);
}

Rgb colors_scale(Rgb color, float k, float c = 0) { return colors_scale(color, k, c, c); }

// a × first + b × second, channel by channel.
Rgb colors_blend(Rgb first, float a, Rgb second, float b) {
  float out[3];
  for (int i = 0; i < 3; ++i) {
    float x = colors_channel(first, 16 - 8 * i) * a;
    float y = colors_channel(second, 16 - 8 * i) * b;
    out[i] = x + y;
  }
  return colors_pack(out[0], out[1], out[2]);
}

std::vector<std::string> colors_theme_file_names() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(home_path("themes").c_str());
  // A folder that is missing or cannot be opened counts as having no theme files.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view file = entry->d_name;
    if (!file.ends_with(".json")) continue;
    std::string name(file.substr(0, file.size() - 5));
    // Names that are not UTF-8 cannot be shown or chosen.
    if (!is_utf8(name) || is_preset(name)) continue;
    names.push_back(std::move(name));
  }
  ::closedir(dir);
  // readdir gives no fixed order, so sorting keeps the listing stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The brightness of the background alone picks the light or dark set of formulas. The overrides go
// in last and may add names that are not computed here; their texts are not checked.
ColorMap resolve(const Palette& palette, const ColorMap& overrides) {
  const Rgb bg = palette.background;
  const bool light = is_light(bg);
  const Rgb f = light ? 0x1b1b1e : 0xeeeeef;
  // t is the share of the text colour: 0 gives the background, 1 gives f.
  auto mix = [&](float t) { return colors_blend(bg, 1.0f - t, f, t); };
  // On a black background f is 0xeeeeef, and 38 percent of it is 90.44, 90.44 and 90.82, which
  // rounds to "#5a5a5b".
  const Rgb idle = colors_blend(bg, 0.62f, f, 0.38f);
  const Rgb ansi3 = palette.ansi[3], ansi1 = palette.ansi[1], ansi4 = palette.ansi[4];

  ColorMap map;
  auto put = [&](const char* name, Rgb color) { map.insert_or_assign(name, hex_text(color)); };
  put("background", bg);
  put("terminal_foreground", palette.foreground);
  put("foreground", f);
  put("surface", bg);
  // The smaller blue addend warms the light surfaces slightly: white gives 250.4, 250.4 and 249.2,
  // so "#fafaf9".
  put("canvas", light ? colors_scale(bg, 0.8f, 46.4f, 45.2f) : colors_scale(bg, 0.84f));
  put("chrome", light ? colors_scale(bg, 0.4f, 139.2f, 135.6f) : colors_scale(bg, 0.68f));
  // The addend keeps a popover visible on a black background, where scaling alone would stay
  // black: 15.3 gives "#0f0f0f".
  put("popover", light ? bg : colors_scale(bg, 0.94f, 15.3f));
  put("raised", light ? colors_scale(bg, 0.965f) : colors_scale(bg, 0.91f, 22.95f));
  // These four carry alpha, which put cannot write because hex_text gives six digits, so they are
  // inserted as text.
  map.insert_or_assign("hover", light ? "#0000000c" : "#ffffff0e");
  map.insert_or_assign("selected", light ? "#00000012" : "#ffffff17");
  map.insert_or_assign("border", light ? "#00000017" : "#ffffff18");
  map.insert_or_assign("input", light ? "#00000026" : "#ffffff24");
  put("muted", mix(light ? 0.66f : 0.6f));
  put("dim", mix(light ? 0.46f : 0.38f));
  put("accent", ansi4);
  put("accent_foreground", bg);
  put("solid", f);
  put("solid_foreground", light ? 0xffffff : colors_scale(bg, 0.72f));
  put("ring", colors_blend(bg, 0.3f, f, 0.7f));
  put("selection", palette.selection);
  put("cursor", palette.cursor.value_or(palette.foreground));
  // Without status colours of its own, a palette falls back to ANSI colours: 3 for working, 1 for
  // blocked and 4 for done.
  put("working", palette.status ? palette.status->working : ansi3);
  put("blocked", palette.status ? palette.status->blocked : ansi1);
  put("done", palette.status ? palette.status->done : ansi4);
  put("idle", idle);
  put("unknown", idle);
  for (size_t i = 0; i < palette.ansi.size(); ++i) map.insert_or_assign("ansi" + std::to_string(i), hex_text(palette.ansi[i]));
  for (const auto& [name, text] : overrides) map.insert_or_assign(name, text);
  return map;
}

std::vector<std::pair<std::string, ColorMap>> themes() {
  std::vector<std::string> names(preset_names.begin(), preset_names.end());
  for (std::string& name : colors_theme_file_names()) names.push_back(std::move(name));
  std::vector<std::pair<std::string, ColorMap>> out;
  for (std::string& name : names) {
    auto p = palette(name);
    if (!p) continue;
    ColorMap map = resolve(*p, p->colors);
    // The name is moved out here, after its last use in palette(name).
    out.emplace_back(std::move(name), std::move(map));
  }
  return out;
}

}  // namespace mirvo_app::settings
