#include "zoda/platform/window_state.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "support/json.h"

namespace zoda::platform::window_state {

namespace {

// Larger than any screen; a size beyond it is not a placement.
constexpr double LARGEST_SIDE = 1'000'000;

Result<float> read_number(const support::json::Value& bounds, std::string_view name, bool positive) {
  const support::json::Value* member = bounds.find(name);
  std::optional<double> value = member ? member->as_f64() : std::nullopt;
  if (!value || !std::isfinite(*value) || std::abs(*value) > LARGEST_SIDE || (positive && *value <= 0))
    return err(Errc::invalid_data, "the bounds need a " + std::string(positive ? "positive " : "") + "number `" +
                                       std::string(name) + "`");
  return float(*value);
}

}  // namespace

std::vector<uint8_t> encode(const Placement& placement) {
  support::json::Value bounds = support::json::Value::object();
  bounds.set("x", support::json::Value::from_f32(placement.bounds.origin.x.value));
  bounds.set("y", support::json::Value::from_f32(placement.bounds.origin.y.value));
  bounds.set("width", support::json::Value::from_f32(placement.bounds.size.width.value));
  bounds.set("height", support::json::Value::from_f32(placement.bounds.size.height.value));
  support::json::Value state = support::json::Value::object();
  state.set("bounds", std::move(bounds));
  state.set("display", placement.display ? support::json::Value(*placement.display) : support::json::Value());
  state.set("maximized", placement.maximized);
  std::string text = support::json::to_string(state);
  return {text.begin(), text.end()};
}

Result<Placement> decode(std::span<const uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  support::json::ParseOptions options;
  options.max_depth = 4;
  auto parsed = support::json::parse(text, options);
  if (!parsed) return err(Errc::invalid_data, parsed.error().to_string());
  const support::json::Value& state = *parsed;
  if (!state.is_object()) return err(Errc::invalid_data, "the state is not an object");
  const support::json::Value* bounds = state.find("bounds");
  if (!bounds || !bounds->is_object()) return err(Errc::invalid_data, "the state has no `bounds` object");
  Placement placement;
  Result<float> x = read_number(*bounds, "x", false), y = read_number(*bounds, "y", false);
  Result<float> width = read_number(*bounds, "width", true), height = read_number(*bounds, "height", true);
  for (const Result<float>* n : {&x, &y, &width, &height})
    if (!*n) return std::unexpected(n->error());
  placement.bounds = {{px(*x), px(*y)}, {px(*width), px(*height)}};
  if (const support::json::Value* display = state.find("display"); display && !display->is_null()) {
    if (!display->as_string()) return err(Errc::invalid_data, "`display` is not a text");
    placement.display = *display->as_string();
  }
  if (const support::json::Value* maximized = state.find("maximized")) {
    if (!maximized->as_bool()) return err(Errc::invalid_data, "`maximized` is not true or false");
    placement.maximized = *maximized->as_bool();
  }
  return placement;
}

Bounds<Pixels> clamp_onto(Bounds<Pixels> bounds, Bounds<Pixels> area) {
  float width = std::min(bounds.size.width.value, area.size.width.value);
  float height = std::min(bounds.size.height.value, area.size.height.value);
  float x = std::clamp(bounds.origin.x.value, area.origin.x.value, area.origin.x.value + area.size.width.value - width);
  float y =
      std::clamp(bounds.origin.y.value, area.origin.y.value, area.origin.y.value + area.size.height.value - height);
  return {{px(x), px(y)}, {px(width), px(height)}};
}

}  // namespace zoda::platform::window_state
