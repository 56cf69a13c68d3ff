/*
 * Holds the panels' lengths along the group's axis and decides how they change when panels come
 * and go, the container is resized or a handle is dragged. Lengths are kept twice: `sizes` has a
 * number for each panel, with `kUnsizedLength` standing in until layout has measured it, and a
 * panel record's own `size` may be unset. Both lists run in parallel and must be changed together.
 * The overloads returning bool do the work and answer whether a redraw is due; those taking a
 * context call them and notify on true.
 */
#include "kit/base/resizable/resizable_state.h"

#include <algorithm>
#include <cmath>

#include "zoda/base/error.h"

namespace dedo_rive::resizable {

namespace {

// Left to right, in 32-bit floats.
float resizable_sum(std::span<const float> values) {
  float sum = 0;
  for (float v : values) sum += v;
  return sum;
}

}  // namespace

float SizeRange::clamp(float length) const {
  const float hi = effective_max();
  if (!(length >= min)) return min;  // NaN too
  return length > hi ? hi : length;
}

float length_along(Axis axis, const Bounds<Pixels>& bounds) {
  return axis == Axis::Horizontal ? bounds.size.width.value : bounds.size.height.value;
}

float coordinate_along(Axis axis, zoda::Point<Pixels> point) {
  return axis == Axis::Horizontal ? point.x.value : point.y.value;
}

// Makes room by shrinking the present panels in proportion: with 200 and 200 in a container of
// 400, a new panel of 100 leaves room for 300, so they become 150 each.
bool ResizableState::insert_panel(std::optional<float> size, std::optional<size_t> index) {
  const float length = size.value_or(kUnsizedLength);
  if (!panels.empty()) {
    float container = container_length();
    // Keeps the division below from meeting zero or NaN, as before the container has been laid
    // out.
    if (!(container > 1.0f)) container = 1.0f;
    float room = container - length;
    if (!(room > 1.0f)) room = 1.0f;
    for (size_t i = 0; i < sizes.size(); ++i) {
      sizes[i] = room * (sizes[i] / container);
      if (i < panels.size()) panels[i].size = sizes[i];
    }
  }
  // No index appends, and one past the end is pulled back to it.
  const size_t at = std::min(index.value_or(sizes.size()), std::min(sizes.size(), panels.size()));
  panels.insert(panels.begin() + static_cast<std::ptrdiff_t>(at), ResizablePanelState{size, {}, {}});
  sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(at), length);
  return true;
}

void ResizableState::insert_panel(std::optional<float> size, std::optional<size_t> index, Context<ResizableState>& cx) {
  if (insert_panel(size, index)) cx.notify();
}

// Handle h needs a panel h + 1: with three panels handles 0 and 1 can go on, while a drag on
// handle 2 is dropped. No event is emitted here.
bool ResizableState::end_orphaned_drag() {
  if (!resizing || *resizing + 1 < sizes.size()) return false;
  resizing.reset();
  return true;
}

bool ResizableState::sync_panels_count(Axis new_axis, size_t count) {
  const bool axis_changed = std::exchange(axis, new_axis) != new_axis;
  if (count > panels.size()) {
    // New panels join at the end with the placeholder length, which `record_panel_layout` replaces
    // once they are laid out.
    panels.resize(count);
    sizes.resize(count, kUnsizedLength);
  } else if (count < panels.size()) {
    panels.resize(count);
    sizes.resize(count);
    (void)end_orphaned_drag();
  } else {
    return axis_changed && adjust_to_container_size();
  }
  (void)adjust_to_container_size();
  // A changed count is reported even when the refit did nothing, for instance because a panel has
  // no length yet.
  return true;
}

void ResizableState::sync_panels_count(Axis new_axis, size_t count, Context<ResizableState>& cx) {
  if (sync_panels_count(new_axis, count)) cx.notify();
}

// Scales all lengths by one factor to fill the container: 100 and 200 in a container of 600 become
// 200 and 400. Size ranges aren't consulted here. Nothing is touched while the container or the
// sum isn't positive and finite, or while a panel's size is unset.
bool ResizableState::adjust_to_container_size() {
  const float container = container_length();
  if (!(container > 0.0f) || !std::isfinite(container)) return false;
  if (std::any_of(panels.begin(), panels.end(), [](const ResizablePanelState& p) { return !p.size; })) return false;
  const float sum = resizable_sum(sizes);
  if (!(sum > 0.0f) || !std::isfinite(sum)) return false;
  bool changed = false;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const float fitted = container * (sizes[i] / sum);
    changed |= fitted != sizes[i];
    sizes[i] = fitted;
    if (i < panels.size()) panels[i].size = fitted;
  }
  return changed;
}

void ResizableState::adjust_to_container_size(Context<ResizableState>& cx) {
  if (adjust_to_container_size()) cx.notify();
}

bool ResizableState::resize_panel_at_handle(size_t handle, float requested) {
  const size_t count = sizes.size();
  if (handle + 1 >= count) return false;  // no panel after the handle
  if (panels.size() != count) zoda::fatal("resizable panels and sizes differ in length");

  // The arithmetic starts from the held lengths, not from the laid-out ones that the next loop
  // writes into `sizes`.
  std::vector<float> next = sizes;
  for (size_t i = 0; i < count; ++i) sizes[i] = length_along(axis, panels[i].bounds);
  // NaN has to stop here, since `clamp` would turn it into the minimum and collapse the panel.
  if (requested == next[handle] || std::isnan(requested)) return false;

  const SizeRange range = panels[handle].size_range;
  const float clamped = range.clamp(requested);
  const float before = next[handle];
  next[handle] = clamped;

  if (requested > before) {
    // The growth comes from the later panels, nearest first, each down to its minimum.
    float growth = clamped - before;
    // With 200, 150 and 250, minimums of 100 and handle 0 asked for 300, the second panel gives
    // its spare 50 and the third the other 50: 300, 100, 200. A panel already below its minimum
    // gives nothing.
    for (size_t i = handle + 1; i < count && growth > 0.0f; ++i) {
      const float spare = std::max(next[i] - panels[i].size_range.min, 0.0f);
      const float given = std::min(growth, spare);
      next[i] -= given;
      growth -= given;
    }
  } else {
    // What the panel's minimum refused comes from the earlier panels, nearest first; the panel
    // after the handle gets what was freed.
    float refused = clamped - requested;
    // With three panels of 200, minimums of 100 and handle 1 asked for 50, the middle one stops at
    // 100 and refuses 50. The first gives that 50 and the last gains 150: 150, 100, 350.
    for (size_t i = handle; i-- > 0 && refused > 0.0f;) {
      const float spare = std::max(next[i] - panels[i].size_range.min, 0.0f);
      const float given = std::min(refused, spare);
      next[i] -= given;
      refused -= given;
    }
    next[handle + 1] += (before - requested) - refused;
  }

  const float container = container_length();
  const float total = resizable_sum(next);
  // Growth the later panels couldn't cover is taken back from the dragged panel: 200, 150 and 250
  // asked for 500 reach 500, 100 and 100, which is 100 over 600, so the first ends at 400.
  if (total > container) next[handle] = std::max(next[handle] - (total - container), range.min);

  for (size_t i = 0; i < count; ++i) panels[i].size = next[i];
  sizes = std::move(next);
  return true;
}

void ResizableState::resize_panel_at_handle(size_t handle, float requested, Context<ResizableState>& cx) {
  if (resize_panel_at_handle(handle, requested)) cx.notify();
}

// Bounds and range are stored each time, but the length only while it is the placeholder, so a
// layout pass can't overwrite a length set by a drag.
bool ResizableState::record_panel_layout(size_t index, const Bounds<Pixels>& panel_bounds, SizeRange range) {
  if (index >= panels.size() || index >= sizes.size()) zoda::fatal("resizable panel index out of range");
  ResizablePanelState& panel = panels[index];
  panel.bounds = panel_bounds;
  panel.size_range = range;
  if (sizes[index] != kUnsizedLength) return false;
  const float measured = length_along(axis, panel_bounds);
  sizes[index] = measured;
  panel.size = measured;
  return measured != kUnsizedLength;
}

// Tells callers whether `record_panel_layout` can be skipped. A panel still at the placeholder
// length answers false, so that its measurement gets recorded.
bool ResizableState::holds_panel_layout(size_t index, const Bounds<Pixels>& panel_bounds, SizeRange range) const {
  if (index >= panels.size() || index >= sizes.size()) return false;
  const ResizablePanelState& panel = panels[index];
  return panel.bounds == panel_bounds && panel.size_range == range && sizes[index] != kUnsizedLength;
}

bool ResizableState::sync_split(std::span<const uint64_t> previous, std::span<const uint64_t> current,
                                std::span<const std::optional<float>> stored, Axis new_axis) {
  bool changed = false;
  // Follows the edits made to the state, so that positions in it can be compared with `current`.
  std::vector<uint64_t> working(previous.begin(), previous.end());

  // Children that are gone, from the last: their records go and the rest refit.
  for (size_t i = previous.size(); i-- > 0;) {
    if (std::find(current.begin(), current.end(), previous[i]) != current.end()) continue;
    if (i < sizes.size()) {
      sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < panels.size()) panels.erase(panels.begin() + static_cast<std::ptrdiff_t>(i));
      // Keeps the drag on the same panel: with handle 2 dragged, losing panel 0 makes it handle 1.
      if (resizing && *resizing > i) --*resizing;
      (void)end_orphaned_drag();
      (void)adjust_to_container_size();
      changed = true;
    }
    working.erase(working.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // New children, at their positions, with their stored sizes.
  for (size_t j = 0; j < current.size(); ++j) {
    // Only positions are compared, so a moved child is inserted like a new one: from {1, 2} to {2,
    // 1} the list passes through {2, 1, 2}, and `sync_panels_count` below cuts the surplus.
    if (j < working.size() && working[j] == current[j]) continue;
    const std::optional<float> size = j < stored.size() ? stored[j] : std::nullopt;
    changed |= insert_panel(size, std::min(sizes.size(), j));
    working.insert(working.begin() + static_cast<std::ptrdiff_t>(std::min(j, working.size())), current[j]);
  }

  changed |= sync_panels_count(new_axis, current.size());

  // The stored sizes, scaled to the container when all of them are known.
  std::vector<std::optional<float>> applied(stored.begin(), stored.end());
  const float container = container_length();
  const bool all_known = stored.size() >= current.size() &&
                         std::all_of(stored.begin(), stored.end(), [](const std::optional<float>& s) { return s; });
  // Stored sizes act as proportions here: 1 and 3 in a container of 400 become 100 and 300. If one
  // is unknown, they are applied unscaled.
  if (container > 0.0f && all_known) {
    float sum = 0;
    for (const std::optional<float>& s : stored) sum += *s;
    if (sum > 0.0f)
      for (std::optional<float>& s : applied) *s *= container / sum;
  }
  for (size_t i = 0; i < applied.size(); ++i) {
    if (i < panels.size()) {
      changed |= panels[i].size != applied[i];
      // An unknown stored size clears the panel's own, while `sizes` keeps its number;
      // proportional refits then wait until the panel has a size again.
      panels[i].size = applied[i];
    }
    if (applied[i] && i < sizes.size()) {
      changed |= sizes[i] != *applied[i];
      sizes[i] = *applied[i];
    }
  }
  return changed;
}

void ResizableState::sync_split(std::span<const uint64_t> previous, std::span<const uint64_t> current,
                                std::span<const std::optional<float>> stored, Axis new_axis,
                                Context<ResizableState>& cx) {
  if (sync_split(previous, current, stored, new_axis)) cx.notify();
}

}  // namespace dedo_rive::resizable
