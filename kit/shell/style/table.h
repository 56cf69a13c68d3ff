// The styles a script names without an argument: the kit's seven, then the framework's reflected
// methods, each by a 16-bit index fixed for the life of the process; after them the nine
// font-weight names, which have an index but no entry. Built once, on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zoda::style {
struct StyleRefinement;
}

namespace rizi_vivuz::style {

inline constexpr size_t FONT_WEIGHT_NAME_COUNT = 9;

// The number of table entries (kit and framework methods; the font weights come after).
size_t nullary_entry_count();
// The entry or font-weight index of a name; none for anything else (parameter styles included).
std::optional<uint16_t> nullary_index(std::string_view name);
// Every indexed name with its index, sorted by name (bytes), ties by index.
const std::vector<std::pair<std::string_view, uint16_t>>& nullary_styles();
// The table name of an index; none past the font weights.
std::optional<std::string_view> nullary_name(uint16_t index);
// Applies an entry or a font weight; a larger index changes nothing.
void apply_nullary(uint16_t index, zoda::style::StyleRefinement& style);

// Every style name: entries, font weights and parameter styles, sorted and without repeats.
const std::vector<std::string_view>& known_names();
// The one-line text of a parameter style or font weight, or the entry's own documentation.
std::optional<std::string_view> documentation(std::string_view name);
// The nearest known name within max(2, characters / 3) edits, the first in sorted order among
// equals; none when nothing is that close.
std::optional<std::string_view> suggest(std::string_view name);

}  // namespace rizi_vivuz::style
