/*
 * Builds the element for one code block: a padded, bordered box of monospaced text with a corner
 * label or the caller's actions, and vertical scrolling when the style asks for it. Syntax ranges
 * come first, from the highlighter or from the cache kept on the block, and stream fades are
 * worked into them before the text element is made. Fades, range highlights and the reveal request
 * are looked up by the block's source position. The finished box is returned as it is or wrapped
 * together with a scroll mask and a scrollbar, and the block gap is applied last.
 */
#include <utility>
#include <vector>

#include "kit/base/auto_scroll/scrollable_mask.h"
#include "kit/base/scrollbar/scrollbar.h"
#include "kit/base/text/block_render.h"
#include "kit/base/text/highlights.h"
#include "kit/base/text/inline_element.h"
#include "kit/base/text/paragraph_render.h"
#include "kit/base/text/range_highlight.h"
#include "kit/base/theme/theme.h"
#include "zoda/base/utf8.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/elements/text.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::block_render {

using inline_text::HighlightRange;
using inline_text::InlineHighlight;
using zoda::App;
using zoda::Window;

namespace {

constexpr float kPaddingY = 14;
constexpr float kLabelPaddingTop = 28;

// The highlighter's ranges for the block, asked once per highlighter: the cache holds the
// highlighter itself, so a new one at a reused address is still asked. Ranges outside the code,
// reversed or cutting a character are dropped.
document::CodeHighlights code_highlights(const CodeBlock& code, const NodeContext& cx) {
  if (!cx.code_highlighter) return {};
  std::shared_ptr<const node::CachedCodeBlockHighlights> cached = code.highlights.get();
  // An entry left by a different highlighter counts as a miss and is replaced below.
  if (cached && cached->highlighter == cx.code_highlighter) return cached->highlights;
  const zoda::SharedString text = code.code();
  document::CodeHighlights kept;
  for (auto& entry : (*cx.code_highlighter)(code)) {
    const auto& range = entry.first;
    // These bounds are tested before the character boundaries, so the offsets passed on lie within
    // the text. With 10 bytes of code, {4, 12} and {5, 3} are dropped here, while {10, 10} goes on
    // to the next check.
    if (range.start > range.end || range.end > text.size()) continue;
    if (!zoda::utf8::is_char_boundary(text.view(), range.start) || !zoda::utf8::is_char_boundary(text.view(), range.end))
      continue;
    kept.push_back(std::move(entry));
  }
  // The cache gets its own copy of `kept`, so the list returned below is still complete. An empty
  // result is cached too, which spares asking the highlighter again.
  code.highlights.set(std::make_shared<const node::CachedCodeBlockHighlights>(
      node::CachedCodeBlockHighlights{cx.code_highlighter, kept}));
  return kept;
}

}  // namespace

zoda::AnyElement render_code_block(const CodeBlock& code, BlockRenderContext bc, const NodeContext& cx, Window& window,
                                   App& app) {
  const TextViewStyle& style = view_style(cx);
  const auto& tokens = theme::Theme::global(app).tokens;
  // Names the block's element and its scroll state. The source start does not change when blocks
  // are inserted before this one without source text, whereas the index does; the index serves
  // only blocks that have no span.
  const size_t block_key = code.span ? code.span->start : bc.index;
  // Without a span this stays empty, and the reveal below is then skipped.
  std::optional<stream_fade::TextLeafKey> key;
  if (code.span) key = stream_fade::TextLeafKey{code.span->start, 0};
  // The label and the actions both sit in the top right corner, so a block with actions gets no
  // label, even when its language is known.
  const bool label = code.language && !code.language->empty() && !cx.code_block_actions;

  zoda::Div container = zoda::div();
  {
    zoda::StyleRefinement& s = container.style();
    s.size.width = zoda::relative(1.0f);
    s.min_size.width = zoda::Length(zoda::px(0));
    s.position = zoda::style::Position::Relative;
    s.padding.left = zoda::DefiniteLength(zoda::rems(1.0f));
    s.padding.right = zoda::DefiniteLength(zoda::rems(1.0f));
    // A labelled block starts its code 28 pixels down instead of 14: the label is positioned
    // absolutely and takes no room itself, and it covers 7 to 23 pixels from the top (inset 7,
    // line height 16).
    s.padding.top = zoda::DefiniteLength(zoda::px(label ? kLabelPaddingTop : kPaddingY));
    s.padding.bottom = zoda::DefiniteLength(zoda::px(kPaddingY));
    s.background = zoda::style::Fill{zoda::Background::from(style.accent)};
    const zoda::AbsoluteLength one(zoda::px(1));
    s.border_widths = {one, one, one, one};
    s.border_color = style.border;
    s.text.font_family = tokens.typography.mono;
    s.text.font_size = zoda::AbsoluteLength(tokens.typography.mono_md.size);
    // The line height follows the font size: a 10 pixel font would give lines of 16 pixels.
    s.text.line_height = zoda::DefiniteLength(tokens.typography.mono_md.size * 1.6f);
    // Applied after the defaults above, so that the view's own code block style can override them.
    // Moving it up would let the defaults win.
    s.refine(style.code_block);
  }

  std::vector<HighlightRange> highlights;
  for (const auto& [range, h] : code_highlights(code, cx))
    highlights.emplace_back(zoda::IndexRange{range.start, range.end}, InlineHighlight{h, std::nullopt, std::nullopt});
  // The fades take over the syntax highlights and hand back a combined list, so this has to run
  // before the list is moved into the text element.
  if (const stream_fade::LeafFades* fades = paragraph_render::leaf_fades(cx, key))
    highlights = inline_text::fade_highlights(std::move(highlights), *fades);
  Inline text(code.state, {}, std::move(highlights), cx.on_link_click);
  if (const range_highlight::LeafHighlights* ranges = paragraph_render::leaf_range_highlights(cx, key))
    (void)std::move(text).range_highlights(*ranges);
  // The request is meant for one text leaf: it is passed on only when its key is this block's and
  // its offset falls on a byte of the code. An offset equal to the code's length is left out.
  if (cx.reveal && key && cx.reveal->key == *key && cx.reveal->offset < code.code().size())
    (void)std::move(text).reveal(range_highlight::RevealAt{cx.reveal->shared, cx.reveal->offset});
  (void)std::move(container).child(std::move(text));

  if (label) {
    zoda::Div tag = zoda::div();
    zoda::StyleRefinement& s = tag.style();
    s.position = zoda::style::Position::Absolute;
    s.inset.top = zoda::Length(zoda::px(7));
    s.inset.right = zoda::Length(zoda::rems(0.75f));
    s.text.font_family = tokens.typography.sans;
    s.text.font_size = zoda::AbsoluteLength(tokens.typography.xs.size);
    s.text.line_height = zoda::DefiniteLength(zoda::px(16));
    s.text.color = style.muted_foreground;
    (void)std::move(container).child(std::move(tag).child(zoda::SharedString(*code.language)));
  }

  const zoda::ElementId block_id =
      zoda::ElementId::named_integer(zoda::SharedString::from_static("codeblock"), block_key);
  // Held back rather than added to the container now, because its parent depends on the scrolling
  // choice below.
  std::optional<zoda::AnyElement> actions;
  if (cx.code_block_actions) {
    zoda::Div overlay = zoda::div();
    zoda::StyleRefinement& s = overlay.style();
    s.position = zoda::style::Position::Absolute;
    s.inset.top = zoda::Length(zoda::rems(0.5f));
    s.inset.right = zoda::Length(zoda::rems(0.5f));
    s.background = zoda::style::Fill{zoda::Background::from(style.accent)};
    const zoda::AbsoluteLength r(tokens.radius.md);
    s.corner_radii = {r, r, r, r};
    actions = zoda::element::into_any_element(
        std::move(overlay).id("actions").child((*cx.code_block_actions)(code, window, app)));
  }

  // Moves out of `container` and `actions`, so it may run only once, as it does here.
  zoda::AnyElement result = [&]() -> zoda::AnyElement {
    if (style.code_block.overflow.y == zoda::style::Overflow::Scroll) {
      // The handle lives in window state under the block's key, apart from the elements, which are
      // built anew on every call.
      zoda::Entity<zoda::ScrollHandle> handle = window.use_keyed_state<zoda::ScrollHandle>(
          zoda::ElementId::named_integer(zoda::SharedString::from_static("codeblock-scroll"), block_key), app,
          [](Window&, zoda::Context<zoda::ScrollHandle>&) { return zoda::ScrollHandle(); });
      const zoda::ScrollHandle& scroll = handle.read(app);
      // The container, the mask and the scrollbar are all given this same handle, which is what
      // keeps them showing one scroll position.
      auto scrolled = std::move(container).id("scroll").track_scroll(scroll);
      zoda::Div bar = zoda::div();
      bar.style().position = zoda::style::Position::Absolute;
      const zoda::Length zero(zoda::px(0));
      // Zero insets on all four sides stretch the bar's layer over the whole of `outer`.
      bar.style().inset = {zero, zero, zero, zero};
      zoda::Div outer = zoda::div();
      outer.style().size.width = zoda::relative(1.0f);
      outer.style().min_size.width = zoda::Length(zoda::px(0));
      // Makes `outer` the box that the absolutely placed bar and actions are measured against.
      outer.style().position = zoda::style::Position::Relative;
      auto built = std::move(outer)
                       .id(block_id)
                       .child(std::move(scrolled))
                       .child(auto_scroll::ScrollableMask(scroll, auto_scroll::MaskAxis::Vertical))
                       .child(std::move(bar).child(scrollbar::Scrollbar(scrollbar::scrollbar_handle(scroll))));
      // The actions become a sibling of the scrolled container, not its child, so they stay in
      // their corner while the code moves.
      if (actions) return zoda::element::into_any_element(std::move(built).child(std::move(*actions)));
      return zoda::element::into_any_element(std::move(built));
    }
    if (actions) return zoda::element::into_any_element(std::move(container).id(block_id).child(std::move(*actions)));
    return zoda::element::into_any_element(std::move(container));
  }();
  return gapped(std::move(result), block_gap(cx, bc));
}

}  // namespace dedo_rive::text::block_render
