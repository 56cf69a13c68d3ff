/*
 * Builds the elements shown in place of inline tokens and measures how wide each one is. Measuring
 * lays out bare chips, hands their widths to the state and then settles the chip table, while the
 * interactive chips carry listeners that find their token in the state by its start offset. The
 * state answers clicks and hovers with call objects instead of running handlers itself. Those
 * calls are run here after the read or update has ended, so a handler does not run in the middle
 * of a state update.
 */
#include "kit/base/input/base/token_element.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>
#include <utility>

#include "kit/base/input/base/state.h"
#include "kit/base/input/base/token_events.h"
#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/style/layout_engine.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

zoda::AnyElement InlineTokenPresentation::render(const InlineTokenContext& context, zoda::Window& window,
                                                 zoda::App& app) const {
  // Without a custom renderer the chip shows the token's label as plain text.
  if (renderer) return (*renderer)(context, window, app);
  return zoda::element::into_any_element(zoda::div().child(zoda::SharedString(context.token.label)));
}

namespace {

// A chip is one line high, at most as wide as the room it has, and clips what does not fit.
void set_chip_style(zoda::StyleRefinement& style, const InlineTokenContext& context) {
  style.display = zoda::style::Display::Flex;
  style.align_items = zoda::style::AlignItems::Center;
  style.size.height = zoda::Length(zoda::Pixels(context.line_height));
  style.max_size.width = zoda::Length(zoda::Pixels(context.available_width));
  style.overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
  style.mouse_cursor = zoda::style::CursorStyle::Default;
}

// The chip as measuring sees it: its style and content, without identity or listeners, which
// take no room and would only be thrown away.
zoda::AnyElement measured_chip(const InlineTokenPresentation& presentation, const InlineTokenContext& context,
                               zoda::Window& window, zoda::App& app) {
  zoda::Div chip = zoda::div();
  set_chip_style(chip.style(), context);
  return zoda::element::into_any_element(std::move(chip).child(presentation.render(context, window, app)));
}

}  // namespace

// The id nests the offset, the token's id, text and label, and the hover setting. If any of them
// changes, the chip becomes a new element: two tokens that follow one another at offset 5 with
// different labels do not share an identity.
zoda::ElementId token_element_id(size_t token_start, const InlineToken& token, bool hover_enabled) {
  zoda::ElementId id = zoda::ElementId::named_integer("inline-token", token_start);
  id = zoda::ElementId(std::move(id), token.id);
  id = zoda::ElementId(std::move(id), token.text);
  id = zoda::ElementId(std::move(id), token.label);
  return zoda::ElementId(std::move(id), hover_enabled ? "hover-enabled" : "hover-disabled");
}

template <class M>
zoda::AnyElement token_element(const zoda::Entity<InputBaseState<M>>& state, const InlineTokenContext& context,
                               zoda::Window& window, zoda::App& app) {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;
  const State& s = state.read(app);
  // The presentation is copied because s refers into the app, and render below receives that app
  // as mutable.
  const InlineTokenPresentation presentation = {s.token_presentation.renderer, s.token_presentation.on_click,
                                                s.token_presentation.on_hover, s.token_presentation.tokens_unsupported};
  const bool disabled = s.disabled;
  zoda::AnyElement content = presentation.render(context, window, app);

  const InlineToken& token = context.token;
  const size_t start = context.token_range.start;
  const bool hover_enabled = !disabled && presentation.on_hover != nullptr;
  zoda::ElementId id = token_element_id(start, token, hover_enabled);

  // The listeners hold a weak handle, so a chip does not keep the state alive; once the state is
  // gone they do nothing.
  zoda::WeakEntity<State> weak = state.downgrade();
  auto chip = zoda::div().id(std::move(id));
  set_chip_style(chip.style(), context);

  zoda::Interactivity& record = chip.interactivity();
  // The chip is announced as a button only when activating it can have an effect, that is with a
  // click handler and in an enabled field.
  if (!disabled && presentation.on_click) {
    record.role = zoda::accessibility::Role::Button;
    record.aria_mut().label = token.label;
    record.a11y_action_handlers.emplace_back(
        zoda::accessibility::node::A11yAction::Click,
        [weak, start](std::optional<std::string>, zoda::Window& w, zoda::App& a) {
          std::optional<zoda::Entity<State>> strong = weak.upgrade();
          if (!strong) return;
          std::optional<TokenClickCall> call = strong->read(a).activate_token_for_accessibility(start);
          if (call) (*call)(w, a);
        });
  }

  // A disabled field's chips swallow presses and keys: nothing reaches the text beneath.
  record.capture_any_mouse_down([disabled](const zoda::MouseDownEvent&, zoda::Window& w, zoda::App& a) {
    // Handled in the capture phase, ahead of listeners in the bubble phase, including the chip's
    // own ones below.
    if (!disabled) return;
    w.prevent_default();
    a.stop_propagation();
  });
  record.capture_any_mouse_up([disabled](const zoda::MouseUpEvent&, zoda::Window& w, zoda::App& a) {
    if (!disabled) return;
    w.prevent_default();
    a.stop_propagation();
  });
  record.capture_key_down([disabled](const zoda::KeyDownEvent&, zoda::Window&, zoda::App& a) {
    if (disabled) a.stop_propagation();
  });

  record.on_mouse_down(zoda::MouseButton::Left, [weak, start](const zoda::MouseDownEvent& e, zoda::Window& w,
                                                              zoda::App& a) {
    bool taken = false;
    (void)weak.update(a, [&](State& st, Cx& cx) {
      taken = st.on_token_mouse_down(start, e.click_count, e.modifiers, e.position, w, cx);
    });
    // The default is prevented only for a double click that selected the token; a single press
    // keeps its default handling.
    if (taken) w.prevent_default();
  });
  record.on_mouse_move([weak](const zoda::MouseMoveEvent& e, zoda::Window&, zoda::App& a) {
    (void)weak.update(a, [&](State& st, Cx&) { st.on_token_mouse_move(e.position); });
  });
  record.on_click([weak, start](const zoda::ClickEvent& e, zoda::Window& w, zoda::App& a) {
    // The call is carried out of the update in a local and run afterwards. It stays empty if the
    // state is gone or the release does not count as a click.
    std::optional<TokenClickCall> call;
    (void)weak.update(a, [&](State& st, Cx& cx) { call = st.resolve_token_click(start, e, w, cx); });
    if (call) (*call)(w, a);
  });
  // The token is captured with the offset, so this chip's exit ends its own hover even if another
  // token has come to start at the same place.
  record.on_hover([weak, start, token](bool hovered, zoda::Window& w, zoda::App& a) {
    std::optional<TokenHoverCall> call;
    (void)weak.update(a, [&](State& st, Cx&) {
      if (!hovered) {
        // An exit passes empty bounds, which are not used: the un-hover reports the bounds stored
        // at entry.
        call = st.token_hover(start, {}, false, &token);
        return;
      }
      // An entry is reported only when the chip table holds bounds for this start, since the event
      // has to carry them.
      if (const zoda::Bounds<zoda::Pixels>* bounds = st.token_chips.find(start))
        call = st.token_hover(start, *bounds, true, &token);
    });
    if (call) (*call)(w, a);
  });

  return zoda::element::into_any_element(std::move(chip).child(std::move(content)));
}

// Returns whether chips take part in this layout. The state's widths are updated before the hovers
// are settled, so handlers run against the new metrics.
template <class M>
bool measure_token_chips(const zoda::Entity<InputBaseState<M>>& state, const TokenMeasureKey& key, ByteRange visible,
                         zoda::Window& window, zoda::App& app) {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;
  const State& s = state.read(app);
  const bool laid_out = !s.masked && !s.mask_pattern.masks_input() && !s.token_presentation.tokens_unsupported &&
                        s.inline_tokens && !s.inline_tokens->empty();
  // With nothing to lay out, old widths must not go on shifting the text, and hovers reported
  // earlier still have to be ended; hence the reset and the cleared table.
  if (!laid_out) {
    state.update(app, [&](State& st, Cx& cx) { st.reset_inline_metrics(cx); });
    settle_token_chips(state, ChipTableUpdate{ChipTableUpdate::Kind::Clear, {}}, window, app);
    return false;
  }

  const std::span<const InlineTokenSpan> spans = s.inline_tokens->spans();
  const TokenLayoutCache* cache = s.token_layout_cache.get();
  // The cache counts only if it has the same key, the same text revision and a width for every
  // token. Otherwise every token is measured, visible or not.
  const bool valid = cache && cache->key == key && cache->text_revision == s.text_version &&
                     std::ranges::all_of(spans, [&](const InlineTokenSpan& t) { return cache->widths.contains(t.token); });
  auto first = spans.begin();
  auto last = spans.end();
  if (valid) {
    // With valid widths only the tokens around the visible range are measured again. For 10..20
    // and tokens at 2..10, 12..15, 20..24 and 25..28 that is the second and third: the first must
    // end after 10, and the run stops at a start beyond 20.
    first = std::ranges::upper_bound(spans, visible.start, {}, &InlineTokenSpan::end);
    last = std::find_if(first, spans.end(), [&](const InlineTokenSpan& t) { return t.start > visible.end; });
  }
  // The spans are copied: building a chip reads the state again.
  const std::vector<InlineTokenSpan> measured_spans(first, last);
  std::vector<MeasuredChip> measured;
  measured.reserve(measured_spans.size());
  const zoda::AvailableSize room{zoda::AvailableSpace::min_content(), zoda::AvailableSpace::min_content()};
  const InlineTokenPresentation& shown = s.token_presentation;
  const InlineTokenPresentation presentation{shown.renderer, shown.on_click, shown.on_hover, shown.tokens_unsupported};
  for (const InlineTokenSpan& span : measured_spans) {
    // The state is read afresh for each chip, because rendering the one before had the app in its
    // hands.
    const InlineTokenContext context = state.read(app).token_context(span, key.line_height, key.available_width);
    zoda::AnyElement chip = measured_chip(presentation, context, window, app);
    const float width = chip.layout_as_root(room, window, app).width.value;
    // A width lies between 1 and the room available: with 300 available, 0 becomes 1 and 420
    // becomes 300. The inner max keeps the upper limit from falling below 1, which std::clamp does
    // not allow.
    measured.push_back({span.token, std::clamp(width, 1.0f, std::max(key.available_width, 1.0f))});
  }
  state.update(app, [&](State& st, Cx& cx) { st.update_token_layout(measured, key, window, cx); });
  settle_token_chips(state, ChipTableUpdate{}, window, app);
  return true;
}

template <class M>
void settle_token_chips(const zoda::Entity<InputBaseState<M>>& state, ChipTableUpdate update, zoda::Window& window,
                        zoda::App& app) {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;
  // Each round takes one owed un-hover out of the state and runs it outside the update; the loop
  // ends when none is left.
  for (;;) {
    std::optional<TokenHoverCall> call =
        state.update(app, [&](State& st, Cx&) { return st.update_token_chips(std::exchange(update, {})); });
    if (!call) return;
    (*call)(window, app);
  }
}

// As the templates are defined in this file, each mode that uses chips has to be instantiated
// below, or its callers do not link.
#define DEDO_RIVE_TOKEN_CHIPS(M)                                                                                \
  template zoda::AnyElement token_element(const zoda::Entity<InputBaseState<M>>&, const InlineTokenContext&,   \
                                          zoda::Window&, zoda::App&);                                          \
  template bool measure_token_chips(const zoda::Entity<InputBaseState<M>>&, const TokenMeasureKey&, ByteRange, \
                                    zoda::Window&, zoda::App&);                                                \
  template void settle_token_chips(const zoda::Entity<InputBaseState<M>>&, ChipTableUpdate, zoda::Window&,     \
                                   zoda::App&);
DEDO_RIVE_TOKEN_CHIPS(InputMode)
DEDO_RIVE_TOKEN_CHIPS(TextareaMode)
DEDO_RIVE_TOKEN_CHIPS(EditorMode)
#undef DEDO_RIVE_TOKEN_CHIPS

}  // namespace dedo_rive::input
