// Theme tokens by name, the thread's theme cache and its revision, and the colour lookup that
// prefers the theme of the current host call's application.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "kit/base/theme/theme.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/theme_tokens/theme_tokens.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace theme_tokens_test {

namespace tt = rizi_vivuz::theme_tokens;
using dedo_rive::theme::Theme;
using dedo_rive::theme::ThemeAppearance;

// Puts the thread's cache back as the test found it.
struct KeepCache {
  // Copied when the object is made, so it must be declared before the test first touches the
  // cache.
  tt::Cached saved = *tt::CACHED.borrow();
  ~KeepCache() { *tt::CACHED.borrow_mut() = std::move(saved); }
};

TEST(ThemeTokens, NamesAreExact) {
  const Theme theme;
  const auto& colors = theme.tokens.colors;
  // A different case, a leading space, a hyphen or an empty name gives no colour; nothing is
  // trimmed or folded.
  const std::pair<std::string_view, std::optional<zoda::Hsla>> color_cases[] = {
      {"primary_foreground", colors.primary_foreground}, {"background", colors.background},
      {"selection", colors.selection}, {"Primary", std::nullopt}, {" primary", std::nullopt},
      {"primary-foreground", std::nullopt}, {"", std::nullopt}};
  for (const auto& [name, expected] : color_cases) EXPECT_EQ(tt::resolve_color(colors, name), expected) << name;
  EXPECT_EQ(tt::color_names().size(), 18u);
  // The position is pinned as well as the count, so the order of the names is part of what callers
  // get.
  EXPECT_EQ(tt::color_names()[5], "primary_foreground");

  const std::pair<std::string_view, std::optional<float>> spacing_cases[] = {
      {"xxs", 2.0f}, {"md", 12.0f}, {"xxl", 32.0f}, {"2xl", std::nullopt}, {"XXS", std::nullopt}};
  for (const auto& [name, expected] : spacing_cases)
    EXPECT_EQ(tt::resolve_spacing(theme.tokens.spacing, name), expected) << name;
  EXPECT_EQ(tt::spacing_names().size(), 7u);
}

TEST(ThemeTokens, TheRevisionMovesOnlyWhenTheThemeChanges) {
  KeepCache keep;
  *tt::CACHED.borrow_mut() = {};
  // An emptied cache gives no colour at all, not a default one.
  EXPECT_EQ(tt::token_color("primary"), std::nullopt) << "no refresh yet, no host call";
  Theme theme;
  tt::refresh(theme);
  // The emptied cache starts at 0, and the first theme put into it counts as a change.
  EXPECT_EQ(tt::revision(), 1u);
  tt::refresh(theme);
  EXPECT_EQ(tt::revision(), 1u);
  theme.appearance = ThemeAppearance::Dark;
  // The key returned describes the theme just passed in, not the one it replaced.
  const tt::ThemeSnapshotKey key = tt::refresh(theme);
  EXPECT_EQ(key.appearance, ThemeAppearance::Dark);
  EXPECT_EQ(tt::revision(), 2u);
  theme.tokens.spacing.md = zoda::Pixels(13);
  tt::refresh(theme);
  EXPECT_EQ(tt::revision(), 3u);
  EXPECT_EQ(tt::token_color("primary"), theme.tokens.colors.primary);
  // Sets the counter to its last value, so the next change takes it from UINT32_MAX to 0.
  // Revisions can therefore be compared for equality only; a later one is not always larger.
  tt::CACHED.borrow_mut()->revision = UINT32_MAX;
  theme.appearance = ThemeAppearance::Light;
  tt::refresh(theme);
  EXPECT_EQ(tt::revision(), 0u) << "the revision wraps";
}

TEST(ThemeTokens, TheHostCallsApplicationThemeComesBeforeTheCache) {
  KeepCache keep;
  zoda_test::app::TestApp t;
  struct Blank : zoda_test::DrawsNothing<Blank> {};
  auto window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
  });
  const zoda::Hsla red = zoda::hsla(0, 1, 0.5f, 1);
  std::optional<zoda::Hsla> in_call, after_call;
  t.update([&](zoda::App& app) {
    // The cache gets the default primary and the application gets red, so the colour returned
    // tells which of the two was asked.
    tt::refresh(Theme{});
    Theme::global_mut(app).tokens.colors.primary = red;
    (void)app.update_window(window, [&](zoda::AnyView, zoda::Window& win, zoda::App& inner) {
      // The frame ends with this lambda, so the lookup after `update_window` runs outside any host
      // call.
      auto frame = rizi_vivuz::scope::push(&win, &inner, rizi_vivuz::scope::Phase::Event, std::nullopt, {},
                                           rizi_vivuz::policy::default_policy(), {});
      in_call = tt::token_color("primary");
    });
    // Read before `sync`, while the cache still holds the default theme.
    after_call = tt::token_color("primary");
    tt::sync(app);
  });
  EXPECT_EQ(in_call, red);
  EXPECT_EQ(after_call, Theme{}.tokens.colors.primary);
  EXPECT_EQ(tt::token_color("primary"), red) << "after a sync the cache holds the application's theme";
  t.dispatcher().shutdown();
}

}  // namespace theme_tokens_test
