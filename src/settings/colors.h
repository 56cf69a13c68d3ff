// The named colours of the interface, resolved from a theme's palette: surfaces, text, borders,
// accents, agent states and the sixteen terminal colours, then the overrides.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "src/settings/color.h"
#include "src/settings/theme.h"

namespace mirvo_app::settings {

// Every named colour of the palette as lower-case "#rrggbb" (a few fixed translucent ones as
// "#rrggbbaa"), then each override inserted over them as written.
ColorMap resolve(const Palette& palette, const ColorMap& overrides);

// Every usable theme with its colours (its own overrides, not the person's or the layout's):
// the presets in listing order, then the theme files in byte order of their names. A theme file
// that does not load is left out, as is one named after a preset.
std::vector<std::pair<std::string, ColorMap>> themes();

}  // namespace mirvo_app::settings
