// The selection-gesture handles of the C interface: a gesture, and an event with the fields
// the caller set on it. Internal to the library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "dededoz/selection_gesture.h"
#include "terminal/lib/allocator.h"
#include "terminal/screen/selection_gesture.h"

struct dededoz_selection_gesture_impl {
  terminal::lib::Allocator alloc;
  terminal::SelectionGesture gesture;
};

struct dededoz_selection_gesture_event_impl {
  terminal::lib::Allocator alloc;
  uint32_t kind = 0;
  std::optional<dededoz_grid_ref> cell;
  double x = 0;
  double y = 0;
  double max_distance = 0;
  std::optional<uint64_t> time;
  uint64_t interval = 0;
  // A copy of the caller's word boundaries; none: the default list.
  std::optional<std::span<uint32_t>> boundaries;
  std::array<terminal::SelectionGesture::Granularity, 3> granularity{
      terminal::SelectionGesture::Granularity::cell, terminal::SelectionGesture::Granularity::word,
      terminal::SelectionGesture::Granularity::line};
  bool rectangle = false;
  std::optional<terminal::SelectionGesture::Geometry> geometry;
  std::optional<terminal::point::Coordinate> viewport_cell;
};
