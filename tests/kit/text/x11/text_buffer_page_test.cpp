// zoda-demo's "text-buffer" page in a real window under a private Xvfb, typed into with xdotool:
// text on a French layout, a dead key composed on the US international layout, and undo and redo
// with ctrl-z and ctrl-shift-z, read back from the change lines the page prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/x11/page_fixture.h"

namespace kit_text_x11_test {
namespace {

using Lines = std::vector<std::string>;

// The line the page prints for a text with one caret, at a UTF-16 offset.
std::string change(const std::string& json_text, size_t caret) {
  const std::string at = std::to_string(caret);
  return R"({"text":")" + json_text + R"(","selections":[[)" + at + "," + at + R"(,false]]})";
}

class TextBufferPage : public kit_x11_test::PageTest {
 protected:
  TextBufferPage() : PageTest("text-buffer") {}

  // Runs an X client of the test's server; whether it succeeded.
  bool x_client(const std::string& command) {
    return std::system(("DISPLAY=" + x11.server.name() + " " + command).c_str()) == 0;
  }
  bool set_layout(const std::string& arguments) {
    return x_client("setxkbmap -display " + x11.server.name() + " " + arguments);
  }
  // Once a typed x comes back the page takes keys; ctrl-z then takes the x's away again (they
  // are one typing step), and its line says that every x still on its way has come.
  bool wait_until_typing_arrives() {
    bool answered = false;
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
      if (!x_client("xdotool key x")) return false;
      answered = kit_x11_test::within_seconds(1, [&] { return !demo.lines(0).empty(); });
    }
    if (!answered || !x_client("xdotool key ctrl+z")) return false;
    return printed(change("", 0)).has_value();
  }
  // What the page printed after the `seen` first lines, once there are `count` of them (or a
  // minute passed: the bound only ends a failing wait).
  Lines printed_after(size_t seen, size_t count) {
    kit_x11_test::within_seconds(60, [&] { return demo.lines_after(seen, 0).size() >= count; });
    return demo.lines_after(seen, 0);
  }
};

TEST_F(TextBufferPage, TypedComposedUndoneAndRedoneTextIsPrintedWithItsCaret) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_until_typing_arrives()) << "the page took no keys: " << ::testing::PrintToString(demo.lines(0));

  // Each typed character is a change of its own; offsets count UTF-16 units, so é is one.
  ASSERT_TRUE(set_layout("fr"));
  size_t seen = demo.lines(0).size();
  ASSERT_TRUE(x_client("xdotool type 'héllo wèrld'"));
  ASSERT_TRUE(x_client("xdotool key Return"));
  Lines expected;
  size_t caret = 0;
  for (const char* text : {"h", "hé", "hél", "héll", "héllo", "héllo ", "héllo w", "héllo wè", "héllo wèr",
                           "héllo wèrl", "héllo wèrld", R"(héllo wèrld\n)"})
    expected.push_back(change(text, ++caret));
  EXPECT_EQ(printed_after(seen, expected.size()), expected);

  // The dead acute and e type one é.
  ASSERT_TRUE(set_layout("us -variant intl"));
  seen = demo.lines(0).size();
  ASSERT_TRUE(x_client("xdotool key dead_acute e"));
  EXPECT_EQ(printed_after(seen, 1), (Lines{change(R"(héllo wèrld\né)", 13)}));

  // The é, the line break and the typed words are three undo steps; redo puts each caret back
  // after its step's text.
  seen = demo.lines(0).size();
  ASSERT_TRUE(x_client("xdotool key ctrl+z ctrl+z ctrl+shift+z"));
  const Lines undo_redo = {change(R"(héllo wèrld\n)", 12), change("héllo wèrld", 11), change(R"(héllo wèrld\n)", 12)};
  EXPECT_EQ(printed_after(seen, undo_redo.size()), undo_redo);
  seen = demo.lines(0).size();
  ASSERT_TRUE(x_client("xdotool key ctrl+z ctrl+z ctrl+shift+z"));
  const Lines whole_words = {change("héllo wèrld", 11), change("", 0), change("héllo wèrld", 11)};
  EXPECT_EQ(printed_after(seen, whole_words.size()), whole_words);
}

}  // namespace
}  // namespace kit_text_x11_test
