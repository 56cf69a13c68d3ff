/*
 * Chooses the action types a text field listens to and turns nearly all of them into a call of the
 * matching Commands<M>::run overload. The choice rests on the mode M, settled at compile time, and
 * on the disabled and read_only flags, read at each install. Commands run inside an update of the
 * field's state; token activation instead reads the state first and calls the owner's callback
 * afterwards.
 */
#include "kit/base/input/base/action_routing.h"

#include <optional>

#include "kit/base/input/base/commands.h"
#include "kit/base/input/base/token_events.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::input {

namespace {

// Lives only during one install call and holds the root by reference. The listeners it adds
// outlive it, so they must not capture the Router itself.
template <class M>
struct Router {
  using State = InputBaseState<M>;
  zoda::Interactivity& root;
  zoda::WeakEntity<State> weak;
  size_t count = 0;

  // Each use instantiates the call to Commands<M>::run for A, so an action listed for a mode needs
  // a run overload that accepts it.
  template <class A>
  void listen() {
    ++count;
    root.on_action<A>([weak = weak](const A& action, zoda::Window& window, zoda::App& app) {
      std::optional<zoda::Entity<State>> strong = weak.upgrade();
      if (!strong) return;  // the field is gone: nothing to do
      strong->update(app, [&](State& s, typename State::Context& cx) {
        // What the selection was, to offer a changed one as the primary selection.
        const size_t count_before = s.selections.size();
        const ByteRange active_before = s.selections.active().range();
        // The version catches edits that leave the selection where it was: if an undo changes the
        // text under a selection of 2..5 and the range stays 2..5, the count and range comparisons
        // see no difference.
        const uint64_t version_before = s.text_version;
        Commands<M>::run(s, action, window, cx);
        // offer_primary writes nothing for a masked field or when only carets remain, so
        // collapsing a selection leaves the earlier primary content in place.
        if (s.selections.size() != count_before || s.selections.active().range() != active_before ||
            s.text_version != version_before)
          Commands<M>::offer_primary(s, cx.app());
      });
    });
  }
};

}  // namespace

template <class M>
size_t install_action_listeners(zoda::Interactivity& root, const zoda::Entity<InputBaseState<M>>& self,
                                const InputBaseState<M>& state) {
  using namespace state;
  using namespace dedo_rive::actions;
  // A compile-time constant, so a single-line mode discards the multi-line branches entirely and
  // needs no run overloads for them.
  constexpr bool multi_line = !InputModeKind<M>::single_line;
  Router<M> r{root, self.downgrade()};

  // The flags are sampled now. If they change before the next install, the old listeners remain,
  // and Paste for one checks the flags again when it runs.
  if (!state.disabled && !state.read_only) {
    r.template listen<Backspace>();
    r.template listen<Delete>();
    r.template listen<DeleteToBeginningOfLine>();
    r.template listen<DeleteToEndOfLine>();
    r.template listen<DeleteToPreviousWordStart>();
    r.template listen<DeleteToNextWordEnd>();
    r.template listen<Enter>();
    r.template listen<Escape>();
    r.template listen<Paste>();
    r.template listen<Cut>();
    r.template listen<Undo>();
    r.template listen<Redo>();
    if constexpr (multi_line) {
      r.template listen<IndentInline>();
      r.template listen<OutdentInline>();
      r.template listen<Indent>();
      r.template listen<Outdent>();
    }
  }

  // From here on the flags no longer matter: a read-only field still moves its caret, selects and
  // copies.
  r.template listen<MoveLeft>();
  r.template listen<MoveRight>();
  r.template listen<SelectLeft>();
  r.template listen<SelectRight>();
  // Without these listeners a single-line field leaves Up and Down to its ancestors.
  if constexpr (multi_line) {
    r.template listen<MoveUp>();
    r.template listen<MoveDown>();
    r.template listen<SelectUp>();
    r.template listen<SelectDown>();
    r.template listen<MovePageUp>();
    r.template listen<MovePageDown>();
    r.template listen<AddCursorAbove>();
    r.template listen<AddCursorBelow>();
  }
  r.template listen<SelectAll>();
  r.template listen<SelectToStartOfLine>();
  r.template listen<SelectToEndOfLine>();
  r.template listen<SelectToPreviousWordStart>();
  r.template listen<SelectToNextWordEnd>();
  r.template listen<MoveHome>();
  r.template listen<MoveEnd>();
  r.template listen<MoveToStart>();
  r.template listen<MoveToEnd>();
  r.template listen<MoveToPreviousWord>();
  r.template listen<MoveToNextWord>();
  r.template listen<SelectToStart>();
  r.template listen<SelectToEnd>();
  r.template listen<ShowCharacterPalette>();

  // Activating the inline token the active selection covers exactly; the action stops at the
  // field either way. The owner's callback runs once the state is let go.
  ++r.count;
  // This listener bypasses Router::listen, hence the manual count above. Going through it would
  // invoke the callback inside the state's update, where the callback could not freely update the
  // field again.
  root.on_action<ActivateToken>([self](const ActivateToken&, zoda::Window& window, zoda::App& app) {
    std::optional<TokenClickCall> call = self.read(app).activate_selected_token();
    if (call) (*call)(window, app);
  });

  r.template listen<Copy>();
  r.template listen<Search>();
  r.template listen<Replace>();

  // The code editor's language-service keys.
  if constexpr (InputModeKind<M>::code_editor) {
    r.template listen<ToggleCodeActions>();
    r.template listen<ShowCompletions>();
    r.template listen<GoToDefinition>();
  }
  // A single-line mode without the code-editor keys gives 34 when editable and 22 when disabled or
  // read-only; a multi-line one gives 46 and 30. The code editor adds 3 to either figure.
  return r.count;
}

// The template's body is visible only here, so a further mode needs its own instantiation in this
// list or its callers fail to link.
template size_t install_action_listeners<InputMode>(zoda::Interactivity&, const zoda::Entity<InputBaseState<InputMode>>&,
                                                    const InputBaseState<InputMode>&);
template size_t install_action_listeners<TextareaMode>(zoda::Interactivity&,
                                                       const zoda::Entity<InputBaseState<TextareaMode>>&,
                                                       const InputBaseState<TextareaMode>&);
template size_t install_action_listeners<EditorMode>(zoda::Interactivity&,
                                                     const zoda::Entity<InputBaseState<EditorMode>>&,
                                                     const InputBaseState<EditorMode>&);

}  // namespace dedo_rive::input
