#include "kit/shell/materialize/names.h"

#include <span>
#include <utility>

#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/materialize/report.h"

namespace rizi_vivuz::materialize {

namespace {

constexpr std::pair<std::string_view, DockPlacement> PLACEMENTS[] = {
    {"center", DockPlacement::Center},
    {"left", DockPlacement::Left},
    {"bottom", DockPlacement::Bottom},
    {"right", DockPlacement::Right},
};

}  // namespace

std::optional<DockPlacement> dock_placement(std::string_view name) {
  for (const auto& [text, placement] : PLACEMENTS)
    if (text == name) return placement;
  error(TARGET, "`{}` is not a dock placement; expected \"center\", \"left\", \"right\" or \"bottom\"", name);
  return std::nullopt;
}

std::optional<Anchor> anchor_from_name(std::string_view name) {
  // The table scripts check their anchors against, in the order of the anchor values.
  std::span<const std::string_view> names = engine::quickjs::anchor_names();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<Anchor>(i);
  return std::nullopt;
}

}  // namespace rizi_vivuz::materialize
