// The JSON form of the theme tokens: every group in its object and array forms, the appearance
// and the partial text style, read from text (errors with the line and column where reading
// stopped) and from values made in memory (errors without a position).
#include "kit/base/theme/token_json.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kit_token_json_test {

using dedo_rive::theme::ThemeAppearance;
using dedo_rive::theme_tokens::ColorTokens;
using dedo_rive::theme_tokens::from_text;
using dedo_rive::theme_tokens::RadiusTokens;
using dedo_rive::theme_tokens::ShadowTokens;
using dedo_rive::theme_tokens::Source;
using dedo_rive::theme_tokens::SpacingTokens;
using dedo_rive::theme_tokens::TextStyleOverride;
using dedo_rive::theme_tokens::TextStyleToken;
using dedo_rive::theme_tokens::TokenResult;
using dedo_rive::theme_tokens::TypographyTokens;
using support::json::Value;
using zoda::style::BoxShadow;
using zoda::text_system::FontWeight;
using zoda::Hsla;
using zoda::Pixels;
namespace tokens = dedo_rive::theme_tokens;

// ---- the light palette the shell ships: 17 colours, no selection

constexpr std::pair<std::string_view, uint32_t> kPalette[] = {
    {"background", 0xffffff}, {"foreground", 0x0a0a0a},         {"surface", 0xffffff},
    {"surface_foreground", 0x0a0a0a}, {"primary", 0x171717},    {"primary_foreground", 0xfafafa},
    {"secondary", 0xe5e5e5},  {"secondary_foreground", 0x171717}, {"muted", 0xf5f5f5},
    {"muted_foreground", 0x737373}, {"accent", 0xf5f5f5},       {"accent_foreground", 0x171717},
    {"destructive", 0xef4444}, {"destructive_foreground", 0xfafafa}, {"border", 0xe5e5e5},
    {"input", 0xe5e5e5},      {"ring", 0xa3a3a3},
};

// Gives the colour as a JSON string, quotes included; the padding keeps the leading zero of
// 0x0a0a0a. Nine characters and the null fill the buffer exactly, so the colour must not exceed
// 0xffffff.
std::string hex_text(uint32_t rgb) {
  char out[10];
  std::snprintf(out, sizeof out, "\"#%06x\"", rgb);
  return out;
}

// The palette as an object, one member a line ("{" on line 1, member k on line k + 2): `json`
// replaces the value of `key`, an empty `json` drops it, `rename` gives it another key, and
// `first` is put in as the first lines.
std::string palette(std::string_view key = {}, std::string_view json = {}, std::string_view rename = {},
                    std::string_view first = {}) {
  // Collected first and joined later, so that the commas come out right even when the dropped
  // member is the last one, as "ring" is.
  std::vector<std::string> members;
  for (const auto& [name, rgb] : kPalette) {
    if (name == key && json.empty() && rename.empty()) continue;
    std::string value = name == key && !json.empty() ? std::string(json) : hex_text(rgb);
    members.push_back("\"" + std::string(name == key && !rename.empty() ? rename : name) + "\": " + value);
  }
  // The first lines are inserted as they stand, so they must bring their own commas and line ends,
  // and each of them moves the members one line down.
  std::string out = "{\n" + std::string(first);
  for (size_t i = 0; i < members.size(); ++i) out += "  " + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
  return out + "}";
}

// The palette's colours, `count` of them, as an array, one a line.
std::string palette_array(size_t count) {
  std::string out = "[\n";
  // The index wraps after 17, so element 18, in the place of the selection, is the background's
  // white again. Element k is on line k + 1 and the closing bracket on line count + 2.
  for (size_t i = 0; i < count; ++i) out += "  " + hex_text(kPalette[i % 17].second) + (i + 1 < count ? ",\n" : "\n");
  return out + "]";
}

// Expected colours start from the 8-bit form, as the text does. 0x0a / 255 is about 0.0392 while
// the default foreground has a lightness of 0.039, so a default ColorTokens would not equal the
// palette as read.
Hsla hex(uint32_t rgb) { return zoda::color::rgb(rgb).to_hsla(); }

// The palette as read: 17 colours from their hex form, the selection by default.
ColorTokens palette_colors(Hsla ColorTokens::*changed = nullptr, Hsla to = {}) {
  // Paired with kPalette by index, so the two lists must keep the same order and length.
  static constexpr std::array kFields = {
      &ColorTokens::background, &ColorTokens::foreground, &ColorTokens::surface, &ColorTokens::surface_foreground,
      &ColorTokens::primary, &ColorTokens::primary_foreground, &ColorTokens::secondary,
      &ColorTokens::secondary_foreground, &ColorTokens::muted, &ColorTokens::muted_foreground, &ColorTokens::accent,
      &ColorTokens::accent_foreground, &ColorTokens::destructive, &ColorTokens::destructive_foreground,
      &ColorTokens::border, &ColorTokens::input, &ColorTokens::ring};
  // Starts from the defaults, so the selection, which is not in the list, keeps its default unless
  // it is the changed field.
  ColorTokens out;
  for (size_t i = 0; i < kFields.size(); ++i) out.*kFields[i] = hex(kPalette[i].second);
  if (changed) out.*changed = to;
  return out;
}

RadiusTokens radius(float none, float sm, float md, float lg, float xl, float full) {
  return {Pixels(none), Pixels(sm), Pixels(md), Pixels(lg), Pixels(xl), Pixels(full)};
}

TextStyleToken step(float size, float line_height, float weight) {
  return {Pixels(size), Pixels(line_height), FontWeight{weight}};
}

// Sets all five members the reader requires of a shadow, so the expected value leans on no
// default.
BoxShadow shadow(Hsla color, float x, float y, float blur, float spread, bool inset) {
  BoxShadow s;
  s.color = color;
  s.offset = {Pixels(x), Pixels(y)};
  s.blur_radius = Pixels(blur);
  s.spread_radius = Pixels(spread);
  s.inset = inset;
  return s;
}

// Picks the reader for a case. The switch in expect_case has no default branch, so a group without
// a branch there would let its cases pass unchecked.
enum class Group { Colors, Radius, Spacing, TextStyle, Typography, Shadows, Appearance, Override };
using Outcome = std::variant<std::string, ColorTokens, RadiusTokens, SpacingTokens, TextStyleToken, TypographyTokens,
                             ShadowTokens, ThemeAppearance, TextStyleOverride>;
// The group and the type held by the expected outcome must agree: a value of another type than the
// group's reader gives makes std::get throw in expect_outcome.
struct Case {
  Group group;
  std::string text;
  Outcome expected;  // the value read, or the error with its position
};

// T is deduced from the reader passed in, so one body serves all groups. A failed ASSERT leaves
// only this function, so the cases after it still run.
template <class T>
void expect_outcome(const Case& c, TokenResult<T> (*read)(const Value&, Source)) {
  TokenResult<T> got = from_text(c.text, read);
  // The variant's string alternative marks an error case, and the whole text is compared, wording
  // and position alike.
  if (const std::string* error = std::get_if<std::string>(&c.expected)) {
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().to_string(), *error) << c.text;
    return;
  }
  ASSERT_TRUE(got) << c.text << "\n" << got.error().to_string();
  EXPECT_TRUE(*got == std::get<T>(c.expected)) << c.text;
}

void expect_case(const Case& c) {
  switch (c.group) {
    case Group::Colors: return expect_outcome(c, tokens::read_color_tokens);
    case Group::Radius: return expect_outcome(c, tokens::read_radius_tokens);
    case Group::Spacing: return expect_outcome(c, tokens::read_spacing_tokens);
    case Group::TextStyle: return expect_outcome(c, tokens::read_text_style_token);
    case Group::Typography: return expect_outcome(c, tokens::read_typography_tokens);
    case Group::Shadows: return expect_outcome(c, tokens::read_shadow_tokens);
    case Group::Appearance: return expect_outcome(c, tokens::read_appearance);
    case Group::Override: return expect_outcome(c, tokens::read_text_style_override);
  }
}

// The message quotes the string as given, spaces included, although the reader accepts spaces and
// a tab around a valid colour. The position is added by the cases.
std::string rgba_error(std::string_view given) {
  return "invalid RGBA hex color: '" + std::string(given) + "'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";
}

// A position is where reading stopped. For a number, string or literal that is its last character:
// the 5 given for "background" is at column 17, and the null for "foreground" ends at column 20.
// For a missing field or a short array it is the closing bracket. Columns count bytes, so the
// two-byte letter in one bad colour moves the closing quote to column 25.
TEST(TokenJson, TextReadsAsTheValueOrTheExactError) {
  // 3.5e38 is above the largest 32-bit float, about 3.4028235e38, and reads as infinity with its
  // sign kept, not as an error. In the same case 1e-50 is too small and reads as 0.
  const float inf = std::numeric_limits<float>::infinity();
  const Hsla white = hex(0xffffff);
  // Only what differs from the defaults is set; the text spells out xs, sm, lg and xl with numbers
  // equal to the defaults.
  TypographyTokens typography;
  typography.sans = "Inter";
  typography.mono = "JetBrains Mono";
  typography.md = step(15, 22, 450);
  typography.mono_md = step(12.5f, 18, 400);
  ShadowTokens shadows;
  shadows.sm = {shadow(hex(0x000000), 0, 1, 2, 0, false)};
  // 0x1a is 26, so the alpha is 26 / 255, about 0.102. The second shadow is a copy of the one in
  // sm, so sm must be filled first. In the text that copy is an array whose offset has y before x,
  // which must make no difference.
  shadows.md = {shadow(zoda::Rgba{0, 0, 0, 0x1a / 255.0f}.to_hsla(), 0, 4, 6, -1, true), shadows.sm[0]};
  // A null weight and an absent line height both leave the member unset, so only the size is
  // expected.
  TextStyleOverride size_only;
  size_only.size = Pixels(14);
  // Mixes object and array steps; md has its keys in another order and an unknown "note" among
  // them.
  const std::string typography_text =
      "{\n"
      "  \"sans\": \"Inter\",\n"
      "  \"mono\": \"JetBrains Mono\",\n"
      "  \"xs\": {\"size\": 12, \"line_height\": 16, \"weight\": 400},\n"
      "  \"sm\": [14, 20, 400],\n"
      "  \"md\": {\"weight\": 450, \"size\": 15, \"line_height\": 22, \"note\": \"skipped\"},\n"
      "  \"lg\": [18, 28, 400],\n"
      "  \"xl\": [20, 28, 400],\n"
      "  \"mono_md\": [12.5, 18, 400]\n"
      "}";

  // Several cases fix which error wins. A wrong value is reported before a key that is missing: a
  // number for "sans" is the complaint, not the absent "mono". A field given twice is an error
  // even with the same value. Malformed text comes before a token error: "[2, 4] x" reports the
  // trailing character at column 8, although two elements are too few for the spacing. Unknown
  // keys are skipped whatever they hold, but variant names are exact, so "Dark" is refused.
  const Case cases[] = {
      // Colours. The shipped palette has no selection: it takes the default.
      {Group::Colors, palette(), palette_colors()},
      {Group::Colors, palette({}, {}, {}, "  \"selection\": \"#ff0000\",\n"),
       palette_colors(&ColorTokens::selection, hex(0xff0000))},
      {Group::Colors, palette("ring"), "missing field `ring` at line 18 column 1"},
      {Group::Colors, palette("ring", {}, "Ring"), "missing field `ring` at line 19 column 1"},
      {Group::Colors, palette({}, {}, {}, "  \"extra\": {\"a\": [1, {\"b\": null}]},\n  \"more\": [[], {}, \"#zz\"],\n"),
       palette_colors()},
      {Group::Colors, palette("background", "\"#FFF\""), palette_colors(&ColorTokens::background, white)},
      {Group::Colors, palette("background", "\"#fff\""), palette_colors(&ColorTokens::background, white)},
      {Group::Colors, palette("background", "\"#ffffff\""), palette_colors(&ColorTokens::background, white)},
      {Group::Colors, palette("foreground", "\"  #0a0a0a\\t\""), palette_colors()},
      {Group::Colors, palette("background", "\" 0a0a0a \""), rgba_error(" 0a0a0a ") + " at line 2 column 26"},
      {Group::Colors, palette("background", "\"#0a0a0\""), rgba_error("#0a0a0") + " at line 2 column 24"},
      {Group::Colors, palette("background", "\"#gg0000\""), "invalid digit found in string at line 2 column 25"},
      {Group::Colors, palette("background", "\"#ff000080\""),
       palette_colors(&ColorTokens::background, zoda::Rgba{1, 0, 0, 128 / 255.0f}.to_hsla())},
      {Group::Colors, palette("background", "\"#a\xc3\xa9" "000\""),
       "invalid unicode characters in color: r component of #rrggbb/#rrggbbaa for value: '#a\xc3\xa9"
       "000' at line 2 column 25"},
      {Group::Colors, palette("background", "5"),
       "invalid type: integer `5`, expected a string in the format #rrggbb or #rrggbbaa at line 2 column 17"},
      // The first error in document order, before a missing key.
      {Group::Colors, palette("foreground", "null"),
       "invalid type: null, expected a string in the format #rrggbb or #rrggbbaa at line 3 column 20"},
      {Group::Colors, palette_array(17), palette_colors()},
      {Group::Colors, palette_array(18), palette_colors(&ColorTokens::selection, white)},
      {Group::Colors, palette_array(16), "invalid length 16, expected struct ColorTokens with 18 elements at line 18 column 1"},
      {Group::Colors, palette_array(19), "trailing characters at line 21 column 1"},
      {Group::Colors, "true", "invalid type: boolean `true`, expected struct ColorTokens at line 1 column 4"},

      // Radius and spacing: any number, to the nearest 32-bit float.
      {Group::Radius, R"({"none": 0, "sm": 3, "md": 6, "lg": 8, "xl": 12, "full": 9999})", RadiusTokens{}},
      {Group::Radius, "[0, 3, 6, 8, 12, 9999]", RadiusTokens{}},
      {Group::Radius, "[0, 3, 6]", "invalid length 3, expected struct RadiusTokens with 6 elements at line 1 column 9"},
      {Group::Radius, "[0, 3, 6, 8, 12, 9999, 1]", "trailing characters at line 1 column 25"},
      {Group::Radius, R"({"none": 0, "sm": 3, "sm": 3, "md": 6, "lg": 8, "xl": 12, "full": 9999})",
       "duplicate field `sm` at line 1 column 28"},
      {Group::Radius, "[0.1, 1e-50, -7, 3.4028235e38, -3.5e38, 3.5e38]",
       radius(0.1f, 0, -7, std::numeric_limits<float>::max(), -inf, inf)},
      {Group::Radius, "{\"none\": 0}", "missing field `sm` at line 1 column 11"},
      {Group::Radius, "\"md\"", "invalid type: string \"md\", expected struct RadiusTokens at line 1 column 4"},
      {Group::Spacing, "[2, 4, 8, 12, 16, 24, 32]", SpacingTokens{}},
      {Group::Spacing, "[2, 4, 8, 12.0, 16, 24, 32]", SpacingTokens{}},
      {Group::Spacing, R"({"xxs": 2, "xs": 4, "sm": 8, "md": 12, "lg": 16, "xl": 24, "xxl": -4})",
       SpacingTokens{.xxl = Pixels(-4)}},
      {Group::Spacing, R"({"xxs": "2", "xs": 4})", "invalid type: string \"2\", expected f32 at line 1 column 11"},

      // The type scale: families as given, steps as objects or arrays.
      {Group::TextStyle, R"({"size": 14, "line_height": 20, "weight": 700})", step(14, 20, 700)},
      {Group::TextStyle, "[14, 20]", "invalid length 2, expected struct TextStyleToken with 3 elements at line 1 column 8"},
      {Group::Typography, typography_text, typography},
      {Group::Typography, R"({"sans": 5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {Group::Typography, R"(["a", "b", [1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3]])",
       "invalid length 7, expected struct TypographyTokens with 8 elements at line 1 column 65"},
      {Group::Typography, R"({"sans": "a", "mono": "b", "xs": {"size": 1, "line_height": 2}})",
       "missing field `weight` at line 1 column 62"},
      {Group::Typography, "[]", "invalid length 0, expected struct TypographyTokens with 8 elements at line 1 column 2"},

      // Shadows: empty lists, shadows as objects or arrays.
      {Group::Shadows, R"({"sm": [], "md": [], "lg": []})", ShadowTokens{}},
      {Group::Shadows,
       "{\"sm\": [{\"color\": \"#000\", \"offset\": {\"x\": 0, \"y\": 1}, \"blur_radius\": 2, \"spread_radius\": 0, "
       "\"inset\": false}],\n \"md\": [[\"#0000001a\", [0, 4], 6, -1, true], [\"#000000\", {\"y\": 1, \"x\": 0}, 2, 0, false]],\n"
       " \"lg\": []}",
       shadows},
      {Group::Shadows, R"({"sm": [["#000", [0], 2, 0, false]], "md": [], "lg": []})",
       "invalid length 1, expected struct Point with 2 elements at line 1 column 20"},
      {Group::Shadows, R"({"sm": [["#000", [0, 1], 2, 0, "no"]], "md": [], "lg": []})",
       "invalid type: string \"no\", expected a boolean at line 1 column 35"},
      {Group::Shadows, R"({"sm": [{"color": "#000", "offset": [0, 1], "blur_radius": 2, "inset": true}]})",
       "missing field `spread_radius` at line 1 column 76"},
      {Group::Shadows, R"({"sm": [["#000", [0, 1], 2, 0]]})",
       "invalid length 4, expected struct BoxShadow with 5 elements at line 1 column 30"},
      {Group::Shadows, R"({"sm": {}, "md": [], "lg": []})", "invalid type: map, expected a sequence at line 1 column 9"},

      // The appearance.
      {Group::Appearance, "\"light\"", ThemeAppearance::Light},
      {Group::Appearance, " \"dark\" ", ThemeAppearance::Dark},
      {Group::Appearance, R"({"dark": null})", ThemeAppearance::Dark},
      {Group::Appearance, "\"Dark\"", "unknown variant `Dark`, expected `light` or `dark` at line 1 column 6"},
      {Group::Appearance, R"({"dark": 1})", "invalid type: integer `1`, expected unit variant at line 1 column 10"},
      {Group::Appearance, R"({"blue": null})", "unknown variant `blue`, expected `light` or `dark` at line 1 column 13"},
      {Group::Appearance, R"({"light": null, "dark": null})",
       "invalid value: map, expected map with a single key at line 1 column 29"},
      {Group::Appearance, "\n  5", "expected value at line 2 column 3"},

      // The partial text style of a script's type step.
      {Group::Override, R"({"size": 14, "weight": null, "other": [1, {}]})", size_only},
      {Group::Override, "{}", TextStyleOverride{}},
      {Group::Override, R"({"size": 1, "size": 2})", "duplicate field `size` at line 1 column 21"},
      {Group::Override, R"({"line_height": "20"})", "invalid type: string \"20\", expected f32 at line 1 column 20"},
      {Group::Override, "[14, 20, 400]", "invalid type: sequence, expected struct TextStyleOverride at line 1 column 13"},

      // The text reader's own errors, with the position where it stopped.
      {Group::Radius, "{\n  \"none\": 0,\n  \"sm\":\n}", "expected value at line 4 column 1"},
      {Group::Spacing, "[2, 4] x", "trailing characters at line 1 column 8"},
      {Group::Appearance, "", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) expect_case(c);
}

// The application hands its colours over as a value it built: an object or an array, read with
// typed wording and no position.
TEST(TokenJson, ColoursFromAValueCarryNoPosition) {
  Value object = Value::object();
  // hex_text gives a JSON literal; the seven characters between its quotes are the bare string
  // that a built value holds.
  for (const auto& [name, rgb] : kPalette) object.set(name, hex_text(rgb).substr(1, 7));
  auto read = tokens::read_color_tokens(object, Source::Value);
  ASSERT_TRUE(read) << read.error().to_string();
  // The object has no selection, so this path must fill in the same default as the text path.
  EXPECT_EQ(*read, palette_colors());

  Value array = Value::array();
  // One more than the 18 colours. The text path calls this trailing characters; here the error
  // names the full length, 19.
  for (int i = 0; i < 19; ++i) array.push_back("#ffffff");
  auto too_long = tokens::read_color_tokens(array, Source::Value);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().to_string(), "invalid length 19, expected fewer elements in array");

  // The same object has just been read without error, so the erased key is the only cause of the
  // failure.
  object.erase("ring");
  auto missing = tokens::read_color_tokens(object, Source::Value);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "missing field `ring`");

  // A value parsed from text but read as a value: typed wording, no position.
  auto parsed = tokens::parse_token_text("[0, 3, 6, 8, 12, 9999, 1]");
  // Parsing succeeds with seven numbers for six radii: this step only needs well-formed JSON, and
  // the length is judged by the token reader.
  ASSERT_TRUE(parsed);
  auto radius_read = tokens::read_radius_tokens(*parsed, Source::Value);
  ASSERT_FALSE(radius_read);
  // The message and the position are checked as separate members, so a position that was set but
  // not printed would be caught too.
  EXPECT_EQ(radius_read.error().message, "invalid length 7, expected fewer elements in array");
  EXPECT_FALSE(radius_read.error().pos.has_value());
  // Here a number is reported as a wrong type, while the text path stops on a 5 with "expected
  // value".
  EXPECT_EQ(tokens::read_appearance(Value(5), Source::Value).error().to_string(),
            "invalid type: integer `5`, expected string or map");
}

}  // namespace kit_token_json_test
