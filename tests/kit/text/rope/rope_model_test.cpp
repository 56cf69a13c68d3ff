// Random edits and conversions on ropes of every size against a plain string.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kit/base/input/base/rope.h"
#include "tests/kit/text/rope/rope_model.h"

namespace {

using rope_model::random_text;
using dedo_rive::input::Bias;
using dedo_rive::input::ByteRange;
using dedo_rive::input::range_from_utf16;
using dedo_rive::input::range_to_utf16;
using dedo_rive::input::Rope;
using dedo_rive::input::TextSummary;

// Chunks edited in place keep summaries worked out from the change: they equal a fresh count.
void check_chunk_summaries(const Rope& r) {
  for (auto c = r.tree().begin_cursor(); c.item(); c.next())
    ASSERT_EQ(*c.item_summary(), TextSummary::of(c.item()->text())) << "chunk " << c.index();
}

// Converts one random offset in every direction and compares each answer with the model's byte
// walk. `r` and `s` must hold the same text on entry; the length and line count are asserted first
// because the ranges drawn below depend on them.
void check_conversions(const Rope& r, const std::string& s, std::mt19937& rng) {
  namespace m = rope_model;
  ASSERT_EQ(r.len(), s.size());
  ASSERT_EQ(r.line_count(), m::rows(s));
  // Reaches three past the end, so clipping is tried too. The same number also serves as a UTF-16
  // offset and a character index, which run out sooner on multi-byte text.
  std::uniform_int_distribution<size_t> offset(0, s.size() + 3);
  for (int k = 0; k < 12; ++k) {
    size_t o = offset(rng);
    Bias bias = k % 2 ? Bias::Left : Bias::Right;
    ASSERT_EQ(r.clip_offset(o, bias), m::clip(s, o, bias)) << o;
    ASSERT_EQ(r.offset_to_point(o), m::point(s, o)) << o;
    ASSERT_EQ(r.offset_to_position(o), m::position(s, o)) << o;
    ASSERT_EQ(r.offset_to_utf16_offset(o), m::to_utf16(s, o)) << o;
    ASSERT_EQ(r.utf16_offset_to_offset(o), m::from_utf16(s, o)) << o;
    ASSERT_EQ(r.offset_to_char_index(o), m::to_char_index(s, o)) << o;
    ASSERT_EQ(r.char_index_to_offset(o), m::from_char_index(s, o)) << o;
    ASSERT_EQ(r.word_range(o), m::word_range(s, o)) << o;
    size_t o2 = offset(rng);
    // The two ends come in random order. From UTF-16 the range must come back ordered, so {5, 2}
    // gives the offsets of 2 and 5; to UTF-16, below, each end is converted where it stands.
    ASSERT_EQ(range_from_utf16(r, {o, o2}),
              (ByteRange{m::from_utf16(s, std::min(o, o2)), m::from_utf16(s, std::max(o, o2))}));
    ASSERT_EQ(range_to_utf16(r, {o, o2}), (ByteRange{m::to_utf16(s, o), m::to_utf16(s, o2)})) << o << " " << o2 << " of " << s.size() << " utf16 " << r.len_utf16() << " chunks " << r.tree().size();
    // Valid rows end at rows - 1, so this draws up to two past the last, where start and end are
    // both the text's length and the slice is empty.
    size_t row = std::uniform_int_distribution<size_t>(0, m::rows(s) + 1)(rng);
    ASSERT_EQ(r.line_start_offset(row), m::line_start(s, row)) << row;
    ASSERT_EQ(r.line_end_offset(row), m::line_end(s, row)) << row;
    ASSERT_EQ(r.slice_line(row).to_string(), s.substr(m::line_start(s, row), m::line_end(s, row) - m::line_start(s, row)));
    uint32_t ch = uint32_t(std::uniform_int_distribution<size_t>(0, 60)(rng));
    ASSERT_EQ(r.position_to_offset({uint32_t(row), ch}), m::from_position(s, {uint32_t(row), ch}));
  }
}

}  // namespace

TEST(RopeModel, RandomEditsAndConversionsMatchAString) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    std::string s = random_text(rng, seed == 4 ? 30000 : 50);
    Rope r(s);
    Rope held = r;
    std::string held_text = s;
    for (int step = 0; step < (seed == 4 ? 120 : 400); ++step) {
      std::uniform_int_distribution<size_t> offset(0, s.size() + 3);
      size_t a = offset(rng);
      // Every fifth step draws the end from the whole text, so the range may be reversed or remove
      // a large part; the other steps span at most 20 bytes.
      size_t b = step % 5 == 0 ? offset(rng) : a + std::uniform_int_distribution<size_t>(0, 20)(rng);
      size_t pieces = step % 37 == 0 ? 3000 : std::uniform_int_distribution<size_t>(0, 8)(rng);
      std::string text = random_text(rng, pieces);
      if (step % 3 == 0) held = r, held_text = s;  // a snapshot kept alive, as the edit path does
      r.replace({a, b}, text);
      rope_model::replace(s, {a, b}, text);
      ASSERT_EQ(r.to_string(), s) << "seed " << seed << " step " << step;
      ASSERT_EQ(held.to_string(), held_text);
      check_chunk_summaries(r);
      check_conversions(r, s, rng);
      // A failed assertion in a helper returns only from that helper, so the test has to stop
      // itself here.
      if (HasFatalFailure()) return;
    }
  }
}
