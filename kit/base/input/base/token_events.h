// What a field tells of its inline tokens: the context a custom chip renderer gets, and the click
// and hover events its callbacks get.
#pragma once

#include "kit/base/input/base/inline_tokens.h"
#include "kit/base/input/base/movement.h"
#include "zoda/base/geometry.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::input {

struct InlineTokenContext {
  InlineToken token;
  ByteRange range;
  float line_height = 0;
  float available_width = 0;  // the widest the chip may be
  bool selected = false;      // the active selection overlaps the token
  bool disabled = false;
  bool readonly = false;
};

struct InlineTokenClickEvent {
  zoda::Bounds<zoda::Pixels> bounds;  // the chip, in window coordinates
  InlineToken token;
  ByteRange range;
  zoda::ClickEvent click;  // a mouse click, or a keyboard activation with bounds
};

struct InlineTokenHoverEvent {
  InlineToken token;
  ByteRange range;
  zoda::Bounds<zoda::Pixels> bounds;
  ByteRange utf16_range;  // the same range in UTF-16 code units of the text
  bool hovered = false;   // false: the pointer left the chip, or the chip went away
};

}  // namespace dedo_rive::input
