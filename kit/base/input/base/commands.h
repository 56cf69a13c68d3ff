// The commands behind the text fields' actions, one `run` per action and mode. The listeners a
// field's render installs (action_routing.h) call them inside an update of the field's state; a
// command stops the action at the field unless it lets it propagate.
#pragma once

#include "kit/base/actions.h"
#include "kit/base/input/base/actions.h"
#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

// Each command is an overload of `run`, picked by the type of the action, with the state, window
// and context passed in, so the struct itself holds no data. The definitions live in the group
// headers that commands.cpp includes, and other code sees just these declarations. An action added
// here therefore needs its definition in one of those headers; without it the explicit
// instantiation has nothing to emit and a caller fails to link. An overload exists in all three
// modes, so a command that serves one mode branches on the mode inside its body.
template <class M>
struct Commands {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;
  using Window = zoda::Window;

  // Carets and selections.
  static void run(State&, const state::MoveLeft&, Window&, Cx&);
  static void run(State&, const state::MoveRight&, Window&, Cx&);
  static void run(State&, const state::MoveHome&, Window&, Cx&);
  static void run(State&, const state::MoveEnd&, Window&, Cx&);
  static void run(State&, const state::MoveToPreviousWord&, Window&, Cx&);
  static void run(State&, const state::MoveToNextWord&, Window&, Cx&);
  static void run(State&, const state::MoveUp&, Window&, Cx&);
  static void run(State&, const state::MoveDown&, Window&, Cx&);
  static void run(State&, const state::MovePageUp&, Window&, Cx&);
  static void run(State&, const state::MovePageDown&, Window&, Cx&);
  static void run(State&, const state::MoveToStart&, Window&, Cx&);
  static void run(State&, const state::MoveToEnd&, Window&, Cx&);
  static void run(State&, const state::SelectAll&, Window&, Cx&);
  static void run(State&, const state::AddCursorAbove&, Window&, Cx&);
  static void run(State&, const state::AddCursorBelow&, Window&, Cx&);
  static void run(State&, const actions::SelectLeft&, Window&, Cx&);
  static void run(State&, const actions::SelectRight&, Window&, Cx&);
  static void run(State&, const actions::SelectUp&, Window&, Cx&);
  static void run(State&, const actions::SelectDown&, Window&, Cx&);
  static void run(State&, const state::SelectToStartOfLine&, Window&, Cx&);
  static void run(State&, const state::SelectToEndOfLine&, Window&, Cx&);
  static void run(State&, const state::SelectToPreviousWordStart&, Window&, Cx&);
  static void run(State&, const state::SelectToNextWordEnd&, Window&, Cx&);
  static void run(State&, const state::SelectToStart&, Window&, Cx&);
  static void run(State&, const state::SelectToEnd&, Window&, Cx&);

  // Editing.
  static void run(State&, const state::Backspace&, Window&, Cx&);
  // Unlike Backspace, which hands the key on when a lone caret stands at offset 0, this command
  // does not propagate by itself.
  static void run(State&, const state::Delete&, Window&, Cx&);
  // The line and word deletions measure from a caret; a selection that is not empty is deleted as
  // it stands, whatever the line or word around it.
  static void run(State&, const state::DeleteToBeginningOfLine&, Window&, Cx&);
  static void run(State&, const state::DeleteToEndOfLine&, Window&, Cx&);
  static void run(State&, const state::DeleteToPreviousWordStart&, Window&, Cx&);
  static void run(State&, const state::DeleteToNextWordEnd&, Window&, Cx&);
  // Emits a Submit event even when it inserted a line break; the event carries the secondary and
  // shift flags, so a listener can tell the cases apart.
  static void run(State&, const state::Enter&, Window&, Cx&);
  // Undoes one layer of state per press and returns, so clearing the text or passing the key on
  // comes last.
  static void run(State&, const state::Escape&, Window&, Cx&);
  static void run(State&, const state::Undo&, Window&, Cx&);
  static void run(State&, const state::Redo&, Window&, Cx&);
  static void run(State&, const state::ShowCharacterPalette&, Window&, Cx&);
  static void run(State&, const state::Search&, Window&, Cx&);
  static void run(State&, const state::Replace&, Window&, Cx&);
  static void run(State&, const state::Indent&, Window&, Cx&);
  // Indent and Outdent differ from their inline forms in the second flag handed to `apply_indent`;
  // the first flag gives the direction.
  static void run(State&, const state::Outdent&, Window&, Cx&);
  static void run(State&, const state::IndentInline&, Window&, Cx&);
  static void run(State&, const state::OutdentInline&, Window&, Cx&);

  // The clipboard.
  static void run(State&, const state::Copy&, Window&, Cx&);
  static void run(State&, const state::Cut&, Window&, Cx&);
  static void run(State&, const state::Paste&, Window&, Cx&);
  // The selected text offered as the primary selection (not from a masked field), as selecting
  // text anywhere does on X11.
  static void offer_primary(const State&, zoda::App& app);

  // The code editor's language services.
  static void run(State&, const state::ToggleCodeActions&, Window&, Cx&);
  // Without effect outside the code editor, where the action still stops at the field.
  static void run(State&, const state::ShowCompletions&, Window&, Cx&);
  static void run(State&, const state::GoToDefinition&, Window&, Cx&);
};

// Keeps files that include this header from instantiating the class themselves; the single copy of
// each mode comes from commands.cpp, and the two lists of modes must match.
extern template struct Commands<InputMode>;
extern template struct Commands<TextareaMode>;
extern template struct Commands<EditorMode>;

}  // namespace dedo_rive::input
