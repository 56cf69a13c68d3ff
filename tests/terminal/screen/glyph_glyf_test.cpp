// Reading glyf records into outlines: contours, on- and off-curve points, repeated flags,
// byte and word deltas of both signs, and every way a record is refused, including the
// per-request allocation limit that bounds an outline to 5,461 points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/lib/limited_allocator.h"
#include "terminal/screen/glyph/glyf.h"
#include "tests/terminal/glyph_fixture.h"

namespace {

using terminal::glyph::GlyfError;
using terminal::glyph::Outline;
using terminal::glyph::read_glyf;
using namespace terminal_test;
using namespace terminal_test::glyf_flag;

std::span<const uint8_t> record_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// "x,y,on" for each point, then "|" and the contour ends.
std::string describe_outline(const Outline& o) {
  std::string out;
  for (const auto& p : o.points()) {
    out += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.on_curve) + " ";
  }
  out += "|";
  for (uint16_t e : o.contour_ends()) out += " " + std::to_string(e);
  return out;
}

TEST(GlyfReader, ReadsSimpleGlyphs) {
  // Two contours: a word delta each way, byte deltas each way, a repeated "same" point.
  const std::string two_contours = glyf_record(
      2, {1, 3},
      {char(0), char(on | x_short | y_same), char(on | x_short | x_same | y_short), char(x_same | y_same),
       // x: +300 (word), -50 (byte), +5 (byte); y: -2 (word), -7 (byte)
       0x01, 0x2C, 50, 5, char(0xFF), char(0xFE), 7});
  const std::string repeated = glyf_record(1, {4}, {char(on | repeat | x_same | y_same), 4});
  // A repeat that ends exactly on the last point, then off-curve points.
  const std::string mixed_repeats =
      glyf_record(1, {3}, {char(on | repeat | x_same | y_same), 1, char(x_short | x_same | repeat | y_same), 1, 1, 2});
  struct Case {
    const char* name;
    std::string record;
    std::string outline;
  } const cases[] = {
      {"square", square_glyf(), "0,0,1 100,0,1 100,100,1 0,100,1 | 3"},
      {"two contours", two_contours, "300,-2,0 250,-2,1 255,-9,1 255,-9,0 | 1 3"},
      {"repeated flag", repeated, "0,0,1 0,0,1 0,0,1 0,0,1 0,0,1 | 4"},
      {"repeat to the end", mixed_repeats, "0,0,1 0,0,1 1,0,0 3,0,0 | 3"},
      {"no contours", glyf_record(0, {}, ""), "|"},
      {"no contours, bare header", std::string(10, '\0'), "|"},
      // Records are padded in a font: bytes after the last coordinate do not count.
      {"trailing bytes", square_glyf() + std::string(3, '\0'), "0,0,1 100,0,1 100,100,1 0,100,1 | 3"},
  };
  for (const Case& c : cases) {
    auto o = read_glyf(record_bytes(c.record), terminal::lib::c_allocator());
    ASSERT_TRUE(o.has_value()) << c.name;
    EXPECT_EQ(describe_outline(*o), c.outline) << c.name;
  }
}

TEST(GlyfReader, RefusesWhatItCannotDraw) {
  std::string truncated_square = square_glyf();
  truncated_square.pop_back();
  struct Case {
    const char* name;
    std::string record;
    GlyfError error;
  } const cases[] = {
      {"shorter than the header", std::string(9, '\0'), GlyfError::MalformedPayload},
      {"composite", glyf_record(-1, {}, std::string(20, '\0')), GlyfError::CompositeUnsupported},
      {"instructions", glyf_record(1, {0}, {char(on | x_same | y_same)}, 2), GlyfError::HintingUnsupported},
      {"instructions, no contours", glyf_record(0, {}, "", 3), GlyfError::HintingUnsupported},
      {"ends repeat", glyf_record(2, {3, 3}, std::string(4, char(x_same | y_same))), GlyfError::MalformedPayload},
      {"ends decrease", glyf_record(2, {3, 1}, std::string(4, char(x_same | y_same))), GlyfError::MalformedPayload},
      {"repeat past the last point", glyf_record(1, {1}, {char(on | repeat | x_same | y_same), 2}),
       GlyfError::MalformedPayload},
      {"end list cut", glyf_record(2, {3}, ""), GlyfError::MalformedPayload},
      {"no instruction length", glyf_record(1, {3}, "").substr(0, 12), GlyfError::MalformedPayload},
      {"flags cut", glyf_record(1, {3}, {char(on | x_same | y_same)}), GlyfError::MalformedPayload},
      {"repeat count cut", glyf_record(1, {3}, {char(on | repeat | x_same | y_same)}), GlyfError::MalformedPayload},
      {"coordinates cut", truncated_square, GlyfError::MalformedPayload},
      {"5,462 points", points_glyf(5462), GlyfError::PayloadTooLarge},
  };
  for (const Case& c : cases) {
    auto o = read_glyf(record_bytes(c.record), terminal::lib::c_allocator());
    ASSERT_FALSE(o.has_value()) << c.name;
    EXPECT_EQ(o.error(), c.error) << c.name;
  }
}

// 5,461 points of 12 bytes fit one 65,536-byte block. Their deltas sum far past 16 bits: the
// reader accumulates in 32 (no point count a record can name reaches past 32 bits).
TEST(GlyfReader, TheLargestOutlineAndWideSums) {
  auto largest = read_glyf(record_bytes(points_glyf(5461)), terminal::lib::c_allocator());
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->points().size(), 5461u);

  std::string tail(5461, char(0));  // word deltas in both axes
  for (int i = 0; i < 5461; ++i) tail += std::string_view("\x80\x00", 2);  // x: -32768 each
  for (int i = 0; i < 5461; ++i) tail += std::string_view("\x7f\xff", 2);  // y: +32767 each
  auto wide = read_glyf(record_bytes(glyf_record(1, {5460}, tail)), terminal::lib::c_allocator());
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->points().back().x, -32768 * 5461);
  EXPECT_EQ(wide->points().back().y, 32767 * 5461);
}

// An allocator that has no memory at all.
struct GlyfNoMemory {
  static void* alloc(void*, size_t, uint8_t, uintptr_t) { return nullptr; }
  static bool resize(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return false; }
  static void* remap(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return nullptr; }
  static void free(void*, void*, size_t, uint8_t, uintptr_t) { ADD_FAILURE() << "nothing was allocated"; }
  static constexpr terminal::lib::Allocator::VTable vtable{alloc, resize, remap, free};
};

TEST(GlyfReader, OutOfMemoryIsNotTooLarge) {
  const terminal::lib::Allocator none{nullptr, &GlyfNoMemory::vtable};
  auto o = read_glyf(record_bytes(square_glyf()), none);
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error(), GlyfError::OutOfMemory);
  // An empty outline needs no memory.
  EXPECT_TRUE(read_glyf(record_bytes(glyf_record(0, {}, "")), none).has_value());
}

TEST(LimitedAllocator, RefusesOnlyOutsizedRequests) {
  terminal::lib::LimitedAllocator limited(terminal::lib::c_allocator(), 64);
  const terminal::lib::Allocator a = limited.allocator();
  void* block = a.alloc(64, 3);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(limited.exceeded);
  // The limit is per request: a second block of the same size is fine.
  void* second = a.alloc(64, 3);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(a.remap(block, 64, 3, 65), nullptr);
  EXPECT_TRUE(limited.exceeded);
  limited.exceeded = false;
  EXPECT_FALSE(a.resize(second, 64, 3, 100));
  EXPECT_TRUE(limited.exceeded);
  limited.exceeded = false;
  EXPECT_EQ(a.alloc(65, 3), nullptr);
  EXPECT_TRUE(limited.exceeded);
  a.free(block, 64, 3);
  a.free(second, 64, 3);
}

}  // namespace
