// The saved form of a dock area: its centre and docks as trees of `PanelState` records (splits,
// tab groups and panels, each panel with its own saved JSON data), and their JSON text.
//
// Writing is compact, fields in declaration order, 32-bit floats in the shortest form that reads
// back (whole values with ".0", values that are not finite as null), `version` always present,
// absent docks left out. Reading takes every record as an object (unknown keys skipped, a key
// given twice refused, no defaults) or as an array of its field values, and a placement also as
// {"left": null}; errors carry the reader's position:
//
//   auto state = dock::state::parse_dock_area_state(text);
//   if (!state) log(state.error().to_string());  // "missing field `info` at line 3 column 40"
//
// Numbers beyond the 32-bit float range are taken as the largest float of their sign. A dock
// placed at "center" is refused: nothing would draw it or write it back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json.h"

namespace dedo_rive::dock::state {

using StateError = support::json::ParseError;
template <class T>
using StateResult = std::expected<T, StateError>;

// Where a region sits; the centre is no dock.
enum class DockPlacement : uint8_t { Center = 0, Left = 1, Bottom = 2, Right = 3 };

struct PanelState;

// What a state record is: a split ("stack"), a tab group ("tabs") or a panel ("panel").
struct PanelInfo {
  // `sizes`: one per child, 0 for a child without a fixed size. `axis`: 0 side by side, any
  // other value stacked.
  struct Stack {
    std::vector<float> sizes;
    uint64_t axis = 0;
    friend bool operator==(const Stack&, const Stack&) = default;
  };
  struct Tabs {
    uint64_t active_index = 0;
    friend bool operator==(const Tabs&, const Tabs&) = default;
  };
  // The panel's own data as its dump gave it; object keys keep their order.
  struct Panel {
    support::json::Value value;
    friend bool operator==(const Panel&, const Panel&) = default;
  };
  std::variant<Stack, Tabs, Panel> variant = Panel{};

  const Stack* stack() const { return std::get_if<Stack>(&variant); }
  const Tabs* tabs() const { return std::get_if<Tabs>(&variant); }
  const Panel* panel() const { return std::get_if<Panel>(&variant); }
  friend bool operator==(const PanelInfo&, const PanelInfo&) = default;
};

struct PanelState {
  // A panel's registered name; "TabPanel" for a tab group, "StackPanel" for a split.
  std::string panel_name;
  std::vector<PanelState> children;
  PanelInfo info;

  // No name, no children, a panel with null data.
  PanelState() = default;
  explicit PanelState(std::string_view name) : panel_name(name) {}
  PanelState(std::string_view name, std::vector<PanelState> children, PanelInfo info)
      : panel_name(name), children(std::move(children)), info(std::move(info)) {}

  friend bool operator==(const PanelState&, const PanelState&) = default;
};

inline constexpr std::string_view kTabPanelName = "TabPanel";
inline constexpr std::string_view kStackPanelName = "StackPanel";

struct DockState {
  PanelState panel;
  DockPlacement placement = DockPlacement::Left;
  float size = 0;  // width for left and right, height for bottom
  bool open = false;
  friend bool operator==(const DockState&, const DockState&) = default;
};

struct DockAreaState {
  std::optional<uint64_t> version;  // carried through, never compared
  PanelState center;
  std::optional<DockState> left_dock;
  std::optional<DockState> right_dock;
  std::optional<DockState> bottom_dock;
  friend bool operator==(const DockAreaState&, const DockAreaState&) = default;
};

// Readers of values parsed from text (or made in memory).
[[nodiscard]] StateResult<DockAreaState> read_dock_area_state(const support::json::Value& v);
[[nodiscard]] StateResult<DockState> read_dock_state(const support::json::Value& v);
[[nodiscard]] StateResult<PanelState> read_panel_state(const support::json::Value& v);
[[nodiscard]] StateResult<PanelInfo> read_panel_info(const support::json::Value& v);
[[nodiscard]] StateResult<DockPlacement> read_dock_placement(const support::json::Value& v);
// Parses one JSON text and reads it.
[[nodiscard]] StateResult<DockAreaState> parse_dock_area_state(std::string_view text);

// Compact writers, appending to `out`.
void write(std::string& out, const DockAreaState& state);
void write(std::string& out, const DockState& state);
void write(std::string& out, const PanelState& state);
void write(std::string& out, const PanelInfo& info);
void write(std::string& out, DockPlacement placement);
template <class T>
std::string to_json(const T& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace dedo_rive::dock::state

namespace dedo_rive::dock {
using state::DockAreaState;
using state::DockPlacement;
using state::DockState;
using state::PanelInfo;
using state::PanelState;
}  // namespace dedo_rive::dock
