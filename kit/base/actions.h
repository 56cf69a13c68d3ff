// The kit's named actions. Components handle them: "ui::Cancel" closes a dialog, a sheet, a
// select or a date picker; "ui::Confirm" confirms a popover or a select; the "ui::Select*"
// actions move a select's or a tree's highlight; the number input steps its value. Key bindings
// installed by `dedo_rive::init` dispatch them; the registry learns them before `main`.
#pragma once

#include <string_view>

#include "zoda/keymap/action.h"

namespace dedo_rive::actions {

ZODA_UNIT_ACTION(Cancel, "ui::Cancel");

// Confirms the focused component's choice; `secondary` asks for its other meaning (as a
// secondary-enter would). It carries data no key file can spell, so it is never built from JSON.
struct Confirm final : zoda::action::ActionBase<Confirm> {
  static constexpr std::string_view action_name = "ui::Confirm";
  Confirm() = default;
  explicit Confirm(bool secondary_) : secondary(secondary_) {}
  bool secondary = false;
  friend bool operator==(const Confirm&, const Confirm&) = default;
};

ZODA_UNIT_ACTION(SelectUp, "ui::SelectUp");
ZODA_UNIT_ACTION(SelectDown, "ui::SelectDown");
ZODA_UNIT_ACTION(SelectLeft, "ui::SelectLeft");
ZODA_UNIT_ACTION(SelectRight, "ui::SelectRight");
ZODA_UNIT_ACTION(SelectFirst, "ui::SelectFirst");
ZODA_UNIT_ACTION(SelectLast, "ui::SelectLast");
ZODA_UNIT_ACTION(SelectPageUp, "ui::SelectPageUp");
ZODA_UNIT_ACTION(SelectPageDown, "ui::SelectPageDown");
ZODA_UNIT_ACTION(SelectNextColumn, "ui::SelectNextColumn");
ZODA_UNIT_ACTION(SelectPrevColumn, "ui::SelectPrevColumn");

}  // namespace dedo_rive::actions

namespace dedo_rive::number_input {

// One step up or down of the focused number input.
ZODA_UNIT_ACTION(Increment, "number_input::Increment");
ZODA_UNIT_ACTION(Decrement, "number_input::Decrement");

}  // namespace dedo_rive::number_input
