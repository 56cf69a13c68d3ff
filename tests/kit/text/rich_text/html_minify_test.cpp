/*
 * Tests two stages that bound and shrink HTML: the pre-scan, which works on the text before it is
 * parsed, and the minifier, which writes a parsed tree back as text. Minifier cases go from text
 * to tree to text, and the result is sent round once more to show that it is stable. Pre-scan
 * cases count the start tags that survive and then parse the result, so the scan's idea of depth
 * is measured against the real parser. Each stage has its own kMaxDepth.
 */
#include "kit/base/text/format/html_minify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/text/format/html_prescan.h"
#include "kit/base/text/format/html_tree.h"

namespace {

namespace html_minify = dedo_rive::text::format::html_minify;
namespace html_prescan = dedo_rive::text::format::html_prescan;
namespace html_tree = dedo_rive::text::format::html_tree;

// The temporary tree lives until the full expression ends, so it is still there while minify reads
// it.
std::string html_minified(std::string_view html) { return html_minify::minify(html_tree::Tree::parse(html)); }

std::string html_repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// How deep the parser's tree of `html` nests, the document not counted.
size_t html_tree_depth(std::string_view html) {
  // Walks with its own stack instead of recursion, so a tree far deeper than the limit yields a
  // failed expectation and not an exhausted call stack.
  const html_tree::Tree tree = html_tree::Tree::parse(html);
  size_t deepest = 0;
  // The document starts at 0, which makes html 1, body 2 and a text directly in body 3.
  std::vector<std::pair<const html_tree::Node*, size_t>> stack{{&tree.document(), 0}};
  while (!stack.empty()) {
    // Copies the entry, because pop_back destroys the original on the next line.
    auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    // The stored pointers stay valid because the tree is const and outlives the stack. Visiting
    // order does not matter for a maximum.
    for (const html_tree::Node& child : tree.children(*node)) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa".
size_t html_count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct HtmlMinifyCase {
  const char* what;
  const char* html;
  // Has to be stable itself: the test also minifies the output and expects no change.
  const char* minified;
};

// Many rows pair an omission with its limit. An li end tag goes when another li follows, but a p
// keeps its own before a span, or b would land inside the paragraph on the next parse. A blank at
// the end of an inline element moves out behind it, while one at the start stays in. A value with
// a double quote is written in single quotes, so only its apostrophe needs escaping. The tbody in
// the table row is added by the parser.
const HtmlMinifyCase kHtmlMinifyCases[] = {
    {"whitespace collapses, block edges trimmed, last p end left out", "<p>  a \n\n b  </p>", "<p>a b"},
    {"space between inline elements in a div", "<div><b>x</b> <i>y</i></div>", "<div><b>x</b> <i>y</i></div>"},
    {"space at the end of an inline element", "<b>x </b>y", "<b>x</b> y"},
    {"space at the start of an inline element", "x<b> y</b>", "x<b> y</b>"},
    {"space between two spans", "<span>Hello </span><span>world</span>", "<span>Hello</span> <span>world</span>"},
    {"a tab keeps its run", "<p>a\t \nb</p>", "<p>a\tb"},
    {"space around an inline image", "<div>a <img src=x> b</div>", "<div>a <img src=x> b</div>"},
    {"pre keeps its text", "<pre>  a\n  b</pre>", "<pre>  a\n  b</pre>"},
    {"pre text is escaped", "<pre>a &lt;b&gt;</pre>", "<pre>a &lt;b&gt;</pre>"},
    {"code inside pre keeps its text", "<pre><code>a\n  b</code></pre>", "<pre><code>a\n  b</code></pre>"},
    {"pre with two leading line feeds", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
    {"textarea keeps its text", "<textarea> a  b </textarea>", "<textarea> a  b </textarea>"},
    {"script trimmed and raw", "<script> x() < 1 </script>", "<script>x() < 1</script>"},
    {"xmp keeps raw text", "<xmp><b>&amp; </xmp>", "<xmp><b>&amp; </xmp>"},
    {"foreign style is escaped", "<svg><style>&lt;b&gt;</style></svg>", "<svg><style>&lt;b&gt;</style></svg>"},
    {"double quote in a value: single quotes", "<img alt='a\"b'>", "<img alt='a\"b'>"},
    {"apostrophe escaped in single quotes", "<img alt='a\"b&#39;c'>", "<img alt='a\"b&#39;c'>"},
    {"spaces in a value collapse", "<span title=\"a  b\">x</span>", "<span title=\"a b\">x</span>"},
    {"empty value writes the bare name", "<input value=\"\">", "<input value>"},
    {"plain value unquoted", "<a href=u>x</a>", "<a href=u>x</a>"},
    {"> in a value is quoted", "<a href=\"a>b\">x</a>", "<a href=\"a&gt;b\">x</a>"},
    {"& in a value is quoted and escaped", "<a href=\"?a&amp;b\">x</a>", "<a href=\"?a&#38;b\">x</a>"},
    {"backquote in a value is quoted", "<a title=\"a`b\">x</a>", "<a title=\"a`b\">x</a>"},
    {"text escapes", "<p>a &amp; &lt;b&gt; 'c'", "<p>a &#38; &lt;b&gt; 'c'"},
    {"no doctype, no comment", "<!DOCTYPE html><!-- c --><p>x</p>", "<p>x"},
    {"li end tags left out", "<ul><li>a</li><li>b</li></ul>", "<ul><li>a<li>b</ul>"},
    {"span does not close a p", "<p>a</p><span>b</span>", "<p>a</p><span>b</span>"},
    {"text after a p keeps its end tag", "<p>a</p>b", "<p>a</p>b"},
    {"whitespace is skipped before the closing sibling", "<ul><li>a</li> <li>b</li></ul>", "<ul><li>a<li>b</ul>"},
    {"last p inside a link keeps its end tag", "<a href=u><p>x</p></a>y", "<a href=u><p>x</p></a>y"},
    {"table cells", "<table><tr><td>1</td><td>2</td></tr></table>", "<table><tbody><tr><td>1<td>2</table>"},
    {"body attributes keep its start tag", "<body class=c><p>x</p></body>", "<body class=c><p>x"},
    {"title stays in the head", "<title>T</title><p>x</p>", "<title>T</title><p>x"},
    {"upper-case unknown elements are lower-cased", "<Foo-Bar>x</Foo-Bar>", "<foo-bar>x</foo-bar>"},
    {"template contents are its children", "<template><p>t</p></template>", "<template><p>t</template>"},
    {"CDATA is text", "<svg><![CDATA[a<b]]></svg>", "<svg>a&lt;b</svg>"},
    {"a processing instruction is a dropped comment", "<p>a<?x y?>b</p>", "<p>ab"},
    {"an unknown element after an ignored tag", "<p>a</><Pa-X/ t=1>b", "<p>a<pa-x t=1>b</pa-x>"},
    {"nothing after plaintext", "<div><p>a<plaintext><b>x</b></div>", "<div><p>a</p><plaintext><b>x</b></div>"},
    {"empty document", "", ""},
};

}  // namespace

// The minifier's output for the cases the importer depends on, and that this output parses back
// to the same tree: minifying it again changes nothing.
TEST(HtmlMinify, WritesCompactHtmlThatParsesBackTheSame) {
  for (const HtmlMinifyCase& c : kHtmlMinifyCases) {
    SCOPED_TRACE(c.what);
    const std::string once = html_minified(c.html);
    EXPECT_EQ(once, c.minified);
    // Compared with once and not with the expected text, so a wrong first result does not by
    // itself fail this check too.
    EXPECT_EQ(html_minified(once), once);
  }
}

// Nesting beyond the limit is written as its text, so the output never nests deeper either.
TEST(HtmlMinify, FlattensNestingBeyondTheLimit) {
  // The 400 levels must stay above kMaxDepth - 2, or nothing would be flattened and the count
  // below could not match. "after" follows all the end tags, to show that writing goes on once the
  // deep part is left.
  const std::string html = html_repeat("<b>", 400) + "deep" + html_repeat("</b>", 400) + "after";
  const std::string out = html_minified(html);
  EXPECT_EQ(html_count(out, "<b>"), html_minify::kMaxDepth - 2);  // html and body count as levels
  EXPECT_NE(out.find("deep"), std::string::npos);
  EXPECT_NE(out.find("after"), std::string::npos);
}

// A sink that fails ends the run at once with its error.
TEST(HtmlMinify, SinkErrorEndsTheRun) {
  struct FailingSink final : html_minify::ByteSink {
    html_minify::WriteResult write(std::string_view) override {
      // Counted before the failure is decided, so the failing write is included in the total.
      ++writes;
      // Only the third write fails. A fourth would succeed but raise the count to 4, which is how
      // the last expectation notices a run that carries on.
      if (writes == 3) return std::unexpected(html_minify::WriteError{"disk full"});
      return {};
    }
    int writes = 0;
  } sink;
  // Three paragraphs give enough output to reach the third write.
  const html_tree::Tree tree = html_tree::Tree::parse("<p>a</p><p>b</p><p>c</p>");
  html_minify::Minifier minifier(tree, sink);
  const html_minify::WriteResult result = minifier.minify_node(html_minify::Context{}, tree.document());
  // Must stop the test here: error() is undefined on a result that holds a value.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "disk full");
  EXPECT_EQ(sink.writes, 3);
}

// The depth pre-scan leaves out start tags beyond the limit and nothing else: comments, raw text
// and elements that close each other do not count, and text always stays.
TEST(HtmlPrescan, LeavesOutOnlyStartTagsBeyondTheDepth) {
  struct Case {
    const char* what;
    std::string html;
    size_t kept_b_tags;  // "<b" start tags left in the output
  };
  const std::string deep = html_repeat("<b>", 300);
  // Expected counts follow from 256 open levels: 300 nested tags keep 256, and svg with style in
  // front use two of them, leaving 254. The unfinished tag at the end of the text is not removed,
  // hence 256 + 1. In comments and scripts the tags are only text, so all 300 stay.
  const Case cases[] = {
      {"nested elements", deep + "x", 256},
      {"inside a comment", "<!--" + deep + "-->", 300},
      {"after a comment closed by --!>", "<!-- c --!>" + deep, 256},
      {"inside raw text", "<script>" + deep + "</script>", 300},
      {"style inside svg is not raw text", "<svg><style>" + deep, 254},
      {"closed elements", html_repeat("<b>x</b>", 1000), 1000},
      {"paragraphs close each other", html_repeat("<p><b>x</b>", 1000), 1000},
      {"list items close each other", "<ul>" + html_repeat("<li><b>x</b>", 1000), 1000},
      {"void elements open nothing", html_repeat("<br><b>x</b>", 1000), 1000},
      {"a > inside a quoted value", html_repeat("<b title='>'>", 300), 256},
      {"a tag the text ends in", deep + "<b title='", 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the view and fresh for each row, since the returned view may point into it.
    std::string storage;
    const std::string_view out = html_prescan::limit_depth(c.html, storage);
    // Two patterns cover the tag with and without attributes; neither matches the br tags of the
    // void element row.
    EXPECT_EQ(html_count(out, "<b>") + html_count(out, "<b "), c.kept_b_tags);
    EXPECT_EQ(html_count(out, "x"), html_count(c.html, "x"));
    EXPECT_LE(html_tree_depth(out), html_prescan::kMaxDepth + 3);
    // Works in both directions: when no tag is left out the view must be the input itself, not a
    // copy, and when one is left out it must not start at the input.
    EXPECT_EQ(out.data() == c.html.data(), c.kept_b_tags == html_count(c.html, "<b>") + html_count(c.html, "<b "));
  }
}

// Nested lists are not flattened by their items: each item closes only an item of its own list.
TEST(HtmlPrescan, NestedListItemsCountAsDepth) {
  // Opens 400 levels. If an li closed the li around its list, the scan would count almost no
  // depth, keep each tag, and the parsed tree would exceed the bound.
  const std::string html = html_repeat("<ul><li>", 200) + "x";
  std::string storage;
  const std::string_view out = html_prescan::limit_depth(html, storage);
  EXPECT_LE(html_tree_depth(out), html_prescan::kMaxDepth + 3);  // html, body and the text
  EXPECT_EQ(html_count(out, "x"), 1u);
}
