// Range highlights and the reveal of a text position, kept per text leaf and carried over a
// content change: a `LeafRemap` maps each old leaf to its new key and the length of its text
// that stayed the same, and whatever falls into changed text is dropped.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/text/stream_fade.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"

namespace dedo_rive::text::document {
class BlockList;
}

namespace dedo_rive::text::range_highlight {

using stream_fade::KeyedLeaf;
using stream_fade::TextLeafKey;
using zoda::IndexRange;

// The last cell of a table row (cells counted over the table from 1) and the largest source end
// of its cells' inline nodes, absent when none has a source position.
struct TableRowEnd {
  size_t table_start = 0;
  size_t last_cell = 0;
  std::optional<size_t> source_end;
  friend auto operator<=>(const TableRowEnd&, const TableRowEnd&) = default;
};

// Appends the row records of every table with a source range, looking into containers.
void table_row_source_ends(const document::BlockList& blocks, std::vector<TableRowEnd>& out);

struct LeafRemap {
  bool append = false;
  size_t append_start = 0;  // the old last block's source start, in append mode
  std::vector<KeyedLeaf> old_leaves;  // sorted by key
  std::vector<KeyedLeaf> new_leaves;  // sorted by key
  std::vector<TableRowEnd> row_ends;  // of the old document, in replace mode
  size_t old_len = 0;
  size_t new_len = 0;
  size_t prefix = 0;  // unchanged source bytes at the start
  size_t suffix = 0;  // unchanged source bytes at the end, never overlapping the prefix

  static LeafRemap create(const document::ParsedDocument& old_document, const document::ParsedDocument& new_document,
                          bool append);
  // The leaves of `blocks` sorted by key: all of them, or those of the trailing blocks that
  // start at or after `threshold`.
  static std::vector<KeyedLeaf> leaves_from(const document::BlockList& blocks, bool trailing_only, size_t threshold);

  // The new key of an old leaf and how many bytes of its text stayed the same; none when the
  // leaf lies in changed text or is gone.
  std::optional<std::pair<TextLeafKey, size_t>> leaf(TextLeafKey key) const;
};

using LeafHighlights = std::vector<std::pair<IndexRange, zoda::Hsla>>;

struct RangeHighlightFrame {
  std::vector<std::pair<TextLeafKey, LeafHighlights>> leaves;  // sorted by key

  // The ranges that survive the change, cut to their leaf's unchanged text; none when nothing does.
  std::optional<RangeHighlightFrame> remap(const LeafRemap& remap) const;
};

// What the pieces painting a revealed position report, shared by the reveal and its requests.
// UI thread only.
struct RevealReport {
  zoda::Bounds<zoda::Pixels> target;
  std::optional<bool> visible;  // absent until a piece reports
};

// Held by the one inline piece that paints the revealed byte.
struct RevealAt {
  std::shared_ptr<RevealReport> shared;
  size_t offset = 0;  // in the piece's text

  void report(zoda::Bounds<zoda::Pixels> target, bool visible) const;
};

struct RevealRequest {
  std::shared_ptr<RevealReport> shared;
  TextLeafKey key;
  size_t offset = 0;  // in the leaf's text

  // For the piece [start, end) of leaf `key` when it holds the revealed byte.
  std::optional<RevealAt> at(std::optional<TextLeafKey> key, size_t start, size_t end) const;
};

struct RevealTarget {
  TextLeafKey key;
  size_t offset = 0;
  friend bool operator==(const RevealTarget&, const RevealTarget&) = default;
};

struct RevealProgress {
  enum class Kind : uint8_t { Done, NeedsScroll, Pending };
  Kind kind = Kind::Pending;
  zoda::Bounds<zoda::Pixels> target;  // for `NeedsScroll`
};

struct PendingReveal {
  std::optional<RevealTarget> target;  // absent while unresolved
  std::shared_ptr<RevealReport> shared = std::make_shared<RevealReport>();
  size_t attempts = 0;  // needs-scroll answers so far

  // Forgets the last report; a request for a resolved target.
  std::optional<RevealRequest> request();
  bool was_laid_out() const;
  RevealProgress progress();
  // Kept under the moved key while its leaf maps and the offset lies in the unchanged text.
  std::optional<PendingReveal> remap(const LeafRemap& remap) &&;
};

}  // namespace dedo_rive::text::range_highlight
