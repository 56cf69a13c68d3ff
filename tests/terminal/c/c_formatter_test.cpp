// Selection formatting through the C interface on real content: what each kind holds, trim and
// unwrap, a record against the current selection.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dededoz/dededoz.h"
#include "terminal/c/terminal.h"
#include "terminal/handler/stream_terminal.h"

namespace {

// Each test builds a small terminal, feeds it bytes through the stream parser, picks cells by
// active-area coordinates and compares the formatted string with a literal. The handle owns the
// terminal until its destructor, and its helpers all work on that one instance. A selection holds
// grid references taken when it is built, so the tests write their content first and select
// afterwards.
struct FormatHandle {
  dededoz_terminal t = nullptr;
  FormatHandle(uint16_t cols, uint16_t rows) { EXPECT_EQ(dededoz_terminal_new(nullptr, &t, cols, rows), DEDEDOZ_OK); }
  ~FormatHandle() { dededoz_terminal_free(t); }

  void write(std::string_view bytes) {
    terminal::stream_terminal::Stream stream(t->model);
    stream.feedSlice({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
  dededoz_grid_ref ref(uint16_t x, uint32_t y) const {
    dededoz_point p{};
    p.tag = DEDEDOZ_POINT_TAG_ACTIVE;
    p.x = x;
    p.y = y;
    dededoz_grid_ref r{};
    EXPECT_EQ(dededoz_terminal_grid_ref(t, &p, &r), DEDEDOZ_OK);
    return r;
  }
  dededoz_selection selection(uint16_t x0, uint32_t y0, uint16_t x1, uint32_t y1, bool rectangle = false) const {
    dededoz_selection s{};
    s.size = sizeof s;
    s.start = ref(x0, y0);
    s.end = ref(x1, y1);
    s.rectangle = rectangle;
    return s;
  }
  // The formatted text, or "<error N>".
  std::string format(uint32_t kind, const dededoz_selection* sel, bool unwrap = true, bool trim = true) const {
    dededoz_selection_format_options o{};
    o.size = sizeof o;
    o.format = kind;
    o.unwrap = unwrap;
    o.trim = trim;
    o.selection = sel;
    uint8_t* ptr = nullptr;
    uint64_t len = 0;
    const dededoz_result r = dededoz_terminal_selection_format_alloc(t, nullptr, &o, &ptr, &len);
    if (r != DEDEDOZ_OK) return "<error " + std::to_string(r) + ">";
    // The text is copied by length before the buffer goes back, with the same null allocator and
    // the same length it was allocated with.
    std::string out(reinterpret_cast<const char*>(ptr), len);
    dededoz_free(nullptr, ptr, len);
    return out;
  }
};

TEST(CSelectionFormat, PlainTextAsTheViewCopiesIt) {
  FormatHandle h(10, 4);
  h.write("one   \r\nthe long line\r\nx");
  // The ten columns split the long line into "the long l" and "ine", so the text fills all four
  // rows. Blank cells after "x" were never written and stay out even with trim off, unlike the
  // three typed spaces.
  const dededoz_selection all = h.selection(0, 0, 9, 3);
  EXPECT_EQ(h.format(DEDEDOZ_FORMAT_PLAIN, &all), "one\nthe long line\nx");
  EXPECT_EQ(h.format(DEDEDOZ_FORMAT_PLAIN, &all, false, true), "one\nthe long l\nine\nx");
  EXPECT_EQ(h.format(DEDEDOZ_FORMAT_PLAIN, &all, true, false), "one   \nthe long line\nx");
  // A rectangle takes columns 1 to 2 of each row and breaks after each one, even between the two
  // wrapped rows with unwrap on.
  const dededoz_selection block = h.selection(1, 0, 2, 2, true);
  EXPECT_EQ(h.format(DEDEDOZ_FORMAT_PLAIN, &block), "ne\nhe\nne");
}

TEST(CSelectionFormat, RecordWinsOverTheCurrentSelection) {
  FormatHandle h(10, 2);
  h.write("abcdef\r\nghij");
  const dededoz_selection current = h.selection(0, 1, 3, 1);
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_SELECTION, &current), DEDEDOZ_OK);
  const dededoz_selection record = h.selection(4, 0, 1, 0);  // given end first
  EXPECT_EQ(h.format(DEDEDOZ_FORMAT_PLAIN, &record), "bcde");
  EXPECT_EQ(h.format(DEDEDOZ_FORMAT_PLAIN, nullptr), "ghij");
}

TEST(CSelectionFormat, StyledKindsCarryPaletteCellsPenAndLink) {
  FormatHandle h(10, 2);
  // The last sequence turns on italics with no text after it, so only the cursor's pen carries it.
  h.write("a\x1b[1mb\x1b[0mc\x1b[3m");
  ASSERT_TRUE(h.t->model->screen().start_hyperlink("http://x", std::nullopt).has_value());
  const dededoz_selection sel = h.selection(0, 0, 2, 0);

  const std::string vt = h.format(DEDEDOZ_FORMAT_VT, &sel);
  const size_t palette_end = vt.find("\x1b]4;255;rgb:ee/ee/ee\x1b\\");
  ASSERT_NE(palette_end, std::string::npos);
  // The searched palette entry is 22 bytes long, so the rest starts right after it. The closing
  // italic and link come from the cursor, not from a selected cell.
  EXPECT_EQ(vt.substr(palette_end + 22), "a\x1b[0m\x1b[1mb\x1b[0mc\x1b[0m\x1b[3m\x1b]8;;http://x\x1b\\");

  const std::string html = h.format(DEDEDOZ_FORMAT_HTML, &sel);
  const size_t block_end = html.find("}</style>");
  ASSERT_NE(block_end, std::string::npos);
  EXPECT_EQ(html.substr(block_end + 9),
            "<div style=\"font-family: monospace; white-space: pre;\">a"
            "<div style=\"display: inline;font-weight: bold;\">b</div>c</div>");
}

}  // namespace
