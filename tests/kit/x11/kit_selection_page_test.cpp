// zoda-demo's selection page in a real window under a private Xvfb: a drag with XTest across the
// three labels, ctrl-c, and the copied text read back from the CLIPBOARD and the PRIMARY selection
// by another X client (xclip); a double click copies one word.
#include <string>
#include <vector>

#include "page_fixture.h"
#include "support/json.h"
#include "tests/zoda_linux/xtest_input.h"

namespace kit_selection_page_test {
namespace {

using kit_x11_test::Spot;
using kit_x11_test::within_seconds;

// X keycodes of the test server's keyboard.
constexpr unsigned kControlL = 37, kC = 54;

const std::vector<std::string> kLabels = {"The quick brown fox jumps.", "Selections run across labels.",
                                          "Copy puts them on the clipboard."};

class SelectionPage : public kit_x11_test::PageTest {
 protected:
  SelectionPage() : PageTest("selection") {}

  // Starts the page and waits for its first frame (the labels register as they paint).
  void start_page() {
    ASSERT_TRUE(start({"--print-events"}));
    ASSERT_TRUE(shows(Spot{600, 190}, 0xffffff));
  }
  void copy() {
    x11.input.key(kControlL, true);
    key(kC);
    x11.input.key(kControlL, false);
  }
  std::string copied_line(const std::string& text) {
    std::string line = "{\"copied\": ";
    support::json::write_string(line, text);
    return line + "}";
  }
  // What `xclip -o -selection NAME` prints once it prints `wanted` (within a minute).
  std::string selection_once(const char* name, const std::string& wanted) {
    std::string out;
    within_seconds(60, [&] {
      support::process::Options options;
      options.out = support::process::Stdio::Pipe;
      options.env = {{"DISPLAY", x11.server.name()}};
      auto ran = support::process::run({"xclip", "-o", "-selection", name, "-t", "UTF8_STRING"}, options, 1 << 20,
                                       30'000);
      out = ran ? ran->out : std::string("xclip did not run");
      return out == wanted;
    });
    return out;
  }
};

TEST_F(SelectionPage, ADragAcrossTheLabelsCopiesThemJoined) {
  start_page();
  const Spot first_letter{21, 30};
  x11.input.move_to(first_letter.x, first_letter.y);
  x11.input.button(1, true);
  for (int y = 40; y <= 180; y += 20) x11.input.move_to(200, y);
  x11.input.button(1, false);
  const std::string all = kLabels[0] + "\n" + kLabels[1] + "\n" + kLabels[2];
  // The release offers the selection as PRIMARY once the labels painted it.
  EXPECT_EQ(selection_once("primary", all), all);
  copy();
  EXPECT_TRUE(printed(copied_line(all)));
  EXPECT_EQ(selection_once("clipboard", all), all);
}

TEST_F(SelectionPage, ADoubleClickCopiesTheWord) {
  start_page();
  x11.input.move_to(24, 30);
  x11.input.button(1, true);
  x11.input.button(1, false);
  x11.input.button(1, true);
  x11.input.button(1, false);
  EXPECT_EQ(selection_once("primary", "The"), "The");
  copy();
  EXPECT_TRUE(printed(copied_line("The")));
  EXPECT_EQ(selection_once("clipboard", "The"), "The");
}

}  // namespace
}  // namespace kit_selection_page_test
