// How a field presents its inline tokens: the owner's chip renderer, click and hover callbacks,
// and the bookkeeping the field keeps of its chips (where the last frame placed them, which one
// was last reported hovered and which still owe their un-hover). The records the callbacks
// receive are in token_events.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/input/base/inline_tokens.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}

namespace dedo_rive::input {

struct InlineTokenContext;
struct InlineTokenClickEvent;
struct InlineTokenHoverEvent;

using TokenRenderer = std::shared_ptr<const zoda::Callback<zoda::element::any_element::AnyElement(
    const InlineTokenContext&, zoda::Window&, zoda::App&) const>>;
using TokenClickHandler =
    std::shared_ptr<const zoda::Callback<void(const InlineTokenClickEvent&, zoda::Window&, zoda::App&) const>>;
using TokenHoverHandler =
    std::shared_ptr<const zoda::Callback<void(const InlineTokenHoverEvent&, zoda::Window&, zoda::App&) const>>;

struct InlineTokenPresentation {
  TokenRenderer renderer;  // none: the chip shows the token's label
  TokenClickHandler on_click;
  TokenHoverHandler on_hover;
  // Turns inline tokens off for the field: no chips, no token edits, no hover or activation.
  bool tokens_unsupported = false;

  // The chip's content for the context: the renderer's element, or a box holding the label.
  zoda::element::any_element::AnyElement render(const InlineTokenContext& context, zoda::Window& window,
                                                zoda::App& app) const;
};

// A hover reported to the owner that has not been answered by its un-hover yet.
struct HoverSnapshot {
  InlineToken token;
  ByteRange range;
  zoda::Bounds<zoda::Pixels> bounds;
  ByteRange utf16_range;
};

// The chips the last frame laid out: each token's start and its chip's bounds, sorted by start.
class TokenChipTable {
 public:
  struct Entry {
    size_t start = 0;
    zoda::Bounds<zoda::Pixels> bounds;
  };

  const zoda::Bounds<zoda::Pixels>* find(size_t start) const {
    auto it = std::ranges::lower_bound(entries_, start, {}, &Entry::start);
    return it != entries_.end() && it->start == start ? &it->bounds : nullptr;
  }
  bool contains(size_t start) const { return find(start) != nullptr; }
  bool empty() const { return entries_.empty(); }
  // Chips arrive in text order as the frame places them; one out of order is sorted in.
  void insert(size_t start, zoda::Bounds<zoda::Pixels> bounds) {
    auto it = std::ranges::lower_bound(entries_, start, {}, &Entry::start);
    if (it != entries_.end() && it->start == start)
      it->bounds = bounds;
    else
      entries_.insert(it, Entry{start, bounds});
  }
  // Empties the table and keeps its room for the next frame.
  void clear() { entries_.clear(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// What the frame hands to the state about its chips: the new table, an emptied one, or no change.
struct ChipTableUpdate {
  enum class Kind : uint8_t { Replace, Clear, Keep };
  Kind kind = Kind::Keep;
  TokenChipTable table;  // Replace only
};

// Defined in token_events.h.
struct TokenLayoutCache;
struct TokenClickCall;
struct TokenHoverCall;
struct TokenMeasureKey;
struct MeasuredChip;

}  // namespace dedo_rive::input
