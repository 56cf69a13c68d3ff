/*
 * Registers the text fields' actions and builds the key bindings that start-up installs. Two
 * constant tables feed this: the first pairs a command-style keystroke with an action's name and a
 * function that makes the action, the second pairs a Linux keystroke with the number of a row in
 * the first. default_bindings walks the second table, calls the maker of the row each entry points
 * to, and ties the result to the text fields' context; init then hands the whole list to the
 * application. The first table's own keystrokes are not installed here, so changing one there
 * leaves the Linux keys as they were.
 */
#include "kit/base/input/base/key_map.h"

#include <array>
#include <memory>

#include "kit/base/actions.h"
#include "kit/base/input/base/actions.h"
#include "zoda/app/app.h"
#include "zoda/keymap/binding.h"

// The text fields' actions join the registry before main; they are registered here, beside the
// bindings the kit's start-up installs, so that every program with text fields links them.
ZODA_REGISTER_ACTION(dedo_rive::input::state::Cut)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Copy)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Paste)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Undo)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Redo)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Backspace)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Delete)
ZODA_REGISTER_ACTION(dedo_rive::input::state::DeleteToBeginningOfLine)
ZODA_REGISTER_ACTION(dedo_rive::input::state::DeleteToEndOfLine)
ZODA_REGISTER_ACTION(dedo_rive::input::state::DeleteToPreviousWordStart)
ZODA_REGISTER_ACTION(dedo_rive::input::state::DeleteToNextWordEnd)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Enter)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Escape)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Indent)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Outdent)
ZODA_REGISTER_ACTION(dedo_rive::input::state::IndentInline)
ZODA_REGISTER_ACTION(dedo_rive::input::state::OutdentInline)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveUp)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveDown)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveLeft)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveRight)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MovePageUp)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MovePageDown)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveHome)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveEnd)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveToStart)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveToEnd)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveToPreviousWord)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveToNextWord)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveToStartOfLine)
ZODA_REGISTER_ACTION(dedo_rive::input::state::MoveToEndOfLine)
ZODA_REGISTER_ACTION(dedo_rive::input::state::SelectAll)
ZODA_REGISTER_ACTION(dedo_rive::input::state::SelectToStart)
ZODA_REGISTER_ACTION(dedo_rive::input::state::SelectToEnd)
ZODA_REGISTER_ACTION(dedo_rive::input::state::SelectToStartOfLine)
ZODA_REGISTER_ACTION(dedo_rive::input::state::SelectToEndOfLine)
ZODA_REGISTER_ACTION(dedo_rive::input::state::SelectToPreviousWordStart)
ZODA_REGISTER_ACTION(dedo_rive::input::state::SelectToNextWordEnd)
ZODA_REGISTER_ACTION(dedo_rive::input::state::AddCursorAbove)
ZODA_REGISTER_ACTION(dedo_rive::input::state::AddCursorBelow)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Search)
ZODA_REGISTER_ACTION(dedo_rive::input::state::Replace)
ZODA_REGISTER_ACTION(dedo_rive::input::state::ShowCharacterPalette)
ZODA_REGISTER_ACTION(dedo_rive::input::state::ActivateToken)
ZODA_REGISTER_ACTION(dedo_rive::input::state::GoToDefinition)
ZODA_REGISTER_ACTION(dedo_rive::input::state::ShowCompletions)
ZODA_REGISTER_ACTION(dedo_rive::input::state::ToggleCodeActions)

namespace dedo_rive::input::state {

namespace {

// Each instantiation is a plain function without state, so its address fits the bare function
// pointer in KeyMapRow::make. Each call makes a new action that the caller owns. Bindings
// therefore do not share one even when they use the same row: row 42 is called once for ctrl-c and
// once for ctrl-insert.
template <class A>
zoda::BoxedAction make() {
  return std::make_unique<A>();
}

// KeyMapRow::make takes no arguments, so Enter's flags are fixed as template parameters and each
// combination is a function of its own. Row 11, shift-enter, uses make_enter<false, true>, which
// builds Enter(false, true). Both flags are bool, so swapping them still compiles; keep the order
// of the constructor.
template <bool Secondary, bool Shift>
zoda::BoxedAction make_enter() {
  return std::make_unique<Enter>(Secondary, Shift);
}

// Takes the name and the maker from the same type, so the two cannot disagree. The Enter rows are
// written out by hand because their maker needs flags, and there the pairing is up to whoever
// edits them. The keystroke is kept as a view, so pass a literal or other storage that lives as
// long as the table.
template <class A>
constexpr KeyMapRow row(std::string_view keystroke) {
  // Only the maker's address is stored. No action exists until default_bindings calls it, which is
  // what lets the table be a compile-time constant.
  return {keystroke, A::action_name, &make<A>};
}

using namespace dedo_rive::actions;

// The trailing numbers are what LinuxKey::row refers to, so a row's position carries meaning.
// Inserting or removing a row in the middle puts the actions after it under the wrong Linux
// keystrokes, and nothing fails to compile. Add rows at the end, or renumber both tables together.
// The array size must follow as well: a row too many is a compile error, but a row too few leaves
// a last row with empty strings and a null maker.
constexpr std::array<KeyMapRow, 59> kKeyTable{{
    row<Backspace>("backspace"),                           // 1
    row<Backspace>("shift-backspace"),                     // 2
    row<Backspace>("ctrl-backspace"),                      // 3
    row<Delete>("delete"),                                 // 4
    row<Delete>("shift-delete"),                           // 5
    row<DeleteToBeginningOfLine>("cmd-backspace"),         // 6
    row<DeleteToEndOfLine>("cmd-delete"),                  // 7
    row<DeleteToPreviousWordStart>("alt-backspace"),       // 8
    row<DeleteToNextWordEnd>("alt-delete"),                // 9
    {"enter", Enter::action_name, &make_enter<false, false>},            // 10
    {"shift-enter", Enter::action_name, &make_enter<false, true>},       // 11
    {"secondary-enter", Enter::action_name, &make_enter<true, false>},   // 12
    row<Escape>("escape"),                                 // 13
    row<MoveUp>("up"),                                     // 14
    row<MoveDown>("down"),                                 // 15
    row<MoveLeft>("left"),                                 // 16
    row<MoveRight>("right"),                               // 17
    row<MovePageUp>("pageup"),                             // 18
    row<MovePageDown>("pagedown"),                         // 19
    row<IndentInline>("tab"),                              // 20
    row<OutdentInline>("shift-tab"),                       // 21
    row<Indent>("cmd-]"),                                  // 22
    row<Outdent>("cmd-["),                                 // 23
    row<SelectLeft>("shift-left"),                         // 24
    row<SelectRight>("shift-right"),                       // 25
    row<SelectUp>("shift-up"),                             // 26
    row<SelectDown>("shift-down"),                         // 27
    row<AddCursorAbove>("cmd-alt-up"),                     // 28
    row<AddCursorBelow>("cmd-alt-down"),                   // 29
    row<MoveHome>("home"),                                 // 30
    row<MoveEnd>("end"),                                   // 31
    row<SelectToStartOfLine>("shift-home"),                // 32
    row<SelectToEndOfLine>("shift-end"),                   // 33
    row<SelectToStartOfLine>("ctrl-shift-a"),              // 34
    row<SelectToEndOfLine>("ctrl-shift-e"),                // 35
    row<SelectToStartOfLine>("shift-cmd-left"),            // 36
    row<SelectToEndOfLine>("shift-cmd-right"),             // 37
    row<SelectToPreviousWordStart>("alt-shift-left"),      // 38
    row<SelectToNextWordEnd>("alt-shift-right"),           // 39
    row<ShowCharacterPalette>("ctrl-cmd-space"),           // 40
    row<SelectAll>("cmd-a"),                               // 41
    row<Copy>("cmd-c"),                                    // 42
    row<Cut>("cmd-x"),                                     // 43
    row<Paste>("cmd-v"),                                   // 44
    row<MoveHome>("ctrl-a"),                               // 45
    row<MoveHome>("cmd-left"),                             // 46
    row<MoveEnd>("ctrl-e"),                                // 47
    row<MoveEnd>("cmd-right"),                             // 48
    row<Undo>("cmd-z"),                                    // 49
    row<Redo>("cmd-shift-z"),                              // 50
    row<MoveToStart>("cmd-up"),                            // 51
    row<MoveToEnd>("cmd-down"),                            // 52
    row<MoveToPreviousWord>("alt-left"),                   // 53
    row<MoveToNextWord>("alt-right"),                      // 54
    row<SelectToStart>("cmd-shift-up"),                    // 55
    row<SelectToEnd>("cmd-shift-down"),                    // 56
    row<ToggleCodeActions>("cmd-."),                       // 57
    row<Search>("cmd-f"),                                  // 58
    row<Replace>("cmd-shift-f"),                           // 59
}};

// Rows 3, 34 to 37, 40 and 45 to 48 have no Linux binding; "secondary" is Ctrl.
constexpr std::array<LinuxKey, 52> kLinuxKeys{{
    {1, "backspace"},
    {2, "shift-backspace"},
    {4, "delete"},
    {5, "shift-delete"},
    {6, "ctrl-shift-backspace"},
    {7, "ctrl-shift-delete"},
    {8, "ctrl-backspace"},
    {9, "ctrl-delete"},
    {10, "enter"},
    {11, "shift-enter"},
    {12, "secondary-enter"},
    {13, "escape"},
    {14, "up"},
    {15, "down"},
    {16, "left"},
    {17, "right"},
    {18, "pageup"},
    {19, "pagedown"},
    {20, "tab"},
    {21, "shift-tab"},
    {22, "ctrl-]"},
    {23, "ctrl-["},
    {24, "shift-left"},
    {25, "shift-right"},
    {26, "shift-up"},
    {27, "shift-down"},
    {28, "ctrl-shift-up"},
    {29, "ctrl-shift-down"},
    {30, "home"},
    {31, "end"},
    {32, "shift-home"},
    {33, "shift-end"},
    {38, "ctrl-shift-left"},
    {39, "ctrl-shift-right"},
    {41, "ctrl-a"},
    {42, "ctrl-c"},
    {42, "ctrl-insert"},
    {43, "ctrl-x"},
    {44, "ctrl-v"},
    {44, "shift-insert"},
    {49, "ctrl-z"},
    {50, "ctrl-shift-z"},
    {50, "ctrl-y"},
    {51, "ctrl-home"},
    {52, "ctrl-end"},
    {53, "ctrl-left"},
    {54, "ctrl-right"},
    {55, "ctrl-shift-home"},
    {56, "ctrl-shift-end"},
    {57, "ctrl-."},
    {58, "ctrl-f"},
    {59, "ctrl-h"},
}};

}  // namespace

// A view of the constant table, valid for the whole run of the program. Row n stands at index n -
// 1.
std::span<const KeyMapRow> key_table() { return kKeyTable; }

// Not indexed by row number: rows without a Linux key are left out and some rows come twice. The
// third entry already belongs to row 4. Search by the row field instead.
std::span<const LinuxKey> linux_key_map() { return kLinuxKeys; }

// Builds a new list with new actions on each call, in the order of the Linux table. It holds 52
// bindings made from 49 rows, because rows 42, 44 and 50 are each bound to two keystrokes.
std::vector<zoda::KeyBinding> default_bindings() {
  std::vector<zoda::KeyBinding> bindings;
  // One entry gives exactly one binding, so the vector does not grow again in the loop.
  bindings.reserve(kLinuxKeys.size());
  // Rows count from 1 and the array from 0: the entry for ctrl-insert names row 42 and reads
  // kKeyTable[41], the Copy row. A row number must lie between 1 and 59. The index is not checked,
  // and a 0 would wrap to a huge one.
  for (const LinuxKey& key : kLinuxKeys)
    bindings.push_back(zoda::KeyBinding::make_boxed(key.keystroke, kKeyTable[key.row - 1].make(), kInputContext));
  return bindings;
}

// Each call builds and hands over another full set, so it belongs in start-up code that runs once.
void init(zoda::App& cx) { cx.bind_keys(default_bindings()); }

}  // namespace dedo_rive::input::state
