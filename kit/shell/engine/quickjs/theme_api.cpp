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

// "#rrggbb": each channel clamped, scaled to 255 and rounded with halves upward; no alpha.
std::string hex(zoda::Hsla color) {
  zoda::Rgba c = color.to_rgb();
  auto byte = [](float v) {
    return std::min(255u, static_cast<unsigned>(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)));
  };
  return fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
}

// The shortest text that reads back to the same single-precision value: 16, 13.5.
std::string number(float v) { return fmt::format("{}", v); }

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    if (ch < 0x20) {
      out += fmt::format("\\u{:04x}", ch);
      continue;
    }
    out += static_cast<char>(ch);
  }
  return out + "\"";
}

// The snapshot text scripts parse: the colours at the top and under "colors", then spacing,
// radius, typography and the appearance, compact and in this order.
std::string tokens_json(const theme_tokens::ThemeSnapshotKey& key) {
  const auto& tokens = key.tokens;
  std::string colors;
  const auto names = theme_tokens::color_names();
  for (size_t i = 0; i < names.size(); ++i)
    colors += fmt::format("{}\"{}\":\"{}\"", i ? "," : "", names[i],
                          hex(*theme_tokens::resolve_color(tokens.colors, names[i])));
  std::string out = "{" + colors + ",\"colors\":{" + colors + "},\"spacing\":{";
  const auto spacing = theme_tokens::spacing_names();
  for (size_t i = 0; i < spacing.size(); ++i)
    out += fmt::format("{}\"{}\":{}", i ? "," : "", spacing[i],
                       number(*theme_tokens::resolve_spacing(tokens.spacing, spacing[i])));
  const auto& r = tokens.radius;
  const std::pair<const char*, zoda::Pixels> radius[] = {{"none", r.none}, {"sm", r.sm}, {"md", r.md},
                                                         {"lg", r.lg},     {"xl", r.xl}, {"full", r.full}};
  out += "},\"radius\":{";
  for (size_t i = 0; i < std::size(radius); ++i)
    out += fmt::format("{}\"{}\":{}", i ? "," : "", radius[i].first, number(radius[i].second.value));
  const auto& t = tokens.typography;
  out += fmt::format("}},\"typography\":{{\"sans\":{},\"mono\":{}", quoted(t.sans.view()), quoted(t.mono.view()));
  const std::pair<const char*, const dedo_rive::theme_tokens::TextStyleToken*> steps[] = {
      {"xs", &t.xs}, {"sm", &t.sm}, {"md", &t.md}, {"lg", &t.lg}, {"xl", &t.xl}, {"mono_md", &t.mono_md}};
  for (const auto& [name, step] : steps)
    out += fmt::format(",\"{}\":{{\"size\":{},\"line_height\":{},\"weight\":{}}}", name, number(step->size.value),
                       number(step->line_height.value), number(step->weight.value));
  const bool dark = key.appearance == dedo_rive::theme::ThemeAppearance::Dark;
  out += fmt::format("}},\"appearance\":\"{}\",\"is_dark\":{}}}", dark ? "dark" : "light", dark ? "true" : "false");
  return out;
}

}  // namespace

std::string snapshot_json(const dedo_rive::theme::Theme& theme) {
  return tokens_json(theme_tokens::ThemeSnapshotKey{theme.tokens, theme.appearance});
}

// The text follows the thread's theme cache: it is written again only when the revision moved.
const Snapshot& current() {
  if (!theme_tokens::CACHED.borrow()->snapshot) theme_tokens::refresh(dedo_rive::theme::Theme{});
  zoda::Ref<theme_tokens::Cached> cached = theme_tokens::CACHED.borrow();
  if (!t_snapshot || t_snapshot->revision != cached->revision)
    t_snapshot = Snapshot{cached->revision, tokens_json(*cached->snapshot)};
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
