// The inspector entity's own operations, its panel view, and opening it on a window.
#include "zoda/inspector/inspector.h"

#include <cstdio>
#include <string>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace zoda::inspector::conditional {

bool Inspector::set_active_element_id(InspectorElementId id, Window& window) {
  // Compares by value, so an equal path held in another allocation counts as the same element and
  // its states survive.
  if (active_element_id && *active_element_id == id) return false;
  // The stored states describe the previous element and are looked up by type alone, so they must
  // go before the new id takes over.
  active_element_states.clear();
  active_element_id = std::move(id);
  window.refresh();
  return true;
}

// Takes the box out of the list, lends it to `f`, then stores what `f` left. While `f` runs the
// list holds no box of that type, so a nested call for the same type finds none.
void Inspector::with_active_element_state_erased(TypeId type, Window& window,
                                                 FnRef<void(std::optional<Box>&, Window&)> f) {
  std::optional<Box> state;
  if (active_element_id) {
    for (auto stored = active_element_states.begin(); stored != active_element_states.end(); ++stored) {
      if (stored->type() != type) continue;
      state.emplace(std::move(*stored));
      // Erasing invalidates the iterator, so the loop must end here; with at most one box per type
      // there is nothing further to find.
      active_element_states.erase(stored);
      break;
    }
  }
  f(state, window);
  // An emptied optional or an empty box drops the state. Without an active element nothing is
  // kept, since the state would have no owner.
  if (state && *state && active_element_id) active_element_states.push_back(std::move(*state));
}

element::AnyElement Inspector::render(Window& window, app::context::Context<Inspector>& cx) {
  // The callback receives this inspector and may assign render_callback. Moving it out first keeps
  // it from being destroyed while it runs.
  std::unique_ptr<RenderCallback> callback = std::move(render_callback);
  if (!callback) return element::into_any(element::Empty{});
  element::AnyElement panel = (*callback)(*this, window, cx);
  render_callback = std::move(callback);  // one installed while it ran gives way to it
  return panel;
}

}  // namespace zoda::inspector::conditional

namespace zoda::inspector::panel {

namespace {

using element::div;
using element::Div;
using style::StyleRefinement;

Hsla panel_rgb(uint32_t hex) { return color::rgb(hex).to_hsla(); }

Div panel_line(std::string text, uint32_t ink = 0xd4d4d4) {
  Div line = div();
  line.style().text.color = panel_rgb(ink);
  return std::move(line).child(SharedString(text));
}

// Joins the ids in stack order, for example "root > list > row".
std::string panel_path_text(const InspectorElementPath& path) {
  if (path.global_id.empty()) return "(no element id)";
  std::string text;
  for (const window::ElementId& id : path.global_id.ids()) {
    if (!text.empty()) text += " > ";
    text += id.to_string();
  }
  return text;
}

std::string panel_size_text(Size<Pixels> size) {
  char text[64];
  // %g leaves out trailing zeros, so 120 by 40.5 reads "120 x 40.5"; snprintf cuts anything longer
  // than the buffer.
  std::snprintf(text, sizeof text, "%g x %g", size.width.value, size.height.value);
  return text;
}

}  // namespace

// Builds the panel from top to bottom. Each child call adds to `panel` in place and its result is
// dropped; the div itself is handed out by the return. The inspector changes later, in the
// button's listener, not while the lines are being built.
element::AnyElement stock_panel(Inspector& inspector, Window& window, app::context::Context<Inspector>& cx) {
  Div panel = div().flex().flex_col().size_full().p_3().gap_1p5();
  StyleRefinement& s = panel.style();
  s.background = style::Fill{Background::from(panel_rgb(0x1e1e1e))};
  s.text.font_size = AbsoluteLength(px(13));
  s.text.line_height = DefiniteLength(px(18));
  (void)std::move(panel).child(panel_line("Inspector", 0xffffff));

  if (inspector.is_picking()) {
    (void)std::move(panel).child(panel_line("Picking: click an element; the wheel reaches those behind it.", 0x9cdcfe));
  } else {
    auto pick = div().id("inspector-pick").p_1();
    pick.style().background = style::Fill{Background::from(panel_rgb(0x0e639c))};
    pick.style().text.color = panel_rgb(0xffffff);
    (void)std::move(pick)
        .child(SharedString("Pick an element"))
        .on_click(cx.template listener<element::ClickEvent>(
            [](Inspector& open, const element::ClickEvent&, Window&, app::context::Context<Inspector>& inner) {
              // Giving pick_depth a value is what turns picking on; 0 starts at the front-most
              // hitbox. The notify gets the panel drawn again, with the hint in place of the
              // button.
              open.pick_depth = 0.0f;
              inner.notify();
            }));
    (void)std::move(panel).child(std::move(pick));
  }

  if (!inspector.active_element_id) {
    (void)std::move(panel).child(panel_line("No element chosen."));
    return element::into_any(std::move(panel));
  }
  // Both references point into the inspector's active id, so nothing below may change the active
  // element while they are in use.
  const InspectorElementId& active = *inspector.active_element_id;
  const InspectorElementPath& path = *active.path;
  (void)std::move(panel)
              .child(panel_line(panel_path_text(path)))
              .child(panel_line(std::string(path.source_location.file.view()) + ":" +
                                std::to_string(path.source_location.line) + ":" +
                                std::to_string(path.source_location.column)))
              .child(panel_line("instance " + std::to_string(active.instance_id)));
  // The two lines appear only if the active element has handed over a state of this type. The
  // lambda reads the state and leaves it in place, so it goes back into the inspector on the early
  // return too.
  inspector.with_active_element_state<element::DivInspectorState>(
      window, [&](std::optional<element::DivInspectorState>& state, Window&) {
        if (!state || !state->base_style) return;
        char origin[64];
        std::snprintf(origin, sizeof origin, "at %g, %g", state->bounds.origin.x.value, state->bounds.origin.y.value);
        (void)std::move(panel)
                    .child(panel_line(std::string("bounds ") + panel_size_text(state->bounds.size) + " " + origin))
                    .child(panel_line("content " + panel_size_text(state->content_size)));
      });
  return element::into_any(std::move(panel));
}

Entity<Inspector> open_inspector(Window& window, App& app) {
  return open_inspector(window, app, std::make_unique<Inspector::RenderCallback>(&stock_panel));
}

Entity<Inspector> open_inspector(Window& window, App& app, std::unique_ptr<Inspector::RenderCallback> panel) {
  std::optional<Entity<Inspector>> entity;
  // An inspector already installed is reused, so its active element and states survive reopening;
  // the pick depth and the panel callback are replaced.
  if (const std::optional<AnyEntity>& installed = window.inspector()) entity = installed->downcast<Inspector>();
  if (!entity) entity = app.new_entity<Inspector>([](app::context::Context<Inspector>&) { return Inspector{}; });
  app.update_entity(*entity, [&](Inspector& inspector, app::context::Context<Inspector>& cx) {
    inspector.pick_depth = 0.0f;
    inspector.render_callback = std::move(panel);
    cx.notify();
  });
  // Installed after the update, so the window receives an inspector that is already picking and
  // has its callback.
  window.set_inspector(entity->any());
  return *std::move(entity);
}

}  // namespace zoda::inspector::panel
