// Kitty image placements: ordinary ones from the library, placeholder ones found on screen.
#include "src/vt/vt.h"

namespace mirvo_app::vt {

const std::array<char32_t, kitty_placeholder_diacritic_count> KITTY_PLACEHOLDER_DIACRITICS{};

std::optional<uint32_t> kitty_placeholder_diacritic_index(char32_t) { return std::nullopt; }

std::vector<PlacedImage> Vt::placements() { return {}; }

std::optional<Vt::Bgra> Vt::image_bgra(uint32_t, ImageRect) const { return std::nullopt; }

}  // namespace mirvo_app::vt
