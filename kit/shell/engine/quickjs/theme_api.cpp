#include "kit/shell/engine/quickjs/theme_api.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/base/theme/theme.h"
#include "kit/shell/theme_tokens/theme_tokens.h"

namespace rizi_vivuz::engine::quickjs::theme_api {

namespace {

thread_local std::optional<Snapshot> t_snapshot;

std::string hex(zoda::Hsla color) {
  zoda::Rgba c = color.to_rgb();
  auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// Integral pixel values print without a fraction; the others as the shortest exact text.
std::string number(zoda::Pixels p) { return fmt::format("{}", p.value); }

}  // namespace

namespace {

std::string tokens_json(const dedo_rive::theme_tokens::SemanticThemeTokens& tokens) {
  const auto& c = tokens.colors;
  const std::pair<const char*, zoda::Hsla> colors[] = {
      {"background", c.background}, {"foreground", c.foreground}, {"surface", c.surface},
      {"surface_foreground", c.surface_foreground}, {"primary", c.primary},
      {"primary_foreground", c.primary_foreground}, {"secondary", c.secondary},
      {"secondary_foreground", c.secondary_foreground}, {"muted", c.muted}, {"muted_foreground", c.muted_foreground},
      {"accent", c.accent}, {"accent_foreground", c.accent_foreground}, {"destructive", c.destructive},
      {"destructive_foreground", c.destructive_foreground}, {"border", c.border}, {"input", c.input},
      {"ring", c.ring}, {"selection", c.selection}};
  const auto& s = tokens.spacing;
  const std::pair<const char*, zoda::Pixels> spacing[] = {{"xxs", s.xxs}, {"xs", s.xs}, {"sm", s.sm}, {"md", s.md},
                                                          {"lg", s.lg},   {"xl", s.xl}, {"xxl", s.xxl}};
  const auto& r = tokens.radius;
  const std::pair<const char*, zoda::Pixels> radius[] = {{"none", r.none}, {"sm", r.sm}, {"md", r.md},
                                                         {"lg", r.lg},     {"xl", r.xl}, {"full", r.full}};
  std::string out = "{\"colors\":{";
  for (size_t i = 0; i < std::size(colors); ++i)
    out += fmt::format("{}\"{}\":\"{}\"", i ? "," : "", colors[i].first, hex(colors[i].second));
  out += "},\"spacing\":{";
  for (size_t i = 0; i < std::size(spacing); ++i)
    out += fmt::format("{}\"{}\":{}", i ? "," : "", spacing[i].first, number(spacing[i].second));
  out += "},\"radius\":{";
  for (size_t i = 0; i < std::size(radius); ++i)
    out += fmt::format("{}\"{}\":{}", i ? "," : "", radius[i].first, number(radius[i].second));
  return out + "}}";
}

}  // namespace

std::string snapshot_json(const dedo_rive::theme::Theme& theme) { return tokens_json(theme.tokens); }

// The text follows the thread's theme cache: it is written again only when the revision moved.
const Snapshot& current() {
  if (!theme_tokens::CACHED.borrow()->snapshot) theme_tokens::refresh(dedo_rive::theme::Theme{});
  zoda::Ref<theme_tokens::Cached> cached = theme_tokens::CACHED.borrow();
  if (!t_snapshot || t_snapshot->revision != cached->revision)
    t_snapshot = Snapshot{cached->revision, tokens_json(cached->snapshot->tokens)};
  return *t_snapshot;
}

void publish(const dedo_rive::theme::Theme& theme) { theme_tokens::refresh(theme); }

namespace {

JSValue revision_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  return JS_NewFloat64(ctx, static_cast<double>(current().revision));
}

JSValue snapshot_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  const std::string& json = current().json;
  return JS_NewStringLen(ctx, json.data(), json.size());
}

}  // namespace

EngineResult<void> install(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = JS_SetPropertyStr(ctx, global, "__theme_revision", JS_NewCFunction(ctx, &revision_native, "__theme_revision", 0)) >= 0 &&
            JS_SetPropertyStr(ctx, global, "__theme_snapshot", JS_NewCFunction(ctx, &snapshot_native, "__theme_snapshot", 0)) >= 0;
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs::theme_api
