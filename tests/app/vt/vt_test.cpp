// The emulator handle against the real terminal library: creation, sizes, replies, titles,
// clipboard writes, the theme and the render hold.
#include "src/vt/vt.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "src/settings/effective.h"

namespace mirvo_app::vt {
namespace {

// Asks the library itself rather than the handle's own field, as the two can differ. EXPECT is
// used because ASSERT needs a function that returns void.
uint16_t library_columns(const Vt& vt) {
  uint16_t value = 0;
  EXPECT_EQ(dededoz_terminal_get(vt.terminal, DEDEDOZ_TERMINAL_DATA_COLUMNS, &value), DEDEDOZ_OK);
  return value;
}

uint16_t library_rows(const Vt& vt) {
  uint16_t value = 0;
  EXPECT_EQ(dededoz_terminal_get(vt.terminal, DEDEDOZ_TERMINAL_DATA_ROWS, &value), DEDEDOZ_OK);
  return value;
}

// The library and the shared record get at least 1 by 1, while the handle's own fields keep the
// zeros it was given.
TEST(VtHandle, ZeroSizeMakesOneByOneLibraryTerminalButKeepsTheGivenSize) {
  Vt vt(0, 0);
  EXPECT_EQ(vt.cols, 0);
  EXPECT_EQ(vt.rows, 0);
  EXPECT_EQ(library_columns(vt), 1);
  EXPECT_EQ(library_rows(vt), 1);
  EXPECT_EQ(vt.shared->cols, 1);
  EXPECT_EQ(vt.shared->rows, 1);
}

// The window makes a screen before it knows the size its pane is drawn at: nothing of it is
// copied for painting until the first frame, which comes after the fit.
TEST(VtHandle, ANewEmulatorSnapshotsNoRowsBeforeItsFirstFrame) {
  Vt vt(120, 40);
  auto snapshot_rows = [&] {
    // The start value matches neither expected count, so a call that writes nothing is noticed.
    uint16_t rows = 999;
    EXPECT_EQ(dededoz_render_state_get(vt.shared->render_state, DEDEDOZ_RENDER_STATE_DATA_ROWS, &rows), DEDEDOZ_OK);
    return rows;
  };
  EXPECT_EQ(snapshot_rows(), 0);
  // The library's own palette, as a terminal of it reports before anything changes it.
  dededoz_terminal plain = nullptr;
  ASSERT_EQ(dededoz_terminal_new(nullptr, &plain, 10, 2), DEDEDOZ_OK);
  std::array<dededoz_rgb, 256> library{};
  EXPECT_EQ(dededoz_terminal_get(plain, DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE, library.data()), DEDEDOZ_OK);
  // The palette was copied into the array, so this terminal can be freed before the comparison.
  dededoz_terminal_free(plain);
  for (size_t i = 0; i < library.size(); ++i)
    EXPECT_EQ(vt.base_palette[i], (Rgb{library[i].r, library[i].g, library[i].b})) << i;

  vt.resize(150, 1, 9, 18);
  // The snapshot takes the size set by the resize, 1 row, not the 40 given at creation.
  EXPECT_EQ(vt.frame().rows.size(), 1u);
  EXPECT_EQ(snapshot_rows(), 1);
}

TEST(VtHandle, ResizeWithAZeroCountChangesNothingNotEvenThePlacementCache) {
  Vt vt(80, 24);
  vt.resize(100, 30, 9, 18);
  // One made-up entry serves as a marker: as long as it is there, no resize has cleared the cache.
  vt.placements_cache = std::vector<PlacedImage>{PlacedImage{}};
  // One zero is enough to refuse the whole call, so the 40 rows and the 120 columns given beside
  // the zeros are not applied either.
  vt.resize(0, 40, 9, 18);
  vt.resize(120, 0, 9, 18);
  EXPECT_EQ(vt.cols, 100);
  EXPECT_EQ(vt.rows, 30);
  EXPECT_EQ(library_columns(vt), 100);
  EXPECT_TRUE(vt.placements_cache.has_value());

  vt.resize(90, 20, 0, 0);  // a zero cell dimension is raised to 1
  EXPECT_FALSE(vt.placements_cache.has_value());
  EXPECT_EQ(vt.shared->cell_width, 1u);
  EXPECT_EQ(vt.shared->cell_height, 1u);
  EXPECT_EQ(library_rows(vt), 20);
}

// The reply needs the size of a cell in pixels, which is first given by resize. It then reports
// height before width: 24 rows of 18 make 432, and 80 columns of 9 make 720.
TEST(VtHandle, SizeQueriesGoUnansweredUntilTheFirstResize) {
  Vt vt(80, 24);
  vt.write("\x1b[14t");  // text area in pixels
  EXPECT_EQ(vt.shared->replies, "");
  vt.resize(80, 24, 9, 18);
  vt.write("\x1b[14t");
  EXPECT_EQ(vt.shared->replies, "\x1b[4;432;720t");
}

TEST(VtHandle, RepliesAccumulateUntilTaken) {
  Vt vt(80, 24);
  vt.write("\x1b[5n");   // status report
  vt.write("\x1b[6n");   // cursor position
  // Replies stand in the order of the queries with nothing between them. Cursor positions count
  // from 1, so the top left corner is 1;1.
  EXPECT_EQ(vt.shared->replies, "\x1b[0n\x1b[1;1R");
}

TEST(VtHandle, OutputIsWatchedForTheWindowsInputModeEvenWhenSplit) {
  Vt vt(80, 24);
  // The sequence breaks off after "90", so the watcher has to carry a partial match over to the
  // next write.
  vt.write("\x1b[31mred\x1b[?90");
  vt.write("01h");
  EXPECT_TRUE(vt.win32_input.mode);
  vt.write("\x1b[?9001l");
  EXPECT_FALSE(vt.win32_input.mode);
}

TEST(VtHandle, TitleIsHandedOutOnceAfterEachChange) {
  Vt vt(80, 24);
  EXPECT_EQ(vt.take_title(), std::nullopt);
  vt.write("\x1b]2;build \xe2\x9c\xb3\x07");
  EXPECT_EQ(vt.take_title(), "build \xe2\x9c\xb3");
  EXPECT_EQ(vt.take_title(), std::nullopt);
  // An empty title is a change like any other: it comes back once as an empty string, whereas no
  // value means nothing has changed.
  vt.write("\x1b]2;\x07");
  EXPECT_EQ(vt.take_title(), "");
  EXPECT_EQ(vt.take_title(), std::nullopt);
}

TEST(VtHandle, TitleBytesThatAreNotUtf8ReadAsReplacementCharacters) {
  Vt vt(80, 24);
  // The parser drops such titles; a title set through the library's option can still hold them.
  std::string bytes = "a\xff" "b";
  dededoz_string raw{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  ASSERT_EQ(dededoz_terminal_set(vt.terminal, DEDEDOZ_TERMINAL_OPT_TITLE, &raw), DEDEDOZ_OK);
  // The flag is raised by hand so that take_title looks at the title set above.
  vt.shared->title_changed = true;
  std::optional<std::string> title = vt.take_title();
  ASSERT_TRUE(title);
  // The one bad byte becomes one U+FFFD, and the letters on both sides stay.
  EXPECT_EQ(*title, "a\xef\xbf\xbd" "b");
}

struct ClipboardCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> items;  // MIME type, data
  bool allowed;
  uint32_t location;
  // An empty string means the clipboard was cleared, which is not the same as a request that was
  // ignored.
  std::optional<std::string> clipboard;  // what ends up on it; none: ignored
};

std::vector<ClipboardCase> clipboard_cases() {
  // The limit is 1 MiB, 1,048,576 bytes, and it is inclusive: this size is taken and one byte more
  // is refused.
  std::string big(1'048'576, 'x');
  return {
      {"one plain text item", {{"text/plain", "hi"}}, true, 0, "hi"},
      {"no item clears", {}, true, 0, ""},
      {"largest accepted", {{"text/plain", big}}, true, 0, big},
      {"one byte too many", {{"text/plain", big + "x"}}, true, 0, std::nullopt},
      {"two items", {{"text/plain", "a"}, {"text/plain", "b"}}, true, 0, std::nullopt},
      {"charset in the MIME type", {{"text/plain;charset=utf-8", "a"}}, true, 0, std::nullopt},
      {"invalid UTF-8", {{"text/plain", "a\xc3"}}, true, 0, std::nullopt},
      {"setting off", {{"text/plain", "a"}}, false, 0, std::nullopt},
      {"primary selection", {{"text/plain", "a"}}, true, 2, std::nullopt},
  };
}

struct ReplySpy {
  int calls = 0;
  dededoz_clipboard_write_reply seen{};
};

TEST(VtHandle, ClipboardWritesAreAcceptedOnlyUnderTheRules) {
  for (const ClipboardCase& c : clipboard_cases()) {
    SCOPED_TRACE(c.name);
    // The handler is called directly with a bare record, so no emulator or escape sequence is
    // involved.
    Shared shared;
    shared.allow_clipboard_write = c.allowed;
    // The items only point into the case's strings, which live until the loop over the cases ends.
    std::vector<dededoz_clipboard_item> items;
    for (const auto& [mime, data] : c.items)
      items.push_back({{reinterpret_cast<const uint8_t*>(mime.data()), mime.size()},
                       {reinterpret_cast<const uint8_t*>(data.data()), data.size()}});
    // The reply callback is a plain function pointer, so its lambda cannot capture anything and
    // needs an object with static storage. It is reset for each case, or the call counts would add
    // up.
    static ReplySpy spy;
    spy = {};
    dededoz_clipboard_write request{};
    request.size = 72;
    request.location = c.location;
    // An empty list is passed as a null pointer with a count of 0, which the handler takes as a
    // request to clear.
    request.items = items.empty() ? nullptr : items.data();
    request.item_count = items.size();
    request.reply = [](const dededoz_clipboard_write*, const dededoz_clipboard_write_reply* reply) {
      ++spy.calls;
      spy.seen = *reply;
    };
    on_clipboard_write(nullptr, &shared, &request);
    EXPECT_EQ(shared.clipboard, c.clipboard);
    // An accepted request is answered exactly once, and a refused one gets no reply from the
    // handler.
    EXPECT_EQ(spy.calls, c.clipboard ? 1 : 0);
    if (c.clipboard) {
      EXPECT_EQ(spy.seen.size, 16u);
      EXPECT_EQ(spy.seen.status, 0u);
      EXPECT_FALSE(spy.seen.remember);
    }
  }
}

TEST(VtHandle, ClipboardWriteFromTheProgramReachesTheSharedRecord) {
  Vt vt(80, 24);
  vt.write("\x1b]52;c;aGVsbG8=\x07");  // "hello"
  EXPECT_EQ(vt.shared->clipboard, "hello");
  // Without the reset, the "hello" from the first write would still be there and hide whether the
  // second one was refused.
  vt.shared->clipboard.reset();
  vt.shared->allow_clipboard_write = false;
  vt.write("\x1b]52;c;aGVsbG8=\x07");
  EXPECT_EQ(vt.shared->clipboard, std::nullopt);
}

// The kitty clipboard protocol as a program meets it in a pane: one text/plain item on the
// standard clipboard is taken, everything else refused, and nothing can be read.
TEST(VtHandle, KittyClipboardWritesReachThePaneOnlyAsOnePlainText) {
  // A write takes several sequences: one opens it, each wdata with a MIME type adds an item, and a
  // wdata without one commits it. The outcome is reported after the commit under the id from the
  // opening sequence.
  Vt vt(80, 24);
  const std::string start = "\x1b]5522;type=write:id=a\x1b\\";
  const std::string plain = "\x1b]5522;type=wdata:mime=dGV4dC9wbGFpbg==;aGVsbG8=\x1b\\";  // text/plain "hello"
  const std::string html = "\x1b]5522;type=wdata:mime=dGV4dC9odG1s;PGI+\x1b\\";           // text/html "<b>"
  const std::string commit = "\x1b]5522;type=wdata\x1b\\";
  vt.write(start + plain + commit);
  EXPECT_EQ(vt.shared->clipboard, "hello");
  // The exchange empties the replies as it reads them, so each later comparison sees only its own
  // answer.
  EXPECT_EQ(std::exchange(vt.shared->replies, {}), "\x1b]5522;type=write:status=DONE:id=a\x1b\\");

  vt.shared->clipboard.reset();
  struct Case {
    const char* name;
    std::string bytes;
    std::string reply;
  };
  // All three run on the same emulator, so a refused write must leave nothing behind that would
  // spoil the next case. The read ends in BEL and so does its reply; the writes end in ESC and a
  // backslash, as do theirs.
  for (const Case& c : {
           Case{"a read", "\x1b]5522;type=read:id=r;dGV4dC9wbGFpbg==\x07", "\x1b]5522;type=read:status=EPERM:id=r\x07"},
           Case{"two items", start + plain + html + commit, "\x1b]5522;type=write:status=EPERM:id=a\x1b\\"},
           Case{"the primary selection", "\x1b]5522;type=write:loc=primary:id=a\x1b\\" + plain + commit,
                "\x1b]5522;type=write:status=EPERM:id=a\x1b\\"},
       }) {
    vt.write(c.bytes);
    EXPECT_EQ(std::exchange(vt.shared->replies, {}), c.reply) << c.name;
    EXPECT_EQ(vt.shared->clipboard, std::nullopt) << c.name;
  }
}

// No host offers a drop in the application: a program's data request finds nothing.
TEST(VtHandle, KittyDragAndDropHasNoDropData) {
  Vt vt(80, 24);
  vt.write("\x1b]72;t=a:i=2;text/plain\x1b\\\x1b]72;t=r:x=1\x1b\\");
  // The reply carries i=2 from the first sequence, although the second one, which asks for the
  // data, gives only x=1.
  EXPECT_EQ(vt.shared->replies, "\x1b]72;t=R:x=1:i=2:m=0;ENOENT:no drop data available\x1b\\");
}

TEST(VtHandle, ClipboardRequestWithADeclaredSizeTooSmallIsIgnored) {
  Shared shared;
  dededoz_clipboard_write request{};
  // The accepted requests above declare 72. With writes allowed, a request of that size without
  // items would set an empty string, so no value here shows that it was ignored rather than taken
  // as a clear.
  request.size = 64;
  on_clipboard_write(nullptr, &shared, &request);
  EXPECT_EQ(shared.clipboard, std::nullopt);
}

// The callbacks reach the shared record through a pointer, so a move has to pass on the same
// object rather than a copy; the address is checked for that reason.
TEST(VtHandle, MovedHandleKeepsItsEmulatorAndCallbacks) {
  Vt first(10, 2);
  first.write("abc");
  Shared* shared = first.shared.get();
  Vt second(std::move(first));
  // The moved-from handle gives up the terminal, which leaves a single owner.
  EXPECT_EQ(first.terminal, nullptr);
  EXPECT_EQ(second.shared.get(), shared);
  second.write("\x1b[6n");
  // Column 4 follows the "abc" written before the move, so the screen state came along too.
  EXPECT_EQ(second.shared->replies, "\x1b[1;4R");
  Vt third(5, 1);
  // The target already has an emulator of its own, 5 by 1, which the assignment replaces; the 10
  // columns checked below are those of the source.
  third = std::move(second);
  third.write("\x1b]2;moved\x07");
  EXPECT_EQ(third.take_title(), "moved");
  EXPECT_EQ(third.cols, 10);
}

// Restores the settings in effect when a test changes them.
class VtSettingsScope {
 public:
  // Keeps a full copy, so later installs cannot alter what is put back. The destructor also runs
  // when a failed ASSERT leaves the test early.
  VtSettingsScope() : saved_(*settings::get()) {}
  ~VtSettingsScope() { settings::install(saved_); }
  const settings::Settings& saved() const { return saved_; }

 private:
  settings::Settings saved_;
};

TEST(VtTheme, MissingCursorColourReadsAsMagenta) {
  VtSettingsScope scope;
  settings::Settings s = *settings::get();
  // A value that cannot be read as a colour falls back to magenta, and the valid foreground beside
  // it is still applied.
  s.colors["cursor"] = "not a colour";
  s.colors["terminal_foreground"] = "#102030";
  settings::install(s);
  TerminalTheme t = theme();
  EXPECT_EQ(t.cursor, (Rgb{0xff, 0x00, 0xff}));
  EXPECT_EQ(t.foreground, (Rgb{0x10, 0x20, 0x30}));
}

// The theme is asked for on every frame: each install shows at once, colours and contrast alike,
// and installing the former settings again brings the former theme back.
TEST(VtTheme, FollowsEachInstall) {
  VtSettingsScope scope;
  const TerminalTheme before = theme();
  settings::Settings s = *settings::get();
  s.colors["terminal_foreground"] = "#102030";
  settings::install(s);
  EXPECT_EQ(theme().foreground, (Rgb{0x10, 0x20, 0x30}));
  s.minimum_contrast = 3.5f;
  // The settings still hold the foreground changed earlier, so both changes are expected together
  // below.
  settings::install(s);
  EXPECT_EQ(theme().minimum_contrast, 3.5f);
  EXPECT_EQ(theme().foreground, (Rgb{0x10, 0x20, 0x30}));
  settings::install(scope.saved());
  EXPECT_TRUE(theme().same_as(before));
}

TEST(VtTheme, UnchangedThemeKeepsTheRowCacheAndANanContrastAlwaysReapplies) {
  Vt vt(10, 2);
  // A made-up row under a made-up key shows whether set_theme emptied the cache; no frame is drawn
  // in this test.
  vt.rows_cache[RowIdentity{1, 1}] = CachedRow{};
  vt.set_theme(vt.theme);
  EXPECT_EQ(vt.rows_cache.size(), 1u);

  TerminalTheme nan_theme = vt.theme;
  // NaN is not equal to itself, so a theme holding it never matches the one in effect. The second
  // call with the very same theme therefore empties the cache again.
  nan_theme.minimum_contrast = std::nanf("");
  vt.set_theme(nan_theme);
  EXPECT_TRUE(vt.rows_cache.empty());
  vt.rows_cache[RowIdentity{1, 1}] = CachedRow{};
  vt.set_theme(nan_theme);
  EXPECT_TRUE(vt.rows_cache.empty());
}

TEST(VtTheme, AppliedColoursReachTheLibrary) {
  Vt vt(10, 2);
  TerminalTheme t = vt.theme;
  t.foreground = {1, 2, 3};
  t.background = {4, 5, 6};
  t.ansi[1] = {7, 8, 9};
  vt.set_theme(t);
  dededoz_rgb fg{}, bg{};
  ASSERT_EQ(dededoz_terminal_get(vt.terminal, DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND, &fg), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_terminal_get(vt.terminal, DEDEDOZ_TERMINAL_DATA_COLOR_BACKGROUND, &bg), DEDEDOZ_OK);
  EXPECT_EQ((Rgb{fg.r, fg.g, fg.b}), t.foreground);
  EXPECT_EQ((Rgb{bg.r, bg.g, bg.b}), t.background);
  std::array<dededoz_rgb, 256> palette{};
  ASSERT_EQ(dededoz_terminal_get(vt.terminal, DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE, palette.data()), DEDEDOZ_OK);
  EXPECT_EQ((Rgb{palette[1].r, palette[1].g, palette[1].b}), t.ansi[1]);
  // Entry 1 comes from the theme's own colours, while entry 200 lies beyond them and keeps the
  // value from the base palette.
  EXPECT_EQ((Rgb{palette[200].r, palette[200].g, palette[200].b}), vt.base_palette[200]);
}

}  // namespace
}  // namespace mirvo_app::vt
