// Fonts a person drops into "fonts/" of the home folder or a mod carries in its own "fonts/",
// the names of every font the text system knows, and the family the terminals draw with.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace mirvo_app::settings {

// What the settings need of the platform text system. The UI framework implements it.
class TextSystem {
 public:
  virtual ~TextSystem() = default;
  // Registers every font in these files (whole files) and forgets cached font lookups. The
  // error text carries its causes, each after ": ".
  virtual std::expected<void, std::string> add_fonts(std::vector<std::vector<uint8_t>> fonts) = 0;
  // The family names of every font known, system fonts and registered ones, sorted, no repeats.
  virtual std::vector<std::string> all_font_names() = 0;
};

// Grows after every registration of home fonts (a failed one too), so caches keyed on the fonts
// measure again.
extern std::atomic<uint64_t> FONTS_ADDED;

// Registers the font files (.ttf, .otf, .ttc, .otb in any letter case) of "fonts/" in the home folder
// and of "mods/<mod>/fonts/" that were not registered before, then notes the names of every
// font. Returns whether any new file was handed to the text system. A file is handed over at
// most once per process, even when its registration failed.
bool load_home_fonts(TextSystem& text_system);

// Replaces the known font names with these (compared without regard to letter case).
void note_fonts(const std::vector<std::string>& names);

// The configured terminal font when a font of that name is known (or no names were noted yet),
// else "JetBrains Mono". Names are compared in their full Unicode lower-case form.
std::string terminal_font();

// Back to no names noted and no files registered, as at start. For tests, which must leave the
// process as they found it.
void forget_fonts();

}  // namespace mirvo_app::settings
