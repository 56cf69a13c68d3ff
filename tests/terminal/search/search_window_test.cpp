// The matcher behind terminal search: case folding, overlapping matches, text across page
// seams and soft wraps, what is kept after a miss, the ring's wrap-around point, and the
// backwards direction.
#include <random>
#include <string>
#include <vector>

#include "terminal/search/sliding_window.h"
#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::search::SlidingWindow;

// The span borrows the characters of s without copying them, so it is valid only while that
// storage lives.
std::span<const uint8_t> window_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Pages made from rows of text; a row ending in '\\' is soft-wrapped onto the next one (the
// last row of a page onto the next page's first row).
class WindowPages {
 public:
  explicit WindowPages(uint16_t cols = 20) : cols_(cols) {}

  // Builds one page with as many rows as strings given and returns its node. The pointer stays
  // valid across later calls, because nodes_ holds unique_ptrs: when the vector grows, the
  // pointers move and the nodes do not.
  PageList::Node* add(std::vector<std::string> rows) {
    Capacity cap = terminal::page::std_capacity;
    cap.cols = cols_;
    cap.rows = static_cast<uint16_t>(rows.size());
    auto& owned = pages_.emplace_back(std::make_unique<OwnedPage>(cap));
    for (size_t y = 0; y < rows.size(); ++y) {
      std::string text = rows[y];
      const bool wrapped = !text.empty() && text.back() == '\\';
      // The backslash is a marker and not page text. "ba\\" writes the two cells "ba" and sets the
      // wrap flag on the row.
      if (wrapped) text.pop_back();
      write_cells(owned->page, static_cast<uint32_t>(y), text);
      owned->page.get_row(static_cast<uint32_t>(y)).set_wrap(wrapped);
      // This reads the untouched input in rows, since the marker was already stripped from the
      // copy in text. Continuation is set only inside a page: row 0 never gets the flag here, even
      // when the page before it ended in a wrap.
      if (y > 0 && rows[y - 1].ends_with('\\')) owned->page.get_row(static_cast<uint32_t>(y)).set_wrap_continuation(true);
    }
    auto& node = nodes_.emplace_back(std::make_unique<PageList::Node>());
    node->page = owned->page;
    // Pre-increment makes the first serial 1, and no two nodes from the same WindowPages share
    // one.
    node->serial = ++serial_;
    return node.get();
  }

  // Appends a page as a search owner would: with the soft-wrap flag of its last row.
  static SlidingWindow::Appended append(SlidingWindow& w, PageList::Node* node) {
    // The wrap flag decides whether a newline follows the last row's text, so it is taken from the
    // page itself. A failed append is recorded as a test failure and yields a default Appended,
    // letting the test run on.
    auto r = w.append_page(node, node->page, SlidingWindow::last_row_wrapped(node->page));
    EXPECT_TRUE(r.has_value());
    return r ? *r : SlidingWindow::Appended{};
  }

 private:
  uint16_t cols_;
  uint64_t serial_ = 0;
  std::vector<std::unique_ptr<OwnedPage>> pages_;
  std::vector<std::unique_ptr<PageList::Node>> nodes_;
};

// The direction is fixed when the window is made, and the caller must append pages to suit it:
// upper page first when searching forwards, lower page first when searching backwards.
SlidingWindow window_make(std::string_view needle, bool backwards = false) {
  auto w = SlidingWindow::init(terminal::lib::c_allocator(), backwards, window_bytes(needle));
  EXPECT_TRUE(w.has_value());
  return std::move(*w);
}

// A match reduced to comparable numbers. first_col belongs to the match's first row and last_col,
// which is inclusive, to its last row, so last_col can be the smaller one: a match wrapped onto
// the next row may run from column 3 to column 1. chunks counts the pages touched.
struct WindowHit {
  uint16_t first_col;
  uint16_t last_col;
  size_t chunks;
  bool operator==(const WindowHit&) const = default;
};

// Calls next until it returns null. The numbers are copied out before the following call, so the
// result does not depend on how long a returned match stays valid.
std::vector<WindowHit> window_drain(SlidingWindow& w) {
  std::vector<WindowHit> out;
  while (const auto* m = w.next()) out.push_back({m->first_col, m->last_col, m->chunks.size()});
  return out;
}

// Expected starts are columns, not byte offsets. In the row made of é, t, é the second é begins at
// byte 3 but is reported at column 2.
TEST(SlidingWindow, FindsLiteralMatchesWithAsciiFoldingOnly) {
  struct Case {
    const char* row;
    const char* needle;
    std::vector<uint16_t> starts;
  } cases[] = {
      {"aaaa", "aa", {0, 1, 2}},          // overlapping matches
      {"abc aBc ABC", "ABC", {0, 4, 8}},  // letters fold both ways
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89", {}},  // no case folding beyond ASCII
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", {0, 2}},
      {"a.b a+b", "+", {5}},
      {"short", "longer than text", {}},
  };
  for (const Case& c : cases) {
    // The pages are declared before the window and are therefore destroyed after it, so the nodes
    // it was given outlive it.
    WindowPages pages;
    SlidingWindow w = window_make(c.needle);
    WindowPages::append(w, pages.add({c.row}));
    std::vector<uint16_t> starts;
    for (const WindowHit& h : window_drain(w)) starts.push_back(h.first_col);
    EXPECT_EQ(starts, c.starts) << c.row << " / " << c.needle;
  }
}

// A zero-length needle would fit at every position, so it has to be treated as having no match,
// even with text in the window.
TEST(SlidingWindow, EmptyNeedleNeverMatches) {
  WindowPages pages;
  SlidingWindow w = window_make("");
  WindowPages::append(w, pages.add({"anything"}));
  EXPECT_EQ(w.next(), nullptr);
  EXPECT_TRUE(w.needle().empty());
}

// After a miss, at most needle length minus one trailing bytes can begin a later match. For "z"
// that is zero bytes, so both pages go and the scan position returns to 0.
TEST(SlidingWindow, MissWithOneByteNeedleEmptiesTheWindow) {
  WindowPages pages;
  SlidingWindow w = window_make("z");
  WindowPages::append(w, pages.add({"abc", "def"}));
  EXPECT_EQ(w.next(), nullptr);
  EXPECT_EQ(w.text_len(), 0u);
  EXPECT_EQ(w.page_count(), 0u);
  EXPECT_EQ(w.scan_start(), 0u);
}

// Four bytes cannot hold an eight-byte needle, but they could be the beginning of a match that
// later pages complete, so a miss must not discard them.
TEST(SlidingWindow, TextShorterThanTheNeedleIsKept) {
  WindowPages pages;
  SlidingWindow w = window_make("abcdefgh");
  WindowPages::append(w, pages.add({"abc"}));
  EXPECT_EQ(w.next(), nullptr);
  EXPECT_EQ(w.text_len(), 4u);  // "abc\n"
  EXPECT_EQ(w.page_count(), 1u);
}

// "xx need" fills the 7 columns exactly and wraps, so the match starts at row 1, column 3 and ends
// at row 2, column 1. row_end is exclusive, hence 3, while last_col is inclusive. The empty rows
// above and below must stay out of the chunk.
TEST(SlidingWindow, MatchWithinOnePageCoversItsRows) {
  WindowPages pages(7);
  SlidingWindow w = window_make("needle");
  PageList::Node* node = pages.add({"", "xx need\\", "le yy", ""});
  WindowPages::append(w, node);
  const auto* m = w.next();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->chunks.size(), 1u);
  EXPECT_EQ(m->chunks.get(0).node, node);
  EXPECT_EQ(m->chunks.get(0).row_start, 1);
  EXPECT_EQ(m->chunks.get(0).row_end, 3);
  EXPECT_EQ(m->first_col, 3);
  EXPECT_EQ(m->last_col, 1);
}

TEST(SlidingWindow, SoftWrapAcrossAPageSeamIsOneMatch) {
  for (bool backwards : {false, true}) {
    WindowPages pages(6);
    SlidingWindow w = window_make("bar", backwards);
    PageList::Node* upper = pages.add({"top", "foo ba\\"});
    PageList::Node* lower = pages.add({"r", "end"});
    // The append order follows the search direction, but the chunks checked below are in screen
    // order both times: upper page first, with first_col 4 for the "b" and last_col 0 for the "r".
    if (backwards) {
      WindowPages::append(w, lower);
      WindowPages::append(w, upper);
    } else {
      WindowPages::append(w, upper);
      WindowPages::append(w, lower);
    }
    const auto* m = w.next();
    ASSERT_NE(m, nullptr) << "backwards " << backwards;
    ASSERT_EQ(m->chunks.size(), 2u);
    EXPECT_EQ(m->chunks.get(0).node, upper);
    EXPECT_EQ(m->chunks.get(0).row_start, 1);
    EXPECT_EQ(m->chunks.get(0).row_end, 2);
    EXPECT_EQ(m->chunks.get(1).node, lower);
    EXPECT_EQ(m->chunks.get(1).row_start, 0);
    EXPECT_EQ(m->chunks.get(1).row_end, 1);
    EXPECT_EQ(m->first_col, 4);
    EXPECT_EQ(m->last_col, 0);
    EXPECT_EQ(w.next(), nullptr);
  }
}

// The unwrapped row puts a newline between "ba" and "r", so the window holds "foo ba\nr\n" and
// "bar" never occurs in it.
TEST(SlidingWindow, RowsEndingWithoutAWrapBreakTheText) {
  WindowPages pages;
  SlidingWindow w = window_make("bar");
  WindowPages::append(w, pages.add({"foo ba"}));
  WindowPages::append(w, pages.add({"r"}));
  EXPECT_EQ(w.next(), nullptr);
}

TEST(SlidingWindow, EmptyPagesContributeANewlineUnlessWrapped) {
  WindowPages pages;
  SlidingWindow w = window_make("xy");
  auto plain = WindowPages::append(w, pages.add({""}));
  EXPECT_EQ(plain.bytes, 1u);
  ASSERT_EQ(w.page_count(), 1u);
  // The newline has a coordinate of its own, cell 0 of row 0, although the row has no text.
  ASSERT_EQ(w.page(0).coords_len, 1u);
  EXPECT_EQ(w.page(0).coords[0].x, 0);
  EXPECT_EQ(w.page(0).coords[0].y, 0u);

  PageList::Node* wrapped = pages.add({"\\"});
  // An empty wrapped row adds neither text nor newline. With 0 bytes the page is not entered in
  // the window, so the count stays 1, yet the wrapped flag is still reported to the caller.
  auto r = w.append_page(wrapped, wrapped->page, true);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->bytes, 0u);
  EXPECT_TRUE(r->wrapped);
  EXPECT_EQ(w.page_count(), 1u);
}

// With a four-byte needle only the last 3 bytes can start a match that goes on in a later page.
// The window holds 9 + 9 + 1 + 2 = 21 bytes before the miss, and the two 9-byte pages lie wholly
// before that tail.
TEST(SlidingWindow, MissKeepsOnlyThePagesAMatchCouldContinueFrom) {
  WindowPages pages;
  SlidingWindow w = window_make("wxyz");
  WindowPages::append(w, pages.add({"aaaaaaaa"}));
  WindowPages::append(w, pages.add({"bbbbbbbb"}));
  WindowPages::append(w, pages.add({"c\\"}));  // 1 byte, wrapped
  PageList::Node* last = pages.add({"dw\\"});  // 2 bytes, wrapped
  WindowPages::append(w, last);
  EXPECT_EQ(w.next(), nullptr);
  // The last 3 bytes are "cdw": the page holding "c" and the newer one stay.
  EXPECT_EQ(w.page_count(), 2u);
  EXPECT_EQ(w.text_len(), 3u);
  EXPECT_EQ(w.page(1).node, last);
  EXPECT_EQ(w.scan_start(), 0u);

  // The new page completes "w" + "xyz". The kept page holding "c" takes no part in the match, so
  // the chunks begin at last, where "w" is in column 1.
  PageList::Node* tail = pages.add({"xyz"});
  WindowPages::append(w, tail);
  const auto* m = w.next();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->chunks.size(), 2u);
  EXPECT_EQ(m->chunks.get(0).node, last);
  EXPECT_EQ(m->first_col, 1);
  EXPECT_EQ(m->last_col, 2);
}

// Pages are dropped whole: a three-byte needle needs just 2 trailing bytes, yet all 10 bytes of
// the second page stay. The match then has "ba" at columns 8 and 9 of that page and "r" at column
// 0 of the new one, so it is read across the ring's end.
TEST(SlidingWindow, MatchAcrossTheRingsWrapAroundPoint) {
  WindowPages pages(10);
  SlidingWindow w = window_make("bar");
  WindowPages::append(w, pages.add({"xxxxxxxxx"}));   // 10 bytes with its newline
  WindowPages::append(w, pages.add({"abc foo ba\\"}));  // 10 bytes, wrapped
  EXPECT_EQ(w.next(), nullptr);  // the first page goes; the second stays at the ring's end
  ASSERT_EQ(w.text_len(), 10u);
  PageList::Node* lower = pages.add({"r"});
  WindowPages::append(w, lower);  // fits in the freed room: written at the ring's start
  const auto* m = w.next();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->first_col, 8);
  EXPECT_EQ(m->last_col, 0);
  EXPECT_EQ(m->chunks.back().node, lower);
  EXPECT_EQ(w.next(), nullptr);
}

// The two matches cover columns 2 to 3 and 7 to 8. The later one comes first, but inside each
// match first_col is still the left end.
TEST(SlidingWindow, BackwardsReturnsTheLowerMatchFirst) {
  WindowPages pages;
  SlidingWindow w = window_make("ab", true);
  WindowPages::append(w, pages.add({"x ab y ab z"}));
  EXPECT_EQ(window_drain(w), (std::vector<WindowHit>{{7, 8, 1}, {2, 3, 1}}));
}

// Same page and same expected numbers as in the forward test: the search direction must not swap
// the rows or the end columns of a match.
TEST(SlidingWindow, BackwardsMultiRowMatchKeepsScreenOrder) {
  WindowPages pages(7);
  SlidingWindow w = window_make("needle", true);
  PageList::Node* node = pages.add({"", "xx need\\", "le yy", ""});
  WindowPages::append(w, node);
  const auto* m = w.next();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->chunks.size(), 1u);
  EXPECT_EQ(m->chunks.get(0).row_start, 1);
  EXPECT_EQ(m->chunks.get(0).row_end, 3);
  EXPECT_EQ(m->first_col, 3);
  EXPECT_EQ(m->last_col, 1);
}

// The ten bytes are spread as 2 + 4 + 4 over three pages, so the middle page lies wholly inside
// the match and must still get its own chunk.
TEST(SlidingWindow, MatchesSpanningSeveralPagesListEveryPage) {
  WindowPages pages(4);
  SlidingWindow w = window_make("abcdefghij");
  PageList::Node* a = pages.add({"..ab\\"});
  PageList::Node* b = pages.add({"cdef\\"});
  PageList::Node* c = pages.add({"ghij"});
  for (PageList::Node* n : {a, b, c}) WindowPages::append(w, n);
  const auto* m = w.next();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->chunks.size(), 3u);
  EXPECT_EQ(m->chunks.get(0).node, a);
  EXPECT_EQ(m->chunks.get(1).node, b);
  EXPECT_EQ(m->chunks.get(1).row_start, 0);
  EXPECT_EQ(m->chunks.get(1).row_end, 1);
  EXPECT_EQ(m->chunks.get(2).node, c);
  EXPECT_EQ(m->first_col, 2);
  EXPECT_EQ(m->last_col, 3);
}

// The skip-table search and the direct scan against a plain reference, on text where
// near-misses are frequent.
TEST(SlidingWindow, FoldedSearchAgreesWithAPlainScan) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 rng(11);
  const char alphabet[] = "abAB.";
  auto fold = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; };
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 119, so empty text and text shorter than the needle are covered too.
    std::string hay(rng() % 120, ' ');
    for (char& ch : hay) ch = alphabet[rng() % 5];
    std::string needle(1 + rng() % 8, ' ');
    // The remainder by 4 leaves out the '.', so a needle has letters only. It is folded here
    // because the reference below folds just the text side.
    for (char& ch : needle) ch = fold(alphabet[rng() % 4]);
    std::optional<size_t> want;
    // Writing the bound as i + needle.size() keeps the unsigned arithmetic from wrapping when the
    // needle is longer than the text. The loop stops at the first hit, and want stays empty if
    // there is none.
    for (size_t i = 0; i + needle.size() <= hay.size() && !want; ++i) {
      bool eq = true;
      for (size_t k = 0; k < needle.size() && eq; ++k) eq = fold(hay[i + k]) == needle[k];
      if (eq) want = i;
    }
    EXPECT_EQ(terminal::search::find_folded(window_bytes(hay), window_bytes(needle)), want)
        << hay << " / " << needle;
  }
}

}  // namespace
}  // namespace terminal_test
