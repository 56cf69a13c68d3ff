// The text state's side of its inline token chips: presses, clicks and hovers on a chip, the
// activation from the keyboard and from accessibility, the chip widths handed to the wrapper and
// the bookkeeping that answers every reported hover with exactly one un-hover. Included by
// state.cpp only.
#pragma once

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "kit/base/input/base/state.h"
#include "kit/base/input/base/token_events.h"
#include "kit/base/input/editor/display_map/display_map.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

// How far the pointer may wander from a press on a chip before the press is no click.
inline constexpr float kTokenPressSlop = 4.0f;

// Gates clicks and newly begun hovers. Its last test also guarantees that inline_tokens is not
// null, which token_activation and token_hover rely on when they dereference it.
template <class M>
bool InputBaseState<M>::token_interaction_on() const {
  return !disabled && !masked && !token_presentation.tokens_unsupported && !mask_pattern.masks_input() &&
         inline_tokens != nullptr;
}

template <class M>
InlineTokenContext InputBaseState<M>::token_context(const InlineTokenSpan& span, float line_height,
                                                    float available_width) const {
  // The selected flag is an overlap of half-open ranges. For a token at 5..9 a selection of 8..12
  // counts and one of 9..12 does not; a bare caret counts inside the token, as at 7, but not at 5
  // or 9.
  const Selection& active = selections.active();
  return InlineTokenContext{span.token,     span.range(), line_height, available_width,
                            active.start < span.end && span.start < active.end,
                            disabled,       read_only};
}

// Works from the last layout, so there are no bounds before the first one, nor when either end of
// the token has no laid-out point.
template <class M>
std::optional<zoda::Bounds<zoda::Pixels>> InputBaseState<M>::token_bounds(const InlineTokenSpan& span) const {
  if (!last_layout || !last_bounds) return std::nullopt;
  const CursorText t = cursor_text();
  const LaidOutPosition from = line_and_position_for_offset(t, to_display_offset(span.start));
  const LaidOutPosition to = line_and_position_for_offset(t, to_display_offset(span.end));
  if (!from.point || !to.point) return std::nullopt;
  const float x = last_bounds->origin.x.value + from.point->x.value;
  const float y = last_bounds->origin.y.value + from.point->y.value;
  // The height is the distance between the rows of both ends plus one line: with both ends on one
  // row and a line height of 20 it is 20.
  return zoda::Bounds<zoda::Pixels>{
      {zoda::Pixels(x), zoda::Pixels(y)},
      {zoda::Pixels(to.point->x.value - from.point->x.value),
       zoda::Pixels(to.point->y.value + last_layout->line_height.value - from.point->y.value)}};
}

// Looks the token up again by its start, so a token gone since the chip was built gives no call.
// The handler is returned rather than run, which lets the caller run it once its access to the
// state is over.
template <class M>
std::optional<TokenClickCall> InputBaseState<M>::token_activation(
    size_t token_start, zoda::Bounds<zoda::Pixels> bounds, const zoda::element::interactivity::ClickEvent& click) const {
  if (!token_interaction_on()) return std::nullopt;
  const InlineTokenSpan* span = inline_tokens->starting_at(token_start);
  if (!span || !token_presentation.on_click) return std::nullopt;
  return TokenClickCall{token_presentation.on_click, InlineTokenClickEvent{bounds, span->token, span->range(), click}};
}

// Two places hold hovers that were reported: hovered_token is the current one, hover_snapshots
// those replaced before their exit came. An identity, when given, keeps a chip's event from being
// taken for another token that now starts at the same offset.
template <class M>
std::optional<TokenHoverCall> InputBaseState<M>::token_hover(size_t token_start, zoda::Bounds<zoda::Pixels> bounds,
                                                             bool hovered, const InlineToken* identity) {
  if (!token_presentation.on_hover) return std::nullopt;
  const auto matches = [&](const HoverSnapshot& h) {
    return h.range.start == token_start && (!identity || h.token == *identity);
  };
  const auto unhover = [&](HoverSnapshot h) {
    return TokenHoverCall{token_presentation.on_hover,
                          InlineTokenHoverEvent{std::move(h.token), h.range, h.bounds, h.utf16_range, false}};
  };
  // An exit is answered before token_interaction_on is asked, so a hover reported earlier can
  // still end in a field disabled since. The record is removed as it is reported, so a second exit
  // finds nothing.
  if (!hovered) {
    if (hovered_token && matches(*hovered_token)) return unhover(*std::exchange(hovered_token, std::nullopt));
    auto it = std::ranges::find_if(hover_snapshots, matches);
    if (it == hover_snapshots.end()) return std::nullopt;
    HoverSnapshot owed = std::move(*it);
    hover_snapshots.erase(it);
    return unhover(std::move(owed));
  }

  if (!token_interaction_on()) return std::nullopt;
  const InlineTokenSpan* span = inline_tokens->starting_at(token_start);
  if (!span || (identity && span->token != *identity)) return std::nullopt;
  // A repeated entry on the same token and range reports nothing, which keeps entries and exits
  // paired.
  if (hovered_token && hovered_token->range == span->range() && hovered_token->token == span->token)
    return std::nullopt;
  const size_t len = text.len();
  // Offsets are clamped to the text's length before the conversion. Bytes and UTF-16 units differ
  // outside ASCII: after a lone "é" a token starts at byte 2 but at unit 1.
  const ByteRange units{text.offset_to_utf16(std::min(span->start, len)), text.offset_to_utf16(std::min(span->end, len))};
  HoverSnapshot now{span->token, span->range(), bounds, units};
  // The chip hovered before still owes its un-hover, which its own pointer exit or a later
  // layout reports.
  if (hovered_token) hover_snapshots.push_back(std::move(*hovered_token));
  // Stored as a copy, since the token in now is moved into the event just below.
  hovered_token = now;
  return TokenHoverCall{token_presentation.on_hover,
                        InlineTokenHoverEvent{std::move(now.token), now.range, bounds, units, true}};
}

// Returns at most one un-hover per call, the replaced hovers first and the current one last. The
// caller has to repeat it until it returns nothing, as settle_token_chips does.
template <class M>
std::optional<TokenHoverCall> InputBaseState<M>::reconcile_token_hover() {
  const bool live = token_interaction_on() && token_presentation.on_hover != nullptr;
  // A hover stands only while its chip is in the table and the same token still covers the same
  // range; a token that moved or was replaced counts as gone.
  const auto still_shown = [&](const HoverSnapshot& h) {
    if (!token_chips.contains(h.range.start) || !inline_tokens) return false;
    const InlineTokenSpan* span = inline_tokens->starting_at(h.range.start);
    return span && span->end == h.range.end && span->token == h.token;
  };
  const auto report = [&](HoverSnapshot h) -> std::optional<TokenHoverCall> {
    if (!token_presentation.on_hover) return std::nullopt;
    return TokenHoverCall{token_presentation.on_hover,
                          InlineTokenHoverEvent{std::move(h.token), h.range, h.bounds, h.utf16_range, false}};
  };
  if (!hover_snapshots.empty()) {
    // While hovers are on, only records whose chip has gone are taken, and the rest wait for the
    // pointer to leave. Once hovers are off, the first record is taken whatever its chip.
    auto it = live ? std::ranges::find_if(hover_snapshots, [&](const HoverSnapshot& h) { return !still_shown(h); })
                   : hover_snapshots.begin();
    if (it != hover_snapshots.end()) {
      HoverSnapshot owed = std::move(*it);
      hover_snapshots.erase(it);
      return report(std::move(owed));
    }
  }
  if (!hovered_token) return std::nullopt;
  if (live && !inline_tokens->empty() && still_shown(*hovered_token)) return std::nullopt;
  return report(*std::exchange(hovered_token, std::nullopt));
}

// Returns whether the press was used up, which is so only for a double click on an existing token.
// A single press is just remembered, since a click is settled on release.
template <class M>
bool InputBaseState<M>::on_token_mouse_down(size_t token_start, uint32_t click_count, zoda::Modifiers modifiers,
                                            PixelPoint position, zoda::Window& window, Context& cx) {
  // An earlier press is dropped first, so the second press of a double click, or one with shift or
  // alt, leaves no pending press behind.
  token_press.reset();
  if (click_count == 1) {
    if (!modifiers.shift && !modifiers.alt) record_token_press(token_start, position);
    return false;
  }
  if (click_count != 2 || !inline_tokens) return false;
  const InlineTokenSpan* span = inline_tokens->starting_at(token_start);
  if (!span) return false;
  // A double click selects the whole token, then focuses the field and starts the blink.
  set_selected_range(span->range(), window, cx);
  focus_handle.focus(window, cx.app());
  blink_cursor.update(cx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.start(bcx); });
  return true;
}

template <class M>
void InputBaseState<M>::on_token_mouse_move(PixelPoint position) {
  if (!token_press) return;
  const float dx = position.x.value - token_press->position.x.value;
  const float dy = position.y.value - token_press->position.y.value;
  // The distance is a straight line: 3 across and 3 down make about 4.24 and drop the press, 4
  // across alone keeps it. Coming back to the start does not restore a dropped press.
  if (std::hypot(dx, dy) > kTokenPressSlop) token_press.reset();
}

template <class M>
std::optional<TokenClickCall> InputBaseState<M>::resolve_token_click(
    size_t token_start, const zoda::element::interactivity::ClickEvent& click, zoda::Window& window, Context& cx) {
  // A keyboard click carries no modifiers: it counts as a plain release.
  const zoda::Modifiers modifiers = click.mouse() ? click.mouse()->up.modifiers : zoda::Modifiers{};
  // An alt release is no click on the token, and the pending press must go, or it would linger
  // after this release.
  if (click.mouse() && click.mouse()->up.modifiers.alt) {
    token_press.reset();
    return std::nullopt;
  }
  std::optional<TokenRelease> release = activate_token_on_release(token_start, modifiers, window, cx);
  if (!release || !release->bounds) return std::nullopt;
  return token_activation(release->span.start, *release->bounds, click);
}

// Applies only when the active selection covers one token exactly: for a token at 5..9 a selection
// of 5..9 activates it, 5..8 or 5..12 does not. The event is a made-up Enter click over the
// token's bounds.
template <class M>
std::optional<TokenClickCall> InputBaseState<M>::activate_selected_token() const {
  if (!inline_tokens || inline_tokens->empty()) return std::nullopt;
  const Selection& active = selections.active();
  const InlineTokenSpan* span = inline_tokens->starting_at(active.start);
  if (!span || span->end != active.end) return std::nullopt;
  const std::optional<zoda::Bounds<zoda::Pixels>> bounds = token_bounds(*span);
  if (!bounds) return std::nullopt;
  zoda::ClickEvent click{zoda::element::interactivity::KeyboardClick{zoda::element::interactivity::ClickKey::Enter, *bounds}};
  return token_activation(span->start, *bounds, click);
}

template <class M>
std::optional<TokenClickCall> InputBaseState<M>::activate_token_for_accessibility(size_t token_start) const {
  if (!inline_tokens) return std::nullopt;
  const InlineTokenSpan* span = inline_tokens->starting_at(token_start);
  if (!span) return std::nullopt;
  const std::optional<zoda::Bounds<zoda::Pixels>> bounds = token_bounds(*span);
  if (!bounds) return std::nullopt;
  // An activation without modifiers: a keyboard click over the token.
  zoda::ClickEvent click{zoda::element::interactivity::KeyboardClick{zoda::element::interactivity::ClickKey::Enter, *bounds}};
  return token_activation(token_start, *bounds, click);
}

template <class M>
void InputBaseState<M>::update_token_layout(std::span<const MeasuredChip> chips, const TokenMeasureKey& key,
                                            zoda::Window& window, Context& cx) {
  // The cache is taken out of the member and put back further down, and the member is null in
  // between. A return added before that point would lose the measured widths.
  std::shared_ptr<TokenLayoutCache> cache = std::move(token_layout_cache);
  if (!cache) cache = std::make_shared<TokenLayoutCache>();
  // Has to be worked out before the key and revision are overwritten below; afterwards the
  // comparison would always say fresh.
  bool stale = !cache->key || *cache->key != key || cache->text_revision != text_version;
  // Widths measured with another font, size, room or wrap setting say nothing of these chips.
  if (!cache->key || *cache->key != key) cache->widths.clear();
  for (const MeasuredChip& chip : chips) {
    auto [it, inserted] = cache->widths.try_emplace(chip.token, chip.width);
    if (inserted || it->second != chip.width) stale = true;
    it->second = chip.width;
  }
  cache->key = key;

  DisplayMap* map = display_map ? display_map->layout_map() : nullptr;
  if (stale) {
    std::span<const InlineTokenSpan> spans;
    if (inline_tokens) spans = inline_tokens->spans();
    std::unordered_set<InlineToken, InlineTokenHash> held;
    held.reserve(spans.size());
    for (const InlineTokenSpan& s : spans) held.insert(s.token);
    // Widths of tokens no longer in the text are dropped, so the cache does not grow with every
    // token ever shown.
    std::erase_if(cache->widths, [&](const auto& entry) { return !held.contains(entry.first); });
    std::vector<InlineMetric> metrics;
    metrics.reserve(spans.size());
    for (const InlineTokenSpan& s : spans) {
      auto it = cache->widths.find(s.token);
      // A token without a measured width gets no metric, rather than one with a guessed width.
      if (it != cache->widths.end()) metrics.push_back({s.start, s.end, zoda::Pixels(it->second)});
    }
    cache->metrics = InlineMetrics(std::move(metrics));
    cache->text_revision = text_version;
    cache->widest_line_width = 0;
    if (key.no_wrap) {
      std::vector<size_t> lines;
      // Without wrapping, a chip can make a shorter line the widest one, so each line with a token
      // is measured along with the wrapper's longest line. Sorting and removing duplicates
      // measures a line with several tokens just once.
      for (const InlineTokenSpan& s : spans) lines.push_back(text.offset_to_line(std::min(s.start, text.len())));
      if (map) lines.push_back(map->wrapper().lines().summary().longest_line);
      std::ranges::sort(lines);
      lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
      const zoda::TextStyle style = window.text_style();
      const zoda::Pixels size = style.font_size.to_pixels(window.rem_size());
      const auto width_of = [&](size_t from, size_t to) {
        if (to <= from) return 0.0f;
        const std::string piece = text.text_in({from, to});
        zoda::TextRun run{piece.size(), style.font(), style.color, {}, {}, {}};
        return window.text_system()
            .shape_line(zoda::SharedString(piece), size, std::span<const zoda::TextRun>(&run, 1))
            .layout->width.value;
      };
      for (size_t line : lines) {
        if (line >= text.line_count()) continue;
        const size_t line_end = text.line_end_offset(line);
        size_t at = text.line_start_offset(line);
        float width = 0;
        // The binary search needs the spans sorted by start; it finds the first token at or after
        // the line's start.
        auto first = std::ranges::lower_bound(spans, at, {}, &InlineTokenSpan::start);
        for (auto s = first; s != spans.end() && s->start < line_end; ++s) {
          // The width adds up the text between tokens and the chips in place of the tokens' own
          // text. Text of 30, a chip of 50 and text of 20 make 100.
          width += width_of(at, s->start);
          auto w = cache->widths.find(s->token);
          width += w != cache->widths.end() ? w->second : 0.0f;
          at = std::max(at, s->end);
        }
        width += width_of(at, line_end);
        cache->widest_line_width = std::max(cache->widest_line_width, width);
      }
    }
  }
  // A copy goes to the wrapper, so the cache keeps its metrics for later calls in which nothing is
  // stale.
  InlineMetrics metrics = cache->metrics;
  token_layout_cache = std::move(cache);

  if (!map) return;
  // The order counts: the wrapper needs the chip widths before the folds are synced, and the row
  // count for auto-grow is taken after both.
  map->wrapper().set_inline_metrics(std::move(metrics), cx.app());
  map->sync_folds();
  if (const AutoGrowRows* grow = layout_mode.auto_grow()) {
    const uint32_t before = grow->rows;
    layout_mode.update_auto_grow(wrap_row_count());
    // Both counts are raised to at least 1, so going from 0 rows to 1 causes no notification,
    // while 1 to 2 does.
    if (std::max<uint32_t>(before, 1) != std::max<uint32_t>(layout_mode.auto_grow()->rows, 1)) cx.notify();
  }
}

// The table is changed before the hovers are reconciled, because still_shown looks chips up in it.
// A returned call means there may be more, so the caller asks again.
template <class M>
std::optional<TokenHoverCall> InputBaseState<M>::update_token_chips(ChipTableUpdate update) {
  switch (update.kind) {
    case ChipTableUpdate::Kind::Replace: token_chips = std::move(update.table); break;
    case ChipTableUpdate::Kind::Clear: token_chips.clear(); break;
    case ChipTableUpdate::Kind::Keep: break;
  }
  return reconcile_token_hover();
}

}  // namespace dedo_rive::input
