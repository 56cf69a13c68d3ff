/*
 * Imports HTML strings and compares the resulting block tree, rendered as one line of text, with
 * an expected line. html_imported is the shared path of the two import tests: it parses, checks
 * the kept source and the document's structure, then passes the one top-level block to the
 * html_describe overloads, which call each other down through blocks, paragraphs, nodes and marks.
 * Parse errors and a wrong number of top-level blocks come back as text as well, so they show in
 * the same comparison. The colour and style helpers are called directly, with no document in
 * between.
 */
#include "kit/base/text/format/html.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kit/base/text/node.h"
#include "tests/kit/text/rich_text/html_document_check.h"

namespace {

namespace html = dedo_rive::text::format::html;
namespace text_node = dedo_rive::text::node;

// Channels must lie in 0 to 1: past that, %02x would print more than two digits and snprintf would
// cut the text short.
std::string html_hex(zoda::Hsla color) {
  const zoda::Rgba rgba = color.to_rgb();
  // Rounds because the trip from HSL back to RGB may land just under a whole step: 253.99 has to
  // print as fe, where a plain cast would give fd.
  auto byte = [](float v) { return unsigned(std::lround(v * 255)); };
  // One '#', eight digits and the closing zero.
  char out[10];
  std::snprintf(out, sizeof out, "#%02x%02x%02x%02x", byte(rgba.r), byte(rgba.g), byte(rgba.b), byte(rgba.a));
  return out;
}

// Pixels and rems lose their fraction, so 12.5px and 12px read the same here. A percentage is
// scaled and then rounded, so 0.3 gives 30% even if the float holds slightly less.
std::string html_length(zoda::Length length) {
  switch (length.kind) {
    case zoda::Length::Kind::Auto: return "auto";
    case zoda::Length::Kind::Pixels: return std::to_string(int(length.value)) + "px";
    case zoda::Length::Kind::Rems: return std::to_string(int(length.value)) + "rem";
    case zoda::Length::Kind::Fraction: return std::to_string(int(std::lround(length.value * 100))) + "%";
  }
  return "?";
}

// A paragraph as its nodes: "text" followed by its marks other than the plain one, or an image.
std::string html_describe(const text_node::Paragraph& paragraph) {
  std::string out;
  for (const text_node::InlineNode& n : paragraph.nodes) {
    // Testing out is enough to place the separator, since even a node with empty text writes its
    // two quotes.
    if (!out.empty()) out += ' ';
    // An image node ends here: its text and marks are not printed, so no expectation can notice
    // them.
    if (n.image) {
      out += "img(" + std::string(n.image->url.text.view()) + " " + html_length(n.image->width) + " " +
             html_length(n.image->height);
      if (n.image->link) out += " link=" + std::string(n.image->link->url.view());
      out += ")";
      continue;
    }
    out += "\"" + std::string(n.text.view()) + "\"";
    for (const text_node::MarkedRange& m : n.marks) {
      const text_node::TextMark& k = m.second;
      // A node without marks and a node with only a plain mark therefore print the same.
      if (k == text_node::TextMark{}) continue;
      out += "{";
      if (k.bold) out += "b ";
      if (k.italic) out += "i ";
      if (k.strikethrough) out += "s ";
      if (k.underline) out += "u ";
      if (k.code) out += "code ";
      if (k.highlight) out += "hl=" + html_hex(*k.highlight) + " ";
      // A link with an empty address still prints, as in {link= 0-1}. The title follows a bar only
      // when it is set, so a missing title and an empty one differ.
      if (k.link) {
        out += "link=" + std::string(k.link->url.view());
        if (k.link->title) out += "|" + std::string(k.link->title->view());
        out += " ";
      }
      // The range counts from the start of its own node and excludes its end: in "a b c" the
      // italic b is 2-3 and the bold whole is 0-5.
      out += std::to_string(m.first.start) + "-" + std::to_string(m.first.end) + "}";
    }
  }
  return out;
}

// Declared ahead because the Blocks overload calls it for each child, and it calls that overload
// back for nested children.
std::string html_describe(const text_node::BlockNode& block);

// The brackets are written even with no children, which is how an empty document reads
// Container[].
std::string html_describe(const text_node::Blocks& blocks) {
  std::string out;
  for (const text_node::BlockNode& b : blocks) out += (out.empty() ? "" : ", ") + html_describe(b);
  return "[" + out + "]";
}

// Tries one block kind after another. A kind without a branch, such as a code block, reads
// "other", so a new kind needs its branch here before a test can tell its contents.
std::string html_describe(const text_node::BlockNode& block) {
  using B = text_node::BlockNode;
  if (const auto* c = block.get<B::Container>()) return "Container" + html_describe(c->children);
  if (const auto* p = block.get<text_node::Paragraph>()) return "P(" + html_describe(*p) + ")";
  if (const auto* h = block.get<B::Heading>()) return "H" + std::to_string(h->level) + "(" + html_describe(h->paragraph) + ")";
  if (const auto* q = block.get<B::BlockQuote>()) return "Quote" + html_describe(q->children);
  if (const auto* l = block.get<B::List>()) return (l->ordered ? "OL" : "UL") + html_describe(l->children);
  if (const auto* i = block.get<B::ListItem>()) return "LI" + html_describe(i->children);
  // Expecting BR also checks the from_html flag, since a break without it prints differently.
  if (const auto* br = block.get<B::LineBreak>()) return br->from_html ? "BR" : "LineBreak";
  if (const auto* t = block.get<text_node::Table>()) {
    std::string out;
    for (const text_node::TableRow& row : t->rows) {
      out += out.empty() ? "" : " | ";
      // Cells print their paragraph without the P() around it, and a width only when it is not
      // auto: "h" w=40px. An empty cell that was kept would still show, by its comma.
      for (size_t c = 0; c < row.cells.size(); ++c)
        out += (c ? ", " : "") + html_describe(row.cells[c].paragraph) +
               (row.cells[c].width.is_auto() ? "" : " w=" + html_length(row.cells[c].width));
    }
    return "Table{" + out + "}";
  }
  if (block.get<B::Empty>()) return "Empty";
  return "other";
}

// The checks inside are EXPECT because ASSERT needs a function that returns void; the description
// is thus still returned and compared after one of them fails.
std::string html_imported(std::string_view source) {
  auto document = html::parse(source);
  if (!document) return "error: " + std::string(document.error().view());
  // The source has to match byte for byte even for invalid UTF-8: the replacement character
  // belongs in the imported text only.
  EXPECT_EQ(document->source.view(), source);
  // The check returns its finding as text, empty when there is none, so a failure prints what is
  // wrong.
  EXPECT_EQ(dedo_rive::text::html_check::document_fault(*document->blocks), "");
  // Has to come before front(), which is undefined on an empty list.
  if (document->blocks->size() != 1) return "blocks: " + std::to_string(document->blocks->size());
  return html_describe(document->blocks->front());
}

// Writes no end tags, so whatever is opened stays open until the text ends.
std::string html_nested(std::string_view open, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += open;
  return out;
}

}  // namespace

// The element table, the pending paragraph and compaction, on the cases that show each rule.
TEST(HtmlImport, ConvertsElementsIntoBlocksAndMarks) {
  struct Case {
    const char* what;
    const char* html;
    const char* blocks;
  };
  // Rows show compaction by its result: a lone paragraph loses its containers, while a heading
  // beside a paragraph keeps the outer Container and the one around the paragraph. Inputs are C
  // strings, so a row cannot hold a NUL: the text would end there.
  const Case cases[] = {
      {"empty text", "", "Container[]"},
      {"one paragraph compacts", "<p>Hello</p>", "P(\"Hello\")"},
      {"compaction stops at two children", "<h2>T</h2><p>x</p>", "Container[H2(\"T\"), Container[P(\"x\")]]"},
      {"list items", "<ul><li>a</li><li><b>b</b> c</li></ul>",
       "UL[LI[P(\"a\")], LI[P(\"b\"{b 0-1} \" c\")]]"},
      {"ordered list", "<ol><li>a</li></ol>", "OL[LI[P(\"a\")]]"},
      {"linked image alone in an item", "<ul><li><a href='u'><img src='x.png'></a></li></ul>",
       "UL[LI[P(img(x.png auto auto link=u))]]"},
      {"image alone in an item", "<ul><li><img src='x.png'></li></ul>", "UL[LI[P(img(x.png auto auto))]]"},
      {"line break", "<p>a<br>b</p>", "Container[Container[P(\"a\"), BR], P(\"b\")]"},
      {"image without src", "<p>a<img>b</p>", "Container[P(\"a\"), P(\"b\")]"},
      {"image sizes", "<img src='x.png' width='50%' style='height: 20px'>", "P(img(x.png 50% 20px))"},
      {"sizes from the style", "<img src=x style='width:10px;height:30%'>", "P(img(x 10px 30%))"},
      {"px repeated", "<img src=x width=12pxpx height=3>", "P(img(x 12px 3px))"},
      {"negative, infinite and bad sizes", "<img src=x width=-5 height=inf style='height:nan'>",
       "P(img(x auto auto))"},
      {"empty cell skipped", "<table><tr><td>1</td><td></td><td>3</td></tr></table>", "Table{\"1\", \"3\"}"},
      {"head and body rows, cell width", "<table><thead><tr><th width=40>h</th></tr></thead><tbody><tr><td>x</td></tr></tbody></table>",
       "Table{\"h\" w=40px | \"x\"}"},
      {"default highlight", "<mark>x</mark>", "P(\"x\"{hl=#fef08aff 0-1})"},
      {"highlight from the style", "<mark style='background-color:#00ff00'>x</mark>", "P(\"x\"{hl=#00ff00ff 0-1})"},
      {"named highlight", "<mark color='YELLOW'>x</mark>", "P(\"x\"{hl=#facc15ff 0-1})"},
      {"unknown colour name", "<mark color='red'>x</mark>", "P(\"x\"{hl=#fef08aff 0-1})"},
      {"link without href", "<a>t</a>", "P(\"t\"{link= 0-1})"},
      {"link with title", "<a href=u title=T>t</a>", "P(\"t\"{link=u|T 0-1})"},
      {"comment and script dropped", "<p>x</p><!-- c --><script>y</script>", "P(\"x\")"},
      // A document's title names the page; it is not text of the page, in the head or not.
      {"title in the head", "<title>T</title><p>x</p>", "P(\"x\")"},
      {"title in the body", "<p>a<title>T</title>b</p>", "P(\"a\" \"b\")"},
      {"nested marks", "<p><b>a <i>b</i> c</b></p>", "P(\"a b c\"{i 2-3}{b 0-5})"},
      {"marks by name", "<p><em>a</em><s>b</s><u>c</u><code>d</code><span>e</span></p>",
       "P(\"a\"{i 0-1} \"b\"{s 0-1} \"c\"{u 0-1} \"d\"{code 0-1} \"e\")"},
      {"quote", "<blockquote><p>q</p></blockquote>", "Quote[Container[P(\"q\")]]"},
      {"pending text becomes a list's first child", "<div>a<ul><li>x</li></ul></div>",
       "UL[P(\"a\"), LI[P(\"x\")]]"},
      {"pre keeps its line feeds", "<pre>a\n  b</pre>", "P(\"a\n  b\")"},
      {"pre with two leading line feeds", "<pre>\n\nx</pre>", "P(\"\nx\")"},
      {"text after a paragraph", "<p>a</p>b", "Container[Container[P(\"a\")], P(\"b\")]"},
      {"word space before an inline element's text", "<p>x<b> y</b></p>", "P(\"x\" \" y\"{b 0-2})"},
      {"word space after an inline element's text", "<p><b>x </b>y</p>", "P(\"x\"{b 0-1} \" y\")"},
      {"word space between spans", "<p><span>Hello </span><span>world</span></p>", "P(\"Hello\" \" \" \"world\")"},
      {"link href with >", "<a href=\"a>b\">t</a>", "P(\"t\"{link=a>b 0-1})"},
      {"heading after text", "<div>a<h1>T</h1></div>", "Container[P(\"a\"), H1(\"T\")]"},
      {"invalid UTF-8 is replaced", "<p>a\xff</p>", "P(\"a\xEF\xBF\xBD\")"},
      // Whitespace closing a text (a Markdown HTML block ends in a line feed): dropped where the
      // markup before it is what the minifier writes, kept where it is text (`pre`, raw text) or
      // lands outside the body.
      {"line feed after a block", "<div>an html block</div>\n", "P(\"an html block\")"},
      {"blanks after a block", "<div>an html block</div> \n\n", "P(\"an html block\")"},
      {"line feed in an open paragraph", "<p>a\n", "P(\"a\")"},
      {"tab after an inline element", "x<b> y</b>\t", "P(\"x\" \" y\"{b 0-2})"},
      {"line feed in an open item", "<li>a\n", "LI[P(\"a\")]"},
      {"CR LF after marks", "<b>a</b>\r\n", "P(\"a\"{b 0-1})"},
      {"line feed in an open pre", "<pre>a\n", "P(\"a\n\")"},
      {"line feed after a pre", "<pre>a</pre>\n", "P(\"a\")"},
      {"raw text keeps its space", "<xmp>a </xmp>\n", "P(\"a \")"},
      {"line feed after the head", "<title>t</title>\n", "Container[]"},
      {"line feed after a table", "<table><tr><td>a</table>\n", "Table{\"a\"}"},
      {"line feed in an open textarea", "<textarea>a\n", "P(\"a\n\")"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as the loop gives all rows the same line number.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(html_imported(c.html), c.blocks);
  }
}

// Colour and style helpers the Markdown importer shares.
TEST(HtmlImport, MarkColoursAndStyleDeclarations) {
  // Nothing, bad hex digits and a name outside the palette give no value instead of a fallback
  // colour; the import row with color='red' ends in the default highlight.
  EXPECT_FALSE(html::parse_mark_color("").has_value());
  EXPECT_FALSE(html::parse_mark_color("#zz").has_value());
  EXPECT_FALSE(html::parse_mark_color("red").has_value());
  EXPECT_EQ(html_hex(*html::parse_mark_color("Blue")), "#3b82f6ff");
  EXPECT_EQ(html_hex(*html::parse_mark_color("#00ff0080")), "#00ff0080");
  // The first argument wins over the style and is trimmed: the result is black, not the white of
  // the style.
  EXPECT_EQ(html_hex(*html::mark_color_from_values(" black ", "background-color: #fff")), "#000000ff");
  // A first argument that names no colour does not end the search; the style is read next, and
  // #fff widens to ffffff with full alpha.
  EXPECT_EQ(html_hex(*html::mark_color_from_values("nope", "background-color: #fff")), "#ffffffff");
  // Property names match in any case, and the plain color property is passed over.
  EXPECT_EQ(html_hex(*html::mark_color_from_values(std::nullopt, "Background-Color: #fff; color: red")), "#ffffffff");
  // With neither source there is no value, not the default, which has its own function below.
  EXPECT_FALSE(html::mark_color_from_values(std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(html_hex(html::default_mark_color()), "#fef08aff");

  const auto style = html::style_attrs(" Width : 10px ; broken; height:1px;width: 20px ;:x");
  // Five pieces leave three entries: "broken" has no colon and is dropped, and the second width
  // replaces the first.
  EXPECT_EQ(style.size(), 3u);
  EXPECT_EQ(style.at("width"), "20px");
  EXPECT_EQ(style.at("height"), "1px");
  // A declaration with nothing before its colon is kept under the empty name.
  EXPECT_EQ(style.at(""), "x");
}

// Hostile input imports in time linear in its size, keeping its text, never nesting beyond the
// limit (the document check runs on each).
TEST(HtmlImport, DeepAndWideInputImportsWithItsText) {
  struct Case {
    const char* what;
    // Owns its text, unlike the rows of the first test, because these inputs are built at run
    // time.
    std::string html;
  };
  std::string wide_table = "<table>";
  for (int row = 0; row < 3; ++row) {
    wide_table += "<tr>";
    // No cell or row is closed: the next td or tr ends the one before it, which gives 6,000 cells
    // side by side and not nested. The "deep" added later joins the text of the last one.
    for (int col = 0; col < 2000; ++col) wide_table += "<td>x";
  }
  // The quote and list row opens 9,000 elements in 60,000 bytes, three for each repeat.
  const Case cases[] = {
      {"30 KB of nested b", html_nested("<b>", 10000) + "deep"},
      {"nested divs", html_nested("<div>", 5000) + "deep"},
      {"nested quotes and lists", html_nested("<blockquote><ul><li>", 3000) + "deep"},
      {"nested tables", html_nested("<table><tr><td>", 3000) + "deep"},
      {"a wide table", wide_table + "deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // html_describe recurses once per nested block, so it relies on the importer's depth limit to
    // keep its own call stack short.
    const std::string blocks = html_imported(c.html);
    // Searches for the innermost text only: how the levels beyond the limit are folded is left
    // open.
    EXPECT_NE(blocks.find("deep"), std::string::npos);
  }
}
