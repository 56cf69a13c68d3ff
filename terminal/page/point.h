#pragma once
// A position counted in one of the four coordinate spaces of a page list. Cheap to make,
// meaningful only until the list changes; pins are the lasting form.
#include <cstdint>

namespace terminal::point {

enum class Tag : uint8_t {
  active = 0,    // row 0 is the first row of the active area
  viewport = 1,  // row 0 is the first row shown
  screen = 2,    // row 0 is the first row of the list
  history = 3,   // row 0 is the first row of the list (history is what lies above the active area)
};

struct Coordinate {
  uint16_t x = 0;
  uint32_t y = 0;
  bool operator==(const Coordinate&) const = default;
};

struct Point {
  Tag tag = Tag::active;
  Coordinate coord;

  static constexpr Point active(uint16_t x, uint32_t y) { return {Tag::active, {x, y}}; }
  static constexpr Point viewport(uint16_t x, uint32_t y) { return {Tag::viewport, {x, y}}; }
  static constexpr Point screen(uint16_t x, uint32_t y) { return {Tag::screen, {x, y}}; }
  static constexpr Point history(uint16_t x, uint32_t y) { return {Tag::history, {x, y}}; }
  bool operator==(const Point&) const = default;
};

}  // namespace terminal::point
