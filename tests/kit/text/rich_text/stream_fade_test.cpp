// The fade-in of appended text: leaves of a document, units of an addition, staggered starts on
// a virtual clock, clipping, cancelling and sampling.
#include "kit/base/text/stream_fade.h"

#include <gtest/gtest.h>

#include "kit/base/text/document.h"
#include "kit/base/text/format/markdown.h"

namespace stream_fade_test {

using namespace dedo_rive::text;
using namespace dedo_rive::text::stream_fade;

ParsedDocument markdown(std::string_view text) {
  NodeContext cx;
  auto doc = format::markdown::parse(text, cx);
  EXPECT_TRUE(doc) << text;
  return doc ? *doc : ParsedDocument{};
}

Instant at_ms(int64_t ms) { return Instant{} + Duration::milliseconds(ms); }

TextViewMotion linear(int64_t duration_ms, int64_t stagger_ms) {
  return {dedo_rive::motion::Easing::linear(), Duration::milliseconds(duration_ms), Duration::milliseconds(stagger_ms)};
}

// The tracker after `before` grew to `after` at `now`, the append starting at the old length.
StreamFadeTracker appended(std::string_view before, std::string_view after, TextViewMotion motion, Instant now) {
  StreamFadeTracker tracker;
  tracker.set_motion(motion);
  tracker.pending_append = before.size();
  tracker.record(markdown(before), markdown(after), now);
  return tracker;
}

std::vector<FadeSegment> only_leaf(const StreamFadeTracker& tracker) {
  EXPECT_EQ(tracker.leaves.size(), 1u);
  return tracker.leaves.empty() ? std::vector<FadeSegment>{} : tracker.leaves.front().second;
}

TEST(TextLeaves, KeysFollowBlocksAndTableCells) {
  ParsedDocument doc = markdown("# Head\n\n> quoted\n\n- item\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| c | d |\n");
  std::vector<KeyedLeaf> leaves;
  for (const auto& block : *doc.blocks) text_leaves(block, leaves);
  std::vector<std::pair<size_t, std::string>> got;
  for (const auto& [key, leaf] : leaves) got.emplace_back(key.ordinal, leaf.text);
  EXPECT_EQ(got, (std::vector<std::pair<size_t, std::string>>{
                     {0, "Head"}, {0, "quoted"}, {0, "item"}, {0, "code"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}));
  EXPECT_EQ(leaves[3].second.kind, TextLeaf::Kind::Plain);
  size_t table_start = doc.source.view().find('|');
  EXPECT_EQ(leaves[7].first, (TextLeafKey{table_start, 4}));
}

TEST(TextLeaves, CommonPrefixEndsOnACharacterOfTheNewText) {
  auto leaf = [](std::string text) { return TextLeaf{TextLeaf::Kind::Paragraph, std::move(text)}; };
  EXPECT_EQ(TextLeaf::common_prefix_len(leaf("hello there"), leaf("hello")), 5u);
  EXPECT_EQ(TextLeaf::common_prefix_len(leaf("abc"), leaf("abd")), 2u);
  EXPECT_EQ(TextLeaf::common_prefix_len(leaf("a\xC3\xA9"), leaf("a\xC3\xA8")), 1u);  // "é" and "è" share a byte
}

// " a " then "b " to "j " then "k": eleven units of "x a b c d e f g h i j k", all at 0.
std::vector<FadeSegment> eleven_units() {
  std::vector<FadeSegment> out{{{1, 4}, at_ms(0)}};
  for (size_t start = 4; start < 22; start += 2) out.push_back({{start, start + 2}, at_ms(0)});
  out.push_back({{22, 23}, at_ms(0)});
  return out;
}

TEST(StreamFade, UnitsOfAnAdditionStartStaggered) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    TextViewMotion motion;
    std::vector<FadeSegment> segments;
  };
  const Case cases[] = {
      {"two words 30 ms apart", "Hello", "Hello brave new", linear(300, 30),
       {{{5, 12}, at_ms(0)}, {{12, 15}, at_ms(30)}}},
      {"eleven units outlasting 100 ms start together", "x", "x a b c d e f g h i j k", linear(100, 30),
       eleven_units()},
      {"three CJK characters", "x", "x\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", linear(300, 10),
       {{{1, 4}, at_ms(0)}, {{4, 7}, at_ms(10)}, {{7, 10}, at_ms(20)}}},
      {"one unit is not staggered", "a", "a bc", linear(300, 30), {{{1, 4}, at_ms(0)}}},
      {"no stagger: one segment", "a", "a b c", linear(300, 0), {{{1, 5}, at_ms(0)}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(only_leaf(appended(c.before, c.after, c.motion, at_ms(0))), c.segments) << c.name;
  }
}

TEST(StreamFade, RecordClipsCancelsAndStartsNewLeaves) {
  StreamFadeTracker tracker = appended("Hello", "Hello *brave", linear(300, 30), at_ms(0));
  EXPECT_EQ(only_leaf(tracker), (std::vector<FadeSegment>{{{5, 12}, at_ms(0)}}));

  // Closing the emphasis rewrites the leaf from byte 6 ("Hello brave new"): the older segment is
  // cut there and everything after fades anew.
  tracker.pending_append = 12;
  tracker.record(markdown("Hello *brave"), markdown("Hello *brave* new"), at_ms(50));
  EXPECT_EQ(only_leaf(tracker),
            (std::vector<FadeSegment>{{{5, 6}, at_ms(0)}, {{6, 12}, at_ms(50)}, {{12, 15}, at_ms(80)}}));

  // A new paragraph fades from its first byte; the earlier leaf keeps its segments.
  tracker.pending_append = 17;
  tracker.record(markdown("Hello *brave* new"), markdown("Hello *brave* new\n\nnext"), at_ms(60));
  ASSERT_EQ(tracker.leaves.size(), 2u);
  EXPECT_EQ(tracker.leaves[0].second.size(), 3u);
  EXPECT_EQ(tracker.leaves[1].first, (TextLeafKey{19, 0}));
  EXPECT_EQ(tracker.leaves[1].second, (std::vector<FadeSegment>{{{0, 4}, at_ms(60)}}));

  // An update that is no append drops every fade.
  tracker.record(markdown("Hello *brave* new\n\nnext"), markdown("other"), at_ms(70));
  EXPECT_TRUE(tracker.leaves.empty());

  // A zero duration drops the fades and the pending append.
  tracker = appended("a", "a b", linear(300, 0), at_ms(0));
  tracker.pending_append = 3;
  tracker.set_motion(linear(0, 0));
  EXPECT_TRUE(tracker.leaves.empty());
  EXPECT_FALSE(tracker.pending_append);

  // The initial motion never fades.
  StreamFadeTracker inert;
  inert.pending_append = 1;
  inert.record(markdown("a"), markdown("a b"), at_ms(0));
  EXPECT_TRUE(inert.leaves.empty());
  EXPECT_EQ(inert.frame(at_ms(0), false), nullptr);
}

TEST(StreamFade, FramesSampleTheClockAndDropFinishedSegments) {
  StreamFadeTracker tracker = appended("Hello", "Hello brave new", linear(300, 30), at_ms(0));
  auto fades = [&](int64_t ms) {
    std::shared_ptr<const StreamFadeFrame> frame = tracker.frame(at_ms(ms), false);
    return frame ? frame->leaves.at(0).second : LeafFades{};
  };
  // The second unit has not started yet: fully faded.
  EXPECT_EQ(fades(0), (LeafFades{{{5, 12}, 1.0f}, {{12, 15}, 1.0f}}));
  LeafFades mid = fades(150);
  ASSERT_EQ(mid.size(), 2u);
  EXPECT_FLOAT_EQ(mid[0].second, 0.5f);
  EXPECT_FLOAT_EQ(mid[1].second, 0.6f);
  LeafFades late = fades(300);  // the first unit is done
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].first, (IndexRange{12, 15}));
  EXPECT_EQ(tracker.frame(at_ms(330), false), nullptr);
  EXPECT_TRUE(tracker.leaves.empty());

  tracker = appended("Hello", "Hello brave new", linear(300, 30), at_ms(0));
  EXPECT_EQ(tracker.frame(at_ms(10), true), nullptr);
  EXPECT_TRUE(tracker.leaves.empty());
}

}  // namespace stream_fade_test
