/*
 * Runs a container through layout, prepaint and paint by handing walks over its children to the
 * interactivity record, which calls them back with the computed style. Layout collects the
 * children's layout ids in the frame state, and prepaint reads their bounds through those ids
 * before it prepaints the children. Paint then draws the children and relies on prepaint having
 * reached them. The image cache provider is asked again in each of the three phases, and its
 * answer is in force while the children are walked.
 */
#include "zoda/elements/div_element.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/element/family_hooks.h"
#include "zoda/window/window.h"
#include "zoda/window/a11y.h"

namespace zoda::element::div_element {

std::optional<drawable::A11yRole> Div::a11y_role() const {
  return family_hooks::container_a11y_role(interactivity_->role);
}

// The builder is good for one run: it is moved out and the slot cleared before the call, so a
// second call finds nothing and adds no children.
void Div::a11y_synthetic_children(PrepaintState&, drawable::A11yChildSink& sink) {
  if (!interactivity_->a11y_synthetic_children) return;
  auto build = std::move(*interactivity_->a11y_synthetic_children);
  interactivity_->a11y_synthetic_children.reset();
  build(sink);
}

std::optional<img::AnyImageCache> Div::provided_image_cache(Window& window, App& app) {
  if (!image_cache_) return std::nullopt;
  return (*image_cache_)(window, app);
}

std::pair<LayoutId, DivFrameState> Div::request_layout(const GlobalElementId* global_id,
                                                       const InspectorElementId* inspector_id, Window& window,
                                                       App& app) {
  DivFrameState frame;
  // Fills `frame` by reference while the interactivity record lays out the box. If the record does
  // not run it, the id list stays empty, which prepaint accepts.
  auto layout_children = [&](const style::Style& style, Window& w, App& a) {
    return w.with_text_style(style.text_style(), [&](Window& w) {
      frame.child_layout_ids.reserve(children_.size());
      // The children come first because the container's own request takes their ids.
      for (AnyElement& child : children_) frame.child_layout_ids.push_back(child.request_layout(w, a));
      return w.request_layout(style, frame.child_layout_ids, a);
    });
  };
  // The cache must already be in force here, as image elements start their loads during layout.
  LayoutId id = window.with_image_cache(provided_image_cache(window, app), [&](Window& w) {
    return interactivity_->request_layout(global_id, inspector_id, w, app, layout_children);
  });
  return {id, std::move(frame)};
}

std::optional<Hitbox> Div::prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                    Bounds<Pixels> bounds, DivFrameState& frame, Window& window, App& app) {
  std::optional<img::AnyImageCache> image_cache = provided_image_cache(window, app);
  if (const std::optional<ScrollAnchor>& anchor = interactivity_->scroll_anchor) {
    // Subtracting the element offset removes the scrolling of the ancestors: an origin at y 30
    // under an offset of -70 is stored as 100, the place in the unscrolled content.
    Point<Pixels> base = window.element_offset();
    *anchor->last_origin->borrow_mut() = {Pixels(bounds.origin.x.value - base.x.value),
                                          Pixels(bounds.origin.y.value - base.y.value)};
  }

  // The children's union extent, wherever it starts. Only scrolling, a scroll handle, a prepaint
  // listener and the inspector read it or the children's bounds: other elements skip the walk.
  Size<Pixels> content_size = bounds.size;
  std::vector<Bounds<Pixels>> listener_bounds;
  const std::optional<ScrollHandle>& handle = interactivity_->tracked_scroll_handle;
  bool measures_children = handle || prepaint_listener_ || interactivity_->scroll_offset || inspector_id;
  // Without children the content size stays the element's own size.
  if (measures_children && !frame.child_layout_ids.empty()) {
    constexpr float kFar = std::numeric_limits<float>::max();
    float min_x = kFar, min_y = kFar, max_x = 0, max_y = 0;
    std::vector<Bounds<Pixels>> handle_bounds;
    std::vector<Bounds<Pixels>>* collected = handle ? &handle_bounds : prepaint_listener_ ? &listener_bounds : nullptr;
    if (collected) collected->reserve(frame.child_layout_ids.size());
    for (LayoutId id : frame.child_layout_ids) {
      Bounds<Pixels> child = window.layout_bounds(id);
      min_x = std::min(min_x, child.origin.x.value);
      min_y = std::min(min_y, child.origin.y.value);
      max_x = std::max(max_x, child.origin.x.value + child.size.width.value);
      max_y = std::max(max_y, child.origin.y.value + child.size.height.value);
      if (collected) collected->push_back(child);
    }
    if (handle) handle->state()->borrow_mut()->child_bounds = std::move(handle_bounds);
    // Children reaching from y 20 to 50 and from 60 to 100 give a height of 80, not 100: the space
    // before the first child is not counted.
    content_size = {Pixels(max_x - min_x), Pixels(max_y - min_y)};
  }
  // Has to follow the update of `child_bounds` above, so that a pending request is served from
  // this frame's bounds. Each mutable borrow ends with its statement, so the two do not overlap.
  if (handle) scroll_handle::serve_scroll_to_child(*handle->state()->borrow_mut());

  return interactivity_->prepaint(
      global_id, inspector_id, bounds, content_size, window, app,
      [&](const style::Style& style, Point<Pixels> scroll_offset, const std::optional<Hitbox>&, Window& w, App& a) {
        // A hidden element neither prepaints its children nor calls the listener.
        if (style.display == style::Display::None) return;
        // The cache is moved out of the enclosing function, so this callback is meant for a single
        // run.
        w.with_image_cache(std::move(image_cache), [&](Window& w) {
          // The scroll offset applies to the children alone; the listener below runs after it has
          // been taken off again.
          w.with_element_offset(scroll_offset, [&](Window& w) { prepaint_children(w, a); });
        });
        if (prepaint_listener_) (*prepaint_listener_)(listener_bounds, w, a);
      });
}

void Div::prepaint_children(Window& window, App& app) {
  if (!prepaint_order_) {
    for (AnyElement& child : children_) (void)child.prepaint(window, app);
    return;
  }
  // Every child is prepainted once: the named ones first, the others after them in child
  // order, since painting a child that was never prepainted is fatal.
  SmallVec<size_t, 8> order = (*prepaint_order_)(window, app);
  std::vector<bool> done(children_.size(), false);
  for (size_t index : order) {
    // With three children and the order {2, 2, 7}, child 2 is prepainted here, the repeat and the
    // 7 are dropped, and the loop below adds 0 and 1.
    if (index >= children_.size() || done[index]) continue;
    done[index] = true;
    (void)children_[index].prepaint(window, app);
  }
  for (size_t index = 0; index < children_.size(); ++index)
    if (!done[index]) (void)children_[index].prepaint(window, app);
}

// Painting keeps child order even when `prepaint_order_` changed the order of prepaint, so later
// siblings are still drawn after earlier ones.
void Div::paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Bounds<Pixels> bounds,
                DivFrameState&, std::optional<Hitbox>& hitbox, Window& window, App& app) {
  window.with_image_cache(provided_image_cache(window, app), [&](Window& w) {
    interactivity_->paint(global_id, inspector_id, bounds, hitbox, w, app, [&](const style::Style&, Window& w, App& a) {
      for (AnyElement& child : children_) child.paint(w, a);
    });
  });
}

}  // namespace zoda::element::div_element
