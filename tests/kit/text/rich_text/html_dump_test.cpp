/*
 * Checks the JSON form of a rich text document, first by calling `document_json` on parsed HTML,
 * then by running `dump` on a real file and comparing its exit code and captured output. The
 * fixture gives each file test its own folder, and a test must call `write` before it dumps the
 * page. The second argument of `dump` is either a flag, true for HTML and false for Markdown, or a
 * set of options. Each capture is started just before a call and read right after it, so the
 * outputs of two runs never mix.
 */
#include "tools/zoda_demo/rich_text_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/base/text/format/html.h"

namespace {

namespace rich_text_page = zoda_demo::rich_text_page;

// A file in a fresh temporary folder, removed with the fixture.
class HtmlDumpFile : public testing::Test {
 protected:
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array. The page itself
  // does not exist until `write` creates it.
  void SetUp() override {
    char pattern[] = "/tmp/html-dump-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/page.html";
  }
  // The file goes first, since a folder that still holds something cannot be removed this way.
  void TearDown() override {
    std::remove(path_.c_str());
    std::remove(folder_.c_str());
  }
  // Binary mode stores the bytes exactly as given, which the invalid UTF-8 and the byte counts in
  // the tests depend on.
  void write(std::string_view bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string folder_;
  std::string path_;
};

}  // namespace

// The dump names each kind in snake case, puts the span after it, keeps model field names and
// writes lengths, colours and links in their text forms.
TEST(HtmlDump, WritesTheDocumentAsJson) {
  auto document = dedo_rive::text::format::html::parse(
      "<h2>T</h2><p><mark>m</mark><a href=u title=t>l</a><img src=x.png width=50% height=20></p>"
      "<ul><li>i</li></ul><table><tr><td width=10>c</td></tr></table><br>");
  ASSERT_TRUE(document.has_value());
  // The pieces join into one line without spaces, so field order counts too. Absent values are
  // written as null, and a mark without formatting still appears with its range. The text and the
  // image of the one `<p>` become two paragraphs inside a container.
  EXPECT_EQ(support::json::to_string(rich_text_page::document_json(*document)),
            R"({"blocks":[{"kind":"container","span":null,"children":[)"
            R"({"kind":"heading","span":null,"level":2,"paragraph":{"span":null,"nodes":[{"text":"T","marks":[{"start":0,"end":1}],"segments":[]}]}},)"
            R"({"kind":"container","span":null,"children":[{"kind":"container","span":null,"children":[)"
            R"({"kind":"paragraph","span":null,"nodes":[{"text":"m","marks":[{"start":0,"end":1,"highlight":"#fef08aff"}],"segments":[]},)"
            R"({"text":"l","marks":[{"start":0,"end":1,"link":{"url":"u","reference":null,"title":"t"}}],"segments":[]}]},)"
            R"({"kind":"paragraph","span":null,"nodes":[{"text":"","marks":[],"segments":[],"image":{"span":null,"url":"x.png","width":"50%","height":"20px","link":null,"title":null,"alt":null}}]}]}]},)"
            R"({"kind":"list","span":null,"ordered":false,"start":null,"children":[{"kind":"list_item","span":null,"spread":false,"checked":null,"children":[)"
            R"({"kind":"paragraph","span":null,"nodes":[{"text":"i","marks":[{"start":0,"end":1}],"segments":[]}]}]}]},)"
            R"({"kind":"table","span":null,"alignments":[],"rows":[[{"paragraph":{"span":null,"nodes":[{"text":"c","marks":[{"start":0,"end":1}],"segments":[]}]},"width":"10px"}]]},)"
            R"({"kind":"line_break","span":null,"from_html":true}]}]})");
}

// A file that is not UTF-8 is refused before any import, and so is one that cannot be read.
TEST_F(HtmlDumpFile, RefusesFilesThatAreNotUtf8) {
  // The reported position counts bytes, not characters: "<p>ok " takes 0-5, the two-byte é 6-7 and
  // " then " 8-13, so \xFF stands at 14.
  write("<p>ok \xC3\xA9 then \xFF</p>");
  testing::internal::CaptureStderr();
  EXPECT_EQ(rich_text_page::dump(path_, true), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not UTF-8 at byte 14"), std::string::npos);

  testing::internal::CaptureStderr();
  EXPECT_EQ(rich_text_page::dump(folder_ + "/missing.html", true), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file or directory"), std::string::npos);
}

TEST_F(HtmlDumpFile, PrintsOneJsonLine) {
  write("<p>x</p>");
  testing::internal::CaptureStdout();
  EXPECT_EQ(rich_text_page::dump(path_, true), 0);
  // Inside the raw string `\n` is a backslash and an n, the JSON escape; the real line end comes
  // from the ordinary literal after it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            R"({"blocks":[{"kind":"paragraph","span":null,"nodes":[{"text":"x","marks":[{"start":0,"end":1}],"segments":[]}]}],"text":"x\n"})"
            "\n");
}

// A Markdown file handed over in pieces dumps as the whole does, after one line per applied
// result; select-all adds what copying gives.
TEST_F(HtmlDumpFile, AStreamedFileDumpsAsTheWhole) {
  write("# T\n\nsome *text* here\n\n- a\n- b\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(rich_text_page::dump(path_, false), 0);
  const std::string whole = testing::internal::GetCapturedStdout();

  rich_text_page::DumpOptions options;
  // Pieces of four bytes make the first one "# T\n", which is the one block and the 4 parsed bytes
  // expected in the first event.
  options.stream_chunk = 4;
  options.stream_ms = 10;
  options.print_events = true;
  testing::internal::CaptureStdout();
  ASSERT_EQ(rich_text_page::dump(path_, options), 0);
  const std::string streamed = testing::internal::GetCapturedStdout();
  // This has to stop the test on failure: the subtraction below would wrap around if the streamed
  // output were shorter than the whole.
  ASSERT_TRUE(streamed.ends_with(whole)) << streamed;
  const std::string events = streamed.substr(0, streamed.size() - whole.size());
  EXPECT_TRUE(events.starts_with(R"({"revision":2,"blocks":1,"incremental":false,"parsed_bytes":4})" "\n")) << events;
  EXPECT_NE(events.find(R"("incremental":true)"), std::string::npos);

  // Starts again from the defaults, so this run neither streams nor prints events.
  options = {};
  options.select_all = true;
  options.copy_as_markdown = true;
  testing::internal::CaptureStdout();
  ASSERT_EQ(rich_text_page::dump(path_, options), 0);
  // The copied Markdown must equal the file's content, compared here in its JSON-escaped form.
  EXPECT_NE(testing::internal::GetCapturedStdout().find(R"("copied":"# T\n\nsome *text* here\n\n- a\n- b\n")"),
            std::string::npos);
}
