// `ResizableState`: the sizes of a resizable panel group's panels and the geometry they were last
// laid out with, kept in an entity so that they outlive the group component, which is rebuilt
// every frame (kit/base/resizable/panel.h). Its operations keep `panels` and `sizes` equally long.
//
//   zoda::Entity<ResizableState> sizes = app.new_entity<ResizableState>(
//       [](Context<ResizableState>&) { return ResizableState{}; });
//   ResizablePanelGroup("editor-split").with_state(sizes).child(tree).child(editor);
//
// Every operation comes in two forms: one with the entity's context, which notifies the entity
// when it changed anything, and one without, which answers whether it did. A drag that ends emits
// `ResizablePanelEvent`. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "zoda/app/context.h"
#include "zoda/base/geometry.h"

namespace dedo_rive::resizable {

using zoda::Bounds;
using zoda::Context;
using zoda::Pixels;

// Horizontal: panels side by side, lengths are widths. Vertical: one above the other, heights.
enum class Axis : uint8_t { Horizontal, Vertical };

// The lengths a panel may take along its group's axis. A minimum above the maximum counts as
// [minimum, minimum].
struct SizeRange {
  float min = 0;
  float max = 0;

  // What a panel has unless it says otherwise: at least 100 px, no maximum to speak of.
  static constexpr SizeRange panel_default() { return {100.0f, std::numeric_limits<float>::max()}; }
  // The maximum actually used: never below the minimum.
  constexpr float effective_max() const { return min > max ? min : max; }
  // `length` within the range (the minimum for NaN).
  float clamp(float length) const;
  friend constexpr bool operator==(const SizeRange&, const SizeRange&) = default;
};

// Emitted when a handle drag ends. Carries nothing: the sizes are in the state.
struct ResizablePanelEvent {
  friend constexpr bool operator==(const ResizablePanelEvent&, const ResizablePanelEvent&) = default;
};

// What the state keeps for one panel. A record made without data has no size, the range 0 to 0
// and zero bounds; the panel's prepaint fills range and bounds in before any drag reads them.
struct ResizablePanelState {
  std::optional<float> size;
  SizeRange size_range;
  Bounds<Pixels> bounds;
  friend bool operator==(const ResizablePanelState&, const ResizablePanelState&) = default;
};

// The length of `bounds` along `axis`, and the coordinate of a point or origin along it.
float length_along(Axis axis, const Bounds<Pixels>& bounds);
float coordinate_along(Axis axis, zoda::Point<Pixels> point);

class ResizableState : public zoda::EventEmitter<ResizablePanelEvent> {
 public:
  // The length a panel is given when added without one; a stored size of exactly this is
  // replaced by the panel's measured length at its next prepaint.
  static constexpr float kUnsizedLength = 100.0f;

  // The handle being dragged (handle h lies between panel h and panel h + 1), set while a drag
  // lasts.
  std::optional<size_t> resizing;
  std::vector<ResizablePanelState> panels;
  // The lengths the panels are laid out with, one per panel.
  std::vector<float> sizes;
  // The group container's bounds at its last prepaint.
  Bounds<Pixels> bounds;
  Axis axis = Axis::Horizontal;

  // The container's length along the axis.
  float container_length() const { return length_along(axis, bounds); }

  // Adds a panel `size` long (100 when none) at `index` (appended when none or past the end).
  // Existing panels give up room in proportion: each becomes (container − size) × its share
  // of the container, with a container counted as at least 1 px and the room as at least 1 px.
  bool insert_panel(std::optional<float> size, std::optional<size_t> index);
  void insert_panel(std::optional<float> size, std::optional<size_t> index, Context<ResizableState>& cx);

  // Stores the axis and grows (panels of 100 without a size) or truncates the lists to `count`,
  // then fits them to the container; with the count unchanged, fits only when the axis changed.
  // A drag whose handle no longer has a panel after it ends here, without an event.
  bool sync_panels_count(Axis axis, size_t count);
  void sync_panels_count(Axis axis, size_t count, Context<ResizableState>& cx);

  // Scales every size by container ÷ sum. Nothing while the container has no length, a panel has
  // no size or the sum is not a positive finite number.
  bool adjust_to_container_size();
  void adjust_to_container_size(Context<ResizableState>& cx);

  // Handle `handle` dragged so that the panel before it is `requested` long: the sizes become
  // the measured ones; a different request, clamped to the panel's range, takes growth from the
  // later panels in order (each down to its minimum), and a shrink the range refused from the
  // earlier panels backwards, the panel after the handle getting what was freed; a sum beyond
  // the container is trimmed from the panel itself (not below its minimum). Answers whether the
  // sizes were recomputed (the request differed and was a number).
  bool resize_panel_at_handle(size_t handle, float requested);
  void resize_panel_at_handle(size_t handle, float requested, Context<ResizableState>& cx);

  // Follows a split whose children were `previous` the last time and are `current` now (ids that
  // are unique within each list), `stored` being the split's own optional sizes: records of
  // removed children go (from the end), new children are inserted at their positions with their
  // stored size, the count and the axis are matched, and the stored sizes (scaled to the
  // container when every child has one and their sum is positive) replace the panels' sizes.
  bool sync_split(std::span<const uint64_t> previous, std::span<const uint64_t> current,
                  std::span<const std::optional<float>> stored, Axis axis);
  void sync_split(std::span<const uint64_t> previous, std::span<const uint64_t> current,
                  std::span<const std::optional<float>> stored, Axis axis, Context<ResizableState>& cx);

  // The panel's prepaint: records its bounds and range; a size of exactly 100 for it becomes its
  // measured length. Answers whether a size changed. Fatal for an index past the records.
  bool record_panel_layout(size_t index, const Bounds<Pixels>& bounds, SizeRange range);
  // Whether recording that layout would change nothing: most frames lay a panel out as before.
  bool holds_panel_layout(size_t index, const Bounds<Pixels>& bounds, SizeRange range) const;

  // Ends the drag if its handle has no panel after it any more; answers whether it did.
  bool end_orphaned_drag();
};

}  // namespace dedo_rive::resizable

namespace dedo_rive {
using resizable::ResizablePanelEvent;
using resizable::ResizableState;
}  // namespace dedo_rive
