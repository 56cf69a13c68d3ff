// The text view state drawn as a view: the render context of this frame (fades, range
// highlights, the reveal) and the document's blocks, or the parse error in their place.
#include <utility>

#include "kit/base/element_ext.h"
#include "kit/base/text/block_render.h"
#include "kit/base/text/range_highlight.h"
#include "kit/base/text/state.h"
#include "kit/base/text/style.h"
#include "kit/base/timer/after_delay.h"
#include "zoda/app/async_app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"

namespace dedo_rive::text::state {

namespace {

using zoda::Context;

// How often a running fade repaints.
constexpr zoda::Duration kFadeTick = zoda::Duration::milliseconds(33);
// A reveal gives up after this long, or after this many scrolls that did not bring it in.
constexpr zoda::Duration kRevealTimeout = zoda::Duration::seconds(1);
// The test is greater-than, so a count of 7 still gets a frame and 8 drops the reveal.
constexpr size_t kRevealAttempts = 7;

// A block without bounds counts as outside, and so does one that only touches an edge: in a
// viewport from 0 to 100, a block from 100 to 140 is outside, one from 90 to 140 is not.
bool outside_viewport(const zoda::ListState& list, size_t block) {
  const std::optional<Bounds<Pixels>> bounds = list.bounds_for_item(block);
  if (!bounds) return true;
  const Bounds<Pixels> viewport = list.viewport_bounds();
  return bounds->bottom() <= viewport.origin.y || bounds->origin.y >= viewport.bottom();
}

}  // namespace

zoda::AnyElement TextViewState::render(zoda::Window& window, Context<TextViewState>& cx) {
  zoda::App& app = cx.app();
  const zoda::TextStyle window_style = window.text_style();
  const Pixels rem = window.rem_size();
  // Heights measured with another font or rem size no longer hold, so all items are measured
  // again. The first frame takes this branch too, as there is no key yet.
  if (!text_style_key || text_style_key->first != window_style || text_style_key->second != rem) {
    selection_frozen = true;
    runs_stale = true;
    list_state.remeasure_items({0, list_state.item_count()});
    text_style_key.emplace(window_style, rem);
  }

  const zoda::Instant now = app.background_executor().now();
  std::shared_ptr<const stream_fade::StreamFadeFrame> fade_frame = fade.frame(now, app.reduce_motion());
  // At most one tick is pending. Its callback empties the slot and repaints, and that render sets
  // the next tick only if something still fades.
  if (fade_frame && !fade_tick_task) {
    fade_tick_task.emplace(timer::after_delay(window, cx, kFadeTick,
                                              [](TextViewState& s, zoda::Window&, Context<TextViewState>& scx) {
                                                s.fade_tick_task.reset();
                                                scx.notify();
                                              }));
  }

  std::shared_ptr<const range_highlight::RevealRequest> reveal;
  std::optional<size_t> scroll_to;
  if (pending_reveal) {
    // A view with a line limit is not scrollable, so it drops the reveal at once.
    if (max_lines || now - pending_reveal->requested_at > kRevealTimeout ||
        pending_reveal->reveal.attempts > kRevealAttempts) {
      pending_reveal.reset();
    } else {
      const auto& blocks = *content.document.blocks;
      std::optional<size_t> block;
      if (!pending_reveal->reveal.target) {
        // The index was stored earlier and the document may have shrunk since, hence the range
        // check.
        if (scrollable && pending_reveal->block_ix && *pending_reveal->block_ix < blocks.size())
          block = pending_reveal->block_ix;
      } else if (scrollable && !pending_reveal->reveal.was_laid_out()) {
        const size_t offset = pending_reveal->reveal.target->key.source_offset;
        // Searched from the end for the last block that starts at or before the target: with
        // starts 0, 40 and 90, offset 60 gives block 1. Blocks without a span are passed over.
        for (size_t i = blocks.size(); i-- > 0;) {
          const markdown_ext::Span span = blocks[i].span();
          if (span && span->start <= offset) {
            block = i;
            break;
          }
        }
      }
      // A block already partly visible is not scrolled to, so the view does not jump.
      if (block && outside_viewport(list_state, *block)) scroll_to = block;
      if (std::optional<range_highlight::RevealRequest> request = pending_reveal->reveal.request())
        reveal = std::make_shared<const range_highlight::RevealRequest>(std::move(*request));
      // With a known target another frame is requested, so the time and attempt limits above are
      // tested again even if nothing else repaints. Without one the reveal ends here, while
      // `scroll_to` still takes effect below.
      if (pending_reveal->reveal.target) window.request_animation_frame();
      else pending_reveal.reset();
    }
  }

  // Built anew each frame: link definitions, footnotes and the source offset come from the parsed
  // content, the rest from the view's current fields, so a new style or hook needs no new parse.
  NodeContext render_cx;
  render_cx.link_definitions = content.context.link_definitions;
  render_cx.footnote_labels = content.context.footnote_labels;
  render_cx.style = style;
  render_cx.extensions = extensions;
  render_cx.source_offset = content.context.source_offset;
  render_cx.code_block_actions = code_block_actions;
  render_cx.code_highlighter = code_highlighter;
  render_cx.render_hook = render_hook;
  render_cx.image_source = image_source;
  render_cx.on_link_click = on_link_click;
  render_cx.fade_frame = std::move(fade_frame);
  render_cx.range_highlights = range_highlights;
  render_cx.reveal = std::move(reveal);
  render_cx.base_font_size = window_style.font_size.to_pixels(rem).value;

  zoda::Div root = zoda::div().flex().flex_col();
  root.style().size.width = zoda::relative(1.0f);
  if (!max_lines) root.style().size.height = zoda::relative(1.0f);
  // `content` still holds the last good document, which shows again once the error is reset.
  if (parse_error) {
    zoda::Div error = zoda::div().flex().flex_col();
    error.style().gap.height = zoda::DefiniteLength(zoda::rems(0.25f));
    (void)std::move(root).child(
        std::move(error).child(zoda::SharedString::from_static("Failed to parse content")).child(*parse_error));
  } else {
    (void)std::move(root).child(
        block_render::render_root(content.document, scrollable ? &list_state : nullptr, render_cx, window, app));
  }
  if (scroll_to) list_state.scroll_to_reveal_item(*scroll_to);
  return zoda::element::into_any_element(
      on_prepaint(std::move(root), [view = cx.weak_entity()](Bounds<Pixels> b, zoda::Window& w, zoda::App& a) {
        selection_adapter::prepaint_text_view(view, b, w, a);
      }));
}

}  // namespace dedo_rive::text::state
