// The node store, the per-node caches, the dispatch to the layout algorithms, leaves and
// absolutely positioned boxes.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "zoda_layout/engine_internal.h"

namespace zoda_layout {

namespace {

void default_fatal(const char* message) {
  std::fprintf(stderr, "fatal: %s\n", message);
  std::abort();
}
// One handler for the whole process, shared by the engines in it.
FatalHandler g_fatal = default_fatal;

// Callers go on to use an index or entry right after a failed check, so control must not come back
// to them.
[[noreturn]] void fail(const char* message) {
  g_fatal(message);
  std::abort();  // a handler must not return
}

// NaN becomes the fallback and an infinity the bound on its side: with the range 0 to 1e4, +inf
// gives 1e4 and -inf gives 0. Finite values are clamped.
float sane(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) return v != v ? fallback : (v > 0 ? hi : lo);
  return std::min(std::max(v, lo), hi);
}

[[gnu::always_inline]] inline Length sane_length(Length l, bool allow_auto, bool allow_negative) {
  // Most lengths are points in range (NaN fails the comparison).
  if (l.kind == Length::Kind::Points && std::fabs(l.value) <= detail::kLimit && (allow_negative || l.value >= 0))
    return l;
  // Where auto has no meaning, as for padding or a gap, it counts as zero. So does a kind outside
  // the enum.
  if (l.kind == Length::Kind::Auto) return allow_auto ? l : Length::zero();
  if (l.kind != Length::Kind::Points && l.kind != Length::Kind::Percent) return Length::zero();
  float limit = l.kind == Length::Kind::Points ? detail::kLimit : 1e4f;
  l.value = sane(l.value, allow_negative ? -limit : 0.0f, limit, 0.0f);
  return l;
}

// A minimum can't be a fraction of the free space, so Fr falls back to Auto there, while a maximum
// may keep it. The range tests on the kinds rely on Fr being the last enumerator.
TrackSize sane_track(TrackSize t) {
  using K = TrackSize::Kind;
  if (t.min_kind > K::Fr || t.min_kind == K::Fr) t.min_kind = K::Auto;
  if (t.max_kind > K::Fr) t.max_kind = K::Auto;
  t.min_length = sane_length(t.min_length, false, false);
  t.max_length = sane_length(t.max_length, false, false);
  t.max_fr = sane(t.max_fr, 0, 1e6f, 0);
  return t;
}

// Styles come from scripts: every number is brought into range and every enum into its set.
void sanitise(Style& s) {
  // These tests take the named enumerator as the last of its enum; one added after it would be
  // reset here until the test is moved on.
  if (s.display > Display::None) s.display = Display::Flex;
  if (s.position > Position::Absolute) s.position = Position::Relative;
  if (s.overflow_x > Overflow::Scroll) s.overflow_x = Overflow::Visible;
  if (s.overflow_y > Overflow::Scroll) s.overflow_y = Overflow::Visible;
  s.scrollbar_width = sane(s.scrollbar_width, 0, 1e4f, 0);
  for (Length* l : {&s.inset.top, &s.inset.right, &s.inset.bottom, &s.inset.left, &s.margin.top, &s.margin.right,
                    &s.margin.bottom, &s.margin.left})
    *l = sane_length(*l, true, true);
  for (Length* l : {&s.padding.top, &s.padding.right, &s.padding.bottom, &s.padding.left, &s.border.top,
                    &s.border.right, &s.border.bottom, &s.border.left, &s.gap.width, &s.gap.height})
    *l = sane_length(*l, false, false);
  // Sizes and the flex basis may be auto but not negative; insets and margins above may be both,
  // padding, border and gaps neither.
  for (Length* l : {&s.size.width, &s.size.height, &s.min_size.width, &s.min_size.height, &s.max_size.width,
                    &s.max_size.height, &s.flex_basis})
    *l = sane_length(*l, true, false);
  // The layout code divides and multiplies by the ratio, so zero, negative, NaN and extreme values
  // are dropped and the box counts as having none.
  if (s.aspect_ratio && !(std::isfinite(*s.aspect_ratio) && *s.aspect_ratio > 1e-6f && *s.aspect_ratio < 1e6f))
    s.aspect_ratio.reset();
  if (s.align_items && *s.align_items > AlignItems::Stretch) s.align_items.reset();
  if (s.align_self && *s.align_self > AlignItems::Stretch) s.align_self.reset();
  if (s.align_content && *s.align_content > AlignContent::SpaceAround) s.align_content.reset();
  if (s.justify_content && *s.justify_content > AlignContent::SpaceAround) s.justify_content.reset();
  if (s.flex_direction > FlexDirection::ColumnReverse) s.flex_direction = FlexDirection::Row;
  if (s.flex_wrap > FlexWrap::WrapReverse) s.flex_wrap = FlexWrap::NoWrap;
  s.flex_grow = sane(s.flex_grow, 0, 1e6f, 0);
  s.flex_shrink = sane(s.flex_shrink, 0, 1e6f, 0);
  for (GridTemplate* t : {&s.grid_template_rows, &s.grid_template_columns})
    t->track = t->count == 0 ? TrackSize{} : sane_track(t->track);  // no tracks: nothing reads it
  for (GridLine* g : {&s.grid_row_start, &s.grid_row_end, &s.grid_column_start, &s.grid_column_end}) {
    if (g->kind > GridLine::Kind::Span || (g->kind == GridLine::Kind::Line && g->line == 0)) *g = GridLine{};
    if (g->kind == GridLine::Kind::Span && g->span == 0) g->span = 1;
  }
}

// Tells box() and key_of() which outside inputs this style reacts to. Percentages of padding,
// border and margin count as parent width on all four sides, as resolve_box_of() takes them from
// the width. Insets are left out: they are resolved where the box is placed, outside its own
// cached result.
uint8_t uses_of(const Style& s) {
  auto pct = [](Length l) { return l.kind == Length::Kind::Percent; };
  uint8_t u = 0;
  if (pct(s.size.width) || pct(s.min_size.width) || pct(s.max_size.width)) u |= detail::kUsesParentWidth;
  for (Length l : {s.padding.top, s.padding.right, s.padding.bottom, s.padding.left, s.border.top, s.border.right,
                   s.border.bottom, s.border.left, s.margin.top, s.margin.right, s.margin.bottom, s.margin.left})
    if (pct(l)) u |= detail::kUsesParentWidth;
  if (pct(s.size.height) || pct(s.min_size.height) || pct(s.max_size.height)) u |= detail::kUsesParentHeight;
  // An aspect ratio counts as sizing both axes, since a size on one gives the other.
  if (!s.size.width.is_auto() || !s.min_size.width.is_auto() || !s.max_size.width.is_auto() || s.aspect_ratio)
    u |= detail::kSizedWidth;
  if (!s.size.height.is_auto() || !s.min_size.height.is_auto() || !s.max_size.height.is_auto() || s.aspect_ratio)
    u |= detail::kSizedHeight;
  return u;
}

// Bitwise equality of the numbers, so that a style taken as equal gives the very same results
// (0 and -0 differ, NaN equals itself).
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
// The number is compared even for auto. Two autos with different leftover values count as
// different, which costs a new known style but can't give a wrong result.
bool same(Length a, Length b) { return a.kind == b.kind && same_bits(a.value, b.value); }
bool same(const Edges<Length>& a, const Edges<Length>& b) {
  return same(a.top, b.top) && same(a.right, b.right) && same(a.bottom, b.bottom) && same(a.left, b.left);
}
bool same(const Size<Length>& a, const Size<Length>& b) { return same(a.width, b.width) && same(a.height, b.height); }
bool same(const TrackSize& a, const TrackSize& b) {
  return a.min_kind == b.min_kind && same(a.min_length, b.min_length) && a.max_kind == b.max_kind &&
         same(a.max_length, b.max_length) && same_bits(a.max_fr, b.max_fr);
}
bool same(const GridTemplate& a, const GridTemplate& b) { return a.count == b.count && same(a.track, b.track); }

// The fields that tell the usual styles apart come first, so that comparing two different styles
// mostly stops after a field or two.
bool same_style(const Style& a, const Style& b) {
  // A field added to Style must be compared here too: known_style() would otherwise take a style
  // that differs only in that field for the last one and give the node the wrong values.
  return same(a.flex_basis, b.flex_basis) && a.display == b.display && a.position == b.position &&
         a.flex_direction == b.flex_direction && same(a.min_size, b.min_size) && same(a.size, b.size) &&
         same_bits(a.flex_grow, b.flex_grow) && same_bits(a.flex_shrink, b.flex_shrink) &&
         same(a.max_size, b.max_size) && a.overflow_x == b.overflow_x && a.overflow_y == b.overflow_y &&
         same(a.inset, b.inset) && same(a.padding, b.padding) && same(a.margin, b.margin) &&
         same(a.border, b.border) && same_bits(a.scrollbar_width, b.scrollbar_width) &&
         a.aspect_ratio.has_value() == b.aspect_ratio.has_value() &&
         (!a.aspect_ratio || same_bits(*a.aspect_ratio, *b.aspect_ratio)) && a.align_items == b.align_items &&
         a.align_self == b.align_self && a.align_content == b.align_content &&
         a.justify_content == b.justify_content && same(a.gap, b.gap) && a.flex_wrap == b.flex_wrap &&
         same(a.grid_template_rows, b.grid_template_rows) && same(a.grid_template_columns, b.grid_template_columns) &&
         a.grid_row_start == b.grid_row_start && a.grid_row_end == b.grid_row_end &&
         a.grid_column_start == b.grid_column_start && a.grid_column_end == b.grid_column_end;
}

}  // namespace

// Returns the handler it replaces, so that a caller can put it back later. Null brings back the
// default one.
FatalHandler set_fatal_handler(FatalHandler handler) {
  FatalHandler old = g_fatal;
  g_fatal = handler ? handler : default_fatal;
  return old;
}

using namespace detail;

// An id carries the epoch in its upper 32 bits and the node index in its lower 32. clear() moves
// the epoch on, so ids of an earlier tree fail here even when their index is in use again.
uint32_t Engine::Impl::index_of(NodeId id) const {
  uint32_t index = uint32_t(id.value);
  if ((id.value >> 32) != epoch || index >= nodes.size()) fail("layout node id is not a node of the current tree");
  return index;
}

Engine::Engine() : impl_(new Impl) {}
Engine::~Engine() { delete impl_; }

// The entry of `style`: the one `name` names while it still holds that style, the last one when
// it is equal, else a new one made of it.
static size_t known_style(Engine::Impl& e, const Style& style, const Engine::StyleName* name) {
  KnownStyles& known = e.known_styles;
  if (name) {
    // A name is serial * kCount + slot. Were kCount 8, serial 5 in slot 3 would be 43, and 43 % 8
    // = 3 and 43 / 8 = 5 bring both back. A slot refilled since then has another serial. On a
    // match `style` isn't compared, so the caller must pass the style the name was given for.
    const size_t at = size_t(name->value % KnownStyles::kCount);
    const KnownStyle& entry = known.entries[at];
    if (entry.valid && entry.serial == uint32_t(name->value / KnownStyles::kCount)) return at;
  }
  // Only the last entry is compared by value, which keeps a miss cheap; an equal style in an older
  // slot is found through its name or else entered again.
  if (known.entries[known.last].valid && same_style(style, known.entries[known.last].given)) return known.last;
  // Slots are refilled in turn, whatever their last use, so a name can go stale while its style is
  // still in demand.
  const size_t at = known.oldest;
  known.oldest = (at + 1) % KnownStyles::kCount;
  KnownStyle& entry = known.entries[at];
  // The style is kept as it was given, because the comparison above is made against unsanitised
  // input.
  entry.given = style;
  sanitise(entry.sanitised = style);
  entry.uses = uses_of(entry.sanitised);
  const float no_parent[2] = {kNone, kNone};
  // Resolved without a parent size; box() hands this out unchanged for nodes whose style doesn't
  // depend on one.
  entry.box = e.resolve_box_of(entry.sanitised, no_parent, 0);
  entry.valid = true;
  entry.tree = 0;  // not yet among the tree's styles
  entry.serial = known.next_serial++;
  if (known.next_serial == 0) known.next_serial = 1;  // 0 names nothing
  return at;
}

// A node of `style` (the entry `name` names, when it still holds it), or of the style last
// given when `style` is null.
static uint32_t add_node(Engine::Impl& e, const Style* style, const Engine::StyleName* name = nullptr) {
  // Checked before anything is appended, so the index below fits its 32 bits.
  if (e.nodes.size() >= 0x7fffffffu) fail("layout tree is full");
  KnownStyles& known = e.known_styles;
  if (!style && !known.entries[known.last].valid) fail("no layout style was given before");
  if (style) known.last = known_style(e, *style, name);
  KnownStyle& entry = known.entries[known.last];
  // The shared copy lives in the tree's style store, which clear() empties while the known styles
  // stay. Each entry is therefore shared anew the first time a new tree uses it, and once per tree
  // after that.
  if (entry.tree != e.tree) {
    entry.shared = e.styles.share(entry.sanitised);
    entry.tree = e.tree;
  }
  // nodes, styles, boxes and layouts run in parallel, so one element goes into each for the index
  // to fit them all.
  uint32_t index = uint32_t(e.nodes.size());
  e.nodes.push_back({});
  e.styles.add_node(entry.shared);
  e.nodes.back().uses = entry.uses;
  e.boxes.push_back(entry.box);
  e.layouts.push_back({});
  // The caches outlive clear() to keep their memory, so this slot may still hold results and a
  // block number from a node of an earlier tree. Both must go: slot_blocks has been emptied and
  // the old number would point at nothing or at another node's block.
  if (e.caches.size() <= index) e.caches.resize(index + 1);
  e.caches[index].invalidate();
  e.caches[index].block = kNoParent;
  return index;
}

// The measured flag makes leaf() ask the measure function for the content size; `context` is
// handed to it as it is and otherwise not read here.
static NodeId add_measured_leaf(Engine::Impl& e, const Style* style, void* context,
                                const Engine::StyleName* name = nullptr) {
  uint32_t n = add_node(e, style, name);
  e.nodes[n].measured = true;
  e.nodes[n].context = context;
  return e.id_of(n);
}

// Trees are built from the bottom up: the children must exist already and have no parent. Checking
// them before add_node() means that a bad id is reported before the tree has changed.
static NodeId add_parent(Engine::Impl& e, const Style* style, std::span<const NodeId> children,
                         const Engine::StyleName* name = nullptr) {
  for (NodeId c : children)
    if (e.nodes[e.index_of(c)].parent != kNoParent) fail("layout node already has a parent");
  uint32_t n = add_node(e, style, name);
  // The children take one unbroken range of child_index and child_ids, starting here, so a
  // parent's list is set once when the node is made.
  e.nodes[n].first_child = uint32_t(e.child_index.size());
  e.nodes[n].child_count = uint32_t(children.size());
  for (NodeId c : children) {
    uint32_t ci = uint32_t(c.value);
    if (e.nodes[ci].parent != kNoParent) fail("layout node already has a parent");  // listed twice
    e.nodes[ci].parent = n;
    e.child_index.push_back(ci);
    e.child_ids.push_back(c);
  }
  return e.id_of(n);
}

NodeId Engine::new_leaf(const Style& style) { return impl_->id_of(add_node(*impl_, &style)); }
NodeId Engine::new_leaf(PreviousStyle) { return impl_->id_of(add_node(*impl_, nullptr)); }
NodeId Engine::new_measured_leaf(const Style& style, void* context) { return add_measured_leaf(*impl_, &style, context); }
NodeId Engine::new_measured_leaf(PreviousStyle, void* context) { return add_measured_leaf(*impl_, nullptr, context); }
NodeId Engine::new_node(const Style& style, std::span<const NodeId> children) {
  return add_parent(*impl_, &style, children);
}
NodeId Engine::new_node(PreviousStyle, std::span<const NodeId> children) {
  return add_parent(*impl_, nullptr, children);
}

// Gives an empty name when no style has been entered yet. Otherwise the name can be passed to the
// calls below for as long as the entry keeps its slot.
Engine::StyleName Engine::last_style_name() const {
  const KnownStyles& known = impl_->known_styles;
  const KnownStyle& entry = known.entries[known.last];
  if (!entry.valid) return {};
  return {uint64_t(entry.serial) * KnownStyles::kCount + known.last};
}
NodeId Engine::new_leaf(StyleName name, const Style& style) { return impl_->id_of(add_node(*impl_, &style, &name)); }
NodeId Engine::new_measured_leaf(StyleName name, const Style& style, void* context) {
  return add_measured_leaf(*impl_, &style, context, &name);
}
NodeId Engine::new_node(StyleName name, const Style& style, std::span<const NodeId> children) {
  return add_parent(*impl_, &style, children, &name);
}

void Engine::set_style(NodeId node, const Style& style) {
  Impl& e = *impl_;
  uint32_t n = e.index_of(node);
  Style sanitised = style;
  sanitise(sanitised);
  // The style goes in first, since both the use flags and the resolved box are worked out from the
  // stored copy. The known styles aren't touched, so a later PreviousStyle still means the last
  // style given to a new node.
  e.styles.set(n, sanitised);
  e.nodes[n].uses = uses_of(e.styles[n]);
  const float no_parent[2] = {kNone, kNone};
  e.boxes[n] = e.resolve_box(n, no_parent, 0);
  // A parent's result rests on its children's sizes, so the cached results up to the root go too.
  for (uint32_t i = n; i != kNoParent; i = e.nodes[i].parent) {
    e.nodes[i].dirty = true;
    e.caches[i].invalidate();
  }
}

const Style& Engine::style(NodeId node) const { return impl_->styles[impl_->index_of(node)]; }

// The span looks into child_ids, which new_node() appends to and clear() empties, so it shouldn't
// be kept across either.
std::span<const NodeId> Engine::children(NodeId node) const {
  const NodeRec& r = impl_->nodes[impl_->index_of(node)];
  return {impl_->child_ids.data() + r.first_child, r.child_count};
}

std::optional<NodeId> Engine::parent(NodeId node) const {
  uint32_t p = impl_->nodes[impl_->index_of(node)].parent;
  if (p == kNoParent) return std::nullopt;
  return impl_->id_of(p);
}

void* Engine::measure_context(NodeId node) const { return impl_->nodes[impl_->index_of(node)].context; }
// Makes the same test as index_of() but answers false where that would end the program.
bool Engine::contains(NodeId node) const {
  return (node.value >> 32) == impl_->epoch && uint32_t(node.value) < impl_->nodes.size();
}
size_t Engine::node_count() const { return impl_->nodes.size(); }
const Layout& Engine::layout(NodeId node) const { return impl_->layouts[impl_->index_of(node)]; }
const Stats& Engine::stats() const { return impl_->stats; }

// Appends the root and then its descendants level by level, parents before their children; what
// `out` held before stays in front. The loop goes by index because push_back may move the
// elements.
void Engine::collect_subtree(NodeId root, std::vector<NodeId>& out) const {
  const Impl& e = *impl_;
  size_t start = out.size();
  out.push_back(e.id_of(e.index_of(root)));
  for (size_t i = start; i < out.size(); i++) {  // breadth first over the output itself
    auto kids = e.kids(uint32_t(out[i].value));
    for (uint32_t c : kids) out.push_back(e.id_of(c));
  }
}

// Caches and known styles stay for the next tree. The new epoch makes old ids invalid and the new
// tree number makes known styles share themselves again. On overflow the epoch restarts at 1,
// passing over 0.
void Engine::clear() {
  Impl& e = *impl_;
  e.nodes.clear();
  e.styles.clear();
  e.tree++;
  e.child_index.clear();
  e.child_ids.clear();
  e.layouts.clear();
  e.boxes.clear();
  e.slot_blocks.clear();
  e.epoch = e.epoch == 0xffffffffu ? 1 : e.epoch + 1;
}

// An infinite or NaN definite size means no limit and is read as max-content; a negative one
// becomes 0.
static float avail_of(AvailableSpace a) {
  switch (a.kind) {
    case AvailableSpace::Kind::Definite: return std::isfinite(a.value) ? clamp_limit(max0(a.value)) : kMaxContent;
    case AvailableSpace::Kind::MinContent: return kMinContent;
    default: return kMaxContent;
  }
}

void Engine::compute_layout(NodeId root, Size<AvailableSpace> available, MeasureFunction measure) {
  Impl& e = *impl_;
  uint32_t n = e.index_of(root);
  e.measure = measure;
  e.stats = {};
  e.depth = 0;
  // Laying out a subtree on its own changes sizes its ancestors' caches vouch for.
  for (uint32_t p = e.nodes[n].parent; p != kNoParent; p = e.nodes[p].parent) {
    e.nodes[p].dirty = true;
    e.caches[p].invalidate();
  }
  const Style& s = e.styles[n];
  // A hidden root still needs its subtree's layouts reset, or the places from an earlier pass
  // would remain.
  if (s.display == Display::None) {
    e.hide(n);
    return;
  }
  Input in;
  in.avail[0] = avail_of(available.width);
  in.avail[1] = avail_of(available.height);
  // Percentages refer to the space before the root's margins are taken off. With 800 wide and side
  // margins of 10 and 20, a width of 50% is 400 although 770 is available.
  in.parent[0] = definite(in.avail[0]) ? in.avail[0] : kNone;
  in.parent[1] = definite(in.avail[1]) ? in.avail[1] : kNone;
  in.perform = true;
  float margin[4];
  const Length* m[4] = {&s.margin.top, &s.margin.right, &s.margin.bottom, &s.margin.left};
  for (int i = 0; i < 4; i++) margin[i] = resolve0(*m[i], in.parent[0]);
  in.avail[0] = definite(in.avail[0]) ? max0(avail_of(available.width) - margin[1] - margin[3]) : in.avail[0];
  in.avail[1] = definite(in.avail[1]) ? max0(avail_of(available.height) - margin[0] - margin[2]) : in.avail[1];
  // The root fills a definite width like a block box in its containing block.
  if (s.size.width.is_auto() && definite(in.avail[0]) && s.position != Position::Absolute) {
    Box b = e.box(n, in.parent, false);
    // Minimum and maximum widths still apply to the filled width, and the box can't get smaller
    // than its own padding, border and scrollbar.
    in.known[0] = std::max(clamp_opt(in.avail[0], b.min[0], b.max[0]), b.pb[0]);
  }
  Output out = e.compute(n, in);
  e.set_layout(n, margin[3], margin[0], out);
}

void Engine::Impl::hide(uint32_t n) {
  std::vector<uint32_t> stack{n};  // no recursion: subtrees below the depth limit can be deep
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    layouts[i] = {};
    for (uint32_t c : kids(i)) stack.push_back(c);
  }
}

// Writes a node's final place, relative to its parent's border box. The content size is at least
// the box itself. Scrolling in y costs width and scrolling in x costs height, hence the crossed
// axes of the scrollbar sizes.
void Engine::Impl::set_layout(uint32_t n, float x, float y, const Output& out) {
  Layout& l = layouts[n];
  const Style& s = styles[n];
  l.location = {x, y};
  l.size = {out.size[0], out.size[1]};
  l.content_size = {std::max(out.content[0], out.size[0]), std::max(out.content[1], out.size[1])};
  l.scrollbar_size = {s.overflow_y == Overflow::Scroll ? s.scrollbar_width : 0.0f,
                      s.overflow_x == Overflow::Scroll ? s.scrollbar_width : 0.0f};
}

// The inputs that can change the node's result; the rest are left out so that they don't split
// the cache (the algorithms read the available space only where no size is known, and the
// parent's size only through the node's own percentages).
static CacheKey key_of(const Input& in, uint8_t uses) {
  CacheKey k;
  // Clears padding bytes as well, so that keys of equal inputs start out equal byte for byte.
  std::memset(&k, 0, sizeof k);
  uint32_t content_sizing = 0, indefinite = 0;
  for (int a = 0; a < 2; a++) {
    // Unset values are all written as the one kNone, so that they can't make two keys differ.
    k.known[a] = has(in.known[a]) ? in.known[a] : kNone;
    k.parent[a] = has(in.parent[a]) && (uses & (a ? kUsesParentHeight : kUsesParentWidth)) ? in.parent[a] : kNone;
    // With a known size the available space on that axis has no effect, so calls that differ only
    // in it share an entry.
    k.avail[a] = has(in.known[a]) ? 0.0f : in.avail[a];
    if ((in.content_sizing & (1 << a)) && (uses & (a ? kSizedHeight : kSizedWidth))) content_sizing |= 1u << a;
    if ((in.indefinite & (1 << a)) && has(in.known[a])) indefinite |= 1u << a;
  }
  if (uses & kUsesParentWidth) k.parent[0] = has(in.parent[0]) ? in.parent[0] : kNone;
  // Bits 0 and 1 hold content sizing per axis, bit 2 block flow, bit 3 the wish for a baseline,
  // bits 4 and 5 the indefinite axes: block flow with an indefinite height is 4 + 32 = 36.
  // `perform` is left out, because compute() keeps the two sorts of result apart.
  k.flags = content_sizing | uint32_t(in.block_flow) << 2 | uint32_t(in.need_baseline) << 3 | indefinite << 4;
  return k;
}

Output Engine::Impl::compute(uint32_t n, const Input& in) {
  // A plain leaf costs less to size again than to look up.
  if (nodes[n].child_count == 0 && !nodes[n].measured && styles[n].display != Display::Grid) return leaf(n, in);
  Cache& c = caches[n];
  CacheKey key = key_of(in, nodes[n].uses);
  // A final result answers measurements too. It can also stand in for another final pass, because
  // the layouts below this node were written by the run that made it.
  if (c.has_final && c.final_entry.key == key) return c.final_entry.out;
  if (!in.perform)
    for (int i = 0; i < c.used; i++)
      if (slot_blocks[c.block].entries[i].key == key) return slot_blocks[c.block].entries[i].out;
  stats.node_computations++;
  Output out;
  // The depth limit bounds the recursion. A node at the limit is sized as a leaf without being
  // measured, and leaf() hides what lies below it.
  if (depth >= kMaxDepth) {
    out = leaf(n, in);
  } else {
    depth++;
    out = run(n, in);
    depth--;
  }
  // Sums over many children can leave the range, so results are brought back into it before a
  // parent or the cache sees them.
  for (int a = 0; a < 2; a++) {
    out.size[a] = clamp_limit(out.size[a]);
    out.content[a] = clamp_limit(out.content[a]);
  }
  if (has(out.baseline)) out.baseline = clamp_limit(out.baseline);
  nodes[n].dirty = false;
  if (in.perform) {
    c.final_entry = {key, out};
    c.has_final = true;
  } else {
    // A block of slots is handed out at the first measurement that has to be stored, so nodes that
    // are only laid out take none.
    if (c.block == kNoParent) {
      c.block = uint32_t(slot_blocks.size());
      slot_blocks.emplace_back();
    }
    // Looked up afresh through its number: measuring the children in run() may have grown
    // slot_blocks and moved its elements. When the slots are full, the oldest entry is
    // overwritten.
    slot_blocks[c.block].entries[c.next] = {key, out};
    c.next = uint8_t((c.next + 1) % SlotBlock::kSlots);
    if (c.used < SlotBlock::kSlots) c.used++;
  }
  return out;
}

Output Engine::Impl::run(uint32_t n, const Input& in) {
  const Style& s = styles[n];
  // Without children, flex and block come down to a leaf's sizing. A grid goes on, as its tracks
  // can take up space with nothing in them.
  if (nodes[n].child_count == 0 && s.display != Display::Grid) return leaf(n, in);
  switch (s.display) {
    case Display::Flex: return flex(n, in);
    case Display::Grid: return grid(n, in);
    case Display::Block: return block(n, in);
    case Display::None: return {};
  }
  return {};
}

// Hands out the stored box unless the parent's size or the ignored sizes matter to this style. If
// content_sizing is 1 (width) and the style only sizes its height, `sized` is 2, the two share no
// bit and the stored box holds.
Box Engine::Impl::box(uint32_t n, const float parent[2], uint8_t content_sizing) const {
  const uint8_t uses = nodes[n].uses;
  const uint8_t sized = uint8_t((uses & kSizedWidth ? 1 : 0) | (uses & kSizedHeight ? 2 : 0));
  if ((uses & (kUsesParentWidth | kUsesParentHeight)) || (content_sizing & sized))
    return resolve_box(n, parent, content_sizing);
  return boxes[n];
}

Box Engine::Impl::resolve_box(uint32_t n, const float parent[2], uint8_t content_sizing) const {
  return resolve_box_of(styles[n], parent, content_sizing);
}

// Takes a style and not a node, since known_style() needs the box before a node exists.
Box Engine::Impl::resolve_box_of(const Style& s, const float parent[2], uint8_t content_sizing) {
  Box b;
  const Length* pad[4] = {&s.padding.top, &s.padding.right, &s.padding.bottom, &s.padding.left};
  const Length* bor[4] = {&s.border.top, &s.border.right, &s.border.bottom, &s.border.left};
  const Length* mar[4] = {&s.margin.top, &s.margin.right, &s.margin.bottom, &s.margin.left};
  for (int i = 0; i < 4; i++) {  // percentages of padding, border and margin are of the containing width
    b.padding[i] = max0(resolve0(*pad[i], parent[0]));
    b.border[i] = max0(resolve0(*bor[i], parent[0]));
    b.margin[i] = resolve0(*mar[i], parent[0]);
    b.margin_auto[i] = mar[i]->is_auto();
  }
  // The gutter for scrolling in y is taken from the width, the one for scrolling in x from the
  // height.
  b.gutter[0] = s.overflow_y == Overflow::Scroll ? s.scrollbar_width : 0.0f;
  b.gutter[1] = s.overflow_x == Overflow::Scroll ? s.scrollbar_width : 0.0f;
  // What the box takes up around its content on either axis, scrollbar included but margins not.
  // Outer sizes are kept from falling below it.
  b.pb[0] = b.padding[1] + b.padding[3] + b.border[1] + b.border[3] + b.gutter[0];
  b.pb[1] = b.padding[0] + b.padding[2] + b.border[0] + b.border[2] + b.gutter[1];
  if (s.aspect_ratio) b.ratio = *s.aspect_ratio;
  const Length* size[2] = {&s.size.width, &s.size.height};
  const Length* mn[2] = {&s.min_size.width, &s.min_size.height};
  const Length* mx[2] = {&s.max_size.width, &s.max_size.height};
  for (int a = 0; a < 2; a++) {
    // An axis sized by its content ignores its own size, minimum and maximum. The ratio below may
    // still fill it in from a size on the other axis.
    if (content_sizing & (1 << a)) continue;
    b.size[a] = resolve(*size[a], parent[a]);
    b.min[a] = resolve(*mn[a], parent[a]);
    b.max[a] = resolve(*mx[a], parent[a]);
  }
  // With a ratio, a definite size on one axis gives the other.
  if (has(b.ratio)) {
    // A width of 200 with a ratio of 2 gives a height of 100. Minimum and maximum aren't applied
    // yet; fixed_outer() and absolute() do that.
    if (has(b.size[0]) && !has(b.size[1])) b.size[1] = clamp_limit(b.size[0] / b.ratio);
    else if (has(b.size[1]) && !has(b.size[0])) b.size[0] = clamp_limit(b.size[1] * b.ratio);
  }
  return b;
}

// Sizes a box from its style and, for a measured leaf, its content. compute() also sends nodes
// beyond the depth limit here, so it may be called for a node with children.
Output Engine::Impl::leaf(uint32_t n, const Input& in) {
  Box b = box(n, in.parent, in.content_sizing);
  Output out;
  float size[2];
  fixed_outer(b, in, size);
  float content[2] = {0, 0};
  // The measure function can be costly, so it is called only if a size is still open after the
  // style and the ratio. One open axis is enough.
  if (nodes[n].measured && measure.call && (!has(size[0]) || !has(size[1])) && depth < kMaxDepth) {
    MeasureInput mi;
    // The measure function deals in content sizes, so padding, border and scrollbar come off on
    // the way in and are added again below: 100 available with 20 of them offers 80, and an answer
    // of 50 makes a box of 70.
    for (int a = 0; a < 2; a++) {
      AvailableSpace av = AvailableSpace::max_content();
      if (in.avail[a] == kMinContent) av = AvailableSpace::min_content();
      else if (definite(in.avail[a])) av = AvailableSpace::definite(max0(in.avail[a] - b.pb[a]));
      (a == 0 ? mi.available_width : mi.available_height) = av;
      if (has(size[a])) (a == 0 ? mi.known_width : mi.known_height) = max0(size[a] - b.pb[a]);
    }
    stats.measure_calls++;
    Size<float> r = measure.call(measure.data, id_of(n), nodes[n].context, mi);
    content[0] = clamp_limit(max0(r.width));
    content[1] = clamp_limit(max0(r.height));
  }
  for (int a = 0; a < 2; a++)
    if (!has(size[a])) size[a] = std::max(clamp_opt(content[a] + b.pb[a], b.min[a], b.max[a]), b.pb[a]);
  out.size[0] = size[0];
  out.size[1] = size[1];
  out.content[0] = content[0] + b.pb[0];
  out.content[1] = content[1] + b.pb[1];
  // An empty box lets the margins around it meet when nothing holds them apart.
  out.collapses_through = in.block_flow && size[1] == 0 && b.pb[1] == 0;
  if (in.perform)
    for (uint32_t c : kids(n)) hide(c);  // children below the depth limit
  return out;
}

// Returns the child's outer size on one axis without a final pass, so no layout is written.
// content_sizing makes the child ignore its own size on that axis alone, as when its content-based
// minimum is wanted.
float Engine::Impl::measure_axis(uint32_t child, int axis, const float known[2], const float parent[2],
                                 const float avail[2], bool content_sizing) {
  if (has(known[axis])) return known[axis];
  Input in;
  for (int a = 0; a < 2; a++) {
    in.known[a] = known[a];
    in.parent[a] = parent[a];
    in.avail[a] = avail[a];
  }
  in.content_sizing = content_sizing ? uint8_t(1 << axis) : 0;
  return compute(child, in).size[axis];
}

// Settles the child's size first, from its style, its insets, its ratio and at last its content,
// then lays it out at that size and places it. `outer` must be the container's final size, because
// insets and percentages are taken from it.
void Engine::Impl::absolute(uint32_t child, const Box& nb, const float outer[2], const float static_pos[2],
                            const float static_room[2], const float static_align[2], float content[2]) {
  const Style& s = styles[child];
  if (s.display == Display::None) {
    hide(child);
    return;
  }
  // The containing block is the padding box.
  float cb[2] = {max0(outer[0] - nb.border[1] - nb.border[3] - nb.gutter[0]),
                 max0(outer[1] - nb.border[0] - nb.border[2] - nb.gutter[1])};
  Box b = box(child, cb, false);
  const Length* inset_start[2] = {&s.inset.left, &s.inset.top};
  const Length* inset_end[2] = {&s.inset.right, &s.inset.bottom};
  const Length* m_start[2] = {&s.margin.left, &s.margin.top};
  const Length* m_end[2] = {&s.margin.right, &s.margin.bottom};
  float start[2], end[2], ms[2], me[2];
  bool ms_auto[2], me_auto[2];
  for (int a = 0; a < 2; a++) {
    start[a] = resolve(*inset_start[a], cb[a]);
    end[a] = resolve(*inset_end[a], cb[a]);
    ms_auto[a] = m_start[a]->is_auto();
    me_auto[a] = m_end[a]->is_auto();
    ms[a] = resolve0(*m_start[a], cb[0]);  // margins are percentages of the width
    me[a] = resolve0(*m_end[a], cb[0]);
  }
  float size[2];
  for (int a = 0; a < 2; a++) {
    // The child's own size comes first. Without one, two insets fix it: in 300 wide, left 10 and
    // right 20 without margins give 270.
    size[a] = b.size[a];
    if (!has(size[a]) && has(start[a]) && has(end[a]))  // stretched between both insets
      size[a] = cb[a] - start[a] - end[a] - ms[a] - me[a];
    if (has(size[a])) size[a] = std::max(clamp_opt(size[a], b.min[a], b.max[a]), b.pb[a]);
  }
  // Comes after the insets, so that a side stretched between them also sets the other through the
  // ratio.
  if (has(b.ratio)) {
    if (has(size[0]) && !has(size[1])) size[1] = std::max(clamp_opt(size[0] / b.ratio, b.min[1], b.max[1]), b.pb[1]);
    else if (has(size[1]) && !has(size[0])) size[0] = std::max(clamp_opt(size[1] * b.ratio, b.min[0], b.max[0]), b.pb[0]);
  }
  if (!has(size[0]) || !has(size[1])) {  // shrink to fit the space the insets leave
    Input in;
    for (int a = 0; a < 2; a++) {
      in.known[a] = size[a];
      in.parent[a] = cb[a];
      // An inset that isn't set takes nothing away: in 300 wide, left 50 alone leaves 250 to
      // shrink into. Insets wider than the block give 0, not a negative space.
      float room = cb[a] - opt_or(start[a], 0) - opt_or(end[a], 0) - ms[a] - me[a];
      in.avail[a] = max0(room);
    }
    Output o = compute(child, in);
    for (int a = 0; a < 2; a++)
      if (!has(size[a])) size[a] = std::max(clamp_opt(o.size[a], b.min[a], b.max[a]), b.pb[a]);
  }
  // The final pass has both sizes known, so the child's result agrees with the size used for its
  // position below.
  Input in;
  for (int a = 0; a < 2; a++) {
    in.known[a] = size[a];
    in.parent[a] = cb[a];
    in.avail[a] = size[a];
  }
  in.perform = true;
  // A height that came from the content is no base for the children's percentages.
  if (!has(b.size[1]) && !(has(start[1]) && has(end[1]))) in.indefinite = 2;
  Output out = compute(child, in);
  float pos[2];
  for (int a = 0; a < 2; a++) {
    // Insets count from the padding box but layouts from the border box, so the leading border is
    // added to the position.
    float edge = a == 0 ? nb.border[3] : nb.border[0];
    if (has(start[a]) && has(end[a])) {
      float free = cb[a] - start[a] - end[a] - size[a] - ms[a] - me[a];
      float lead = ms[a];
      if (ms_auto[a] && me_auto[a]) {
        // Two auto margins centre the box: 100 wide in 300 with insets of 0 gives a lead of 100.
        // If the box is too large for the space, it stays at its start inset on both axes.
        lead = free > 0 || a == 1 ? free / 2 : 0;
        if (a == 1 && free < 0) lead = 0;
      } else if (ms_auto[a]) {
        // A lone auto start margin takes up the whole difference, also when that is negative, so
        // the end inset is kept.
        lead = free;
      }
      // With both insets and no auto start margin the start inset decides, and space left over
      // stays at the end.
      pos[a] = edge + start[a] + lead;
    } else if (has(start[a])) {
      pos[a] = edge + start[a] + ms[a];
    } else if (has(end[a])) {
      // Placed from the far edge: in 300 wide, right 20 and a size of 100 without margins start at
      // 180 after the border.
      pos[a] = edge + cb[a] - end[a] - me[a] - size[a];
    } else {
      // With no inset the box stays at its static position. static_align shares out what is left
      // of static_room: 0 adds nothing, 0.5 centres the box with its margins and 1 moves it to the
      // end.
      pos[a] = edge + static_pos[a] + ms[a] + static_align[a] * (static_room[a] - size[a] - ms[a] - me[a]);
    }
  }
  set_layout(child, pos[0], pos[1], out);
  grow_content(content, layouts[child]);
}

namespace detail {

// Finds the outer sizes that need no look at the content. A size known from the parent is taken as
// it is, while the style's own is clamped first; the ratio then fills in one missing axis. What
// stays kNone is for the caller to work out.
void fixed_outer(const Box& b, const Input& in, float outer[2]) {
  for (int a = 0; a < 2; a++)
    outer[a] = has(in.known[a]) ? in.known[a]
               : has(b.size[a]) ? std::max(clamp_opt(b.size[a], b.min[a], b.max[a]), b.pb[a])
                                : kNone;
  if (!has(b.ratio)) return;
  if (has(outer[0]) && !has(outer[1])) outer[1] = std::max(clamp_opt(outer[0] / b.ratio, b.min[1], b.max[1]), b.pb[1]);
  else if (has(outer[1]) && !has(outer[0])) outer[0] = std::max(clamp_opt(outer[1] * b.ratio, b.min[0], b.max[0]), b.pb[0]);
}

// Extends the content's far corner to cover a placed child. Margins don't count, and since callers
// start from 0, a child sticking out at the left or top adds nothing there.
void grow_content(float content[2], const Layout& l) {
  content[0] = std::max(content[0], l.location.x + l.size.width);
  content[1] = std::max(content[1], l.location.y + l.size.height);
}

// Shifts a box after its place in flow is fixed, so its siblings don't move. Left wins over right
// and top over bottom; a right of 10 alone moves the box by -10.
void relative_offset(const Style& s, const float cb[2], float& dx, float& dy) {
  if (s.position != Position::Relative) return;
  float l = resolve(s.inset.left, cb[0]), r = resolve(s.inset.right, cb[0]);
  float t = resolve(s.inset.top, cb[1]), b = resolve(s.inset.bottom, cb[1]);
  dx += has(l) ? l : has(r) ? -r : 0;
  dy += has(t) ? t : has(b) ? -b : 0;
}

// Turns free space into an offset before the first item and an extra distance between neighbours.
// Negative free space is allowed: centring with -40 starts at -20, so the items stick out equally
// at both ends.
void distribute(AlignContent mode, float free, size_t count, bool reverse, float& first, float& between) {
  first = 0;
  between = 0;
  if (count == 0) return;
  if (free < 0) {  // no room to share: the spacing modes fall back
    if (mode == AlignContent::SpaceBetween) mode = AlignContent::FlexStart;
    else if (mode == AlignContent::SpaceAround || mode == AlignContent::SpaceEvenly) mode = AlignContent::Start;
  }
  // Start and End are fixed sides, while the flex ones follow the item order, so a reversed axis
  // swaps them. This has to come after the fallback above, which can itself yield Start.
  if (mode == AlignContent::Start) mode = reverse ? AlignContent::FlexEnd : AlignContent::FlexStart;
  if (mode == AlignContent::End) mode = reverse ? AlignContent::FlexStart : AlignContent::FlexEnd;
  switch (mode) {
    case AlignContent::FlexEnd: first = free; break;
    case AlignContent::Center: first = free / 2; break;
    case AlignContent::SpaceBetween:
      // A single item has no neighbour to be spaced from and stays at the start; the test also
      // avoids dividing by zero.
      if (count > 1) between = free / float(count - 1);
      break;
    case AlignContent::SpaceAround:
      // 60 free over 3 items gives 20 between neighbours and 10 at both ends.
      between = free / float(count);
      first = between / 2;
      break;
    case AlignContent::SpaceEvenly:
      // The ends get as much as the gaps: 60 free over 3 items makes four parts of 15.
      between = free / float(count + 1);
      first = between;
      break;
    // The remaining modes keep both values at 0, so the items sit together at the start.
    default: break;
  }
}

}  // namespace detail

}  // namespace zoda_layout
