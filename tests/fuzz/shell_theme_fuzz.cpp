// Any bytes as the JSON of a script's theme: a refusal leaves the theme exactly as it was; an
// accepted theme replaces every colour, spacing and radius token with the ones given.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/theme/theme.h"
#include "kit/shell/engine/quickjs/theme_api.h"
#include "kit/shell/theme_tokens/theme_tokens.h"
#include "kit/shell/value.h"
#include "support/json.h"

namespace {

namespace theme_api = rizi_vivuz::engine::quickjs::theme_api;
namespace tt = rizi_vivuz::theme_tokens;
using dedo_rive::theme::Theme;

void check(bool ok) {
  if (!ok) std::abort();
}

// The last member of that name, as the reader's maps keep it.
const support::json::Value* member(const support::json::Value* object, std::string_view name) {
  const support::json::Value::Object* members = object ? object->as_object() : nullptr;
  if (!members) return nullptr;
  const support::json::Value* found = nullptr;
  for (const support::json::Member& m : *members)
    if (m.key == name) found = &m.value;
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Theme before;
  Theme theme;
  std::optional<std::string> refusal = theme_api::replace_theme(text, theme);
  if (refusal) {
    check(!refusal->empty());
    check(theme.tokens == before.tokens && theme.appearance == before.appearance);
    return 0;
  }
  // Accepted: the text was an object with every token given.
  auto parsed = support::json::parse(text);
  check(parsed.has_value());
  const support::json::Value* tokens = member(&*parsed, "tokens");
  const support::json::Value* colors = member(tokens, "colors");
  for (std::string_view name : tt::color_names()) {
    const support::json::Value* given = member(colors, name);
    check(given && given->as_string());
    auto expected = rizi_vivuz::value::Bridged::string(*given->as_string()).as_color();
    check(expected.has_value());
    check(tt::resolve_color(theme.tokens.colors, name) == *expected);
  }
  const support::json::Value* spacing = member(tokens, "spacing");
  for (std::string_view name : tt::spacing_names()) {
    const support::json::Value* given = member(spacing, name);
    check(given && given->as_f64());
    const float value = *tt::resolve_spacing(theme.tokens.spacing, name);
    check(std::isfinite(value) && value >= 0 && value == static_cast<float>(*given->as_f64()));
  }
  const auto& t = theme.tokens.typography;
  for (const auto* step : {&t.xs, &t.sm, &t.md, &t.lg, &t.xl, &t.mono_md})
    check(step->size.value > 0 && step->line_height.value > 0 && step->weight.value >= 1 && step->weight.value <= 1000);
  return 0;
}
