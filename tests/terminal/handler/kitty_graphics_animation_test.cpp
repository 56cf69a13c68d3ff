// Kitty graphics animation: frames loaded onto an image, playback control, composing between
// frames, and the pixel operations under them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/handler/kitty_graphics_pixel.h"
#include "tests/terminal/kitty_fixture.h"

namespace {

using terminal_test::kg;
using terminal_test::kg_reply;
using terminal_test::KittyVt;
using terminal_test::rgba_pixels;

// Colours are packed as 0xRRGGBBAA, the order in which pixel() reassembles the stored bytes, so
// the two compare directly.
constexpr uint32_t red = 0xFF0000FF;
constexpr uint32_t green = 0x00FF00FF;

// The pixel at (x, y) of frame `n` of image 1 (4 pixels wide) as 0xRRGGBBAA.
uint32_t pixel(KittyVt& vt, uint32_t n, uint32_t x, uint32_t y, uint32_t width = 4) {
  // Frames are numbered from 1, and frame 1 is the image's own data. The caller must make sure
  // image 1 exists, since the pointer is not checked here.
  const auto data = vt.image(1)->frame_data(n);
  // A frame without data yields a marker value that no expectation uses, so the comparison fails
  // instead of reading an empty result.
  if (!data) return 0xDEADBEEF;
  // Assumes four bytes per pixel, so an RGB image must have been converted first. `width` must
  // match the image for any row below the first: with width 4, pixel (3, 3) starts at byte (3 * 4
  // + 3) * 4 = 60.
  const uint8_t* p = data->data() + (size_t{y} * width + x) * 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Each case puts a 2 x 2 green patch at (3, 3) of a 4 x 4 image, so only its top left pixel lands.
// The rest shows the background: transparent by default, the colour in `Y` (4278190335 is
// 0xFF0000FF, red), or a copy of the frame named by `c`.
TEST(KittyAnimation, NewFrames) {
  struct Case {
    std::string keys;
    uint32_t corner;  // pixel (3, 3) of frame 2
    uint32_t other;   // pixel (0, 0) of frame 2
    uint32_t gap;
  } const cases[] = {
      {"x=3,y=3", green, 0, 40},
      {"x=3,y=3,Y=4278190335", green, red, 40},
      {"x=3,y=3,c=1", green, 0x11223344, 40},
      {"x=3,y=3,z=7", green, 0, 7},
      {"x=3,y=3,z=-1", green, 0, 0},
  };
  for (const Case& c : cases) {
    KittyVt vt;
    vt.put_image(1, 4, 4);
    vt.write(kg("a=f,i=1,s=2,v=2," + c.keys, rgba_pixels(4, green)));
    EXPECT_EQ(vt.take_replies(), kg_reply("i=1,r=2")) << c.keys;
    ASSERT_EQ(vt.image(1)->extra_frames(), 1u) << c.keys;
    EXPECT_EQ(pixel(vt, 2, 3, 3), c.corner) << c.keys;
    EXPECT_EQ(pixel(vt, 2, 0, 0), c.other) << c.keys;
    // Pixel (2, 2) touches the patch diagonally and must still be background, which catches a
    // patch placed one pixel off.
    EXPECT_EQ(pixel(vt, 2, 2, 2), c.other) << c.keys;
    // frames[0] is frame 2, as the image's own frame is not in this list. Without `z` the gap is
    // 40, and a negative `z` is stored as 0.
    EXPECT_EQ(vt.image(1)->animation->frames[0].gap_ms, c.gap) << c.keys;
    // The new frame is stored at full image size however small the patch: 2 frames * 4 * 4 pixels
    // * 4 bytes = 128.
    EXPECT_EQ(vt.storage().total_bytes, 128u);
  }
}

// A frame in chunks: every transmit or frame command continues it, whatever its own keys; a
// chunk that fails ends it.
TEST(KittyAnimation, FramesInChunks) {
  KittyVt vt;
  vt.put_image(1, 2, 1);
  vt.write(kg("a=f,i=1,s=2,v=1,m=1", rgba_pixels(1, green)));
  ASSERT_NE(vt.storage().loading, nullptr);
  EXPECT_TRUE(vt.storage().loading->is_frame);
  // The second of the two pixels arrives under a=t and i=5, yet it completes the frame of image 1
  // and creates no image 5.
  vt.write(kg("a=t,i=5,m=0", rgba_pixels(1, green)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=1,r=2"));
  EXPECT_EQ(vt.image(5), nullptr);
  EXPECT_EQ(pixel(vt, 2, 1, 0, 2), green);

  vt.storage().limit = 24;
  vt.write(kg("a=f,i=1,s=2,v=1,m=1", rgba_pixels(1)));
  // The decoded chunks would come to 4 + 24 = 28 bytes against a limit of 24. The error is sent at
  // once although m=1 promises more, and it carries i=1 from the first chunk.
  vt.write(kg("a=f,m=1", rgba_pixels(6)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=1", "ENOMEM: out of memory"));
  EXPECT_EQ(vt.storage().loading, nullptr);
}

// Short data fails (13 of 16 bytes) while surplus data is accepted (20 for 16).
TEST(KittyAnimation, FrameFailures) {
  struct Case {
    std::string command;
    std::string reply;
  } const cases[] = {
      {kg("a=f,i=1,s=5,v=1", rgba_pixels(5)), kg_reply("i=1", "EINVAL: frame dimensions exceed image")},
      {kg("a=f,i=1,s=2,v=2", rgba_pixels(4).substr(3)), kg_reply("i=1", "ENODATA: insufficient data")},
      {kg("a=f,i=1,s=2,v=2", rgba_pixels(5)), kg_reply("i=1,r=2")},
      {kg("a=f,i=2,s=1,v=1", rgba_pixels(1)), kg_reply("i=2", "ENOENT: image not found")},
      {kg("a=f,s=1,v=1", rgba_pixels(1)), ""},  // "image ID or number required", never sent
      {kg("a=f,i=1,s=1,v=1,c=3", rgba_pixels(1)), kg_reply("i=1", "EINVAL: base frame not found")},
  };
  for (const Case& c : cases) {
    KittyVt vt;
    vt.put_image(1, 4, 4);
    vt.write(c.command);
    EXPECT_EQ(vt.take_replies(), c.reply) << c.command;
  }
  // A frame larger than the whole limit (lowered under the image's feet) fails at once,
  // evicting nothing.
  KittyVt vt;
  vt.put_image(2, 1, 1);
  vt.put_image(1, 4, 4);
  // The images hold 4 + 64 = 68 bytes. A new frame of the 4 x 4 image needs 64 on its own, so
  // evicting image 2 could not bring it under 60.
  vt.storage().limit = 60;
  vt.write(kg("a=f,i=1,s=1,v=1", rgba_pixels(1)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=1", "ENOSPC: animation frame storage full"));
  EXPECT_NE(vt.image(2), nullptr);
  EXPECT_EQ(vt.storage().total_bytes, 68u);
  EXPECT_EQ(vt.image(1)->extra_frames(), 0u);
}

TEST(KittyAnimation, EditingAFrame) {
  KittyVt vt;
  vt.put_image(1, 4, 4, 0x0000FF80);
  const uint64_t stamp = vt.image(1)->transmit_time;
  // Frame 1 is the image's own data: replaced with `X`=1, blended without.
  vt.write(kg("a=f,i=1,r=1,s=1,v=1,X=1", rgba_pixels(1, 0xFF000080)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=1,r=1"));
  EXPECT_EQ(pixel(vt, 1, 0, 0), 0xFF000080u);
  EXPECT_NE(vt.image(1)->transmit_time, stamp);  // the shown picture changed
  vt.write(kg("a=f,i=1,r=1,x=1,s=1,v=1", rgba_pixels(1, 0xFF000080)));
  // Half-transparent red over half-transparent blue.
  EXPECT_EQ(pixel(vt, 1, 1, 0), 0xAA0055C0u);
  EXPECT_EQ(vt.image(1)->extra_frames(), 0u);
  // A gap given for frame 1 is the root gap.
  vt.write(kg("a=f,q=2,i=1,r=1,z=90,s=1,v=1", rgba_pixels(1)));
  EXPECT_EQ(vt.image(1)->animation->root_gap_ms, 90u);
}

TEST(KittyAnimation, RgbImagesBecomeRgba) {
  KittyVt vt;
  vt.write(kg("a=t,q=2,i=1,f=24,s=2,v=1", "\x01\x02\x03\x04\x05\x06"));
  EXPECT_EQ(vt.storage().total_bytes, 6u);
  vt.write(kg("a=f,q=2,i=1,f=24,s=1,v=1,x=1,X=1", "\x07\x08\x09"));
  const terminal::kitty::Image& image = *vt.image(1);
  EXPECT_EQ(image.format, terminal::kitty::Format::rgba);
  // Both the image and its new frame count as RGBA: 2 frames * 2 pixels * 4 bytes = 16, up from 2
  // * 3 = 6.
  EXPECT_EQ(vt.storage().total_bytes, 16u);
  EXPECT_EQ(pixel(vt, 1, 0, 0, 2), 0x010203FFu);
  EXPECT_EQ(pixel(vt, 2, 0, 0, 2), 0u);
  EXPECT_EQ(pixel(vt, 2, 1, 0, 2), 0x070809FFu);
}

TEST(KittyAnimation, Control) {
  KittyVt vt;
  vt.put_image(1, 1, 1);
  vt.write(kg("a=f,q=2,i=1,s=1,v=1", rgba_pixels(1)));
  // The reference is read again after each later command, so the test relies on control commands
  // changing the animation in place.
  const terminal::kitty::Animation& a = *vt.image(1)->animation;
  uint64_t stamp = vt.image(1)->transmit_time;
  vt.write(kg("a=a,i=1,c=2"));
  EXPECT_EQ(vt.take_replies(), "");
  // `c` counts from 1 and `current` from 0.
  EXPECT_EQ(a.current, 1u);
  EXPECT_NE(vt.image(1)->transmit_time, stamp);
  stamp = vt.image(1)->transmit_time;
  vt.write(kg("a=a,i=1,c=3"));
  EXPECT_EQ(a.current, 1u);
  // A frame number out of range changes nothing, so the transmit time stays too.
  EXPECT_EQ(vt.image(1)->transmit_time, stamp);
  vt.write(kg("a=a,i=1,s=3,v=5,r=1,z=-4"));
  EXPECT_EQ(a.state, terminal::kitty::Animation::State::running);
  // `v` is stored less one, so v=5 gives 4.
  EXPECT_EQ(a.loops, 4u);
  EXPECT_EQ(a.root_gap_ms, 0u);
  vt.write(kg("a=a,i=1,r=2,z=25,s=9"));
  EXPECT_EQ(a.frames[0].gap_ms, 25u);
  // The unknown state s=9 is ignored, while the gap in the same command still takes effect.
  EXPECT_EQ(a.state, terminal::kitty::Animation::State::running);
  vt.write(kg("a=a,i=1,s=1"));
  EXPECT_EQ(a.state, terminal::kitty::Animation::State::stopped);
  EXPECT_EQ(vt.take_replies(), "");
  vt.write(kg("a=a,i=3,c=1") + kg("a=a,c=1"));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=3", "ENOENT: image not found"));
}

// `r` names the source frame and `c` the destination; `X` offsets the source rectangle and `x` the
// destination. Within one frame, columns 0-1 copied to 1-2 overlap, but copied to 2-3 they do not.
TEST(KittyAnimation, Compose) {
  struct Case {
    std::string keys;
    std::string reply;
  } const cases[] = {
      {"r=1,c=1,x=1,w=2,h=2", kg_reply("i=1", "EINVAL: source and destination rectangles overlap")},
      {"r=1,c=2,x=1,w=2,h=2", kg_reply("i=1")},
      {"r=1,c=1,x=2,w=2,h=2", kg_reply("i=1")},
      {"r=1,c=2", kg_reply("i=1")},
      {"r=0,c=2", kg_reply("i=1", "ENOENT: source frame not found")},
      {"r=1,c=3", kg_reply("i=1", "ENOENT: destination frame not found")},
      {"r=1,c=2,x=3,w=2", kg_reply("i=1", "EINVAL: destination rectangle out of bounds")},
      {"r=1,c=2,X=3,w=2", kg_reply("i=1", "EINVAL: source rectangle out of bounds")},
      {"r=1,c=2,p=4", kg_reply("i=1,p=4")},
  };
  for (const Case& c : cases) {
    KittyVt vt;
    vt.put_image(1, 4, 4, red);
    vt.write(kg("a=f,q=2,i=1,s=1,v=1", rgba_pixels(1, green)));
    vt.write(kg("a=c,i=1," + c.keys));
    EXPECT_EQ(vt.take_replies(), c.reply) << c.keys;
  }
  // The whole of frame 1 onto frame 2, replacing.
  KittyVt vt;
  vt.put_image(1, 4, 4, 0xFF000080);
  vt.write(kg("a=f,q=2,i=1,s=1,v=1", rgba_pixels(1, green)));
  // Only (0, 0) tells replacing from blending: it was opaque green, whereas blending onto the
  // transparent remainder would also give 0xFF000080.
  vt.write(kg("a=c,q=2,i=1,r=1,c=2,C=1"));
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(vt, 2, x, y), 0xFF000080u) << x << "," << y;
  }
}

TEST(KittyPixels, BlendingAndClipping) {
  struct Case {
    uint32_t dst, src, out;
  } const cases[] = {
      {0x0000FFFF, 0xFF0000FF, 0xFF0000FF},  // opaque source
      {0x0000FFFF, 0xFF000000, 0x0000FFFF},  // transparent source
      {0x00000000, 0x12345680, 0x12345680},  // onto nothing
      {0x00000000, 0x00000000, 0x00000000},
      {0x0000FF80, 0xFF000080, 0xAA0055C0},
  };
  auto bytes = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = bytes(c.dst);
    terminal::kitty::blend_pixel(d.data(), bytes(c.src).data());
    EXPECT_EQ(d, bytes(c.out)) << std::hex << c.dst << " " << c.src;
  }
  // A 2 x 2 source at (1, 1) of a 2 x 2 destination: one pixel lands; past the edge, none.
  std::vector<uint8_t> dst(16, 0);
  const std::vector<uint8_t> src(16, 7);
  terminal::kitty::compose_rect(dst.data(), 2, 2, src.data(), 2, 2, 1, 1, true);
  // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12, so only the last four bytes change.
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7}));
  terminal::kitty::compose_rect(dst.data(), 2, 2, src.data(), 2, 2, 2, 0, true);
  // Byte 4 starts pixel (1, 0), the last one before the right edge, which must stay untouched.
  EXPECT_EQ(dst[4], 0);
}

}  // namespace
