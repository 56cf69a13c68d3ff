// Blocks of a text view in a headless window: linked images that open on primary and middle
// clicks, custom blocks taking part in the selection, the code block's language label, actions
// and scrolling mode, and tables that scroll sideways.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/text/block_render.h"
#include "kit/base/text/format/markdown_ast.h"
#include "kit/base/text/markdown_ext.h"
#include "tests/kit/text/view/view_window.h"

namespace text_view_blocks_test {
namespace {

using namespace text_view_test;
using dedo_rive::text::BlockNode;
using dedo_rive::text::CodeBlock;
using dedo_rive::text::make_shared_fn;
using dedo_rive::text::MarkdownExtensions;
using dedo_rive::text::MarkdownNode;
using dedo_rive::text::MarkdownParseContext;
using dedo_rive::text::TextViewStyle;
using dedo_rive::text::format::markdown_ast::NodeKind;
using dedo_rive::text::format::markdown_ast::SyntaxNode;

// A 40 x 20 PNG.
constexpr const char* kImage =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJElEQVR42mM4ISc3IIhh1OJRi0ctHrV41OJRi0ct"
    "HrV45FgMAFLhLK5O4QWwAAAAAElFTkSuQmCC";

struct Blocks : ViewWindow {
  static TextViewStyle style(const App& app) { return TextViewStyle::from_theme(dedo_rive::theme::Theme::global(app)); }
  // Shows `text` in a view kept under `id`; `configure` sets its options.
  void markdown(const std::string& id, std::string text, std::function<void(TextView&, App&)> configure = nullptr) {
    show([this, id, text, configure](Window& w, App& a) {
      TextView v = TextView::markdown(zoda::SharedString(id), zoda::SharedString(text));
      if (configure) configure(v, a);
      return tracked(std::move(v), id, false, w, a);
    });
  }
  const auto& blocks(const std::string& id) {
    return *t.read([&](const App& app) { return state_of(id).read(app).document().blocks; });
  }
  void wheel(Point<Pixels> p, float dx, float dy) {
    send(zoda::MouseMoveEvent{p, std::nullopt, {}});  // what the wheel is over is what the pointer is over
    send(zoda::ScrollWheelEvent{p, zoda::ScrollDelta::pixels(dx, dy), {}, zoda::TouchPhase::Moved});
    settle();
  }
  // Glyphs painted at least partly inside their content mask.
  std::vector<Bounds<Pixels>> visible_glyphs() {
    std::vector<Bounds<Pixels>> out;
    in_window([&](Window& window, App&) {
      for (const auto& s : window.rendered_frame().scene.monochrome_sprites()) {
        const auto& b = s.bounds;
        const auto& m = s.content_mask.bounds;
        const bool inside = b.origin.x.value < m.origin.x.value + m.size.width.value &&
                            m.origin.x.value < b.origin.x.value + b.size.width.value &&
                            b.origin.y.value < m.origin.y.value + m.size.height.value &&
                            m.origin.y.value < b.origin.y.value + b.size.height.value;
        if (inside) out.push_back({{px(b.origin.x.value), px(b.origin.y.value)}, {px(b.size.width.value), px(b.size.height.value)}});
      }
    });
    return out;
  }
  // Left edges of the visible glyphs of the row lowest in [top, bottom), left to right.
  std::vector<float> lowest_row(float top, float bottom) {
    std::vector<Bounds<Pixels>> in;
    float lowest = top;
    for (const Bounds<Pixels>& g : visible_glyphs()) {
      if (g.origin.y.value < top || g.origin.y.value >= bottom) continue;
      in.push_back(g);
      lowest = std::max(lowest, g.origin.y.value);
    }
    std::vector<float> xs;
    for (const Bounds<Pixels>& g : in)
      if (g.origin.y.value > lowest - 2) xs.push_back(g.origin.x.value);
    std::sort(xs.begin(), xs.end());
    return xs;
  }
};

TEST_F(Blocks, LinkedImagesOpenOnPrimaryAndMiddleClicksOnly) {
  // An image alone in its paragraph is drawn at its natural size, 40 x 20; one beside text is
  // 0.75 of the 20 px line high, 30 x 15, after "go " (24 px).
  const std::string alone = std::string("[![i](") + kImage + ")](https://example.com/alone)";
  const std::string beside = std::string("go [![i](") + kImage + ")](https://example.com/beside) on";
  struct Case {
    const char* name;
    const std::string* text;
    Point<Pixels> at;
    zoda::MouseButton button;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"alone, primary", &alone, at(20, 10), zoda::MouseButton::Left, {"https://example.com/alone"}},
      {"alone, middle", &alone, at(20, 10), zoda::MouseButton::Middle, {"https://example.com/alone"}},
      {"alone, right", &alone, at(20, 10), zoda::MouseButton::Right, {}},
      {"beside text, primary", &beside, at(38, 10), zoda::MouseButton::Left, {"https://example.com/beside"}},
      {"beside text, middle", &beside, at(38, 10), zoda::MouseButton::Middle, {"https://example.com/beside"}},
      {"beside text, right", &beside, at(38, 10), zoda::MouseButton::Right, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    markdown("images" + std::to_string(n++), *c.text);
    const size_t before = t.platform().opened_urls().size();
    click(c.at, 1, c.button);
    std::vector<std::string> opened(t.platform().opened_urls().begin() + before, t.platform().opened_urls().end());
    EXPECT_EQ(opened, c.opened);
    // The click left no selection drag for the pointer to go on with.
    move(at(300, 15));
    EXPECT_EQ(selected(), "");
  }
}

// Fences of the language "box" become custom blocks of that kind, drawn as 200 x 40 boxes of
// `fill` with the fence's text as theirs; "unknown" fences become custom blocks no renderer draws.
std::shared_ptr<MarkdownExtensions> boxes(zoda::Hsla fill) {
  auto ext = std::make_shared<MarkdownExtensions>();
  using Parser = std::optional<MarkdownNode>(const SyntaxNode&, const MarkdownParseContext&);
  ext->block_parsers.push_back(make_shared_fn<Parser>([](const SyntaxNode& n, const MarkdownParseContext&) {
    if (n.kind != NodeKind::Code || (n.lang != "box" && n.lang != "unknown")) return std::optional<MarkdownNode>();
    MarkdownNode m;
    m.kind = zoda::SharedString(*n.lang);
    m.text = zoda::SharedString(n.value);
    return std::optional(m);
  }));
  using Renderer = std::optional<AnyElement>(const MarkdownNode&, Window&, App&);
  ext->block_renderers.emplace("box", make_shared_fn<Renderer>([fill](const MarkdownNode&, Window&, App&) {
                                 zoda::Div d = zoda::div();
                                 d.style().size.width = zoda::Length(px(200));
                                 d.style().size.height = zoda::Length(px(40));
                                 d.style().background = zoda::style::Fill{zoda::Background::from(fill)};
                                 return std::optional(zoda::element::into_any_element(std::move(d)));
                               }));
  ext->version = 1;
  return ext;
}

TEST_F(Blocks, CustomBlocksAreSelectedWhereTheSelectionCoversThem) {
  const zoda::Hsla fill{0.3f, 0.5f, 0.5f, 1};
  // The boxes stand at y 0 and 52 (40 px and a 12 px gap), the paragraph at 104.
  const std::string text = "```box\nfirst box\n```\n\n```box\nsecond box\n```\n\nafter";
  auto selected_flags = [&](const std::string& id) {
    std::vector<std::optional<bool>> out;
    for (size_t i = 0; i < 2; ++i) out.push_back(blocks(id)[i].get<BlockNode::Custom>()->selected.get());
    return out;
  };
  using Flags = std::vector<std::optional<bool>>;
  auto selection_quads = [&] {
    std::vector<float> tops;
    for (const Bounds<Pixels>& q : quads_of(selection_color())) tops.push_back(q.origin.y.value);
    return tops;
  };

  // A drag from inside the first box to inside the second, touching no text: the boxes count as
  // content the selection can start and end in, and both are selected and copied.
  markdown("custom", text, [fill](TextView& v, App&) { v.extensions = boxes(fill); });
  drag(at(100, 20), at(100, 70));
  EXPECT_EQ(selected_flags("custom"), (Flags{true, true}));
  EXPECT_EQ(selection_quads(), (std::vector<float>{0, 52}));
  EXPECT_EQ(selected(), "first box\nsecond box\n");

  // Within the first box only, nothing is selected.
  drag(at(20, 10), at(150, 30));
  EXPECT_EQ(selected_flags("custom"), (Flags{false, false}));
  EXPECT_TRUE(selection_quads().empty());

  // Select-all selects every box.
  t.update([&](App& app) {
    state_of("custom").update(app, [](TextViewState& s, Context<TextViewState>& cx) { s.select_all(cx); });
  });
  settle();
  EXPECT_EQ(selected_flags("custom"), (Flags{true, true}));

  // A view that cannot be selected leaves the flags unset and paints no selection.
  markdown("inert", text, [fill](TextView& v, App&) {
    v.extensions = boxes(fill);
    v.selectable = false;
  });
  drag(at(100, 20), at(100, 120));
  EXPECT_EQ(selected_flags("inert"), (Flags{std::nullopt, std::nullopt}));
  EXPECT_TRUE(selection_quads().empty());
}

TEST_F(Blocks, ACustomBlockOfAKindWithoutARendererShowsItsText) {
  markdown("unknown", "```unknown\nplain words\n```\n\nafter", [](TextView& v, App&) { v.extensions = boxes({}); });
  // "plainwords" on the first row, "after" below the gap.
  size_t first = 0, second = 0;
  for (const Bounds<Pixels>& g : glyphs()) (g.origin.y.value < kLine ? first : second)++;
  EXPECT_EQ(first, 10u);
  EXPECT_EQ(second, 5u);
}

TEST_F(Blocks, CodeBlocksShowTheirLanguageUnlessActionsAreGiven) {
  // The container's border is 1 px; its padding 14 px, or 28 px above the code under a label.
  auto actions = std::make_shared<std::vector<std::string>>();
  const zoda::Hsla marker{0.6f, 0.8f, 0.5f, 1};
  struct Case {
    const char* name;
    const char* text;
    bool with_actions;
    size_t label_glyphs;
    float code_top;
  };
  const Case cases[] = {
      {"a language", "```rust\nlet\n```", false, 4, 29},
      {"an empty language", "```\nlet\n```", false, 0, 15},
      {"a language and actions", "```rust\nlet\n```", true, 0, 15},
  };
  int n = 0;
  std::optional<float> raster_offset;  // of a glyph's top from its line's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actions->clear();
    markdown("code" + std::to_string(n++), c.text, [&c, actions, marker](TextView& v, App&) {
      if (!c.with_actions) return;
      v.code_block_actions = make_shared_fn<AnyElement(const CodeBlock&, Window&, App&)>(
          [actions, marker](const CodeBlock& code, Window&, App&) {
            actions->emplace_back(code.code().view());
            zoda::Div d = zoda::div();
            d.style().size.width = zoda::Length(px(30));
            d.style().size.height = zoda::Length(px(10));
            d.style().background = zoda::style::Fill{zoda::Background::from(marker)};
            return zoda::element::into_any_element(std::move(d));
          });
    });
    // The code's three glyphs sit left, the label's right, 0.75 rem in from the border.
    std::vector<float> code_tops;
    size_t label = 0;
    for (const Bounds<Pixels>& g : glyphs()) {
      if (g.origin.x.value > 200) {
        ++label;
        EXPECT_LE(g.origin.x.value + g.size.width.value, kWidth - 1 - 12 + 1);  // rasters run 1 px over
        EXPECT_GE(g.origin.y.value, 1 + 7 - 1);
      } else {
        code_tops.push_back(g.origin.y.value);
      }
    }
    EXPECT_EQ(label, c.label_glyphs);
    ASSERT_EQ(code_tops.size(), 3u);
    // Glyph rasters start above their line's top: the cases move the code by what they add.
    if (!raster_offset) raster_offset = code_tops[0] - c.code_top;
    EXPECT_FLOAT_EQ(code_tops[0] - c.code_top, *raster_offset);
    if (!c.with_actions) continue;
    // The actions overlay holds what the renderer made for this block, 0.5 rem in from the top
    // right corner.
    ASSERT_FALSE(actions->empty());
    EXPECT_EQ(*actions, std::vector<std::string>(actions->size(), "let"));
    const std::vector<Bounds<Pixels>> drawn = quads_of(marker);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].origin.x.value + 30, kWidth - 1 - 8);
    EXPECT_FLOAT_EQ(drawn[0].origin.y.value, 1 + 8);
  }
}

TEST_F(Blocks, AScrollingCodeBlockTakesTheWheelAndShowsAScrollbar) {
  // Ten lines of code, line i of i + 1 characters, in a block 100 px high (72 px inside its
  // padding), above 40 paragraphs.
  std::string text = "```\n";
  for (int i = 0; i < 10; ++i) text += std::string(size_t(i + 1), 'x') + "\n";
  text += "```\n\n";
  for (int i = 0; i < 40; ++i) text += "para " + std::to_string(i) + "\n\n";
  auto scrolling_code = [](bool scrollable) {
    return [scrollable](TextView& v, App& a) {
      TextViewStyle s = style(a);
      s.code_block.overflow.y = zoda::style::Overflow::Scroll;
      s.code_block.size.height = zoda::Length(px(100));
      v = std::move(v).style(std::move(s));
      v.scrollable = scrollable;
      if (scrollable) v.style_refinement().size.height = zoda::Length(px(kHeight));
    };
  };
  // The code line seen lowest in the block, by its length.
  auto lowest_line = [&] { return lowest_row(0, 100).size(); };
  auto thumb_shown = [&] {
    for (const zoda::scene::Quad& q : quads()) {
      const float x = q.bounds.origin.x.value, y = q.bounds.origin.y.value, h = q.bounds.size.height.value;
      if (x > kWidth - 20 && y >= 0 && y + h <= 100 && h < 90) return true;
    }
    return false;
  };
  markdown("code", text, scrolling_code(false));
  EXPECT_LT(lowest_line(), 6u);
  EXPECT_FALSE(thumb_shown());
  wheel(at(100, 50), 0, -40);
  EXPECT_GT(lowest_line(), 5u);
  EXPECT_LT(lowest_line(), 10u);
  t.advance_clock(zoda::Duration::milliseconds(300));
  settle();
  EXPECT_TRUE(thumb_shown()) << "no scrollbar thumb at the block's right edge";

  // In a scrolling view: far past the code's end, the code moves to its last line and the view
  // not at all; over the paragraphs the wheel scrolls the view.
  markdown("in-list", text, scrolling_code(true));
  auto list_top = [&] {
    return read_state("in-list", [](const TextViewState& s) { return s.list_state.logical_scroll_top(); });
  };
  wheel(at(100, 50), 0, -1000);
  EXPECT_EQ(lowest_line(), 10u);
  EXPECT_EQ(list_top().item_ix, 0u);
  EXPECT_EQ(list_top().offset_in_item.value, 0);
  wheel(at(100, 200), 0, -300);
  EXPECT_GT(list_top().item_ix, 0u);
}

TEST_F(Blocks, AWideTableScrollsSidewaysInsteadOfShrinking) {
  // Three columns of 26 characters at 0.93333334 of 16 px, about 220 px each with their
  // padding; the body row holds x, y and z, 12 px into their cells.
  const std::string text =
      "| aaaaaaaaaaaaaaaaaaaaaaaaaa | bbbbbbbbbbbbbbbbbbbbbbbbbb | cccccccccccccccccccccccccc |\n"
      "|---|---|---|\n"
      "| x | y | z |";
  // Without scrolling the columns shrink to share the 400 px view.
  markdown("fits", text);
  std::vector<float> body = lowest_row(0, kHeight);
  ASSERT_EQ(body.size(), 3u);
  EXPECT_LT(body[2], 2 * kWidth / 3 + 14);

  // With it, no column is narrower than its minimum (half its width, at least 160 px): z stands
  // past 320 px and a sideways wheel moves it by the wheel's distance.
  markdown("scrolls", text, [](TextView& v, App& a) {
    TextViewStyle s = style(a);
    s.table.overflow.x = zoda::style::Overflow::Scroll;
    v = std::move(v).style(std::move(s));
  });
  body = lowest_row(0, kHeight);
  ASSERT_EQ(body.size(), 3u);
  EXPECT_GT(body[2], 2 * 160 + 12);
  const float z = body[2];
  wheel(at(200, 20), -50, 0);
  body = lowest_row(0, kHeight);
  ASSERT_FALSE(body.empty());
  EXPECT_FLOAT_EQ(body.back(), z - 50);
}

}  // namespace
}  // namespace text_view_blocks_test
