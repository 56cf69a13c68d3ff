// Page capacity arithmetic, block layout and the 64-bit row and cell records.
#include <sys/mman.h>
#include <unistd.h>

#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::page::Layout;
using terminal::page::MetaLayout;
using terminal::page::std_capacity;

// Pins the layout to literal numbers, so a change to a record size, an alignment or a container's
// sizing fails here even when the parts still agree with each other.
TEST(PageLayout, StandardCapacityHasTheExactSizeAndOffsets) {
  Layout l = Layout::init(std_capacity);
  EXPECT_EQ(l.cells_start, 1792u);
  // The containers end at byte 397,716 of a 409,600-byte block. The 11,884 bytes left over are
  // slack that adjust can spend on more rows.
  EXPECT_EQ(l.data_start + l.meta.total_size, 397'716u);
  EXPECT_EQ(l.total_size, 409'600u);
  EXPECT_EQ(l.total_size, terminal::page::std_size);

  const MetaLayout& m = l.meta;
  EXPECT_EQ(m.total_size, 26'124u);
  struct Region {
    const char* name;
    uint64_t start, end;
    // Offsets count from data_start, not from the start of the block. Each want_start equals the
    // want_end before it, so the six regions are packed without gaps and the last one ends at
    // m.total_size.
    uint64_t want_start, want_end;
  } regions[] = {
      {"styles", m.styles_start, m.styles_start + m.styles.total_size, 0, 4'000},
      {"grapheme alloc", m.grapheme_alloc_start, m.grapheme_alloc_start + m.grapheme_alloc.total_size, 4'000, 12'256},
      {"grapheme map", m.grapheme_map_start, m.grapheme_map_start + m.grapheme_map.total_size, 12'256, 23'016},
      {"string alloc", m.string_alloc_start, m.string_alloc_start + m.string_alloc.total_size, 23'016, 25'072},
      {"hyperlink set", m.hyperlink_set_start, m.hyperlink_set_start + m.hyperlink_set.total_size, 25'072, 25'224},
      {"hyperlink map", m.hyperlink_map_start, m.hyperlink_map_start + m.hyperlink_map.total_size, 25'224, 26'124},
  };
  for (const Region& r : regions) {
    EXPECT_EQ(r.start, r.want_start) << r.name;
    EXPECT_EQ(r.end, r.want_end) << r.name;
  }
  EXPECT_EQ(m.styles.table_size, 128u);
  // A set fills its table to 0.8125 at most: 128 slots give 104 items, and the 4 slots of the
  // hyperlink set give 3.25, rounded down to 3. Id 0 is counted but never handed out, so 103
  // styles and 2 links fit.
  EXPECT_EQ(m.styles.item_count, 104u);
  EXPECT_EQ(m.grapheme_alloc.word_count * 64, 512u);
  EXPECT_EQ(m.grapheme_map.capacity, 512u);
  EXPECT_EQ(m.string_alloc.word_count * 64, 64u);
  EXPECT_EQ(m.hyperlink_set.table_size, 4u);
  EXPECT_EQ(m.hyperlink_set.item_count, 3u);
  EXPECT_EQ(m.hyperlink_map.capacity, 128u);
}

// The containers keep their size, so columns are paid for in rows. At 80 columns a row costs 640
// bytes of cells and an 8-byte record: 591 rows and the 26,124 bytes of containers come to 409,092
// before alignment, and one more row would pass 409,600.
TEST(PageLayout, AdjustTradesRowsForColumnsInTheSameBlock) {
  struct Case {
    uint16_t cols;
    uint16_t rows;
  } cases[] = {{80, 591}, {100, 474}, {215, 221}, {1'000, 47}, {40'000, 1}};
  for (const Case& c : cases) {
    auto cap = std_capacity.adjust(c.cols);
    ASSERT_TRUE(cap.has_value()) << c.cols;
    EXPECT_EQ(cap->cols, c.cols);
    EXPECT_EQ(cap->rows, c.rows) << c.cols;
    EXPECT_LE(Layout::init(*cap).total_size, 409'600u) << c.cols;
    EXPECT_EQ(cap->styles, std_capacity.styles);
    EXPECT_EQ(cap->grapheme_bytes, std_capacity.grapheme_bytes);
  }
  EXPECT_EQ(Layout::init(*std_capacity.adjust(80)).total_size, 409'600u);
  // 50,000 cells of 8 bytes take 400,000 bytes. With the containers added, not even a single row
  // fits, so there is no capacity to return.
  EXPECT_EQ(std_capacity.adjust(50'000).error(), terminal::Error::OutOfMemory);
  EXPECT_EQ(*std_capacity.adjust(std::nullopt), std_capacity);
}

TEST(PageLayout, TinySetsHaveNoItemsOrNoTable) {
  Capacity cap = std_capacity;
  // One slot times 0.8125 rounds down to no items, so the table exists but can't hold a style.
  cap.styles = 1;
  // A link needs 48 bytes, so 47 make room for none, and both the set and the map shrink to
  // nothing.
  cap.hyperlink_bytes = 47;
  MetaLayout m = MetaLayout::init(cap);
  EXPECT_EQ(m.styles.table_size, 1u);
  EXPECT_EQ(m.styles.item_count, 0u);
  EXPECT_EQ(m.hyperlink_set.table_size, 0u);
  EXPECT_EQ(m.hyperlink_set.total_size, 0u);
  EXPECT_EQ(m.hyperlink_map.capacity, 0u);
  EXPECT_EQ(m.hyperlink_map.total_size, 0u);

  // Such a page still works: styles and links are refused, not crashed on.
  OwnedPage p(cap);
  EXPECT_EQ(p.page.styles.add(p.page.memory, terminal::style::Style{.flags = 1}, {}).error(),
            terminal::Error::OutOfMemory);
  // The URI would fit in the string storage, which keeps its standard size. The error has to name
  // the set, since that is the container without room.
  EXPECT_EQ(p.page.insert_hyperlink({.uri = "https://example.com"}).error(), terminal::Error::HyperlinkSetOutOfMemory);
  EXPECT_FALSE(p.page.lookup_hyperlink(p.page.get_cell(0, 0)).has_value());
  EXPECT_PAGE_OK(p.page);
}

TEST(PageLayout, NewPageRowsPointAtTheirCells) {
  OwnedPage p;
  for (uint32_t y = 0; y < std_capacity.rows; ++y) {
    // The low 32 bits of a row record hold the offset of its cells and the flags sit above them.
    // Comparing the whole record therefore also proves that a new row has no flag set.
    EXPECT_EQ(p.page.get_row(y).raw, p.page.cells + y * std_capacity.cols * 8ull);
  }
  EXPECT_EQ(p.page.styles.next_id, 1);
  EXPECT_EQ(p.page.hyperlink_set.next_id, 1);
  EXPECT_FALSE(p.page.dirty);
  EXPECT_PAGE_OK(p.page);
}

// A block an earlier page left behind is not cleared as a whole: the page clears its
// containers' tables, and each row's cells as the row comes into use.
TEST(PageLayout, AReusedBlockIsClearedWhereItIsRead) {
  const Capacity cap{.cols = 40, .rows = 30, .styles = 64};
  const Layout layout = Layout::init(cap);
  auto* mem = static_cast<std::byte*>(terminal::lib::page_allocator().alloc(layout.total_size, 14));
  // A non-zero fill makes a missed clear visible, both in the cells and in the container tables.
  std::memset(mem, 0xA5, layout.total_size);
  Page p = Page::init_buf(mem, static_cast<uint32_t>(layout.total_size), layout, terminal::page::Block::reused);
  EXPECT_EQ(p.clean_rows, 0);
  p.set_rows_in_use(2);
  EXPECT_EQ(p.clean_rows, 2);
  for (uint32_t y = 0; y < 2; ++y) {
    for (const Cell& c : p.row_cells(p.get_row(y))) EXPECT_TRUE(c.is_zero());
  }
  EXPECT_FALSE(p.get_cell(0, 2).is_zero());  // not in use yet: left as it was

  // Every container works from its cleared tables.
  terminal::style::Style bold;
  bold.flags = terminal::style::flag::bold;
  auto id = p.styles.add(p.memory, bold, p.style_context());
  ASSERT_TRUE(id.has_value());
  Row& row = p.get_row(1);
  Cell& cell = p.get_cells(row)[3];
  cell = Cell::init('e');
  // This writes just the id bits of the cell, so the row's styled flag has to be set separately
  // below. The reference that add returned now belongs to the cell, which is why the style is not
  // released here as the link is.
  cell.set_style_id(*id);
  row.set_styled(true);
  ASSERT_TRUE(p.append_grapheme(row, cell, 0x301).has_value());
  terminal::hyperlink::Hyperlink link{.id_kind = terminal::hyperlink::IdKind::implicit, .implicit_id = 7, .uri = "https://x"};
  auto link_id = p.insert_hyperlink(link);
  ASSERT_TRUE(link_id.has_value());
  ASSERT_TRUE(p.set_hyperlink(row, cell, *link_id).has_value());
  p.hyperlink_set.release(p.memory, *link_id);  // the cell holds the only reference now
  EXPECT_PAGE_OK(p);

  // Growing from 2 to 5 rows must clear rows 2 to 4, which still hold the fill pattern.
  p.set_rows_in_use(5);
  EXPECT_TRUE(p.get_cell(0, 4).is_zero());
  EXPECT_PAGE_OK(p);
  // The page was built in a buffer this test allocated, so the test frees it, with the same size
  // and alignment arguments as the allocation.
  terminal::lib::page_allocator().free(mem, static_cast<uint32_t>(layout.total_size), 14);
}

// A fresh block gets its memory from the kernel ahead of use: the containers with the first
// rows that come into use, cells a stretch of rows at a time, never the whole block up front.
TEST(PageLayout, AFreshBlockIsBackedAheadOfUse) {
  const long page_bytes = ::sysconf(_SC_PAGESIZE);
  {
    // Kernels before 5.14 know no such advice; the pages then come one fault at a time.
    void* probe = ::mmap(nullptr, static_cast<size_t>(page_bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    // Asks the kernel directly instead of checking its version. The probe is unmapped before the
    // skip, which leaves the test at once.
    const bool supported = ::madvise(probe, static_cast<size_t>(page_bytes), MADV_POPULATE_WRITE) == 0;
    ::munmap(probe, static_cast<size_t>(page_bytes));
    if (!supported) GTEST_SKIP() << "the kernel cannot back memory ahead of use";
  }
  const Capacity cap{.cols = 200, .rows = 1000, .styles = 64};
  const Layout layout = Layout::init(cap);
  auto* mem = static_cast<std::byte*>(terminal::lib::page_allocator().alloc(layout.total_size, 14));
  ASSERT_NE(mem, nullptr);
  // Tells whether the memory page holding this offset is backed, without touching it, since an
  // access would itself fault the page in. mincore wants a page-aligned address, so the offset is
  // rounded down: with 4,096-byte pages, byte 5,000 of the block is looked up at 4,096.
  auto resident = [&](uint64_t offset) {
    unsigned char in = 0;
    auto* at = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(mem + offset) & ~static_cast<uintptr_t>(page_bytes - 1));
    EXPECT_EQ(::mincore(at, 1, &in), 0);
    return (in & 1) != 0;
  };
  const uint64_t stride = uint64_t{cap.cols} * sizeof(Cell);
  Page p = Page::init_buf(mem, static_cast<uint32_t>(layout.total_size), layout, terminal::page::Block::zeroed);
  EXPECT_FALSE(resident(layout.data_start));
  EXPECT_FALSE(resident(layout.total_size - 1));

  // The rows of a new screen are not backed ahead: it may never be written.
  p.set_rows_in_use_unbacked(3);
  EXPECT_EQ(p.backed_rows, 0);
  EXPECT_FALSE(resident(layout.data_start));
  // Looks at row 2, not row 0, because the first cells can share a memory page with the row
  // records, which are written at init. With 4 KiB pages, 3,200 bytes further on is past that
  // page.
  EXPECT_FALSE(resident(layout.cells_start + 2 * stride));

  // A row added (as output scrolls) backs the containers and a stretch of rows ahead.
  p.set_rows_in_use(4);
  EXPECT_TRUE(resident(layout.data_start));
  EXPECT_TRUE(resident(layout.total_size - 1));
  EXPECT_GT(p.backed_rows, 4);
  EXPECT_LT(p.backed_rows, cap.rows);
  EXPECT_TRUE(resident(layout.cells_start + (p.backed_rows - 1u) * stride));
  // Row 500 starts 800,000 bytes into the cells, far beyond the first stretch, so it shows that
  // the block was not backed as a whole.
  EXPECT_FALSE(resident(layout.cells_start + uint64_t{cap.rows / 2u} * stride));

  // Rows coming into use move the backed stretch along; the memory still reads as zero.
  const uint16_t first_stretch = p.backed_rows;
  // One row more than the backed stretch covers, the smallest step that forces another stretch.
  p.set_rows_in_use(static_cast<uint16_t>(first_stretch + 1));
  EXPECT_GT(p.backed_rows, first_stretch + 1);
  EXPECT_TRUE(resident(layout.cells_start + (p.backed_rows - 1u) * stride));
  // Reading the cells faults their pages in, so this loop has to come after the residency checks.
  for (uint32_t y = 0; y < p.size.rows; ++y) {
    for (const Cell& c : p.row_cells(p.get_row(y))) ASSERT_TRUE(c.is_zero());
  }
  EXPECT_PAGE_OK(p);
  terminal::lib::page_allocator().free(mem, static_cast<uint32_t>(layout.total_size), 14);
}

// Compares whole raw values, so a setter that disturbs a neighbouring field fails too. The tag
// takes bits 0 and 1 and the content starts at bit 2. A colour needs 24 bits, up to bit 25, which
// puts the style id at 26. Red is the lowest byte: (1, 2, 3) is stored as 0x030201.
TEST(PageRecords, CellFieldsSitAtTheirBits) {
  struct Case {
    const char* field;
    Cell cell;
    uint64_t raw;
  } cases[] = {
      {"code point", Cell::init(0x10FFFF), uint64_t{0x10FFFF} << 2},
      {"grapheme tag", [] { Cell c; c.set_content_tag(terminal::page::ContentTag::codepoint_grapheme); return c; }(), 1},
      {"palette", [] { Cell c; c.set_bg_palette(0xAB); return c; }(), 2 | (uint64_t{0xAB} << 2)},
      {"rgb", [] { Cell c; c.set_bg_rgb(1, 2, 3); return c; }(), 3 | (uint64_t{0x030201} << 2)},
      {"style id", [] { Cell c; c.set_style_id(0xFFFF); return c; }(), uint64_t{0xFFFF} << 26},
      {"spacer head", [] { Cell c; c.set_wide(terminal::page::Wide::spacer_head); return c; }(), uint64_t{3} << 42},
      {"protected", [] { Cell c; c.set_protected(true); return c; }(), uint64_t{1} << 44},
      {"hyperlink", [] { Cell c; c.set_hyperlink(true); return c; }(), uint64_t{1} << 45},
      {"prompt", [] { Cell c; c.set_semantic_content(terminal::page::SemanticContent::prompt); return c; }(), uint64_t{2} << 46},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cell.raw, c.raw) << c.field;

  Cell bg;
  bg.set_bg_rgb(0xFF, 0, 0);
  // The colour shares its bits with the code point, so has_text must go by the tag and not by
  // non-zero content.
  EXPECT_FALSE(bg.has_text());
  EXPECT_TRUE(Cell::init('a').has_text());
  EXPECT_FALSE(Cell::init(0).has_text());
}

TEST(PageRecords, RowFieldsSitAtTheirBits) {
  struct Case {
    const char* field;
    void (*set)(Row&);
    uint64_t raw;
  } cases[] = {
      {"wrap", [](Row& r) { r.set_wrap(true); }, uint64_t{1} << 32},
      {"wrap continuation", [](Row& r) { r.set_wrap_continuation(true); }, uint64_t{1} << 33},
      {"grapheme", [](Row& r) { r.set_grapheme(true); }, uint64_t{1} << 34},
      {"styled", [](Row& r) { r.set_styled(true); }, uint64_t{1} << 35},
      {"hyperlink", [](Row& r) { r.set_hyperlink(true); }, uint64_t{1} << 36},
      {"continuation mark", [](Row& r) { r.set_semantic_prompt(terminal::page::SemanticPrompt::prompt_continuation); },
       uint64_t{2} << 37},
      {"placeholder", [](Row& r) { r.set_kitty_virtual_placeholder(true); }, uint64_t{1} << 39},
      {"dirty", [](Row& r) { r.set_dirty(true); }, uint64_t{1} << 40},
  };
  for (const Case& c : cases) {
    // Starts from a non-zero cells offset, because neither a setter nor the reset may change it:
    // the row would then point at other cells.
    Row r{0x12345678};
    c.set(r);
    EXPECT_EQ(r.raw, 0x12345678 | c.raw) << c.field;
    // The reset drops the flag just set, keeps the offset and leaves the dirty bit on, also when
    // dirty was the flag set.
    r.reset_to_dirty();
    EXPECT_EQ(r.raw, 0x12345678 | (uint64_t{1} << 40)) << c.field;
  }
}

TEST(PageExactCapacity, PlainRowsNeedNoSetsAndUsedRowsNeedEnough) {
  OwnedPage p(*std_capacity.adjust(80));
  Page& pg = p.page;
  write_cells(pg, 0, "plain text");
  Capacity plain = pg.exact_row_capacity(0, 10);
  EXPECT_EQ(plain.cols, 80);
  EXPECT_EQ(plain.rows, 10);
  EXPECT_EQ(plain.styles, 0);
  EXPECT_EQ(plain.grapheme_bytes, 0u);
  EXPECT_EQ(plain.string_bytes, 0u);
  EXPECT_EQ(plain.hyperlink_bytes, 0);

  // Two styles, one grapheme of 5 code points, one explicit-id link on 20 cells.
  Row& row = pg.get_row(3);
  write_cells(pg, 3, "styled and linked text here!");
  for (uint16_t s = 1; s <= 2; ++s) {
    auto id = pg.styles.add(pg.memory, terminal::style::Style{.flags = s}, {});
    pg.get_cell(s, 3).set_style_id(*id);
  }
  row.set_styled(true);
  // A 16-byte chunk holds four code points, so the fifth forces the cell's run to grow into a
  // second chunk.
  for (uint32_t cp = 0x301; cp <= 0x305; ++cp) ASSERT_TRUE(pg.append_grapheme(row, pg.get_cell(0, 3), cp));
  // The lengths are chosen for 32-byte string chunks: 40 and 33 bytes take two chunks each, 128
  // bytes in all, while 73 bytes stored together would fit in three.
  auto link = pg.insert_hyperlink({.explicit_id = std::string(40, 'i'), .uri = std::string(33, 'u')});
  ASSERT_TRUE(link);
  for (uint32_t x = 0; x < 20; ++x) ASSERT_TRUE(pg.set_hyperlink(row, pg.get_cell(x, 3), *link));
  // Drops the reference insert_hyperlink gave the caller. The 20 cells hold their own, and the
  // check below expects the counts to match the cells.
  pg.hyperlink_set.release(pg.memory, *link);
  EXPECT_PAGE_OK(pg);

  Capacity exact = pg.exact_row_capacity(0, 10);
  // The 3 is two styles plus the reserved id 0. Likewise, one link counts as 2 below, which needs
  // 3 slots, more than the 2 its 20 cells ask for.
  EXPECT_EQ(exact.styles, 4);            // ceil(3 / 0.8125)
  EXPECT_EQ(exact.grapheme_bytes, 32u);  // 5 code points in two chunks
  EXPECT_EQ(exact.string_bytes, 64u + 64u);
  EXPECT_EQ(exact.hyperlink_bytes, 48 * 3);  // max(ceil(2 / 0.8125), ceil(20 / 16))

  // A page of that capacity really holds the rows.
  OwnedPage dst(exact);
  // Cloning puts the styles, graphemes and link into the new page's own containers, so a capacity
  // that is too small shows up as a failed clone.
  for (uint16_t y = 0; y < 10; ++y) ASSERT_TRUE(dst.page.clone_row_from(pg, dst.page.get_row(y), pg.get_row(y)));
  EXPECT_PAGE_OK(dst.page);
}

}  // namespace
}  // namespace terminal_test
