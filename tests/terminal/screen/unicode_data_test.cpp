// Widths and emoji clusters against the Unicode data files themselves (Debian's unicode-data):
// every wide or fullwidth code point of EastAsianWidth.txt takes two columns unless it is a
// mark or format character, every fully-qualified emoji of emoji-test.txt prints as one wide
// cluster, and each variation sequence of emoji-variation-sequences.txt gives the width its
// selector asks for.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/screen/unicode.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using terminal_test::Vt;

constexpr const char* unicode_root = "/usr/share/unicode/";

// The data fields of each line ("a ; b ; c # comment"), trimmed; comment-only lines skipped.
std::vector<std::vector<std::string>> unicode_data_lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path << " is missing (Debian package unicode-data)";
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ';')) {
      size_t a = field.find_first_not_of(" \t"), b = field.find_last_not_of(" \t");
      fields.push_back(a == std::string::npos ? "" : field.substr(a, b - a + 1));
    }
    out.push_back(std::move(fields));
  }
  return out;
}

std::vector<uint32_t> unicode_code_points(const std::string& text) {
  std::vector<uint32_t> out;
  std::istringstream words(text);
  std::string w;
  while (words >> w) out.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
  return out;
}

// General category of every code point, from UnicodeData.txt (with its First/Last ranges).
std::vector<std::string> unicode_categories() {
  std::vector<std::string> cat(0x110000, "Cn");
  std::ifstream in(std::string(unicode_root) + "UnicodeData.txt");
  EXPECT_TRUE(in) << "UnicodeData.txt is missing (Debian package unicode-data)";
  std::string line;
  uint32_t first = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ';')) f.push_back(field);
    if (f.size() < 3) continue;
    uint32_t cp = static_cast<uint32_t>(std::stoul(f[0], nullptr, 16));
    if (f[1].ends_with(", First>")) {
      first = cp;
      continue;
    }
    uint32_t from = f[1].ends_with(", Last>") ? first : cp;
    for (uint32_t c = from; c <= cp; ++c) cat[c] = f[2];
  }
  return cat;
}

TEST(UnicodeData, EastAsianWideAndFullwidthTakeTwoColumns) {
  std::vector<std::string> cat = unicode_categories();
  size_t checked = 0;
  for (const auto& f : unicode_data_lines(std::string(unicode_root) + "EastAsianWidth.txt")) {
    ASSERT_GE(f.size(), 2u);
    if (f[1] != "W" && f[1] != "F") continue;
    uint32_t lo = 0, hi = 0;
    size_t dots = f[0].find("..");
    lo = static_cast<uint32_t>(std::stoul(f[0].substr(0, dots), nullptr, 16));
    hi = dots == std::string::npos ? lo : static_cast<uint32_t>(std::stoul(f[0].substr(dots + 2), nullptr, 16));
    for (uint32_t cp = lo; cp <= hi; ++cp) {
      const std::string& gc = cat[cp];
      // Marks and format characters take no room, whatever their East Asian width; Hangul
      // medial and final jamo join the syllable before them, and the choseong filler only
      // stands in for a missing initial.
      bool zero = gc == "Mn" || gc == "Me" || gc == "Cf" || cp == 0x115F || (cp >= 0x1160 && cp <= 0x11FF) ||
                  (cp >= 0xD7B0 && cp <= 0xD7FF);
      EXPECT_EQ(terminal::unicode::width(cp), zero ? 0 : 2) << std::hex << "U+" << cp << " " << gc;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100000u);
}

// What printing one sequence into an empty row leaves: the cells the cursor moved over, and
// the code points of the first cell.
struct UnicodeCluster {
  uint16_t columns = 0;
  bool wide = false;
  std::vector<uint32_t> first_cell;
};

UnicodeCluster unicode_print_cluster(Vt& vt, const std::vector<uint32_t>& cps) {
  std::string bytes = "\x1b[H\x1b[2K";
  for (uint32_t cp : cps) terminal_test::append_utf8(bytes, cp);
  vt.write(bytes);
  UnicodeCluster out;
  out.columns = vt.cursor().x;
  const terminal::page::Cell& cell = terminal_test::active_cell(vt.t(), 0, 0);
  out.wide = cell.wide() == terminal::page::Wide::wide;
  if (cell.has_text()) {
    out.first_cell.push_back(cell.codepoint());
    auto pin = terminal_test::active_pin(vt.t(), 0, 0);
    for (uint32_t cp : pin.page().lookup_grapheme(cell)) out.first_cell.push_back(cp);
  }
  return out;
}

TEST(UnicodeData, EveryQualifiedEmojiIsOneCluster) {
  Vt vt(20, 4);
  vt.write("\x1b[?2027h");
  size_t checked = 0;
  for (const auto& f : unicode_data_lines(std::string(unicode_root) + "emoji/emoji-test.txt")) {
    ASSERT_GE(f.size(), 2u);
    std::vector<uint32_t> cps = unicode_code_points(f[0]);
    UnicodeCluster got = unicode_print_cluster(vt, cps);
    SCOPED_TRACE(f[0] + " (" + f[1] + ")");
    // Every emoji, however qualified, is one cluster in one cell.
    EXPECT_EQ(got.first_cell, cps);
    EXPECT_EQ(got.columns, got.wide ? 2 : 1);
    // Fully-qualified emoji and lone components (skin tones, hair) show as emoji: two columns.
    // A skin tone joins its base without changing the width, so the few bases drawn as text
    // by default (U+261D, U+26F9, U+270C, U+270D, U+1F590 ...) stay one column with it.
    using terminal::unicode::BreakClass;
    bool tone_on_text_base = cps.size() == 2 && terminal::unicode::width(cps[0]) == 1 &&
                             terminal::unicode::properties(cps[1]).break_class() == BreakClass::emoji_modifier;
    if (f[1] == "fully-qualified" || f[1] == "component") {
      EXPECT_EQ(got.wide, !tone_on_text_base);
    }
    ++checked;
  }
  EXPECT_GT(checked, 4000u);
}

TEST(UnicodeData, VariationSelectorsChooseTheWidth) {
  Vt vt(20, 4);
  vt.write("\x1b[?2027h");
  size_t checked = 0;
  for (const auto& f : unicode_data_lines(std::string(unicode_root) + "emoji/emoji-variation-sequences.txt")) {
    ASSERT_GE(f.size(), 2u);
    std::vector<uint32_t> cps = unicode_code_points(f[0]);
    ASSERT_EQ(cps.size(), 2u) << f[0];
    SCOPED_TRACE(f[0]);
    EXPECT_TRUE(terminal::unicode::properties(cps[0]).takes_variation_selector());
    UnicodeCluster got = unicode_print_cluster(vt, cps);
    EXPECT_EQ(got.first_cell, cps);
    bool emoji_style = cps[1] == terminal::unicode::vs16;
    EXPECT_EQ(got.wide, emoji_style);
    EXPECT_EQ(got.columns, emoji_style ? 2 : 1);
    ++checked;
  }
  EXPECT_GT(checked, 500u);
}

}  // namespace
