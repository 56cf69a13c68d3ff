// A window's placement as the opaque bytes a platform hands out for a later restore: a small
// JSON object, {"bounds":{"x":..,"y":..,"width":..,"height":..},"display":"<uuid>","maximized":false},
// the bounds in logical pixels relative to the display's top-left corner. The bytes may come
// back from a file anyone could edit: reading checks every member.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zoda/base/error.h"
#include "zoda/base/geometry.h"

namespace zoda::platform::window_state {

struct Placement {
  Bounds<Pixels> bounds;
  std::optional<std::string> display;  // the display's UUID in hexadecimal, when it has one
  bool maximized = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};

std::vector<uint8_t> encode(const Placement& placement);
// The placement the bytes hold; an error naming what is wrong otherwise.
Result<Placement> decode(std::span<const uint8_t> bytes);

// `bounds` moved, and shrunk where it must be, to lie inside `area`.
Bounds<Pixels> clamp_onto(Bounds<Pixels> bounds, Bounds<Pixels> area);

}  // namespace zoda::platform::window_state
