// Reading and writing `text/uri-list`: the strict reading of what other clients send, and the
// encoding of the paths the window sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoda_linux/uri_list.h"

namespace {

using zoda_linux::uri_list::file_uri;
using zoda_linux::uri_list::parse;
using zoda_linux::uri_list::parse_file_uri;
using zoda_linux::uri_list::to_uri_list;

TEST(UriList, OneUriAtATime) {
  struct Case {
    const char* uri;
    // Holds the decoded path, or nullopt where the URI must be refused.
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/a/b.txt", "/home/a/b.txt"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"FILE://LocalHost/tmp/x", "/tmp/x"},
      {"file://box/tmp/x", "/tmp/x"},   // this host's name
      {"file://BOX/tmp/x", "/tmp/x"},   // host names compare without case
      {"file:/tmp/x", "/tmp/x"},        // no authority
      {"file:///a%20b/%C3%A9%2f", "/a b/é/"},
      {"file:///%25", "/%"},
      {"file:///", "/"},
      {"file://other/tmp/x", std::nullopt},  // another machine's file
      {"file://box", std::nullopt},          // no path
      {"file:relative", std::nullopt},
      {"http://box/tmp/x", std::nullopt},
      {"smb://box/share", std::nullopt},
      {"fil", std::nullopt},
      {"", std::nullopt},
      {"file:///a%00b", std::nullopt},  // an encoded NUL
      {"file:///a%", std::nullopt},     // escapes cut short or not hex
      {"file:///a%2", std::nullopt},
      {"file:///a%g0", std::nullopt},
      {"file:///a%0g", std::nullopt},
      {"file:///a b", std::nullopt},      // raw space and control characters
      {"file:///a\tb", std::nullopt},
      {"file:///a\x7f", std::nullopt},
      {"file:///a?q=1", std::nullopt},    // queries and fragments are no part of a path
      {"file:///a#frag", std::nullopt},
      {"file:///%2e%2e/etc", "/../etc"},  // decoded as written; the user chose the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // The second argument is this machine's host name, which decides whether an authority such as
    // BOX counts as local.
    EXPECT_EQ(parse_file_uri(c.uri, "box"), c.path);
  }
  EXPECT_EQ(parse_file_uri("file://box/tmp/x", ""), std::nullopt) << "no host name: only empty and localhost";
  EXPECT_EQ(parse_file_uri(std::string_view("file:///a\0b", 11), "box"), std::nullopt) << "a raw NUL";
}

TEST(UriList, ListsSkipCommentsAndBlankLinesAndCountWhatTheyReject) {
  // The input mixes CRLF with a bare LF and leaves the last line unterminated. Only the http line
  // counts as rejected; the comment and the blank line do not.
  auto parsed = parse("# dragged by a file manager\r\nfile:///a\r\n\r\nhttp://x/y\r\nfile:///b%20c\nfile:///d", "box");
  EXPECT_EQ(parsed.paths, (std::vector<std::string>{"/a", "/b c", "/d"}));
  EXPECT_EQ(parsed.rejected, 1u);
  EXPECT_FALSE(parsed.truncated);
  EXPECT_FALSE(parsed.too_large);

  EXPECT_TRUE(parse("", "box").paths.empty());
  EXPECT_TRUE(parse("\r\n\r\n", "box").paths.empty());
  EXPECT_EQ(parse("garbage\x01\xff\r\n", "box").rejected, 1u);
}

TEST(UriList, LimitsBoundTheEntriesAndTheSize) {
  std::string many;
  // Ten entries too many, numbered from 0: the first 4096 are kept, ending in /f4095, and the rest
  // are dropped with truncated set.
  for (size_t i = 0; i < zoda_linux::uri_list::MAX_ENTRIES + 10; ++i) many += "file:///f" + std::to_string(i) + "\r\n";
  auto parsed = parse(many, "box");
  EXPECT_EQ(parsed.paths.size(), zoda_linux::uri_list::MAX_ENTRIES);
  EXPECT_EQ(parsed.paths.back(), "/f4095");
  EXPECT_TRUE(parsed.truncated);

  // With the URI in front this has more lines than MAX_ENTRIES but a single entry, so a limit that
  // counted lines would fail.
  std::string exactly(zoda_linux::uri_list::MAX_ENTRIES, '\n');
  exactly.insert(0, "file:///x\r\n");
  EXPECT_FALSE(parse(exactly, "box").truncated) << "blank lines are no entries";

  // One byte over the limit. As a lone comment line it would give no paths anyway, so too_large is
  // what tells a refusal from an empty list.
  std::string huge(zoda_linux::uri_list::MAX_BYTES + 1, '#');
  auto refused = parse(huge, "box");
  EXPECT_TRUE(refused.too_large);
  EXPECT_TRUE(refused.paths.empty());
}

TEST(UriList, OutgoingPathsArePercentEncodedAndReadBackTheSame) {
  EXPECT_EQ(file_uri("/home/a/b.txt"), "file:///home/a/b.txt");
  EXPECT_EQ(file_uri("/a b/é/100%#?"), "file:///a%20b/%C3%A9/100%25%23%3F");
  // Line breaks inside a path must be encoded, or one path would split into two lines of the list.
  EXPECT_EQ(file_uri("/x\r\ny"), "file:///x%0D%0Ay");
  EXPECT_EQ(to_uri_list({"/a", "/b c"}), "file:///a\r\nfile:///b%20c\r\n");
  EXPECT_EQ(to_uri_list({}), "");

  std::string every_byte = "/";
  // Starts at 1 because an encoded NUL is refused on reading. The bytes from 128 up are not valid
  // UTF-8 in this order, so the round trip holds only if paths are treated as raw bytes.
  for (int b = 1; b < 256; ++b) every_byte += char(b);
  std::vector<std::string> paths = {every_byte, "/plain", "/with space/and\nnewline"};
  EXPECT_EQ(parse(to_uri_list(paths), "box").paths, paths);
}

}  // namespace
