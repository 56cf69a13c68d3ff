// An on-the-spot composition as an input method server draws it: each change marks the whole
// composition with the caret as its selection (UTF-16 units), committed text replaces it, the
// end of the composition unmarks, and bad positions or text from the server are clamped.
#include "zoda_linux/preedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zoda_linux_preedit_test {
namespace {

using zoda_linux::preedit::CompositionTarget;
using zoda_linux::preedit::Preedit;

// Writes down what reaches the input handler.
struct Recorder final : CompositionTarget {
  std::vector<std::string> calls;
  void mark(const std::string& text, std::optional<zoda::Utf16Range> selected) override {
    std::string call = "mark \"" + text + "\"";
    if (selected) call += " " + std::to_string(selected->start) + ".." + std::to_string(selected->end);
    calls.push_back(call);
  }
  void commit(const std::string& text) override { calls.push_back("commit \"" + text + "\""); }
  void unmark() override { calls.push_back("unmark"); }
};

TEST(Preedit, ACompositionIsMarkedAsItGrowsAndReplacedByItsCommit) {
  Recorder target;
  Preedit preedit;
  preedit.start();
  preedit.draw(1, 0, 0, "k", target);
  preedit.draw(1, 0, 1, "か", target);
  preedit.draw(2, 1, 0, "な", target);
  EXPECT_TRUE(preedit.composing());
  preedit.commit("仮名", target);
  EXPECT_FALSE(preedit.composing());
  preedit.done(target);  // nothing marked is left: nothing to unmark
  EXPECT_EQ(target.calls, (std::vector<std::string>{"mark \"k\" 1..1", "mark \"か\" 1..1", "mark \"かな\" 2..2",
                                                    "commit \"仮名\""}));
}

TEST(Preedit, TheCaretAndRangesCountCharactersAndTheSelectionUtf16Units) {
  Recorder target;
  Preedit preedit;
  preedit.start();
  // U+1F600 takes two UTF-16 units: the caret after it is at 2.
  preedit.draw(1, 0, 0, "\U0001F600x", target);
  preedit.move_caret(2, target);
  preedit.move_caret(2, target);  // unchanged: nothing to tell
  // Deleting the emoji (no text) leaves "x" with the caret before it.
  preedit.draw(0, 0, 1, std::nullopt, target);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"mark \"\U0001F600x\" 2..2", "mark \"\U0001F600x\" 3..3",
                                                    "mark \"x\" 0..0"}));
}

TEST(Preedit, EmptyingOrEndingACompositionUnmarksIt) {
  Recorder target;
  Preedit preedit;
  preedit.start();
  preedit.draw(2, 0, 0, "ab", target);
  preedit.draw(0, 0, 2, std::nullopt, target);  // emptied: the marked text goes
  preedit.draw(1, 0, 0, "c", target);
  preedit.done(target);  // ended with text still marked: it stays, unmarked
  EXPECT_EQ(target.calls, (std::vector<std::string>{"mark \"ab\" 2..2", "mark \"\"", "unmark", "mark \"c\" 1..1",
                                                    "unmark"}));
  EXPECT_FALSE(preedit.composing());
}

TEST(Preedit, PositionsAndTextFromTheServerAreClamped) {
  Recorder target;
  Preedit preedit;
  preedit.start();
  preedit.draw(9, 5, 3, "ab", target);          // past the end: appended, caret at the end
  preedit.draw(-1, -4, 99, "\xff\xfe", target);  // not UTF-8: a deletion of everything
  preedit.draw(1, 0, -2, "z", target);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"mark \"ab\" 2..2", "mark \"\"", "unmark", "mark \"z\" 1..1"}));
}

}  // namespace
}  // namespace zoda_linux_preedit_test
