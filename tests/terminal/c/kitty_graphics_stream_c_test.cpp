// Kitty graphics as a C embedder sees them: the image limit of a new terminal's screens and of
// the screens made later, replies through the pty-write callback, and what the image reading
// calls report after a program changed the frame on show.
#include <gtest/gtest.h>

#include <string>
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

  KittyC() {
    EXPECT_EQ(dededoz_terminal_new(nullptr, &t, 20, 10), DEDEDOZ_OK);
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
  dededoz_kitty_image image(uint32_t id) const {
    void* storage = nullptr;
    EXPECT_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE, &storage), DEDEDOZ_OK);
    return dededoz_kitty_graphics_image(static_cast<dededoz_kitty_graphics>(storage), id);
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

}  // namespace
