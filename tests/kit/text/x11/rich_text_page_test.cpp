// Text views of zoda-demo in a real window under a private Xvfb: the selection page's views of two
// documents selected by a drag with XTest and copied with ctrl-c, one view selected whole with
// ctrl-a (its plain text, or its source with --copy-as-markdown), and the rich-text page's shot of
// a document streamed in 40-byte chunks, which must equal the shot of it given at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/kit/x11/page_fixture.h"
#include "tests/zoda_linux/xtest_input.h"

namespace kit_text_x11_test {
namespace {

using kit_x11_test::Spot;
using kit_x11_test::within_seconds;

// X keycodes of the test server's keyboard.
constexpr unsigned kControlL = 37, kA = 38, kC = 54;

const char* const kFirst = "First *view* text\n";
const char* const kSecond = "Second view\n\nwith two paragraphs\n";

class SelectionViews : public kit_x11_test::PageTest {
 protected:
  SelectionViews() : PageTest("selection") {}

  // Starts the page with the two documents and waits until the first view's text shows.
  void start_views(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--file", files.write("first.md", kFirst), "--file",
                                     files.write("second.md", kSecond)};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(start(args));
    ASSERT_TRUE(within_seconds(120, [&] {
      for (uint32_t rgb : x11.pixels(20, 20, 40, 20))
        if (!kit_x11_test::near(rgb, 0xffffff, 40)) return true;
      return false;
    })) << "the first view never showed its text";
  }
  void chord(unsigned keycode) {
    x11.input.key(kControlL, true);
    key(keycode);
    x11.input.key(kControlL, false);
  }
  // What `xclip -o -selection clipboard` prints once it prints `wanted` (within a minute).
  std::string clipboard_once(const std::string& wanted) {
    std::string out;
    within_seconds(60, [&] {
      support::process::Options options;
      options.out = support::process::Stdio::Pipe;
      options.env = {{"DISPLAY", x11.server.name()}};
      auto ran = support::process::run({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, options,
                                       1 << 20, 30'000);
      out = ran ? ran->out : std::string("xclip did not run");
      return out == wanted;
    });
    return out;
  }

  kit_x11_test::TempFolder files{"rich-text-page"};
};

TEST_F(SelectionViews, ADragFromTheFirstViewToBelowTheLastCopiesBothTexts) {
  start_views();
  x11.input.move_to(21, 30);
  x11.input.button(1, true);
  for (int y = 40; y <= 300; y += 20) x11.input.move_to(300, y);
  x11.input.button(1, false);
  chord(kC);
  // Each view's plain text, joined by a line feed; the copy is trimmed at its ends.
  const std::string both = "First view text\n\nSecond view\nwith two paragraphs";
  EXPECT_EQ(clipboard_once(both), both);
}

TEST_F(SelectionViews, SelectAllThenCopyGivesTheViewsPlainText) {
  start_views();
  press(Spot{30, 70});  // the second view, 20 px below the first
  chord(kA);
  chord(kC);
  EXPECT_EQ(clipboard_once("Second view\nwith two paragraphs"), "Second view\nwith two paragraphs");
}

TEST_F(SelectionViews, SelectAllThenCopyGivesTheSourceAsMarkdown) {
  start_views({"--copy-as-markdown"});
  press(Spot{30, 70});
  chord(kA);
  chord(kC);
  EXPECT_EQ(clipboard_once("Second view\n\nwith two paragraphs"), "Second view\n\nwith two paragraphs");
}

class RichTextShots : public kit_x11_test::PageTest {
 protected:
  RichTextShots() : PageTest("rich-text") {}

  // The PNG the page writes for `file` with `extra` options; empty when it did not.
  std::string shot(const std::string& file, const std::string& name, std::vector<std::string> extra) {
    const std::string png = (files.path / name).string();
    std::vector<std::string> argv = {ZODA_DEMO_PATH, "--page", "rich-text", "--file", file, "--size", "600x500",
                                     "--shot", png};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto options = zoda_linux_test::demo_process_options(x11.server.name(), support::process::Stdio::Pipe);
    auto ran = support::process::run(argv, options, size_t(1) << 20, 180'000);
    if (!ran || !WIFEXITED(ran->exit.status) || WEXITSTATUS(ran->exit.status) != 0) return "";
    std::ifstream in(png, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  kit_x11_test::TempFolder files{"rich-text-shots"};
};

TEST_F(RichTextShots, AStreamedDocumentEndsAsTheSameImageAsOneGivenAtOnce) {
  const std::string doc = files.write(
      "doc.md",
      "# Notes\n\nSome **bold** and `code` with a [link](https://example.com).\n\n- one\n- two\n  1. nested\n"
      "- [x] done\n\n> quoted words\n\n```\nint x = 1;\n```\n\n| a | b |\n|---|--:|\n| 1 | 22 |\n\n---\n\nThe end.\n");
  const std::string whole = shot(doc, "whole.png", {});
  ASSERT_FALSE(whole.empty()) << "no shot of the whole document";
  const std::string streamed = shot(doc, "streamed.png", {"--stream-chunk", "40", "--stream-ms", "20"});
  ASSERT_FALSE(streamed.empty()) << "no shot of the streamed document";
  EXPECT_TRUE(whole == streamed) << "the streamed document ended as another image";
}

}  // namespace
}  // namespace kit_text_x11_test
