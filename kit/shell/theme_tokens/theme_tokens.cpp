/*
 * Finds theme colours and spacings by name through paired arrays of names and member pointers, and
 * keeps a per-thread copy of a theme's tokens. `sync` picks the theme and hands it to `refresh`,
 * which writes the cache and moves the revision. `token_color` only reads the cache, so its
 * fallback needs an earlier `refresh` or `sync` on the same thread.
 */
#include "kit/shell/theme_tokens/theme_tokens.h"

#include <array>
#include <cstddef>

#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::theme_tokens {

namespace {

using dedo_rive::theme_tokens::ColorTokens;
using dedo_rive::theme_tokens::SpacingTokens;

// Paired with COLOR_FIELDS by index: "primary" is entry 4 in both. The fields share one type, so a
// swapped pair would still compile and yield another token's colour.
constexpr std::array<std::string_view, 18> COLOR_NAMES = {
    "background", "foreground",           "surface",    "surface_foreground",     "primary", "primary_foreground",
    "secondary",  "secondary_foreground", "muted",      "muted_foreground",       "accent",  "accent_foreground",
    "destructive", "destructive_foreground", "border",  "input",                  "ring",    "selection"};
constexpr std::array<zoda::Hsla ColorTokens::*, 18> COLOR_FIELDS = {
    &ColorTokens::background, &ColorTokens::foreground,  &ColorTokens::surface,
    &ColorTokens::surface_foreground, &ColorTokens::primary, &ColorTokens::primary_foreground,
    &ColorTokens::secondary, &ColorTokens::secondary_foreground, &ColorTokens::muted,
    &ColorTokens::muted_foreground, &ColorTokens::accent, &ColorTokens::accent_foreground,
    &ColorTokens::destructive, &ColorTokens::destructive_foreground, &ColorTokens::border,
    &ColorTokens::input, &ColorTokens::ring, &ColorTokens::selection};
// Stops the build when the theme's token count moves away from 18; the order is not compared.
static_assert(COLOR_NAMES.size() == dedo_rive::theme_tokens::kColorTokenCount);

constexpr std::array<std::string_view, 7> SPACING_NAMES = {"xxs", "xs", "sm", "md", "lg", "xl", "xxl"};
constexpr std::array<zoda::Pixels SpacingTokens::*, 7> SPACING_FIELDS = {
    &SpacingTokens::xxs, &SpacingTokens::xs, &SpacingTokens::sm, &SpacingTokens::md,
    &SpacingTokens::lg,  &SpacingTokens::xl, &SpacingTokens::xxl};

template <size_t N>
std::optional<size_t> place(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

}  // namespace

std::span<const std::string_view> color_names() { return COLOR_NAMES; }
std::span<const std::string_view> spacing_names() { return SPACING_NAMES; }

std::optional<zoda::Hsla> resolve_color(const ColorTokens& colors, std::string_view name) {
  if (std::optional<size_t> i = place(COLOR_NAMES, name)) return colors.*COLOR_FIELDS[*i];
  return std::nullopt;
}

// The pointer leads into `colors` itself, so it is valid only while that object lives.
zoda::Hsla* color_field(ColorTokens& colors, std::string_view name) {
  if (std::optional<size_t> i = place(COLOR_NAMES, name)) return &(colors.*COLOR_FIELDS[*i]);
  return nullptr;
}

std::optional<float> resolve_spacing(const SpacingTokens& spacing, std::string_view name) {
  if (std::optional<size_t> i = place(SPACING_NAMES, name)) return (spacing.*SPACING_FIELDS[*i]).value;
  return std::nullopt;
}

ThemeSnapshotKey refresh(const dedo_rive::theme::Theme& theme) {
  ThemeSnapshotKey key{theme.tokens, theme.appearance};
  zoda::RefMut<Cached> cached = CACHED.borrow_mut();
  // An empty snapshot differs from every key, so a thread's first refresh stores it and moves the
  // revision from 0 to 1; an equal theme afterwards leaves it at 1.
  if (cached->snapshot != key) {
    cached->snapshot = key;
    ++cached->revision;
  }
  return key;
}

ThemeSnapshotKey sync(const zoda::App& app) {
  if (const auto* installed = app.try_global<dedo_rive::theme::Theme>()) return refresh(*installed);
  return refresh(dedo_rive::theme::Theme{});
}

uint32_t revision() { return CACHED.borrow()->revision; }

std::optional<zoda::Hsla> token_color(std::string_view name) {
  // The outer optional comes from `with_current_app`, the inner one from the lambda.
  // `std::optional(...)` around an optional copies it instead of nesting, so a missing theme and
  // an unknown name both come back as an empty inner value, and both go on to the cache.
  std::optional<std::optional<zoda::Hsla>> from_call = scope::with_current_app([&](zoda::App& app) {
    const auto* theme = app.try_global<dedo_rive::theme::Theme>();
    return theme ? std::optional(resolve_color(theme->tokens.colors, name)) : std::nullopt;
  });
  if (from_call && *from_call) return **from_call;
  zoda::Ref<Cached> cached = CACHED.borrow();
  if (!cached->snapshot) return std::nullopt;
  return resolve_color(cached->snapshot->tokens.colors, name);
}

}  // namespace rizi_vivuz::theme_tokens
