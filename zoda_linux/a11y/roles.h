// How the accessibility tree's roles and node properties read in AT-SPI: the role numbers and
// names of the protocol's role list and the two-word state sets.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "zoda/accessibility/node.h"

namespace zoda_linux::a11y::roles {

inline constexpr uint32_t ATSPI_ROLE_APPLICATION = 75;
inline constexpr uint32_t ATSPI_ROLE_FRAME = 23;

// The AT-SPI role of a node's role (a window is a frame), and its name ("push button").
uint32_t atspi_role(zoda::accessibility::Role role);
std::string_view atspi_role_name(zoda::accessibility::Role role);
// The web role a client tells apart roles that share an AT-SPI role by (the "xml-roles"
// attribute: landmarks and panels); empty where the AT-SPI role says it all.
std::string_view xml_role(zoda::accessibility::Role role);

// AT-SPI state numbers.
enum class State : uint32_t {
  Active = 1,
  Checked = 4,
  Enabled = 8,
  Expandable = 9,
  Expanded = 10,
  Focusable = 11,
  Focused = 12,
  Horizontal = 14,
  Selectable = 22,
  Selected = 23,
  Sensitive = 24,
  Showing = 25,
  Vertical = 29,
  Visible = 30,
  Indeterminate = 32,
  Checkable = 41,
  ReadOnly = 43,
};

// A state set as the protocol sends it: bit n of the 64 bits is state n.
struct StateSet {
  std::array<uint32_t, 2> words{};
  void set(State state, bool on = true);
  bool has(State state) const;
  friend bool operator==(const StateSet&, const StateSet&) = default;
};

// The states of a node: every node is enabled, sensitive, visible and showing; the rest follows
// its properties and whether it holds the focus.
StateSet node_states(const zoda::accessibility::Node& node, bool focused);
// The name a state change is announced under ("focused", "checked", …).
std::string_view state_name(State state);

}  // namespace zoda_linux::a11y::roles
