// The stored changelog ("changelog.md"), compiled into the library.
#pragma once

#include <span>
#include <string_view>

namespace mirvo_app::update_notes {

struct ShippedFile {
  std::string_view name;
  std::string_view bytes;
};
std::span<const ShippedFile> shipped_changelog();

}  // namespace mirvo_app::update_notes
