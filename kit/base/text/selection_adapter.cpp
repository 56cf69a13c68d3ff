/*
 * Links a text view's state to the window text selection in both directions. Events and the clear
 * handler keep a shared AdapterSelection current, and the copy handler turns it into a range of
 * blocks. For painting, begin_frame empties the shared PaintedText, the pieces fill it and
 * register_ hands it on, in that order each frame. prepaint_text_view compares the new bounds and
 * generation with the recorded ones to decide whether ranges freeze or the window selection is
 * cleared.
 */
#include "kit/base/text/selection_adapter.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "kit/base/text/state.h"

namespace dedo_rive::text::selection_adapter {

namespace {

using state::TextViewState;
using text_selection::SelectableTextState;
using text_selection::SelectionSnapshot;
using text_selection::TextSelectionEvent;
using zoda::App;
using zoda::Context;
using zoda::WeakEntity;

AdapterEndpoint endpoint(std::optional<TextSelectionContentKey> key, std::optional<EntityId> participant,
                         Point<Pixels> point, EntityId self) {
  AdapterEndpoint out{key, participant, point, std::nullopt};
  // A content key has meaning only within its participant: key 3 of another view must not be read
  // as block 3 of this one.
  if (key && participant == self) out.own_block = static_cast<size_t>(*key);
  return out;
}

AdapterSelection from_snapshot(const SelectionSnapshot& s, EntityId self) {
  return AdapterSelection{endpoint(s.anchor_key, s.anchor_participant, s.anchor_point, self),
                          endpoint(s.focus_key, s.focus_participant, s.focus_point, self), s.dragging, s.coverage};
}

// One auto-scroll step: the block list moves by the step's delta.
bool scroll_step(TextViewState& view, float delta, Context<TextViewState>& cx) {
  view.list_state.scroll_by(zoda::px(delta));
  cx.notify();
  return true;
}

// Brings one selection event into the view's state. The subscription can outlive the view, in
// which case the event is dropped.
void on_event(const WeakEntity<TextViewState>& weak, const zoda::Rc<zoda::RefCell<AdapterSelection>>& selection,
              EntityId self, const TextSelectionEvent& event, App& app) {
  std::optional<zoda::Entity<TextViewState>> view = weak.upgrade();
  if (!view) return;
  switch (event.kind) {
    case TextSelectionEvent::Kind::Changed:
      if (!event.snapshot) {
        *selection->borrow_mut() = AdapterSelection{};
        view->update(app, [](TextViewState& v, Context<TextViewState>& cx) {
          v.selection_frozen = false;
          v.selection_active = false;
          cx.notify();
        });
      } else {
        AdapterSelection next = from_snapshot(*event.snapshot, self);
        // Compared before the stored value is overwritten. A repeated equal snapshot must not lift
        // a freeze that a width change has set.
        const bool changed = next != *selection->borrow();
        *selection->borrow_mut() = next;
        view->update(app, [&](TextViewState& v, Context<TextViewState>& cx) {
          if (changed) v.selection_frozen = false;  // the pieces hit-test the new ends
          // Active means dragging here: once the drag ends the flag drops, although the selection
          // still exists, and prepaint may then clear it.
          v.selection_active = event.snapshot->dragging;
          cx.notify();
        });
      }
      return;
    case TextSelectionEvent::Kind::ScrollBy:
      view->update(app, [&](TextViewState& v, Context<TextViewState>& cx) {
        // A view that does not scroll ignores a delta, but an absent delta still stops its
        // auto-scroll.
        if (v.scrollable) v.auto_scroll.set(event.scroll_delta, cx, scroll_step);
        else if (!event.scroll_delta) v.auto_scroll.stop();
      });
      return;
    // Nothing is reset here; the clear handler installed by the constructor resets the stored ends
    // and the view's state.
    case TextSelectionEvent::Kind::Cleared: return;
    case TextSelectionEvent::Kind::TouchChanged:
      view->update(app, [](TextViewState&, Context<TextViewState>& cx) { cx.notify(); });
      return;
  }
}

}  // namespace

// The range includes both ends. In a view of 10 blocks, ends in blocks 5 and 2 give 2..5 for Both;
// a single end in block 3 gives 0..3 for Last and 3..9 for First; Middle gives 0..9 without
// needing an end in this view.
std::optional<document::BlockRange> AdapterSelection::block_range(size_t block_count) const {
  if (!anchor || !focus) return std::nullopt;
  // Guards the subtraction, which would wrap around for an empty document.
  const size_t last = block_count == 0 ? 0 : block_count - 1;
  const std::optional<size_t> either = anchor->own_block ? anchor->own_block : focus->own_block;
  switch (coverage) {
    case SnapshotCoverage::Both:
      if (!anchor->own_block || !focus->own_block) return std::nullopt;
      return document::BlockRange{std::min(*anchor->own_block, *focus->own_block),
                                  std::max(*anchor->own_block, *focus->own_block)};
    case SnapshotCoverage::Last:
      if (!either) return std::nullopt;
      return document::BlockRange{0, *either};
    case SnapshotCoverage::First:
      if (!either) return std::nullopt;
      return document::BlockRange{*either, last};
    case SnapshotCoverage::Middle: return document::BlockRange{0, last};
  }
  return std::nullopt;
}

// The handlers capture the weak view, the shared selection cell and the id by value, never `this`,
// so they do not depend on where the adapter itself lives.
TextViewSelectionAdapter::TextViewSelectionAdapter(WeakEntity<TextViewState> view, App& app)
    : handle_(app),
      painted_(zoda::make_rc<zoda::RefCell<PaintedText>>()),
      selection_(zoda::make_rc<zoda::RefCell<AdapterSelection>>()) {
  const EntityId self = handle_.id();
  std::move(handle_.subscribe(app, [view, selection = selection_, self](const TextSelectionEvent& event, App& a) {
    on_event(view, selection, self, event, a);
  })).detach();

  // The stored ends are reset before the view is looked up, so they are emptied even when the view
  // is gone.
  auto clear = std::make_shared<zoda::Callback<void(App&)>>([view, selection = selection_](App& a) {
    *selection->borrow_mut() = AdapterSelection{};
    std::optional<zoda::Entity<TextViewState>> strong = view.upgrade();
    if (!strong) return;
    strong->update(a, [](TextViewState& v, Context<TextViewState>& cx) {
      v.clear_selection_state();
      cx.notify();
    });
  });
  auto focus = std::make_shared<zoda::Callback<void(zoda::Window&, App&)>>([view](zoda::Window& window, App& a) {
    std::optional<zoda::Entity<TextViewState>> strong = view.upgrade();
    if (!strong) return;
    // The handle is carried out of the update and focused afterwards, so focus handling does not
    // run inside the view's own update.
    zoda::FocusHandle handle = strong->update(a, [](TextViewState& v, Context<TextViewState>&) {
      v.selection_active = true;
      return v.focus_handle;
    });
    handle.focus(window, a);
  });
  auto resolve = std::make_shared<zoda::Callback<std::optional<TextSelectionContentKey>(Point<Pixels>, App&)>>(
      [view](Point<Pixels> point, App& a) -> std::optional<TextSelectionContentKey> {
        std::optional<zoda::Entity<TextViewState>> strong = view.upgrade();
        if (!strong) return std::nullopt;
        // Only the height of the point counts. The key is the index of the block found there,
        // which endpoint() casts back to own_block.
        std::optional<size_t> block = strong->read(a).block_ix_at(point.y);
        if (!block) return std::nullopt;
        return static_cast<TextSelectionContentKey>(*block);
      });
  auto copy = std::make_shared<zoda::Callback<std::string(App&)>>([view, selection = selection_](App& a) {
    std::optional<zoda::Entity<TextViewState>> strong = view.upgrade();
    if (!strong) return std::string();
    const TextViewState& v = strong->read(a);
    // The block count is read at copy time, so First and Middle reach the last block of the
    // current document. An absent range is passed on as it is.
    return v.selected_text_in(selection->borrow()->block_range(v.document().blocks->size()));
  });
  handle_.state().update(app, [&](SelectableTextState& s, Context<SelectableTextState>&) {
    s.clear_with(std::move(clear));
    s.set_focus_handler(std::move(focus));
    s.resolve_content_key_with(std::move(resolve));
    s.copy_with(std::move(copy));
  });
}

// Replaces the contents and not the cell, so holders of painted() go on writing to the same one.
// The touch carets of the last frame go too.
void TextViewSelectionAdapter::begin_frame() const { *painted_->borrow_mut() = PaintedText{}; }

void TextViewSelectionAdapter::register_inline(std::vector<Bounds<Pixels>> rects) const {
  auto painted = painted_->borrow_mut();
  painted->text_rects.insert(painted->text_rects.end(), rects.begin(), rects.end());
}

void TextViewSelectionAdapter::register_text_run(TextSelectionRun run) const {
  painted_->borrow_mut()->runs.push_back(std::move(run));
}

void TextViewSelectionAdapter::register_(zoda::Hitbox hitbox, Bounds<Pixels> bounds, uint64_t order,
                                         bool self_scroll, zoda::Window& window, App& app, Pixels scroll_offset_x,
                                         Pixels scroll_offset_y) const {
  auto painted = painted_->borrow();
  // Runs, rectangles and carets are taken as they stand now; a piece that paints after this call
  // is missing from the registration.
  handle_.set_hit_test_runs(painted->runs, app);
  text_selection::TextSelectionRegistration registration =
      text_selection::TextSelectionRegistration(std::move(hitbox), bounds).with_text_bounds(painted->text_rects);
  registration.offset = {scroll_offset_x, scroll_offset_y};
  registration.order = order;
  registration.self_scroll = self_scroll;
  registration.touch_carets = painted->touch_carets;
  registration = std::move(registration).with_rendered_element(handle_.id(), window, app);
  handle_.register_(std::move(registration), window, app);
}

// Reads and compares first, then updates the view, then clears the window selection if needed.
void prepaint_text_view(const WeakEntity<TextViewState>& weak, Bounds<Pixels> bounds, zoda::Window& window,
                        App& app) {
  std::optional<zoda::Entity<TextViewState>> view = weak.upgrade();
  if (!view) return;
  const TextViewState& v = view->read(app);
  const EntityId self = v.selection_adapter.participant_id();
  const std::optional<SelectionSnapshot>& snapshot = v.selection_adapter.handle().state().read(app).snapshot;
  const bool has_snapshot = snapshot.has_value();
  // Must be worked out before the update below stores the new bounds, after which the old size is
  // lost.
  const bool width_changed = bounds.size.width != v.bounds.size.width;
  const bool same_size = !width_changed && bounds.size.height == v.bounds.size.height;
  const bool active = v.selection_active;

  bool relayout = false;
  if (!active) {
    relayout = width_changed;
    // Without a window selection only a selection of the view's own is kept across the change.
    if (!has_snapshot && width_changed) relayout = v.all_selected || v.multi_click || v.multi_click_text;
  }
  // True when neither end lies in this view, as for a view in the middle of a longer selection; a
  // change of its height then clears nothing.
  const bool outside =
      !has_snapshot || (snapshot->anchor_participant != self && snapshot->focus_participant != self);
  const bool frozen = relayout || v.runs_stale ? true : v.selection_frozen;

  const bool replaced = view->update(app, [&](TextViewState& s, Context<TextViewState>&) {
    bool replaced_text = false;
    std::optional<uint64_t>& seen = s.selection_adapter.seen_generation;
    // During a drag a new generation is left unrecorded. If 4 was seen and 5 arrives, the first
    // prepaint after the drag still finds the difference and reports the text as replaced.
    if (!seen || *seen == s.generation) {
      seen = s.generation;
    } else if (!s.selection_active) {
      seen = s.generation;
      replaced_text = true;
    }
    // Only ever sets the freeze; on_event lifts it when the selection changes or goes away.
    if (relayout) s.selection_frozen = true;
    s.bounds = bounds;
    s.runs_stale = false;
    return replaced_text;
  });

  if (active) return;
  // With a snapshot, a width change has already frozen the ranges, so the first case is a change
  // of height alone: 400x300 to 400x340 clears, 400x300 to 360x340 freezes. Replaced text clears
  // even when both ends lie in other views.
  if ((!same_size && !outside && !frozen) || (has_snapshot && replaced)) {
    text_selection::TextSelection::clear(window, app);
  }
}

}  // namespace dedo_rive::text::selection_adapter
