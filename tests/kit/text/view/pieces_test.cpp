// The pieces a text view draws, in a headless window: inline code chips, the retained layouts of
// unchanged text, objects measured every frame, object selection, reveal reports, link hits, the
// code highlighter's cache and the table's measured columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/text/block_render.h"
#include "kit/base/text/format/markdown.h"
#include "kit/base/text/inline_element.h"
#include "kit/base/text/inline_flow_element.h"
#include "kit/base/text/range_highlight.h"
#include "kit/base/text_selection/window_state.h"
#include "tests/kit/text/view/view_window.h"

namespace text_view_pieces_test {
namespace {

using namespace text_view_test;
using dedo_rive::text::BlockNode;
using dedo_rive::text::CodeBlock;
using dedo_rive::text::Inline;
using dedo_rive::text::InlineState;
using dedo_rive::text::LinkMark;
using dedo_rive::text::make_shared_fn;
using dedo_rive::text::MarkdownExtensions;
using dedo_rive::text::MarkdownNode;
using dedo_rive::text::MarkdownParseContext;
using dedo_rive::text::SharedCell;
using dedo_rive::text::Table;
using dedo_rive::text::TextViewStyle;
using dedo_rive::text::block_render::BlockRenderContext;
using dedo_rive::text::format::markdown_ast::NodeKind;
using dedo_rive::text::format::markdown_ast::SyntaxNode;
using zoda::IndexRange;

struct Pieces : ViewWindow {
  TextViewStyle style() {
    return t.read([](const App& app) { return TextViewStyle::from_theme(dedo_rive::theme::Theme::global(app)); });
  }
  void markdown(const std::string& id, std::string text, std::shared_ptr<const MarkdownExtensions> ext = nullptr,
                bool selectable = true) {
    show([this, id, text, ext, selectable](Window& w, App& a) {
      TextView v = TextView::markdown(zoda::SharedString(id), zoda::SharedString(text));
      if (ext) v.extensions = ext;
      v.selectable = selectable;
      return tracked(std::move(v), id, false, w, a);
    });
  }
  const auto& blocks(const std::string& id) {
    return *t.read([&](const App& app) { return state_of(id).read(app).document().blocks; });
  }
};

// Inline code "`@name`" becomes a custom node of kind "mention"; `rendered` counts the renderer's
// calls, and the renderer draws a 30 x 12 box when `boxed`.
std::shared_ptr<MarkdownExtensions> mentions(std::shared_ptr<int> rendered, bool boxed) {
  auto ext = std::make_shared<MarkdownExtensions>();
  using Parser = std::optional<MarkdownNode>(const SyntaxNode&, const MarkdownParseContext&);
  ext->inline_parsers.push_back(make_shared_fn<Parser>([](const SyntaxNode& n, const MarkdownParseContext&) {
    if (n.kind != NodeKind::InlineCode || n.value.empty() || n.value[0] != '@') return std::optional<MarkdownNode>();
    MarkdownNode m;
    m.kind = "mention";
    m.text = zoda::SharedString(n.value);
    return std::optional(m);
  }));
  using Renderer = std::optional<AnyElement>(const MarkdownNode&, const dedo_rive::text::InlineObjectRenderContext&,
                                             Window&, App&);
  ext->inline_renderers.emplace(
      "mention", make_shared_fn<Renderer>([rendered, boxed](const MarkdownNode&,
                                                           const dedo_rive::text::InlineObjectRenderContext&, Window&,
                                                           App&) -> std::optional<AnyElement> {
        ++*rendered;
        if (!boxed) return std::nullopt;
        zoda::Div d = zoda::div();
        d.style().size.width = zoda::Length(px(30));
        d.style().size.height = zoda::Length(px(12));
        return zoda::element::into_any_element(std::move(d));
      }));
  ext->version = 1;
  return ext;
}

TEST_F(Pieces, InlineCodeSitsOnAChipFourPixelsIn) {
  markdown("chip", "a `code` b");
  // "a " is 16 px; the code's four characters at 0.875 of 16 px are 7 px each.
  const std::vector<Bounds<Pixels>> chips = quads_of(style().accent);
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_FLOAT_EQ(chips[0].origin.x.value, 16);
  EXPECT_FLOAT_EQ(chips[0].size.width.value, 4 * 7 + 8);
  std::vector<float> xs;
  for (const Bounds<Pixels>& g : glyphs()) xs.push_back(g.origin.x.value);
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(xs.size(), 6u);
  // 'a' at 0, then c, o, d, e from 20 in steps of 7, then 'b' after the chip and a space (glyph
  // rasters start a pixel left of their origin).
  EXPECT_EQ(xs, (std::vector<float>{-1, 19, 26, 33, 40, 59}));
}

TEST_F(Pieces, UnchangedFramesShapeNothingAndAnyChangeShapesAgain) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"formatted text", "plain **bold** text", "plain **bold** texts"},
      {"an inline flow", "with `code` inside", "with `code` inside!"},
      {"a flow with an image", "with ![i](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJElEQVR42mM4ISc3IIhh1OJRi0ctHrV41OJRi0ctHrV45FgMAFLhLK5O4QWwAAAAAElFTkSuQmCC) inside",
       "with ![i](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJElEQVR42mM4ISc3IIhh1OJRi0ctHrV41OJRi0ctHrV45FgMAFLhLK5O4QWwAAAAAElFTkSuQmCC) inside!"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "shape" + std::to_string(n++);
    markdown(id, c.first);
    const int before = fonts->layout_line_calls.load();
    settle();
    ASSERT_TRUE(redraw());
    EXPECT_EQ(fonts->layout_line_calls.load(), before) << "an unchanged frame shaped text";
    markdown(id, c.second);
    EXPECT_GT(fonts->layout_line_calls.load(), before) << "a changed text was not shaped";
  }
  EXPECT_GT(dedo_rive::text::inline_text::retained_layout_count(), 0u);
}

TEST_F(Pieces, AFlowWithAnObjectMeasuresItEveryFrame) {
  auto rendered = std::make_shared<int>(0);
  markdown("object", "hi `@ann` there", mentions(rendered, true));
  const int seen = *rendered;
  ASSERT_GT(seen, 0);
  ASSERT_TRUE(redraw());
  EXPECT_GT(*rendered, seen);
  // The object's box stands in the line between the two words ("hi " is 24 px).
  bool boxed = false;
  for (const Bounds<Pixels>& g : glyphs()) boxed = boxed || (g.origin.x.value > 24 && g.origin.x.value < 54);
  EXPECT_FALSE(boxed) << "text drawn where the object stands";
}

// Draws its child, an inline flow with the id `flow`, and after the child's prepaint hands the
// frame state the flow keeps to `read`.
struct FlowProbe : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  using Read = std::function<void(const dedo_rive::text::InlineFlowFrameState&)>;
  FlowProbe(AnyElement child, zoda::ElementId flow, Read read)
      : child(std::move(child)), flow(std::move(flow)), read(std::move(read)) {}
  AnyElement child;
  zoda::ElementId flow;
  Read read;

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*, Window& w,
                                                               App& a) {
    return {child.request_layout(w, a), {}};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
                         RequestLayoutState&, Window& w, App& a) {
    (void)child.prepaint(w, a);
    w.push_element_id(flow);
    const zoda::GlobalElementId id = w.element_id_path();
    w.pop_element_id();
    using Cell = dedo_rive::text::inline_flow_element::FlowFrameCell;
    w.with_element_state<Cell>(id, [&](std::optional<Cell> kept, Window&) {
      EXPECT_TRUE(kept) << "the flow keeps no state";
      Cell cell = kept ? std::move(*kept) : Cell{};
      read(*cell.cell->borrow());
      return std::pair{0, std::move(cell)};
    });
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
             RequestLayoutState&, PrepaintState&, Window& w, App& a) {
    child.paint(w, a);
  }
};

TEST_F(Pieces, AFlowWithFewerPiecesReleasesTheStatesOfTheRest) {
  // 24 characters of 8 px: three lines in 100 px, one in 400 px.
  auto width = std::make_shared<float>(100);
  auto states = std::make_shared<std::vector<std::weak_ptr<const void>>>();
  SharedCell<InlineState> run(InlineState{});
  show([width, states, run](Window&, App&) {
    dedo_rive::text::InlineFlowItem item{dedo_rive::text::inline_flow::InlineFlowText{
        {}, {}, {}, zoda::SharedString::from_static("aaaa bbbb cccc dddd eeee"), run, std::nullopt}};
    std::vector<dedo_rive::text::InlineFlowItem> items;
    items.push_back(std::move(item));
    const zoda::ElementId id(zoda::SharedString::from_static("flow"));
    FlowProbe probe(zoda::element::into_any(dedo_rive::text::InlineFlow(id, std::move(items), nullptr)), id,
                    [states](const dedo_rive::text::InlineFlowFrameState& frame) {
                      states->clear();
                      for (const SharedCell<InlineState>& s : frame.inline_states) states->push_back(s.watch());
                    });
    zoda::Div box = zoda::div();
    box.style().size.width = zoda::Length(px(*width));
    return zoda::element::into_any_element(std::move(box).child(std::move(probe)));
  });
  ASSERT_EQ(states->size(), 3u);
  const std::vector<std::weak_ptr<const void>> three = *states;
  *width = 400;
  settle();
  ASSERT_EQ(states->size(), 1u);
  EXPECT_FALSE(three[0].expired()) << "the first piece's state is kept by position";
  EXPECT_TRUE(three[1].expired());
  EXPECT_TRUE(three[2].expired());
}

TEST_F(Pieces, ObjectsSelectedByTheViewsSelection) {
  auto rendered = std::make_shared<int>(0);
  auto selected = [&](const std::string& id) {
    const auto* p = blocks(id)[0].get<dedo_rive::text::Paragraph>();
    return p->nodes[1].selected.get();
  };
  // Select-all: the object is selected and painted in the selection colour.
  markdown("sel", "hi `@ann` there", mentions(rendered, false));
  t.update([&](App& app) {
    state_of("sel").update(app, [](TextViewState& s, Context<TextViewState>& cx) { s.select_all(cx); });
  });
  settle();
  EXPECT_TRUE(selected("sel"));
  EXPECT_FALSE(quads_of(selection_color()).empty());

  // A view that cannot be selected never selects its objects.
  markdown("inert", "hi `@ann` there", mentions(rendered, false), false);
  drag(at(1, 10), at(300, 10));
  EXPECT_FALSE(selected("inert"));

  // A double click on the object selects it, and only it.
  markdown("dbl", "hi `@ann` there", mentions(rendered, false));
  click(at(30, 10), 1);
  click(at(30, 10), 2);
  settle();
  EXPECT_TRUE(selected("dbl"));
}

TEST_F(Pieces, ATripleClickSelectsTheObjectsOfItsLine) {
  // "@ann" (32 px) starts the first line; 12 words push "@bob" onto the second.
  auto rendered = std::make_shared<int>(0);
  std::string text = "`@ann`";
  for (int i = 0; i < 12; ++i) text += " word";
  text += " `@bob`";
  markdown("lines", text, mentions(rendered, false));
  auto flags = [&] {
    const auto* p = blocks("lines")[0].get<dedo_rive::text::Paragraph>();
    std::vector<bool> out;
    for (const dedo_rive::text::InlineNode& node : p->nodes)
      if (node.is_custom()) out.push_back(node.selected.get());
    return out;
  };
  click(at(16, 10), 1);
  click(at(16, 10), 2);
  click(at(16, 10), 3);
  settle();
  EXPECT_EQ(flags(), (std::vector<bool>{true, false}));
}

TEST_F(Pieces, AnObjectPartlyMaskedRegistersItsVisiblePartOnly) {
  // A 30 x 12 box after "hi " (24 px) on the first 20 px line, in a view cut off 10 px down; a
  // second paragraph's box lies wholly below the cut.
  auto rendered = std::make_shared<int>(0);
  auto ext = mentions(rendered, true);
  show([this, ext](Window& w, App& a) {
    TextView v = TextView::markdown("masked", "hi `@ann` there\n\n`@bob`");
    v.extensions = ext;
    zoda::Div cut = zoda::div();
    cut.style().size.height = zoda::Length(px(10));
    cut.style().overflow.y = zoda::style::Overflow::Hidden;
    return zoda::element::into_any_element(std::move(cut).child(tracked(std::move(v), "masked", false, w, a)));
  });
  std::vector<Bounds<Pixels>> rects;
  in_window([&](Window& w, App& app) {
    auto state = dedo_rive::text_selection::WindowSelectionState::existing(w.window_id(), app);
    ASSERT_TRUE(state);
    auto participants = state->read(app).participants->borrow();
    ASSERT_EQ(participants->size(), 1u);
    rects = participants->begin()->second.registration->text_bounds;
  });
  size_t objects = 0;
  for (const Bounds<Pixels>& r : rects) {
    EXPECT_LE(r.origin.y.value + r.size.height.value, 10) << "registered below the cut";
    if (r.origin.x.value != 24 || r.size.width.value != 30) continue;
    ++objects;
    EXPECT_GT(r.size.height.value, 0);
    EXPECT_LT(r.size.height.value, 12);
  }
  EXPECT_EQ(objects, 1u);
}

TEST_F(Pieces, ALinkedObjectOpensOnlyWhenNoSelectionIsMade) {
  auto rendered = std::make_shared<int>(0);
  markdown("linked", "[`@ann`](https://example.com/ann) and more", mentions(rendered, false));
  const size_t before = t.platform().opened_urls().size();
  click(at(16, 10));
  ASSERT_EQ(t.platform().opened_urls().size(), before + 1);
  EXPECT_EQ(t.platform().opened_urls().back(), "https://example.com/ann");
  // A drag from the text that ends on the object selects and opens nothing.
  drag(at(100, 10), at(16, 10));
  EXPECT_EQ(t.platform().opened_urls().size(), before + 1);
  EXPECT_NE(selected(), "");
}

TEST_F(Pieces, RevealsReportWhereTheirByteWasPainted) {
  struct Case {
    const char* name;
    std::string text;
    size_t offset;
    float x, width;
  };
  const Case cases[] = {
      {"an empty text: line 0, widened to 1 px", "", 0, 0, 1},
      {"inside the text", "abcd", 1, 8, 8},
      {"at the end: the last glyph", "abcd", 4, 24, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto report = std::make_shared<dedo_rive::text::range_highlight::RevealReport>();
    SharedCell<InlineState> state(InlineState{std::nullopt, zoda::SharedString(c.text)});
    show([&, report, state](Window&, App&) {
      return zoda::element::into_any(
          Inline(state, {}, {}, nullptr).reveal(dedo_rive::text::range_highlight::RevealAt{report, c.offset}));
    });
    ASSERT_TRUE(report->visible);
    EXPECT_TRUE(*report->visible);
    EXPECT_FLOAT_EQ(report->target.origin.x.value, c.x);
    EXPECT_FLOAT_EQ(report->target.origin.y.value, 0);
    EXPECT_FLOAT_EQ(report->target.size.width.value, c.width);
    EXPECT_FLOAT_EQ(report->target.size.height.value, kLine);
  }
}

TEST_F(Pieces, TheFirstLinkCoveringAByteWins) {
  auto clicked = std::make_shared<std::vector<std::string>>();
  SharedCell<InlineState> state(InlineState{std::nullopt, zoda::SharedString("links here")});
  show([&, clicked, state](Window&, App&) {
    std::vector<dedo_rive::text::inline_flow::LinkRange> links = {
        {IndexRange{0, 10}, LinkMark{zoda::SharedString("https://first"), {}, {}}},
        {IndexRange{0, 5}, LinkMark{zoda::SharedString("https://second"), {}, {}}},
    };
    auto handler = make_shared_fn<void(std::string_view, const zoda::ClickEvent&, Window&, App&)>(
        [clicked](std::string_view url, const zoda::ClickEvent&, Window&, App&) { clicked->emplace_back(url); });
    return zoda::element::into_any(Inline(state, std::move(links), {}, handler));
  });
  click(at(12, 10));
  EXPECT_EQ(*clicked, std::vector<std::string>{"https://first"});
}

TEST_F(Pieces, TheHighlighterIsAskedOncePerHighlighterAndItsBadRangesDropped) {
  auto calls = std::make_shared<int>(0);
  using Highlighter = dedo_rive::text::document::CodeHighlights(const CodeBlock&);
  auto highlighter = [calls](const CodeBlock& code) {
    ++*calls;
    const size_t n = code.code().size();  // "é = 1" is 6 bytes, 'é' two of them
    zoda::HighlightStyle bold;
    bold.font_weight = zoda::FontWeight{700};
    return dedo_rive::text::document::CodeHighlights{
        {{0, 2}, bold},      // kept: the whole first character
        {{0, 1}, bold},      // dropped: ends inside 'é'
        {{3, n}, bold},      // kept: ends at the code's end
        {{3, n + 1}, bold},  // dropped: past the end
        {{5, 4}, bold},      // dropped: reversed
    };
  };
  auto first = make_shared_fn<Highlighter>(highlighter);
  auto current = std::make_shared<dedo_rive::text::state::CodeHighlighter>(first);
  show([this, current](Window& w, App& a) {
    TextView v = TextView::markdown("code", "```\n\xc3\xa9 = 1\n```");
    v.code_highlighter = *current;
    return tracked(std::move(v), "code", false, w, a);
  });
  ASSERT_TRUE(redraw());
  EXPECT_EQ(*calls, 1);
  const CodeBlock* code = blocks("code")[0].get<CodeBlock>();
  ASSERT_NE(code, nullptr);
  const auto cached = code->highlights.get();
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->highlights.size(), 2u);
  EXPECT_EQ(cached->highlights[0].first, (zoda::style::Range{0, 2}));
  EXPECT_EQ(cached->highlights[1].first, (zoda::style::Range{3, 6}));

  // Another highlighter, even one made from the same function, is asked again, once.
  *current = make_shared_fn<Highlighter>(highlighter);
  settle();
  ASSERT_TRUE(redraw());
  EXPECT_EQ(*calls, 2);
}

TEST_F(Pieces, TableColumnsFromTheirCells) {
  // The middle column's cells are empty.
  markdown("table", "| a | | c |\n|---|---|--:|\n| long cell | | x |");
  const Table* table = blocks("table")[0].get<Table>();
  ASSERT_NE(table, nullptr);
  const auto widths = table->widths_cache.get();
  ASSERT_TRUE(widths);
  ASSERT_EQ(widths->widths.size(), 3u);
  // "long cell" is 9 characters of half the table size (0.93333334 of 16 px), plus 24 of padding
  // and 1 of border.
  EXPECT_NEAR(widths->widths[0].value, 9 * 16 * 0.93333334f / 2 + 25, 0.01);
  EXPECT_FLOAT_EQ(widths->widths[1].value, 48);  // empty: the start width, its separator included
  EXPECT_FLOAT_EQ(widths->widths[2].value, 48);
  // Measured once: an unchanged frame keeps the widths; a new rem size or monospace family
  // measures them again.
  ASSERT_TRUE(redraw());
  EXPECT_EQ(table->widths_cache.get(), widths);
  in_window([](Window& w, App&) { w.set_rem_size(px(18)); });
  settle();
  const auto remeasured = table->widths_cache.get();
  EXPECT_NE(remeasured, widths);
  t.update([](App& app) {
    dedo_rive::theme::Theme::global_mut(app).tokens.typography.mono = zoda::SharedString::from_static("Other Mono");
  });
  settle();
  EXPECT_NE(table->widths_cache.get(), remeasured);
  // The copy's alignment row: columns without an entry of their own are left-aligned.
  const auto data = dedo_rive::text::block_render::table_data(*table);
  EXPECT_EQ(data.markdown.substr(0, data.markdown.find('\n', data.markdown.find('\n') + 1)),
            "| a |  | c |\n| :-- | :-- | --: |");
}

TEST_F(Pieces, SpareRoomGoesBeforeRightAlignedCellsAroundCentredOnesAndAfterLeftOnes) {
  // A column is as wide as its widest text plus 24 px of padding and its 1 px separator (the last
  // column has none), at least 48 px; its cell is that less the separator. What the cells and
  // separators leave of the frame's inner 398 px goes to spacers in proportion to the cells: after
  // a left-aligned cell, half before and half after a centred one, all before a right-aligned one.
  // So a centred column sits in the table's middle only when its neighbours' cells are equal.
  struct Case {
    const char* name;
    const char* markdown;
    size_t header;  // characters of the widest header cell, in the first column
  };
  const Case cases[] = {
      {"one letter each", "| l | c | r |\n|:--|:-:|--:|\n| x | y | z |", 1},
      {"a wide left column", "| a wide left cell | c | r |\n|:--|:-:|--:|\n| x | y | z |", 16},
  };
  const float inner = kWidth - 2, pad = 12, glyph = 16 * 0.93333334f / 2;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    markdown("aligned" + std::to_string(n++), c.markdown);
    const float cells[3] = {std::ceil(std::max(48.0f, c.header * glyph + 25) - 1), 47, 48};
    const float total = cells[0] + cells[1] + cells[2];
    const float spare = inner - total - 2;
    auto share = [&](int i) { return spare * cells[i] / total; };
    const float centre_cell = 1 + cells[0] + 1 + share(0) + share(1) / 2;
    const float expected[3] = {
        1 + pad,                                                // left: at its cell's start
        centre_cell + pad + (cells[1] - 2 * pad - glyph) / 2,   // centre: in its cell's middle
        kWidth - 1 - pad - glyph,                               // right: at its cell's end
    };
    // The body row's glyphs. A glyph's raster starts a pixel left of its pen, which is cut to
    // the pixel: the pen lies within a pixel right of the raster's left edge plus one.
    std::vector<float> body;
    float lowest = 0;
    for (const Bounds<Pixels>& g : glyphs()) lowest = std::max(lowest, g.origin.y.value);
    for (const Bounds<Pixels>& g : glyphs())
      if (g.origin.y.value > lowest - 2) body.push_back(g.origin.x.value + 1);
    std::sort(body.begin(), body.end());
    ASSERT_EQ(body.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(body[i], expected[i], 1.0f) << "column " << i;
  }
}

TEST_F(Pieces, AParagraphsRenderIsKeptForAnEqualStyle) {
  auto block = std::make_shared<BlockNode>(dedo_rive::text::Paragraph(zoda::SharedString("Some words")));
  auto style = std::make_shared<std::shared_ptr<const TextViewStyle>>(std::make_shared<const TextViewStyle>());
  show([block, style](Window& w, App& a) {
    dedo_rive::text::NodeContext cx;
    cx.style = *style;
    return dedo_rive::text::render_block(*block, BlockRenderContext{}, cx, w, a);
  });
  const auto* p = block->get<dedo_rive::text::Paragraph>();
  const auto first = p->render_cache.get();
  ASSERT_TRUE(first);
  *style = std::make_shared<const TextViewStyle>(**style);  // another handle, equal contents
  settle();
  EXPECT_EQ(p->render_cache.get(), first);
  TextViewStyle other = **style;
  other.primary = zoda::Hsla{0.6f, 0.9f, 0.5f, 1};
  *style = std::make_shared<const TextViewStyle>(std::move(other));
  settle();
  EXPECT_NE(p->render_cache.get(), first);
}

TEST_F(Pieces, ARowLeftShortShowsItsOwnCells) {
  // As the importer leaves rows past its padding cap: one cell in a table of 3 columns.
  Table table;
  auto cell = [](const char* text) { return dedo_rive::text::TableCell{dedo_rive::text::Paragraph(zoda::SharedString(text)), {}}; };
  table.rows.push_back({{cell("h1"), cell("h2"), cell("h3")}});
  table.rows.push_back({{cell("x")}});
  auto block = std::make_shared<BlockNode>(std::move(table));
  show([block](Window& w, App& a) {
    dedo_rive::text::NodeContext cx;
    return dedo_rive::text::render_block(*block, BlockRenderContext{}, cx, w, a);
  });
  EXPECT_EQ(glyphs().size(), 7u);  // h1 h2 h3 x
}

TEST_F(Pieces, TwoHeadingsInARowAreAQuarterOfTheirSizeApart) {
  // Level 1 at 16 px: 28.8 px text on 36 px lines, 0.35 of the size below it, 0.25 above the next.
  markdown("headings", "# A\n\n# B");
  std::vector<float> tops;
  for (const Bounds<Pixels>& g : glyphs()) tops.push_back(g.origin.y.value);
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_NEAR(tops[1] - tops[0], 28.8f * 1.25f + 28.8f * 0.35f + 28.8f * 0.25f, 1.0f);
}

TEST_F(Pieces, ListItemsCarryMarkersOrTaskBoxes) {
  // The marker column is 1.4 times the base size wide; the item's text starts after it.
  markdown("list", "- a\n- b");
  std::vector<float> xs;
  for (const Bounds<Pixels>& g : glyphs()) xs.push_back(g.origin.x.value);
  ASSERT_EQ(xs.size(), 4u);  // two bullets, two letters
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[2], 16 * 1.4f - 1, 1.0f);
  EXPECT_TRUE(quads_of(style().primary).empty());
  // A ticked task's box is filled in the primary colour; an open one is not.
  markdown("tasks", "- [x] done");
  EXPECT_EQ(quads_of(style().primary).size(), 1u);
  markdown("open", "- [ ] open");
  EXPECT_TRUE(quads_of(style().primary).empty());
}

TEST_F(Pieces, AParagraphsRenderIsKeptUntilTheMonospaceFamilyChanges) {
  markdown("cache", "Some *words*");
  const auto* p = blocks("cache")[0].get<dedo_rive::text::Paragraph>();
  const auto first = p->render_cache.get();
  ASSERT_TRUE(first);
  ASSERT_TRUE(redraw());
  EXPECT_EQ(p->render_cache.get(), first);
  t.update([](App& app) {
    dedo_rive::theme::Theme::global_mut(app).tokens.typography.mono = zoda::SharedString::from_static("Other Mono");
  });
  settle();
  EXPECT_NE(p->render_cache.get(), first);
}

TEST_F(Pieces, AScrollingViewResetsAStaleListCountOnly) {
  show([this](Window& w, App& a) {
    TextView v = TextView::markdown("counted", "one\n\ntwo\n\nthree");
    v.scrollable = true;
    v.style_refinement().size.height = zoda::Length(px(200));
    return tracked(std::move(v), "counted", false, w, a);
  });
  EXPECT_EQ(read_state("counted", [](const TextViewState& s) { return s.list_state.item_count(); }), 3u);
  t.update([&](App& app) {
    state_of("counted").update(app, [](TextViewState& s, Context<TextViewState>& cx) {
      s.list_state.reset(7);
      cx.notify();
    });
  });
  settle();
  EXPECT_EQ(read_state("counted", [](const TextViewState& s) { return s.list_state.item_count(); }), 3u);
}

TEST(BlockSpacing, DefinitionsAndBreaksBetweenBlocksDoNotCount) {
  using Previous = BlockRenderContext::Previous;
  dedo_rive::text::node::Blocks blocks;
  blocks.emplace_back(BlockNode::Heading{{}, {}, 2});
  blocks.emplace_back(BlockNode::Definition{});
  blocks.emplace_back(BlockNode::LineBreak{});
  blocks.emplace_back(BlockNode::Heading{{}, {}, 3});
  blocks.emplace_back(BlockNode::ThematicBreak{});
  blocks.emplace_back(dedo_rive::text::Paragraph(zoda::SharedString("p")));
  const BlockRenderContext top;
  struct Case {
    size_t index;
    Previous kind;
    uint8_t level;
    bool first;
  };
  const Case cases[] = {
      {0, Previous::Other, 0, true},
      {3, Previous::Heading, 2, false},  // the definition and the break between are skipped
      {4, Previous::Heading, 3, false},
      {5, Previous::Rule, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const BlockRenderContext bc = dedo_rive::text::block_render::sibling_context(
        top, blocks, c.index, c.index + 1 == blocks.size(), Previous::Other, 0, true);
    EXPECT_EQ(bc.previous_kind, c.kind);
    EXPECT_EQ(bc.previous_level, c.level);
    EXPECT_EQ(bc.is_first, c.first);
    EXPECT_EQ(bc.is_last, c.index == 5);
  }
}

}  // namespace
}  // namespace text_view_pieces_test
