// Shared state and helpers of the layout algorithms. Axes are indexed 0 (horizontal, width) and
// 1 (vertical, height) so that every algorithm is written once for both.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "zoda_layout/layout.h"

namespace zoda_layout::detail {

inline constexpr float kNone = std::numeric_limits<float>::quiet_NaN();  // "not known"
inline constexpr float kMaxContent = std::numeric_limits<float>::infinity();
inline constexpr float kMinContent = -std::numeric_limits<float>::infinity();
// Every length is kept within this magnitude, so sums over any tree stay finite.
inline constexpr float kLimit = 1e9f;
// Nodes deeper than this below the computed root are laid out as empty boxes: bounded stack.
inline constexpr int kMaxDepth = 256;
inline constexpr uint32_t kNoParent = 0xffffffffu;
// Which inputs a node's own style reads; inputs it ignores stay out of its cache keys, so
// that a subtree answers from its caches however its ancestors were asked.
inline constexpr uint8_t kUsesParentWidth = 1, kUsesParentHeight = 2, kSizedWidth = 4, kSizedHeight = 8;
inline constexpr float kNoRoom[2] = {0, 0};
inline constexpr float kNoAlign[2] = {0, 0};

inline bool has(float v) { return v == v; }
inline bool definite(float avail) { return std::isfinite(avail); }
inline float clamp_limit(float v) { return v != v ? 0.0f : std::fmin(std::fmax(v, -kLimit), kLimit); }
inline float max0(float v) { return v > 0 ? v : 0; }
// Clamps by optional minimum and maximum; the minimum wins over the maximum, as in CSS.
inline float clamp_opt(float v, float lo, float hi) {
  if (has(hi) && v > hi) v = hi;
  if (has(lo) && v < lo) v = lo;
  return v;
}
inline float opt_or(float v, float fallback) { return has(v) ? v : fallback; }

// A length against a reference size; NaN for auto and for percentages of an unknown size.
inline float resolve(Length l, float base) {
  switch (l.kind) {
    case Length::Kind::Points: return l.value;
    case Length::Kind::Percent: return has(base) ? clamp_limit(l.value * base) : kNone;
    case Length::Kind::Auto: return kNone;
  }
  return kNone;
}
// Same, with auto and unresolvable percentages as zero (padding, border, gaps).
inline float resolve0(Length l, float base) { return opt_or(resolve(l, base), 0.0f); }

// Adjoining vertical margins: the largest positive plus the most negative.
struct MarginSet {
  float pos = 0;
  float neg = 0;
  void add(float m) {
    if (m > pos) pos = m;
    if (m < neg) neg = m;
  }
  void add(const MarginSet& o) {
    add(o.pos);
    add(o.neg);
  }
  float value() const { return pos + neg; }
};

struct Input {
  float known[2] = {kNone, kNone};   // border-box sizes already fixed by the parent
  float parent[2] = {kNone, kNone};  // percentage bases (the containing block's content box)
  float avail[2] = {kMaxContent, kMaxContent};  // for the border box; +inf max-, -inf min-content
  bool perform = false;         // place the children and write their layouts
  uint8_t content_sizing = 0;   // bit 1 << axis: ignore the node's own size, min and max there
  bool block_flow = false;      // a block box in a block container: margins may collapse through it
  bool need_baseline = false;
  uint8_t indefinite = 0;       // bit 1 << axis: the known size there is no percentage base
};

struct Output {
  float size[2] = {0, 0};
  float content[2] = {0, 0};
  float baseline = kNone;  // first baseline from the border-box top
  MarginSet top_escape;     // margins of descendants that collapse through the top (block flow)
  MarginSet bottom_escape;
  bool collapses_through = false;
};

// The box of a node resolved against its containing block.
struct Box {
  float padding[4] = {0, 0, 0, 0};  // top, right, bottom, left
  float border[4] = {0, 0, 0, 0};
  float gutter[2] = {0, 0};         // scrollbar room: [0] right (vertical bar), [1] bottom
  float pb[2] = {0, 0};             // padding + border + gutter per axis
  float size[2] = {kNone, kNone};
  float min[2] = {kNone, kNone};
  float max[2] = {kNone, kNone};
  float ratio = kNone;
  float margin[4] = {0, 0, 0, 0};  // auto as zero; percentages of the containing width
  bool margin_auto[4] = {false, false, false, false};
  float start(int axis) const { return axis == 0 ? padding[3] + border[3] : padding[0] + border[0]; }
};

struct CacheKey {
  float known[2], parent[2], avail[2];
  uint32_t flags;
  bool operator==(const CacheKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
struct CacheEntry {
  CacheKey key;
  Output out;
};
// Measurements of one node; only nodes that are measured get a block, so that a frame's fresh
// tree touches as little memory as it can.
struct SlotBlock {
  static constexpr int kSlots = 4;
  CacheEntry entries[kSlots];
};
struct Cache {
  CacheEntry final_entry;  // the inputs of the last placement of the children, and its result
  uint32_t block = kNoParent;  // into the slot blocks, or none yet
  bool has_final = false;
  uint8_t used = 0;
  uint8_t next = 0;
  void invalidate() {
    has_final = false;
    used = 0;
  }
};

// Scratch memory for the algorithms, used as a stack: what a container takes is given back
// when it returns, so a layout allocates nothing once the chunks have grown.
class Scratch {
 public:
  struct Mark {
    size_t chunk, used;
  };
  Mark mark() const { return {chunk_, used_}; }
  void release(Mark m) {
    chunk_ = m.chunk;
    used_ = m.used;
  }
  void* take(size_t bytes) {
    bytes = (bytes + 15) & ~size_t(15);
    if (chunk_ < chunks_.size() && used_ + bytes > sizes_[chunk_]) {
      chunk_++;
      used_ = 0;
    }
    while (chunk_ < chunks_.size() && bytes > sizes_[chunk_]) chunk_++;  // too small for this one
    if (chunk_ == chunks_.size()) {
      size_t size = bytes > kChunk ? bytes : kChunk;
      chunks_.emplace_back(new unsigned char[size]);
      sizes_.push_back(size);
      used_ = 0;
    }
    void* p = chunks_[chunk_].get() + used_;
    used_ += bytes;
    return p;
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  std::vector<size_t> sizes_;
  size_t chunk_ = 0, used_ = 0;
};

// A fixed-capacity array in scratch memory, given back when it goes out of scope. Its elements
// are never destroyed, so they must not need to be.
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  ScratchArray(Scratch& s, size_t capacity)
      : scratch_(s), mark_(s.mark()), data_(new (s.take(sizeof(T) * (capacity ? capacity : 1))) T[capacity ? capacity : 1]) {}
  ~ScratchArray() { scratch_.release(mark_); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  T& add() { return data_[count_++]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T& front() { return data_[0]; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  Scratch& scratch_;
  Scratch::Mark mark_;
  T* data_;
  size_t count_ = 0;
};

// A style given to a new node, with what was made of it.
struct KnownStyle {
  bool valid = false;
  uint32_t serial = 0;  // changes whenever the entry takes another style
  Style given;
  Style sanitised;
  uint8_t uses = 0;
  Box box;
  // Where the current tree holds the sanitised style, when `tree` is the current tree's number.
  uint32_t shared = 0;
  uint64_t tree = 0;
};

// The styles given last: a tree repeats a few styles over and over (each kind of container,
// panel and handle has its own), though seldom twice in a row, so a caller that names one (see
// `Engine::StyleName`) has it checked and resolved once while it stays among these. The oldest
// makes room for a new one.
struct KnownStyles {
  static constexpr size_t kCount = 8;
  KnownStyle entries[kCount];
  size_t last = 0;    // the entry of the style given last
  size_t oldest = 0;  // the entry a new style replaces
  uint32_t next_serial = 1;
};

// The nodes' styles. A tree has few distinct styles, shared by many nodes: each node names one
// of the tree's, so that making a node copies no style and the layout reads a few hot ones.
class NodeStyles {
 public:
  const Style& operator[](uint32_t node) const { return shared_[of_node_[node]]; }
  // A style of the tree, for nodes to name.
  uint32_t share(const Style& style) {
    shared_.push_back(style);
    return uint32_t(shared_.size() - 1);
  }
  void add_node(uint32_t shared) { of_node_.push_back(shared); }
  // The node's style, apart from the nodes it shared one with.
  void set(uint32_t node, const Style& style) { of_node_[node] = share(style); }
  void clear() {
    of_node_.clear();
    shared_.clear();
  }

 private:
  std::vector<uint32_t> of_node_;
  std::vector<Style> shared_;
};

struct NodeRec {
  uint32_t parent = kNoParent;
  uint32_t first_child = 0;
  uint32_t child_count = 0;
  bool measured = false;
  bool dirty = true;
  uint8_t uses = 0;  // what of its inputs the node's own style reads: see kUses*
  void* context = nullptr;
};

}  // namespace zoda_layout::detail

namespace zoda_layout {

struct Engine::Impl {
  uint32_t epoch = 1;
  uint64_t tree = 1;  // counts the trees, as clear() begins each
  std::vector<detail::NodeRec> nodes;
  detail::NodeStyles styles;
  std::vector<uint32_t> child_index;  // children of every node, each node's run contiguous
  std::vector<NodeId> child_ids;      // the same as ids, for children()
  std::vector<Layout> layouts;
  // Each node's box as its own style fixes it, for nodes without percentages (most): resolved
  // once at creation instead of at every visit.
  std::vector<detail::Box> boxes;
  std::vector<detail::Cache> caches;  // grows with the nodes, never shrinks
  std::vector<detail::SlotBlock> slot_blocks;
  MeasureFunction measure;
  Stats stats;
  detail::Scratch scratch;
  int depth = 0;
  detail::KnownStyles known_styles;

  NodeId id_of(uint32_t index) const { return NodeId{(uint64_t(epoch) << 32) | index}; }
  uint32_t index_of(NodeId id) const;  // fatal when not a node of the tree
  std::span<const uint32_t> kids(uint32_t n) const {
    return {child_index.data() + nodes[n].first_child, nodes[n].child_count};
  }

  detail::Output compute(uint32_t n, const detail::Input& in);
  detail::Output run(uint32_t n, const detail::Input& in);
  void hide(uint32_t n);  // display: none: the node and its subtree get empty layouts
  // Whether a child takes part in its container's flow: not absolutely positioned, not
  // display: none (which, when placing, leaves it an empty box).
  bool in_flow(uint32_t c, bool perform) {
    if (styles[c].display == Display::None) {
      if (perform) hide(c);
      return false;
    }
    return styles[c].position != Position::Absolute;
  }
  void set_layout(uint32_t n, float x, float y, const detail::Output& out);

  detail::Box box(uint32_t n, const float parent[2], uint8_t content_sizing) const;
  detail::Box resolve_box(uint32_t n, const float parent[2], uint8_t content_sizing) const;
  static detail::Box resolve_box_of(const Style& s, const float parent[2], uint8_t content_sizing);
  detail::Output leaf(uint32_t n, const detail::Input& in);
  detail::Output flex(uint32_t n, const detail::Input& in);
  detail::Output block(uint32_t n, const detail::Input& in);
  detail::Output grid(uint32_t n, const detail::Input& in);
  // Places an absolutely positioned child against the padding box of a box `nb` whose border box
  // is `outer`. On an axis without insets the child stands where it would in flow: at
  // `static_pos` (padding-box relative) plus `static_align` (0 start, 0.5 centre, 1 end) of what
  // `static_room` leaves it.
  void absolute(uint32_t child, const detail::Box& nb, const float outer[2], const float static_pos[2],
                const float static_room[2], const float static_align[2], float content[2]);
  // Sizes of a child for the given known sizes and available space, without placing anything;
  // with `content_sizing`, its own size, min and max along `axis` are ignored.
  float measure_axis(uint32_t child, int axis, const float known[2], const float parent[2], const float avail[2],
                     bool content_sizing = false);
};

namespace detail {
// The border-box size that the parent or the node's own style fixes, per axis: the known size,
// else the style's within its min and max, with an aspect ratio giving one from the other; NaN
// where the content decides.
void fixed_outer(const Box& b, const Input& in, float outer[2]);
inline Output sized(const float outer[2]) {
  Output out;
  out.size[0] = outer[0];
  out.size[1] = outer[1];
  return out;
}
// The extent of a placed child's border box, for a container's content size.
void grow_content(float content[2], const Layout& child);
// Relative offsets of a node (insets), against its containing block size.
void relative_offset(const Style& s, const float cb[2], float& dx, float& dy);
// Where the free space goes: offset before the first item and extra space between items.
void distribute(AlignContent mode, float free, size_t count, bool reverse, float& first, float& between);
}  // namespace detail

}  // namespace zoda_layout
