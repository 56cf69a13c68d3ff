// The text fields' actions: 47 named commands of the namespace "input". Key bindings in the
// context "Input" dispatch them along the focused element's path, and the listeners a field's
// render installs for its mode run the mode's command (action_routing.h).
//
// 46 carry no data and are built from any JSON value. `Enter` carries the two flags its submit
// event reports; a key file cannot spell them, so it is never built from JSON (only the default
// bindings and code make it). Every type is registered before `main` (key_map.cpp).
#pragma once

#include <string_view>

#include "zoda/keymap/action.h"

namespace dedo_rive::input::state {

ZODA_UNIT_ACTION(Cut, "input::Cut");
ZODA_UNIT_ACTION(Copy, "input::Copy");
ZODA_UNIT_ACTION(Paste, "input::Paste");
ZODA_UNIT_ACTION(Undo, "input::Undo");
ZODA_UNIT_ACTION(Redo, "input::Redo");
ZODA_UNIT_ACTION(Backspace, "input::Backspace");
ZODA_UNIT_ACTION(Delete, "input::Delete");
ZODA_UNIT_ACTION(DeleteToBeginningOfLine, "input::DeleteToBeginningOfLine");
ZODA_UNIT_ACTION(DeleteToEndOfLine, "input::DeleteToEndOfLine");
ZODA_UNIT_ACTION(DeleteToPreviousWordStart, "input::DeleteToPreviousWordStart");
ZODA_UNIT_ACTION(DeleteToNextWordEnd, "input::DeleteToNextWordEnd");
ZODA_UNIT_ACTION(Escape, "input::Escape");
ZODA_UNIT_ACTION(Indent, "input::Indent");
ZODA_UNIT_ACTION(Outdent, "input::Outdent");
ZODA_UNIT_ACTION(IndentInline, "input::IndentInline");
ZODA_UNIT_ACTION(OutdentInline, "input::OutdentInline");
ZODA_UNIT_ACTION(MoveUp, "input::MoveUp");
ZODA_UNIT_ACTION(MoveDown, "input::MoveDown");
ZODA_UNIT_ACTION(MoveLeft, "input::MoveLeft");
ZODA_UNIT_ACTION(MoveRight, "input::MoveRight");
ZODA_UNIT_ACTION(MovePageUp, "input::MovePageUp");
ZODA_UNIT_ACTION(MovePageDown, "input::MovePageDown");
ZODA_UNIT_ACTION(MoveHome, "input::MoveHome");
ZODA_UNIT_ACTION(MoveEnd, "input::MoveEnd");
ZODA_UNIT_ACTION(MoveToStart, "input::MoveToStart");
ZODA_UNIT_ACTION(MoveToEnd, "input::MoveToEnd");
ZODA_UNIT_ACTION(MoveToPreviousWord, "input::MoveToPreviousWord");
ZODA_UNIT_ACTION(MoveToNextWord, "input::MoveToNextWord");
ZODA_UNIT_ACTION(MoveToStartOfLine, "input::MoveToStartOfLine");  // registered, handled by no field
ZODA_UNIT_ACTION(MoveToEndOfLine, "input::MoveToEndOfLine");      // registered, handled by no field
ZODA_UNIT_ACTION(SelectAll, "input::SelectAll");
ZODA_UNIT_ACTION(SelectToStart, "input::SelectToStart");
ZODA_UNIT_ACTION(SelectToEnd, "input::SelectToEnd");
ZODA_UNIT_ACTION(SelectToStartOfLine, "input::SelectToStartOfLine");
ZODA_UNIT_ACTION(SelectToEndOfLine, "input::SelectToEndOfLine");
ZODA_UNIT_ACTION(SelectToPreviousWordStart, "input::SelectToPreviousWordStart");
ZODA_UNIT_ACTION(SelectToNextWordEnd, "input::SelectToNextWordEnd");
ZODA_UNIT_ACTION(AddCursorAbove, "input::AddCursorAbove");
ZODA_UNIT_ACTION(AddCursorBelow, "input::AddCursorBelow");
ZODA_UNIT_ACTION(Search, "input::Search");
ZODA_UNIT_ACTION(Replace, "input::Replace");
ZODA_UNIT_ACTION(ShowCharacterPalette, "input::ShowCharacterPalette");
ZODA_UNIT_ACTION(ActivateToken, "input::ActivateToken");
ZODA_UNIT_ACTION(GoToDefinition, "input::GoToDefinition");
ZODA_UNIT_ACTION(ShowCompletions, "input::ShowCompletions");
ZODA_UNIT_ACTION(ToggleCodeActions, "input::ToggleCodeActions");

// Return: `secondary` when the platform's secondary modifier (Ctrl on Linux) was held, `shift`
// when Shift was. Building it by name fails with "input::Enter cannot be built from JSON".
struct Enter final : zoda::action::ActionBase<Enter> {
  static constexpr std::string_view action_name = "input::Enter";
  Enter() = default;
  Enter(bool secondary_, bool shift_) : secondary(secondary_), shift(shift_) {}
  bool secondary = false;
  bool shift = false;
  friend bool operator==(const Enter&, const Enter&) = default;
};

}  // namespace dedo_rive::input::state
