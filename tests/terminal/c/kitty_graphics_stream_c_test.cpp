// Kitty graphics as a C embedder sees them: the image limit of a new terminal's screens and of
// the screens made later, replies through the pty-write callback, and what the image reading
// calls report after a program changed the frame on show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dededoz/dededoz.h"
#include "tests/terminal/kitty_fixture.h"

namespace {

using terminal_test::kg;
using terminal_test::kg_reply;
using terminal_test::rgba_pixels;

struct KittyC {
  dededoz_terminal t = nullptr;
  std::string replies;

  explicit KittyC(uint16_t cols = 20, uint16_t rows = 10) {
    EXPECT_EQ(dededoz_terminal_new(nullptr, &t, cols, rows), DEDEDOZ_OK);
    const dededoz_terminal_write_pty_fn write = [](dededoz_terminal, void* user, const uint8_t* data, size_t len) {
      static_cast<KittyC*>(user)->replies.append(reinterpret_cast<const char*>(data), len);
    };
    EXPECT_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_USER_DATA, this), DEDEDOZ_OK);
    EXPECT_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(write)), DEDEDOZ_OK);
  }
  ~KittyC() { dededoz_terminal_free(t); }
  void write(std::string_view bytes) {
    dededoz_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  uint64_t limit() const {
    uint64_t v = 0;
    EXPECT_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_LIMIT, &v), DEDEDOZ_OK);
    return v;
  }
  dededoz_kitty_graphics storage() const {
    void* storage = nullptr;
    EXPECT_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE, &storage), DEDEDOZ_OK);
    return static_cast<dededoz_kitty_graphics>(storage);
  }
  dededoz_kitty_image image(uint32_t id) const { return dededoz_kitty_graphics_image(storage(), id); }
  // The ids among 1..`last` the storage holds an image for.
  std::vector<uint32_t> stored(uint32_t last) const {
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= last; ++id) {
      if (image(id)) ids.push_back(id);
    }
    return ids;
  }
  // Every placement as "image@row" by its viewport row, and its source rectangle's top and
  // height when it does not show the whole image; sorted by image id.
  std::vector<std::string> placements() const {
    std::vector<std::pair<uint32_t, std::string>> found;
    dededoz_kitty_graphics_placement_iterator it = nullptr;
    EXPECT_EQ(dededoz_kitty_graphics_placement_iterator_new(nullptr, &it), DEDEDOZ_OK);
    EXPECT_EQ(dededoz_kitty_graphics_get(storage(), DEDEDOZ_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR, &it), DEDEDOZ_OK);
    while (dededoz_kitty_graphics_placement_next(it)) {
      uint32_t id = 0;
      EXPECT_EQ(dededoz_kitty_graphics_placement_get(it, DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID, &id), DEDEDOZ_OK);
      dededoz_kitty_graphics_render_info info{};
      info.size = sizeof info;
      EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(it, image(id), t, &info), DEDEDOZ_OK);
      uint32_t height = 0;
      (void)dededoz_kitty_graphics_image_get(image(id), DEDEDOZ_KITTY_IMAGE_DATA_HEIGHT, &height);
      std::string s = std::to_string(id) + "@" + std::to_string(info.viewport_row);
      if (info.source_y != 0 || info.source_height != height) {
        s += " y" + std::to_string(info.source_y) + "+" + std::to_string(info.source_height);
      }
      if (!info.visible) s += " hidden";
      found.emplace_back(id, s);
    }
    dededoz_kitty_graphics_placement_iterator_free(it);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
  }
  // `count` images of 40 x 100 pixels (4 x 5 cells of 10 x 20), ids from 1, each shown at the
  // cursor with a line of text after it.
  void images_with_text(uint32_t count) {
    for (uint32_t id = 1; id <= count; ++id) {
      write(kg("a=T,q=2,f=32,s=40,v=100,i=" + std::to_string(id), rgba_pixels(40 * 100)));
      write("line " + std::to_string(id) + "\r\n");
    }
  }
};

TEST(CKitty, ImageLimitsOfTheScreens) {
  KittyC c;
  EXPECT_EQ(c.limit(), 10'000'000u);
  c.write("\x1b[?1049h");
  EXPECT_EQ(c.limit(), 10'000'000u);  // the alternate screen takes the limit it follows
  c.write("\x1b[?1049l");
  const uint64_t lower = 5'000;
  ASSERT_EQ(dededoz_terminal_set(c.t, DEDEDOZ_TERMINAL_OPT_KITTY_IMAGE_LIMIT, &lower), DEDEDOZ_OK);
  EXPECT_EQ(c.limit(), 5'000u);
  c.write("\x1b[?1049h");
  EXPECT_EQ(c.limit(), 5'000u);
  ASSERT_EQ(dededoz_terminal_resize(c.t, 30, 12, 10, 20), DEDEDOZ_OK);
  EXPECT_EQ(c.limit(), 5'000u);
  c.write("\x1b[?1049l");
  EXPECT_EQ(c.limit(), 5'000u);
  // A null limit turns kitty graphics off: commands are not even answered.
  ASSERT_EQ(dededoz_terminal_set(c.t, DEDEDOZ_TERMINAL_OPT_KITTY_IMAGE_LIMIT, nullptr), DEDEDOZ_OK);
  c.write(kg("a=t,i=1,s=1,v=1", rgba_pixels(1)));
  EXPECT_EQ(c.replies, "");
  EXPECT_EQ(c.image(1), nullptr);
}

TEST(CKitty, TheShownFrameIsWhatTheImageReports) {
  KittyC c;
  c.write(kg("a=t,i=4,s=1,v=1", rgba_pixels(1, 0x10203040)));
  c.write(kg("a=f,i=4,s=1,v=1,X=1", rgba_pixels(1, 0x50607080)));
  EXPECT_EQ(c.replies, kg_reply("i=4") + kg_reply("i=4,r=2"));
  auto shown = [&](uint64_t& stamp) {
    const uint8_t* data = nullptr;
    uint64_t len = 0;
    EXPECT_EQ(dededoz_kitty_graphics_image_get(c.image(4), DEDEDOZ_KITTY_IMAGE_DATA_DATA, &data), DEDEDOZ_OK);
    EXPECT_EQ(dededoz_kitty_graphics_image_get(c.image(4), DEDEDOZ_KITTY_IMAGE_DATA_DATA_LEN, &len), DEDEDOZ_OK);
    EXPECT_EQ(dededoz_kitty_graphics_image_get(c.image(4), DEDEDOZ_KITTY_IMAGE_DATA_GENERATION, &stamp), DEDEDOZ_OK);
    return std::vector<uint8_t>(data, data + len);
  };
  uint64_t first = 0;
  EXPECT_EQ(shown(first), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
  c.write(kg("a=a,i=4,c=2"));
  uint64_t second = 0;
  EXPECT_EQ(shown(second), (std::vector<uint8_t>{0x50, 0x60, 0x70, 0x80}));
  EXPECT_NE(second, first);
}

// Ten pictures, a line after each, on 80 x 24 cells: the first six were shown on rows that are
// now scrollback, the sixth reaching two rows into the screen. Erasing the scrollback takes the
// placements on its rows along (the sixth keeps what the screen shows of it), and their images
// are the first to go when room is needed; clearing the screen as well leaves nothing shown.
TEST(CKitty, PlacementsGoWithTheRowsTheyWereShownOn) {
  const std::vector<std::string> kept_screen = {"6@0 y40+60", "7@3", "8@8", "9@13", "10@18"};
  struct Case {
    const char* name;
    const char* erase;
    std::vector<std::string> placements;
    std::vector<uint32_t> stored;
  } cases[] = {
      {"scrollback (ED 3)", "\x1b[3J", kept_screen, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"screen, then scrollback", "\x1b[H\x1b[2J\x1b[3J", {}, {1, 2, 3, 4, 5}},
      {"scrollback, then screen", "\x1b[3J\x1b[H\x1b[2J", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KittyC k(80, 24);
    ASSERT_EQ(dededoz_terminal_resize(k.t, 80, 24, 10, 20), DEDEDOZ_OK);
    k.images_with_text(10);
    ASSERT_EQ(k.placements(), (std::vector<std::string>{"1@-27 hidden", "2@-22 hidden", "3@-17 hidden", "4@-12 hidden",
                                                        "5@-7 hidden", "6@-2", "7@3", "8@8", "9@13", "10@18"}));
    uint64_t before = 0, after = 0;
    ASSERT_EQ(dededoz_kitty_graphics_get(k.storage(), DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION, &before), DEDEDOZ_OK);
    k.write(c.erase);
    EXPECT_EQ(k.placements(), c.placements);
    EXPECT_EQ(k.stored(10), c.stored);
    ASSERT_EQ(dededoz_kitty_graphics_get(k.storage(), DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION, &after), DEDEDOZ_OK);
    EXPECT_NE(after, before);
  }

  // The images of erased rows are evicted before any shown one.
  KittyC k(80, 24);
  ASSERT_EQ(dededoz_terminal_resize(k.t, 80, 24, 10, 20), DEDEDOZ_OK);
  k.images_with_text(10);
  k.write("\x1b[3J");
  const uint64_t five = 5 * 40 * 100 * 4;
  ASSERT_EQ(dededoz_terminal_set(k.t, DEDEDOZ_TERMINAL_OPT_KITTY_IMAGE_LIMIT, &five), DEDEDOZ_OK);
  EXPECT_EQ(k.stored(10), (std::vector<uint32_t>{6, 7, 8, 9, 10}));
  EXPECT_EQ(k.placements(), kept_screen);
}

// Scrollback pruned at its limit drops the placements shown on the pruned rows as the write
// that pruned them ends; their images stay, evictable first. Without scrollback at all, the
// rows erased when it is turned off take theirs along too.
TEST(CKitty, PlacementsOfPrunedOrDroppedScrollbackGo) {
  KittyC k(80, 24);
  ASSERT_EQ(dededoz_terminal_resize(k.t, 80, 24, 10, 20), DEDEDOZ_OK);
  const uint64_t lines = 100;
  ASSERT_EQ(dededoz_terminal_set(k.t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES, &lines), DEDEDOZ_OK);
  k.images_with_text(3);
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "more\r\n";
  k.write(text);
  EXPECT_EQ(k.placements(), std::vector<std::string>{});
  EXPECT_EQ(k.stored(3), (std::vector<uint32_t>{1, 2, 3}));

  KittyC off(80, 24);
  ASSERT_EQ(dededoz_terminal_resize(off.t, 80, 24, 10, 20), DEDEDOZ_OK);
  off.images_with_text(10);
  const uint64_t none = 0;
  ASSERT_EQ(dededoz_terminal_set(off.t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES, &none), DEDEDOZ_OK);
  EXPECT_EQ(off.placements(), (std::vector<std::string>{"6@0 y40+60", "7@3", "8@8", "9@13", "10@18"}));
}

}  // namespace
