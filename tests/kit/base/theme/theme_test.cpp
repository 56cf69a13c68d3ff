// The theme global and its tokens: the defaults, reading without installing, installing once,
// the change notifications, and the equality that lets readers skip work.
#include "kit/base/theme/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zoda/app/app.h"
#include "zoda_test/app.h"

namespace kit_theme_test {

using dedo_rive::theme::ScrollbarMode;
using dedo_rive::theme::Theme;
using dedo_rive::theme::ThemeAppearance;
using dedo_rive::theme_tokens::ColorTokens;
using dedo_rive::theme_tokens::SemanticThemeTokens;
using zoda::App;
using zoda::style::BoxShadow;
using zoda::Hsla;
using zoda::Pixels;

// The nearest 8-bit colour, as "#rrggbb".
std::string hex_of(Hsla c) {
  zoda::Rgba rgb = c.to_rgb();
  // Seven characters and the terminating null fill the buffer, so the channels must lie in 0 to 1:
  // a larger byte would print three digits and the text would be cut off. Alpha is left out, so a
  // translucent colour still compares with a plain six-digit one.
  char out[8];
  // Rounds to the nearest byte instead of truncating: a lightness of 0.039 gives 9.945, which must
  // become 10 (0a), not 9.
  auto byte = [](float v) { return static_cast<unsigned>(std::lround(v * 255.0f)); };
  std::snprintf(out, sizeof out, "#%02x%02x%02x", byte(rgb.r), byte(rgb.g), byte(rgb.b));
  return out;
}

// Checks a Theme built without an App, so these numbers come from default construction alone. The
// fixture tests below that read a theme before one is installed expect the same values.
TEST(ThemeDefaults, EveryTokenHasItsDefault) {
  struct ColorCase {
    const char* name;
    Hsla ColorTokens::*field;
    float h, s, l;
    const char* hex;
  };
  // Seventeen opaque colours. The selection is checked apart, because its alpha is 0.3 and its
  // hue, saturation and lightness are only compared within a tolerance.
  const ColorCase colors[] = {
      {"background", &ColorTokens::background, 0, 0, 1.0f, "#ffffff"},
      {"foreground", &ColorTokens::foreground, 0, 0, 0.039f, "#0a0a0a"},
      {"surface", &ColorTokens::surface, 0, 0, 1.0f, "#ffffff"},
      {"surface_foreground", &ColorTokens::surface_foreground, 0, 0, 0.039f, "#0a0a0a"},
      {"primary", &ColorTokens::primary, 0, 0, 0.09f, "#171717"},
      {"primary_foreground", &ColorTokens::primary_foreground, 0, 0, 0.98f, "#fafafa"},
      {"secondary", &ColorTokens::secondary, 0, 0, 0.898f, "#e5e5e5"},
      {"secondary_foreground", &ColorTokens::secondary_foreground, 0, 0, 0.09f, "#171717"},
      {"muted", &ColorTokens::muted, 0, 0, 0.961f, "#f5f5f5"},
      {"muted_foreground", &ColorTokens::muted_foreground, 0, 0, 0.451f, "#737373"},
      {"accent", &ColorTokens::accent, 0, 0, 0.961f, "#f5f5f5"},
      {"accent_foreground", &ColorTokens::accent_foreground, 0, 0, 0.09f, "#171717"},
      {"destructive", &ColorTokens::destructive, 0, 0.842f, 0.602f, "#ef4444"},
      {"destructive_foreground", &ColorTokens::destructive_foreground, 0, 0, 0.98f, "#fafafa"},
      {"border", &ColorTokens::border, 0, 0, 0.898f, "#e5e5e5"},
      {"input", &ColorTokens::input, 0, 0, 0.898f, "#e5e5e5"},
      {"ring", &ColorTokens::ring, 0, 0, 0.639f, "#a3a3a3"},
  };
  const Theme theme;
  const ColorTokens& light = theme.tokens.colors;
  for (const ColorCase& c : colors) {
    // The exact comparison catches a small drift in a float that rounding to bytes would hide; the
    // hex comparison shows that the float still lands on the intended colour. For the muted
    // foreground, 0.451 * 255 is 115.005, so byte 115, hex 73.
    EXPECT_EQ(light.*c.field, zoda::hsla(c.h, c.s, c.l, 1.0f)) << c.name;
    EXPECT_EQ(hex_of(light.*c.field), c.hex) << c.name;
  }
  // #55a0fc at 30 %.
  EXPECT_NEAR(light.selection.h, 0.5918f, 1e-4f);
  // From the bytes 85, 160 and 252: the spread is 167 and the largest and smallest add up to 337,
  // so the saturation is 167 / (510 - 337) = 0.9653 and the lightness is 337 / 510 = 0.6608.
  EXPECT_NEAR(light.selection.s, 0.9653f, 1e-4f);
  EXPECT_NEAR(light.selection.l, 0.6608f, 1e-4f);
  EXPECT_EQ(light.selection.a, 0.3f);
  EXPECT_EQ(hex_of(light.selection), "#55a0fc");
  EXPECT_EQ(ColorTokens::default_selection(), light.selection);
  EXPECT_EQ(ColorTokens::light(), light);

  const auto& t = theme.tokens;
  // Unwraps the lengths so that one comparison covers a whole scale; both lists must name the
  // steps in the same order, smallest first.
  auto lengths = [](std::vector<Pixels> v) {
    std::vector<float> out;
    for (Pixels p : v) out.push_back(p.value);
    return out;
  };
  EXPECT_EQ(lengths({t.radius.none, t.radius.sm, t.radius.md, t.radius.lg, t.radius.xl, t.radius.full}),
            (std::vector<float>{0, 3, 6, 8, 12, 9999}));
  EXPECT_EQ(lengths({t.spacing.xxs, t.spacing.xs, t.spacing.sm, t.spacing.md, t.spacing.lg, t.spacing.xl, t.spacing.xxl}),
            (std::vector<float>{2, 4, 8, 12, 16, 24, 32}));
  EXPECT_EQ(t.typography.sans, ".SystemUIFont");
  EXPECT_EQ(t.typography.mono, "Menlo");
  struct Step {
    const char* name;
    dedo_rive::theme_tokens::TextStyleToken token;
    float size, line_height;
  };
  const Step steps[] = {{"xs", t.typography.xs, 12, 16}, {"sm", t.typography.sm, 14, 20},
                        {"md", t.typography.md, 16, 24}, {"lg", t.typography.lg, 18, 28},
                        {"xl", t.typography.xl, 20, 28}, {"mono_md", t.typography.mono_md, 13, 20}};
  for (const Step& s : steps) {
    EXPECT_EQ(s.token.size.value, s.size) << s.name;
    EXPECT_EQ(s.token.line_height.value, s.line_height) << s.name;
    EXPECT_EQ(s.token.weight.value, 400) << s.name;
  }
  EXPECT_TRUE(t.shadow.sm.empty() && t.shadow.md.empty() && t.shadow.lg.empty());

  EXPECT_EQ(theme.appearance, ThemeAppearance::Light);
  // Each state is held to a default-built style, so this shows that the states start out alike,
  // not which values they have.
  for (const auto* track : {&theme.scrollbar.track.normal, &theme.scrollbar.track.hovered, &theme.scrollbar.track.active})
    EXPECT_EQ(*track, dedo_rive::theme::TrackStyle{});
  for (const auto* thumb : {&theme.scrollbar.thumb.normal, &theme.scrollbar.thumb.hovered, &theme.scrollbar.thumb.active})
    EXPECT_EQ(*thumb, dedo_rive::theme::ThumbStyle{});
  EXPECT_EQ(theme.scrollbar.idle_delay, zoda::time::Duration::seconds(2));
  EXPECT_TRUE(theme.scrollbar.show_duration.is_zero() && theme.scrollbar.hide_duration.is_zero() &&
              theme.scrollbar.thickness_duration.is_zero());
  EXPECT_FALSE(theme.scrollbar.slide_in);
  EXPECT_FALSE(theme.scrollbar.slide_in_on_thumb_hover);
  EXPECT_EQ(theme.scrollbar.mode, ScrollbarMode::Scrolling);
  EXPECT_FALSE(theme.resize_handle.idle.has_value());
  EXPECT_FALSE(theme.resize_handle.active.has_value());
}

// Counts the notifications for the Theme global. The observer is registered before each test body,
// when no theme is installed yet, so the installation itself is seen.
struct ThemeGlobal : ::testing::Test {
  void SetUp() override {
    subscription = t.update([&](App& app) { return app.observe_global<Theme>([this](App&) { ++notified; }); });
  }
  zoda_test::TestApp t;
  int notified = 0;
  // Optional because it is only filled in SetUp. Declared last, it is destroyed first, while the
  // app and the counter still exist.
  std::optional<zoda::Subscription> subscription;
};

TEST_F(ThemeGlobal, ReadingWithoutAThemeGivesTheDefaultAndInstallsNothing) {
  t.update([](App& app) {
    Theme theme = Theme::global(app);
    EXPECT_EQ(theme.tokens, SemanticThemeTokens{});
    EXPECT_EQ(theme.tokens.colors.background, zoda::hsla(0, 0, 1, 1));
    EXPECT_EQ(theme.tokens.typography.md.size.value, 16);
    EXPECT_EQ(theme.tokens.radius.full.value, 9999);
    EXPECT_FALSE(app.has_global<Theme>());
  });
  // Read after the update has returned, so a notification delivered at its end would be counted.
  EXPECT_EQ(notified, 0);
}

TEST_F(ThemeGlobal, WritingInstallsTheDefaultOnceAndEveryAccessNotifies) {
  t.update([](App& app) {
    // With nothing installed, this puts a default theme in place and returns a reference to it, so
    // the two writes below land in the app's own theme and are found by the later read.
    Theme& installed = Theme::global_mut(app);
    EXPECT_EQ(installed.tokens, SemanticThemeTokens{});
    EXPECT_EQ(installed.appearance, ThemeAppearance::Light);
    installed.appearance = ThemeAppearance::Dark;
    installed.tokens.spacing.md = Pixels(13);
  });
  EXPECT_EQ(notified, 1) << "installing and the access in one update: one notification";

  // A second access finds the installed theme: nothing changes, and the observers still run.
  t.update([](App& app) { (void)Theme::global_mut(app); });
  EXPECT_EQ(notified, 2);
  t.read([](const App& app) {
    Theme theme = Theme::global(app);
    EXPECT_EQ(theme.appearance, ThemeAppearance::Dark);
    EXPECT_EQ(theme.tokens.spacing.md.value, 13);
  });
  EXPECT_EQ(notified, 2) << "reading never notifies";
}

TEST_F(ThemeGlobal, ACopyIsIndependentOfTheInstalledTheme) {
  t.update([](App& app) {
    BoxShadow shadow;
    shadow.blur_radius = Pixels(4);
    // One shadow in the list makes sharing visible: clearing the copy's list would bring the
    // installed size from 1 to 0 if the two used the same storage.
    Theme::global_mut(app).tokens.shadow.md = {shadow};
    Theme copy = Theme::global(app);
    copy.tokens.shadow.md.clear();
    copy.tokens.typography.sans = "Other";
    EXPECT_EQ(Theme::global(app).tokens.shadow.md.size(), 1u);
    EXPECT_EQ(Theme::global(app).tokens.typography.sans, ".SystemUIFont");
  });
}

// Shadows from here differ only in blur radius, so in the order and count cases nothing else can
// make two lists unequal.
BoxShadow blurred(float radius) {
  BoxShadow shadow;
  shadow.blur_radius = Pixels(radius);
  return shadow;
}

TEST(ThemeTokens, EqualityComparesColoursByBitsAndLengthsByValue) {
  // By value NaN differs from itself, by bits it equals itself. Together with -0, which equals 0
  // by value but has another sign bit, it tells the two kinds of comparison apart.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    // Gets both sides, since some cases must set a value on each. The lambdas capture nothing,
    // which is what lets them convert to a plain function pointer.
    void (*change)(SemanticThemeTokens&, SemanticThemeTokens&);
    bool equal;
  };
  const Case cases[] = {
      {"-0 in a colour", [](auto&, auto& b) { b.colors.background.h = -0.0f; }, false},
      {"-0 in a radius", [](auto&, auto& b) { b.radius.none = Pixels(-0.0f); }, true},
      {"-0 in a spacing", [](auto& a, auto& b) { a.spacing.xs = Pixels(0); b.spacing.xs = Pixels(-0.0f); }, true},
      {"-0 in a weight", [](auto& a, auto& b) { a.typography.md.weight.value = 0; b.typography.md.weight.value = -0.0f; }, true},
      {"the same NaN in a colour", [](auto& a, auto& b) { a.colors.ring.l = b.colors.ring.l = kNaN; }, true},
      {"NaN in a radius: unequal to itself", [](auto& a, auto& b) { a.radius.md = b.radius.md = Pixels(kNaN); }, false},
      {"a font name with the same text", [](auto& a, auto& b) { a.typography.mono = "Menlo"; b.typography.mono = std::string("Menlo"); }, true},
      {"another font name", [](auto&, auto& b) { b.typography.sans = "Inter"; }, false},
      {"a line height", [](auto&, auto& b) { b.typography.xl.line_height = Pixels(30); }, false},
      {"the same shadows in order",
       [](auto& a, auto& b) { a.shadow.lg = b.shadow.lg = {blurred(2), blurred(8)}; }, true},
      {"the same shadows reordered",
       [](auto& a, auto& b) { a.shadow.lg = {blurred(2), blurred(8)}; b.shadow.lg = {blurred(8), blurred(2)}; }, false},
      {"one shadow more", [](auto& a, auto& b) { a.shadow.sm = {blurred(2)}; b.shadow.sm = {blurred(2), blurred(2)}; }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from two equal default sets, so its change is the only difference between
    // them.
    SemanticThemeTokens a, b;
    c.change(a, b);
    EXPECT_EQ(a == b, c.equal) << c.what;
    EXPECT_EQ(b == a, c.equal) << c.what;
  }

  // The appearance is beside the tokens, not part of them.
  Theme light, dark;
  // Comparing the tokens alone therefore does not reveal a switch between light and dark.
  dark.appearance = ThemeAppearance::Dark;
  EXPECT_EQ(light.tokens, dark.tokens);
}

}  // namespace kit_theme_test
