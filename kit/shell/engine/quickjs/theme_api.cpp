/*
 * Carries the theme between the application and scripts as JSON text, in both directions. Outward,
 * the thread's cached theme is written as text once per revision, and native functions installed
 * on the script's global object return that revision and text. Inward, the object given to
 * set_theme is turned into JSON, read into plain override records, checked while being written
 * into a copy of the current theme, and carried over to the real one when nothing was refused.
 * Failures travel up as values, a parse error or a refusal text, and become script exceptions in
 * the native function.
 */
#include "kit/shell/engine/quickjs/theme_api.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <cmath>
#include <optional>

#include "kit/base/theme/theme.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/theme_tokens/theme_tokens.h"
#include "kit/shell/value.h"
#include "support/json.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::engine::quickjs::theme_api {

namespace {

// The text last written on this thread, with the revision it was written for. `current` hands out
// a reference to it, so a change of revision overwrites what an earlier caller still refers to.
thread_local std::optional<Snapshot> t_snapshot;

// "#rrggbb": each channel clamped, scaled to 255 and rounded with halves upward; no alpha.
std::string hex(zoda::Hsla color) {
  zoda::Rgba c = color.to_rgb();
  // For example 0.5 gives 127.5 + 0.5 = 128 and prints as 80, and 1.0 gives 255.5, floored to 255
  // and printed as ff.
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
  // The colour members are built once and placed twice. The names have to resolve in theme_tokens,
  // since the results are dereferenced unchecked, and they go out without escaping, unlike the
  // font families further down.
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
  // An empty cache is filled from a default theme, so the dereference of the snapshot below has
  // something to read. The borrow in the condition has ended by the time refresh runs.
  if (!theme_tokens::CACHED.borrow()->snapshot) theme_tokens::refresh(dedo_rive::theme::Theme{});
  zoda::Ref<theme_tokens::Cached> cached = theme_tokens::CACHED.borrow();
  if (!t_snapshot || t_snapshot->revision != cached->revision)
    t_snapshot = Snapshot{cached->revision, tokens_json(*cached->snapshot)};
  return *t_snapshot;
}

void publish(const dedo_rive::theme::Theme& theme) { theme_tokens::refresh(theme); }

namespace {

// ---- reading the object a script passes to set_theme

namespace json = support::json;
using Tokens = dedo_rive::theme_tokens::SemanticThemeTokens;

template <class T>
using Read = std::expected<T, json::ParseError>;

// The members a record reader knows, each at most once; other members are passed over.
template <size_t N>
Read<std::array<const json::Value*, N>> members(const json::Value& v, std::string_view record,
                                               const std::array<std::string_view, N>& names) {
  const json::Value::Object* object = v.as_object();
  if (!object) return std::unexpected(json::invalid_type(v, fmt::format("struct {}", record)));
  // Results follow the order of `names`, so callers index them by position, and an absent member
  // stays null. The pointers lead into `v`, which has to outlive them.
  std::array<const json::Value*, N> found{};
  for (const json::Member& m : *object) {
    for (size_t i = 0; i < N; ++i) {
      if (m.key != names[i]) continue;
      // Presence counts, not content: {"size":null,"size":2} is refused because the first entry
      // already left a pointer.
      if (found[i]) return std::unexpected(json::duplicate_field(m));
      found[i] = &m.value;
    }
  }
  return found;
}

// An optional member: absent and null both read as none.
bool given(const json::Value* v) { return v && !v->is_null(); }

Read<std::optional<float>> optional_number(const json::Value* v) {
  if (!given(v)) return std::nullopt;
  std::optional<double> d = v->as_f64();
  if (!d) return std::unexpected(json::invalid_type(*v, "f32"));
  return static_cast<float>(*d);
}

Read<std::optional<std::string>> optional_text(const json::Value* v) {
  if (!given(v)) return std::nullopt;
  if (!v->as_string()) return std::unexpected(json::invalid_type(*v, "a string"));
  return *v->as_string();
}

// A map whose every value has the kind the map holds: colour texts, or numbers.
Read<std::map<std::string, const json::Value*>> map_of(const json::Value& v, bool texts) {
  const json::Value::Object* object = v.as_object();
  if (!object) return std::unexpected(json::invalid_type(v, "a map"));
  std::map<std::string, const json::Value*> out;
  for (const json::Member& m : *object) {
    // The kind is settled here for each entry, so a null is refused and read_tokens can
    // dereference the converted values without asking again.
    if (texts ? !m.value.is_string() : !m.value.is_number())
      return std::unexpected(json::invalid_type(m.value, texts ? "a string" : "f32"));
    // Unlike in `members`, a repeated key is accepted and its last value stays.
    out[m.key] = &m.value;
  }
  return out;
}

struct TextStyleOverride {
  std::optional<float> size, line_height, weight;
};
// Three lists share this order: these names, the members read_typography asks for after `sans` and
// `mono`, and the targets in apply_typography. They are matched by index, so a change to one has
// to be made in all three.
constexpr std::array<std::string_view, 6> STEP_NAMES = {"xs", "sm", "md", "lg", "xl", "mono_md"};
struct TypographyOverride {
  std::optional<std::string> sans, mono;
  std::array<std::optional<TextStyleOverride>, 6> steps;  // in STEP_NAMES order
};
// What a script asked for, before its content is checked: colours are still text, and the maps may
// hold names the theme does not know. Colours, spacing and radius must turn out complete when
// applied, while typography may be partial or absent.
struct ScriptTokens {
  std::map<std::string, std::string> colors;
  std::map<std::string, float> spacing, radius;
  std::optional<TypographyOverride> typography;
};
struct ScriptTheme {
  dedo_rive::theme::ThemeAppearance appearance = dedo_rive::theme::ThemeAppearance::Light;
  ScriptTokens tokens;
};

Read<TextStyleOverride> read_step(const json::Value& v) {
  auto m = members<3>(v, "TextStyleOverride", {"size", "line_height", "weight"});
  if (!m) return std::unexpected(m.error());
  TextStyleOverride out;
  std::optional<float>* fields[] = {&out.size, &out.line_height, &out.weight};
  for (size_t i = 0; i < 3; ++i) {
    auto n = optional_number((*m)[i]);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
  }
  return out;
}

Read<TypographyOverride> read_typography(const json::Value& v) {
  auto m = members<8>(v, "TypographyOverride", {"sans", "mono", "xs", "sm", "md", "lg", "xl", "mono_md"});
  if (!m) return std::unexpected(m.error());
  TypographyOverride out;
  auto sans = optional_text((*m)[0]);
  if (!sans) return std::unexpected(sans.error());
  auto mono = optional_text((*m)[1]);
  if (!mono) return std::unexpected(mono.error());
  out.sans = *sans;
  out.mono = *mono;
  // Members 0 and 1 are the families, so step i sits at i + 2: `md` is step 2 and member 4. A null
  // step is skipped like an absent one.
  for (size_t i = 0; i < STEP_NAMES.size(); ++i) {
    if (!given((*m)[i + 2])) continue;
    auto step = read_step(*(*m)[i + 2]);
    if (!step) return std::unexpected(step.error());
    out.steps[i] = *step;
  }
  return out;
}

Read<ScriptTokens> read_tokens(const json::Value& v) {
  auto m = members<4>(v, "ScriptTokens", {"colors", "spacing", "radius", "typography"});
  if (!m) return std::unexpected(m.error());
  constexpr std::string_view names[] = {"colors", "spacing", "radius"};
  // These three groups must be present; a null one gets past this check and is refused by map_of
  // as not being a map. Typography may be absent or null.
  for (size_t i = 0; i < 3; ++i)
    if (!(*m)[i]) return std::unexpected(json::missing_field(v, names[i]));
  ScriptTokens out;
  auto colors = map_of(*(*m)[0], true);
  if (!colors) return std::unexpected(colors.error());
  for (const auto& [name, value] : *colors) out.colors[name] = *value->as_string();
  for (size_t i = 1; i < 3; ++i) {
    auto scale = map_of(*(*m)[i], false);
    if (!scale) return std::unexpected(scale.error());
    for (const auto& [name, value] : *scale) (i == 1 ? out.spacing : out.radius)[name] = static_cast<float>(*value->as_f64());
  }
  if (given((*m)[3])) {
    auto typography = read_typography(*(*m)[3]);
    if (!typography) return std::unexpected(typography.error());
    out.typography = std::move(*typography);
  }
  return out;
}

Read<ScriptTheme> read_theme(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  auto m = members<3>(*parsed, "ScriptTheme", {"appearance", "tokens", "colors"});
  if (!m) return std::unexpected(m.error());
  if (!(*m)[0]) return std::unexpected(json::missing_field(*parsed, "appearance"));
  // A theme as `cx.theme()` reads it holds its token groups beside its appearance: the object is
  // its own tokens.
  const json::Value* tokens_value = (*m)[1] ? (*m)[1] : (*m)[2] ? &*parsed : nullptr;
  // When both are present `tokens` is used. Without it, an object holding `appearance`, `colors`,
  // `spacing` and `radius` side by side is passed whole to read_tokens, which skips `appearance`
  // as an unknown member. With neither, `tokens` is the one reported missing.
  if (!tokens_value) return std::unexpected(json::missing_field(*parsed, "tokens"));
  ScriptTheme out;
  const json::Value& appearance = *(*m)[0];
  const std::string* word = appearance.as_string();
  if (word && *word == "light") out.appearance = dedo_rive::theme::ThemeAppearance::Light;
  else if (word && *word == "dark") out.appearance = dedo_rive::theme::ThemeAppearance::Dark;
  else return std::unexpected(json::unknown_variant(appearance, {"light", "dark"}));
  auto tokens = read_tokens(*tokens_value);
  if (!tokens) return std::unexpected(tokens.error());
  out.tokens = std::move(*tokens);
  return out;
}

// ---- applying it to a working copy; the first refusal's text

using Refusal = std::optional<std::string>;

// Goes by the theme's names and not the script's: a missing colour is refused, an unknown one is
// passed over. A refusal can come after earlier colours were written, so `tokens` must be a copy
// the caller can discard.
Refusal apply_colors(const std::map<std::string, std::string>& colors, Tokens& tokens) {
  for (std::string_view name : theme_tokens::color_names()) {
    auto it = colors.find(std::string(name));
    if (it == colors.end()) return fmt::format("theme tokens.colors is missing `{}`", name);
    std::expected<zoda::Hsla, std::string> color = value::Bridged::string(it->second).as_color();
    if (!color) return fmt::format("theme color `{}`: {}", name, color.error());
    *theme_tokens::color_field(tokens.colors, name) = *color;
  }
  return std::nullopt;
}

// Pairs names and fields by index, requires every name and accepts zero. All values are checked
// before the first field is written.
template <size_t N>
Refusal apply_scale(const std::map<std::string, float>& given_values, const std::array<std::string_view, N>& names,
                    const std::array<zoda::Pixels*, N>& fields) {
  std::array<float, N> values{};
  for (size_t i = 0; i < N; ++i) {
    auto it = given_values.find(std::string(names[i]));
    if (it == given_values.end()) return fmt::format("theme token scale is missing `{}`", names[i]);
    if (!std::isfinite(it->second) || it->second < 0)
      return fmt::format("theme token `{}` must be finite and non-negative", names[i]);
    values[i] = it->second;
  }
  for (size_t i = 0; i < N; ++i) *fields[i] = zoda::Pixels(values[i]);
  return std::nullopt;
}

// Writes what the script gave and leaves the rest: {"md":{"size":18}} changes the size of `md` and
// keeps its line height and weight. Families and earlier steps are already written when a later
// step is refused, so this too needs a copy to work on.
Refusal apply_typography(const TypographyOverride& o, dedo_rive::theme_tokens::TypographyTokens& t) {
  if (o.sans) t.sans = zoda::SharedString(*o.sans);
  if (o.mono) t.mono = zoda::SharedString(*o.mono);
  dedo_rive::theme_tokens::TextStyleToken* steps[] = {&t.xs, &t.sm, &t.md, &t.lg, &t.xl, &t.mono_md};
  for (size_t i = 0; i < STEP_NAMES.size(); ++i) {
    if (!o.steps[i]) continue;
    const TextStyleOverride& step = *o.steps[i];
    const auto above_zero = [](std::optional<float> v) { return !v || (std::isfinite(*v) && *v > 0); };
    if (!above_zero(step.size)) return fmt::format("theme typography `{}.size` must be above zero", STEP_NAMES[i]);
    if (!above_zero(step.line_height))
      return fmt::format("theme typography `{}.line_height` must be above zero", STEP_NAMES[i]);
    if (step.weight && !(std::isfinite(*step.weight) && *step.weight >= 1 && *step.weight <= 1000))
      return fmt::format("theme typography `{}.weight` must be between 1 and 1000", STEP_NAMES[i]);
    if (step.size) steps[i]->size = zoda::Pixels(*step.size);
    if (step.line_height) steps[i]->line_height = zoda::Pixels(*step.line_height);
    if (step.weight) steps[i]->weight.value = *step.weight;
  }
  return std::nullopt;
}

// The order decides which refusal a script sees when several apply: colours, spacing, radius, then
// typography. The names and field pointers of a scale have to stay in step.
Refusal apply(const ScriptTokens& given_tokens, Tokens& tokens) {
  if (Refusal r = apply_colors(given_tokens.colors, tokens)) return r;
  auto& s = tokens.spacing;
  if (Refusal r = apply_scale<7>(given_tokens.spacing, {"xxs", "xs", "sm", "md", "lg", "xl", "xxl"},
                                 {&s.xxs, &s.xs, &s.sm, &s.md, &s.lg, &s.xl, &s.xxl}))
    return r;
  auto& r = tokens.radius;
  if (Refusal refused = apply_scale<6>(given_tokens.radius, {"none", "sm", "md", "lg", "xl", "full"},
                                       {&r.none, &r.sm, &r.md, &r.lg, &r.xl, &r.full}))
    return refused;
  if (given_tokens.typography) return apply_typography(*given_tokens.typography, tokens.typography);
  return std::nullopt;
}

}  // namespace

namespace {

std::string unreadable(const json::ParseError& error) { return "invalid theme snapshot: " + error.to_string(); }

// Writes `given` into `theme` when every check passes; otherwise the refusal, `theme` untouched.
Refusal install_into(const ScriptTheme& given, dedo_rive::theme::Theme& theme) {
  // apply may stop with part of its writes done, so they go to this copy; tokens and appearance
  // are set together after it succeeds.
  Tokens tokens = theme.tokens;
  if (Refusal r = apply(given.tokens, tokens)) return r;
  theme.tokens = std::move(tokens);
  theme.appearance = given.appearance;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> replace_theme(std::string_view text, dedo_rive::theme::Theme& theme) {
  Read<ScriptTheme> read = read_theme(text);
  if (!read) return unreadable(read.error());
  return install_into(*read, theme);
}

namespace {

JSValue type_error(JSContext* ctx, const std::string& message) {
  return JS_ThrowTypeError(ctx, "%s", message.c_str());
}

JSValue set_theme_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // Outside any phase the optional is empty and equals neither value, so the call goes on; whether
  // an application is at hand is settled further down.
  if (std::optional<scope::Phase> phase = scope::current_phase();
      phase == scope::Phase::Render || phase == scope::Phase::Layout)
    return type_error(ctx, "set_theme(theme) cannot run during render or layout; switch themes from an event "
                           "handler or task");
  JSValue text = JS_JSONStringify(ctx, argc > 0 ? argv[0] : JS_UNDEFINED, JS_UNDEFINED, JS_UNDEFINED);
  if (JS_IsException(text)) return JS_EXCEPTION;
  // Stringify gives undefined, with no exception, for undefined or a function, so that case is
  // caught here. A plain string or number does become text and is refused by read_theme, which
  // wants an object.
  if (!JS_IsString(text)) {
    JS_FreeValue(ctx, text);
    return type_error(ctx, "set_theme(theme) expects an object");
  }
  size_t length = 0;
  const char* chars = JS_ToCStringLen(ctx, &length, text);
  JS_FreeValue(ctx, text);
  if (!chars) return JS_EXCEPTION;
  const std::string json(chars, length);
  JS_FreeCString(ctx, chars);
  // A theme that cannot be read is refused before the host call is looked for.
  Read<ScriptTheme> readable = read_theme(json);
  if (!readable) return type_error(ctx, unreadable(readable.error()));
  // Two layers of optional: the outer is empty when there is no current application, the inner
  // when nothing was refused. The nullopt returned inside therefore means success.
  std::optional<Refusal> outcome = scope::with_current_app([&](zoda::App& app) -> Refusal {
    // Tried on a copy, and the mutable global is asked for only after that succeeded. Just tokens
    // and appearance are carried over, so other parts of the installed theme stay as they are.
    dedo_rive::theme::Theme next = dedo_rive::theme::Theme::global(app);
    if (Refusal r = install_into(*readable, next)) return r;
    dedo_rive::theme::Theme& installed = dedo_rive::theme::Theme::global_mut(app);
    installed.tokens = std::move(next.tokens);
    installed.appearance = next.appearance;
    theme_tokens::sync(app);
    app.refresh_windows();
    return std::nullopt;
  });
  if (!outcome) return type_error(ctx, "set_theme(theme) needs a live host call; call it from an event handler");
  if (*outcome) return type_error(ctx, **outcome);
  JSValue global = JS_GetGlobalObject(ctx);
  // Set only after the theme is installed; a refused call leaves the flag as it was. The result is
  // kept so that `global` is released before a failure returns.
  const int set = JS_SetPropertyStr(ctx, global, "__theme_dirty", JS_TRUE);
  JS_FreeValue(ctx, global);
  if (set < 0) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

JSValue revision_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  // Goes through `current`, so asking for the revision also brings the text up to date. A double
  // holds whole numbers exactly up to 2^53.
  return JS_NewFloat64(ctx, static_cast<double>(current().revision));
}

JSValue snapshot_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  const std::string& json = current().json;
  return JS_NewStringLen(ctx, json.data(), json.size());
}

}  // namespace

EngineResult<void> install(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  // Setting a property takes over the function value, so there is nothing to free here; the `&&`
  // stops at the first failure with its exception pending.
  bool ok = JS_SetPropertyStr(ctx, global, "__theme_revision", JS_NewCFunction(ctx, &revision_native, "__theme_revision", 0)) >= 0 &&
            JS_SetPropertyStr(ctx, global, "__theme_snapshot", JS_NewCFunction(ctx, &snapshot_native, "__theme_snapshot", 0)) >= 0;
  // `set_theme` joins the host object the modules export from, which the prelude has made.
  JSValue host = ok ? JS_GetPropertyStr(ctx, global, "__zoda") : JS_UNDEFINED;
  // A host that is not an object is no error: scripts can then still read the theme, but set_theme
  // is not added.
  if (JS_IsException(host)) ok = false;
  else if (JS_IsObject(host))
    ok = JS_SetPropertyStr(ctx, host, "set_theme", JS_NewCFunction(ctx, &set_theme_native, "set_theme", 1)) >= 0;
  JS_FreeValue(ctx, host);
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs::theme_api
