// A paragraph's inline nodes as the items of its inline flow: runs of text with their marks,
// images, custom objects, and the fades, range highlights and reveal cut to each run.
#include "kit/base/text/paragraph_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/text/style.h"
#include "kit/base/theme/theme.h"
#include "zoda_test/app.h"

namespace paragraph_items_test {

using namespace dedo_rive::text;
using paragraph_render::inline_flow_items;
using inline_text::InlineHighlight;
using zoda::Hsla;
using zoda::IndexRange;
using zoda::SharedString;

// Small node builders feed paragraphs to inline_flow_items, and the tests read the items it
// returns by variant. Three kinds of offset meet here: marks count from their node, the fades,
// ranges and reveal passed in count from the paragraph's text, and results count from the run
// holding them. Custom nodes add their text to the paragraph's count, while images add nothing. A
// run that ends at an image or custom node uses that node's state cell, and the last run uses the
// paragraph's own.
InlineNode text_node(std::string text, std::vector<MarkedRange> marks = {}) {
  return InlineNode(SharedString(text)).with_marks(std::move(marks));
}

// The node's own text stays empty, so an image never moves the offsets of the text after it. The
// alt text becomes the item's label.
InlineNode image_node(std::string url) {
  ImageNode image;
  image.url = {SharedString(url)};
  image.alt = SharedString("alt text");
  InlineNode node;
  node.image = std::move(image);
  return node;
}

// With a start, the span covers five bytes from it and gives the object its id. Without one the
// span stays unset, which leads to the id taken from the item's place.
InlineNode custom_node(std::string text, std::optional<size_t> span_start) {
  MarkdownNode node;
  node.kind = SharedString("chip");
  node.text = SharedString(text);
  if (span_start) node.span = IndexRange{*span_start, *span_start + 5};
  return InlineNode::from_custom(std::move(node));
}

// Copies the text out of the cell, so a later write to the state can't change what a test already
// read.
std::string text_of(const SharedCell<InlineState>& state) { return std::string(state.get().text.view()); }

// A new fixture is built for each test, so link definitions or a reveal put in cx don't reach the
// next test. Within one test they stay until replaced.
struct ParagraphItems : ::testing::Test {
  zoda_test::TestApp t;
  NodeContext cx;

  // The work runs inside read because resolving styles needs the App. The key matters only for a
  // reveal, so tests without one leave it out.
  std::vector<InlineFlowItem> items(const Paragraph& p, const stream_fade::LeafFades& fades = {},
                                    const range_highlight::LeafHighlights& ranges = {},
                                    std::optional<stream_fade::TextLeafKey> key = std::nullopt) {
    return t.read([&](const zoda::App& app) { return inline_flow_items(p, key, fades, ranges, cx, app); });
  }
};

TEST_F(ParagraphItems, TextNodesMakeOneRunOverTheParagraphState) {
  TextMark bold;
  bold.bold = true;
  Paragraph p;
  p.push_node(text_node("ab"));
  p.push_node(text_node("cd", {{IndexRange{0, 2}, bold}}));
  std::vector<InlineFlowItem> out = items(p);
  ASSERT_EQ(out.size(), 1u);
  const auto& run = std::get<InlineFlowItem::Text>(out[0].kind);
  EXPECT_EQ(run.text.view(), "abcd");
  // With no image or object after it, the run takes the paragraph's own cell, which then holds the
  // joined text and not just the last node's.
  EXPECT_TRUE(run.state.shares(p.state));
  EXPECT_EQ(text_of(p.state), "abcd");
  ASSERT_EQ(run.highlights.size(), 1u);
  EXPECT_EQ(run.highlights[0].first, (IndexRange{2, 4}));  // shifted by the node's place in the run
  EXPECT_EQ(run.highlights[0].second.style.font_weight, zoda::FontWeight::bold());
  EXPECT_FALSE(run.reveal);
}

TEST_F(ParagraphItems, ImagesSplitRunsAndShiftOnlyByTheTextBefore) {
  Paragraph p;
  p.push_node(text_node("abc"));
  p.push_node(image_node("https://example.com/a.png"));
  p.push_node(text_node("de"));
  const Hsla red{0, 1, 0.5f, 1};
  // The paragraph's text is "abcde". The range 1 to 4 covers "bcd" and is cut into 1 to 3 of "abc"
  // and 0 to 1 of "de". The fade 3 to 5 only touches the end of "abc", so it falls wholly to "de"
  // as 0 to 2.
  std::vector<InlineFlowItem> out = items(p, {{IndexRange{3, 5}, 0.5f}}, {{IndexRange{1, 4}, red}});
  ASSERT_EQ(out.size(), 3u);
  const auto& first = std::get<InlineFlowItem::Text>(out[0].kind);
  EXPECT_EQ(first.text.view(), "abc");
  EXPECT_TRUE(first.state.shares(p.nodes[1].state));  // the run before an image keeps the image's state
  EXPECT_EQ(first.range_highlights, (std::vector<std::pair<IndexRange, Hsla>>{{{1, 3}, red}}));
  EXPECT_TRUE(first.highlights.empty());

  const auto& image = std::get<InlineFlowItem::Image>(out[1].kind);
  EXPECT_EQ(image.label, "alt text");
  EXPECT_TRUE(image.width.is_auto());

  const auto& second = std::get<InlineFlowItem::Text>(out[2].kind);
  EXPECT_EQ(second.text.view(), "de");
  EXPECT_TRUE(second.state.shares(p.state));
  EXPECT_EQ(second.range_highlights, (std::vector<std::pair<IndexRange, Hsla>>{{{0, 1}, red}}));
  ASSERT_EQ(second.highlights.size(), 1u);
  EXPECT_EQ(second.highlights[0].first, (IndexRange{0, 2}));
  // A fade arrives as a style among the highlights, unlike range highlights, which keep a list of
  // their own.
  EXPECT_EQ(second.highlights[0].second.style.fade_out, 0.5f);

  // An image first: no text item before it, and its state keeps its text.
  Paragraph lead;
  lead.push_node(image_node("a.png"));
  // The marker text shows whether the cell is written: with no run before the image, it must
  // survive.
  lead.nodes[0].state.set(InlineState{std::nullopt, SharedString("old")});
  lead.push_node(text_node("x"));
  std::vector<InlineFlowItem> led = items(lead);
  ASSERT_EQ(led.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<InlineFlowItem::Image>(led[0].kind));
  EXPECT_EQ(text_of(lead.nodes[0].state), "old");
}

TEST_F(ParagraphItems, CustomNodesBecomeObjects) {
  TextMark linked;
  linked.link = LinkMark{SharedString("https://a.example"), std::nullopt, std::nullopt};
  Paragraph p;
  p.push_node(custom_node("first", 40));
  // The mark goes on the custom node just pushed, so this has to come before the next push_node
  // changes what back() returns.
  p.nodes.back().marks.push_back({IndexRange{0, 5}, linked});
  p.push_node(text_node("ab"));
  p.push_node(custom_node("third", std::nullopt));
  // Unlike a leading image, a leading custom node has its cell overwritten; the old text here
  // proves the write.
  p.nodes.front().state.set(InlineState{std::nullopt, SharedString("stale")});
  // The paragraph reads "firstabthird", so "ab" lies at 5 to 7. The third object ends the items,
  // as no empty run is added after it.
  std::vector<InlineFlowItem> out = items(p, {}, {{IndexRange{5, 7}, Hsla{}}});
  ASSERT_EQ(out.size(), 3u);
  // First in the paragraph: its state holds the empty run, and no text item comes before it.
  EXPECT_EQ(text_of(p.nodes[0].state), "");
  const auto& first = std::get<InlineFlowItem::Object>(out[0].kind);
  EXPECT_EQ(first.id, 40u);
  EXPECT_EQ(first.text.view(), "first");
  EXPECT_EQ(first.label.view(), "first");  // no label: the text
  ASSERT_TRUE(first.link);
  EXPECT_EQ(first.link->url.view(), "https://a.example");
  EXPECT_EQ(first.style.color, TextViewStyle().primary);
  // The item holds the node's own selected cell, not a copy of its value, so both see the same
  // selection.
  EXPECT_TRUE(first.selected.shares(p.nodes[0].selected));
  // The run between the objects starts after the first object's text.
  const auto& run = std::get<InlineFlowItem::Text>(out[1].kind);
  // The cell comes from the object that ends the run, the third node, not from the text node
  // itself.
  EXPECT_TRUE(run.state.shares(p.nodes[2].state));
  EXPECT_EQ(run.range_highlights.size(), 1u);
  EXPECT_EQ(run.range_highlights[0].first, (IndexRange{0, 2}));
  // No span: the object's place among the items.
  EXPECT_EQ(std::get<InlineFlowItem::Object>(out[2].kind).id, 2u);
}

TEST_F(ParagraphItems, ReferenceLinksTakeTheirDefinitions) {
  cx.link_definitions[SharedString("docs")] =
      LinkMark{SharedString("https://docs.example"), SharedString("docs"), SharedString("Docs")};
  TextMark defined;
  // An empty url with an identifier marks a reference; the url and title are looked up in
  // cx.link_definitions when the items are made.
  defined.link = LinkMark{SharedString(""), SharedString("docs"), std::nullopt};
  TextMark undefined;
  // With no definition the link is still listed and still styled as one, keeping its empty url.
  undefined.link = LinkMark{SharedString(""), SharedString("nowhere"), SharedString("label")};
  Paragraph p;
  p.push_node(text_node("ab", {{IndexRange{0, 2}, defined}}));
  p.push_node(text_node("cd", {{IndexRange{0, 2}, undefined}}));
  std::vector<InlineFlowItem> out = items(p);
  ASSERT_EQ(out.size(), 1u);
  const auto& run = std::get<InlineFlowItem::Text>(out[0].kind);
  ASSERT_EQ(run.links.size(), 2u);
  EXPECT_EQ(run.links[0].first, (IndexRange{0, 2}));
  EXPECT_EQ(run.links[0].second.url.view(), "https://docs.example");
  EXPECT_EQ(run.links[0].second.title, SharedString("Docs"));
  EXPECT_EQ(run.links[1].first, (IndexRange{2, 4}));
  EXPECT_EQ(run.links[1].second.url.view(), "");
  // Links are drawn in the primary colour with an underline of it at 0.4 opacity.
  ASSERT_EQ(run.highlights.size(), 2u);
  const zoda::HighlightStyle& look = run.highlights[0].second.style;
  EXPECT_EQ(look.color, TextViewStyle().primary);
  ASSERT_TRUE(look.underline && look.underline->color);
  EXPECT_FLOAT_EQ(look.underline->color->a, TextViewStyle().primary.a * 0.4f);
}

TEST_F(ParagraphItems, TheRevealGoesToTheRunHoldingItsOffset) {
  // The key must match as a whole: the same ordinal with a start of 8 is another leaf.
  stream_fade::TextLeafKey key{7, 0};
  Paragraph p;
  p.push_node(text_node("abc"));
  p.push_node(image_node("a.png"));
  p.push_node(text_node("de"));
  struct Case {
    size_t offset;
    std::optional<size_t> item;  // the text item that carries it
    // Counted from the start of the carrying run; not read when no item carries the reveal.
    size_t at;
  };
  // The offset at the first run's end belongs to the second run.
  for (Case c : {Case{1, 0, 1}, Case{3, 2, 0}, Case{4, 2, 1}, Case{5, std::nullopt, 0}}) {
    cx.reveal = std::make_shared<range_highlight::RevealRequest>(
        range_highlight::RevealRequest{std::make_shared<range_highlight::RevealReport>(), key, c.offset});
    std::vector<InlineFlowItem> out = items(p, {}, {}, key);
    // Only items 0 and 2 are text; std::get would throw on the image between them.
    for (size_t i : {size_t(0), size_t(2)}) {
      const auto& run = std::get<InlineFlowItem::Text>(out[i].kind);
      // An empty optional equals neither index, so the case at offset 5 demands that both runs
      // stay without a reveal.
      EXPECT_EQ(run.reveal.has_value(), c.item == i) << "offset " << c.offset << ", item " << i;
      if (run.reveal) EXPECT_EQ(run.reveal->offset, c.at) << "offset " << c.offset;
    }
    // Another leaf's reveal reaches no run.
    std::vector<InlineFlowItem> other = items(p, {}, {}, stream_fade::TextLeafKey{8, 0});
    EXPECT_FALSE(std::get<InlineFlowItem::Text>(other[0].kind).reveal);
  }
}

TEST_F(ParagraphItems, MarksAsHighlights) {
  TextMark all;
  all.bold = all.italic = all.strikethrough = all.underline = all.code = true;
  all.highlight = Hsla{0.1f, 1, 0.5f, 1};
  InlineHighlight h = t.read([&](const zoda::App& app) { return mark_highlight(all, cx, app); });
  EXPECT_EQ(h.style.font_weight, zoda::FontWeight::bold());
  EXPECT_EQ(h.style.font_style, zoda::FontStyle::Italic);
  ASSERT_TRUE(h.style.strikethrough && h.style.underline);
  EXPECT_EQ(h.style.underline->thickness, zoda::Pixels(1.0f));
  EXPECT_EQ(h.size, 0.875f);
  EXPECT_EQ(h.font_family, dedo_rive::theme::Theme{}.tokens.typography.mono);
  EXPECT_EQ(h.style.background_color, all.highlight);  // the highlight colour wins over the code's

  // Code alone uncovers the background that the highlight colour hid above: the style's inline
  // code colour, or the accent when none is set.
  TextMark code;
  code.code = true;
  InlineHighlight c = t.read([&](const zoda::App& app) { return mark_highlight(code, cx, app); });
  const TextViewStyle& style = *cx.style;
  EXPECT_EQ(c.style.background_color, style.inline_code.background_color.value_or(style.accent));
  // A mark with nothing set must add no styling at all.
  EXPECT_EQ(t.read([&](const zoda::App& app) { return mark_highlight(TextMark{}, cx, app); }), InlineHighlight{});
}

TEST(ParagraphPath, TextAloneOneRunImagesAloneARowAnythingElseAFlow) {
  TextMark code;
  code.code = true;
  TextMark bold;
  bold.bold = true;
  using paragraph_render::ParagraphPath;
  // Bold text keeps the single run, but inline code over even one byte needs a flow. The nodes are
  // added to the case last pushed, so each pair of lines has to keep its order.
  struct Case {
    const char* name;
    std::vector<InlineNode> nodes;
    ParagraphPath path;
  };
  std::vector<Case> cases;
  cases.push_back({"formatted text", {}, ParagraphPath::SingleRun});
  cases.back().nodes.push_back(text_node("ab", {{IndexRange{0, 2}, bold}}));
  cases.push_back({"no nodes", {}, ParagraphPath::SingleRun});
  cases.push_back({"inline code", {}, ParagraphPath::Flow});
  cases.back().nodes.push_back(text_node("ab", {{IndexRange{0, 1}, code}}));
  cases.push_back({"images alone", {}, ParagraphPath::Images});
  cases.back().nodes.push_back(image_node("a.png"));
  // Empty text between images doesn't count as text, so the row of images stands.
  cases.back().nodes.push_back(text_node(""));
  cases.back().nodes.push_back(image_node("b.png"));
  cases.push_back({"an image beside text", {}, ParagraphPath::Flow});
  cases.back().nodes.push_back(image_node("a.png"));
  cases.back().nodes.push_back(text_node("x"));
  cases.push_back({"a custom node", {}, ParagraphPath::Flow});
  // Here empty text changes nothing: a custom node needs a flow by its kind, not by its length.
  cases.back().nodes.push_back(custom_node("", std::nullopt));
  for (Case& c : cases) {
    Paragraph p;
    // The nodes are moved out, so a case can be used only once and the loop can't take it as
    // const.
    for (InlineNode& node : c.nodes) p.push_node(std::move(node));
    EXPECT_EQ(paragraph_render::paragraph_path(p), c.path) << c.name;
  }
}

TEST(ParagraphElementId, FromTheLeafKeyElseTheParagraphsOwnState) {
  // The key's start fills the bytes from 0, low byte first, so 0x1234 gives 0x34 then 0x12. The
  // ordinal begins at byte 8, and all other bytes must stay zero for the ids to match.
  zoda::window::element_id::OpaqueBytes bytes{};
  bytes[0] = 0x34;
  bytes[1] = 0x12;
  bytes[8] = 2;
  EXPECT_EQ(paragraph_render::paragraph_element_id(Paragraph(), stream_fade::TextLeafKey{0x1234, 2}),
            zoda::ElementId::opaque(bytes));
  Paragraph a("x");
  Paragraph b("x");
  // A copy shares its source's state cell and so its id, while b has equal text but a cell of its
  // own. Ids made from the text would make a and b collide.
  const Paragraph copy = a;
  EXPECT_EQ(paragraph_render::paragraph_element_id(a, std::nullopt),
            paragraph_render::paragraph_element_id(copy, std::nullopt));
  EXPECT_NE(paragraph_render::paragraph_element_id(a, std::nullopt),
            paragraph_render::paragraph_element_id(b, std::nullopt));
}

}  // namespace paragraph_items_test
