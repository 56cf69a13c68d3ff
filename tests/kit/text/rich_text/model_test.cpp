/*
 * Checks the rich text model, its list, heading and data URL helpers, and the view style by
 * building small values and comparing what comes back. Much of it turns on what a copy shares:
 * node states and selections live in cells common to both copies, while render and width caches
 * start out equal and then go their own way. Block lists go further and share the blocks
 * themselves, so those checks compare addresses as well as text. Each test builds its own data, so
 * none needs another to run first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "kit/base/text/document.h"
#include "kit/base/text/format/markdown_ast.h"
#include "kit/base/text/markdown_ext.h"
#include "kit/base/text/node.h"
#include "kit/base/text/style.h"
#include "kit/base/text/utils.h"
#include "kit/base/theme/theme_tokens.h"
#include "zoda/element/any_element.h"
#include "zoda/image/image.h"

namespace {

using namespace dedo_rive::text;
using zoda::IndexRange;
using zoda::Pixels;
using zoda::SharedString;

// A cached value the cells only hold and compare: the renderers' types stay opaque here.
template <class T>
std::shared_ptr<const T> cached_value() {
  // The address of this static stands in for a T, and there is one per T. Two calls with the same
  // T therefore give equal pointers with separate owners. The result may be held and compared but
  // not dereferenced, since no T lives there.
  static char tag;
  return std::shared_ptr<const T>(std::make_shared<char>(), reinterpret_cast<const T*>(&tag));
}

}  // namespace

TEST(RichTextModel, ParagraphBuilders) {
  Paragraph empty;
  // Pushing an empty string still adds a node, and that node carries a default mark over 0..0. The
  // constructor used for "plain" below leaves the marks empty instead.
  empty.push_str("");
  ASSERT_EQ(empty.nodes.size(), 1u);
  EXPECT_EQ(empty.nodes[0].text, "");
  ASSERT_EQ(empty.nodes[0].marks.size(), 1u);
  EXPECT_EQ(empty.nodes[0].marks[0].first, (IndexRange{0, 0}));
  EXPECT_EQ(empty.nodes[0].marks[0].second, TextMark{});

  Paragraph p("plain");
  EXPECT_TRUE(p.nodes[0].marks.empty());
  EXPECT_FALSE(p.span);
  // The image sits between the text and the custom node but adds nothing to text(), while the
  // custom node adds its own text: "plain" and "@x" give "plain@x".
  ImageNode image;
  image.url.text = "a.png";
  p.push_image(image);
  MarkdownNode custom;
  custom.kind = "chip";
  custom.text = "@x";
  p.push_node(InlineNode::from_custom(custom));
  EXPECT_TRUE(p.nodes[1].is_image());
  EXPECT_TRUE(p.nodes[2].is_custom());
  EXPECT_EQ(p.text(), "plain@x");

  // Every mutator empties the render cache; merge keeps this paragraph's span and states.
  p.span = IndexRange{3, 9};
  // Copies the handle, not the state, so the test can still ask who holds this state after merge
  // and take have run.
  auto state = p.state;
  p.render_cache.set(cached_value<node::ParagraphRender>());
  Paragraph other("more");
  // Set apart from 3..9 so that a merge which joined or replaced spans would show: 3..24 or 20..24
  // would fail the check below.
  other.span = IndexRange{20, 24};
  p.merge(std::move(other));
  EXPECT_EQ(p.render_cache.get(), nullptr);
  EXPECT_EQ(p.span, (IndexRange{3, 9}));
  EXPECT_TRUE(p.state.shares(state));
  EXPECT_EQ(p.text(), "plain@xmore");

  // take() carries the nodes and the state handle away. What stays behind has no nodes and a state
  // different from the one taken, so later writes to it cannot reach the taken paragraph.
  Paragraph taken = p.take();
  EXPECT_TRUE(p.nodes.empty());
  EXPECT_FALSE(p.state.shares(state));
  EXPECT_TRUE(taken.state.shares(state));
}

TEST(RichTextModel, ClonesShareStatesAndRelockCaches) {
  Paragraph p("x");
  auto render = cached_value<node::ParagraphRender>();
  p.render_cache.set(render);
  Paragraph copy = p;
  EXPECT_TRUE(copy.state.shares(p.state));
  EXPECT_TRUE(copy.nodes[0].state.shares(p.nodes[0].state));
  EXPECT_TRUE(copy.nodes[0].selected.shares(p.nodes[0].selected));
  EXPECT_EQ(copy.render_cache.get(), render);  // the same value behind a lock of its own
  copy.reset_render_cache();
  EXPECT_EQ(p.render_cache.get(), render);

  // Written through the original after the copy was made, so seeing it in the copy proves one
  // common cell and not two equal values.
  p.nodes[0].selected.set(true);
  EXPECT_TRUE(copy.nodes[0].selected.get());

  CodeBlock code(SharedString("let x"), SharedString("rs"), IndexRange{0, 5});
  CodeBlock code_copy = code;
  EXPECT_EQ(code_copy.code(), "let x");
  // Changes the selection in place under the cell's accessor. The copy taken earlier reads 0..3
  // because both blocks hold the same cell.
  code.state.with([](InlineState& s) { s.selection = IndexRange{0, 3}; });
  EXPECT_EQ(code_copy.state.get().selection, (IndexRange{0, 3}));
  EXPECT_TRUE(code_copy.highlights.shares(code.highlights));

  Table table;
  auto widths = cached_value<node::TableColumnWidths>();
  table.widths_cache.set(widths);
  Table table_copy = table;
  EXPECT_EQ(table_copy.widths_cache.get(), widths);
  // Clearing empties this table's slot only. The copy keeps its own pointer to the widths, which
  // also keeps them alive.
  table.widths_cache.clear();
  EXPECT_EQ(table_copy.widths_cache.get(), widths);

  BlockNode::Custom custom_block{MarkdownNode{}, {}};
  BlockNode block = custom_block;
  // The block was built from a copy of custom_block, so this write reaches it only through the
  // shared cell. The expected optional holds false, and an empty one would not match it.
  custom_block.selected.set(false);
  EXPECT_EQ(block.get<BlockNode::Custom>()->selected.get(), std::optional<bool>(false));
}

// Cells made in one batch are cells of their own: each holds its own value, copies share it, and
// a cell outlives the batch and the other cells of it. Past its count a batch makes single pairs.
TEST(RichTextModel, CellBatchesMakeDistinctCells) {
  std::vector<InlineNode> nodes;
  {
    // Room for two, but three nodes are made, so "c" takes the path past the count. The scope ends
    // before the checks, so the cells must live on without the batch.
    InlineNode::CellBatch batch(2);
    for (const char* text : {"a", "b", "c"}) nodes.emplace_back(SharedString(text), batch);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Only "b" is selected, and each selection ends at the node's index, which makes a value
    // written to the wrong cell visible.
    nodes[i].selected.set(i == 1);
    nodes[i].state.set(InlineState{IndexRange{0, i}, nodes[i].text});
    for (size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(nodes[i].state.shares(nodes[j].state));
      EXPECT_NE(nodes[i].selected.identity(), nodes[j].selected.identity());
    }
  }
  const InlineNode copy = nodes[1];
  // Erasing "a" shifts the rest down: nodes[0] is now "b", which the copy shares, and nodes[1] is
  // "c", whose selection still ends at 2 from when it was third.
  nodes.erase(nodes.begin());
  EXPECT_TRUE(copy.state.shares(nodes[0].state));
  EXPECT_TRUE(copy.selected.get());
  EXPECT_FALSE(nodes[1].selected.get());
  EXPECT_EQ(nodes[1].state.get().selection, (IndexRange{0, 2}));
  EXPECT_EQ(copy.state.get().text, "b");
}

TEST(RichTextModel, CompactAndSpans) {
  // Two nested containers with one child each collapse in a single compact() call down to the
  // paragraph; the container's span 0..9 does not keep it in place. With two children, as below,
  // the container has to stay.
  BlockNode inner = BlockNode::Container{IndexRange{0, 9}, {BlockNode(Paragraph("only"))}};
  BlockNode outer = BlockNode::Container{std::nullopt, {}};
  outer.get<BlockNode::Container>()->children.push_back(std::move(inner));
  BlockNode compacted = std::move(outer).compact();
  ASSERT_NE(compacted.get<Paragraph>(), nullptr);
  EXPECT_EQ(compacted.get<Paragraph>()->text(), "only");

  BlockNode two = BlockNode::Container{IndexRange{1, 2}, {BlockNode(Paragraph("a")), BlockNode(Paragraph("b"))}};
  BlockNode kept = std::move(two).compact();
  ASSERT_NE(kept.get<BlockNode::Container>(), nullptr);
  EXPECT_EQ(kept.get<BlockNode::Container>()->children.size(), 2u);

  BlockNode::Heading heading{Paragraph("t"), IndexRange{0, 7}, 1};
  // The heading's span starts before its paragraph's, so the result shows that the block reports
  // the heading's 0..7 and not the inner 2..7.
  heading.paragraph.span = IndexRange{2, 7};
  EXPECT_EQ(BlockNode(heading).span(), (IndexRange{0, 7}));
  EXPECT_EQ(BlockNode().span(), std::nullopt);
}

// The top-level block list of a streamed document: a list of the first blocks of another and new
// ones holds exactly those, in order, and shares the kept blocks themselves with it.
TEST(RichTextModel, BlockListsShareTheBlocksTheyKeep) {
  // Makes new blocks on each call, with their numbers as text. Two calls with the same arguments
  // give equal texts but different block addresses, which the identity checks rely on.
  auto numbered = [](size_t from, size_t count) {
    Blocks blocks;
    for (size_t i = from; i < from + count; ++i) blocks.emplace_back(Paragraph(SharedString(std::to_string(i))));
    return BlockList(std::move(blocks));
  };
  auto texts = [](const BlockList& list) {
    std::string out;
    // The space after each text keeps neighbours apart, so "1 0 " cannot pass for "10 ".
    for (const BlockNode& b : list) out += b.get<Paragraph>()->text() + " ";
    return out;
  };
  const BlockList base = numbered(0, 600);  // more than two chunks of slots
  struct Case {
    size_t kept;
    size_t added;
  };
  // Cuts inside the first chunk, on a chunk's edge, inside the last, at the end, and nothing kept.
  for (Case c : {Case{100, 3}, Case{256, 300}, Case{513, 1}, Case{600, 0}, Case{600, 700}, Case{0, 2}}) {
    SCOPED_TRACE(testing::Message() << c.kept << " kept, " << c.added << " added");
    // Added blocks count from 1000 and so never repeat a text of base. The same base serves all
    // the cases, so prefix_and must leave it as it was.
    const BlockList made = base.prefix_and(c.kept, numbered(1000, c.added));
    ASSERT_EQ(made.size(), c.kept + c.added);
    std::string expected;
    for (size_t i = 0; i < c.kept; ++i) expected += std::to_string(i) + " ";
    for (size_t i = 0; i < c.added; ++i) expected += std::to_string(1000 + i) + " ";
    EXPECT_EQ(texts(made), expected);
    for (size_t i = 0; i < made.size(); ++i) {
      // Indexing and iterating must land on the same object, also where the list crosses from one
      // chunk to the next.
      ASSERT_EQ(&made[i], &*(made.begin() + std::ptrdiff_t(i)));
    }
    if (!made.empty()) EXPECT_EQ(&made.back(), &*made.rbegin());
    // Counts leading blocks that are the same objects, and gives the same answer from either side.
    // With 513 kept and 1 added it is 513, as the added block exists only in the new list.
    EXPECT_EQ(made.shared_prefix(base), c.kept);
    EXPECT_EQ(base.shared_prefix(made), c.kept);
    for (size_t i = 0; i < c.kept; ++i) ASSERT_EQ(&made[i], &base[i]);  // the same blocks
  }
  EXPECT_EQ(texts(base.prefix_and(2, BlockList())), "0 1 ");
  EXPECT_EQ(base.shared_prefix(base), 600u);
  EXPECT_EQ(base.shared_prefix(numbered(0, 600)), 0u);  // equal blocks are not the same ones
  EXPECT_TRUE(BlockList().empty());
}

TEST(RichTextModel, MarkdownNodeAndExtensions) {
  MarkdownNode n;
  // With no markdown set, to_markdown() falls back to the text; once markdown is set, it wins.
  n.text = "text";
  EXPECT_EQ(n.to_markdown(), "text");
  n.markdown = "**text**";
  EXPECT_EQ(n.to_markdown(), "**text**");
  MarkdownNode empty;
  MarkdownNode filled = std::move(empty).with_inline_source("`src`");
  EXPECT_EQ(filled.text, "`src`");
  EXPECT_EQ(filled.markdown, "`src`");

  MarkdownExtensions a, b;
  EXPECT_TRUE(a.has_same_parser_configuration(b));
  a.inline_parsers.push_back(make_shared_fn<std::optional<MarkdownNode>(const markdown_ext::SyntaxNode&,
                                                                        const MarkdownParseContext&)>(
      [](const markdown_ext::SyntaxNode&, const MarkdownParseContext&) { return std::optional<MarkdownNode>(); }));
  EXPECT_FALSE(a.has_same_parser_configuration(b));
  // Copies the callback handles, so both sides now hold the same parser. What still differs is the
  // "chart" key added next, which counts although its renderer is null.
  b.inline_parsers = a.inline_parsers;
  b.block_renderers.emplace("chart", nullptr);
  EXPECT_FALSE(a.has_same_parser_configuration(b));
  a.block_renderers.emplace("chart", nullptr);
  EXPECT_TRUE(a.has_same_parser_configuration(b));
  a.mdx = true;
  EXPECT_FALSE(a.has_same_parser_configuration(b));
}

TEST(RichTextModel, ListItemPrefix) {
  struct Case {
    size_t index;
    // Tells a list that starts at 0 from one with no start given: the first gives "0. ", the
    // second "1. ". A given start also forces digits at depths that would otherwise use letters.
    bool has_start;
    // Added to the index, so start 3 at index 2 gives "5. ". Ignored when has_start is false.
    uint32_t start;
    bool ordered;
    // Picks the bullet, or the style of an ordered item without a start: digits at 0, capitals at
    // 1, small letters from 2 in these rows. Letters wrap after 26, so index 26 is "A. " again.
    // Digits stop at 4294967295, where adding one to SIZE_MAX would otherwise wrap to 0.
    size_t depth;
    std::string expected;
  } cases[] = {
      {0, false, 0, false, 0, "• "},
      {0, false, 0, false, 1, "◦ "},
      {0, false, 0, false, 3, "‣ "},
      {0, false, 0, false, 7, "⁃ "},
      {0, false, 0, true, 0, "1. "},
      {0, false, 0, true, 1, "A. "},
      {0, false, 0, true, 2, "a. "},
      {26, false, 0, true, 1, "A. "},
      {25, false, 0, true, 5, "z. "},
      {0, true, 0, true, 1, "0. "},
      {4, true, 0, true, 2, "4. "},
      {2, true, 3, true, 0, "5. "},
      {5, true, 4294967290u, true, 0, "4294967295. "},
      {SIZE_MAX, false, 0, true, 0, "4294967295. "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utils::list_item_prefix(c.index, c.has_start, c.start, c.ordered, c.depth), c.expected)
        << "index " << c.index << " depth " << c.depth;
  }
}

TEST(RichTextModel, HeadingSize) {
  TextViewStyle style;
  const Pixels window_text(16), rem(16);
  // Size is the base times a factor for the level: 15 × 0.8666667 is 13 at level 6. Level 0 gets
  // the same factor as 6, and level 1 uses 1.8.
  EXPECT_NEAR(utils::heading_size_from(6, style, Pixels(15), window_text, rem).value, 13.0f, 1e-4);
  EXPECT_NEAR(utils::heading_size_from(0, style, Pixels(15), window_text, rem).value, 13.0f, 1e-4);
  EXPECT_NEAR(utils::heading_size_from(1, style, Pixels(10), window_text, rem).value, 18.0f, 1e-4);
  // A base of zero or below is replaced by the window's text size, so -3 at level 2 gives 16 ×
  // 1.3333334, about 21.33.
  EXPECT_NEAR(utils::heading_size_from(6, style, Pixels(0), window_text, rem).value, 16.0f * 0.8666667f, 1e-4);
  EXPECT_NEAR(utils::heading_size_from(2, style, Pixels(-3), window_text, rem).value, 16.0f * 1.3333334f, 1e-4);
  style.heading = make_shared_fn<zoda::StyleRefinement(uint8_t)>([](uint8_t level) {
    zoda::StyleRefinement r;
    if (level == 2) r.text.font_size = zoda::AbsoluteLength(zoda::rems(2));
    return r;
  });
  EXPECT_NEAR(utils::heading_size_from(2, style, Pixels(15), window_text, Pixels(10)).value, 20.0f, 1e-4);
}

TEST(RichTextModel, DataUrls) {
  const std::string png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";
  auto image = utils::data_url_image(png);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->format, zoda::ImageFormat::Png);
  EXPECT_EQ(image->bytes.size(), 70u);

  // Without a base64 marker the body is percent-decoded: %3C and %3E turn into angle brackets and
  // the rest passes through.
  auto svg = utils::data_url_image("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg'/%3E");
  ASSERT_NE(svg, nullptr);
  EXPECT_EQ(svg->format, zoda::ImageFormat::Svg);
  EXPECT_EQ(std::string(svg->bytes.begin(), svg->bytes.end()), "<svg xmlns='http://www.w3.org/2000/svg'/>");

  EXPECT_EQ(utils::data_url_image("data:text/plain,hello"), nullptr);
  EXPECT_EQ(utils::data_url_image("data:,hello"), nullptr);
  EXPECT_EQ(utils::data_url_image("data:image/png;base64,@@@@"), nullptr);
  // Five characters leave one over after a group of four. It carries 6 bits, too few for a byte,
  // so the whole body is refused.
  EXPECT_EQ(utils::data_url_image("data:image/png;base64,abcde"), nullptr);
  EXPECT_EQ(utils::data_url_image("https://example.com/a.png"), nullptr);
  EXPECT_EQ(utils::data_url_image("data:image/png"), nullptr);

  // Scheme, type and base64 marker match in any letter case, blanks around the parts are dropped,
  // and the charset parameter between them does not get in the way.
  auto parsed = utils::parse_data_url("DATA:Image/PNG ; charset=x ;BASE64,aGk=");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->mime_type, "image/png");
  EXPECT_EQ(std::string(parsed->body.begin(), parsed->body.end()), "hi");
  // Blanks are skipped and padding may be absent: three characters carry 18 bits, which yield two
  // whole bytes.
  EXPECT_EQ(utils::decode_base64(" aG k "), (std::vector<uint8_t>{'h', 'i'}));
}

// The decoded image is made once, whoever asks first, and copies of the node share it.
TEST(RichTextModel, DecodedImageOnce) {
  ImageNode image;
  image.url.text = "data:image/png;base64,iVBORw0KGgo=";
  // Copied before anything is decoded, so the two nodes must already share the place where the
  // result will go.
  ImageNode copy = image;
  std::shared_ptr<const zoda::Image> seen[2];
  // Each thread writes its own element of seen, and join() comes before both are read, so the
  // test's array needs no lock.
  std::thread other([&] { seen[0] = copy.decoded_image(); });
  seen[1] = image.decoded_image();
  other.join();
  // Two null results would also compare equal, so this has to hold before the identity check means
  // anything.
  ASSERT_NE(seen[1], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(RichTextViewStyle, EqualityAndTextColor) {
  TextViewStyle a = TextViewStyle::from_colors(dedo_rive::theme_tokens::ColorTokens::light(), false);
  TextViewStyle b = TextViewStyle::from_colors(dedo_rive::theme_tokens::ColorTokens::light(), false);
  // The two callbacks are separate objects, yet the styles compare equal: equality looks at what
  // the heading callbacks return for the levels it covers, not at which callback it is.
  EXPECT_NE(a.heading, b.heading);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, TextViewStyle());
  EXPECT_EQ(a.block_gap, 0.75f);
  EXPECT_EQ(a.inline_code.background_color, a.accent);
  // Unset here, which differs from the fully transparent fill that on_text_color sets for light
  // text on this palette.
  EXPECT_FALSE(a.surface_fill);

  TextViewStyle c = a;
  EXPECT_EQ(c.heading, a.heading);  // clones share the callback
  c.heading = make_shared_fn<zoda::StyleRefinement(uint8_t)>([](uint8_t level) {
    zoda::StyleRefinement r;
    if (level == 7) r.opacity = 0.5f;  // past the levels compared
    return r;
  });
  EXPECT_EQ(a, c);
  c.heading = make_shared_fn<zoda::StyleRefinement(uint8_t)>([](uint8_t level) {
    zoda::StyleRefinement r;
    if (level == 3) r.opacity = 0.5f;
    return r;
  });
  EXPECT_NE(a, c);

  // Zeros of opposite sign must differ and these two NaNs must match. A plain float == would
  // answer the other way round in both cases.
  TextViewStyle zero = a, negative_zero = a;
  zero.foreground.h = 0.0f;
  negative_zero.foreground.h = -0.0f;
  EXPECT_NE(zero, negative_zero);
  TextViewStyle nan1 = a, nan2 = a;
  nan1.accent.l = std::nanf("");
  nan2.accent.l = std::nanf("");
  EXPECT_EQ(nan1, nan2);
}

TEST(RichTextViewStyle, OnTextColorSwitchesPaletteOnlyPastTheThreshold) {
  TextViewStyle base;
  base.foreground = zoda::Hsla{0, 0, 0, 1};  // black: lightness 0
  // The lightest grey whose lightness differs by at most 0.6, and the next float above it.
  float lo = 0, hi = 1;
  // Bisection that keeps lo within the threshold and hi beyond it. It holds at the start, as lo is
  // black itself and hi is white, about 1.0 away. It ends when no float lies between them, so the
  // pair straddles the limit as tightly as floats allow.
  for (int i = 0; i < 100 && std::nextafter(lo, 1.0f) < hi; ++i) {
    float mid = (lo + hi) / 2;
    (style::oklab_lightness(zoda::Hsla{0, 0, mid, 1}) - style::oklab_lightness(base.foreground) <= 0.6f ? lo : hi) = mid;
  }
  zoda::Hsla at{0, 0, lo, 1}, past{0, 0, hi, 1};
  // At the limit only the foreground changes and the palette stays; one float further, primary
  // takes on the text colour too.
  TextViewStyle same = base.on_text_color(at);
  EXPECT_EQ(same.foreground, at);
  EXPECT_EQ(same.primary, base.primary);
  EXPECT_EQ(same.accent, base.accent);
  EXPECT_EQ(same.dark, base.dark);
  EXPECT_EQ(base.on_text_color(past).primary, past);
  zoda::Hsla white{0, 0, 1, 1};
  TextViewStyle switched = base.on_text_color(white);
  EXPECT_EQ(switched.foreground, white);
  EXPECT_EQ(switched.primary, white);
  // After a switch the secondary colours differ in opacity: muted text stays strongest at 0.7,
  // while the accent and the inline code background share a faint 0.12.
  EXPECT_FLOAT_EQ(switched.muted_foreground.a, 0.7f);
  EXPECT_FLOAT_EQ(switched.selection.a, 0.25f);
  EXPECT_FLOAT_EQ(switched.accent.a, 0.12f);
  EXPECT_FLOAT_EQ(switched.border.a, 0.2f);
  EXPECT_FLOAT_EQ(switched.inline_code.background_color->a, 0.12f);
  EXPECT_EQ(switched.table_header.text.color, white);
  EXPECT_EQ(switched.surface_fill, (zoda::Hsla{0, 0, 0, 0}));
  EXPECT_TRUE(switched.dark);
  // Anchors the scale the search depends on: white has to come out near 1 for its upper end to
  // start past 0.6.
  EXPECT_NEAR(style::oklab_lightness(white), 1.0f, 1e-4);
}
