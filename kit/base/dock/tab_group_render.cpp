/*
 * Builds the element tree of one tab group for a frame, and supplies the pieces a skin inherits
 * when it overrides nothing. Rendering takes one context snapshot and hands it to each skin call,
 * so tab bar, content and indicator agree on panels and flags. The skin returns bare containers;
 * the group then sets their layout, focus tracking and drop handlers and nests them: tab bar
 * first, content below it. The drop handlers run after the render and reach the group through its
 * weak handle.
 */
#include <utility>

#include "kit/base/dock/tab_group.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/window.h"

namespace dedo_rive::dock::tab_group {

StatefulDiv TabGroupRenderer::frame(const TabGroupContext&, Window&, App&) { return zoda::div().id("tab-group"); }

StatefulDiv TabGroupRenderer::content_frame(const TabGroupContext&, Window&, App&) {
  return zoda::div().id("tab-group-content");
}

AnyElement TabGroupRenderer::render_active_panel(zoda::AnyView view, const TabGroupContext&, Window&, App&) {
  return zoda::element::into_any_element(std::move(view));
}

std::optional<AnyElement> TabGroupRenderer::render_drop_indicator(const DropIndicator&, Window&, App&) {
  return std::nullopt;
}

std::optional<AnyElement> TabGroupRenderer::render_empty(const TabGroupContext&, Window&, App&) { return std::nullopt; }

// The bar is pushed as a child unconditionally, so a skin without one still has to return an
// element.
AnyElement BareTabGroup::render_tab_bar(const TabGroupContext&, Window&, App&) {
  return zoda::element::into_any_element(zoda::element::Empty{});
}

AnyElement TabGroup::render(Window& window, Context<TabGroup>& cx) {
  App& app = cx.app();
  const TabGroupContext context = this->context(app);
  // This copy keeps the skin alive until the render ends, even if `renderer` is exchanged during
  // one of the skin calls, which get a mutable `App`.
  const std::shared_ptr<TabGroupRenderer> skin = renderer;
  const zoda::FocusHandle focused = focus_handle(app);

  StatefulDiv outer = skin->frame(context, window, app);
  {
    // Set after the skin has built its frame, so these values win over the skin's for the same
    // properties, while its other styling stays.
    zoda::StyleRefinement& s = outer.style();
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    s.size.width = zoda::Length::fraction(1.0f);
    s.size.height = zoda::Length::fraction(1.0f);
    s.overflow.x = zoda::style::Overflow::Hidden;
    s.overflow.y = zoda::style::Overflow::Hidden;
  }
  // The builders change the element in place.
  (void)std::move(outer).track_focus(focused);
  outer.children_list().push_back(skin->render_tab_bar(context, window, app));

  StatefulDiv content = skin->content_frame(context, window, app);
  {
    zoda::StyleRefinement& s = content.style();
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    // A flex item's automatic minimum is its content's height, which would let a tall panel push
    // past the group. With zero, a group 300 px high with a 30 px bar gives the content 270 px,
    // and a 500 px panel is clipped.
    s.min_size.height = zoda::Length(zoda::px(0));
    s.overflow.x = zoda::style::Overflow::Hidden;
    s.overflow.y = zoda::style::Overflow::Hidden;
    // A collapsed group's content claims no spare height.
    if (!collapsed) {
      s.flex_grow = 1.0f;
      s.flex_shrink = 1.0f;
      s.flex_basis = zoda::Length(zoda::px(0));
    }
  }
  // Without these handlers the content ignores drags altogether. Tab drags and generic payloads
  // are told apart by type, hence two pairs. A tab dropped here names no index and is activated; a
  // generic drop names no zone, so the one stored by the last drag move counts.
  if (context.droppable) {
    const zoda::WeakEntity<TabGroup> weak = weak_self;
    (void)std::move(content)
                  .on_drag_move<DragPanel>([weak](const zoda::element::interactivity::DragMoveEvent<DragPanel>& event,
                                                  Window& w, App& a) {
                    (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& gcx) { g.on_panel_drag_move(event, w, gcx); });
                  })
                  .on_drop<DragPanel>([weak](const DragPanel& drag, Window&, App& a) {
                    (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& gcx) { g.drop_panel(drag, std::nullopt, true, gcx); });
                  })
                  .on_drag_move<AnyDrag>([weak](const zoda::element::interactivity::DragMoveEvent<AnyDrag>& event,
                                                Window& w, App& a) {
                    (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& gcx) { g.on_item_drag_move(event, w, gcx); });
                  })
                  .on_drop<AnyDrag>([weak](const AnyDrag& payload, Window&, App& a) {
                    (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& gcx) { g.drop_payload(payload, std::nullopt, gcx); });
                  });
  }
  // A group can hold panels and still have no active one, when none is visible; the skin's empty
  // view then stands in, or no child at all.
  if (context.active_panel) {
    content.children_list().push_back(skin->render_active_panel((*context.active_panel)->view(), context, window, app));
  } else if (std::optional<AnyElement> empty = skin->render_empty(context, window, app)) {
    content.children_list().push_back(std::move(*empty));
  }
  // Reads the snapshot, not the member: its zone is cleared when no drag is active, so a zone left
  // from an earlier drag draws nothing. Pushed last, the indicator paints over the panel.
  if (context.indicator.zone) {
    if (std::optional<AnyElement> drawn = skin->render_drop_indicator(context.indicator, window, app))
      content.children_list().push_back(std::move(*drawn));
  }
  outer.children_list().push_back(zoda::element::into_any_element(std::move(content)));
  return zoda::element::into_any_element(std::move(outer));
}

}  // namespace dedo_rive::dock::tab_group
