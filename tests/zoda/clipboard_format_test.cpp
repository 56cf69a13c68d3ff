// Clipboard items as they travel between programs: the hash that ties metadata to its text, what
// a read accepts of another program's bytes, and which entries a write keeps.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zoda/platform/clipboard_format.h"

namespace zoda_clipboard_format_test {

namespace format = zoda::platform::clipboard_format;
using zoda::ClipboardItem;
using zoda::ExternalPaths;
using zoda::image::Image;
using zoda::image::ImageFormat;
using zoda::platform::ClipboardString;

TEST(ClipboardFormat, TheTextHashIsWrittenBigEndian) {
  uint64_t hash = ClipboardString::text_hash("héllo");
  std::string bytes = format::encode_text_hash("héllo");
  // Stops the test here if the length is wrong, as the loop below indexes eight bytes.
  ASSERT_EQ(bytes.size(), 8u);
  // Byte 0 is the hash shifted right by 56, its highest byte, and byte 7 is shifted by 0. The cast
  // is needed where char is signed: a byte of 0xC3 would otherwise compare as -61 instead of 195.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<unsigned char>(bytes[size_t(i)]), uint8_t(hash >> (56 - 8 * i)));
}

// The text comes back whatever happens to the metadata. The metadata needs a hash of exactly eight
// bytes that matches the text, and must itself be UTF-8.
TEST(ClipboardFormat, MetadataIsKeptOnlyWhenItsHashMatchesTheText) {
  std::string good = format::encode_text_hash("copied");
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> hash;
    std::optional<std::string> metadata;
    std::optional<std::string> expected;
  };
  // After the first, each case breaks one condition. In "text replaced by another program" the
  // hash of "copied" lies beside the text "other", so the metadata belongs to text that is gone.
  const Case cases[] = {
      {"matching hash", "copied", good, "{\"a\":1}", "{\"a\":1}"},
      {"no hash", "copied", std::nullopt, "{}", std::nullopt},
      {"no metadata", "copied", good, std::nullopt, std::nullopt},
      {"seven bytes", "copied", good.substr(0, 7), "{}", std::nullopt},
      {"nine bytes", "copied", good + "x", "{}", std::nullopt},
      {"text replaced by another program", "other", good, "{}", std::nullopt},
      {"metadata that is not UTF-8", "copied", good, "\xff\xfe", std::nullopt},
  };
  for (const Case& c : cases) {
    ClipboardString read = format::decode_string(c.text, c.hash, c.metadata);
    EXPECT_EQ(read.text, c.text) << c.name;
    EXPECT_EQ(read.metadata, c.expected) << c.name;
  }
  // Text that is not UTF-8 is repaired, and the hash is of the repaired text.
  std::string repaired = "a\xEF\xBF\xBD" "b";
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape. The byte 0xFF becomes the three bytes of U+FFFD, so a hash of the raw text would not
  // match here.
  ClipboardString read = format::decode_string("a\xff" "b", format::encode_text_hash(repaired), "{}");
  EXPECT_EQ(read.text, repaired);
  EXPECT_EQ(read.metadata, "{}");
}

// Strings win over images, and images over paths. From "a", "b" with M, an image and "c" with N,
// the write keeps the text "abc" with M; the first string has no metadata, so M is the first
// found, and N and the image are dropped.
TEST(ClipboardFormat, AWriteKeepsTextElseTheFirstImageElseThePaths) {
  // The two images differ in format and bytes, so a comparison tells which of them was picked.
  Image png = Image::from_bytes(ImageFormat::Png, {1, 2, 3});
  Image gif = Image::from_bytes(ImageFormat::Gif, {4});
  auto item = [](std::vector<zoda::platform::ClipboardEntry> entries) { return ClipboardItem{std::move(entries)}; };
  struct Case {
    const char* name;
    ClipboardItem item;
    std::optional<ClipboardString> text;
    std::optional<Image> image;
    std::vector<std::string> paths;
  };
  // First means first in the item, not a preferred format: with gif before png, the gif is kept.
  // An empty path list gives no text at all, which is not the same as an empty string.
  const Case cases[] = {
      {"nothing", item({}), std::nullopt, std::nullopt, {}},
      {"one string", item({ClipboardString{"a", "m"}}), ClipboardString{"a", "m"}, std::nullopt, {}},
      {"one image", item({png}), std::nullopt, png, {}},
      {"strings joined, the first metadata, no image",
       item({ClipboardString{"a", std::nullopt}, ClipboardString{"b", "M"}, png, ClipboardString{"c", "N"}}),
       ClipboardString{"abc", "M"}, std::nullopt, {}},
      // Several entries without a string keep the first image rather than clearing it away.
      {"images and paths without a string", item({ExternalPaths{{"/x"}}, gif, png}), std::nullopt, gif, {}},
      // Paths alone are written, with their text one a line.
      {"paths only", item({ExternalPaths{{"/a b", "/c"}}}), ClipboardString{"/a b\n/c", std::nullopt}, std::nullopt,
       {"/a b", "/c"}},
      {"paths of two entries", item({ExternalPaths{{"/a"}}, ExternalPaths{{"/b"}}}),
       ClipboardString{"/a\n/b", std::nullopt}, std::nullopt, {"/a", "/b"}},
      {"an empty path list", item({ExternalPaths{}}), std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    format::Written written = format::plan_write(c.item);
    // All three results are compared in every case, so a part that should have been dropped fails
    // the test as surely as a missing one.
    EXPECT_EQ(written.text, c.text) << c.name;
    EXPECT_EQ(written.image, c.image) << c.name;
    EXPECT_EQ(written.paths, c.paths) << c.name;
  }
}

TEST(ClipboardFormat, ImageTypesNameTheirFormatsAndKnownAliases) {
  EXPECT_EQ(format::image_media_type(ImageFormat::Png), "image/png");
  EXPECT_TRUE(format::names_image_format("image/jpg", ImageFormat::Jpeg));
  EXPECT_TRUE(format::names_image_format("image/x-icon", ImageFormat::Ico));
  EXPECT_FALSE(format::names_image_format("image/png", ImageFormat::Tiff));
  // Each listed format must recognise the type it is written with, or an image copied under that
  // type would not be matched to its format on reading.
  for (ImageFormat f : format::IMAGE_FORMATS) EXPECT_TRUE(format::names_image_format(format::image_media_type(f), f));
}

}  // namespace zoda_clipboard_format_test
