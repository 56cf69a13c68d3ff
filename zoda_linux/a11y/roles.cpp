#include "zoda_linux/a11y/roles.h"

namespace zoda_linux::a11y::roles {

using zoda::accessibility::A11yAction;
using zoda::accessibility::Role;

namespace {
struct RoleEntry {
  uint32_t number;
  std::string_view name;
};

RoleEntry entry_for(Role role) {
  switch (role) {
    case Role::Window: return {ATSPI_ROLE_FRAME, "frame"};
    case Role::GenericContainer: return {39, "panel"};
    case Role::Group: return {99, "grouping"};
    case Role::TextRun: return {116, "static"};
    case Role::Label: return {29, "label"};
    case Role::Paragraph: return {73, "paragraph"};
    case Role::Heading: return {83, "heading"};
    case Role::Image: return {27, "image"};
    case Role::Link: return {88, "link"};
    case Role::Button: return {43, "push button"};
    case Role::CheckBox: return {7, "check box"};
    case Role::RadioButton: return {44, "radio button"};
    case Role::Switch: return {62, "toggle button"};
    case Role::TextInput: return {79, "entry"};
    case Role::MultilineTextInput: return {61, "text"};
    case Role::ComboBox: return {11, "combo box"};
    case Role::List: return {31, "list"};
    case Role::ListItem: return {32, "list item"};
    case Role::Table: return {55, "table"};
    case Role::Row: return {90, "table row"};
    case Role::Cell: return {56, "table cell"};
    case Role::Tab: return {37, "page tab"};
    case Role::TabList: return {38, "page tab list"};
    case Role::TabPanel: return {39, "panel"};
    case Role::Menu: return {33, "menu"};
    case Role::MenuItem: return {35, "menu item"};
    case Role::ScrollView: return {49, "scroll pane"};
    case Role::ScrollBar: return {48, "scroll bar"};
    case Role::Slider: return {51, "slider"};
    case Role::ProgressIndicator: return {42, "progress bar"};
    case Role::Tooltip: return {64, "tool tip"};
    case Role::Dialog: return {16, "dialog"};
    case Role::Toolbar: return {63, "tool bar"};
    case Role::Caption: return {81, "caption"};
    case Role::Terminal: return {60, "terminal"};
    case Role::Alert: return {2, "alert"};
    case Role::RadioGroup: return {39, "panel"};
    case Role::Navigation: return {110, "landmark"};
    case Role::Region: return {110, "landmark"};
    case Role::RowGroup: return {39, "panel"};
    case Role::ColumnHeader: return {10, "column header"};
    case Role::SpinButton: return {52, "spin button"};
    case Role::Unknown: break;
  }
  return {67, "unknown"};
}
}  // namespace

uint32_t atspi_role(Role role) { return entry_for(role).number; }
std::string_view atspi_role_name(Role role) { return entry_for(role).name; }

std::string_view xml_role(Role role) {
  switch (role) {
    case Role::RadioGroup: return "radiogroup";
    case Role::Navigation: return "navigation";
    case Role::Region: return "region";
    case Role::RowGroup: return "rowgroup";
    default: return {};
  }
}

void StateSet::set(State state, bool on) {
  uint32_t n = static_cast<uint32_t>(state);
  uint32_t bit = uint32_t{1} << (n % 32);
  if (on) {
    words[n / 32] |= bit;
  } else {
    words[n / 32] &= ~bit;
  }
}

bool StateSet::has(State state) const {
  uint32_t n = static_cast<uint32_t>(state);
  return (words[n / 32] & (uint32_t{1} << (n % 32))) != 0;
}

StateSet node_states(const zoda::accessibility::Node& node, bool focused) {
  StateSet states;
  // A disabled node is neither enabled nor sensitive: that absence is how clients learn it.
  if (!node.disabled) {
    states.set(State::Enabled);
    states.set(State::Sensitive);
  }
  states.set(State::Visible);
  states.set(State::Showing);
  if (node.role == Role::Window) states.set(State::Active);
  if (node.supports_action(A11yAction::Focus)) states.set(State::Focusable);
  if (focused) states.set(State::Focused);
  if (node.role == Role::CheckBox || node.role == Role::Switch || node.role == Role::RadioButton || node.toggled)
    states.set(State::Checkable);
  if (node.toggled) {
    states.set(State::Checked, *node.toggled == zoda::accessibility::Toggled::True);
    states.set(State::Indeterminate, *node.toggled == zoda::accessibility::Toggled::Mixed);
  }
  if (node.selected) {
    states.set(State::Selectable);
    states.set(State::Selected, *node.selected);
  }
  if (node.expanded) {
    states.set(State::Expandable);
    states.set(State::Expanded, *node.expanded);
  }
  if (node.orientation)
    states.set(*node.orientation == zoda::accessibility::Orientation::Horizontal ? State::Horizontal : State::Vertical);
  if (node.read_only) states.set(State::ReadOnly);
  return states;
}

std::string_view state_name(State state) {
  switch (state) {
    case State::Active: return "active";
    case State::Checked: return "checked";
    case State::Enabled: return "enabled";
    case State::Expandable: return "expandable";
    case State::Expanded: return "expanded";
    case State::Focusable: return "focusable";
    case State::Focused: return "focused";
    case State::Horizontal: return "horizontal";
    case State::Selectable: return "selectable";
    case State::Selected: return "selected";
    case State::Sensitive: return "sensitive";
    case State::Showing: return "showing";
    case State::Vertical: return "vertical";
    case State::Visible: return "visible";
    case State::Indeterminate: return "indeterminate";
    case State::Checkable: return "checkable";
    case State::ReadOnly: return "read-only";
  }
  return "";
}

}  // namespace zoda_linux::a11y::roles
