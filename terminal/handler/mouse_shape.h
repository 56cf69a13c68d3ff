// The pointer shapes a program may ask for with OSC 22, by their CSS and X cursor names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal::mouse {

enum class Shape : uint8_t {
  default_, context_menu, help, pointer, progress, wait, cell, crosshair, text, vertical_text, alias, copy,
  move, no_drop, not_allowed, grab, grabbing, all_scroll, col_resize, row_resize, n_resize, e_resize, s_resize,
  w_resize, ne_resize, nw_resize, se_resize, sw_resize, ew_resize, ns_resize, nesw_resize, nwse_resize, zoom_in,
  zoom_out,
};

// The shape of a name, matched exactly ("pointer" and "hand" are the same shape); none for an
// unknown name.
std::optional<Shape> fromString(std::string_view name);

}  // namespace terminal::mouse
