// The files the window ships: the three layouts and the win98 preview, in that order.
#pragma once

#include <span>
#include <string_view>

namespace mirvo_app::window {

struct ShippedFile {
  std::string_view name;
  std::string_view bytes;
};
std::span<const ShippedFile> shipped_files();

}  // namespace mirvo_app::window
