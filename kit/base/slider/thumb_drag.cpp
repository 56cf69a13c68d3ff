/*
 * Lets an element drag a slider thumb: the drag carries a `DragThumb`, and its moves write the
 * pointer position into the state. Nothing here ends the drag; the release is emitted by the mouse
 * up handlers of `Slider`.
 */
#include "kit/base/slider/thumb_drag_internal.h"

#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"

namespace dedo_rive::slider::thumb_drag {

namespace {

// What the window draws under the pointer while a thumb is dragged: nothing; the thumb itself
// follows the state.
struct ThumbDragPreview {
  zoda::AnyElement render(zoda::Window&, zoda::Context<ThumbDragPreview>&) {
    return zoda::element::into_any(zoda::element::Empty{});
  }
};

}  // namespace

void drag_thumb(zoda::Interactivity& record, const zoda::Entity<SliderState>& state, Axis axis, bool start) {
  const zoda::EntityId id = state.entity_id();
  record.on_drag(DragThumb{id, start}, [](const DragThumb&, Point<Pixels>, zoda::Window&, zoda::App& app) {
    return app.new_entity<ThumbDragPreview>([](zoda::Context<ThumbDragPreview>&) { return ThumbDragPreview{}; });
  });
  record.on_drag_move<DragThumb>([weak = state.downgrade(), id, axis](
                                     const zoda::element::interactivity::DragMoveEvent<DragThumb>& move,
                                     zoda::Window&, zoda::App& app) {
    // Drags of other sliders carry the same payload type, so the entity id tells them apart.
    if (move.dragged_value.state != id) return;
    // Read from the payload, not from this element's `start`: both thumbs of a range share one id.
    const bool dragged_start = move.dragged_value.start;
    const Point<Pixels> position = move.event.position;
    (void)weak.update(app, [&](SliderState& s, Context<SliderState>& cx) {
      s.update_value_by_position(axis, dragged_start, position, cx);
    });
  });
}

}  // namespace dedo_rive::slider::thumb_drag
