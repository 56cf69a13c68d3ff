// The theme: a read of the installed theme (a full copy, done many times in every layout and
// paint), and a palette of tokens read from JSON text beside the parse of that text alone.
//
// Targets: kit_theme_global <= 200 ns; kit_token_palette <= 2 x kit_token_palette_json, measured in
// the same run.
#include <benchmark/benchmark.h>

#include <string_view>

#include "kit/base/theme/theme.h"
#include "kit/base/theme/token_json.h"
#include "support/json.h"
#include "zoda/app/app.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::theme::Theme;
using dedo_rive::theme_tokens::SemanticThemeTokens;
using dedo_rive::theme_tokens::Source;
using support::json::Value;

// A palette as the shell ships one: 17 colours (no selection) and every other group.
constexpr std::string_view kPaletteText = R"({
  "colors": {
    "background": "#ffffff", "foreground": "#0a0a0a", "surface": "#ffffff", "surface_foreground": "#0a0a0a",
    "primary": "#171717", "primary_foreground": "#fafafa", "secondary": "#e5e5e5", "secondary_foreground": "#171717",
    "muted": "#f5f5f5", "muted_foreground": "#737373", "accent": "#f5f5f5", "accent_foreground": "#171717",
    "destructive": "#ef4444", "destructive_foreground": "#fafafa", "border": "#e5e5e5", "input": "#e5e5e5",
    "ring": "#a3a3a3"
  },
  "radius": {"none": 0, "sm": 3, "md": 6, "lg": 8, "xl": 12, "full": 9999},
  "spacing": {"xxs": 2, "xs": 4, "sm": 8, "md": 12, "lg": 16, "xl": 24, "xxl": 32},
  "typography": {
    "sans": ".SystemUIFont", "mono": "Menlo",
    "xs": {"size": 12, "line_height": 16, "weight": 400}, "sm": {"size": 14, "line_height": 20, "weight": 400},
    "md": {"size": 16, "line_height": 24, "weight": 400}, "lg": {"size": 18, "line_height": 28, "weight": 400},
    "xl": {"size": 20, "line_height": 28, "weight": 400}, "mono_md": {"size": 13, "line_height": 20, "weight": 400}
  },
  "shadow": {
    "sm": [{"color": "#0000000d", "offset": {"x": 0, "y": 1}, "blur_radius": 2, "spread_radius": 0, "inset": false}],
    "md": [{"color": "#0000001a", "offset": {"x": 0, "y": 4}, "blur_radius": 6, "spread_radius": -1, "inset": false},
           {"color": "#0000001a", "offset": {"x": 0, "y": 2}, "blur_radius": 4, "spread_radius": -2, "inset": false}],
    "lg": []
  }
})";

// Reads the palette's groups as its reader would: `colors` required, the others optional.
bool read_palette(std::string_view text, SemanticThemeTokens& out) {
  namespace tokens = dedo_rive::theme_tokens;
  auto parsed = tokens::parse_token_text(text);
  if (!parsed) return false;
  const Value* colors = parsed->find("colors");
  if (!colors) return false;
  auto read = [&](const char* key, auto reader, auto& slot) {
    const Value* group = parsed->find(key);
    if (!group) return true;
    auto r = reader(*group, Source::Text);
    if (r) slot = std::move(*r);
    return r.has_value();
  };
  return read("colors", tokens::read_color_tokens, out.colors) && read("radius", tokens::read_radius_tokens, out.radius) &&
         read("spacing", tokens::read_spacing_tokens, out.spacing) &&
         read("typography", tokens::read_typography_tokens, out.typography) &&
         read("shadow", tokens::read_shadow_tokens, out.shadow);
}

// A copy of the installed default theme.
void BM_ThemeGlobal(benchmark::State& state) {
  zoda_test::TestApp t;
  t.update([](zoda::App& app) { (void)Theme::global_mut(app); });
  t.read([&](const zoda::App& app) {
    for (auto _ : state) {
      Theme theme = Theme::global(app);
      benchmark::DoNotOptimize(theme);
    }
  });
  state.SetLabel(std::to_string(sizeof(Theme)) + " bytes");
}
BENCHMARK(BM_ThemeGlobal)->Name("kit_theme_global");

// The palette text parsed and read into tokens, every group.
void BM_TokenPalette(benchmark::State& state) {
  SemanticThemeTokens tokens;
  if (!read_palette(kPaletteText, tokens) || tokens.shadow.md.size() != 2) {
    state.SkipWithError("the palette did not read");
    return;
  }
  for (auto _ : state) {
    SemanticThemeTokens out;
    benchmark::DoNotOptimize(read_palette(kPaletteText, out));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPaletteText.size()));
}
BENCHMARK(BM_TokenPalette)->Name("kit_token_palette");

// The same text parsed into a JSON value only: what the typed reading is measured against.
void BM_TokenPaletteJson(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = support::json::parse(kPaletteText);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPaletteText.size()));
}
BENCHMARK(BM_TokenPaletteJson)->Name("kit_token_palette_json");

}  // namespace
