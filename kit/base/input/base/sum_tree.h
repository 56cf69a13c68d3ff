// An ordered, persistent B-tree of items whose nodes keep the sum of their items' summaries.
//
// The text rope, the soft-wrap rows and the diagnostics of a field keep their items in it. A copy
// shares every node (one atomic count each, so copies may be read on other threads); a change
// copies only the nodes on its path that are shared and edits unshared ones in place.
//
// Copying an inner node for an item edit would count every shared child up once, and down again
// when the old version goes: most of the cost of an edit beside a live copy, and a cache miss per
// child in a large tree. Instead the copy takes over the old node's counts on its children, and
// the old node keeps the new one (its `base`) alive and owns only the children that differ from
// the base's at the same index. A node lends its children to at most one older node and borrows
// from at most one newer one that lends to nobody else, so versions never form long chains.
//
// `Item` is default-constructible and copyable and has `Summary summary() const`. `Summary` is
// default-constructible (the empty sum) and has `void add(const Summary& right)`, which appends the
// summary of the items to its right; it need not be invertible. Seeks take a projection of a
// summary onto one dimension (bytes, lines, rows...) that adds up: the projection of a sum is
// the sum of the projections.
//
// Every node but the root holds at least half its capacity, so the height stays logarithmic.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace dedo_rive::input {

// Where a position that falls on the edge between two items (or inside a character) goes:
// `Left` to the item (character) before it, `Right` to the one after it.
enum class Bias : uint8_t { Left, Right };

namespace sum_tree_detail {
[[noreturn]] void index_out_of_range();

// Large trees are built into slabs: aligned blocks of many nodes, backed by huge pages where the
// system gives them. Building then costs few allocations and page faults, and a seek through a
// large text misses the TLB far less. A slab lives while any of its nodes does; a node finds its
// slab from its own address.
constexpr size_t kSlabBytes = size_t(2) << 20;
struct Slab {
  std::atomic<size_t> live{1};  // its nodes, plus one while a builder fills it
};
// A new slab, or null when the system has no memory to map (the builder then falls back to the heap).
Slab* new_slab();
void free_slab(Slab* slab);
inline void drop_slab(Slab* slab) {
  if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) free_slab(slab);
}
inline Slab* slab_of(const void* node) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(node) & ~uintptr_t(kSlabBytes - 1));
}
}  // namespace sum_tree_detail

template <class Item, class Summary,
          size_t LeafCapacity = std::clamp<size_t>(2048 / sizeof(Item), 2, 16)>
class SumTree {
  static constexpr size_t kInnerCap = 16;
  static constexpr size_t kLeafCap = LeafCapacity;
  static constexpr size_t kMaxDepth = 24;  // far beyond any tree that fits in memory
  static constexpr size_t kLeafPrefetch = 512;
  static constexpr size_t kItemPrefetch = 2048;
  static_assert(kLeafCap >= 1 && kLeafCap <= 255);
  static_assert(std::is_trivially_copyable_v<Summary> && std::is_trivially_destructible_v<Summary>);

  struct Node {
    std::atomic<uint32_t> refs{1};
    uint8_t height = 0;  // 0: a leaf
    uint8_t len = 0;     // items (leaf) or children (inner)
    bool in_slab = false;
    std::atomic<bool> lent{false};  // an older inner node has this one as its base
    size_t count = 0;    // items in this subtree
    Summary sum{};
  };
  struct Leaf : Node {
    std::array<Summary, kLeafCap> sums;  // only the first `len` of each are in use
    std::array<Item, kLeafCap> items;
  };
  struct Inner : Node {  // only the first `len` of each are in use
    // A newer copy of this node: the children equal to its own at the same index are its to
    // count, the others are this node's. Set once, while the node is shared; never changed after.
    std::atomic<Inner*> base{nullptr};
    std::array<Node*, kInnerCap> kids;
    std::array<size_t, kInnerCap> counts;
    // Left uninitialized: every path edit makes a node, and only the first `len` are read.
    union {
      std::array<Summary, kInnerCap> sums;
    };
    Inner() {}
    ~Inner() {}
  };

 public:
  SumTree() = default;
  SumTree(const SumTree& o) : root_(o.root_) { retain(root_); }
  SumTree(SumTree&& o) noexcept : root_(std::exchange(o.root_, nullptr)) {}
  SumTree& operator=(SumTree o) noexcept {
    std::swap(root_, o.root_);
    return *this;
  }
  ~SumTree() { release(root_); }

  // Makes a tree of items appended in order, each filled in place; the tree comes out balanced.
  class Builder {
   public:
    Builder() = default;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder() {
      for (Node* n : level_) release(n);
      if (slab_) sum_tree_detail::drop_slab(slab_);
    }
    // Says about how many more items will be pushed, so that a large tree is laid out in slabs.
    // Smaller ones stay on the heap, which reuses freed nodes without new page faults.
    void reserve(size_t items) {
      expected_leaves_ = (items + kLeafCap - 1) / kLeafCap;
      use_slabs_ = expected_leaves_ >= 4 * kLeavesPerSlab;
    }
    // `fill(Item&)` fills a default-initialized item and returns its summary.
    template <class F>
    void push_with(F&& fill) {
      if (level_.empty() || level_.back()->len == kLeafCap) level_.push_back(new_leaf());
      Leaf* l = static_cast<Leaf*>(level_.back());
      Summary s = fill(l->items[l->len]);
      l->sums[l->len++] = s;
      l->sum.add(s);
      ++l->count;
    }
    void push(Item item) {
      push_with([&](Item& slot) {
        slot = std::move(item);
        return slot.summary();
      });
    }
    SumTree finish() && {
      SumTree t;
      t.root_ = finish_levels(level_, [this] { return new_inner(); });
      level_.clear();
      if (slab_) sum_tree_detail::drop_slab(std::exchange(slab_, nullptr));
      return t;
    }

   private:
    static constexpr size_t kSlabLeafBytes = (sizeof(Leaf) + 63) / 64 * 64;
    static constexpr size_t kSlabFirst = (sizeof(sum_tree_detail::Slab) + 63) / 64 * 64;
    static constexpr size_t kLeavesPerSlab = (sum_tree_detail::kSlabBytes - kSlabFirst) / kSlabLeafBytes;

    // From the current slab while it has room; a new slab only for what fills at least half of one.
    Leaf* new_leaf() {
      if constexpr (kLeavesPerSlab >= 64) {
        if (slab_ && slab_used_ + kSlabLeafBytes > sum_tree_detail::kSlabBytes)
          sum_tree_detail::drop_slab(std::exchange(slab_, nullptr));
        if (!slab_ && use_slabs_ && expected_leaves_ >= kLeavesPerSlab / 2) {
          slab_ = sum_tree_detail::new_slab();
          slab_used_ = kSlabFirst;
        }
        if (expected_leaves_ > 0) --expected_leaves_;
        if (slab_) {
          Leaf* l = new (reinterpret_cast<char*>(slab_) + slab_used_) Leaf;
          slab_used_ += kSlabLeafBytes;
          l->in_slab = true;
          slab_->live.fetch_add(1, std::memory_order_relaxed);
          return l;
        }
      }
      return new Leaf;
    }
    // The inner nodes of a tree laid out in slabs go into slabs too: a large text has thousands.
    Inner* new_inner() {
      static constexpr size_t kBytes = (sizeof(Inner) + 63) / 64 * 64;
      if (!use_slabs_) return new Inner;
      if (slab_ && slab_used_ + kBytes > sum_tree_detail::kSlabBytes)
        sum_tree_detail::drop_slab(std::exchange(slab_, nullptr));
      if (!slab_) {
        slab_ = sum_tree_detail::new_slab();
        slab_used_ = kSlabFirst;
        if (!slab_) return new Inner;
      }
      Inner* in = new (reinterpret_cast<char*>(slab_) + slab_used_) Inner;
      slab_used_ += kBytes;
      in->in_slab = true;
      slab_->live.fetch_add(1, std::memory_order_relaxed);
      return in;
    }

    std::vector<Node*> level_;
    size_t expected_leaves_ = 0;
    bool use_slabs_ = false;
    sum_tree_detail::Slab* slab_ = nullptr;
    size_t slab_used_ = 0;
  };

  static SumTree from_items(std::vector<Item> items) {
    Builder b;
    for (Item& i : items) b.push(std::move(i));
    return std::move(b).finish();
  }

  bool empty() const { return root_ == nullptr; }
  size_t size() const { return root_ ? root_->count : 0; }
  Summary summary() const { return root_ ? root_->sum : Summary{}; }
  // Whether both share one root: equal contents without looking at them.
  bool same_root(const SumTree& o) const { return root_ == o.root_; }
  size_t height() const { return root_ ? size_t(root_->height) + 1 : 0; }

  void push(Item item) {
    std::vector<Item> one;
    one.push_back(std::move(item));
    append(from_items(std::move(one)));
  }
  void append(SumTree other) {
    Node* o = std::exchange(other.root_, nullptr);
    root_ = join(std::exchange(root_, nullptr), o);
  }

  // Items [0, index) and [index, size()).
  SumTree prefix(size_t index) const { return split(index).first; }
  SumTree suffix_from(size_t index) const { return split(index).second; }
  std::pair<SumTree, SumTree> split(size_t index) const {
    if (index > size()) sum_tree_detail::index_out_of_range();
    auto [l, r] = split_node(root_, index);
    SumTree a, b;
    a.root_ = l;
    b.root_ = r;
    return {std::move(a), std::move(b)};
  }

  // Replaces items [first, last) by `items`.
  void splice(size_t first, size_t last, std::vector<Item> items) { splice(first, last, from_items(std::move(items))); }
  void splice(size_t first, size_t last, SumTree items) {
    if (first > last || last > size()) sum_tree_detail::index_out_of_range();
    auto [left, rest] = split(first);
    SumTree right = rest.suffix_from(last - first);
    left.append(std::move(items));
    left.append(std::move(right));
    *this = std::move(left);
  }

  // Calls `edit(Item&)` on the item at `index`, copying the shared nodes on its path first, and
  // brings the summaries up to date. Returns what `edit` returns.
  template <class F>
  decltype(auto) update_item(size_t index, F&& edit) {
    Path path = unique_path(index);
    Item& item = path.leaf->items[path.index];
    if constexpr (std::is_void_v<decltype(edit(item))>) {
      edit(item);
      path.leaf->sums[path.index] = item.summary();
      resum_path(path);
    } else {
      decltype(auto) r = edit(item);
      path.leaf->sums[path.index] = item.summary();
      resum_path(path);
      return r;
    }
  }
  // As `update_item` with an `edit(Item&)` that returns the item's new summary, for callers that
  // work it out from the change more cheaply than from the whole item.
  template <class F>
  void update_item_summarized(size_t index, F&& edit) {
    Path path = unique_path(index);
    path.leaf->sums[path.index] = edit(path.leaf->items[path.index]);
    resum_path(path);
  }

  // A position between items, found by a seek, that steps item by item both ways. It borrows the
  // tree, which must outlive it unchanged.
  class Cursor {
   public:
    // The item at the position; null past the last item.
    const Item* item() const {
      if (depth_ == 0) return nullptr;
      const Frame& f = frames_[depth_ - 1];
      const Leaf* l = static_cast<const Leaf*>(f.node);
      return f.index < l->len ? &l->items[f.index] : nullptr;
    }
    const Summary* item_summary() const {
      if (!item()) return nullptr;
      const Frame& f = frames_[depth_ - 1];
      return &static_cast<const Leaf*>(f.node)->sums[f.index];
    }
    // The summary of the items before the position, and their number.
    const Summary& start() const { return start_; }
    size_t index() const { return index_; }

    // Moves to the next item; false (and past the end) when there is none.
    bool next() {
      if (!item()) return false;
      start_.add(*item_summary());
      ++index_;
      Frame* f = &frames_[depth_ - 1];
      if (++f->index < f->node->len) return true;
      // Climb to the first ancestor with a next child, then take leftmost children down.
      size_t d = depth_ - 1;
      while (d > 0 && frames_[d - 1].index + 1 >= frames_[d - 1].node->len) --d;
      if (d == 0) return false;  // past the end: the leaf frame keeps index == len
      ++frames_[d - 1].index;
      for (; d < depth_; ++d) {
        const Inner* in = static_cast<const Inner*>(frames_[d - 1].node);
        frames_[d] = {in->kids[frames_[d - 1].index], 0};
      }
      return true;
    }
    // Moves to the previous item; false (and unmoved) at the first.
    bool prev() {
      if (depth_ == 0 || index_ == 0) return false;
      size_t d = depth_;
      while (d > 0 && frames_[d - 1].index == 0) --d;
      --frames_[d - 1].index;
      for (; d < depth_; ++d) {
        const Node* n = frames_[d - 1].node;
        const Node* kid = static_cast<const Inner*>(n)->kids[frames_[d - 1].index];
        frames_[d] = {kid, uint8_t(kid->len - 1)};
      }
      --index_;
      recompute_start();
      return true;
    }

   private:
    friend class SumTree;
    struct Frame {
      const Node* node;
      uint8_t index;
    };
    void recompute_start() {
      Summary s{};
      for (size_t d = 0; d < depth_; ++d) {
        const Node* n = frames_[d].node;
        for (size_t k = 0; k < frames_[d].index; ++k)
          s.add(n->height ? static_cast<const Inner*>(n)->sums[k] : static_cast<const Leaf*>(n)->sums[k]);
      }
      start_ = s;
    }
    std::array<Frame, kMaxDepth> frames_;
    size_t depth_ = 0;
    size_t index_ = 0;
    Summary start_{};
  };

  // The first item whose end, projected, reaches `target` (with `Left`) or passes it (with
  // `Right`); past the end when none does. With `Left`, a target on the edge between two items
  // lands on the item before it; with `Right`, on the item after it.
  template <class Proj, class T>
  Cursor seek(Proj&& proj, const T& target, Bias bias) const {
    Cursor c;
    if (!root_) return c;
    const Node* n = root_;
    Summary acc{};
    for (;;) {
      const Summary* sums = n->height ? static_cast<const Inner*>(n)->sums.data()
                                      : static_cast<const Leaf*>(n)->sums.data();
      // Only the dimension is added up while looking; the whole summary once the child is known.
      auto reached = proj(acc);
      size_t i = 0;
      for (; i < n->len; ++i) {
        auto edge = reached + proj(sums[i]);
        if (bias == Bias::Left ? !(edge < target) : target < edge) break;
        reached = edge;
      }
      // Beyond every item (only possible at the root while the projection grows with the items).
      if (i == n->len) return end_cursor();
      for (size_t k = 0; k < i; ++k) {
        acc.add(sums[k]);
        c.index_ += n->height ? static_cast<const Inner*>(n)->counts[k] : 1;
      }
      c.frames_[c.depth_++] = {n, uint8_t(i)};
      if (n->height == 0) {
        // The caller reads the item found next: ask for all of it at once (the text of a chunk).
        const char* item = reinterpret_cast<const char*>(&static_cast<const Leaf*>(n)->items[i]);
        for (size_t line = 0; line < std::min(sizeof(Item), kItemPrefetch); line += 64) __builtin_prefetch(item + line);
        break;
      }
      // Large trees are mostly cold: fetch the lines of the next node a seek reads together
      // rather than one by one (an inner node whole, a leaf's summaries and the start of its text).
      size_t lines = n->height > 1 ? sizeof(Inner) : kLeafPrefetch;
      n = static_cast<const Inner*>(n)->kids[i];
      for (size_t line = 0; line < lines; line += 64) __builtin_prefetch(reinterpret_cast<const char*>(n) + line);
    }
    c.start_ = acc;
    return c;
  }

  // The items before the one a seek lands on, and the items from it on.
  template <class Proj, class T>
  SumTree slice(Proj&& proj, const T& target, Bias bias) const {
    return prefix(seek(proj, target, bias).index());
  }
  template <class Proj, class T>
  SumTree suffix(Proj&& proj, const T& target, Bias bias) const {
    return suffix_from(seek(proj, target, bias).index());
  }

  // A cursor at the item with the given index (past the end when index == size()).
  Cursor at_index(size_t index) const {
    if (index >= size()) return end_cursor();
    Cursor c;
    const Node* n = root_;
    c.index_ = index;
    Summary acc{};
    for (;;) {
      size_t i = 0;
      if (n->height) {
        const Inner* in = static_cast<const Inner*>(n);
        for (; index >= in->counts[i]; ++i) index -= in->counts[i], acc.add(in->sums[i]);
        c.frames_[c.depth_++] = {n, uint8_t(i)};
        n = in->kids[i];
      } else {
        const Leaf* l = static_cast<const Leaf*>(n);
        for (; i < index; ++i) acc.add(l->sums[i]);
        c.frames_[c.depth_++] = {n, uint8_t(i)};
        break;
      }
    }
    c.start_ = acc;
    return c;
  }
  Cursor begin_cursor() const { return at_index(0); }
  // Past the last item; `prev()` steps onto it.
  Cursor end_cursor() const {
    Cursor c;
    if (!root_) return c;
    const Node* n = root_;
    for (;;) {
      if (n->height == 0) {
        c.frames_[c.depth_++] = {n, uint8_t(n->len)};
        break;
      }
      c.frames_[c.depth_++] = {n, uint8_t(n->len - 1)};
      n = static_cast<const Inner*>(n)->kids[n->len - 1];
    }
    c.index_ = size();
    c.start_ = root_->sum;
    return c;
  }

  // The first item, in order, whose own summary passes `keep`, skipping every subtree whose summary
  // does not; `keep` must hold for a subtree whenever it holds for one of its items.
  template <class Pred>
  const Item* find_first(Pred&& keep) const {
    const Node* n = root_;
    return n && keep(n->sum) ? find_in(n, keep) : nullptr;
  }

  template <class F>
  void for_each(F&& f) const {
    for (Cursor c = begin_cursor(); c.item(); c.next()) f(*c.item());
  }

 private:
  Node* root_ = nullptr;

  static void retain(Node* n) {
    if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(Node* n) {
    if (!n) return;
    // A count of one is ours alone: no other holder can raise it meanwhile.
    if (n->refs.load(std::memory_order_acquire) != 1 && n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (n->height) {
      Inner* in = static_cast<Inner*>(n);
      Inner* base = in->base.load(std::memory_order_acquire);
      if (!base) {
        for (size_t k = 0; k < in->len; ++k) __builtin_prefetch(in->kids[k], 1);
        for (size_t k = 0; k < in->len; ++k) release(in->kids[k]);
      } else {
        for (size_t k = 0; k < in->len; ++k)
          if (base->kids[k] != in->kids[k]) release(in->kids[k]);
        base->lent.store(false, std::memory_order_release);
        release(base);
      }
      if (in->in_slab) {
        in->~Inner();
        sum_tree_detail::drop_slab(sum_tree_detail::slab_of(in));
      } else {
        delete in;
      }
    } else if (n->in_slab) {
      static_cast<Leaf*>(n)->~Leaf();
      sum_tree_detail::drop_slab(sum_tree_detail::slab_of(n));
    } else {
      delete static_cast<Leaf*>(n);
    }
  }
  // Whether `in` holds the count of its k-th child.
  static bool owns(const Inner* in, size_t k) {
    const Inner* base = in->base.load(std::memory_order_acquire);
    return !base || base->kids[k] != in->kids[k];
  }
  // Makes `slot` the only owner of its node, copying it when shared, and the node the owner of
  // all its children (the structural changes move children between nodes).
  static void make_unique(Node*& slot) {
    Node* n = slot;
    if (n->refs.load(std::memory_order_acquire) == 1) {
      if (n->height == 0) return;
      Inner* in = static_cast<Inner*>(n);
      Inner* base = in->base.load(std::memory_order_acquire);
      if (!base) return;
      for (size_t k = 0; k < in->len; ++k)
        if (base->kids[k] == in->kids[k]) retain(in->kids[k]);
      in->base.store(nullptr, std::memory_order_relaxed);
      base->lent.store(false, std::memory_order_release);
      release(base);
      return;
    }
    Node* copy;
    if (n->height) {
      const Inner* in = static_cast<const Inner*>(n);
      Inner* c = new Inner;
      copy_header(c, in);
      // The children are mostly cold: ask for all their counts at once rather than one by one.
      for (size_t k = 0; k < in->len; ++k) __builtin_prefetch(in->kids[k], 1);
      for (size_t k = 0; k < in->len; ++k) {
        c->sums[k] = in->sums[k];
        c->counts[k] = in->counts[k];
        c->kids[k] = in->kids[k];
        retain(in->kids[k]);
      }
      copy = c;
    } else {
      const Leaf* l = static_cast<const Leaf*>(n);
      Leaf* c = new Leaf;
      copy_header(c, l);
      for (size_t k = 0; k < l->len; ++k) {
        c->sums[k] = l->sums[k];
        c->items[k] = l->items[k];
      }
      copy = c;
    }
    release(n);
    slot = copy;
  }
  // The nodes from the root to an item, none of them shared.
  struct Path {
    std::array<std::pair<Inner*, uint8_t>, kMaxDepth> inner;
    size_t depth = 0;
    Leaf* leaf = nullptr;
    size_t index = 0;  // in the leaf
  };
  // Copies the nodes of the path that others see. A slot that holds no count of its node (the
  // node is borrowed, or its count stayed with the older node just copied) always copies it.
  // The old versions are let go only at the end: until then they keep the nodes being copied.
  Path unique_path(size_t index) {
    if (index >= size()) sum_tree_detail::index_out_of_range();
    Path p;
    std::array<Node*, kMaxDepth + 1> old;
    size_t olds = 0;
    Node** slot = &root_;
    Node* n = root_;
    bool counted = true;
    for (;;) {
      bool copy = !counted || n->refs.load(std::memory_order_acquire) != 1;
      if (n->height == 0) {
        if (copy) {
          *slot = copy_leaf(static_cast<const Leaf*>(n));
          if (counted) old[olds++] = n;
        }
        break;
      }
      Inner* in = static_cast<Inner*>(n);
      size_t i = 0;
      while (index >= in->counts[i]) index -= in->counts[i++];
      Node* kid = in->kids[i];
      bool kid_counted;
      if (copy) {
        auto [c, took_over] = copy_inner(in, i);
        *slot = c;
        if (counted) old[olds++] = in;
        kid_counted = !took_over;
        in = c;
      } else {
        kid_counted = owns(in, i);
      }
      p.inner[p.depth++] = {in, uint8_t(i)};
      slot = &in->kids[i];
      n = kid;
      counted = kid_counted;
    }
    p.leaf = static_cast<Leaf*>(*slot);
    p.index = index;
    for (size_t k = 0; k < olds; ++k) release(old[k]);
    return p;
  }
  static Leaf* copy_leaf(const Leaf* l) {
    Leaf* c = new Leaf;
    copy_header(c, l);
    for (size_t k = 0; k < l->len; ++k) {
      c->sums[k] = l->sums[k];
      c->items[k] = l->items[k];
    }
    return c;
  }
  // A copy of `in` whose `path`-th child the caller replaces next. When `in` lends to nobody and
  // borrows from nothing, the copy takes over its counts (`in` gets it as its base, and its
  // path slot is left empty, so that `in` keeps counting that child); the second value is then
  // true. Otherwise the copy counts every child anew.
  static std::pair<Inner*, bool> copy_inner(Inner* in, size_t path) {
    Inner* c = new Inner;
    copy_header(c, in);
    std::copy_n(in->kids.begin(), in->len, c->kids.begin());
    std::copy_n(in->counts.begin(), in->len, c->counts.begin());
    std::copy_n(in->sums.begin(), in->len, c->sums.begin());
    if (!in->lent.load(std::memory_order_acquire) && !in->base.load(std::memory_order_relaxed)) {
      c->kids[path] = nullptr;
      c->refs.store(2, std::memory_order_relaxed);  // the slot, and `in` through its base
      c->lent.store(true, std::memory_order_relaxed);
      Inner* none = nullptr;
      if (in->base.compare_exchange_strong(none, c, std::memory_order_acq_rel)) return {c, true};
      c->kids[path] = in->kids[path];
      c->refs.store(1, std::memory_order_relaxed);
      c->lent.store(false, std::memory_order_relaxed);
    }
    for (size_t k = 0; k < in->len; ++k) __builtin_prefetch(in->kids[k], 1);
    for (size_t k = 0; k < in->len; ++k) retain(in->kids[k]);
    return {c, false};
  }
  // Brings the sums of a path up to date once its leaf's item summaries are.
  static void resum_path(const Path& p) {
    resum(p.leaf);
    for (size_t d = p.depth; d-- > 0;) {
      auto [in, i] = p.inner[d];
      in->sums[i] = in->kids[i]->sum;
      resum(in);
    }
  }
  static void copy_header(Node* to, const Node* from) {
    to->height = from->height;
    to->len = from->len;
    to->count = from->count;
    to->sum = from->sum;
  }
  static void resum(Leaf* l) {
    Summary s{};
    for (size_t k = 0; k < l->len; ++k) s.add(l->sums[k]);
    l->sum = s;
    l->count = l->len;
  }
  static void resum(Inner* in) {
    Summary s{};
    size_t count = 0;
    for (size_t k = 0; k < in->len; ++k) s.add(in->sums[k]), count += in->counts[k];
    in->sum = s;
    in->count = count;
  }
  static size_t cap(const Node* n) { return n->height ? kInnerCap : kLeafCap; }

  // A new node of `height` over the children (or items) [first, last) of the given lists.
  static Node* make_leaf(const Item* items, const Summary* sums, size_t n) {
    Leaf* l = new Leaf;
    for (size_t k = 0; k < n; ++k) l->items[k] = items[k], l->sums[k] = sums[k];
    l->len = uint8_t(n);
    resum(l);
    return l;
  }
  // Takes one count of each child.
  static Node* make_inner(uint8_t height, Node* const* kids, size_t n, Inner* in = nullptr) {
    if (!in) in = new Inner;
    in->height = height;
    for (size_t k = 0; k < n; ++k) {
      in->kids[k] = kids[k];
      in->sums[k] = kids[k]->sum;
      in->counts[k] = kids[k]->count;
    }
    in->len = uint8_t(n);
    resum(in);
    return in;
  }

  // Puts full leaves (the last one perhaps not) under inner levels of nearly equal nodes. The last
  // leaf, when under half full, first takes items from the one before it.
  template <class NewInner>
  static Node* finish_levels(std::vector<Node*>& level, NewInner&& new_inner) {
    if (level.empty()) return nullptr;
    if (level.size() >= 2 && level.back()->len < (kLeafCap + 1) / 2) {
      Leaf* a = static_cast<Leaf*>(level[level.size() - 2]);
      Leaf* b = static_cast<Leaf*>(level.back());
      size_t move = (a->len + b->len) / 2 - b->len;
      for (size_t k = b->len; k-- > 0;) b->items[k + move] = std::move(b->items[k]), b->sums[k + move] = b->sums[k];
      for (size_t k = 0; k < move; ++k) {
        b->items[k] = std::move(a->items[a->len - move + k]);
        b->sums[k] = a->sums[a->len - move + k];
      }
      a->len = uint8_t(a->len - move);
      b->len = uint8_t(b->len + move);
      resum(a);
      resum(b);
    }
    uint8_t height = 0;
    while (level.size() > 1) {
      ++height;
      std::vector<Node*> up;
      for (auto [first, n] : groups(level.size(), kInnerCap))
        up.push_back(make_inner(height, &level[first], n, new_inner()));
      level = std::move(up);
    }
    Node* root = level[0];
    level.clear();
    return root;
  }
  static std::vector<std::pair<size_t, size_t>> groups(size_t total, size_t capacity) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t k = (total + capacity - 1) / capacity;
    size_t first = 0;
    for (size_t g = 0; g < k; ++g) {
      size_t n = (total - first) / (k - g);
      n += (total - first) % (k - g) != 0;
      out.push_back({first, n});
      first += n;
    }
    return out;
  }

  // Joins two trees, items of `a` first; takes the counts of both.
  static Node* join(Node* a, Node* b) {
    if (!a) return b;
    if (!b) return a;
    if (a->height == b->height) return join_level(a, b);
    if (a->height > b->height) {
      make_unique(a);
      Inner* in = static_cast<Inner*>(a);
      Node* last = in->kids[in->len - 1];
      in->len--;
      Node* r = join(last, b);
      return put_back(in, r, /*at_end=*/true);
    }
    make_unique(b);
    Inner* in = static_cast<Inner*>(b);
    Node* first = in->kids[0];
    std::move(in->kids.begin() + 1, in->kids.begin() + in->len, in->kids.begin());
    std::move(in->sums.begin() + 1, in->sums.begin() + in->len, in->sums.begin());
    std::move(in->counts.begin() + 1, in->counts.begin() + in->len, in->counts.begin());
    in->len--;
    Node* r = join(a, first);
    return put_back(in, r, /*at_end=*/false);
  }
  // `in` had its last (or first) child removed and joined with a lower tree into `r`, which is one
  // level below `in` or at its level (then split in two): put it back, splitting `in` when full.
  static Node* put_back(Inner* in, Node* r, bool at_end) {
    std::array<Node*, kInnerCap + 2> kids;
    size_t n = 0;
    auto add_r = [&] {
      if (r->height + 1 == in->height) {
        kids[n++] = r;
      } else {
        Inner* ri = static_cast<Inner*>(r);
        make_unique(r);
        ri = static_cast<Inner*>(r);
        for (size_t k = 0; k < ri->len; ++k) kids[n++] = ri->kids[k];
        ri->len = 0;
        release(r);
      }
    };
    if (!at_end) add_r();
    for (size_t k = 0; k < in->len; ++k) kids[n++] = in->kids[k];
    if (at_end) add_r();
    in->len = 0;
    uint8_t height = in->height;
    release(in);
    return from_kids(height, kids.data(), n);
  }
  // One node of `height` over the children, or two under a new parent when they do not fit.
  static Node* from_kids(uint8_t height, Node* const* kids, size_t n) {
    if (n <= kInnerCap) return make_inner(height, kids, n);
    size_t half = n / 2;
    Node* pair[2] = {make_inner(height, kids, half), make_inner(height, kids + half, n - half)};
    return make_inner(uint8_t(height + 1), pair, 2);
  }
  // Joins two nodes of one height: merged when they fit, else shared out evenly under a parent.
  static Node* join_level(Node* a, Node* b) {
    if (a->height == 0) {
      const Leaf* la = static_cast<const Leaf*>(a);
      const Leaf* lb = static_cast<const Leaf*>(b);
      size_t n = la->len + lb->len;
      if (la->len >= (kLeafCap + 1) / 2 && lb->len >= (kLeafCap + 1) / 2) {
        Node* pair[2] = {a, b};
        return make_inner(1, pair, 2);
      }
      std::array<Item, 2 * kLeafCap> items;
      std::array<Summary, 2 * kLeafCap> sums;
      size_t k = 0;
      for (const Leaf* l : {la, lb})
        for (size_t i = 0; i < l->len; ++i) items[k] = l->items[i], sums[k++] = l->sums[i];
      release(a);
      release(b);
      if (n <= kLeafCap) return make_leaf(items.data(), sums.data(), n);
      size_t half = n / 2;
      Node* pair[2] = {make_leaf(items.data(), sums.data(), half),
                       make_leaf(items.data() + half, sums.data() + half, n - half)};
      return make_inner(1, pair, 2);
    }
    const Inner* ia = static_cast<const Inner*>(a);
    const Inner* ib = static_cast<const Inner*>(b);
    if (ia->len >= kInnerCap / 2 && ib->len >= kInnerCap / 2) {
      Node* pair[2] = {a, b};
      return make_inner(uint8_t(a->height + 1), pair, 2);
    }
    std::array<Node*, 2 * kInnerCap> kids;
    size_t n = 0;
    for (const Inner* in : {ia, ib})
      for (size_t i = 0; i < in->len; ++i) kids[n++] = in->kids[i], retain(in->kids[i]);
    uint8_t height = a->height;
    release(a);
    release(b);
    return from_kids(height, kids.data(), n);
  }

  // Splits a subtree before its `index`-th item; takes no count of `n`, returns two new counts.
  static std::pair<Node*, Node*> split_node(Node* n, size_t index) {
    if (!n) return {nullptr, nullptr};
    if (index == 0) return retain(n), std::pair<Node*, Node*>{nullptr, n};
    if (index >= n->count) return retain(n), std::pair<Node*, Node*>{n, nullptr};
    if (n->height == 0) {
      const Leaf* l = static_cast<const Leaf*>(n);
      return {make_leaf(l->items.data(), l->sums.data(), index),
              make_leaf(l->items.data() + index, l->sums.data() + index, l->len - index)};
    }
    const Inner* in = static_cast<const Inner*>(n);
    size_t i = 0;
    while (index >= in->counts[i]) index -= in->counts[i++];
    auto [l, r] = split_node(in->kids[i], index);
    for (size_t k = 0; k < in->len; ++k) retain(in->kids[k]);
    Node* left = i == 0 ? nullptr : i == 1 ? in->kids[0] : make_inner(in->height, in->kids.data(), i);
    size_t rest = in->len - i - 1;
    Node* right = rest == 0 ? nullptr : rest == 1 ? in->kids[i + 1] : make_inner(in->height, in->kids.data() + i + 1, rest);
    release(in->kids[i]);
    return {join(left, l), join(r, right)};
  }

  template <class Pred>
  static const Item* find_in(const Node* n, Pred& keep) {
    if (n->height == 0) {
      const Leaf* l = static_cast<const Leaf*>(n);
      for (size_t k = 0; k < l->len; ++k)
        if (keep(l->sums[k])) return &l->items[k];
      return nullptr;
    }
    const Inner* in = static_cast<const Inner*>(n);
    for (size_t k = 0; k < in->len; ++k)
      if (keep(in->sums[k]))
        if (const Item* found = find_in(in->kids[k], keep)) return found;
    return nullptr;
  }
};

}  // namespace dedo_rive::input
