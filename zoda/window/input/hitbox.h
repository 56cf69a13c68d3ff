// Mouse-sensitive rectangles of a frame. Elements insert them while they prepaint, in paint
// order, so a later hitbox lies in front of an earlier one; after the frame swap the rendered
// frame's list is what the pointer is tested against.
#pragma once

#include <cstdint>

#include "zoda/base/geometry.h"
#include "zoda/platform/values.h"
#include "zoda/scene/scene.h"
#include "zoda/base/small_vec.h"

namespace zoda::window {
class Window;
}

namespace zoda::window::hitbox {

// Never reused within a window: the counter only grows, and a hitbox replayed into a later frame
// keeps its id.
using HitboxId = uint64_t;

// How a hitbox treats the hitboxes behind it.
enum class HitboxMode : uint8_t {
  PassThrough = 0,        // hit and hovered; those behind are still tested
  Block = 1,              // hit; nothing behind it is hit
  BlockExceptScroll = 2,  // hit; those behind are still listed (they scroll) but not hovered
};

// How the user last gave input. After a key press hover effects hide until the pointer moves or
// presses again.
enum class InputModality : uint8_t { Mouse = 0, Keyboard = 1, Touch = 2 };

struct Hitbox {
  HitboxId id = 0;
  Bounds<Pixels> bounds;  // window coordinates, unclipped
  scene::ContentMask<Pixels> content_mask;
  HitboxMode mode = HitboxMode::PassThrough;

  // The window's hover override, or (unless the last input was a key) among the hovered
  // hitboxes of the pointer's last hit test.
  bool is_hovered(const Window& window) const;
  // The same for elements that keep their hover while the user types.
  bool is_hovered_ignoring_keyboard(const Window& window) const;
  // Whether the pointer at `point` would hover it in the rendered frame; neither the override
  // nor typing counts, and the pointer's own hit test stays as it is.
  bool is_hovered_at(Window& window, Point<Pixels> point) const;
  // Under the pointer, hovered or only listed (behind a hitbox that blocks all but scrolling).
  bool should_handle_scroll(const Window& window) const;
};

// The hitboxes under a point, front-most first; the leading `hovered_count` count as hovered.
struct HitTest {
  small_vec::SmallVec<HitboxId, 8> ids;
  size_t hovered_count = 0;

  bool is_hovered(HitboxId id) const;
  bool contains(HitboxId id) const;
  friend bool operator==(const HitTest& a, const HitTest& b);
};

// Whether scroll events reach the hitbox `id`: it is anywhere under the pointer.
bool should_handle_scroll(HitboxId id, const Window& window);

// The title-bar areas an undecorated window's own drawing declares to the platform.
using platform::WindowControlArea;

// The hitboxes of a frame under `point`: a hitbox is hit inside its bounds clipped to its content
// mask, left and top edges inside, right and bottom edges outside.
HitTest hit_test(std::span<const Hitbox> hitboxes, Point<Pixels> point);
// Every hitbox under `point`, front-most first, those behind a blocking one too (the inspector
// picks any element under the pointer).
small_vec::SmallVec<HitboxId, 8> all_under(std::span<const Hitbox> hitboxes, Point<Pixels> point);

}  // namespace zoda::window::hitbox

namespace zoda::window {
using hitbox::Hitbox;
using hitbox::HitboxId;
using hitbox::HitboxMode;
using hitbox::HitTest;
using hitbox::InputModality;
using hitbox::should_handle_scroll;
using hitbox::WindowControlArea;
}  // namespace zoda::window

namespace zoda {
using window::Hitbox;
using window::HitboxId;
using window::HitboxMode;
using window::HitTest;
}  // namespace zoda
