// The records a field's token callbacks receive (the context a chip renderer gets, the click and
// hover events), what the state hands back for its caller to call once it has let go of the
// state, and the measured chip widths the state keeps between frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kit/base/input/base/inline_tokens.h"
#include "kit/base/input/base/token_presentation.h"
#include "kit/base/input/editor/display_map/text_wrapper.h"
#include "zoda/elements/interactivity.h"
#include "zoda/text_system/font.h"

namespace dedo_rive::input {

// What a chip renderer is given for one token.
struct InlineTokenContext {
  InlineToken token;
  ByteRange token_range;
  float line_height = 0;
  float available_width = 0;  // the widest the chip may be
  bool selected = false;      // the active selection overlaps the token
  bool disabled = false;
  bool readonly = false;

  ByteRange range() const { return token_range; }
};

struct InlineTokenClickEvent {
  zoda::Bounds<zoda::Pixels> bounds;  // the token's bounds in the window
  InlineToken token;
  ByteRange token_range;
  zoda::ClickEvent click;  // a mouse click with its modifiers, or a keyboard activation

  ByteRange range() const { return token_range; }
};

struct InlineTokenHoverEvent {
  InlineToken token;
  ByteRange token_range;
  zoda::Bounds<zoda::Pixels> bounds;
  ByteRange utf16_range;  // the token's range in UTF-16 code units of the text
  bool hovered = false;   // false: the pointer left the chip, or the chip went away

  ByteRange range() const { return token_range; }
};

// A callback to call with its event after the state's update has returned.
struct TokenClickCall {
  TokenClickHandler handler;
  InlineTokenClickEvent event;
  void operator()(zoda::Window& window, zoda::App& app) const { (*handler)(event, window, app); }
};
struct TokenHoverCall {
  TokenHoverHandler handler;
  InlineTokenHoverEvent event;
  void operator()(zoda::Window& window, zoda::App& app) const { (*handler)(event, window, app); }
};

// What chip widths were measured with; other inputs make every stored width invalid.
struct TokenMeasureKey {
  zoda::Font font;
  float font_size = 0;
  float available_width = 0;
  float line_height = 0;
  bool no_wrap = false;
  friend bool operator==(const TokenMeasureKey&, const TokenMeasureKey&) = default;
};

// One chip measured this frame.
struct MeasuredChip {
  InlineToken token;
  float width = 0;
};

struct InlineTokenHash {
  size_t operator()(const InlineToken& t) const {
    const std::hash<zoda::SharedString> h;
    return h(t.id) ^ (h(t.text) * 31) ^ (h(t.label) * 1'000'003);
  }
};

// The chip widths of a field and the inline metrics the wrapper was given from them.
struct TokenLayoutCache {
  std::unordered_map<InlineToken, float, InlineTokenHash> widths;
  InlineMetrics metrics;
  uint64_t text_revision = 0;  // the text version the metrics were built for
  std::optional<TokenMeasureKey> key;
  float widest_line_width = 0;  // without soft wrap: the widest line with chips, or the longest line
};

}  // namespace dedo_rive::input
