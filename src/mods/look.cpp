/*
 * Turns the application's settings into what mods see of the look. Applying a theme maps the
 * current colours onto kit tokens and changes the kit's global theme only when all of them could
 * be read. Font names are noted from the text system and kept in a mutex-guarded list, so that
 * they can be asked for later without the application object. The theme list is built anew from
 * the settings at each call.
 */
#include "src/mods/look.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

#include "kit/base/theme/theme.h"
#include "kit/base/theme/token_json.h"
#include "src/settings/colors.h"
#include "src/settings/effective.h"
#include "src/settings/theme.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/text_system/text_system.h"

namespace mirvo_app::mods {

namespace json = support::json;

namespace {

// Kit token, and the application's colour it is made from.
constexpr std::pair<std::string_view, std::string_view> look_token_names[] = {
    {"background", "background"},
    {"foreground", "foreground"},
    {"surface", "surface"},
    {"surface_foreground", "foreground"},
    {"primary", "accent"},
    {"primary_foreground", "accent_foreground"},
    {"secondary", "raised"},
    {"secondary_foreground", "foreground"},
    {"muted", "raised"},
    {"muted_foreground", "muted"},
    {"accent", "hover"},
    {"accent_foreground", "foreground"},
    {"destructive", "blocked"},
    {"destructive_foreground", "background"},
    {"border", "border"},
    {"input", "input"},
    {"ring", "ring"},
    {"selection", "selection"},
};

std::mutex look_fonts_mutex;
// Allocated once and not freed; use the reference only with look_fonts_mutex held.
std::vector<std::string>& look_fonts() {
  static auto* names = new std::vector<std::string>();
  return *names;
}

}  // namespace

// The same word can stand for different things on the two sides of the table: the kit's "accent"
// takes the application's "hover", while the application's "accent" goes to the kit's "primary".
json::Value kit_token_object(const settings::ColorMap& colors) {
  json::Value tokens = json::Value::object();
  for (auto [token, name] : look_token_names) {
    auto it = colors.find(name);
    // A missing colour still sets its token, to the empty text, so the object has every token and
    // the reader of the tokens is left to refuse it.
    tokens.set(token, it != colors.end() ? it->second : std::string());
  }
  return tokens;
}

void apply_theme(zoda::App& app) {
  std::shared_ptr<const settings::ColorMap> colors = settings::colors();
  // Without current colours an empty map stands in, which makes every token the empty text.
  auto tokens = dedo_rive::theme_tokens::read_color_tokens(kit_token_object(colors ? *colors : settings::ColorMap{}),
                                                           dedo_rive::theme_tokens::Source::Value);
  if (!tokens) {
    MIRVO_WARN("mirvo_app::mods", "theme did not map onto mod tokens: {}", tokens.error().to_string());
    return;
  }
  // Reached only with a full set of tokens, so colours and appearance change together or not at
  // all.
  dedo_rive::theme::Theme& theme = dedo_rive::theme::Theme::global_mut(app);
  theme.tokens.colors = std::move(*tokens);
  theme.appearance = settings::get()->dark ? dedo_rive::theme::ThemeAppearance::Dark
                                           : dedo_rive::theme::ThemeAppearance::Light;
}

// Replaces the earlier list. Sorting must come before unique, which drops only neighbouring
// repeats: "Mono", ".Sys", "Arial", "Mono" ends as "Arial", "Mono". The lock is taken only for the
// final move.
void note_font_names(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::lock_guard lock(look_fonts_mutex);
  look_fonts() = std::move(names);
}

void note_fonts(zoda::App& app) { note_font_names(app.text_system()->all_font_names()); }

// The copy is made while the lock is held, so the caller may keep it while another thread notes
// new names.
std::vector<std::string> noted_fonts() {
  std::lock_guard lock(look_fonts_mutex);
  return look_fonts();
}

void forget_noted_fonts() {
  std::lock_guard lock(look_fonts_mutex);
  look_fonts().clear();
}

// Gives an empty array when there are no themes; the themes stand in the order the settings list
// them.
json::Value theme_list() {
  json::Value list = json::Value::array();
  for (auto& [name, colors] : settings::themes()) {
    json::Value entry = json::Value::object();
    entry.set("light", settings::theme_is_light(name));
    entry.set("name", name);
    json::Value object = json::Value::object();
    for (const auto& [key, text] : colors) object.set(key, text);  // the map is in key order
    entry.set("colors", std::move(object));
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace mirvo_app::mods
