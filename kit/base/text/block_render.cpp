/*
 * Turns a parsed document into elements, block by block. `render_root` gives each top-level block
 * a sibling context and hands it to `render_block`, which picks a renderer by kind; containers and
 * quotes come back to `render_block` for their children. Space between blocks is padding: blocks
 * pad below themselves, and headings and rules work out extra padding above from the kind of the
 * previous visible block. Custom blocks are wrapped in an element that decides its selected flag
 * during paint and keeps it in a shared cell for later reads.
 */
#include "kit/base/text/block_render.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "kit/base/text/paragraph_render.h"
#include "kit/base/text/stream_fade.h"
#include "kit/base/text/utils.h"
#include "kit/base/text/view_stack.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/list.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::block_render {

using Previous = BlockRenderContext::Previous;
using stream_fade::TextLeafKey;
using utils::heading_size;
using zoda::App;
using zoda::Window;

namespace {

// Heading sizes relative to the base size, space factors and line heights by level.
struct HeadingMetrics {
  // Times the heading's own size, this is the distance wanted above it after an ordinary block or
  // a rule.
  float factor;
  float line_height;
};
HeadingMetrics heading_metrics(uint8_t level) {
  if (level == 1) return {1.1f, 1.25f};
  if (level == 2) return {1.6f, 1.35f};
  return {1.4f, 1.35f};
}
// The distance around a rule, in base font sizes. `render_heading` subtracts it too, so both
// renderers must read the same constant.
constexpr float kRuleFactor = 1.6f;
constexpr float kHeadingBelow = 0.35f;
constexpr float kAfterHeading = 0.25f;
constexpr float kQuoteIndent = 0.9f;
constexpr float kTableSize = 0.93333334f;

std::optional<TextLeafKey> leaf_key(const Span& span) {
  if (!span) return std::nullopt;
  return TextLeafKey{span->start, 0};
}

zoda::AnyElement empty_div() { return zoda::element::into_any_element(zoda::div()); }

// The children of a container or quote, each with its sibling context.
template <class F>
void for_children(const Blocks& children, BlockRenderContext parent, bool last_inherited, Previous kind, uint8_t level,
                  bool first, F&& f) {
  for (size_t i = 0; i < children.size(); ++i) {
    // The final child counts as last only if the parent passes that on: in a container that is not
    // last, it keeps its gap below.
    const bool last = i + 1 == children.size() && last_inherited;
    f(children[i], sibling_context(parent, children, i, last, kind, level, first));
  }
}

zoda::AnyElement render_heading(const BlockNode::Heading& heading, const BlockRenderContext& bc, const NodeContext& cx,
                                Window& window, App& app) {
  const TextViewStyle& style = view_style(cx);
  const Pixels base = base_font_size(cx, window);
  const Pixels size = heading_size(heading.level, style, window, base);
  const HeadingMetrics m = heading_metrics(heading.level);
  Pixels above(0);
  // A first heading gets nothing above it, and neither does one nested in a list.
  if (!bc.is_first && bc.depth == 0) {
    switch (bc.previous_kind) {
      case Previous::Heading: above = size * kAfterHeading; break;
      // The rule already pads `base * kRuleFactor` below itself, so only the shortfall is added:
      // with a base of 16 px and a level 2 heading of 24 px, 38.4 - 25.6 leaves 12.8 px. Small
      // headings can go below zero, hence the clamp.
      case Previous::Rule: above = std::max(Pixels(0), size * m.factor - base * kRuleFactor); break;
      case Previous::Other:
        // A default context is not last, so `block_gap` returns the full gap that the previous
        // block was padded with; this heading's own `bc` would give zero when it is the last
        // block.
        above = std::max(Pixels(0), size * m.factor - window.rem_size() * block_gap(cx, BlockRenderContext{}));
        break;
    }
  }
  zoda::Div div = zoda::div();
  zoda::StyleRefinement& s = div.style();
  s.padding.top = zoda::DefiniteLength(above);
  s.padding.bottom = zoda::DefiniteLength(bc.is_last ? Pixels(0) : size * kHeadingBelow);
  s.text.white_space = zoda::style::WhiteSpace::Normal;
  s.text.font_size = zoda::AbsoluteLength(size);
  s.text.line_height = zoda::DefiniteLength(size * m.line_height);
  s.text.font_weight = zoda::FontWeight{600};
  if (heading.level >= 6) s.text.color = style.muted_foreground;
  // Applied after the defaults so that what the view style sets for this level replaces them.
  s.refine(style.heading_refinement(heading.level));
  return zoda::element::into_any_element(
      std::move(div).child(render_paragraph(heading.paragraph, leaf_key(heading.span), cx, app)));
}

zoda::AnyElement render_rule(const BlockRenderContext& bc, const NodeContext& cx, Window& window) {
  const TextViewStyle& style = view_style(cx);
  const Pixels base = base_font_size(cx, window);
  const Pixels r = base * kRuleFactor;
  Pixels above(0);
  if (!bc.is_first && bc.depth == 0) {
    // `p` is the padding the previous block already has below it. Two rules in a row give r - r =
    // 0; with a base of 16 px after a 20 px heading, 25.6 - 7 leaves 18.6 px.
    Pixels p = window.rem_size() * block_gap(cx, BlockRenderContext{});
    if (bc.previous_kind == Previous::Rule) p = r;
    else if (bc.previous_kind == Previous::Heading) p = heading_size(bc.previous_level, style, window, base) * kHeadingBelow;
    above = std::max(Pixels(0), r - p);
  }
  zoda::Div line = zoda::div();
  line.style().size.height = zoda::Length(zoda::px(1));
  line.style().background = zoda::style::Fill{zoda::Background::from(style.border)};
  zoda::Div outer = zoda::div();
  outer.style().padding.top = zoda::DefiniteLength(above);
  outer.style().padding.bottom = zoda::DefiniteLength(bc.is_last ? Pixels(0) : r);
  return zoda::element::into_any_element(std::move(outer).child(std::move(line)));
}

zoda::AnyElement render_quote(const BlockNode::BlockQuote& quote, const BlockRenderContext& bc, const NodeContext& cx,
                              Window& window, App& app) {
  const TextViewStyle& style = view_style(cx);
  zoda::Div div = zoda::div();
  zoda::StyleRefinement& s = div.style();
  s.size.width = zoda::relative(1.0f);
  s.text.color = style.muted_foreground;
  s.border_widths.left = zoda::AbsoluteLength(zoda::px(2));
  s.border_color = style.border;
  s.padding.left = zoda::DefiniteLength(base_font_size(cx, window) * kQuoteIndent);
  // The children start afresh: the first has nothing before it and the last has no gap, because
  // the quote adds its own gap outside the div, where the left border does not run on into it.
  for_children(quote.children, bc, true, Previous::Other, 0, true, [&](const BlockNode& child, BlockRenderContext c) {
    (void)std::move(div).child(render_block(child, c, cx, window, app));
  });
  return gapped(zoda::element::into_any_element(std::move(div)), block_gap(cx, bc));
}

zoda::AnyElement render_custom(const BlockNode::Custom& custom, const BlockRenderContext& bc, const NodeContext& cx,
                               Window& window, App& app) {
  std::optional<zoda::AnyElement> content;
  if (cx.extensions) content = cx.extensions->render_block(custom.node, window, app);
  if (!content) content = zoda::element::into_any_element(zoda::div().child(zoda::SharedString(custom.node.text)));
  zoda::Div outer = zoda::div();
  // The gap sits outside `CustomBlockElement`, so the bounds used for the selection test and the
  // highlight leave it out.
  outer.style().padding.bottom = zoda::DefiniteLength(zoda::rems(block_gap(cx, bc)));
  return zoda::element::into_any_element(
      std::move(outer).child(CustomBlockElement(std::move(*content), custom.selected)));
}

}  // namespace

const TextViewStyle& view_style(const NodeContext& cx) {
  // Static, so the returned reference stays valid; a reference to the context's style lasts only
  // as long as that style.
  static const TextViewStyle light;
  return cx.style ? *cx.style : light;
}

Pixels base_font_size(const NodeContext& cx, const Window& window) {
  if (cx.base_font_size > 0) return Pixels(cx.base_font_size);
  return window.text_style().font_size.to_pixels(window.rem_size());
}

float block_gap(const NodeContext& cx, const BlockRenderContext& bc) {
  return bc.is_last ? 0.0f : view_style(cx).block_gap;
}

zoda::AnyElement gapped(zoda::AnyElement element, float rems) {
  if (rems == 0) return element;
  zoda::Div div = zoda::div();
  div.style().padding.bottom = zoda::DefiniteLength(zoda::rems(rems));
  return zoda::element::into_any_element(std::move(div).child(std::move(element)));
}

bool visible_block(const BlockNode& block) {
  return !block.get<BlockNode::LineBreak>() && !block.get<BlockNode::Definition>() && !block.get<BlockNode::Empty>();
}

// Writes `level` only for a heading, so callers set it beforehand, as `sibling_context` does with
// zero.
Previous previous_kind_of(const BlockNode& block, uint8_t& level) {
  if (const auto* heading = block.get<BlockNode::Heading>()) {
    level = heading->level;
    return Previous::Heading;
  }
  return block.get<BlockNode::ThematicBreak>() ? Previous::Rule : Previous::Other;
}

zoda::AnyElement render_root(const ParsedDocument& document, zoda::ListState* list_state, const NodeContext& cx,
                             Window& window, App& app) {
  const auto& blocks = document.blocks;
  if (list_state) {
    // Only a changed count resets the list state; new content with the same number of blocks
    // leaves it as it is.
    if (list_state->item_count() != blocks->size()) list_state->reset(blocks->size());
    // The closure holds its own copies of the `blocks` pointer and the context, because the list
    // keeps it after this function has returned.
    auto render = [blocks, context = cx](size_t ix, Window& w, App& a) -> zoda::AnyElement {
      if (ix >= blocks->size()) return empty_div();
      BlockRenderContext top;
      top = sibling_context(top, *blocks, ix, ix + 1 == blocks->size(), Previous::Other, 0, true);
      return render_block((*blocks)[ix], top, context, w, a);
    };
    zoda::element::List list = zoda::element::list(*list_state, std::move(render));
    list.style().size.width = zoda::relative(1.0f);
    list.style().size.height = zoda::relative(1.0f);
    zoda::Div root = zoda::div();
    root.style().size.width = zoda::relative(1.0f);
    root.style().size.height = zoda::relative(1.0f);
    return zoda::element::into_any_element(std::move(root).child(std::move(list)));
  }
  zoda::Div root = zoda::div();
  for (size_t i = 0; i < blocks->size(); ++i) {
    BlockRenderContext top;
    top = sibling_context(top, *blocks, i, i + 1 == blocks->size(), Previous::Other, 0, true);
    (void)std::move(root).child(render_block((*blocks)[i], top, cx, window, app));
  }
  return zoda::element::into_any_element(std::move(root));
}

zoda::AnyElement render_block(const BlockNode& block, BlockRenderContext bc, const NodeContext& cx, Window& window,
                              App& app) {
  if (const auto* container = block.get<BlockNode::Container>()) {
    zoda::Div div = zoda::div();
    // A container adds no gap and hands its own place on: its first child inherits what came
    // before the container, so a heading there is spaced as if it followed that block directly.
    for_children(container->children, bc, bc.is_last, bc.previous_kind, bc.previous_level, bc.is_first,
                 [&](const BlockNode& child, BlockRenderContext c) {
                   (void)std::move(div).child(render_block(child, c, cx, window, app));
                 });
    return zoda::element::into_any_element(std::move(div));
  }
  if (const auto* paragraph = block.get<Paragraph>())
    return gapped(render_paragraph(*paragraph, leaf_key(paragraph->span), cx, app), block_gap(cx, bc));
  if (const auto* heading = block.get<BlockNode::Heading>()) return render_heading(*heading, bc, cx, window, app);
  if (const auto* quote = block.get<BlockNode::BlockQuote>()) return render_quote(*quote, bc, cx, window, app);
  if (const auto* list = block.get<BlockNode::List>()) return render_list(*list, bc, cx, window, app);
  if (const auto* code = block.get<CodeBlock>()) return render_code_block(*code, bc, cx, window, app);
  if (const auto* custom = block.get<BlockNode::Custom>()) return render_custom(*custom, bc, cx, window, app);
  if (const auto* table = block.get<Table>()) {
    // Table text is slightly smaller: 16 px becomes about 14.9 px. The size is set as the window's
    // text style and also passed along, since `base_font_size` prefers the context's size when one
    // is set.
    const Pixels size = base_font_size(cx, window) * kTableSize;
    zoda::style::TextStyleRefinement text;
    text.font_size = zoda::AbsoluteLength(size);
    return window.with_text_style(&text, [&](Window& w) { return render_table(*table, bc, cx, size, w, app); });
  }
  if (block.get<BlockNode::ThematicBreak>()) return render_rule(bc, cx, window);
  return empty_div();
}

// ---- custom blocks

std::pair<zoda::LayoutId, CustomBlockElement::RequestLayoutState> CustomBlockElement::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  return {child_.request_layout(window, app), {}};
}

CustomBlockElement::PrepaintState CustomBlockElement::prepaint(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Bounds<Pixels>, RequestLayoutState&,
                                                               Window& window, App& app) {
  (void)child_.prepaint(window, app);
  return {};
}

void CustomBlockElement::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                               zoda::Bounds<Pixels> bounds, RequestLayoutState&, PrepaintState&, Window& window,
                               App& app) {
  std::optional<zoda::Entity<state::TextViewState>> view = view_stack::current_text_view(app);
  const state::TextViewState* v = view ? &view->read(app) : nullptr;
  // Stays empty without a text view or when the view is not selectable, so the `set` below also
  // clears a flag left from an earlier frame.
  std::optional<bool> selected;
  if (v && v->selectable) {
    if (v->all_selected) {
      selected = true;
    } else if (v->selection_frozen) {
      // A frozen selection keeps the flag from the last paint instead of testing the points again.
      selected = selected_.get();
    } else {
      selected = false;
      const auto& snapshot = v->selection_adapter.handle().state().read(app).snapshot;
      if (snapshot && snapshot->anchor_position && snapshot->focus_position && bounds.size.width.value > 0 &&
          bounds.size.height.value > 0) {
        const zoda::Point<Pixels> a = *snapshot->anchor_position;
        const zoda::Point<Pixels> f = *snapshot->focus_position;
        const Pixels upper = std::min(a.y, f.y);
        const Pixels lower = std::max(a.y, f.y);
        // The drag must first reach the block's vertical span, bottom edge excluded: for a block
        // from y 100 to 140, a drag from 20 to 100 qualifies and one from 140 to 200 does not.
        if (upper < bounds.bottom() && lower >= bounds.origin.y) selected = node::custom_block_is_selected(bounds, a, f);
      }
    }
  }
  selected_.set(selected);
  if (v && v->selectable) {
    // Only the part inside the content mask is registered, and nothing when the block is clipped
    // away entirely.
    const zoda::Bounds<Pixels> visible = bounds.intersect(window.content_mask().bounds);
    if (visible.size.width.value > 0 && visible.size.height.value > 0) v->selection_adapter.register_inline({visible});
  }
  child_.paint(window, app);
  // `v` is not null here, because the flag becomes true only under the check for it above. The
  // highlight is painted after the child and so lies over the content.
  if (selected.value_or(false)) {
    zoda::QuadParams quad;
    quad.bounds = bounds;
    quad.background = zoda::Background::from(v->style ? v->style->selection : zoda::Hsla{});
    window.paint_quad(quad);
  }
}

}  // namespace dedo_rive::text::block_render
