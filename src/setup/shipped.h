// The files the setup window ships: the application icon ("icon.png", 1024 x 1024).
#pragma once

#include <span>
#include <string_view>

namespace mirvo_app::setup {

struct ShippedFile {
  std::string_view name;
  std::string_view bytes;
};
std::span<const ShippedFile> shipped_files();

}  // namespace mirvo_app::setup
