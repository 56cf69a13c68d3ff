// The strips of a border-only quad around its hole: the plain float lanes the usual box takes, the
// integer keys of the total order and the scalar fallback answer alike, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zoda/window/frame/border_pieces.h"

namespace zoda_paint_test::border_pieces_test {
namespace {

using zoda::Bounds;
using zoda::Corners;
using zoda::Edges;
using zoda::ScaledPixels;
using zoda::scene::ContentMask;
namespace pieces_of = zoda::window::border_pieces;
using pieces_of::Path;

struct Input {
  Bounds<ScaledPixels> bounds;
  Edges<ScaledPixels> widths;
  Corners<ScaledPixels> radii;
  ContentMask<ScaledPixels> mask;
};

// A split as bits: the count, then the pieces' masks.
std::vector<uint32_t> split_bits(const Input& in, Path path) {
  ContentMask<ScaledPixels> pieces[4];
  std::memset(&pieces, 0xab, sizeof pieces);  // room left unwritten must not matter
  size_t count = pieces_of::split(in.bounds, in.widths, in.radii, in.mask, pieces, path);
  std::vector<uint32_t> bits{uint32_t(count)};
  if (count == pieces_of::kWholeQuad) return bits;
  for (size_t k = 0; k < count; ++k) {
    for (float v : {pieces[k].bounds.origin.x.value, pieces[k].bounds.origin.y.value, pieces[k].bounds.size.width.value,
                    pieces[k].bounds.size.height.value}) {
      bits.push_back(std::bit_cast<uint32_t>(v));
    }
  }
  return bits;
}

std::string describe(const Input& in) {
  std::string out;
  auto add = [&](float v) { out += std::to_string(v) + (std::signbit(v) ? "(-) " : " "); };
  for (const float* f = &in.bounds.origin.x.value; f != &in.bounds.origin.x.value + 4; ++f) add(*f);
  out += "| ";
  for (const float* f = &in.widths.top.value; f != &in.widths.top.value + 4; ++f) add(*f);
  out += "| ";
  for (const float* f = &in.radii.top_left.value; f != &in.radii.top_left.value + 4; ++f) add(*f);
  out += "| ";
  for (const float* f = &in.mask.bounds.origin.x.value; f != &in.mask.bounds.origin.x.value + 4; ++f) add(*f);
  return out;
}

Input pick_input(std::mt19937& random, const std::vector<float>& pool) {
  Input in;
  auto fill = [&](float* lanes) {
    for (int k = 0; k < 4; ++k) lanes[k] = pool[random() % pool.size()];
  };
  fill(&in.bounds.origin.x.value);
  fill(&in.widths.top.value);
  fill(&in.radii.top_left.value);
  fill(&in.mask.bounds.origin.x.value);
  return in;
}

// Random boxes from a pool of values, through every path, against the keys. Usual boxes (whole
// and fractional device pixels, masks that cut through them or hold them whole, zero widths and
// radii, sizes too small for a hole) may also take the float path. Odd values anywhere (negative
// zeros meeting zeros, NaNs of either sign, infinities, sums that overflow, subnormals) must be
// handed to the keys by the usual path.
TEST(BorderPieces, RandomBoxesSplitAsTheTotalOrderSays) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float max = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    std::vector<float> pool;
    unsigned seed;
    int rounds;
    bool usual;  // the float path applies to every box
  };
  const Case cases[] = {
      {"usual boxes", {0, 1, 2, 3, 4, 0.5f, 1.5f, 7, 12, 36, 24, 100, -1, -3, -20.5f, 640, 1e6f, 1e29f}, 11, 20000, true},
      {"odd values",
       {0, -0.0f, 1, -1, 2, 4, 36, 0x1p100f, -0x1p100f, 0x1p99f, max, -max, inf, -inf, nan, -nan, 1e-45f, -1e-45f, 0.5f, 24},
       12,
       40000,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(c.seed);
    for (int round = 0; round < c.rounds; ++round) {
      const Input in = pick_input(random, c.pool);
      const std::vector<uint32_t> keys = split_bits(in, Path::Keys);
      if (c.usual) {
        ASSERT_EQ(split_bits(in, Path::Floats), keys) << describe(in);
      }
      ASSERT_EQ(split_bits(in, Path::Any), keys) << describe(in);
      ASSERT_EQ(split_bits(in, Path::Scalar), keys) << describe(in);
    }
  }
}

TEST(BorderPieces, CasesThatTellTheOrdersApart) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto box = [](float x, float y, float w, float h) {
    return Bounds<ScaledPixels>{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
  };
  const Edges<ScaledPixels> one_px{ScaledPixels(1), ScaledPixels(1), ScaledPixels(1), ScaledPixels(1)};
  const Corners<ScaledPixels> none{};
  struct Case {
    const char* name;
    Input in;
  };
  const Case cases[] = {
      {"mask at -0 meets a box at 0", {box(0, 0, 36, 24), one_px, none, {box(-0.0f, -0.0f, 100, 100)}}},
      {"box at -0 meets a mask at 0", {box(-0.0f, -0.0f, 36, 24), one_px, none, {box(0, 0, 100, 100)}}},
      {"a NaN radius", {box(0, 0, 36, 24), one_px, {ScaledPixels(nan), ScaledPixels(4), ScaledPixels(4), ScaledPixels(4)}, {box(0, 0, 100, 100)}}},
      {"a negative NaN radius", {box(0, 0, 36, 24), one_px, {ScaledPixels(-nan), ScaledPixels(4), ScaledPixels(4), ScaledPixels(4)}, {box(0, 0, 100, 100)}}},
      {"an infinite mask", {box(0, 0, 36, 24), one_px, none, {box(-inf, -inf, inf, inf)}}},
      {"a box whose far corner overflows", {box(3e38f, 0, 3e38f, 24), one_px, none, {box(0, 0, inf, 100)}}},
      {"a mask of NaN", {box(0, 0, 36, 24), one_px, none, {box(nan, nan, nan, nan)}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> keys = split_bits(c.in, Path::Keys);
    EXPECT_EQ(split_bits(c.in, Path::Any), keys) << c.name;
    EXPECT_EQ(split_bits(c.in, Path::Scalar), keys) << c.name;
  }
#if defined(__SSE2__)
  // The first really differs in the plain order (its strips start at -0): the usual path must
  // not take it.
  EXPECT_NE(split_bits(cases[0].in, Path::Floats), split_bits(cases[0].in, Path::Keys));
#endif
}

// A NaN that arithmetic makes has no sign the language or the processor promises (x86 makes
// -NaN from inf - inf, a compiler folds x + -y into x - y, which passes y's NaN on unnegated), so
// the split takes every such NaN as the positive one: whatever the build, these answers hold.
TEST(BorderPieces, NaNsMadeByArithmeticCountAsThePositiveNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float minus_nan = -nan;
  auto box = [](float x, float y, float w, float h) {
    return Bounds<ScaledPixels>{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
  };
  auto edges = [](float top, float right, float bottom, float left) {
    return Edges<ScaledPixels>{ScaledPixels(top), ScaledPixels(right), ScaledPixels(bottom), ScaledPixels(left)};
  };
  const Corners<ScaledPixels> none{};
  const ContentMask<ScaledPixels> wide{box(0, 0, 100, 100)};
  struct Case {
    const char* name;
    Input in;
    std::vector<float> pieces;  // four floats a piece
  };
  const Case cases[] = {
      // x1 = -inf + inf: the right strip starts at NaN, and the left one is empty.
      {"a far corner of -inf + inf", {box(-inf, 0, inf, 24), edges(1, 1, 1, 1), none, wide},
       {0, 0, 100, 2, 0, 22, 100, 2, nan, 2, nan, 20}},
      // The mask's right edge is NaN, above every strip's: it clips nothing.
      {"a mask right edge of -inf + inf", {box(0, 0, 36, 24), edges(1, 1, 1, 1), none, {box(-inf, 0, inf, 100)}},
       {0, 0, 36, 2, 0, 22, 36, 2, 0, 2, 2, 20, 34, 2, 2, 20}},
      // x1 - NaN - 1, whichever way the subtraction is made.
      {"a NaN right border", {box(0, 0, 36, 24), edges(1, nan, 1, 1), none, wide},
       {0, 0, 36, 2, 0, 22, 36, 2, 0, 2, 2, 20, nan, 2, nan, 20}},
      {"a negative NaN right border", {box(0, 0, 36, 24), edges(1, minus_nan, 1, 1), none, wide},
       {0, 0, 36, 2, 0, 22, 36, 2, 0, 2, 2, 20, nan, 2, nan, 20}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> expected{uint32_t(c.pieces.size() / 4)};
    for (float v : c.pieces) expected.push_back(std::bit_cast<uint32_t>(v));
    for (Path path : {Path::Keys, Path::Any, Path::Scalar}) {
      EXPECT_EQ(split_bits(c.in, path), expected) << c.name << ", path " << int(path);
    }
  }
}

}  // namespace
}  // namespace zoda_paint_test::border_pieces_test
