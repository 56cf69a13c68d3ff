// The canonical layout text.
#include <cmath>

#include "src/layout_sync/layout_sync.h"

namespace mirvo_app::layout_sync {

// Produces the layout text: text_of serializes a node, normalize rewrites its numbers in place
// through nested arrays and objects, and the result is printed.
void normalize(support::json::Value& value) {
  if (value.is_float()) {
    const double d = *value.as_f64();
    // NaN and infinities fail the magnitude test, which also keeps the cast within long long.
    if (std::fabs(d) < 1e15 && d == std::trunc(d)) value = support::json::Value(static_cast<long long>(d));
  } else if (auto* items = value.as_array()) {
    for (support::json::Value& item : *items) normalize(item);
  } else if (auto* members = value.as_object()) {
    for (support::json::Member& m : *members) normalize(m.value);
  }
}

std::string text_of(const layout::Node& node) {
  support::json::Value value = node.serialize();
  normalize(value);
  std::string text = support::json::to_pretty_string(value);
  text.push_back('\n');
  return text;
}

}  // namespace mirvo_app::layout_sync
