/*
 * Checks how SGR parameter lists turn into attributes. Each case goes through a small
 * text-to-parameters helper, which builds the number list and a bit mask of colon positions, then
 * drains a parser over them and compares the described attributes in order. The table covers plain
 * codes, colon and semicolon colour forms, and malformed input.
 */
#include <gtest/gtest.h>

#include "tests/terminal/recorder.h"
#include "terminal/stream/sgr.h"

namespace {

using Lines = std::vector<std::string>;

// Parses the parameter text of CSI ... m the way the parser stores it.
Lines sgr_parse(std::string_view text) {
  std::vector<uint16_t> params;
  uint32_t separators = 0;
  uint32_t acc = 0;
  bool digits = false;
  for (char c : text) {
    if (c == ';' || c == ':') {
      // The bit index is that of the parameter before the colon, so this must run before the push:
      // "4:3" gives [4, 3] with bit 0 set. The shift needs an index below 32.
      if (c == ':') separators |= 1u << params.size();
      // An empty field between separators is stored as 0, so "38:2::10:20:30" becomes [38, 2, 0,
      // 10, 20, 30].
      params.push_back(static_cast<uint16_t>(acc));
      acc = 0;
      digits = false;
    } else {
      // Clamping at every digit keeps the sum within 32 bits and the later cast to 16 bits
      // lossless.
      acc = std::min<uint32_t>(acc * 10 + (c - '0'), 65535);
      digits = true;
    }
  }
  // A trailing separator adds no parameter: "4:" gives [4] with bit 0 still set, which the table
  // expects to be underline 0.
  if (digits) params.push_back(static_cast<uint16_t>(acc));
  terminal::sgr::Parser parser{params, separators};
  Lines out;
  while (auto a = parser.next()) out.push_back(terminal_test::describe(*a));
  // A drained parser must stay drained when asked again.
  EXPECT_FALSE(parser.next().has_value());
  return out;
}

TEST(Sgr, Attributes) {
  struct Case {
    std::string params;
    Lines expected;
  };
  // Colour values keep their low 8 bits, so 300 becomes 44. After a bad semicolon form parsing
  // resumes at the next parameter: "38;2;1" reports the whole list as unknown, then reads 2 as
  // faint and 1 as bold.
  const std::vector<Case> cases = {
      {"", {"unset"}},
      {"0", {"unset"}},
      {"0;1", {"unset", "bold"}},
      {"1;2;3;5;6;7;8;9", {"bold", "faint", "italic", "blink", "blink", "inverse", "invisible", "strikethrough"}},
      {"22;23;24;25;27;28;29", {"reset_bold", "reset_italic", "underline 0", "reset_blink", "reset_inverse", "reset_invisible", "reset_strikethrough"}},
      {"4", {"underline 1"}},
      {"21", {"underline 2"}},
      {"4:3", {"underline 3"}},
      {"4:0", {"underline 0"}},
      {"4:5", {"underline 5"}},
      {"4:9", {"underline 1"}},
      {"4:", {"underline 0"}},
      {"4:1:2", {"unknown [4,1,2]"}},
      {"4:1:2;1", {"unknown [4,1,2]", "bold"}},
      {"30;37;40;47;39;49", {"fg_8 0", "fg_8 7", "bg_8 0", "bg_8 7", "reset_fg", "reset_bg"}},
      {"90;97;100;107", {"bright_fg_8 8", "bright_fg_8 15", "bright_bg_8 8", "bright_bg_8 15"}},
      {"53;55;59", {"overline", "reset_overline", "reset_underline_color"}},
      {"38;5;196", {"fg_256 196"}},
      {"38:5:196", {"fg_256 196"}},
      {"48;5;300", {"bg_256 44"}},
      {"58;5;9", {"underline_color_256 9"}},
      {"38;2;10;20;30", {"direct_color_fg 10 20 30"}},
      {"38:2:10:20:30", {"direct_color_fg 10 20 30"}},
      {"38:2:0:10:20:30", {"direct_color_fg 10 20 30"}},
      {"38:2::10:20:30", {"direct_color_fg 10 20 30"}},
      {"48;2;1;2;3;1", {"direct_color_bg 1 2 3", "bold"}},
      {"58;2;255;0;0", {"underline_color 255 0 0"}},
      {"38;2;256;257;258", {"direct_color_fg 0 1 2"}},
      {"38:2:10:20", {"unknown [38,2,10,20]", "unknown [2,10,20]"}},
      {"38:2:1:2:3:4:5", {"unknown [38,2,1,2,3,4,5]"}},
      {"38;2;1", {"unknown [38,2,1]", "faint", "bold"}},
      {"38", {"unknown [38]"}},
      {"38;5", {"unknown [38,5]", "blink"}},
      {"38;7;1", {"unknown [38,7,1]", "inverse", "bold"}},
      {"1:2", {"unknown [1,2]"}},
      {"1:2;3", {"unknown [1,2]", "italic"}},
      {"66;1", {"unknown [66,1]", "bold"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sgr_parse(c.params), c.expected) << c.params;
}

}  // namespace
