// The accessibility tree as assistive technology reads it: nodes named by 64-bit ids, each with
// a role, the actions it supports, a few typed properties, its bounds in device pixels and its
// children by id. A window builds one tree per frame while an assistive client listens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/base/geometry.h"

namespace zoda::accessibility::node {

// Stable from frame to frame for the same element; the window's root node is 0.
using NodeId = uint64_t;
inline constexpr NodeId ROOT_NODE_ID = 0;

enum class Role : uint8_t {
  Unknown,
  Window,
  GenericContainer,
  Group,
  TextRun,
  Label,
  Paragraph,
  Heading,
  Image,
  Link,
  Button,
  CheckBox,
  RadioButton,
  Switch,
  TextInput,
  MultilineTextInput,
  ComboBox,
  List,
  ListItem,
  Table,
  Row,
  Cell,
  Tab,
  TabList,
  TabPanel,
  Menu,
  MenuItem,
  ScrollView,
  ScrollBar,
  Slider,
  ProgressIndicator,
  Tooltip,
  Dialog,
  Toolbar,
  Caption,
  Terminal,
  // A message that assistive technology announces as it appears (a toast).
  Alert,
  // A set of radio buttons of which one is checked.
  RadioGroup,
  // A landmark holding navigation links (pagination).
  Navigation,
  // A named landmark section (an open accordion panel).
  Region,
  // The head, body or foot rows of a table.
  RowGroup,
  ColumnHeader,
  // A text field whose number is stepped up and down (a number input).
  SpinButton,
};

// What an assistive client may ask of a node, in the order clients number them.
enum class A11yAction : uint8_t {
  Click,
  Focus,
  Blur,
  Collapse,
  Expand,
  CustomAction,
  Decrement,
  Increment,
  HideTooltip,
  ShowTooltip,
  ReplaceSelectedText,
  ScrollDown,
  ScrollLeft,
  ScrollRight,
  ScrollUp,
  ScrollIntoView,
  ScrollToPoint,
  SetScrollOffset,
  SetTextSelection,
  SetSequentialFocusNavigationStartingPoint,
  SetValue,
  ShowContextMenu,
};

// "click", "focus", "scroll_into_view", …: the action's name in logs and for assistive clients.
std::string_view action_name(A11yAction action);
inline constexpr size_t A11Y_ACTION_COUNT = static_cast<size_t>(A11yAction::ShowContextMenu) + 1;

// A rectangle in device pixels: the top-left and the far corner.
struct Rect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  // Logical bounds times the scale factor; sums and products in 32-bit floats as the layout
  // computes them, so equal layouts give equal rectangles.
  static Rect from_bounds(const geometry::Bounds<geometry::Pixels>& bounds, float scale_factor);
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Toggled : uint8_t { False, True, Mixed };
enum class Orientation : uint8_t { Horizontal, Vertical };

struct Node {
  Role role = Role::Unknown;
  std::vector<NodeId> children;
  std::optional<Rect> bounds;
  std::optional<std::string> author_id;
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> keyboard_shortcut;
  std::optional<bool> selected;
  std::optional<bool> expanded;
  std::optional<Toggled> toggled;
  std::optional<double> numeric_value;
  std::optional<double> min_numeric_value;
  std::optional<double> max_numeric_value;
  std::optional<double> numeric_value_step;
  std::optional<std::string> value;
  std::optional<std::string> placeholder;
  std::optional<Orientation> orientation;
  std::optional<size_t> level;
  std::optional<size_t> position_in_set;
  std::optional<size_t> size_of_set;
  std::optional<size_t> row_index;
  std::optional<size_t> column_index;
  std::optional<size_t> row_count;
  std::optional<size_t> column_count;
  bool read_only = false;
  // Shown but not operable: clients announce it unavailable.
  bool disabled = false;

  Node() = default;
  explicit Node(Role role_) : role(role_) {}

  void add_action(A11yAction action) { actions_ |= bit(action); }
  bool supports_action(A11yAction action) const { return (actions_ & bit(action)) != 0; }

 private:
  static constexpr uint32_t bit(A11yAction action) { return uint32_t{1} << static_cast<uint8_t>(action); }
  uint32_t actions_ = 0;
};

}  // namespace zoda::accessibility::node

namespace zoda::accessibility {
using node::A11yAction;
using node::Node;
using node::NodeId;
using node::Orientation;
using node::Toggled;
using node::Rect;
using node::Role;
using node::ROOT_NODE_ID;
}  // namespace zoda::accessibility
