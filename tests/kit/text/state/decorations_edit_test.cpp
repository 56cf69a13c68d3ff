// The code editor's decorations follow every replacement the state makes: typing, several ranges
// at once, undo, and marked text of an input method.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::DecorationCollection;
using dedo_rive::input::RangeDecoration;
using dedo_rive::input::TextDecoration;

struct DecoratedEditor : StateFixture<EditorMode> {
  DecoratedEditor() {
    set_value("0123456789abcdefghij");
    with([](State& s, Window&, Cx&) {
      s.extras.text_decorations.collections[4] = DecorationCollection<TextDecoration>::from_items({{{5, 10}, {}}});
      s.extras.range_decorations.collections[1] =
          DecorationCollection<RangeDecoration>::from_items({{{5, 10}, std::nullopt, true}, {{15, 18}, std::nullopt, false}});
    });
  }
  // Every decoration's range: the text set first, then the range set.
  std::vector<ByteRange> ranges() {
    return read([](const State& s) {
      std::vector<ByteRange> out;
      for (const TextDecoration& d : s.extras.text_decorations.collections.at(4).items) out.push_back(d.range);
      for (const RangeDecoration& d : s.extras.range_decorations.collections.at(1).items) out.push_back(d.range);
      return out;
    });
  }
};

TEST(EditorDecorations, FollowEveryReplacement) {
  DecoratedEditor f;
  f.set_selections({caret(0, 7)});
  f.type("xyz");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{5, 13}, {5, 13}, {18, 21}}));

  // Two ranges of one replacement, each moving the decorations in turn.
  f.with([](DecoratedEditor::State& s, Window& w, DecoratedEditor::Cx& cx) {
    s.history.break_transaction_coalescing();
    s.replace_text_in_ranges({{{0, 1}, ""}, {{11, 12}, "ABCD"}}, w, cx);
  });
  EXPECT_EQ(f.text(), "123456xyz7ABCD9abcdefghij");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{4, 15}, {4, 15}, {20, 23}}));

  f.undo();
  EXPECT_EQ(f.text(), "0123456xyz789abcdefghij");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{5, 13}, {5, 13}, {18, 21}}));

  // A deletion that swallows one of them drops it from its set only.
  f.set_selections({range_sel(0, 17, 22)});
  f.backspace();
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{5, 13}, {5, 13}}));
}

TEST(EditorDecorations, FollowMarkedText) {
  DecoratedEditor f;
  f.set_selections({caret(0, 2)});
  f.mark("ab");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{7, 12}, {7, 12}, {17, 20}}));
  f.mark("abc");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{8, 13}, {8, 13}, {18, 21}}));
}

}  // namespace
}  // namespace kit_text_state_test
