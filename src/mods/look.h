// The look as mods see it: the kit's colour tokens made from the current theme, so that kit
// components inside mods follow the person's theme, the font family names mods may choose from,
// and the themes they may offer.
#pragma once

#include <string>
#include <vector>

#include "src/settings/color.h"
#include "support/json.h"
#include "zoda/fwd.h"

namespace mirvo_app::mods {

// The kit's 18 colour tokens and its appearance from the current settings; when the colours do
// not make tokens (a name missing, a text that is no colour) the kit keeps its old ones and a
// warning says why.
void apply_theme(zoda::App& app);
// The 18 tokens as the kit reads them: each kit token valued by the colour its name maps to
// (the empty text when the colours have no such name).
support::json::Value kit_token_object(const settings::ColorMap& colors);

// Records the text system's font family names for fonts().
void note_fonts(zoda::App& app);
// The same from a list of names: those beginning with "." dropped, sorted, each once.
void note_font_names(std::vector<std::string> names);
// What fonts() answers: empty until names are noted.
std::vector<std::string> noted_fonts();
void forget_noted_fonts();

// Every usable theme as {light, name, colors}, colours in ascending key order.
support::json::Value theme_list();

}  // namespace mirvo_app::mods
