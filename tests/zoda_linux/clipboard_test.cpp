// The X11 clipboard's reading order over what an owner offers, and the types a write offers.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zoda/platform/clipboard_format.h"
#include "zoda_linux/x11/clipboard.h"

namespace zoda_linux_clipboard_test {

namespace clipboard = zoda_linux::x11::clipboard;
namespace format = zoda::platform::clipboard_format;
using zoda::ClipboardItem;
using zoda::ExternalPaths;
using zoda::image::Image;
using zoda::image::ImageFormat;
using zoda::platform::ClipboardString;
using Types = std::map<std::string, std::string, std::less<>>;

std::optional<ClipboardItem> read(Types types) {
  clipboard::HeldOffer offer(std::move(types));
  return clipboard::read_item(offer, "box");
}

ClipboardItem items(std::vector<zoda::platform::ClipboardEntry> entries) { return ClipboardItem{std::move(entries)}; }

// Each row offers a set of types and names the one item that must come out. Types is a sorted map,
// so the order in which a row lists its types has no effect; the preference comes from the reader:
// paths, then text, then images.
TEST(ClipboardRead, OwnersOffersAreReadInOrder) {
  // Hash of exactly "text". It lets the metadata through when the offered text is "text" and makes
  // it stale when the text is "new".
  std::string hash = format::encode_text_hash("text");
  // One byte is enough, as images are compared by format and bytes and need not decode.
  Image png = Image::from_bytes(ImageFormat::Png, {'p'});
  struct Case {
    const char* name;
    Types offered;
    // nullopt means that nothing offered could be read, which differs from an item without
    // entries.
    std::optional<ClipboardItem> expected;
  };
  // Paths bring the text along as a second entry when there is one. Metadata is kept only if the
  // hash offered beside it matches the text; a missing or stale hash drops the metadata but keeps
  // the text. The Latin-1 byte 0xE9 has to come back as the two UTF-8 bytes of "é".
  const Case cases[] = {
      {"nothing offered", {}, std::nullopt},
      {"file paths and text", {{"text/uri-list", "file:///a%20b\r\nfile://box/c\r\n"}, {"UTF8_STRING", "text"}},
       items({ExternalPaths{{"/a b", "/c"}}, ClipboardString{"text", std::nullopt}})},
      {"file paths without text", {{"text/uri-list", "file:///a\r\n"}}, items({ExternalPaths{{"/a"}}})},
      // Remote or malformed URIs give no paths: the text is read instead.
      {"no local path", {{"text/uri-list", "http://x/y\r\nfile://other/z\r\n"}, {"UTF8_STRING", "t"}},
       items({ClipboardString{"t", std::nullopt}})},
      {"text with matching metadata", {{"UTF8_STRING", "text"}, {"vav-text-hash", hash}, {"vav-metadata", "M"}},
       items({ClipboardString{"text", "M"}})},
      {"metadata without a hash", {{"UTF8_STRING", "text"}, {"vav-metadata", "M"}},
       items({ClipboardString{"text", std::nullopt}})},
      {"a stale hash", {{"UTF8_STRING", "new"}, {"vav-text-hash", hash}, {"vav-metadata", "M"}},
       items({ClipboardString{"new", std::nullopt}})},
      {"text/plain with a charset", {{"text/plain;charset=utf-8", "ü"}}, items({ClipboardString{"ü", std::nullopt}})},
      {"Latin-1 STRING only", {{"STRING", "caf\xe9"}}, items({ClipboardString{"café", std::nullopt}})},
      {"text before images", {{"UTF8_STRING", "t"}, {"image/png", "p"}}, items({ClipboardString{"t", std::nullopt}})},
      {"PNG before TIFF", {{"image/tiff", "t"}, {"image/png", "p"}}, items({png})},
      {"an empty image is skipped", {{"image/png", ""}, {"image/gif", "g"}},
       items({Image::from_bytes(ImageFormat::Gif, {'g'})})},
      {"an alias of a format", {{"image/x-icon", "i"}}, items({Image::from_bytes(ImageFormat::Ico, {'i'})})},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.offered), c.expected) << c.name;
}

TEST(ClipboardWrite, EachItemOffersItsTypes) {
  Image png = Image::from_bytes(ImageFormat::Png, {'p', 'n', 'g'});
  // Text goes out under three types. STRING is passed separately because it is Latin-1: for "€1"
  // the two UTF-8 types keep the euro sign, while STRING carries "?1".
  auto text_types = [](std::string text, std::string latin1) {
    return Types{{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}, {"STRING", latin1}};
  };
  // Expected for the entries "a", "b" and an image: the strings are joined without a separator,
  // the metadata comes from the second one, and the image is not offered. The hash has to be of
  // the joined "ab", or a reader would discard the metadata.
  Types with_metadata = text_types("ab", "ab");
  with_metadata.emplace("vav-text-hash", format::encode_text_hash("ab"));
  with_metadata.emplace("vav-metadata", "M");
  // Paths are offered twice: as plain text, one per line with the space kept, and as a URI list
  // with CRLF line ends and the space written as %20.
  Types paths = text_types("/a b\n/c", "/a b\n/c");
  paths.emplace("text/uri-list", "file:///a%20b\r\nfile:///c\r\n");
  struct Case {
    const char* name;
    ClipboardItem item;
    // An empty map and nullopt are different answers: the first clears the clipboard, the second
    // leaves its present content alone.
    std::optional<Types> expected;
  };
  const Case cases[] = {
      {"no entries clear the clipboard", items({}), Types{}},
      {"text outside Latin-1", items({ClipboardString{"€1", std::nullopt}}), text_types("€1", "?1")},
      {"three entries", items({ClipboardString{"a", std::nullopt}, ClipboardString{"b", "M"}, png}), with_metadata},
      {"one image", items({png}), Types{{"image/png", "png"}}},
      {"paths only", items({ExternalPaths{{"/a b", "/c"}}}), paths},
      {"nothing writable keeps the clipboard", items({ExternalPaths{}}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(clipboard::representations(c.item), c.expected) << c.name;
  // What is written reads back as the item, or as the item the write kept.
  for (const Case& c : cases) {
    // Neither a refused write nor a cleared clipboard leaves anything to read back.
    if (!c.expected || c.expected->empty()) continue;
    std::optional<ClipboardItem> back = read(*c.expected);
    // Fatal, because back is dereferenced below.
    ASSERT_TRUE(back) << c.name;
    // Equality holds for a single entry that is not paths. Three entries come back as the one
    // string "ab", and paths come back with their text as a second entry, so those rows only have
    // to be readable.
    if (c.item.entries.size() == 1 && !std::holds_alternative<ExternalPaths>(c.item.entries[0]))
      EXPECT_EQ(*back, c.item) << c.name;
  }
}

}  // namespace zoda_linux_clipboard_test
