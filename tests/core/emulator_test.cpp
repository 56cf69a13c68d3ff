// The screen a late view sees: the replay of each terminal, fed into a fresh terminal of the same
// size, must show what the program left, and `terminal.read` the text a person saw.
#include "core/emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "terminal/screen/kitty/loading.h"
#include "terminal/screen/kitty/storage.h"
#include "terminal/screen/terminal.h"

namespace {

using mirvo_core::Emulator;
using mirvo_core::FeedResult;
using terminal::PageList;
using terminal::modes::Mode;

std::unique_ptr<Emulator> make(uint16_t cols, uint16_t rows, mirvo_core::CellPixels cell = {}) {
  std::unique_ptr<Emulator> e = Emulator::make(cols, rows, cell);
  EXPECT_TRUE(e);
  return e;
}

FeedResult feed(Emulator& e, std::string_view bytes) {
  FeedResult result;
  e.feed(bytes, result);
  return result;
}

// A fresh terminal of the same size that was shown the replay.
std::unique_ptr<Emulator> late_view(const Emulator& source, uint32_t history = 2000) {
  const terminal::Terminal& t = source.model();
  std::unique_ptr<Emulator> view = make(t.cols, t.rows, source.cell());
  feed(*view, source.replay(history));
  return view;
}

terminal::style::Style style_at(const terminal::Terminal& t, uint16_t x, uint16_t y) {
  const auto pin = t.screen().pages.pin(terminal::point::Point::active(x, y));
  if (!pin) return {};
  const terminal::page::Cell& cell = pin->cell();
  if (cell.style_id() == 0) return {};
  return pin->page().styles.get(pin->page().memory, cell.style_id());
}

struct Cursor {
  uint16_t x, y;
  bool operator==(const Cursor&) const = default;
};
Cursor cursor_of(const terminal::Terminal& t) { return {t.screen().cursor.x, t.screen().cursor.y}; }

std::string numbered_lines(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

TEST(CoreEmulator, AFullScreenProgramComesBackForALateView) {
  auto source = make(40, 10);
  feed(*source, numbered_lines(0, 30) + "$ edit notes");
  feed(*source, "\x1b]4;1;rgb:10/20/30\x1b\\\x1b]11;rgb:01/02/03\x1b\\\x1b]2;notes - edit\x07");
  feed(*source, "\x1b[?1049h\x1b[?1004h\x1b[?2004h\x1b[?25l\x1b[H\x1b[1;31mtitle bar\x1b[0m");
  feed(*source, "\x1b[5;10H\x1b[48;2;9;8;7mhello\x1b[0m\x1b[3;7r\x1b[4;3H\x1b[4m");

  auto view = late_view(*source);
  const terminal::Terminal& t = view->model();
  EXPECT_EQ(t.screens.active_key, terminal::ScreenSet::Key::alternate);
  EXPECT_EQ(view->text(5), "title bar\n\n\n\n         hello");
  EXPECT_EQ(cursor_of(t), (Cursor{2, 3}));
  EXPECT_TRUE(style_at(t, 0, 0).has(terminal::style::flag::bold));
  EXPECT_EQ(style_at(t, 0, 0).fg_color, terminal::style::Color::palette(1));
  EXPECT_EQ(style_at(t, 9, 4).bg_color, terminal::style::Color::rgb(9, 8, 7));
  EXPECT_EQ(t.screen().cursor.style.underline(), terminal::style::Underline::single);
  EXPECT_EQ(t.colors.palette.current[1], (terminal::color::RGB{0x10, 0x20, 0x30}));
  EXPECT_TRUE(t.colors.palette.mask.test(1));
  EXPECT_EQ(t.colors.palette.mask.count(), 1u);  // the view's own theme keeps the rest
  EXPECT_EQ(t.colors.background.override_, (terminal::color::RGB{1, 2, 3}));
  EXPECT_EQ(t.region.top, 2);
  EXPECT_EQ(t.region.bottom, 6);
  EXPECT_TRUE(view->focus_reporting());
  EXPECT_TRUE(t.mode(Mode::bracketed_paste));
  EXPECT_FALSE(t.mode(Mode::cursor_visible));
  EXPECT_EQ(view->title(), "notes - edit");
  EXPECT_EQ(view->replay(2000), source->replay(2000));

  // When the program ends, the shell's screen and cursor are there below it, on both.
  for (Emulator* e : {source.get(), view.get()}) feed(*e, "\x1b[r\x1b[0m\x1b[?1049l");
  EXPECT_EQ(view->model().screens.active_key, terminal::ScreenSet::Key::primary);
  EXPECT_EQ(view->text(2), "line 29\n$ edit notes");
  EXPECT_EQ(cursor_of(view->model()), cursor_of(source->model()));
  EXPECT_EQ(view->replay(2000), source->replay(2000));
}

TEST(CoreEmulator, AReplayHoldsTheScrollbackAskedFor) {
  auto source = make(20, 5);
  feed(*source, numbered_lines(0, 50));
  // Four rows of text and the cursor's blank row; lines 0 to 45 are history.
  for (uint32_t history : {0u, 10u, 46u, 2000u}) {
    SCOPED_TRACE(history);
    auto view = late_view(*source, history);
    const int first = 46 - static_cast<int>(std::min(history, 46u));
    std::string expected = numbered_lines(first, 50);
    expected.resize(expected.size() - 2);
    for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.replace(at, 2, "\n");
    EXPECT_EQ(view->text(1000), expected);
    EXPECT_EQ(cursor_of(view->model()), (Cursor{0, 4}));
    EXPECT_EQ(view->replay(history), source->replay(history));
  }
}

TEST(CoreEmulator, TheCursorLandsOnItsRowWhateverBlankRowsLieBelow) {
  // A cleared screen under scrollback: the blank rows must still be rows on the receiver.
  auto source = make(20, 5);
  feed(*source, numbered_lines(0, 12) + "\x1b[2J\x1b[Hprompt$ ");
  auto view = late_view(*source);
  EXPECT_EQ(cursor_of(view->model()), (Cursor{8, 0}));
  EXPECT_EQ(view->replay(2000), source->replay(2000));
  feed(*view, "x");
  feed(*source, "x");
  EXPECT_EQ(view->text(1), "prompt$ x");
}

TEST(CoreEmulator, AScreenThatEndsAtItsCursorReplaysAsItsOwnText) {
  // A shell waiting at its prompt: nothing follows the text, which a reader can match on.
  EXPECT_EQ(make(20, 5)->replay(100), "\x1b" "c");
  auto source = make(20, 5);
  feed(*source, numbered_lines(0, 10) + "$ ");
  EXPECT_EQ(source->replay(2), "\x1b" "c" + numbered_lines(4, 10) + "$ ");
  auto view = late_view(*source, 2);
  EXPECT_EQ(cursor_of(view->model()), (Cursor{2, 4}));
  // Anything else about the cursor is written out.
  for (const char* more : {"\x1b[1m", "x\b", "\r\n", "\x1b[2;3r"}) {
    SCOPED_TRACE(more);
    auto other = make(20, 5);
    feed(*other, numbered_lines(0, 3) + "$ " + more);
    auto shown = late_view(*other, 2);
    EXPECT_EQ(cursor_of(shown->model()), cursor_of(other->model()));
    EXPECT_EQ(shown->model().screen().cursor.style, other->model().screen().cursor.style);
    EXPECT_EQ(shown->replay(2), other->replay(2));
  }
}

// The background a cell shows: a cell erased in a colour carries it alone, a written cell in
// its style.
terminal::style::Color background_at(const terminal::Terminal& t, terminal::point::Point at) {
  const auto pin = t.screen().pages.pin(at);
  if (!pin) return {};
  const terminal::page::Cell& cell = pin->cell();
  switch (cell.content_tag()) {
    case terminal::page::ContentTag::bg_color_palette: return terminal::style::Color::palette(cell.color_palette());
    case terminal::page::ContentTag::bg_color_rgb: {
      const uint32_t rgb = cell.color_rgb();
      return terminal::style::Color::rgb(uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16));
    }
    default: break;
  }
  if (cell.style_id() == 0) return {};
  return pin->page().styles.get(pin->page().memory, cell.style_id()).bg_color;
}

TEST(CoreEmulator, CellsErasedInAColourKeepItForALateView) {
  using terminal::style::Color;
  const Color red = Color::rgb(200, 0, 0), blue = Color::palette(4), none{};
  struct Case {
    const char* name;
    std::string output;
    uint16_t row;                        // of the active area
    std::vector<Color> cells;            // the row's first columns, the last one repeated to the end
  };
  const std::string full(10, 'x');
  const std::vector<Case> cases = {
      {"a whole row", "\x1b[48;2;200;0;0m\x1b[K", 0, {red}},
      {"between rows of text", "one\r\n\x1b[44m\x1b[K\x1b[0m\r\nthree", 1, {blue}},
      {"after text on its row", "one\x1b[48;2;200;0;0m\x1b[K\x1b[0m\r\n", 0, {none, none, none, red}},
      {"a few cells", "\x1b[2;3H\x1b[44m\x1b[2X\x1b[6G\x1b[48;2;200;0;0m\x1b[X\x1b[0m", 1,
       {none, none, blue, blue, none, red, none}},
      {"a whole screen", "\x1b[44m\x1b[2J\x1b[H\x1b[0m", 3, {blue}},
      {"a row a long line wraps into", full + "y\b\x1b[44m\x1b[K\x1b[0m\r\nz", 1, {blue}},
      {"a row that wrapped on", full + "yy\x1b[H\x1b[44m\x1b[K\x1b[0m\x1b[2;3H", 0, {blue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = make(10, 5);
    feed(*source, c.output);
    auto view = late_view(*source);
    const terminal::Terminal& shown = view->model();
    for (uint16_t x = 0; x < 10; ++x) {
      const Color want = c.cells[std::min<size_t>(x, c.cells.size() - 1)];
      EXPECT_EQ(background_at(shown, terminal::point::Point::active(x, c.row)), want) << "column " << x;
      EXPECT_EQ(background_at(source->model(), terminal::point::Point::active(x, c.row)), want) << "column " << x;
    }
    EXPECT_EQ(view->text(10), source->text(10));
    EXPECT_EQ(cursor_of(shown), cursor_of(source->model()));
  }
}

TEST(CoreEmulator, ErasedColourRowsInTheHistoryKeepTheirColour) {
  auto source = make(10, 3);
  feed(*source, "top\r\n\x1b[48;2;200;0;0m\x1b[K\x1b[0m\r\n" + numbered_lines(0, 5) + "$ ");
  auto view = late_view(*source);
  EXPECT_EQ(view->text(100), source->text(100));
  for (uint16_t x : {0, 9})
    EXPECT_EQ(background_at(view->model(), terminal::point::Point::screen(x, 1)), terminal::style::Color::rgb(200, 0, 0));
  EXPECT_EQ(background_at(view->model(), terminal::point::Point::screen(0, 0)), terminal::style::Color{});
  EXPECT_EQ(cursor_of(view->model()), cursor_of(source->model()));
  // Under a full-screen program too.
  feed(*source, "\x1b[?1049h\x1b[Hedit");
  auto later = late_view(*source);
  feed(*later, "\x1b[?1049l");
  EXPECT_EQ(background_at(later->model(), terminal::point::Point::screen(5, 1)), terminal::style::Color::rgb(200, 0, 0));
}

TEST(CoreEmulator, AResizeReflowsWhatIsReplayed) {
  auto source = make(20, 5);
  const std::string line = "0123456789abcdefghijklmnopqrstuvwxyz";  // 36 characters: two rows
  feed(*source, "$ " + line + "\r\n$ ");
  source->resize(40, 5, {});
  auto wide = late_view(*source);
  EXPECT_EQ(wide->model().cols, 40);
  EXPECT_EQ(wide->text(10), "$ " + line + "\n$");
  EXPECT_EQ(wide->replay(2000), source->replay(2000));
  // The long line is one row now; narrower, it wraps over four.
  const auto second_row = wide->model().screen().pages.pin(terminal::point::Point::active(0, 1));
  ASSERT_TRUE(second_row);
  EXPECT_EQ(second_row->cell().codepoint(), '$');
  source->resize(10, 5, {});
  auto narrow = late_view(*source);
  EXPECT_EQ(narrow->text(2), "$ " + line + "\n$");
  EXPECT_EQ(cursor_of(narrow->model()), (Cursor{2, 4}));
}

TEST(CoreEmulator, LongOutputStillReplaysItsScreen) {
  auto source = make(80, 24);
  std::string flood;
  for (int i = 0; i < 40'000; ++i) flood += "output line " + std::to_string(i) + " \x1b[32mgreen\x1b[0m\r\n";
  ASSERT_GT(flood.size(), size_t(1) << 20);
  feed(*source, flood);
  feed(*source, "\x1b[?1049h\x1b[2J\x1b[10;20H\x1b[7mselected\x1b[0m");
  auto view = late_view(*source, 100);
  EXPECT_EQ(view->model().screens.active_key, terminal::ScreenSet::Key::alternate);
  EXPECT_EQ(cursor_of(view->model()), (Cursor{27, 9}));
  EXPECT_TRUE(style_at(view->model(), 19, 9).has(terminal::style::flag::inverse));
  feed(*view, "\x1b[?1049l");
  EXPECT_EQ(view->text(1), "output line 39999 green");
  // Only the history asked for travels.
  EXPECT_EQ(view->text(1000).substr(0, 18), "output line 39877 ");
  EXPECT_LT(source->replay(100).size(), size_t(16) << 10);
}

TEST(CoreEmulator, OutputThatStopsInsideASequenceIsCompletedByWhatFollows) {
  struct Split {
    const char* before;
    const char* after;
  };
  for (const Split split : {Split{"ab\x1b[3", "1mred"}, Split{"ab\xe2\x82", "\xac"}, Split{"ab\x1b]2;ti", "tle\x07"}}) {
    SCOPED_TRACE(split.before);
    auto source = make(20, 3);
    feed(*source, split.before);
    auto view = late_view(*source);
    feed(*view, split.after);
    feed(*source, split.after);
    EXPECT_EQ(view->text(1), source->text(1));
    EXPECT_EQ(view->title(), source->title());
    EXPECT_EQ(view->replay(10), source->replay(10));
  }
}

TEST(CoreEmulator, TextIsTheLastLinesAsAPersonSawThem) {
  auto e = make(20, 10);
  feed(*e, "a\r\nprogress 10%\rprogress 99%\r\nab\bc\x1b[31mred\x1b[0m\r\n\x1b]2;title\x07");
  feed(*e, "a line that wraps over two rows\r\ntail  ");
  EXPECT_EQ(e->text(10), "a\nprogress 99%\nacred\na line that wraps over two rows\ntail");
  EXPECT_EQ(e->text(2), "a line that wraps over two rows\ntail");
  EXPECT_EQ(e->text(0), "");
  EXPECT_EQ(make(20, 10)->text(5), "");
}

TEST(CoreEmulator, FocusReportingAndTitleFollowTheProgram) {
  auto e = make(80, 24);
  EXPECT_FALSE(e->focus_reporting());
  EXPECT_TRUE(feed(*e, "\x1b[?1004h\x1b]0;first\x07").title_changed);
  EXPECT_TRUE(e->focus_reporting());
  EXPECT_EQ(e->title(), "first");
  EXPECT_FALSE(feed(*e, "plain").title_changed);
  feed(*e, "\x1b[?1004l");
  EXPECT_FALSE(e->focus_reporting());
  feed(*e, "\x1b[?1004h\x1b" "c");  // a full reset ends it too
  EXPECT_FALSE(e->focus_reporting());
}

TEST(CoreEmulator, OnlyTheStatusCapabilityIsAnsweredByTheCore) {
  auto e = make(80, 24);
  // Device attributes, cursor position, size and mode queries are the views' to answer.
  EXPECT_EQ(feed(*e, "\x1b[c\x1b[6n\x1b[18t\x1b[?2004$p\x1b[>q").replies, "");
  EXPECT_EQ(feed(*e, "\x1b]7501;?\x07").replies,
            "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth\x07");
  EXPECT_EQ(feed(*e, "\x1b]7501;?\x1b\\").replies,
            "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth\x1b\\");
}


// Kitty image data a program sends is bounded as a view's own terminal bounds it: a transfer that
// never ends grows to the screen's limit and is then dropped, and nothing of it stays; the
// alternate screen has the same limit.
TEST(CoreEmulator, AKittyTransferThatNeverEndsIsDroppedAtTheLimit) {
  auto e = make(80, 24);
  const terminal::kitty::ImageStorage& storage = e->model().screen().image_storage;
  EXPECT_EQ(storage.limit, Emulator::max_image_bytes);
  // An image too big for the limit, sent in chunks of 3 MiB of pixels that never say "last".
  const std::string chunk(size_t(4) << 20, 'A');
  feed(*e, "\x1b_Ga=t,f=32,s=10000,v=10000,i=7,q=2,m=1;" + chunk + "\x1b\\");
  size_t most = 0;
  for (int i = 0; i < 60 && storage.loading; ++i) {
    feed(*e, "\x1b_Gm=1;" + chunk + "\x1b\\");
    if (storage.loading) most = std::max(most, storage.loading->data.size());
  }
  EXPECT_FALSE(storage.loading) << "dropped at the limit";
  EXPECT_LE(most, Emulator::max_image_bytes);
  EXPECT_GT(most, Emulator::max_image_bytes - (size_t(4) << 20)) << "grew up to the limit";
  EXPECT_EQ(storage.total_bytes, 0u);
  feed(*e, "\x1b[?1049h");
  EXPECT_EQ(e->model().screen().image_storage.limit, Emulator::max_image_bytes) << "the alternate screen";
}

// The pictures of a screen as a view sees them: each image's id and pixels, and each placement's
// image, top-left cell on the screen (rows of history above it negative) and drawn size in cells.
struct Pictures {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> images;
  struct Placed {
    uint32_t image;
    int64_t x, y;
    uint32_t columns, rows;
    auto operator<=>(const Placed&) const = default;
  };
  std::vector<Placed> placed;
  bool operator==(const Pictures&) const = default;
};

Pictures pictures_of(const Emulator& e) {
  const terminal::Terminal& t = e.model();
  const terminal::kitty::ImageStorage& storage = t.screen().image_storage;
  Pictures out;
  for (size_t slot = 0; slot < storage.images.capacity(); ++slot) {
    if (!storage.images.occupied(slot)) continue;
    const terminal::kitty::Image& image = *storage.images.value_at(slot);
    const std::span<const uint8_t> bytes = image.data.bytes();
    out.images.emplace_back(image.id, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  std::sort(out.images.begin(), out.images.end());
  const terminal::kitty::GridGeometry grid = terminal::kitty::GridGeometry::of(t);
  const auto& pages = t.screen().pages;
  const PageList::Pin top = pages.get_top_left(terminal::point::Tag::active);
  for (size_t slot = 0; slot < storage.placements.capacity(); ++slot) {
    if (!storage.placements.occupied(slot)) continue;
    const terminal::kitty::Placement& p = storage.placements.value_at(slot);
    const uint32_t id = storage.placements.key_at(slot).image_id;
    const terminal::kitty::Image* image = storage.image(id);
    if (!image || !p.pin) continue;
    int64_t y = 0;
    if (auto at = pages.point_from_pin(terminal::point::Tag::active, *p.pin)) {
      y = at->y;
    } else {
      // Above the screen: count the rows up to its top.
      for (std::optional<PageList::Pin> row = *p.pin; row && !(row->node == top.node && row->y == top.y);
           row = row->down(1))
        --y;
    }
    const terminal::kitty::GridSize cells = p.grid_size(image->width, image->height, grid);
    out.placed.push_back({id, p.pin->x, y, cells.columns, cells.rows});
  }
  std::sort(out.placed.begin(), out.placed.end());
  return out;
}

// The commands of a 12 x 40 rgb picture (2 x 2 cells of 10 x 20 pixels) sent in chunks of 512
// characters, the first with `keys`.
std::string chunked_picture(const std::string& keys) {
  std::string pixels;
  for (int i = 0; i < 12 * 40; ++i) pixels += {char(i), char(i * 3), char(255 - i)};
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < pixels.size(); i += 3) {
    const uint32_t v = uint8_t(pixels[i]) << 16 | uint8_t(pixels[i + 1]) << 8 | uint8_t(pixels[i + 2]);
    for (int k = 3; k >= 0; --k) text += digits[(v >> (6 * k)) & 63];
  }
  std::string out;
  for (size_t i = 0; i < text.size(); i += 512) {
    out += i == 0 ? "\x1b_G" + keys + ",m=1;" : (i + 512 >= text.size() ? "\x1b_Gm=0;" : "\x1b_Gm=1;");
    out += text.substr(i, 512) + "\x1b\\";
  }
  return out;
}

// A view that attaches at any byte of a program's output sees what a view there from the start
// sees: the pictures sent before it attached come with the replay (under their ids, placed on
// their cells, also those that scrolled into the history), a chunked transfer under way when it
// attached is completed by the chunks that follow, and the text after the picture is below and
// beside it. The output reaches the core split across reads anywhere too.
TEST(CoreEmulator, PicturesReachAViewThatAttachesAtAnyByte) {
  struct Case {
    const char* what;
    std::string output;
  };
  const Case cases[] = {
      {"a picture without an id, then text",
       "before\r\n" + chunked_picture("a=T,f=24,s=12,v=40") + "X after\r\n$ "},
      {"a picture with an id and a placement id, scrolled half into the history",
       "\x1b[7;1H" + chunked_picture("a=T,f=24,s=12,v=40,i=7,p=3,q=1") + "X\r\n" + numbered_lines(0, 3) + "$ "},
      {"transmitted, then placed twice, one beside the cursor",
       chunked_picture("a=t,f=24,s=12,v=40,i=9,q=2") + "\x1b[2;5H\x1b_Ga=p,i=9,q=2,c=2,r=1\x1b\\ two" +
           "\x1b[5;20H\x1b_Ga=p,i=9,p=2,q=2\x1b\\"},
  };
  const mirvo_core::CellPixels cell{10, 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto whole = make(30, 6, cell);
    feed(*whole, c.output);
    const Pictures expected = pictures_of(*whole);
    ASSERT_FALSE(expected.placed.empty());
    int wrong = 0;
    for (size_t at = 0; at <= c.output.size(); ++at) {
      auto source = make(30, 6, cell);
      feed(*source, c.output.substr(0, at / 2));
      feed(*source, c.output.substr(at / 2, at - at / 2));
      auto view = late_view(*source);
      const std::string rest = c.output.substr(at);
      feed(*view, rest);
      feed(*source, rest);
      const bool same = pictures_of(*view) == expected && cursor_of(view->model()) == cursor_of(whole->model()) &&
                        view->screen(0, false) == whole->screen(0, false);
      if (!same && ++wrong <= 3) ADD_FAILURE() << "attached after byte " << at << " of " << c.output.size();
      if (wrong > 3) break;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The core's screen sizes pictures by the cell the views report, as they do: a picture's rows
// move the cursor below it, and a late view's screen is the program's.
TEST(CoreEmulator, TheCellSizeTheViewsReportSizesPictures) {
  auto e = make(30, 6);
  EXPECT_EQ(e->cell(), (mirvo_core::CellPixels{}));
  e->resize(30, 6, {10, 20});
  EXPECT_EQ(e->cell(), (mirvo_core::CellPixels{10, 20}));
  feed(*e, chunked_picture("a=T,f=24,s=12,v=40,q=2") + "X");
  EXPECT_EQ(cursor_of(e->model()), (Cursor{3, 1})) << "two cells across, two rows down";
  e->resize(30, 6, {8, 16});
  EXPECT_EQ(e->cell(), (mirvo_core::CellPixels{8, 16}));
}

}  // namespace

