/*
 * Gives styles without an argument a number, applies them by that number, and finds help text or a
 * near match for a name. All of it reads one constant table that the first call builds. A name
 * goes through a hash map to its index; an index leads back by position, first into the joined
 * method list, then into the font weights that continue the numbering. Parameter styles get no
 * index here, but take part in documentation and suggestions.
 */
#include "kit/shell/style/table.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "kit/base/styled_ext.h"
#include "kit/shell/style/param_style.h"
#include "zoda/style/style.h"
#include "zoda/style/styled_reflection.h"

namespace rizi_vivuz::style {

namespace {

struct FontWeightName {
  std::string_view name;
  float weight;
  std::string_view documentation;
};

// The position in this array is part of a weight's index: with 200 entries, font_thin would be 200
// and font_black 208. Reordering the rows renumbers them.
constexpr std::array<FontWeightName, FONT_WEIGHT_NAME_COUNT> FONT_WEIGHT_NAMES = {{
    {"font_thin", 100, "Sets the font weight to thin (100)."},
    {"font_extralight", 200, "Sets the font weight to extra light (200)."},
    {"font_light", 300, "Sets the font weight to light (300)."},
    {"font_normal", 400, "Sets the font weight to normal (400)."},
    {"font_medium", 500, "Sets the font weight to medium (500)."},
    {"font_semibold", 600, "Sets the font weight to semibold (600)."},
    {"font_bold", 700, "Sets the font weight to bold (700)."},
    {"font_extrabold", 800, "Sets the font weight to extra bold (800)."},
    {"font_black", 900, "Sets the font weight to black (900)."},
}};

struct StyleTable {
  // An index below the size of this list is a position in it, so the order must not change once
  // the index map is filled.
  std::vector<zoda::FunctionReflection> entries;
  std::unordered_map<std::string_view, uint16_t> index;
  // Holds parameter style names too, so a name found here may have no index.
  std::vector<std::string_view> known_names;
};

// Joins both method lists before numbering anything, because the font weights start at the final
// entry count. The kit's methods go in first, and emplace ignores a key it already has, so a kit
// style wins over a framework style of the same name.
StyleTable build_style_table() {
  StyleTable table;
  table.entries = dedo_rive::styled_ext::methods();
  std::vector<zoda::FunctionReflection> framework = zoda::styled_reflection::methods();
  table.entries.insert(table.entries.end(), framework.begin(), framework.end());
  table.index.reserve(table.entries.size() + FONT_WEIGHT_NAMES.size());
  // A repeated name keeps its first position.
  for (size_t i = 0; i < table.entries.size(); ++i) table.index.emplace(table.entries[i].name, static_cast<uint16_t>(i));
  for (size_t i = 0; i < FONT_WEIGHT_NAMES.size(); ++i)
    table.index.emplace(FONT_WEIGHT_NAMES[i].name, static_cast<uint16_t>(table.entries.size() + i));

  for (const auto& entry : table.entries) table.known_names.push_back(entry.name);
  for (const auto& weight : FONT_WEIGHT_NAMES) table.known_names.push_back(weight.name);
  for (const ParamStyleEntry& param : param_styles()) table.known_names.push_back(param.name);
  // unique drops only neighbouring repeats, so the sort has to come first. The sorted order also
  // settles ties in suggest().
  std::sort(table.known_names.begin(), table.known_names.end());
  table.known_names.erase(std::unique(table.known_names.begin(), table.known_names.end()), table.known_names.end());
  return table;
}

// Built by the first caller; concurrent first callers wait for it.
const StyleTable& style_table() {
  static const StyleTable table = build_style_table();
  return table;
}

// UTF-8 to code points; a malformed byte stands for itself.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. For C3 A9 the length is 2, the mask 0x7f
    // >> 2 keeps 3 of the lead, and (3 << 6) | 0x29 gives U+00E9.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
    // A sequence cut off by the end of the text is taken byte by byte, which keeps the reads below
    // in range.
    if (i + length > text.size()) length = 1;
    char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Counts insertions, deletions and substitutions with a single row of the usual matrix; the caller
// passes the row in so its storage is reused between candidates. "ab" against "b" starts from 0 1,
// becomes 1 1, then 2 1, and returns 1.
size_t edit_distance(std::u32string_view a, std::u32string_view b, std::vector<size_t>& row) {
  row.resize(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before the overwrite, since the next column needs it as its diagonal.
      size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

size_t nullary_entry_count() { return style_table().entries.size(); }

std::optional<uint16_t> nullary_index(std::string_view name) {
  const StyleTable& table = style_table();
  auto it = table.index.find(name);
  if (it == table.index.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::pair<std::string_view, uint16_t>>& nullary_styles() {
  // Every engine context takes the list: sorted once.
  static const std::vector<std::pair<std::string_view, uint16_t>> sorted = [] {
    const StyleTable& table = style_table();
    std::vector<std::pair<std::string_view, uint16_t>> out(table.index.begin(), table.index.end());
    std::sort(out.begin(), out.end());
    return out;
  }();
  return sorted;
}

std::optional<std::string_view> nullary_name(uint16_t index) {
  const StyleTable& table = style_table();
  if (index < table.entries.size()) return table.entries[index].name;
  // Cannot wrap around, as smaller indexes have already returned.
  size_t weight = index - table.entries.size();
  if (weight < FONT_WEIGHT_NAMES.size()) return FONT_WEIGHT_NAMES[weight].name;
  return std::nullopt;
}

void apply_nullary(uint16_t index, zoda::style::StyleRefinement& style) {
  const StyleTable& table = style_table();
  if (index < table.entries.size()) {
    table.entries[index].function(style);
    return;
  }
  size_t weight = index - table.entries.size();
  if (weight < FONT_WEIGHT_NAMES.size()) style.text.font_weight = zoda::FontWeight{FONT_WEIGHT_NAMES[weight].weight};
}

const std::vector<std::string_view>& known_names() { return style_table().known_names; }

std::optional<std::string_view> documentation(std::string_view name) {
  // Parameter styles are asked first, so their text wins when a name is also an entry.
  if (const ParamStyleEntry* param = find_param_style(name)) return param->documentation;
  for (const auto& weight : FONT_WEIGHT_NAMES)
    if (weight.name == name) return weight.documentation;
  const StyleTable& table = style_table();
  auto it = table.index.find(name);
  if (it == table.index.end() || it->second >= table.entries.size()) return std::nullopt;
  std::string_view text = table.entries[it->second].documentation;
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string_view> suggest(std::string_view name) {
  std::u32string wanted = code_points(name);
  // A 12-character name allows 4 edits, a 3-character one still 2. Starting the best distance one
  // above the bound lets the same strict comparison enforce the limit and keep the earliest of
  // equal candidates.
  size_t bound = std::max<size_t>(2, wanted.size() / 3);
  std::optional<std::string_view> best;
  size_t best_distance = bound + 1;
  std::vector<size_t> row;
  for (std::string_view candidate : known_names()) {
    std::u32string chars = code_points(candidate);
    // Lengths further apart than the best so far cannot come closer.
    size_t gap = chars.size() > wanted.size() ? chars.size() - wanted.size() : wanted.size() - chars.size();
    if (gap >= best_distance) continue;
    size_t distance = edit_distance(wanted, chars, row);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace rizi_vivuz::style
