/*
 * Carries highlights and a pending reveal over a document change by comparing the old and new
 * source, then the text of the matching leaves. LeafRemap::create measures the unchanged ends of
 * the source and collects sorted leaf lists; leaf() answers for one key, and both remap methods
 * build on that answer. A reveal is a round trip through one shared report: request() empties it,
 * at() picks the piece holding the byte, report() fills it and progress() reads it.
 */
#include "kit/base/text/range_highlight.h"

#include <algorithm>
#include <limits>

#include "kit/base/text/document.h"

namespace dedo_rive::text::range_highlight {

namespace {

bool key_less(const KeyedLeaf& a, const KeyedLeaf& b) { return a.first < b.first; }

// Binary search, so `leaves` must be sorted by key. The pointer refers into the vector and is good
// only while that stays unchanged.
const stream_fade::TextLeaf* find_leaf(const std::vector<KeyedLeaf>& leaves, TextLeafKey key) {
  auto it = std::lower_bound(leaves.begin(), leaves.end(), key,
                             [](const KeyedLeaf& leaf, TextLeafKey k) { return leaf.first < k; });
  return it != leaves.end() && it->first == key ? &it->second : nullptr;
}

std::optional<size_t> row_source_end(const node::TableRow& row) {
  std::optional<size_t> end;
  for (const node::TableCell& cell : row.cells) {
    for (const node::InlineNode& inline_node : cell.paragraph.nodes) {
      for (const node::SourceSegment& segment : inline_node.segments) {
        // The first segment makes the result present even if its end is 0, so an absent result
        // means the row has no segment.
        end = std::max(end.value_or(0), segment.source_end);
      }
    }
  }
  return end;
}

void block_row_source_ends(const node::BlockNode& block, std::vector<TableRowEnd>& out) {
  if (const node::Blocks* children = block.children()) {
    for (const node::BlockNode& child : *children) block_row_source_ends(child, out);
    return;
  }
  const auto* table = block.get<node::Table>();
  if (!table || !table->span) return;
  size_t cells = 0;
  for (const node::TableRow& row : table->rows) {
    // The count runs on across rows: three rows of three cells are recorded with last cells 3, 6
    // and 9.
    cells += row.cells.size();
    out.push_back({table->span->start, cells, row_source_end(row)});
  }
}

}  // namespace

void table_row_source_ends(const document::BlockList& blocks, std::vector<TableRowEnd>& out) {
  for (const node::BlockNode& block : blocks) block_row_source_ends(block, out);
}

std::vector<KeyedLeaf> LeafRemap::leaves_from(const document::BlockList& blocks, bool trailing_only, size_t threshold) {
  std::vector<KeyedLeaf> out;
  if (trailing_only) {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      std::optional<zoda::IndexRange> span = it->span();
      // Walking from the back, the first block before the threshold, or one without a span, ends
      // the walk, so the cost follows the tail and not the whole document.
      if (!span || span->start < threshold) break;
      stream_fade::text_leaves(*it, out);
    }
  } else {
    for (const node::BlockNode& block : blocks) stream_fade::text_leaves(block, out);
  }
  // find_leaf needs this order, and the backward walk above visits the blocks last to first.
  std::stable_sort(out.begin(), out.end(), key_less);
  return out;
}

LeafRemap LeafRemap::create(const document::ParsedDocument& old_document, const document::ParsedDocument& new_document,
                            bool append) {
  LeafRemap out;
  out.append = append;
  std::string_view before = old_document.source.view();
  std::string_view after = new_document.source.view();
  out.old_len = before.size();
  out.new_len = after.size();
  if (append) {
    const document::BlockList& blocks = *old_document.blocks;
    std::optional<zoda::IndexRange> last = blocks.empty() ? std::nullopt : blocks.back().span();
    // Without a last block or its span, the start falls back to the old length, so leaf() passes
    // every key below that through unchanged.
    out.append_start = last ? last->start : out.old_len;
    out.prefix = out.old_len;
    out.old_leaves = leaves_from(*old_document.blocks, true, out.append_start);
    out.new_leaves = leaves_from(*new_document.blocks, true, out.append_start);
    return out;
  }
  size_t shorter = std::min(before.size(), after.size());
  // The scan is bounded by the shorter text because this form of std::mismatch does not check the
  // end of the second range.
  auto [diff, other] = std::mismatch(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(shorter), after.begin());
  out.prefix = static_cast<size_t>(diff - before.begin());
  if (out.prefix < shorter) {
    size_t suffix = 0;
    while (suffix < shorter && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    out.suffix = suffix;
    // The suffix scan can run into the prefix. From "aab" to "aaab" the prefix is 2 and the suffix
    // 3, so the prefix is cut to min(2, 3 - 3) = 0.
    out.prefix = std::min(out.prefix, shorter - suffix);
  }
  table_row_source_ends(*old_document.blocks, out.row_ends);
  // Sorted by table start and then by last cell, so the first match in leaf() is the row that
  // holds the cell.
  std::sort(out.row_ends.begin(), out.row_ends.end());
  out.old_leaves = leaves_from(*old_document.blocks, false, 0);
  out.new_leaves = leaves_from(*new_document.blocks, false, 0);
  return out;
}

std::optional<std::pair<TextLeafKey, size_t>> LeafRemap::leaf(TextLeafKey key) const {
  // The maximum length stands for "all of the text"; callers take the minimum with their own range
  // end.
  if (append && key.source_offset < append_start) return std::pair{key, std::numeric_limits<size_t>::max()};
  TextLeafKey moved = key;
  if (key.source_offset >= prefix) {
    if (key.source_offset < old_len - suffix) return std::nullopt;  // in the changed text
    // With lengths 10 and 13, prefix 4 and suffix 3, offset 5 is dropped since 5 < 7, while offset
    // 8 moves to 8 + 13 - 10 = 11.
    moved.source_offset = key.source_offset + new_len - old_len;
  }
  const stream_fade::TextLeaf* old_leaf = find_leaf(old_leaves, key);
  if (!old_leaf) return std::nullopt;
  if (key.ordinal != 0 && !append && key.source_offset < prefix) {
    // A cell of a table that starts in the unchanged text: only rows that end there stay.
    auto row = std::find_if(row_ends.begin(), row_ends.end(), [&](const TableRowEnd& r) {
      return r.table_start == key.source_offset && r.last_cell >= key.ordinal;
    });
    // A cell without a row record or a source position is dropped as well. A row ending exactly at
    // the prefix is kept.
    if (row == row_ends.end() || !row->source_end || *row->source_end > prefix) return std::nullopt;
  }
  const stream_fade::TextLeaf* new_leaf = find_leaf(new_leaves, moved);
  if (!new_leaf) return std::nullopt;
  return std::pair{moved, stream_fade::TextLeaf::common_prefix_len(*new_leaf, *old_leaf)};
}

std::optional<RangeHighlightFrame> RangeHighlightFrame::remap(const LeafRemap& remap) const {
  RangeHighlightFrame out;
  for (const auto& [key, ranges] : leaves) {
    std::optional<std::pair<TextLeafKey, size_t>> mapped = remap.leaf(key);
    if (!mapped) continue;
    LeafHighlights kept;
    for (const auto& [range, color] : ranges) {
      // With 6 unchanged bytes, range 2..9 becomes 2..6 and a range starting at 6 is dropped.
      if (range.start < mapped->second) kept.emplace_back(IndexRange{range.start, std::min(range.end, mapped->second)}, color);
    }
    if (!kept.empty()) out.leaves.emplace_back(mapped->first, std::move(kept));
  }
  if (out.leaves.empty()) return std::nullopt;
  std::stable_sort(out.leaves.begin(), out.leaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// Writes through the shared pointer, so the method can be const; a later report replaces an
// earlier one.
void RevealAt::report(zoda::Bounds<zoda::Pixels> target, bool visible) const {
  shared->target = target;
  shared->visible = visible;
}

std::optional<RevealAt> RevealRequest::at(std::optional<TextLeafKey> piece_key, size_t start, size_t end) const {
  // The end is exclusive, so a byte on the border of two pieces belongs to the later one. Byte 12
  // in piece 10..20 gives offset 2.
  if (!piece_key || *piece_key != key || offset < start || offset >= end) return std::nullopt;
  return RevealAt{shared, offset - start};
}

std::optional<RevealRequest> PendingReveal::request() {
  // Reset before the target check, so a stale report cannot answer for the coming layout.
  shared->visible.reset();
  if (!target) return std::nullopt;
  return RevealRequest{shared, target->key, target->offset};
}

bool PendingReveal::was_laid_out() const { return shared->visible.has_value(); }

RevealProgress PendingReveal::progress() {
  if (!shared->visible) return {};
  if (*shared->visible) return {RevealProgress::Kind::Done, {}};
  // Each call that finds the target out of view counts as an attempt, even when no new report came
  // in between.
  ++attempts;
  return {RevealProgress::Kind::NeedsScroll, shared->target};
}

std::optional<PendingReveal> PendingReveal::remap(const LeafRemap& remap) && {
  if (!target) return std::nullopt;
  std::optional<std::pair<TextLeafKey, size_t>> mapped = remap.leaf(target->key);
  // Checked before anything is changed, so a failed remap leaves this object as it was. On success
  // the same shared report moves along.
  if (!mapped || target->offset >= mapped->second) return std::nullopt;
  target->key = mapped->first;
  return std::move(*this);
}

}  // namespace dedo_rive::text::range_highlight
