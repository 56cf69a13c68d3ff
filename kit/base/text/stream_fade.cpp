/*
 * Tracks which bytes of a growing document are still fading in. `record` runs once per content
 * change, compares the trailing text leaves of the old and new documents and stores the added
 * ranges with their start times in `leaves`. `frame` runs at each render, turns those ranges into
 * remaining fade strengths and removes the finished ones. `pending_append` must be set before
 * `record`, which uses it up; without it the change counts as a reset and stops all fades.
 */
#include "kit/base/text/stream_fade.h"

#include <algorithm>

#include "kit/base/motion/timing.h"
#include "kit/base/text/document.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::stream_fade {

// The comparison is by bytes, so it can stop inside a character: "é" and "è" share their first
// UTF-8 byte, and the step back turns that length 1 into 0.
size_t TextLeaf::common_prefix_len(const TextLeaf& new_leaf, const TextLeaf& old_leaf) {
  const std::string& a = new_leaf.text;
  const std::string& b = old_leaf.text;
  auto [end, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  auto len = static_cast<size_t>(end - a.begin());
  while (len > 0 && !zoda::utf8::is_char_boundary(a, len)) --len;
  return len;
}

// Containers are descended into and only their inner blocks give leaves. The key is the block's
// start in the source plus an ordinal, so a leaf is found again in the next document as long as
// the text before it is unchanged.
void text_leaves(const node::BlockNode& block, std::vector<KeyedLeaf>& out) {
  if (const node::Blocks* children = block.children()) {
    for (const node::BlockNode& child : *children) text_leaves(child, out);
    return;
  }
  std::optional<zoda::IndexRange> span = block.span();
  if (!span) return;
  if (const auto* paragraph = block.get<node::Paragraph>()) {
    out.push_back({{span->start, 0}, {TextLeaf::Kind::Paragraph, paragraph->text()}});
  } else if (const auto* heading = block.get<node::BlockNode::Heading>()) {
    out.push_back({{span->start, 0}, {TextLeaf::Kind::Paragraph, heading->paragraph.text()}});
  } else if (const auto* code = block.get<node::CodeBlock>()) {
    out.push_back({{span->start, 0}, {TextLeaf::Kind::Plain, std::string(code->code().view())}});
  } else if (const auto* table = block.get<node::Table>()) {
    // Cells count from 1 across the whole table: with two columns, the second row starts at 3.
    // Rows added at the end leave the earlier keys as they were.
    size_t ordinal = 0;
    for (const node::TableRow& row : table->rows) {
      for (const node::TableCell& cell : row.cells) {
        out.push_back({{span->start, ++ordinal}, {TextLeaf::Kind::Paragraph, cell.paragraph.text()}});
      }
    }
  }
}

namespace {

// The leaves of the trailing top-level blocks, last block first (each block's leaves in order),
// up to the first block with a source range that `stops` rejects.
template <class Stops>
std::vector<KeyedLeaf> trailing_leaves(const document::BlockList& blocks, Stops stops) {
  std::vector<KeyedLeaf> out;
  // Going backwards keeps the work to the changed tail, however long the document is.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    std::optional<zoda::IndexRange> span = it->span();
    if (span && stops(*span)) break;
    text_leaves(*it, out);
  }
  return out;
}

// Such a character is a unit of its own in `unit_starts`, and a word may start right after it
// without a space.
bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// Where the units of the addition [prefix, text end) start: a word or one CJK character, each
// with the whitespace after it; leading whitespace joins the first unit.
std::vector<size_t> unit_starts(std::string_view text, size_t prefix) {
  std::vector<size_t> starts{prefix};
  std::optional<char32_t> before;
  if (prefix > 0) before = zoda::utf8::decode_before(text, prefix).ch;
  bool seen_word = false;
  for (size_t i = prefix; i < text.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    bool space = zoda::utf8::is_white_space(d.ch);
    bool after_break = before && (zoda::utf8::is_white_space(*before) || is_cjk(*before));
    // For " foo bar中文" from 0 the starts are 0, 5, 8 and 11: the leading space stays with "foo",
    // "bar" follows a space, and each CJK character takes three bytes.
    if (!space && seen_word && i > starts.back() && (is_cjk(d.ch) || after_break)) starts.push_back(i);
    if (!space) seen_word = true;
    before = d.ch;
    i += d.len;
  }
  return starts;
}

}  // namespace

void StreamFadeTracker::set_motion(TextViewMotion next) {
  // Without a duration nothing can fade, so running fades and the marker go. With another positive
  // duration, running segments keep their start times and are measured against the new length.
  if (next.duration <= Duration{}) {
    leaves.clear();
    pending_append.reset();
  }
  motion = std::move(next);
}

void StreamFadeTracker::record(const document::ParsedDocument& old_document,
                               const document::ParsedDocument& new_document, Instant now) {
  // Taken out before any return, so a marker serves one content change at most.
  std::optional<size_t> append = std::exchange(pending_append, std::nullopt);
  if (motion.duration <= Duration{} || !append) {
    leaves.clear();
    return;
  }
  std::vector<KeyedLeaf> added =
      trailing_leaves(*new_document.blocks, [&](zoda::IndexRange span) { return span.end <= *append; });
  // No leaf changed, so the fades already running go on.
  if (added.empty()) return;
  size_t first_offset = added.front().first.source_offset;
  // The leaves come last block first, so the lowest offset need not be at the front.
  for (const KeyedLeaf& leaf : added) first_offset = std::min(first_offset, leaf.first.source_offset);
  std::vector<KeyedLeaf> previous =
      trailing_leaves(*old_document.blocks, [&](zoda::IndexRange span) { return span.end < first_offset; });

  for (const auto& [key, leaf] : added) {
    size_t length = leaf.text.size();
    auto old = std::find_if(previous.begin(), previous.end(), [&](const KeyedLeaf& o) { return o.first == key; });
    size_t prefix = old == previous.end() ? 0 : TextLeaf::common_prefix_len(leaf, old->second);

    auto entry = std::find_if(leaves.begin(), leaves.end(), [&](const auto& e) { return e.first == key; });
    if (entry == leaves.end()) entry = leaves.insert(leaves.end(), {key, {}});
    std::vector<FadeSegment>& segments = entry->second;
    // Text kept from before goes on with its old fade. With a segment from 10 to 20 and a common
    // prefix of 15, bytes 10 to 15 keep their start time and the rest starts anew below.
    for (FadeSegment& segment : segments) segment.range.end = std::min(segment.range.end, prefix);
    std::erase_if(segments, [](const FadeSegment& s) { return s.range.start >= s.range.end; });

    // The leaf only lost text or stayed the same, so there is nothing to add.
    if (prefix >= length) continue;
    if (motion.stagger <= Duration{}) {
      segments.push_back({{prefix, length}, now});
      continue;
    }
    std::vector<size_t> starts = unit_starts(leaf.text, prefix);
    // At least one, as the prefix is itself a start. With a stagger of 20 ms and a fade of 200 ms,
    // 11 units are staggered, the last by 200 ms, while 12 would need 220 ms and start together.
    size_t units = starts.size();
    // A stagger that would outlast one fade is dropped: the units then start together.
    bool staggered = units > 1 && motion.stagger.nanos * static_cast<int64_t>(units - 1) <= motion.duration.nanos;
    for (size_t k = 0; k < units; ++k) {
      // Each unit ends where the next starts and the last at the leaf's end, so the segments cover
      // the addition without gaps.
      size_t end = k + 1 < units ? starts[k + 1] : length;
      Duration delay = staggered ? Duration::nanoseconds(motion.stagger.nanos * static_cast<int64_t>(k)) : Duration{};
      segments.push_back({{starts[k], end}, now + delay});
    }
  }
  std::erase_if(leaves, [](const auto& e) { return e.second.empty(); });
}

std::shared_ptr<const StreamFadeFrame> StreamFadeTracker::frame(Instant now, bool reduce_motion) {
  if (leaves.empty()) return nullptr;
  // The fades are dropped, not hidden: they do not resume if reduced motion is turned off again.
  if (reduce_motion || motion.duration <= Duration{}) {
    leaves.clear();
    return nullptr;
  }
  motion::Timing timing;
  timing.duration = motion.duration;
  timing.easing = motion.easing;
  auto out = std::make_shared<StreamFadeFrame>();
  for (auto& [key, segments] : leaves) {
    LeafFades fades;
    // One pass both removes finished segments and collects the others for this frame.
    std::erase_if(segments, [&](const FadeSegment& segment) {
      // A staggered segment may start in the future; it counts as zero elapsed and so waits at the
      // beginning of its fade.
      Duration elapsed = now > segment.start ? now - segment.start : Duration{};
      motion::TimingSample sample = timing.sample(elapsed);
      if (sample.finished) return true;
      // The strength is what is left of the fade: a sample value of 0.25 gives 0.75. The clamp
      // holds it in range for an easing that overshoots.
      fades.emplace_back(segment.range, std::clamp(1.0f - sample.value, 0.0f, 1.0f));
      return false;
    });
    if (!fades.empty()) out->leaves.emplace_back(key, std::move(fades));
  }
  std::erase_if(leaves, [](const auto& e) { return e.second.empty(); });
  if (out->leaves.empty()) return nullptr;
  return out;
}

}  // namespace dedo_rive::text::stream_fade
