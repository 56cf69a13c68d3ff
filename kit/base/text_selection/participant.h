// The participant side of the window text selection: the state entity behind each selectable text
// (what the window told it, its painted runs and its handlers), the handle an element keeps to
// register with its window every frame, and the functions that copy, end or clear the current
// window's selection.
//
//   // prepaint: register where the text went
//   handle.set_hit_test_runs(runs, app);
//   handle.register_(TextSelectionRegistration(hitbox, bounds).with_text_bounds({text_bounds})
//                        .with_rendered_element(handle.id(), window, app), window, app);
//   // paint: the selected byte range of each run
//   auto [ranges, has_snapshot] = handle.update_runs(runs, app);
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/text_selection/types.h"
#include "zoda/app/context.h"
#include "zoda/base/color.h"
#include "zoda/base/rc.h"

namespace dedo_rive::text_selection {

struct SelectableTextState : zoda::EventEmitter<TextSelectionEvent> {
  std::optional<SelectionSnapshot> snapshot;
  // The participant holds a selection of its own (select-all, its own multi-click).
  bool local_selection = false;
  std::unique_ptr<zoda::RefCell<std::optional<std::string>>> cached_text =
      std::make_unique<zoda::RefCell<std::optional<std::string>>>();
  std::unique_ptr<zoda::RefCell<std::vector<TextSelectionRun>>> runs =
      std::make_unique<zoda::RefCell<std::vector<TextSelectionRun>>>();
  FocusHandler focus_handler;
  ClearHandler clear_handler;
  CopyHandler copy_handler;
  ContentKeyResolver content_key_resolver;

  void set_focus_handler(FocusHandler handler) { focus_handler = std::move(handler); }
  void resolve_content_key_with(ContentKeyResolver resolver) { content_key_resolver = std::move(resolver); }
  void clear_with(ClearHandler handler) { clear_handler = std::move(handler); }
  void copy_with(CopyHandler handler) { copy_handler = std::move(handler); }

  // The model's updates of a participant: a new snapshot (nothing when equal), and a clear
  // (Cleared then Changed with none) answering the clear handler.
  void publish(std::optional<SelectionSnapshot> next, zoda::Context<SelectableTextState>& cx);
  ClearHandler clear(zoda::Context<SelectableTextState>& cx);
};

using TextSelectionRunRange = std::optional<zoda::IndexRange>;

// What an element holds to take part in its window's selection; the entity id of its state is
// the participant's identity.
class TextSelectionHandle {
 public:
  explicit TextSelectionHandle(App& app);

  EntityId id() const { return state_.entity_id(); }
  const zoda::Entity<SelectableTextState>& state() const { return state_; }

  // `f(const TextSelectionEvent&, App&)` for every event of the participant.
  template <class F>
  [[nodiscard]] zoda::Subscription subscribe(App& app, F f) const {
    return app.subscribe<TextSelectionEvent>(
        state_, [f = std::move(f)](zoda::Entity<SelectableTextState>, const TextSelectionEvent& event,
                                   App& app) mutable { f(event, app); });
  }
  void clear_with(ClearHandler handler, App& app) const;
  void copy_with(CopyHandler handler, App& app) const;

  // Stores the runs and answers the selected range of each, and whether a snapshot is held; the
  // selected text is kept for copy.
  std::pair<std::vector<TextSelectionRunRange>, bool> update_runs(const std::vector<TextSelectionRun>& runs,
                                                                  App& app) const;
  void set_hit_test_runs(const std::vector<TextSelectionRun>& runs, App& app) const;
  // Registers with the window's selection for this frame; dropped when the window has none.
  void register_(TextSelectionRegistration registration, Window& window, App& app) const;

  // The touch handles this participant shows: hitboxes in prepaint, stem and knob in paint.
  struct HandlePrepaint {
    SelectionEdge edge;
    zoda::Hitbox hitbox;
  };
  std::vector<HandlePrepaint> prepaint_touch_handles(Window& window, App& app) const;
  void paint_touch_handles(const std::vector<HandlePrepaint>& items, zoda::Hsla color, Window& window,
                           App& app) const;

 private:
  zoda::Entity<SelectableTextState> state_;
};

// The current window's selection, for copy actions and link clicks.
struct TextSelection {
  static std::string selected_text(Window& window, App& app);
  static void end(Window& window, App& app);
  static void clear(Window& window, App& app);
  // The copy action: the trimmed selected text to the clipboard; false (let the action go on)
  // when nothing is left.
  static bool copy(Window& window, App& app);
};

// The hit area of a touch handle around its caret: 44 px wide, reaching 12 px past the caret on
// the knob's side.
Bounds<Pixels> touch_handle_hit_area(SelectionEdge edge, const Bounds<Pixels>& caret);

}  // namespace dedo_rive::text_selection

namespace dedo_rive {
using text_selection::SelectableTextState;
using text_selection::TextSelection;
using text_selection::TextSelectionHandle;
}  // namespace dedo_rive
