/*
 * Feeds a document's options into a long-lived state each frame and draws that state inside a div.
 * Layout finds or creates the state, copies the options in, and builds the element tree. Prepaint
 * positions the tree and, for a clamped view, works out from the line spans gathered meanwhile
 * where the content must be cut. Paint applies that cut as a mask, reports a pending reveal and
 * registers the view for text selection. The phases must run in this order, because each one reads
 * what the previous one left in the layout and prepaint records.
 */
#include "kit/base/text/text_view.h"

#include <cmath>
#include <string>

#include "kit/base/global_state.h"
#include "kit/base/input/base/actions.h"
#include "kit/base/scrollbar/scrollbar.h"
#include "kit/base/text/view_stack.h"
#include "kit/base/theme/theme.h"
#include "zoda/app/app.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/binding.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::text_view {

using state::TextViewState;
using zoda::App;
using zoda::Context;
using zoda::Window;

namespace {

// The bindings as the view defines them, and the chord each is bound to on Linux, where the
// command key is Ctrl as it is in the text fields.
struct ViewBinding {
  const char* keystroke;
  const char* linux_keystroke;
  enum class Action : uint8_t { Copy, SelectAll } action;
};
constexpr ViewBinding kBindings[] = {
    {"cmd-c", "ctrl-c", ViewBinding::Action::Copy},
    {"cmd-a", "ctrl-a", ViewBinding::Action::SelectAll},
};
// Shared by the bindings made in `init` and the content div in `request_layout`; if the two
// strings differed, the chords would no longer reach the view's handlers.
constexpr const char* kKeyContext = "TextView";

// The height of `lines` whole lines of the view's text.
Pixels clamp_height(size_t lines, const zoda::StyleRefinement& refinement, const Window& window) {
  // Starts from the window's inherited text style and lays the view's own refinement over it, so a
  // caller's font size or line height changes the clamp too.
  zoda::TextStyle style = window.text_style();
  style.refine(refinement.text);
  const Pixels rem = window.rem_size();
  const Pixels line = style.line_height.to_pixels(style.font_size, rem);
  // Truncates the line height before multiplying: at 22.4 px, three lines give 66 px, not 67.2.
  return Pixels(std::trunc(line.value)) * float(lines);
}

bool same_callback(const auto& a, const auto& b) { return a == b; }

}  // namespace

// `id` is copied into `id_` first and moved into `id_text_` second. Members initialise in
// declaration order, so swapping the two declarations would leave `id_` built from a moved-from
// string.
TextView::TextView(zoda::SharedString id, zoda::SharedString text, bool is_html)
    : id_(id), id_text_(std::move(id)), text_(std::move(text)), is_html_(is_html) {}

TextView TextView::markdown(zoda::SharedString id, zoda::SharedString text) {
  return TextView(std::move(id), std::move(text), false);
}
TextView TextView::html(zoda::SharedString id, zoda::SharedString text) {
  return TextView(std::move(id), std::move(text), true);
}

// The setters work on a temporary and return a reference to that same object, so a finished chain
// has to be stored by value; a named view needs `std::move` to call them.
TextView&& TextView::style(TextViewStyle style) && {
  style_ = std::move(style);
  return std::move(*this);
}
TextView&& TextView::on_link_click(LinkClickFn callback) && {
  on_link_click_ = std::move(callback);
  return std::move(*this);
}
TextView&& TextView::image_source(state::ImageSourceFn callback) && {
  image_source_ = std::move(callback);
  return std::move(*this);
}

std::optional<Pixels> clip_line(const std::vector<state::LineSpan>& spans, Pixels bottom) {
  const float v = bottom.value;
  // `y` starts at the view's bottom and only moves up. Spans side by side may each be cut at a
  // different height, and the highest cut wins so that none of them shows part of a line.
  float y = v;
  for (const state::LineSpan& span : spans) {
    const float lh = span.line_height.value;
    // The negated comparison also rejects a NaN line height. A span must begin above the bottom
    // and reach more than 1 px below it, so rounding noise does not count as a cut.
    if (!(lh > 0) || !(span.top.value < v) || !(span.bottom.value > v + 1)) continue;
    // Rounds down to a whole number of lines from the span's top: top 0, line height 20 and bottom
    // 50 give 0 + 20 * 2 = 40.
    const float cut = span.top.value + lh * std::floor((v - span.top.value) / lh);
    if (cut < v - 1 && cut < y) y = cut;
  }
  std::optional<std::pair<float, float>> best;  // boundary, its span's line height
  for (const state::LineSpan& span : spans) {
    const float lh = span.line_height.value;
    // Without this check a zero line height would keep the loop below from ever advancing.
    if (!(lh > 0)) continue;
    auto consider = [&](float b) {
      if (b <= y + 1 && (!best || b > best->first)) best.emplace(b, lh);
    };
    for (float b = span.top.value + lh; b <= span.bottom.value + 1; b += lh) consider(b);
    consider(span.bottom.value);
  }
  // Drops a leftover strip shorter than a line, such as the gap between blocks. With spans 0-40
  // and 48-88, line height 20 and bottom 60, the first loop yields 48; the nearest line end is 40,
  // and 8 is less than 20, so the result is 40.
  if (best && y - best->first > 1 && y - best->first < best->second) y = best->first;
  if (y < v - 1) return Pixels(y);
  return std::nullopt;
}

std::pair<zoda::LayoutId, TextView::LayoutState> TextView::request_layout(const zoda::GlobalElementId*,
                                                                          const zoda::inspector::InspectorElementId*,
                                                                          Window& window, App& app) {
  // A state supplied by the caller is used as it is; otherwise the id's text plus "/state" is the
  // key that leads back to the same state on later frames.
  if (!state) {
    const bool is_html = is_html_;
    const std::string initial = text_ ? std::string(text_->view()) : std::string();
    state = window.use_keyed_state<TextViewState>(
        zoda::ElementId(zoda::SharedString(std::string(id_text_.view()) + "/state")), app,
        [&](Window&, Context<TextViewState>& cx) { return TextViewState(is_html, initial, cx); });
  }
  const zoda::Entity<TextViewState> entity = *state;
  // Scrolling overrides `max_lines`: a scrollable view is not clamped, whatever limit was set.
  const std::optional<size_t> clamp = scrollable ? std::nullopt : max_lines;

  std::shared_ptr<const TextViewStyle> next_style;
  {
    const TextViewStyle resolved = style_ ? *style_ : TextViewStyle::from_theme(theme::Theme::global(app));
    const TextViewState& current = entity.read(app);
    // A new style object is made only when the resolved style differs, so `next_style` doubles as
    // the change flag that triggers remeasuring below.
    if (!current.style || !(*current.style == resolved)) next_style = std::make_shared<const TextViewStyle>(resolved);
  }

  entity.update(app, [&](TextViewState& s, Context<TextViewState>& cx) {
    if (next_style || !same_callback(code_highlighter, s.code_highlighter)) {
      s.selection_frozen = true;
      s.runs_stale = true;
      // Every item is measured again, since either change can alter the text runs and with them
      // the item heights.
      s.list_state.remeasure_items({0, s.list_state.item_count()});
    }
    s.code_block_actions = code_block_actions;
    s.code_highlighter = code_highlighter;
    s.render_hook = render_hook;
    s.image_source = image_source_;
    s.on_link_click = on_link_click_;
    if (extensions && (!s.extensions || s.extensions->version != extensions->version)) {
      // Only Markdown is parsed again, and only when the parser side of the extensions differs;
      // otherwise a new version just replaces the stored pointer.
      const bool reparse = !s.is_html && (!s.extensions || !s.extensions->has_same_parser_configuration(*extensions));
      s.extensions = extensions;
      if (reparse) s.increment_update(s.text, false, cx);
    }
    if (motion) s.fade.set_motion(*motion);
    s.selectable = selectable;
    s.copy_as_markdown = copy_as_markdown;
    s.scrollable = scrollable;
    s.max_lines = clamp;
    if (next_style) s.style = next_style;
    if (text_) {
      // Compares buffer address and length, not bytes, which keeps an unchanged frame cheap. The
      // last test notices that the state's own text has changed length since, for example through
      // an append, and then sets the view's text again.
      const bool same = s.last_view_text && s.last_view_text->view().data() == text_->view().data() &&
                        s.last_view_text->size() == text_->size() && text_->size() == s.text.size();
      if (!same) {
        s.last_view_text = *text_;
        s.set_text(text_->view(), cx);
      }
    }
  });

  const TextViewState& s = entity.read(app);
  const uint64_t eid = entity.entity_id().as_u64();
  zoda::Div content = zoda::div();
  {
    zoda::StyleRefinement& st = content.style();
    if (scrollable) {
      st.size.width = zoda::relative(1.0f);
      st.size.height = zoda::relative(1.0f);
    }
    if (clamp) {
      st.max_size.height = zoda::Length(clamp_height(*clamp, refinement_, window));
      st.overflow.x = zoda::style::Overflow::Hidden;
      st.overflow.y = zoda::style::Overflow::Hidden;
    }
    st.position = zoda::style::Position::Relative;
    if (s.style) st.text.color = s.style->foreground;
    zoda::Interactivity& record = content.interactivity();
    record.key_context = zoda::KeyContext::try_from(kKeyContext);
    record.tracked_focus_handle = s.focus_handle;
    record.on_action<input::state::Copy>([](const input::state::Copy&, Window& w, App& a) {
      // With nothing copied the action travels on, so another handler can take it.
      if (!TextSelection::copy(w, a)) a.propagate();
    });
    record.on_action<input::state::SelectAll>(
        [weak = entity.downgrade()](const input::state::SelectAll&, Window&, App& a) {
          std::optional<zoda::Entity<TextViewState>> strong = weak.upgrade();
          if (!strong) return;  // entity released
          if (!strong->read(a).selectable) {
            a.propagate();
            return;
          }
          strong->update(a, [](TextViewState& v, Context<TextViewState>& cx) { v.select_all(cx); });
        });
  }
  auto identified = std::move(content)
                        .id(zoda::ElementId::named_integer(zoda::SharedString::from_static("text-view-scroll"), eid))
                        .child(zoda::element::into_any_element(zoda::Entity<TextViewState>(entity)));
  zoda::AnyElement tree = [&]() -> zoda::AnyElement {
    if (!scrollable) {
      // Applied last so that the caller's refinement wins over the values set above, the clamped
      // height included.
      identified.style().refine(refinement_);
      return zoda::element::into_any_element(std::move(identified));
    }
    // The content fills the outer div, while the scrollbar is its sibling and so does not move
    // with the scrolled text. The caller's refinement goes to the outer div here.
    identified.style().position = zoda::style::Position::Absolute;
    const zoda::Length zero(zoda::px(0));
    identified.style().inset = {zero, zero, zero, zero};
    zoda::Div outer = zoda::div();
    outer.style().position = zoda::style::Position::Relative;
    outer.style().size.width = zoda::relative(1.0f);
    outer.style().size.height = zoda::relative(1.0f);
    outer.style().refine(refinement_);
    return zoda::element::into_any_element(
        std::move(outer)
            .child(std::move(identified))
            .child(scrollbar::Scrollbar(scrollbar::scrollbar_handle(s.list_state))
                       .id(zoda::ElementId::named_integer(zoda::SharedString::from_static("text-view-scrollbar"), eid))));
  }();
  const zoda::LayoutId id = tree.request_layout(window, app);
  return {id, LayoutState{entity, std::move(tree), clamp}};
}

TextView::PrepaintState TextView::prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                           Bounds<Pixels> bounds, LayoutState& layout, Window& window, App& app) {
  const TextViewState& s0 = layout.state.read(app);
  std::shared_ptr<state::LineSpans> spans = s0.line_spans;
  PrepaintState out;
  if (layout.max_lines) {
    {
      // Spans from the previous frame are dropped first, as stale ones would give a wrong cut. The
      // lock ends before the child's prepaint, which would block if it took the same mutex on this
      // thread.
      std::lock_guard lock(spans->mutex);
      spans->spans.clear();
    }
    view_stack::TextViewScope scope(layout.state.any(), app);
    (void)layout.child.prepaint(window, app);
  } else {
    (void)layout.child.prepaint(window, app);
  }
  if (layout.max_lines) {
    std::vector<state::LineSpan> copied;
    {
      std::lock_guard lock(spans->mutex);
      copied = spans->spans;
    }
    const TextViewState& s = layout.state.read(app);
    const Pixels content_bottom = s.bounds.bottom();
    const Pixels view_bottom = bounds.bottom();
    // Allows 1 px of rounding: content ending at 100.6 in a view ending at 100 is not truncated.
    const bool truncated = content_bottom.value > view_bottom.value + 1;
    // Notifies only when the flag flips; doing so every frame would keep the view redrawing.
    if (truncated != s.truncated) {
      layout.state.update(app, [&](TextViewState& v, Context<TextViewState>& cx) {
        v.truncated = truncated;
        cx.notify();
      });
    }
    if (truncated && !copied.empty()) {
      if (std::optional<Pixels> y = clip_line(copied, view_bottom)) {
        out.clip = true;
        out.clip_bottom = *y;
      }
    }
  }
  out.hitbox = window.insert_hitbox(bounds, zoda::HitboxMode::PassThrough);
  // Read afresh, because the child's prepaint and the update above may have changed the state.
  const TextViewState& s = layout.state.read(app);
  if (s.selectable) out.touch_handles = s.selection_adapter.handle().prepaint_touch_handles(window, app);
  return out;
}

void TextView::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                     LayoutState& layout, PrepaintState& prepaint, Window& window, App& app) {
  const bool selectable = layout.state.read(app).selectable;
  // Comes before the child paints, while `register_` follows once painting is done.
  if (selectable) layout.state.read(app).selection_adapter.begin_frame();
  {
    view_stack::TextViewScope scope(layout.state.any(), app);
    std::optional<zoda::scene::ContentMask<Pixels>> mask;
    if (prepaint.clip) {
      Bounds<Pixels> cut = bounds;
      // Turns a window position into a height, never below zero: origin 10 and cut 50 give 40.
      cut.size.height = std::max(Pixels(0), prepaint.clip_bottom - bounds.origin.y);
      mask = zoda::scene::ContentMask<Pixels>{cut};
    }
    window.with_content_mask(mask, [&](Window& w) { layout.child.paint(w, app); });
  }

  // Checked by a plain read first, so frames without a reveal skip the update.
  if (layout.state.read(app).pending_reveal) {
    std::optional<Bounds<Pixels>> scroll;
    layout.state.update(app, [&](TextViewState& v, Context<TextViewState>&) {
      if (!v.pending_reveal) return;
      const range_highlight::RevealProgress progress = v.pending_reveal->reveal.progress();
      if (progress.kind == range_highlight::RevealProgress::Kind::Done) v.pending_reveal.reset();
      else if (progress.kind == range_highlight::RevealProgress::Kind::NeedsScroll) scroll = progress.target;
    });
    // Called after the update has ended, so the callback is free to update the state itself. The
    // reveal stays pending until its progress is `Done`, so a later paint checks it again.
    if (scroll && on_reveal) (**on_reveal)(*scroll, window, app);
  }

  if (selectable) {
    const TextViewState& s = layout.state.read(app);
    GlobalState& global = app.default_global<GlobalState>();
    // Taken from a counter shared by all views, after the child has painted, so a text view nested
    // in the child gets a lower number than this one.
    const uint64_t order = global.paint_order++;
    zoda::Point<Pixels> offset;
    // Stays at zero for a view that does not scroll.
    if (s.scrollable) offset = s.list_state.scroll_px_offset_for_scrollbar();
    s.selection_adapter.register_(prepaint.hitbox, s.bounds, order, s.scrollable, window, app, offset.x, offset.y);
    zoda::Hsla color = s.style ? s.style->selection : theme::Theme::global(app).tokens.colors.selection;
    // Selection colours may be translucent; the touch handles are drawn opaque.
    color.a = 1;
    s.selection_adapter.handle().paint_touch_handles(prepaint.touch_handles, color, window, app);
  }
}

void init(App& app) {
  std::vector<zoda::KeyBinding> bindings;
  for (const ViewBinding& b : kBindings) {
    if (b.action == ViewBinding::Action::Copy)
      bindings.push_back(zoda::KeyBinding::make(b.linux_keystroke, input::state::Copy{}, kKeyContext));
    else
      bindings.push_back(zoda::KeyBinding::make(b.linux_keystroke, input::state::SelectAll{}, kKeyContext));
  }
  app.bind_keys(std::move(bindings));
}

}  // namespace dedo_rive::text::text_view
