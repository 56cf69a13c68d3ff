// Theme colours and spacings by token name ("primary", "md"), for the places that need a theme
// value without holding a theme: the script theme interface and the shell's own surfaces. Each
// thread keeps the last theme a refresh saw, with a revision that moves only when it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kit/base/theme/theme.h"
#include "zoda/base/color.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::theme_tokens {

// The colour token names in the order of the theme's colour group.
std::span<const std::string_view> color_names();
// The spacing token names in the order of the theme's spacing group.
std::span<const std::string_view> spacing_names();

// Exact names only (case and blanks count); none for any other text.
std::optional<zoda::Hsla> resolve_color(const dedo_rive::theme_tokens::ColorTokens& colors, std::string_view name);
// The colour field of `name` for writing; null for any other text.
zoda::Hsla* color_field(dedo_rive::theme_tokens::ColorTokens& colors, std::string_view name);
std::optional<float> resolve_spacing(const dedo_rive::theme_tokens::SpacingTokens& spacing, std::string_view name);

// A theme's token groups and appearance: what the cache compares.
struct ThemeSnapshotKey {
  dedo_rive::theme_tokens::SemanticThemeTokens tokens;
  dedo_rive::theme::ThemeAppearance appearance = dedo_rive::theme::ThemeAppearance::Light;
  friend bool operator==(const ThemeSnapshotKey&, const ThemeSnapshotKey&) = default;
};

struct Cached {
  std::optional<ThemeSnapshotKey> snapshot;  // none before the first refresh
  uint32_t revision = 0;                     // one more per change a refresh saw, wrapping
};
// This thread's cache; borrowed exclusively only while a refresh updates it.
inline thread_local zoda::RefCell<Cached> CACHED;

// Refreshes the cache from `theme`; the revision moves only when the key differs.
ThemeSnapshotKey refresh(const dedo_rive::theme::Theme& theme);
// Refreshes the cache from the application's theme (the default one when none is installed).
ThemeSnapshotKey sync(const zoda::App& app);
// The cache's revision; 0 before the first refresh on this thread.
uint32_t revision();

// The colour of `name` in the theme of the current host call's application when it holds one,
// else in this thread's cached theme; none for an unknown name or with neither at hand.
std::optional<zoda::Hsla> token_color(std::string_view name);

}  // namespace rizi_vivuz::theme_tokens
