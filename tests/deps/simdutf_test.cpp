#include <simdutf.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Simdutf, Utf8ToUtf32ReportsWhereInvalidInputStarts) {
  std::string good = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a é € 😀
  std::vector<char32_t> out(good.size());
  auto ok = simdutf::convert_utf8_to_utf32_with_errors(good.data(), good.size(), out.data());
  ASSERT_EQ(ok.error, simdutf::error_code::SUCCESS);
  ASSERT_EQ(ok.count, 4u);
  EXPECT_EQ(out[0], U'a');
  EXPECT_EQ(out[1], U'\u00e9');
  EXPECT_EQ(out[2], U'\u20ac');
  EXPECT_EQ(out[3], U'\U0001F600');

  std::string bad = "abc\xe2\x82xyz";  // a three-byte sequence cut short at byte 3
  auto err = simdutf::convert_utf8_to_utf32_with_errors(bad.data(), bad.size(), out.data());
  EXPECT_EQ(err.error, simdutf::error_code::TOO_SHORT);
  EXPECT_EQ(err.count, 3u);  // the position of the first byte of the bad sequence
}

}  // namespace
