// Range highlights and reveals carried over content changes by a leaf remap, and the request and
// report cycle of a reveal.
#include "kit/base/text/range_highlight.h"

#include <gtest/gtest.h>

#include "kit/base/text/document.h"
#include "kit/base/text/format/markdown.h"

namespace range_highlight_test {

using namespace dedo_rive::text;
using namespace dedo_rive::text::range_highlight;
using Key = TextLeafKey;
using Mapped = std::optional<std::pair<TextLeafKey, size_t>>;

// Pairs of small documents go through LeafRemap::create, and leaf() then tells where an old leaf
// now lives and how many of its leading bytes are unchanged. Highlight frames and pending reveals
// are carried through such a remap, which cuts or drops what reaches past those bytes. The last
// test follows a reveal without a remap: request() clears the shared report, at() picks the piece
// that may answer, report() fills the report in, and progress() reads it and counts attempts.
struct Para {
  size_t start;
  size_t end;
  const char* text;
};

// A document of paragraphs at the given source ranges.
ParsedDocument paragraphs(const char* source, std::vector<Para> paras) {
  node::Blocks blocks;
  for (const Para& p : paras) {
    node::Paragraph paragraph{zoda::SharedString(p.text)};
    paragraph.span = zoda::IndexRange{p.start, p.end};
    blocks.emplace_back(std::move(paragraph));
  }
  return ParsedDocument(zoda::SharedString(source), std::move(blocks));
}

// A failed parse is recorded as a test failure and yields an empty document, so the caller goes on
// without reading an empty result.
ParsedDocument markdown(std::string_view text) {
  NodeContext cx;
  auto doc = format::markdown::parse(text, cx);
  EXPECT_TRUE(doc) << text;
  return doc ? *doc : ParsedDocument{};
}

TEST(LeafRemap, PrefixAndSuffixOfAReplacement) {
  LeafRemap remap = LeafRemap::create(paragraphs("abcdef", {{0, 2, "ab"}, {3, 4, "d"}, {4, 6, "ef"}}),
                                      paragraphs("abXYef", {{0, 2, "ab"}, {3, 4, "Y"}, {4, 6, "ef"}}), false);
  // "ab" and "ef" are shared, leaving source bytes 2 to 4 as the changed part. The leaf at 3 lies
  // in it and is lost, while those at 0 and 4 keep both their bytes.
  EXPECT_EQ(remap.prefix, 2u);
  EXPECT_EQ(remap.suffix, 2u);
  EXPECT_EQ(remap.leaf(Key{4, 0}), (Mapped{{Key{4, 0}, 2}}));
  EXPECT_EQ(remap.leaf(Key{3, 0}), std::nullopt);
  EXPECT_EQ(remap.leaf(Key{0, 0}), (Mapped{{Key{0, 0}, 2}}));
  EXPECT_EQ(remap.leaf(Key{1, 0}), std::nullopt);  // no such leaf

  // A grown suffix moves with the length change.
  LeafRemap longer = LeafRemap::create(paragraphs("abcdef", {{4, 6, "ef"}}), paragraphs("abXXXXef", {{6, 8, "ef"}}), false);
  // The source grew from 6 to 8 bytes, so the leaf that started at 4 now starts at 6.
  EXPECT_EQ(longer.leaf(Key{4, 0}), (Mapped{{Key{6, 0}, 2}}));

  struct Case {
    const char* old_text;
    const char* new_text;
    size_t prefix;
    size_t suffix;
  };
  const Case cases[] = {
      {"abc", "abcdef", 3, 0},   // one text a prefix of the other
      {"abcdef", "abc", 3, 0},
      {"abc", "abc", 3, 0},
      {"aXa", "aa", 1, 1},       // the suffix never overlaps the prefix
      {"", "new", 0, 0},
  };
  // The documents have no blocks, so only the sources are compared. For equal texts the prefix
  // takes all three bytes and leaves none for the suffix, which would otherwise count them again.
  for (const Case& c : cases) {
    LeafRemap r = LeafRemap::create(paragraphs(c.old_text, {}), paragraphs(c.new_text, {}), false);
    EXPECT_EQ(std::pair(r.prefix, r.suffix), std::pair(c.prefix, c.suffix)) << c.old_text << " > " << c.new_text;
  }
}

TEST(LeafRemap, AppendsMapEarlierBlocksWhole) {
  LeafRemap remap = LeafRemap::create(markdown("first\n\nsecond"), markdown("first\n\nsecond grows"), true);
  // The old trailing block starts at 7, after "first" and two line breaks. The prefix of 13 is the
  // whole old source.
  EXPECT_EQ(remap.append_start, 7u);
  EXPECT_EQ(remap.prefix, 13u);
  EXPECT_EQ(remap.old_leaves.size(), 1u);  // only the trailing block is compared
  // The largest size stands for no cut at all: a block before the append start is taken as
  // unchanged without comparing its text.
  EXPECT_EQ(remap.leaf(Key{0, 0}), (Mapped{{Key{0, 0}, std::numeric_limits<size_t>::max()}}));
  EXPECT_EQ(remap.leaf(Key{7, 0}), (Mapped{{Key{7, 0}, 6}}));
}

TEST(LeafRemap, TableCellsMapOnlyWhenTheirRowEndsInThePrefix) {
  // Cells are numbered from 1 across the rows, so a and b are 1 and 2, c and d are 3 and 4.
  ParsedDocument before = markdown("| a | b |\n|---|---|\n| c | d |\n");
  ParsedDocument after = markdown("| a | b |\n|---|---|\n| c | X |\n");
  LeafRemap remap = LeafRemap::create(before, after, false);
  EXPECT_EQ(remap.leaf(Key{0, 1}), (Mapped{{Key{0, 1}, 1}}));
  EXPECT_EQ(remap.leaf(Key{0, 2}), (Mapped{{Key{0, 2}, 1}}));
  EXPECT_EQ(remap.leaf(Key{0, 3}), std::nullopt);  // "c" is unchanged but its row is not
  EXPECT_EQ(remap.leaf(Key{0, 4}), std::nullopt);

  std::vector<TableRowEnd> rows;
  table_row_source_ends(*before.blocks, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].last_cell, 2u);
  EXPECT_EQ(rows[1].last_cell, 4u);
  // A row ends just past its last cell's text. The common prefix stops right before "d", one byte
  // short of that, so the whole second row is refused.
  EXPECT_EQ(rows[1].source_end, before.source.view().find('d') + 1);
}

// A paragraph at 0 whose text changes from byte `changed` on (append mode).
LeafRemap changed_from(size_t changed) {
  std::string old_text = "0123456789abcdefghij";
  std::string new_text = old_text;
  // The old text has no '#', so the common prefix is exactly `changed` bytes long. The index must
  // be below 20, the length of the text.
  new_text[changed] = '#';
  new_text += "tail";
  return LeafRemap::create(paragraphs(old_text.c_str(), {{0, old_text.size(), old_text.c_str()}}),
                           paragraphs(new_text.c_str(), {{0, new_text.size(), new_text.c_str()}}), true);
}

TEST(RangeHighlightFrame, RangesAreCutToTheUnchangedText) {
  zoda::Hsla color{0.1f, 1, 0.5f, 1};
  // With ten bytes unchanged, 5 to 20 is cut to 5 to 10. The range 10 to 12 starts at the cut, so
  // nothing of it is left and it is dropped.
  RangeHighlightFrame frame{{{Key{0, 0}, {{IndexRange{5, 20}, color}, {IndexRange{10, 12}, color}}}}};
  std::optional<RangeHighlightFrame> moved = frame.remap(changed_from(10));
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->leaves.size(), 1u);
  EXPECT_EQ(moved->leaves[0].second, (LeafHighlights{{IndexRange{5, 10}, color}}));

  // One range lies past the cut and the other names a leaf the old document lacks. With nothing
  // left, remap returns no frame instead of an empty one.
  RangeHighlightFrame dropped{{{Key{0, 0}, {{IndexRange{10, 12}, color}}}, {Key{99, 0}, {{IndexRange{0, 1}, color}}}}};
  EXPECT_FALSE(dropped.remap(changed_from(10)));
}

TEST(PendingReveal, KeptOnlyBelowTheUnchangedPrefix) {
  auto reveal_at = [](size_t offset) { return PendingReveal{RevealTarget{Key{0, 0}, offset}}; };
  // The prefix is half-open: byte 12 is the first changed one, so 11 is the last offset that can
  // be kept.
  EXPECT_FALSE(reveal_at(12).remap(changed_from(12)));
  PendingReveal kept = reveal_at(11);
  kept.attempts = 3;
  // Taken before the move below. The moved reveal must keep the same report object, or a piece
  // still holding it would report where no one looks, and its attempts must not start over.
  std::shared_ptr<RevealReport> report = kept.shared;
  std::optional<PendingReveal> moved = std::move(kept).remap(changed_from(12));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->target, (RevealTarget{Key{0, 0}, 11}));
  EXPECT_EQ(moved->attempts, 3u);
  EXPECT_EQ(moved->shared, report);
  EXPECT_FALSE(PendingReveal{}.remap(changed_from(12)));  // unresolved
}

TEST(PendingReveal, RequestsReportsAndProgress) {
  PendingReveal reveal{RevealTarget{Key{7, 0}, 12}};
  std::optional<RevealRequest> request = reveal.request();
  ASSERT_TRUE(request);
  // Only the piece of the right leaf holding byte 12 gets to report.
  EXPECT_FALSE(request->at(std::nullopt, 0, 20));
  EXPECT_FALSE(request->at(Key{8, 0}, 0, 20));
  // A piece's end is exclusive, so 0 to 12 misses byte 12. In the piece 10 to 20 it becomes offset
  // 2.
  EXPECT_FALSE(request->at(Key{7, 0}, 0, 12));
  EXPECT_FALSE(request->at(Key{7, 0}, 13, 20));
  std::optional<RevealAt> at = request->at(Key{7, 0}, 10, 20);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->offset, 2u);

  // No piece reported: pending, and no attempt counted.
  EXPECT_FALSE(reveal.was_laid_out());
  EXPECT_EQ(reveal.progress().kind, RevealProgress::Kind::Pending);
  EXPECT_EQ(reveal.attempts, 0u);

  zoda::Bounds<zoda::Pixels> target{{zoda::px(1), zoda::px(400)}, {zoda::px(5), zoda::px(20)}};
  // No request() comes between the rounds, so the report stays set and each progress() that finds
  // the target not visible counts one more attempt.
  for (size_t round = 1; round <= 2; ++round) {
    at->report(target, false);
    EXPECT_TRUE(reveal.was_laid_out());
    RevealProgress progress = reveal.progress();
    EXPECT_EQ(progress.kind, RevealProgress::Kind::NeedsScroll);
    EXPECT_EQ(progress.target, target);
    EXPECT_EQ(reveal.attempts, round);
  }
  ASSERT_TRUE(reveal.request());  // the next frame's request forgets the report
  EXPECT_FALSE(reveal.was_laid_out());
  // The piece from the first request still reaches the reveal, since later requests clear the
  // shared report rather than replace it. A visible report ends the reveal without counting an
  // attempt.
  at->report(target, true);
  EXPECT_EQ(reveal.progress().kind, RevealProgress::Kind::Done);
  EXPECT_EQ(reveal.attempts, 2u);

  PendingReveal unresolved;
  // Even a report marked visible counts for nothing while the reveal has no target.
  unresolved.shared->visible = true;
  EXPECT_FALSE(unresolved.request());
  EXPECT_FALSE(unresolved.was_laid_out());
}

}  // namespace range_highlight_test
