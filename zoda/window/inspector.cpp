// The window's side of the inspector: numbering inspector ids per frame, recording which element
// owns each hitbox while the inspector picks, finding the element under the pointer at the pick
// depth, handing the active element's states to the inspector, mouse input while it picks, and
// the highlight over the element it would pick.
#include <utility>

#include "zoda/inspector/conditional.h"
#include "zoda/inspector/picking.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

namespace {

using inspector::Inspector;
using inspector::InspectorElementId;

// The inspector entity's value for reading; reading it in the middle of its own update is fatal.
const Inspector& read_inspector(const AnyEntity& entity, App& app) {
  const Box* value = app.entities().read_inner(entity.entity_id());
  if (!value || !value->is<Inspector>()) app::entity_map::double_lease_panic("read", type_name_v<Inspector>);
  return value->downcast<Inspector>();
}

Entity<Inspector> inspector_entity(const AnyEntity& entity) {
  std::optional<Entity<Inspector>> typed = entity.downcast<Inspector>();
  if (!typed) fatal("the window's inspector is not an Inspector");
  return *std::move(typed);
}

}  // namespace

InspectorElementId Window::build_inspector_element_id(inspector::InspectorElementPath path) {
  auto [entry, inserted] = state_->next().inspector_instance_counts.try_emplace(path);
  if (inserted) entry->second.path = make_rc<inspector::InspectorElementPath>(std::move(path));
  InspectorElementId id{entry->second.path, entry->second.instance_id};
  ++entry->second.instance_id;
  return id;
}

bool Window::has_inspector() const { return state_->inspector.has_value(); }

void Window::set_inspector(std::optional<AnyEntity> inspector) {
  state_->inspector = std::move(inspector);
  refresh();
}

const std::optional<AnyEntity>& Window::inspector() const { return state_->inspector; }

bool Window::is_inspector_picking(App& app) const {
  const detail::WindowState& s = *state_;
  if (!s.inspector) return false;
  const Inspector& inspector = read_inspector(*s.inspector, app);
  if (s.inspector_picking) return *s.inspector_picking;
  return inspector.is_picking();
}

void Window::insert_inspector_hitbox(HitboxId hitbox, const InspectorElementId* id, App& app) {
  if (!id || !is_inspector_picking(app)) return;
  state_->next().inspector_hitboxes.insert_or_assign(hitbox, *id);
}

std::optional<std::pair<HitboxId, InspectorElementId>> Window::hovered_inspector_hitbox(
    std::optional<float> pick_depth, const Frame& frame) const {
  if (!pick_depth || frame.inspector_hitboxes.empty()) return std::nullopt;
  // Any element under the pointer can be picked, a dialog's behind the popup over it too.
  const auto candidates = hitbox::all_under(frame.hitboxes, state_->mouse_position);
  std::optional<size_t> start = inspector::picking::pick_start_index(*pick_depth, candidates.size());
  if (!start) return std::nullopt;
  for (size_t i = *start; i < candidates.size(); ++i) {
    auto found = frame.inspector_hitboxes.find(candidates[i]);
    if (found != frame.inspector_hitboxes.end()) return std::pair{found->first, found->second};
  }
  return std::nullopt;
}

bool Window::with_inspector_state_erased(const InspectorElementId* id, App& app, TypeId type,
                                         FnRef<void(std::optional<Box>&, Window&)> f) {
  detail::WindowState& s = *state_;
  if (!id || !s.inspector) return false;
  const Inspector& inspector = read_inspector(*s.inspector, app);
  if (!inspector.active_element_id || !(*inspector.active_element_id == *id)) return false;
  app.update_entity(inspector_entity(*s.inspector), [&](Inspector& open, app::context::Context<Inspector>&) {
    open.with_active_element_state_erased(type, *this, f);
  });
  return true;
}

bool Window::route_mouse_event_to_inspector(AnyRef event, App& app) {
  detail::WindowState& s = *state_;
  if (!s.inspector || !is_inspector_picking(app)) return false;
  const auto* moved = event.downcast<MouseMoveEvent>();
  const auto* pressed = event.downcast<MouseDownEvent>();
  const auto* wheel = event.downcast<ScrollWheelEvent>();
  if (!moved && !pressed && !wheel) return true;  // taken from the elements, and nothing more

  app.update_entity(inspector_entity(*s.inspector), [&](Inspector& inspector, app::context::Context<Inspector>& cx) {
    if (wheel) {
      const size_t under = hitbox::all_under(s.rendered().hitboxes, s.mouse_position).size();
      inspector.pick_depth = inspector::picking::scrolled_depth(*inspector.pick_depth, wheel->delta, under);
    }
    std::optional<std::pair<HitboxId, InspectorElementId>> hovered =
        hovered_inspector_hitbox(inspector.pick_depth, s.rendered());
    if (hovered) {
      bool changed = inspector.set_active_element_id(std::move(hovered->second), *this);
      if (pressed) inspector.pick_depth.reset();
      else if (moved && changed) inspector.pick_depth = 0.0f;
    }
    // The highlight follows the pointer and the depth.
    cx.notify();
  });
  return true;
}

void Window::paint_inspector_highlight(App& app) {
  detail::WindowState& s = *state_;
  if (!s.inspector || !is_inspector_picking(app)) return;
  std::optional<std::pair<HitboxId, InspectorElementId>> hovered =
      hovered_inspector_hitbox(read_inspector(*s.inspector, app).pick_depth, s.next());
  if (!hovered) return;
  for (const Hitbox& hitbox : s.next().hitboxes) {
    if (hitbox.id != hovered->first) continue;
    paint_quad(QuadParams{hitbox.bounds, {}, Background::from(inspector::picking::HIGHLIGHT_COLOR), {}, Hsla{}});
    return;
  }
}

}  // namespace zoda::window
