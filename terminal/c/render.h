// The render-state handles of the C interface: the snapshot, and the row iterators and
// row-cells cursors aimed at it. Internal to the library.
#pragma once

#include <cstdint>

#include "dededoz/render.h"
#include "terminal/lib/allocator.h"
#include "terminal/screen/render.h"

namespace terminal::c {

// An iterator or cells cursor aimed at a render state. Aimed walkers are linked into their
// state, which un-aims them when it updates or is freed, so none reads rows that are gone.
struct RenderAim {
  dededoz_render_state owner = nullptr;
  RenderAim* prev = nullptr;
  RenderAim* next = nullptr;

  void aim(dededoz_render_state state);
  void unaim();
};

}  // namespace terminal::c

struct dededoz_render_state_impl {
  terminal::lib::Allocator alloc;
  terminal::render::RenderState state;
  terminal::c::RenderAim* aimed = nullptr;  // first of the walkers aimed here

  explicit dededoz_render_state_impl(terminal::lib::Allocator a) : alloc(a), state(a) {}
  void unaim_all() {
    while (aimed) aimed->unaim();
  }
};

struct dededoz_render_state_row_iterator_impl {
  terminal::lib::Allocator alloc;
  terminal::c::RenderAim aim;
  int64_t index = -1;
  uint32_t count = 0;
};

struct dededoz_render_state_row_cells_impl {
  terminal::lib::Allocator alloc;
  terminal::c::RenderAim aim;
  uint32_t row = 0;
  int64_t index = -1;
  uint32_t count = 0;
  terminal::render::RowSelection selection;
};
