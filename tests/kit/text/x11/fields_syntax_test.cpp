// zoda-demo's fields page with `--language javascript`: the code editor coloured by the shell's
// grammar highlighter in its built-in palette, read back from the screen of a private Xvfb. A
// keyword shows in the keyword colour; "/*" typed at the start of the first line turns the lines
// below into comment, and "*/" typed after it gives them their colours back. An unknown language
// is refused before a window opens.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/json.h"
#include "tests/kit/x11/page_fixture.h"
#include "tools/zoda_demo/fields_page.h"

namespace kit_text_x11_test {
namespace {

namespace page = zoda_demo::fields_page;

constexpr uint32_t kKeyword = 0xC678DD;
constexpr uint32_t kComment = 0x7F848E;
constexpr std::string_view kProgram = "let a = 1;\nlet b = 2;\nconst c = 3;\nvar d = 4;\n";

struct Band {
  int x = 0, y = 0, width = 0, height = 0;
};

class FieldsSyntax : public kit_x11_test::PageTest {
 protected:
  FieldsSyntax() : PageTest("fields") {}

  bool x_client(const std::string& command) {
    return std::system(("DISPLAY=" + x11.server.name() + " " + command).c_str()) == 0;
  }
  // The printed lines of the editor, read.
  std::vector<support::json::Value> editor_lines() {
    std::vector<support::json::Value> out;
    for (const std::string& line : demo.lines(0)) {
      auto v = support::json::parse(line);
      if (!v) continue;
      const support::json::Value* field = v->find("field");
      if (field && field->as_string() && *field->as_string() == "editor") out.push_back(std::move(*v));
    }
    return out;
  }
  // Row `row` of the editor's text, from the box it printed (its border and padding left out).
  std::optional<Band> row_band(int row) {
    std::optional<Band> band;
    kit_x11_test::within_seconds(120, [&] {
      for (const support::json::Value& v : editor_lines()) {
        const support::json::Value* b = v.find("bounds");
        if (!b || !b->as_array() || b->as_array()->size() != 4) continue;
        const auto& a = *b->as_array();
        const int inset = int(page::kBorder + page::kPadding);
        // Right of the gutter, whose line numbers are grey too.
        const int gutter = 4 * int(page::kFontSize);
        band = Band{int(a[0].as_f64().value_or(0)) + inset + gutter,
                    int(a[1].as_f64().value_or(0)) + inset + row * int(page::kLineHeight),
                    int(a[2].as_f64().value_or(0)) - 2 * inset - gutter, int(page::kLineHeight)};
      }
      return band.has_value();
    });
    return band;
  }
  // How many pixels of the band show the colour.
  int pixels_of(const Band& band, uint32_t colour) {
    int n = 0;
    for (uint32_t p : x11.pixels(band.x, band.y, band.width, band.height)) n += kit_x11_test::near(p, colour, 12) ? 1 : 0;
    return n;
  }
  // Whether the band comes to show keyword ink (within two minutes).
  bool shows_keyword(const Band& band) {
    return kit_x11_test::within_seconds(120, [&] { return pixels_of(band, kKeyword) > 4; });
  }
  // Whether the band comes to show comment ink and no keyword ink. (The edges of dark glyphs
  // are grey too, so some comment-coloured pixels show on any line.)
  bool shows_comment(const Band& band) {
    return kit_x11_test::within_seconds(120, [&] { return pixels_of(band, kComment) > 40 && pixels_of(band, kKeyword) == 0; });
  }
  // The editor's value as last printed.
  std::optional<std::string> value() {
    std::optional<std::string> out;
    for (const support::json::Value& v : editor_lines())
      if (const support::json::Value* text = v.find("value"); text && text->as_string()) out = *text->as_string();
    return out;
  }
  // Sends keys until the printed value starts with `prefix`, for keys that lead there again
  // from what earlier tries left (the first may come before the window takes keys).
  bool keys_until(const std::string& keys, const std::string& prefix) {
    return kit_x11_test::within_seconds(120, [&] {
      return x_client("xdotool key " + keys) &&
             kit_x11_test::within_seconds(2, [&] { return value() && value()->starts_with(prefix); });
    });
  }
  // Sends keys once and waits until the printed value starts with `prefix`.
  bool keys_to(const std::string& keys, const std::string& prefix) {
    return x_client("xdotool key " + keys) &&
           kit_x11_test::within_seconds(120, [&] { return value() && value()->starts_with(prefix); });
  }
};

TEST_F(FieldsSyntax, TypingABlockCommentRecoloursTheLinesBelowIt) {
  ASSERT_TRUE(x_client("setxkbmap us"));
  const kit_x11_test::TempFolder folder("fields-syntax");
  ASSERT_TRUE(start({"--focus", "editor", "--language", "javascript", "--file", folder.write("a.js", std::string(kProgram)),
                     "--print-events"}));
  const std::optional<Band> second = row_band(1);
  ASSERT_TRUE(second);
  // "let" on the second line in the keyword colour.
  EXPECT_TRUE(shows_keyword(*second)) << pixels_of(*second, kKeyword) << " keyword pixels";
  // Once the editor takes keys (a caret move prints its state), "/*" at the start of the first
  // line: every line below is comment.
  ASSERT_TRUE(keys_until("End", "let a"));
  ASSERT_TRUE(x_client("xdotool key ctrl+Home"));
  ASSERT_TRUE(keys_to("slash asterisk", "/*let a"));
  EXPECT_TRUE(shows_comment(*second)) << pixels_of(*second, kKeyword) << " keyword pixels";
  const std::optional<Band> fourth = row_band(3);
  ASSERT_TRUE(fourth);
  EXPECT_TRUE(shows_comment(*fourth));
  // "*/" right after it closes the comment on the first line again.
  ASSERT_TRUE(keys_to("asterisk slash", "/**/let a"));
  EXPECT_TRUE(shows_keyword(*second));
  EXPECT_TRUE(shows_keyword(*fourth));
}

TEST(FieldsSyntaxOptions, AnUnknownLanguageIsRefused) {
  EXPECT_EQ(kit_x11_test::refused_options({"--page", "fields", "--language", "klingon"}),
            "zoda-demo: --language: klingon is not a shipped language");
  EXPECT_EQ(kit_x11_test::refused_options({"--page", "keys", "--language", "javascript"}),
            "zoda-demo: --language is for the fields page");
}

}  // namespace
}  // namespace kit_text_x11_test
