// Cell operations that keep a page's graphemes, styles and hyperlinks consistent.
#include <bit>

#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::Error;
using terminal::page::kitty_placeholder;
using terminal::page::Wide;
using terminal::style::Style;

// The allocator keeps a bitmap with one set bit per used chunk, so adding up the set bits of its
// words gives the number in use.
template <class Alloc>
int cells_chunks_in_use(const Page& pg, const Alloc& alloc) {
  int n = 0;
  for (uint32_t w = 0; w < alloc.word_count; ++w) n += std::popcount(alloc.words(pg.memory)[w]);
  return n;
}

// The add takes one reference, which passes to the cell the id is set on. Call this once per
// styled cell, or the counts will not match the cells.
uint16_t cells_style(Page& pg, uint16_t flags) { return *pg.styles.add(pg.memory, Style{.flags = flags}, {}); }

TEST(PageGraphemes, GrowsChunkByChunkAndStopsAt64) {
  OwnedPage p;
  Page& pg = p.page;
  Row& row = pg.get_row(0);
  Cell& cell = pg.get_cell(0, 0);
  cell = Cell::init('e');
  // A chunk holds four code points. The base letter lives in the cell itself and takes no space in
  // the chunk.
  for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(pg.append_grapheme(row, cell, 0x300 + i));
  EXPECT_TRUE(cell.has_grapheme());
  EXPECT_TRUE(row.grapheme());
  EXPECT_EQ(cells_chunks_in_use(pg, pg.grapheme_alloc), 1);
  // The offset is read before growing, so that the test can tell whether the data moved.
  uint32_t first_chunk = pg.grapheme_map.get(pg.memory, pg.offset_of(&cell))->offset;

  // The fifth code point moves the grapheme to two new contiguous chunks.
  ASSERT_TRUE(pg.append_grapheme(row, cell, 0x304));
  EXPECT_EQ(cells_chunks_in_use(pg, pg.grapheme_alloc), 2);
  EXPECT_NE(pg.grapheme_map.get(pg.memory, pg.offset_of(&cell))->offset, first_chunk);
  EXPECT_FALSE(pg.grapheme_alloc.is_allocated(pg.memory, *pg.grapheme_alloc.chunk_index(first_chunk)));
  auto cps = pg.lookup_grapheme(cell);
  ASSERT_EQ(cps.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(cps[i], 0x300 + i);

  for (uint32_t i = 5; i < 64; ++i) ASSERT_TRUE(pg.append_grapheme(row, cell, 0x300 + i));
  ASSERT_EQ(pg.lookup_grapheme(cell).size(), 64u);
  // The 65th succeeds and stores nothing.
  EXPECT_TRUE(pg.append_grapheme(row, cell, 0x1F600));
  EXPECT_EQ(pg.lookup_grapheme(cell).size(), 64u);
  // The last entry is still the 64th code point, 0x300 + 63, and not the extra one.
  EXPECT_EQ(pg.lookup_grapheme(cell).back(), 0x300u + 63);
  EXPECT_PAGE_OK(pg);

  // Clearing gives back the chunks and the map entry but leaves the base letter in the cell.
  pg.clear_grapheme(row, cell);
  EXPECT_FALSE(cell.has_grapheme());
  EXPECT_EQ(cells_chunks_in_use(pg, pg.grapheme_alloc), 0);
  EXPECT_EQ(pg.grapheme_map.count(pg.memory), 0u);
  EXPECT_EQ(cell.codepoint(), U'e');
}

TEST(PageGraphemes, FreeingFiveCodePointsFreesTwoChunks) {
  OwnedPage p;
  Page& pg = p.page;
  Row& row = pg.get_row(1);
  Cell& keep = pg.get_cell(0, 1);
  Cell& drop = pg.get_cell(1, 1);
  keep = Cell::init('a');
  drop = Cell::init('b');
  ASSERT_TRUE(pg.append_grapheme(row, keep, 0x301));
  for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(pg.append_grapheme(row, drop, 0x301 + i));
  // One code point takes one chunk and five take two, so three are in use. Freeing must work out
  // the two from the length, and must not touch the neighbour's chunk.
  EXPECT_EQ(cells_chunks_in_use(pg, pg.grapheme_alloc), 3);
  pg.clear_grapheme(row, drop);
  EXPECT_EQ(cells_chunks_in_use(pg, pg.grapheme_alloc), 1);
  EXPECT_PAGE_OK(pg);
}

TEST(PageGraphemes, FullMapRefusesAndChangesNothing) {
  Capacity cap = *terminal::page::std_capacity.adjust(80);
  cap.grapheme_bytes = 32;  // two chunks, a map of two entries
  OwnedPage p(cap);
  Page& pg = p.page;
  Row& row = pg.get_row(0);
  for (uint16_t x = 0; x < 3; ++x) pg.get_cell(x, 0) = Cell::init('a' + x);
  ASSERT_TRUE(pg.append_grapheme(row, pg.get_cell(0, 0), 0x301));
  ASSERT_TRUE(pg.append_grapheme(row, pg.get_cell(1, 0), 0x301));
  // The raw bits are compared so that a grapheme flag set before the failure would show up.
  Cell before = pg.get_cell(2, 0);
  EXPECT_EQ(pg.append_grapheme(row, pg.get_cell(2, 0), 0x301).error(), Error::OutOfMemory);
  EXPECT_EQ(pg.get_cell(2, 0).raw, before.raw);
  EXPECT_PAGE_OK(pg);
}

TEST(PageHyperlinks, StringsAreFreedWithTheirEntry) {
  OwnedPage p;
  Page& pg = p.page;
  auto id = pg.insert_hyperlink({.id_kind = terminal::hyperlink::IdKind::implicit, .implicit_id = 7,
                                 .uri = std::string(33, 'u')});
  ASSERT_TRUE(id);
  EXPECT_EQ(cells_chunks_in_use(pg, pg.string_alloc), 2);
  // Interning the same link again shares the entry and its strings.
  auto again = pg.insert_hyperlink({.id_kind = terminal::hyperlink::IdKind::implicit, .implicit_id = 7,
                                    .uri = std::string(33, 'u')});
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(cells_chunks_in_use(pg, pg.string_alloc), 2);
  // Each insert took a reference, so two releases are needed before the entry can be deleted.
  pg.hyperlink_set.release(pg.memory, *id);
  pg.hyperlink_set.release(pg.memory, *id);
  pg.hyperlink_set.delete_item(pg.memory, *id, pg.hyperlink_context());
  EXPECT_EQ(cells_chunks_in_use(pg, pg.string_alloc), 0);
  EXPECT_PAGE_OK(pg);
}

TEST(PageHyperlinks, LinkingAndUnlinkingCountsReferences) {
  OwnedPage p;
  Page& pg = p.page;
  Row& row = pg.get_row(0);
  auto a = *pg.insert_hyperlink({.explicit_id = "a", .uri = "https://a"});
  auto b = *pg.insert_hyperlink({.explicit_id = "b", .uri = "https://b"});
  ASSERT_TRUE(pg.set_hyperlink(row, pg.get_cell(0, 0), a));
  ASSERT_TRUE(pg.set_hyperlink(row, pg.get_cell(1, 0), a));
  ASSERT_TRUE(pg.set_hyperlink(row, pg.get_cell(1, 0), b));  // relinking drops a's reference
  // a has one reference from its insert and one each from cells 0 and 1, and loses the last when
  // cell 1 is relinked: 3 - 1 = 2. b has its insert's and that of cell 1.
  EXPECT_EQ(pg.hyperlink_set.ref_count(pg.memory, a), 2);
  EXPECT_EQ(pg.hyperlink_set.ref_count(pg.memory, b), 2);
  pg.clear_hyperlink(row, pg.get_cell(0, 0));
  pg.clear_hyperlink(row, pg.get_cell(5, 0));  // not linked: nothing happens
  EXPECT_FALSE(pg.get_cell(0, 0).hyperlink());
  // The test still holds the reference from each insert. They must be declared to the check, which
  // otherwise finds more references than linked cells.
  uint16_t held[] = {a, b};
  EXPECT_TRUE(terminal::integrity::verify_page(pg, {.hyperlinks = held}).has_value());
}

// A row with a styled cell, a grapheme, a link and a placeholder, at row y; the link's id.
uint16_t cells_rich_row(Page& pg, uint16_t y, const terminal::hyperlink::Hyperlink& link = {.uri = "https://x"}) {
  Row& row = pg.get_row(y);
  write_cells(pg, y, "abcdef");
  pg.get_cell(0, y).set_style_id(cells_style(pg, 1));
  // Setting a style id on a cell does not mark the row, so the flag is set by hand. The
  // placeholder flag below is also set by hand, whereas append_grapheme marks its row itself.
  row.set_styled(true);
  EXPECT_TRUE(pg.append_grapheme(row, pg.get_cell(1, y), 0x301));
  uint16_t id = *pg.insert_hyperlink(link);
  EXPECT_TRUE(pg.set_hyperlink(row, pg.get_cell(2, y), id));
  // The insert's own reference is given up once the cell holds one, so the page verifies without
  // declaring held links.
  pg.hyperlink_set.release(pg.memory, id);
  pg.get_cell(3, y) = Cell::init(kitty_placeholder);
  row.set_kitty_virtual_placeholder(true);
  return id;
}

TEST(PageMoveCells, WholeRowMovesEverythingAndEmptiesTheSource) {
  OwnedPage p(*terminal::page::std_capacity.adjust(80));
  Page& pg = p.page;
  uint16_t link = cells_rich_row(pg, 0);
  // The destination held a styled cell: its reference goes.
  uint16_t old_style = cells_style(pg, 9);
  pg.get_cell(70, 5).set_style_id(old_style);
  pg.get_row(5).set_styled(true);

  Row& src = pg.get_row(0);
  Row& dst = pg.get_row(5);
  // The column count is the full width, so the whole source row is given up and its flags can be
  // cleared too.
  pg.move_cells(src, 0, dst, 0, pg.size.cols);

  for (uint16_t x = 0; x < pg.size.cols; ++x) EXPECT_TRUE(pg.get_cell(x, 0).is_zero()) << x;
  EXPECT_FALSE(src.grapheme() || src.styled() || src.hyperlink() || src.kitty_virtual_placeholder());
  EXPECT_TRUE(dst.grapheme() && dst.styled() && dst.hyperlink() && dst.kitty_virtual_placeholder());
  EXPECT_EQ(pg.lookup_grapheme(pg.get_cell(1, 5)).size(), 1u);
  // The id is unchanged: within one page the reference moves along with the cell and the link is
  // not interned again.
  EXPECT_EQ(pg.lookup_hyperlink(pg.get_cell(2, 5)), link);
  // The styled cell at column 70 was overwritten, so its reference must have been dropped.
  EXPECT_EQ(pg.styles.ref_count(pg.memory, old_style), 0);
  EXPECT_PAGE_OK(pg);
}

TEST(PageMoveCells, PartialMoveKeepsTheRestOfBothRows) {
  OwnedPage p(*terminal::page::std_capacity.adjust(80));
  Page& pg = p.page;
  cells_rich_row(pg, 0);
  write_cells(pg, 1, "0123456789");
  // Three cells starting at column 1 go to columns 4 to 6, so 3 and 7 in the destination are the
  // nearest cells that must stay.
  pg.move_cells(pg.get_row(0), 1, pg.get_row(1), 4, 3);  // grapheme b, link c, placeholder d
  EXPECT_EQ(pg.get_cell(0, 0).codepoint(), U'a');
  EXPECT_TRUE(pg.get_cell(1, 0).is_zero());
  EXPECT_EQ(pg.get_cell(4, 1).codepoint(), U'e' - 3);  // 'b'
  EXPECT_TRUE(pg.get_cell(4, 1).has_grapheme());
  EXPECT_EQ(pg.get_cell(3, 1).codepoint(), U'3');
  EXPECT_EQ(pg.get_cell(7, 1).codepoint(), U'7');
  // The source row still has a styled cell; flags there are advisory and stay.
  EXPECT_TRUE(pg.get_row(0).styled());
  EXPECT_TRUE(pg.get_row(1).kitty_virtual_placeholder());
  EXPECT_PAGE_OK(pg);
}

TEST(PageClone, PartialCloneKeepsWrapFlagsWholeCloneTakesThem) {
  OwnedPage p(*terminal::page::std_capacity.adjust(80));
  Page& pg = p.page;
  write_cells(pg, 0, "source");
  pg.get_row(0).set_wrap(true);
  pg.get_row(0).set_semantic_prompt(terminal::page::SemanticPrompt::prompt);
  pg.get_row(1).set_wrap_continuation(true);
  pg.get_row(2).set_wrap_continuation(true);
  // A placeholder outside the cloned range keeps its row's flag.
  pg.get_cell(10, 1) = Cell::init(kitty_placeholder);
  pg.get_row(1).set_kitty_virtual_placeholder(true);

  // The end column is exclusive: columns 0 to 2 receive "sou" and column 3 stays empty. The prompt
  // mark is copied, but the wrap flags are not, since they describe how the whole row joins its
  // neighbours.
  ASSERT_TRUE(pg.clone_partial_row_from(pg, pg.get_row(1), pg.get_row(0), 0, 3));
  EXPECT_FALSE(pg.get_row(1).wrap());
  EXPECT_TRUE(pg.get_row(1).wrap_continuation());
  EXPECT_EQ(pg.get_row(1).semantic_prompt(), terminal::page::SemanticPrompt::prompt);
  EXPECT_EQ(pg.get_cell(2, 1).codepoint(), U'u');
  EXPECT_TRUE(pg.get_cell(3, 1).is_zero());
  EXPECT_TRUE(pg.get_row(1).kitty_virtual_placeholder());

  // Replacing the whole row replaces its flags as well: wrap is taken from the source and the old
  // continuation flag is cleared.
  ASSERT_TRUE(pg.clone_row_from(pg, pg.get_row(2), pg.get_row(0)));
  EXPECT_TRUE(pg.get_row(2).wrap());
  EXPECT_FALSE(pg.get_row(2).wrap_continuation());
  // The row must keep the offset of its own cells: two rows of capacity.cols cells of 8 bytes.
  // Copying the source's offset along with its flags would make two rows share the same cells.
  EXPECT_EQ(pg.get_row(2).cells(), pg.cells + 2u * pg.capacity.cols * 8);
  EXPECT_PAGE_OK(pg);
}

TEST(PageClone, AcrossPagesReinternsEverythingAndMarksPlaceholders) {
  OwnedPage src(*terminal::page::std_capacity.adjust(80));
  OwnedPage dst(*terminal::page::std_capacity.adjust(80));
  Page& s = src.page;
  Page& d = dst.page;
  cells_rich_row(s, 0, {.explicit_id = "id-1", .uri = "https://example.com/a"});
  // The destination already uses style id 1 for something else.
  d.get_cell(0, 9).set_style_id(cells_style(d, 42));
  d.get_row(9).set_styled(true);

  ASSERT_TRUE(d.clone_row_from(s, d.get_row(3), s.get_row(0)));
  const Cell& styled = d.get_cell(0, 3);
  EXPECT_NE(styled.style_id(), 0);
  // Ids belong to one page, so the style is compared by value after looking it up in the
  // destination. Copying the source's number could select the unrelated style already there.
  EXPECT_EQ(d.styles.get(d.memory, styled.style_id()), Style{.flags = 1});
  EXPECT_EQ(d.lookup_grapheme(d.get_cell(1, 3)).size(), 1u);
  auto dlink = d.lookup_hyperlink(d.get_cell(2, 3));
  ASSERT_TRUE(dlink);
  // The strings are read from the destination's memory, so they must have been copied there along
  // with the entry.
  EXPECT_EQ(d.hyperlink_set.get(d.memory, *dlink).uri.view(d.memory), "https://example.com/a");
  EXPECT_EQ(d.hyperlink_set.get(d.memory, *dlink).explicit_id.view(d.memory), "id-1");
  EXPECT_TRUE(d.get_row(3).kitty_virtual_placeholder());
  // Cloning a second linked row reuses the interned link.
  ASSERT_TRUE(d.clone_row_from(s, d.get_row(4), s.get_row(0)));
  EXPECT_EQ(d.lookup_hyperlink(d.get_cell(2, 4)), dlink);
  // The two references are those of the linked cells in rows 3 and 4; cloning leaves no extra one
  // behind.
  EXPECT_EQ(d.hyperlink_set.ref_count(d.memory, *dlink), 2);
  EXPECT_PAGE_OK(s);
  EXPECT_PAGE_OK(d);
}

TEST(PageClone, IntoAWiderPageASpacerHeadAtTheSourceEdgeBecomesNarrow) {
  OwnedPage src(*terminal::page::std_capacity.adjust(80));
  OwnedPage dst(*terminal::page::std_capacity.adjust(100));
  // A spacer head fills the last column when a wide character had to wrap. In a page of 100
  // columns, column 79 is no longer the edge, so the mark would be wrong there.
  src.page.get_cell(79, 0).set_wide(Wide::spacer_head);
  src.page.get_row(0).set_wrap(true);
  ASSERT_TRUE(dst.page.clone_row_from(src.page, dst.page.get_row(0), src.page.get_row(0)));
  EXPECT_EQ(dst.page.get_cell(79, 0).wide(), Wide::narrow);
  // Same width: the spacer head stays.
  OwnedPage same(*terminal::page::std_capacity.adjust(80));
  ASSERT_TRUE(same.page.clone_row_from(src.page, same.page.get_row(0), src.page.get_row(0)));
  EXPECT_EQ(same.page.get_cell(79, 0).wide(), Wide::spacer_head);
}

TEST(PageClone, FailureStopsAtTheCellAndLeavesThePageConsistent) {
  struct Case {
    const char* name;
    void (*shrink)(Capacity&);
    Error want;
  } cases[] = {
      {"styles", [](Capacity& c) { c.styles = 2; }, Error::StyleSetOutOfMemory},
      {"grapheme map", [](Capacity& c) { c.grapheme_bytes = 16; }, Error::GraphemeMapOutOfMemory},
      {"link strings", [](Capacity& c) { c.string_bytes = 0; }, Error::StringAllocOutOfMemory},
      {"link set", [](Capacity& c) { c.hyperlink_bytes = 0; }, Error::HyperlinkMapOutOfMemory},
  };
  Capacity src_cap = *terminal::page::std_capacity.adjust(80);
  src_cap.hyperlink_bytes = 48 * 16;
  for (const Case& c : cases) {
    OwnedPage src(src_cap);
    Page& s = src.page;
    Row& row = s.get_row(0);
    write_cells(s, 0, "abcdefgh");
    // Four cells each get their own style, grapheme and link, so the clone needs several entries
    // of each kind. The links share an address but differ in their explicit id, which keeps them
    // apart in the set.
    for (uint16_t x = 0; x < 4; ++x) {
      s.get_cell(x, 0).set_style_id(cells_style(s, x + 1));
      ASSERT_TRUE(s.append_grapheme(row, s.get_cell(x, 0), 0x301));
      auto link = s.insert_hyperlink({.explicit_id = std::to_string(x), .uri = "https://example.com"});
      ASSERT_TRUE(link.has_value());
      ASSERT_TRUE(s.set_hyperlink(row, s.get_cell(x, 0), *link));
      s.hyperlink_set.release(s.memory, *link);
    }
    row.set_styled(true);

    Capacity cap = *terminal::page::std_capacity.adjust(80);
    // Only one capacity is reduced per case, so the error can be matched to it. With 16 grapheme
    // bytes, for example, there is room for one chunk and one map entry: the first cell fits and
    // the second fails.
    c.shrink(cap);
    OwnedPage dst(cap);
    auto r = dst.page.clone_row_from(s, dst.page.get_row(0), row);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name;
    // The cells cloned before the failure stay in the row, so their references, map entries and
    // flags must already agree when the clone returns.
    auto ok = terminal::integrity::verify_page(dst.page);
    EXPECT_TRUE(ok.has_value()) << c.name << ": " << ok.error();
  }
}

}  // namespace
}  // namespace terminal_test
