// The fade-in of text appended to a text view: on each content update the leaves whose text grew
// get fade segments over the new bytes, word by word with staggered starts; on each paint the
// segments become fade amounts for that instant.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/motion/easing.h"
#include "kit/base/text/node.h"
#include "zoda/async/time.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::text::document {
struct ParsedDocument;
}

namespace dedo_rive::text::stream_fade {

using zoda::Duration;
using zoda::IndexRange;
using zoda::Instant;

struct TextViewMotion {
  motion::Easing easing;
  Duration duration;  // of one segment's fade; zero switches fading off
  Duration stagger;   // between the starts of consecutive units of one addition
};

// A leaf of text: the source start of its block, and 0 for paragraphs, headings and code blocks
// or the cell's number (from 1, over all rows) for a table.
struct TextLeafKey {
  size_t source_offset = 0;
  size_t ordinal = 0;
  friend auto operator<=>(const TextLeafKey&, const TextLeafKey&) = default;
};

// The text of one leaf: a paragraph's inline texts joined, or a code block's code.
struct TextLeaf {
  enum class Kind : uint8_t { Paragraph, Plain };
  Kind kind = Kind::Paragraph;
  std::string text;

  // The common byte prefix of the two texts, cut back to a character boundary of the new one.
  static size_t common_prefix_len(const TextLeaf& new_leaf, const TextLeaf& old_leaf);
  friend bool operator==(const TextLeaf&, const TextLeaf&) = default;
};

using KeyedLeaf = std::pair<TextLeafKey, TextLeaf>;

// Appends the leaves of `block` in document order; blocks without a source range and custom
// blocks give none.
void text_leaves(const node::BlockNode& block, std::vector<KeyedLeaf>& out);

struct FadeSegment {
  IndexRange range;  // in the leaf's text
  Instant start;
  friend bool operator==(const FadeSegment&, const FadeSegment&) = default;
};

using LeafFades = std::vector<std::pair<IndexRange, float>>;  // 1 invisible, 0 fully shown

// The fades of one paint; shared read-only with the renderers.
struct StreamFadeFrame {
  std::vector<std::pair<TextLeafKey, LeafFades>> leaves;
};

struct StreamFadeTracker {
  std::optional<size_t> pending_append;  // source offset of the latest append, taken by `record`
  std::vector<std::pair<TextLeafKey, std::vector<FadeSegment>>> leaves;
  TextViewMotion motion;

  // A zero duration drops every fade.
  void set_motion(TextViewMotion next);
  // After a content update: fades for the bytes the pending append added to the trailing
  // leaves; anything but an append cancels the running fades.
  void record(const document::ParsedDocument& old_document, const document::ParsedDocument& new_document, Instant now);
  // The fades at `now`, dropping finished segments; none when nothing fades or motion is reduced.
  std::shared_ptr<const StreamFadeFrame> frame(Instant now, bool reduce_motion);
};

}  // namespace dedo_rive::text::stream_fade
