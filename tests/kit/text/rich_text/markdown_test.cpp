#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "kit/base/text/format/markdown.h"
#include "kit/base/text/format/source_segments.h"
#include "kit/base/text/markdown_ext.h"
#include "tests/kit/text/rich_text/document_invariants.h"
#include "zoda/base/color.h"

#if __has_include("kit/base/text/format/html.h")
constexpr bool kHtmlImport = true;
#else
constexpr bool kHtmlImport = false;
#endif

namespace {

using namespace dedo_rive::text;
using format::markdown_ast::NodeKind;
using format::markdown_ast::Point;
using format::markdown_ast::SyntaxNode;
using zoda::IndexRange;
using zoda::SharedString;

std::string hex(zoda::Hsla c) {
  zoda::Rgba r = c.to_rgb();
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(r.r * 255 + 0.5f), int(r.g * 255 + 0.5f), int(r.b * 255 + 0.5f));
  return buf;
}

std::string describe_mark(const MarkedRange& m) {
  std::string out = " " + std::to_string(m.first.start) + ".." + std::to_string(m.first.end);
  const TextMark& t = m.second;
  if (t.bold) out += " b";
  if (t.italic) out += " i";
  if (t.strikethrough) out += " s";
  if (t.underline) out += " u";
  if (t.code) out += " code";
  if (t.highlight) out += " " + hex(*t.highlight);
  if (t.link) {
    out += " link(" + t.link->url.str();
    if (t.link->reference) out += " ref=" + t.link->reference->str();
    if (t.link->title) out += " title=" + t.link->title->str();
    out += ")";
  }
  return out;
}

std::string describe(const Paragraph& p) {
  std::string out;
  for (const InlineNode& n : p.nodes) {
    if (!out.empty()) out += " | ";
    if (n.image) {
      out += "img(" + n.image->url.text.str();
      if (n.image->link) out += " link=" + n.image->link->url.str();
      out += ")";
    } else if (n.custom) {
      out += "custom(" + n.custom->kind.str() + " \"" + n.text.str() + "\")";
    } else {
      out += "\"" + n.text.str() + "\"";
    }
    for (const MarkedRange& m : n.marks) out += describe_mark(m);
  }
  return out;
}

std::string describe(const BlockNode& b);

// Over a block's children or a document's top-level blocks.
template <class Blocks_>
std::string describe(const Blocks_& blocks) {
  std::string out;
  for (const BlockNode& b : blocks) out += (out.empty() ? "" : ", ") + describe(b);
  return out;
}

std::string describe(const BlockNode& b) {
  if (auto* p = b.get<Paragraph>()) return "p(" + describe(*p) + ")";
  if (auto* h = b.get<BlockNode::Heading>()) return "h" + std::to_string(h->level) + "(" + describe(h->paragraph) + ")";
  if (auto* q = b.get<BlockNode::BlockQuote>()) return "quote[" + describe(q->children) + "]";
  if (auto* c = b.get<BlockNode::Container>()) return "container[" + describe(c->children) + "]";
  if (auto* l = b.get<BlockNode::List>()) {
    std::string head = l->ordered ? "ol" : "ul";
    if (l->start) head += " start=" + std::to_string(*l->start);
    return head + "[" + describe(l->children) + "]";
  }
  if (auto* i = b.get<BlockNode::ListItem>()) {
    std::string head = "li";
    if (i->checked) head += *i->checked ? " [x]" : " [ ]";
    return head + "[" + describe(i->children) + "]";
  }
  if (auto* c = b.get<CodeBlock>()) return "code(" + (c->language ? c->language->str() : "") + " \"" + c->code().str() + "\")";
  if (auto* t = b.get<Table>()) {
    std::string out = "table(";
    for (auto a : t->alignments) out += a == TableAlignment::Center ? "c" : a == TableAlignment::Right ? "r" : "l";
    out += ")";
    for (const auto& row : t->rows) {
      out += "[";
      for (size_t i = 0; i < row.cells.size(); ++i) out += (i ? "|" : "") + describe(row.cells[i].paragraph);
      out += "]";
    }
    return out;
  }
  if (auto* c = b.get<BlockNode::Custom>()) return "custom(" + c->node.kind.str() + ")";
  if (b.get<BlockNode::LineBreak>()) return "br";
  if (b.get<BlockNode::ThematicBreak>()) return "hr";
  if (auto* d = b.get<BlockNode::Definition>()) {
    return "def(" + d->identifier.str() + " " + d->url.str() + (d->title ? " " + d->title->str() : "") + ")";
  }
  return "empty";
}

ParsedDocument import(std::string_view text, NodeContext& cx) {
  auto doc = format::markdown::parse(text, cx);
  EXPECT_TRUE(doc) << text;
  if (!doc) return {};
  EXPECT_EQ(rich_text_test::check_document(*doc), "") << text;
  return *doc;
}

std::string import_described(std::string_view text, std::shared_ptr<MarkdownExtensions> ext = nullptr) {
  NodeContext cx;
  if (ext) cx.extensions = ext;
  return describe(*import(text, cx).blocks);
}

using Segs = std::vector<SourceSegment>;

// The block at `path`, child indices from a top-level block; none when the path leads nowhere.
const BlockNode* block_at(const ParsedDocument& doc, const std::vector<size_t>& path) {
  if (path.empty() || path[0] >= doc.blocks->size()) return nullptr;
  const BlockNode* b = &(*doc.blocks)[path[0]];
  for (size_t k = 1; k < path.size(); ++k) {
    if (!b->children() || path[k] >= b->children()->size()) return nullptr;
    b = &(*b->children())[path[k]];
  }
  return b;
}

}  // namespace

TEST(MarkdownSegments, EdgeCases) {
  using format::source_segments::aligned_source_segments;
  using format::source_segments::code_source_segments;
  using format::source_segments::source_segments;
  EXPECT_EQ(aligned_source_segments("a &amp; b", "a & b", 0, true, true),
            (Segs{{0, 2, 0, 2, true}, {2, 3, 2, 7, false}, {3, 5, 7, 9, true}}));
  EXPECT_EQ(source_segments("0123456789**bold**", "bold", IndexRange{10, 18}, 0, true), (Segs{{0, 4, 12, 16, true}}));
  EXPECT_EQ(aligned_source_segments("a\nb", "a b", 0, true, true), (Segs{{0, 3, 0, 3, true}}));
  EXPECT_EQ(aligned_source_segments("a\r\nb", "a b", 0, true, true),
            (Segs{{0, 1, 0, 1, true}, {1, 2, 1, 3, false}, {2, 3, 3, 4, true}}));
  EXPECT_EQ(aligned_source_segments("  \n", "\n", 0, true, true), (Segs{{0, 1, 0, 3, false}}));
  EXPECT_EQ(source_segments("\\*", "*", IndexRange{1, 2}, 0, true), (Segs{{0, 1, 0, 2, false}}));
  EXPECT_EQ(source_segments("\\*ab", "*ab", IndexRange{1, 4}, 0, true),
            (Segs{{0, 1, 0, 2, false}, {1, 3, 2, 4, true}}));
  EXPECT_EQ(aligned_source_segments("a\\_b", "a_b", 5, false, true),
            (Segs{{0, 1, 5, 6, true}, {1, 2, 6, 8, false}, {2, 3, 8, 9, true}}));
  EXPECT_EQ(code_source_segments("```\nx\n```", "x", IndexRange{0, 9}, 0), (Segs{{0, 1, 4, 5, true}}));
  EXPECT_EQ(code_source_segments("```\nx\ny", "x\ny", IndexRange{0, 7}, 0), (Segs{{0, 3, 4, 7, true}}));
  EXPECT_EQ(code_source_segments("```", "", IndexRange{0, 3}, 0), Segs{});
  // A range starting before the parsed text is clamped to its start.
  EXPECT_EQ(source_segments("abc", "a", IndexRange{98, 101}, 100, true), (Segs{{0, 1, 100, 101, true}}));
  EXPECT_EQ(source_segments("abc", "a", std::nullopt, 0, true), Segs{});
  EXPECT_EQ(source_segments("é", "x", IndexRange{1, 2}, 0, true), Segs{});
  // Markup is skipped by searching forward; a character missing from the source gets nothing.
  EXPECT_EQ(aligned_source_segments("[t](u) z", "tqz", 0, true, true), (Segs{{0, 1, 1, 2, true}, {2, 3, 7, 8, true}}));
}

TEST(MarkdownSegments, ShiftPositions) {
  SyntaxNode root;
  root.position = {{Point{1, 3, 2}, Point{2, 5, 9}}};
  SyntaxNode child;
  child.position = {{Point{2, 1, 5}, Point{2, 4, 8}}};
  root.children.push_back(child);
  format::source_segments::shift_positions(root, Point{4, 7, 50});
  EXPECT_EQ(root.position->start, (Point{4, 9, 52}));
  EXPECT_EQ(root.position->end, (Point{5, 5, 59}));
  EXPECT_EQ(root.children[0].position->start, (Point{5, 1, 55}));
}

// Block and inline mapping, one case per line: the source and the document it imports to.
TEST(MarkdownImport, Mapping) {
  struct Case {
    const char* markdown;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"# Title", "h1(\"Title\")"},
      {"a\nb", "p(\"a b\")"},
      {"a\r\nb", "p(\"a b\")"},
      {"a  \nb", "p(\"a\" | \"\n\" | \"b\")"},
      {"**bold *both* end**", "p(\"bold both end\" 5..9 i 0..13 b)"},
      {"~one~ ~~two~~", "p(\"one\" 0..3 s | \" \" | \"two\" 0..3 s)"},
      {"`a`", "p(\"a\" 0..1 code)"},
      {"<b>x</b>", "p(\"x\" 0..1 b)"},
      {"<u>x</u> <del>y</del>", "p(\"x\" 0..1 u | \" \" | \"y\" 0..1 s)"},
      {"[![i](a.png)](/page)", "p(img(a.png link=/page))"},
      {"[t](/u \"T\")", "p(\"t\" 0..1 link(/u title=T))"},
      {"[t][ref]\n\n[ref]: /u", "p(\"t\" 0..1 link( ref=ref title=ref)), def(ref /u)"},
      {"[t][]\n\n[t]: /u", "p(\"t\" 0..1 link( ref=t title=t)), def(t /u)"},
      {"[t] [t](u)\n\n[t]: /v", "p(\"t\" 0..1 link( ref=t title=t) | \" \" | \"t\" 0..1 link(u)), def(t /v)"},
      {"x[^1]\n\n[^1]: note", "p(\"x\" | \"[1]\" 0..3 i), p(\"[1]: \" 0..5 i | \"note\")"},
      {"$5 and *this* costs $10", "p(\"$5 and \" | \"this\" 0..4 i | \" costs $\" | \"10\")"},
      {"$a+b$", "p(\"$a+b$\")"},
      // Math keeps its place inside a strikethrough.
      {"~~a $x$ b~~", "p(\"a $x$ b\" 0..7 s)"},
      {"| a | b |\n|:-:|--:|\n| 1 |", "table(cr)[\"a\"|\"b\"][\"1\"|]"},
      // The lines before a table's header row stay a paragraph before it.
      {"one\ntwo\n| a |\n|---|", "p(\"one two\"), table(l)[\"a\"]"},
      {"> x\n> | a |\n> |---|", "quote[p(\"x\"), table(l)[\"a\"]]"},
      {"```sh title\necho hi\n```", "code(sh \"echo hi\")"},
      {"    indented\n", "code( \"indented\")"},
      {"$$\nx^2\n$$", "code( \"x^2\")"},
      {"- [x] done\n- [ ] open\n- plain", "ul[li [x][p(\"done\")], li [ ][p(\"open\")], li[p(\"plain\")]]"},
      {"3. a", "ol start=3[li[p(\"a\")]]"},
      {"> q\n\n---", "quote[p(\"q\")], hr"},
      {"[x]: /u \"T\"\n[x]: /w", "def(x /u T), def(x /w)"},
      {"> [q]: /q\n> para", "quote[def(q /q), p(\"para\")]"},
      {"see www.example.com now", "p(\"see \" | \"www.example.com\" 0..15 link(http://www.example.com) | \" now\")"},
      {"a &amp; b \\*", "p(\"a & b *\")"},
      // A reference image shows the image it names; an unresolved one stays text.
      {"![foo][bar]\n\n[bar]: /url", "p(img(/url)), def(bar /url)"},
      {"![foo]\n\n[foo]: /f", "p(img(/f)), def(foo /f)"},
      {"[![i][r]](/page)\n\n[r]: a.png", "p(img(a.png link=/page)), def(r a.png)"},
      {"![nope][missing]", "p(\"![nope][missing]\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(import_described(c.markdown), c.expected) << c.markdown;

  // It is the image the inline form imports: the same address, title and alt text.
  NodeContext ref_cx, inline_cx;
  const ParsedDocument by_ref = import("![*foo* bar][r]\n\n[r]: /url \"title\"", ref_cx);
  const ParsedDocument by_inline = import("![*foo* bar](/url \"title\")", inline_cx);
  const auto& a = *(*by_ref.blocks)[0].get<Paragraph>()->nodes.at(0).image;
  const auto& b = *(*by_inline.blocks)[0].get<Paragraph>()->nodes.at(0).image;
  EXPECT_EQ(a.url.text, b.url.text);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.alt, b.alt);
  EXPECT_EQ(a.alt, "foo bar");
}

// Definitions the parser consumes, and footnote definitions it drops when nothing refers to them
// (or moves to the end when something does), come back where they were written, in quotes and
// list items at any depth. `written` lists the source slices of the definitions and footnotes.
TEST(MarkdownImport, DefinitionsInContainers) {
  struct Case {
    const char* markdown;
    const char* expected;
    std::vector<std::string> written;
  } cases[] = {
      {"- a\n\n  [r]: /u\n- b [r]", "ul[li[p(\"a\"), def(r /u)], li[p(\"b \" | \"r\" 0..1 link( ref=r title=r))]]",
       {"[r]: /u"}},
      {"- [r]: /u\n- b", "ul[li[def(r /u)], li[p(\"b\")]]", {"[r]: /u"}},
      {"- a\n  - [r]: /u \"T\"\n\n[r]", "ul[li[p(\"a\"), ul[li[def(r /u T)]]]], p(\"r\" 0..1 link( ref=r title=r))",
       {"[r]: /u \"T\""}},
      {"> - a\n>\n>   [r]: /u", "quote[ul[li[p(\"a\"), def(r /u)]]]", {"[r]: /u"}},
      {"- > [r]: /u", "ul[li[quote[def(r /u)]]]", {"[r]: /u"}},
      {"> - a\n>   1. b\n>\n>      [r]: /u\n>      [s]: /v",
       "quote[ul[li[p(\"a\"), ol start=1[li[p(\"b\"), def(r /u), def(s /v)]]]]]", {"[r]: /u", "[s]: /v"}},
      {"10. a\n\n    [r]: /u", "ol start=10[li[p(\"a\"), def(r /u)]]", {"[r]: /u"}},
      {"-     code\n\n  [r]: /u", "ul[li[code( \"code\"), def(r /u)]]", {"[r]: /u"}},
      // Not a definition: indented past the item's content it is the item's code.
      {"- a\n\n      [r]: /u", "ul[li[p(\"a\"), code( \"[r]: /u\")]]", {}},
      {"> [^1]: note", "quote[p(\"[1]: \" 0..5 i | \"note\")]", {"[^1]: note"}},
      {"> a[^1]\n>\n> [^1]: note", "quote[p(\"a\" | \"[1]\" 0..3 i), p(\"[1]: \" 0..5 i | \"note\")]", {"[^1]: note"}},
      {"- x[^1]\n\n  [^1]: note\n\ny", "ul[li[p(\"x\" | \"[1]\" 0..3 i), p(\"[1]: \" 0..5 i | \"note\")]], p(\"y\")",
       {"[^1]: note"}},
      {"- [^1]: two\n  lines\n\nx", "ul[li[p(\"[1]: \" 0..5 i | \"two lines\")]], p(\"x\")", {"[^1]: two\n  lines"}},
      {"- a\r\n\r\n  [^n]: x\r\n  *y*\r\n", "ul[li[p(\"a\"), p(\"[n]: \" 0..5 i | \"x \" | \"y\" 0..1 i)]]",
       {"[^n]: x\r\n  *y*"}},
      // Nothing refers to it: it keeps its indented paragraphs all the same.
      {"[^n]: a\n\n    b\n\nc", "p(\"[n]: \" 0..5 i | \"a\" | \" \" | \"b\"), p(\"c\")", {"[^n]: a\n\n    b"}},
      // Definitions the parser takes from the head of a setext heading, and labels over lines.
      {"[foo]: /url\nbar\n===\n[foo]\n", "def(foo /url), h1(\"bar\"), p(\"foo\" 0..3 link( ref=foo title=foo))",
       {"[foo]: /url"}},
      {"> [a]: /u\n> [b]: /v\n> x\n> y\n> ---", "quote[def(a /u), def(b /v), h2(\"x y\")]", {"[a]: /u", "[b]: /v"}},
      {"[Foo\n  bar]: /url\n\n[Baz][Foo bar]\n", "def(foo bar /url), p(\"Baz\" 0..3 link( ref=foo bar title=Foo bar))",
       {"[Foo\n  bar]: /url"}},
      {"- [a\n  b\n  c]: /u \"T\"", "ul[li[def(a b c /u T)]]", {"[a\n  b\n  c]: /u \"T\""}},
      {"[^2]: two\n\n> [^1]: one\n\nz[^2]", "p(\"[2]: \" 0..5 i | \"two\"), quote[p(\"[1]: \" 0..5 i | \"one\")], p(\"z\" | \"[2]\" 0..3 i)",
       {"[^2]: two", "[^1]: one"}},
  };
  for (const Case& c : cases) {
    NodeContext cx;
    ParsedDocument doc = import(c.markdown, cx);
    EXPECT_EQ(describe(*doc.blocks), c.expected) << c.markdown;
    std::vector<std::string> written;
    std::function<void(const BlockNode&)> walk = [&](const BlockNode& b) {
      if (const Blocks* kids = b.children()) {
        for (const BlockNode& kid : *kids) walk(kid);
      }
      const auto* p = b.get<Paragraph>();
      const bool footnote = p && !p->nodes.empty() && p->nodes[0].text.view().starts_with("[") &&
                            p->nodes[0].text.view().ends_with("]: ");
      if ((b.get<BlockNode::Definition>() || footnote) && b.span()) {
        written.emplace_back(doc.source.view().substr(b.span()->start, b.span()->size()));
      }
    };
    for (const BlockNode& b : *doc.blocks) walk(b);
    EXPECT_EQ(written, c.written) << c.markdown;
    for (const std::string& w : written) {
      if (w.starts_with("[^")) continue;
      std::string id = format::markdown_parser::normalize_identifier(w.substr(1, w.find("]:") - 1));
      EXPECT_TRUE(cx.link_definitions.contains(SharedString(id))) << c.markdown;
    }
  }

  // An indented code block starts at its indentation, also inside a container.
  NodeContext cx;
  auto code = import("    a\n\n>     b\n\n-     c", cx);
  const BlockList& blocks = *code.blocks;
  EXPECT_EQ(blocks[0].span(), (IndexRange{0, 5}));
  EXPECT_EQ(blocks[1].children()->front().span(), (IndexRange{9, 14}));
  EXPECT_EQ((*blocks[2].children())[0].children()->front().span(), (IndexRange{18, 23}));
}

// The parser counts a paragraph's text from its first definition line's column, whatever the
// indentation of the lines after it: the text past leading definitions maps to where it is.
TEST(MarkdownImport, ParagraphsAfterDefinitionsStartAtTheirText) {
  struct Case {
    const char* markdown;
    std::vector<size_t> path;  // child indices from the top-level block
    std::string_view covered;  // the source the paragraph's span covers
  } cases[] = {
      {"  [1]: /u\nb", {1}, "b"},
      {"  [a]: /u\n[]\n", {1}, "[]"},
      {"[a]: /u\n   b *c*", {1}, "b *c*"},
      {">   [r]: /u\n> b", {0, 1}, "b"},
      {"> [r]: /u\nlazy", {0, 1}, "lazy"},
      {"-   [r]: /u\n    b\n    c", {0, 0, 1}, "b\n    c"},
      // Line ends the parser's inline positions do not count.
      {"[r]: /u\nb\\\nc\nd", {1}, "b\\\nc\nd"},
      {"[r]: /u\nb `c\nd` e\nf", {1}, "b `c\nd` e\nf"},
      {"[r]: /u\nb <i\nx> c\nd", {1}, "b <i\nx> c\nd"},
  };
  for (const Case& c : cases) {
    NodeContext cx;
    auto doc = import(c.markdown, cx);
    const BlockNode* b = block_at(doc, c.path);
    const Paragraph* p = b ? b->get<Paragraph>() : nullptr;
    if (!p || !p->span || p->nodes.empty() || p->nodes[0].segments.empty()) {
      ADD_FAILURE() << "no paragraph with a span and segments: " << c.markdown;
      continue;
    }
    EXPECT_EQ(doc.source.view().substr(p->span->start, p->span->size()), c.covered) << c.markdown;
    EXPECT_EQ(p->nodes[0].segments[0].source_start, p->span->start) << c.markdown;
  }
}

TEST(MarkdownImport, MarkColours) {
  if (!kHtmlImport) GTEST_SKIP() << "the HTML importer is not in this tree";
  struct Case {
    const char* markdown;
    const char* expected;
  } cases[] = {
      {"<mark style='background-color: #ff0000'>x</mark>", "p(\"x\" 0..1 #ff0000)"},
      {"<mark>x</mark>", "p(\"x\" 0..1 #fef08a)"},
      {"<mark color='Blue'>x</mark>", "p(\"x\" 0..1 #3b82f6)"},
      {"<b>x", "p(\"x\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(import_described(c.markdown), c.expected) << c.markdown;
}

TEST(MarkdownImport, SpansAndSegments) {
  NodeContext cx;
  auto doc = import("# Title\n\n> a\n> b\n\nsee www.example.com", cx);
  const BlockList& blocks = *doc.blocks;
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].span(), (IndexRange{0, 7}));
  const auto& quote = *blocks[1].get<BlockNode::BlockQuote>();
  const Paragraph& qp = *quote.children[0].get<Paragraph>();
  EXPECT_EQ(qp.nodes[0].text, "a b");
  // The space stands for the line feed; "b" is found past the quote marker.
  EXPECT_EQ(qp.nodes[0].segments, (Segs{{0, 2, 11, 13, true}, {2, 3, 15, 16, true}}));
  const Paragraph& link = *blocks[2].get<Paragraph>();
  EXPECT_EQ(link.nodes[1].segments, (Segs{{0, 15, 22, 37, true}}));

  // A paragraph ending in a table's header row: the lines before it, then the table. Its text
  // has no source: the parser counts its positions from nowhere. A delimiter row may hold
  // vertical tabs and form feeds where spaces go.
  for (std::string_view delimiter : {"|---|", "| -\v|", "|\f:-|"}) {
    NodeContext split_cx;
    const std::string markdown = "intro\n| a |\n" + std::string(delimiter) + "\n| 1 |";
    auto split = import(markdown, split_cx);
    ASSERT_EQ(split.blocks->size(), 2u) << markdown;
    const Paragraph* intro = (*split.blocks)[0].get<Paragraph>();
    ASSERT_TRUE(intro && intro->nodes.size() == 1) << markdown;
    EXPECT_EQ(intro->span, (IndexRange{0, 5})) << markdown;
    EXPECT_EQ(intro->nodes[0].segments, Segs{}) << markdown;
    EXPECT_EQ((*split.blocks)[1].span(), (IndexRange{6, 23})) << markdown;
  }

  // The parser counts columns on a paragraph's later lines from its first line's: the emphasis
  // (bytes 5..8) maps no further than its own line, never onto the "b" of the next.
  NodeContext later_cx;
  auto later = import("   a\n*b*\nb", later_cx);
  const Paragraph& lp = *(*later.blocks)[0].get<Paragraph>();
  ASSERT_EQ(lp.nodes.size(), 3u);
  for (const SourceSegment& seg : lp.nodes[1].segments) EXPECT_LE(seg.source_end, 8u);

  NodeContext offset_cx;
  offset_cx.source_offset = 100;
  auto shifted = *format::markdown::parse("# Title", offset_cx);
  EXPECT_EQ((*shifted.blocks)[0].span(), (IndexRange{100, 107}));
  EXPECT_EQ((*shifted.blocks)[0].get<BlockNode::Heading>()->paragraph.nodes[0].segments,
            (Segs{{0, 5, 102, 107, true}}));

  NodeContext code_cx;
  auto code = import("    indented\n    more\n\n```\nx\n```\n", code_cx);
  EXPECT_EQ((*code.blocks)[0].get<CodeBlock>()->code(), "indented\nmore");
  EXPECT_EQ((*code.blocks)[1].get<CodeBlock>()->segments, (Segs{{0, 1, 27, 28, true}}));
}

// Blocks cover what they were written as: those the parser closes on the line that ends them
// or on the line they start, and those after a NUL, which the parser reads as three bytes.
TEST(MarkdownImport, BlockSpansCoverTheirSource) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view markdown;
    std::vector<size_t> path;  // child indices from the top-level block
    std::string_view covered;  // the source the block's span covers
  } cases[] = {
      {"a\n\n  <?x?>\n\nb", {1}, "<?x?>"},
      {"<!-- x -->\nb", {0}, "<!-- x -->"},
      // The line before holds a space, which the parser took for the end.
      {"a\n \n<?>b", {1}, "<?>b"},
      {"a\n\n<?\nxx\nyy?>\nb", {1}, "<?\nxx\nyy?>"},
      {"<!--\n\nx-->\ny", {0}, "<!--\n\nx-->"},
      {"<?\r\nx?>\r\nb", {0}, "<?\r\nx?>"},
      {"> <!--\n> x -->\n> b", {0, 0}, "<!--\n> x -->"},
      {"- <?\n  x?>\n- b", {0, 0, 0}, "<?\n  x?>"},
      // Ended by a blank line or the end of the text: as reported.
      {"x\n\n<div>\nb\n\nc", {1}, "<div>\nb"},
      {"a\n\n<!-- x\nyy", {1}, "<!-- x\nyy"},
      // An empty heading after an indent or a container's marker.
      {" #", {0}, "#"},
      {"x\n #", {1}, "#"},
      {"> ##", {0, 0}, "##"},
      {"* #", {0, 0, 0}, "#"},
      {"# #", {0}, "#"},
      // A setext heading ends with its underline, and starts after the definitions before it.
      {"bar\n===\n[foo]", {0}, "bar\n==="},
      {"[foo]: /url\nbar\n===\n[foo]\n", {1}, "bar\n==="},
      {"> [foo]: /url\n> bar\n> baz\n> ---\n> x", {0, 1}, "bar\n> baz\n> ---"},
      {"[Foo\n  bar]: /url\n\nx", {0}, "[Foo\n  bar]: /url"},
      {"# a\0\0b\nc"sv, {0}, "# a\0\0b"sv},
      {"x\0\0\n\n> y\0z\n\nw"sv, {1}, "> y\0z"sv},
      {"[^1U:\0\0\0]: n\n"sv, {0}, "[^1U:\0\0\0]: n"sv},
      // Text after a definition whose parser positions fall inside a character.
      {"[r]:\uFFFD\n\uFFFD6t\nm\\\n[", {1}, "\uFFFD6t\nm\\\n["},
  };
  for (const Case& c : cases) {
    NodeContext cx;
    auto doc = import(c.markdown, cx);
    const BlockNode* b = block_at(doc, c.path);
    if (!b || !b->span()) {
      ADD_FAILURE() << "no block or no span: " << c.markdown;
      continue;
    }
    EXPECT_EQ(doc.source.view().substr(b->span()->start, b->span()->size()), c.covered) << c.markdown;
  }
}

TEST(MarkdownImport, DefinitionsAndSwitches) {
  NodeContext cx;
  import("[x]: /u \"T\"\n\n[x]: /w\n\nText", cx);
  ASSERT_EQ(cx.link_definitions.count("x"), 1u);
  EXPECT_EQ(cx.link_definitions.at("x"), (LinkMark{"/w", SharedString("x"), std::nullopt}));

  auto fm = std::make_shared<MarkdownExtensions>();
  fm->frontmatter = true;
  EXPECT_EQ(import_described("---\na: 1\n---", fm), "code(yml \"a: 1\")");
  EXPECT_EQ(import_described("+++\na = 1\n+++\nhi", fm), "code(toml \"a = 1\"), p(\"hi\")");
  EXPECT_EQ(import_described("---\na: 1\n---"), "hr, h2(\"a: 1\")");

  auto mdx = std::make_shared<MarkdownExtensions>();
  mdx->mdx = true;
  EXPECT_EQ(import_described("<div>x</div>", mdx), "p(\"<div>x</div>\")");

  NodeContext order_cx;
  EXPECT_EQ(describe(*import("a[^2]\n\n[^1]: one\n\n[^2]: two", order_cx).blocks),
            "p(\"a\" | \"[2]\" 0..3 i), p(\"[1]: \" 0..5 i | \"one\"), p(\"[2]: \" 0..5 i | \"two\")");
  // Each footnote label is recorded once, in order of first definition, across continued parses.
  EXPECT_EQ(order_cx.footnote_labels, (std::vector<SharedString>{"1", "2"}));
  NodeContext labels_cx;
  import("[^b]: one\n\n[^a]: two\n\n[^b]: three\n\n> [^a]: four\n", labels_cx);
  EXPECT_EQ(labels_cx.footnote_labels, (std::vector<SharedString>{"b", "a"}));
  ASSERT_TRUE(format::markdown::parse_after("[^c]: five\n\n[^a]: six\n\n[^c]: seven\n", labels_cx));
  EXPECT_EQ(labels_cx.footnote_labels, (std::vector<SharedString>{"b", "a", "c"}));
}

// Definition lines as the parser reads them: the plain ones and those it must unescape, or
// reject, give the same blocks.
TEST(MarkdownImport, DefinitionLines) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[a]: /u \"T\"", "def(a /u T)"},
      {"[a]: /u 'T'  ", "def(a /u T)"},
      {"[a]: /u (T)", "def(a /u T)"},
      {"[a]: /u \"\"", "def(a /u)"},
      {"  [A  B-#1]:/u", "def(a b-#1 /u)"},
      {"[a]: /u&amp;v \"T&amp;\\\"\"", "def(a /u&v T&\")"},
      {"[a]: <x y>", "def(a x y)"},
      {"[a]: /u(v)", "def(a /u(v))"},
      {"[*a*]: /u", "def(*a* /u)"},
      {"[a]: /u \"T\" x", "p(\"[a]: /u \"T\" x\")"},
      {"[a]: /u\"T\"", "def(a /u\"T\")"},
      {"[a]:", "p(\"[a]:\")"},
      {"[ ]: /u", "p(\"[ ]: /u\")"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(import_described(text), expected) << text;
}

TEST(MarkdownImport, ExtensionParsers) {
  using Parser = std::optional<MarkdownNode>(const SyntaxNode&, const MarkdownParseContext&);
  auto every_block = std::make_shared<MarkdownExtensions>();
  every_block->block_parsers.push_back(make_shared_fn<Parser>([](const SyntaxNode&, const MarkdownParseContext&) {
    MarkdownNode n;
    n.kind = "block";
    return std::optional(n);
  }));
  EXPECT_EQ(import_described("# a\n\npara\n\n- x", every_block), "custom(block), custom(block), custom(block)");

  auto text_nodes = std::make_shared<MarkdownExtensions>();
  text_nodes->inline_parsers.push_back(make_shared_fn<Parser>([](const SyntaxNode& n, const MarkdownParseContext&) {
    if (n.kind != NodeKind::Text) return std::optional<MarkdownNode>();
    MarkdownNode m;
    m.kind = "word";
    return std::optional(m);
  }));
  NodeContext cx;
  cx.extensions = text_nodes;
  auto doc = import("hi *there*", cx);
  EXPECT_EQ(describe(*doc.blocks), "p(custom(word \"hi \") | custom(word \"there\") 0..5 i)");
  EXPECT_EQ((*doc.blocks)[0].get<Paragraph>()->nodes[1].custom->span, (IndexRange{4, 9}));
}

// The adapter is used from the UI thread and the background parser at once.
TEST(MarkdownImport, TwoThreadsAtOnce) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "## Part " + std::to_string(i) + "\n\n*a* $x$ [l](u) | t\n\n";
  std::string first, second;
  std::thread other([&] {
    NodeContext cx;
    first = describe(*format::markdown::parse(text, cx)->blocks);
  });
  NodeContext cx;
  second = describe(*format::markdown::parse(text, cx)->blocks);
  other.join();
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << first.size() << " and " << second.size() << " bytes";
}

// The syntax tree keeps its texts itself (decoded entities, links, identifiers, recovered
// definitions): it outlives the text it was parsed from, over more texts than one store block.
TEST(MarkdownParser, TreeOutlivesItsText) {
  std::optional<format::markdown_ast::SyntaxTree> tree;
  constexpr int kParagraphs = 400;
  {
    std::string text;
    for (int i = 0; i < kParagraphs; ++i) text += "a" + std::to_string(i) + " &amp; `c` [l](/u \"T\") [r][]\n\n";
    text += "[r]: /R\n";
    auto parsed = format::markdown_parser::parse(text, {});
    ASSERT_TRUE(parsed);
    tree = std::move(*parsed);
    text.assign(text.size(), 'x');
  }
  ASSERT_EQ(tree->children.size(), size_t(kParagraphs) + 1);
  for (int i = 0; i < kParagraphs; ++i) {
    const auto& kids = tree->children[size_t(i)].children;
    ASSERT_EQ(kids.size(), 6u);
    EXPECT_EQ(kids[0].value, "a" + std::to_string(i) + " & ");
    EXPECT_EQ(kids[1].value, "c");
    EXPECT_EQ(kids[3].url, "/u");
    EXPECT_EQ(kids[3].title, std::optional<std::string_view>("T"));
    EXPECT_EQ(kids[3].children.at(0).value, "l");
    EXPECT_EQ(kids[5].identifier, "r");
  }
  EXPECT_EQ(tree->children.back().kind, NodeKind::Definition);
  EXPECT_EQ(tree->children.back().url, "/R");
}

// Math whose source reads as Markdown is parsed again into the document's tree: the texts of
// that second parse (entities decoded) outlive the tree it made.
TEST(MarkdownImport, MathReadAgainKeepsItsTexts) {
  EXPECT_EQ(import_described("$*x* &amp; [l](/u&amp;v)$"),
            "p(\"$\" | \"x\" 0..1 i | \" & \" | \"l\" 0..1 link(/u&v) | \"$\")");
}

TEST(MarkdownParser, TextStoreJoins) {
  format::markdown_ast::TextStore store;
  const std::string_view ab = store.keep("ab");
  const std::string_view abcd = store.join(ab, "cd");
  EXPECT_EQ(abcd, "abcd");
  EXPECT_EQ(abcd.data(), ab.data());  // the last text grows in place
  const std::string_view x = store.keep("x");
  const std::string_view abcde = store.join(abcd, "e");  // no longer the last: copied
  EXPECT_EQ(abcde, "abcde");
  EXPECT_EQ(x, "x");
  EXPECT_EQ(abcd, "abcd");
  const std::string big(100000, 'z');
  const std::string_view large = store.keep(big);
  const std::string_view after = store.join(x, "y");  // past a text of its own block
  EXPECT_EQ(large, big);
  EXPECT_EQ(after, "xy");
  const std::string_view grown = store.join(large, "!");  // a large text grows in its own block
  EXPECT_EQ(grown.data(), large.data());
  EXPECT_EQ(grown, big + "!");
  EXPECT_EQ(store.join({}, "t"), "t");
  EXPECT_EQ(store.keep(""), "");
}

// Blocks larger than the parser's scratch memory, which grow while being read, keep every byte;
// a second parse on the same thread, reusing that memory, gives the same document. Both a short
// and a long text, which the parser allocates for differently.
TEST(MarkdownImport, LargeBlocksSurviveRepeatedParses) {
  for (auto [paragraph_size, code_size] : {std::pair{30000u, 20000u}, std::pair{100000u, 60000u}}) {
    SCOPED_TRACE(paragraph_size);
    std::string words, code;
    for (int i = 0; words.size() < paragraph_size; ++i) words += "word" + std::to_string(i) + " ";
    words.pop_back();
    for (int i = 0; code.size() < code_size; ++i) code += "line " + std::to_string(i) + "\n";
    code.pop_back();
    const std::string text =
        words + "\n\n```\n" + code + "\n```\n\n[r]: https://example.com/r\n\nsee [r][] and [^n]\n\n[^n]: note\n";
    std::string first;
    for (int pass = 0; pass < 2; ++pass) {
      NodeContext cx;
      auto doc = format::markdown::parse(text, cx);
      ASSERT_TRUE(doc);
      EXPECT_EQ(rich_text_test::check_document(*doc), "");
      const auto& blocks = *doc->blocks;
      ASSERT_GE(blocks.size(), 4u);
      EXPECT_EQ(blocks[0].get<Paragraph>()->text(), words);
      ASSERT_TRUE(blocks[1].get<node::CodeBlock>());
      EXPECT_EQ(blocks[1].get<node::CodeBlock>()->code().str(), code);
      EXPECT_TRUE(cx.link_definitions.contains(SharedString("r")));
      const std::string described = describe(blocks);
      if (pass == 0) first = described;
      else EXPECT_TRUE(first == described);
    }
  }
}

TEST(MarkdownImport, BadInput) {
  NodeContext cx;
  auto bad = format::markdown::parse("ok\xff", cx);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid UTF-8 at byte 2");

  // Deep nesting is flattened at the last level; the text stays.
  std::string quotes(50000, '>');
  quotes += " deep";
  NodeContext q_cx;
  auto q = format::markdown::parse(quotes, q_cx);
  ASSERT_TRUE(q);
  EXPECT_EQ(rich_text_test::check_document(*q), "");
  EXPECT_NE(describe(*q->blocks).find("deep"), std::string::npos);

  std::string emphases;
  for (int i = 0; i < 65000; ++i) emphases += "*a ";
  emphases += "x";
  for (int i = 0; i < 65000; ++i) emphases += " a*";
  NodeContext e_cx;
  auto e = format::markdown::parse(emphases, e_cx);
  ASSERT_TRUE(e);
  EXPECT_EQ(rich_text_test::check_document(*e), "");

  // One paragraph of 200,000 lines: its text grows by a line at a time, not copied at each.
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "a\n";
  NodeContext l_cx;
  auto l = format::markdown::parse(lines, l_cx);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->blocks->size(), 1u);
  EXPECT_EQ((*l->blocks)[0].get<Paragraph>()->text().size(), lines.size() - 1);
  EXPECT_EQ(rich_text_test::check_document(*l), "");

  // A short table of 2,000 columns stops padding its rows.
  std::string table = "|";
  for (int i = 0; i < 2000; ++i) table += "a|";
  table += "\n|";
  for (int i = 0; i < 2000; ++i) table += "-|";
  table += "\n";
  for (int i = 0; i < 2000; ++i) table += "x\n";
  NodeContext t_cx;
  auto t = format::markdown::parse(table, t_cx);
  ASSERT_TRUE(t);
  size_t cells = 0;
  for (const auto& row : (*t->blocks)[0].get<Table>()->rows) cells += row.cells.size();
  EXPECT_LE(cells, 2000u + 2000u + 4096u);
  EXPECT_EQ(rich_text_test::check_document(*t), "");
}
