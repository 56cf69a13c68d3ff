/*
 * Turns a theme name into a Palette and keeps the shipped theme files in place. palette() tries
 * the compiled-in presets first; another name passes through reading the file, parsing the JSON,
 * theme_read_file() for the fields and their types, and theme_palette_of() for the colour texts,
 * and each stage can end in an error text. theme_exists() and theme_is_light() run that whole path
 * on each call. install_themes() works apart from it, comparing the files on disk with the texts
 * embedded here.
 */
#include "src/settings/theme.h"
#include "support/text.h"

#include <fmt/core.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "src/persist/persist.h"
#include "src/settings/files.h"
#include "src/settings/text.h"
#include "support/json.h"

namespace mirvo_app::settings {

namespace json = support::json;

namespace {

// ---------------------------------------------------------------------------------------------
// Presets

constexpr StatusColors theme_dark_status{0xe5c07b, 0xf0705f, 0x76a8ff};

// The initialisers go by position, in the order of Palette's fields: cursor, status, background,
// foreground, selection, ansi, colors. The function-local static lets preset() hand out a
// reference that stays valid while the program runs.
const Palette& theme_graphite() {
  static const Palette p{std::nullopt,
                         theme_dark_status,
                         0x17191d,
                         0xd2d4d9,
                         0x394454,
                         {0x45484f, 0xdc8c95, 0xa6bd91, 0xd8be87, 0x96b2d7, 0xb5a2ce, 0x8cbdc3, 0xd2d4d9,  //
                          0x818793, 0xf0a5ad, 0xbad5a2, 0xead2a1, 0xb0cbef, 0xcbb7e6, 0xa4d5db, 0xf0f0f2},
                         {}};
  return p;
}

const Palette& theme_ink() {
  static const Palette p{std::nullopt,
                         theme_dark_status,
                         0x111720,
                         0xcdd6e4,
                         0x344861,
                         {0x414b5a, 0xe58c9a, 0x89c5aa, 0xd9be82, 0x91b6ee, 0xb9a0e2, 0x85c4d0, 0xcdd6e4,  //
                          0x7f91a7, 0xf5a5b2, 0xa5dec3, 0xedd39c, 0xaccbfa, 0xd0b7f4, 0xa0dce5, 0xf0f5fc},
                         {}};
  return p;
}

const Palette& theme_moss() {
  static const Palette p{std::nullopt,
                         theme_dark_status,
                         0x151c19,
                         0xcdd7ce,
                         0x354a40,
                         {0x435248, 0xdf978d, 0xa0c4a2, 0xd4bc8b, 0x99b9cd, 0xbba4c8, 0x8bbdb5, 0xcdd7ce,  //
                          0x82968a, 0xf1afa3, 0xb8dab9, 0xe9d2a5, 0xb1d0e2, 0xd1bddc, 0xa4d6ca, 0xeff5ee},
                         {}};
  return p;
}

// Unlike the three dark presets, this one names its own cursor and status colours; the shared dark
// status colours are not used on its white background.
const Palette& theme_paper() {
  static const Palette p{0x25272c,
                         StatusColors{0x9a6700, 0xc93c2c, 0x2f6fe4},
                         0xffffff,
                         0x25272c,
                         0xcfdcf5,
                         {0x25272c, 0xc62a2a, 0x1a7f37, 0x8f5d00, 0x1f62d0, 0x7a45c8, 0x0f6f74, 0x5f6068,  //
                          0x7b7e87, 0xd1242f, 0x1f883d, 0x9a6700, 0x0969da, 0x8250df, 0x1b7c83, 0x111214},
                         {}};
  return p;
}

// ---------------------------------------------------------------------------------------------
// Theme files

constexpr std::string_view theme_file_fields[] = {"background", "foreground", "selection", "cursor", "ansi", "colors"};

// What a theme file says, before its colour texts are checked.
struct ThemeFile {
  std::string background;
  std::string foreground;
  std::string selection;
  // Stays empty both when the file leaves the cursor out and when it says null.
  std::optional<std::string> cursor;
  std::array<std::string, 16> ansi;
  ColorMap colors;
};

std::expected<std::string, json::ParseError> theme_read_string(const json::Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  return std::unexpected(json::invalid_type(v, "a string"));
}

// Strict about shape: an unknown, repeated, missing or wrongly typed field ends the reading with
// the first error found. The position of a key in theme_file_fields is also its index in `seen`
// and its case in the switch, so that list cannot be reordered or extended without changing both.
std::expected<ThemeFile, json::ParseError> theme_read_file(const json::Value& v) {
  const json::Value::Object* members = v.as_object();
  if (!members) return std::unexpected(json::invalid_type(v, "a theme object"));
  ThemeFile file;
  bool seen[6] = {};
  for (const json::Member& m : *members) {
    // Ends at the size of the list when no name matches, which the next test takes as an unknown
    // field.
    size_t field = 0;
    while (field < std::size(theme_file_fields) && theme_file_fields[field] != m.key) ++field;
    if (field == std::size(theme_file_fields)) return std::unexpected(json::unknown_field(m, theme_file_fields));
    if (seen[field]) return std::unexpected(json::duplicate_field(m));
    seen[field] = true;
    const json::Value& value = m.value;
    switch (field) {
      case 0:
      case 1:
      case 2: {
        auto text = theme_read_string(value);
        if (!text) return std::unexpected(text.error());
        (field == 0 ? file.background : field == 1 ? file.foreground : file.selection) = std::move(*text);
        break;
      }
      case 3:
        // The field still counts as seen, so a second "cursor" after a null one is refused as a
        // duplicate.
        if (value.is_null()) break;
        if (auto text = theme_read_string(value)) file.cursor = std::move(*text);
        else return std::unexpected(text.error());
        break;
      case 4: {
        const json::Value::Array* items = value.as_array();
        if (!items) return std::unexpected(json::invalid_type(value, "an array of 16 colours"));
        // Stops at 16 so that a longer array cannot write past file.ansi. The length is judged
        // only afterwards, so with 17 entries the first 16 are stored and then the file is
        // refused, while a number among those 16 is reported as a wrong type first.
        for (size_t i = 0; i < items->size() && i < 16; ++i) {
          auto text = theme_read_string((*items)[i]);
          if (!text) return std::unexpected(text.error());
          file.ansi[i] = std::move(*text);
        }
        if (items->size() != 16) return std::unexpected(json::invalid_length(value, "an array of 16 colours"));
        break;
      }
      case 5: {
        const json::Value::Object* colors = value.as_object();
        if (!colors) return std::unexpected(json::invalid_type(value, "a map of colour texts"));
        for (const json::Member& c : *colors) {
          auto text = theme_read_string(c.value);
          if (!text) return std::unexpected(text.error());
          file.colors.insert_or_assign(c.key, std::move(*text));  // a name given twice: the later counts
        }
        break;
      }
    }
  }
  // "cursor" (3) and "colors" (5) may be absent. When several required fields are missing, the
  // first in this order is the one reported.
  for (size_t field : {0, 1, 2, 4})
    if (!seen[field]) return std::unexpected(json::missing_field(v, theme_file_fields[field]));
  return file;
}

// A theme file's own colour: blanks around it and leading '#' allowed, then exactly six
// hexadecimal digits.
std::optional<Rgb> theme_file_color(std::string_view text) {
  // Blanks go first, then hashes: " #21252b " becomes "21252b". A blank after the hash stays, so
  // "# 21252b" leaves seven characters and is refused.
  std::string_view digits = strip_hashes(trim_blanks(text));
  // Short forms are not expanded: "#fff" leaves three digits and gives no colour.
  if (digits.size() != 6) return std::nullopt;
  if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return std::nullopt;
  return rgb(digits);
}

// Stops at the first bad colour, checking the ANSI colours, the named colours, then cursor,
// background, foreground and selection. With several mistakes in a file, that order decides which
// one the person reads about.
std::expected<Palette, std::string> theme_palette_of(std::string_view name, const ThemeFile& file) {
  Palette p;
  // Returns the error text on failure and nothing on success, so at the call sites a true `e`
  // means the colour was bad. `out` is written only on success.
  auto take = [&](const std::string& label, const std::string& text, Rgb& out) -> std::optional<std::string> {
    if (auto c = theme_file_color(text)) {
      out = *c;
      return std::nullopt;
    }
    return fmt::format("themes/{}.json: {} {} is not #rrggbb", support::text::excerpt(name), label, support::text::quote(text));
  };
  for (size_t i = 0; i < 16; ++i)
    if (auto e = take(fmt::format("ansi[{}]", i), file.ansi[i], p.ansi[i])) return std::unexpected(*e);
  // Named colours are only checked here; the palette keeps their texts as written. They go through
  // parse_hex() instead of theme_file_color(), since they may carry an alpha part.
  for (const auto& [key, value] : file.colors)
    if (!parse_hex(value))
      return std::unexpected(
          fmt::format("themes/{}.json: colors.{}: {} is not #rrggbb or #rrggbbaa", support::text::excerpt(name),
                      support::text::excerpt(key), support::text::quote(value)));
  if (file.cursor) {
    // Parsed into a local first because `take` fills a plain Rgb, while the palette's cursor is
    // optional and stays empty when the file names none.
    Rgb cursor = 0;
    if (auto e = take("cursor", *file.cursor, cursor)) return std::unexpected(*e);
    p.cursor = cursor;
  }
  if (auto e = take("background", file.background, p.background)) return std::unexpected(*e);
  if (auto e = take("foreground", file.foreground, p.foreground)) return std::unexpected(*e);
  if (auto e = take("selection", file.selection, p.selection)) return std::unexpected(*e);
  p.colors = file.colors;
  return p;
}

// A theme name becomes a file name inside "themes/": it must not leave that folder.
bool theme_name_is_file_name(std::string_view name) {
  // A slash could lead into another folder, and a zero byte would end the path early in the C file
  // functions, so that another file than the named one would be opened.
  return !name.empty() && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string theme_preset_list() {
  std::string out;
  for (std::string_view n : preset_names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Shipped theme files

constexpr std::string_view theme_atom_one_dark = R"({
  "background": "#21252b",
  "foreground": "#abb2bf",
  "selection": "#323844",
  "cursor": "#abb2bf",
  "ansi": [
    "#454c59", "#e06c75", "#98c379", "#e5c07b", "#61afef", "#c678dd", "#56b6c2", "#abb2bf",
    "#767676", "#e06c75", "#98c379", "#e5c07b", "#61afef", "#c678dd", "#56b6c2", "#abb2bf"
  ]
}
)";

// install_themes() compares this text with the file on disk byte for byte, so even a changed space
// here would keep untouched copies from being upgraded. It differs from the current text only in
// the first ANSI colour.
constexpr std::string_view theme_atom_one_dark_previous = R"({
  "background": "#21252b",
  "foreground": "#abb2bf",
  "selection": "#323844",
  "cursor": "#abb2bf",
  "ansi": [
    "#21252b", "#e06c75", "#98c379", "#e5c07b", "#61afef", "#c678dd", "#56b6c2", "#abb2bf",
    "#767676", "#e06c75", "#98c379", "#e5c07b", "#61afef", "#c678dd", "#56b6c2", "#abb2bf"
  ]
}
)";

// "background" and "foreground" occur twice with different meanings: the outer pair fills the
// palette's own fields, and the pair inside "colors" overrides the named colours. theme_is_light()
// judges the outer background, here white.
constexpr std::string_view theme_win98 = R"({
  "background": "#ffffff",
  "foreground": "#c0c0c0",
  "selection": "#000080",
  "cursor": "#c0c0c0",
  "ansi": [
    "#555555", "#aa0000", "#00aa00", "#aa5500", "#0000bb", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"
  ],
  "colors": {
    "background": "#000000",
    "foreground": "#000000",
    "surface": "#c0c0c0",
    "popover": "#c0c0c0",
    "raised": "#dfdfdf",
    "hover": "#dfdfdf",
    "border": "#808080",
    "input": "#ffffff",
    "muted": "#404040",
    "dim": "#808080",
    "accent": "#000080",
    "accent_foreground": "#ffffff",
    "ring": "#000000",
    "working": "#808000",
    "blocked": "#ff0000",
    "done": "#0000ff",
    "idle": "#808080",
    "unknown": "#808080"
  }
}
)";

// Must stay byte for byte as it is, like the other previous text. The current one differs in the
// first and fifth ANSI colours and adds "background" to the named colours.
constexpr std::string_view theme_win98_previous = R"({
  "background": "#ffffff",
  "foreground": "#c0c0c0",
  "selection": "#000080",
  "cursor": "#c0c0c0",
  "ansi": [
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"
  ],
  "colors": {
    "foreground": "#000000",
    "surface": "#c0c0c0",
    "popover": "#c0c0c0",
    "raised": "#dfdfdf",
    "hover": "#dfdfdf",
    "border": "#808080",
    "input": "#ffffff",
    "muted": "#404040",
    "dim": "#808080",
    "accent": "#000080",
    "accent_foreground": "#ffffff",
    "ring": "#000000",
    "working": "#808000",
    "blocked": "#ff0000",
    "done": "#0000ff",
    "idle": "#808080",
    "unknown": "#808080"
  }
}
)";

}  // namespace

bool is_preset(std::string_view name) {
  for (std::string_view n : preset_names)
    if (n == name) return true;
  return false;
}

// Any other name gives graphite without an error, so a caller who needs to know whether the name
// is a preset asks is_preset() first, as palette() does.
const Palette& preset(std::string_view name) {
  if (name == "ink") return theme_ink();
  if (name == "moss") return theme_moss();
  if (name == "paper") return theme_paper();
  return theme_graphite();
}

std::string theme_path(std::string_view name) { return home_path(fmt::format("themes/{}.json", name)); }

// Presets win over files: a themes/ink.json is never read, because the name is settled before the
// file system is touched. The name is checked before theme_path() makes a path of it.
std::expected<Palette, std::string> palette(std::string_view name) {
  if (is_preset(name)) return preset(name);
  if (!theme_name_is_file_name(name))
    return std::unexpected(fmt::format("theme {} is not one of {} and cannot name a file in themes/", support::text::quote(name),
                                       theme_preset_list()));
  auto text = persist::read_text_file(theme_path(name));
  // A refused read keeps the reader's own message; other read failures are told as a missing file,
  // together with the list of presets.
  if (!text && text.error().refused) return std::unexpected(text.error().message);
  if (!text)
    return std::unexpected(
        fmt::format("theme {} is not one of {} and there is no themes/{}.json", support::text::quote(name), theme_preset_list(), support::text::excerpt(name)));
  auto value = json::parse(*text);
  if (!value) return std::unexpected(fmt::format("themes/{}.json: {}", support::text::excerpt(name), value.error().to_string()));
  auto file = theme_read_file(*value);
  if (!file) return std::unexpected(fmt::format("themes/{}.json: {}", support::text::excerpt(name), file.error().to_string()));
  return theme_palette_of(name, *file);
}

// True only for a theme that loads completely: a file that is there but has a bad colour counts as
// not existing.
bool theme_exists(std::string_view name) { return palette(name).has_value(); }

bool theme_is_light(std::string_view name) {
  auto p = palette(name);
  // A theme that cannot be loaded counts as not light.
  return p && is_light(p->background);
}

const std::array<ShippedTheme, 2>& shipped_themes() {
  static const std::array<ShippedTheme, 2> themes{
      ShippedTheme{"atom-one-dark", theme_atom_one_dark, theme_atom_one_dark_previous},
      ShippedTheme{"win98", theme_win98, theme_win98_previous},
  };
  return themes;
}

// Repeating this changes nothing further: once a file holds the current text it no longer equals
// the previous one. Failures are dropped, so a theme that could not be written is simply tried
// again at the next call.
void install_themes() {
  std::error_code ignored;
  std::filesystem::create_directories(home_path("themes"), ignored);
  for (const ShippedTheme& theme : shipped_themes()) {
    std::string path = theme_path(theme.name);
    struct stat st {};
    // lstat looks at the link itself, so a dangling link counts as present and is not replaced by
    // a new file. With stat it would look missing.
    if (::lstat(path.c_str(), &st) != 0) {  // never through a link to a missing file
      // Only a file that is certainly absent is created; after another error, such as a denied
      // folder, the path is left alone.
      if (errno == ENOENT) (void)persist::write_atomic(path, theme.text);
      continue;
    }
    auto text = persist::read_text_file(path);
    // A single changed character makes the file the person's own, and it is kept.
    if (text && *text == theme.previous) (void)persist::write_atomic(path, theme.text);
  }
}

}  // namespace mirvo_app::settings
