// The layout engine bridge: style conversion, the measure adapter, snapped rectangles and the
// per-frame tables.
#include "zoda/style/layout_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "zoda/base/error.h"
#include "zoda/style/style.h"
#include "zoda_layout/layout.h"

namespace zoda::layout_engine {

namespace el = zoda_layout;

// The engine's state holds these, so they have names outside this file (a unity build includes
// it in another source).
namespace detail {

// A hash table keyed by node id: open addressing with linear probing over one array of
// (key, value) slots; ids are issued by the engine, not chosen by anyone, so no seed.
// Key 0 marks an empty slot and is kept aside. Erasing shifts later entries back, so there are
// no tombstones; clearing keeps the capacity.
template <class V>
class IdTable {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

  V* find(uint64_t key) {
    if (count_ == 0) return nullptr;
    if (key == 0) return has_zero_ ? &zero_ : nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) return &slot.value;
      if (slot.key == 0) return nullptr;
    }
  }

  // Inserts or overwrites.
  void put(uint64_t key, const V& value) {
    if (key == 0) {
      count_ += !has_zero_;
      has_zero_ = true;
      zero_ = value;
      return;
    }
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = home(key);
    while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask_;
    count_ += slots_[i].key == 0;
    slots_[i] = {key, value};
  }

  void erase(uint64_t key) {
    if (count_ == 0) return;
    if (key == 0) {
      count_ -= has_zero_;
      has_zero_ = false;
      return;
    }
    size_t i = home(key);
    for (;; i = (i + 1) & mask_) {
      if (slots_[i].key == 0) return;
      if (slots_[i].key == key) break;
    }
    // Pull back every later entry of the run whose home does not lie between the hole and it.
    for (size_t j = (i + 1) & mask_; slots_[j].key != 0; j = (j + 1) & mask_) {
      size_t h = home(slots_[j].key);
      bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
    slots_[i].key = 0;
    count_--;
  }

  void clear() {
    if (count_ == 0) return;
    if (slots_.size() > kShrinkAbove && count_ * 8 < slots_.size()) {
      // Grown by one large frame (a list measuring all its items): later frames, which hold far
      // fewer nodes, do not sweep all of it each time.
      size_t capacity = 64;
      while (capacity * 3 < count_ * 8) capacity *= 2;
      slots_.assign(capacity, Slot{});
      mask_ = capacity - 1;
    } else {
      for (Slot& slot : slots_) slot.key = 0;
    }
    has_zero_ = false;
    count_ = 0;
  }

 private:
  static constexpr size_t kShrinkAbove = 4096;
  struct Slot {
    uint64_t key = 0;
    V value{};
  };

  // The engine issues ids densely, the low half counting up within a frame, so the low half is
  // kept and only the high half is mixed in (multiplicatively): a frame's nodes fill consecutive
  // slots without collisions, and reading a tree's rectangles walks the table in order instead
  // of missing the cache at every node.
  size_t home(uint64_t key) const { return (uint32_t(key) + uint32_t(key >> 32) * 0x9E3779B9u) & mask_; }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    size_t capacity = old.empty() ? 64 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (Slot& slot : old) {
      if (slot.key == 0) continue;
      size_t i = home(slot.key);
      while (slots_[i].key != 0) i = (i + 1) & mask_;
      slots_[i] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;  // the aside key 0 included
  size_t mask_ = 0;
  bool has_zero_ = false;
  V zero_{};
};

// A node's place for this frame: its unsnapped origin relative to the top of its tree (device
// pixels) and its snapped rectangle (logical pixels). Both are filled and forgotten together.
struct Placed {
  Point<float> origin;
  Bounds<Pixels> bounds;
};

}  // namespace detail

namespace {

using detail::IdTable;
using detail::Placed;

[[noreturn]] void engine_fatal(const char* message) { fatal(message); }

// What absolute lengths are resolved with.
struct Scales {
  float rem_size;
  float scale;
  Scales(Pixels rem, float s) : rem_size(rem.value), scale(s) {}
};

inline float snap_device(float v) {
  // ceil(|v| - 0.5) with the sign of v, without a call into the maths library (the baseline
  // instruction set has no rounding instruction). From 2^23 on every float is whole; NaN and the
  // infinities pass through.
  float magnitude = std::fabs(v);
  if (!(magnitude < 8388608.0f)) return v;
  float t = magnitude - 0.5f;
  int32_t whole = int32_t(t);  // toward zero
  float up = float(whole) + (float(whole) < t ? 1.0f : 0.0f);
  return std::copysign(up, v);
}

[[gnu::always_inline]] inline el::Length length(Length l, Scales k) {
  // Most lengths of a style are zero or auto.
  if (l.value == 0 && l.kind <= Length::Kind::Rems) return el::Length::zero();
  switch (l.kind) {
    case Length::Kind::Pixels: return el::Length::points(snap_device(l.value * k.scale));
    case Length::Kind::Rems: return el::Length::points(snap_device(l.value * k.rem_size * k.scale));
    case Length::Kind::Fraction: return el::Length::percent(l.value);
    case Length::Kind::Auto: return el::Length::auto_();
  }
  std::unreachable();
}

[[gnu::always_inline]] inline el::Length length(DefiniteLength l, Scales k) { return length(Length(l), k); }

template <class L>
[[gnu::always_inline]] inline el::Size<el::Length> size_of(const Size<L>& s, Scales k) {
  return {length(s.width, k), length(s.height, k)};
}

template <class L>
[[gnu::always_inline]] inline el::Edges<el::Length> edges_of(const Edges<L>& e, Scales k) {
  return {length(e.top, k), length(e.right, k), length(e.bottom, k), length(e.left, k)};
}

[[gnu::always_inline]] inline el::Length border_width(AbsoluteLength width, Pixels rem_size, float scale) {
  float w = width.to_pixels(rem_size).value;
  if (w == 0) return el::Length::zero();
  float positive = w > 0 ? w : 0;  // NaN too
  return el::Length::points(std::max(snap_device(positive * scale), 1.0f));
}

[[gnu::always_inline]] inline el::Edges<el::Length> borders_of(const Edges<AbsoluteLength>& w, Pixels rem_size,
                                                               float scale) {
  return {border_width(w.top, rem_size, scale), border_width(w.right, rem_size, scale),
          border_width(w.bottom, rem_size, scale), border_width(w.left, rem_size, scale)};
}

el::Display display_of(style::Display d) {
  switch (d) {
    case style::Display::Block: return el::Display::Block;
    case style::Display::Flex: return el::Display::Flex;
    case style::Display::Grid: return el::Display::Grid;
    case style::Display::None: return el::Display::None;
  }
  std::unreachable();
}

el::Overflow overflow_of(style::Overflow o) {
  switch (o) {
    case style::Overflow::Visible: return el::Overflow::Visible;
    case style::Overflow::Clip: return el::Overflow::Clip;
    case style::Overflow::Hidden: return el::Overflow::Hidden;
    case style::Overflow::Scroll: return el::Overflow::Scroll;
  }
  std::unreachable();
}

std::optional<el::AlignItems> align_items_of(std::optional<style::AlignItems> a) {
  if (!a) return std::nullopt;
  using A = style::AlignItems;
  switch (*a) {
    case A::Start: return el::AlignItems::Start;
    case A::End: return el::AlignItems::End;
    case A::FlexStart: return el::AlignItems::FlexStart;
    case A::FlexEnd: return el::AlignItems::FlexEnd;
    case A::Center: return el::AlignItems::Center;
    case A::Baseline: return el::AlignItems::Baseline;
    case A::Stretch: return el::AlignItems::Stretch;
  }
  std::unreachable();
}

std::optional<el::AlignContent> align_content_of(std::optional<style::AlignContent> a) {
  if (!a) return std::nullopt;
  using A = style::AlignContent;
  switch (*a) {
    case A::Start: return el::AlignContent::Start;
    case A::End: return el::AlignContent::End;
    case A::FlexStart: return el::AlignContent::FlexStart;
    case A::FlexEnd: return el::AlignContent::FlexEnd;
    case A::Center: return el::AlignContent::Center;
    case A::Stretch: return el::AlignContent::Stretch;
    case A::SpaceBetween: return el::AlignContent::SpaceBetween;
    case A::SpaceEvenly: return el::AlignContent::SpaceEvenly;
    case A::SpaceAround: return el::AlignContent::SpaceAround;
  }
  std::unreachable();
}

el::FlexDirection direction_of(style::FlexDirection d) {
  switch (d) {
    case style::FlexDirection::Row: return el::FlexDirection::Row;
    case style::FlexDirection::Column: return el::FlexDirection::Column;
    case style::FlexDirection::RowReverse: return el::FlexDirection::RowReverse;
    case style::FlexDirection::ColumnReverse: return el::FlexDirection::ColumnReverse;
  }
  std::unreachable();
}

el::FlexWrap wrap_of(style::FlexWrap w) {
  switch (w) {
    case style::FlexWrap::NoWrap: return el::FlexWrap::NoWrap;
    case style::FlexWrap::Wrap: return el::FlexWrap::Wrap;
    case style::FlexWrap::WrapReverse: return el::FlexWrap::WrapReverse;
  }
  std::unreachable();
}

// repeat(n, track) with the track the minimum size asks for; no template gives no tracks.
el::GridTemplate template_of(const std::optional<style::GridTemplate>& t) {
  if (!t) return {};
  el::TrackSize track;
  using K = el::TrackSize::Kind;
  switch (t->min_size) {
    case style::TemplateMinSize::Zero:  // minmax(0, 1fr)
      track = {K::Fixed, el::Length::zero(), K::Fr, el::Length::zero(), 1};
      break;
    case style::TemplateMinSize::MinContent:  // minmax(min-content, 1fr)
      track = {K::MinContent, el::Length::zero(), K::Fr, el::Length::zero(), 1};
      break;
    case style::TemplateMinSize::MaxContent:  // minmax(0, max-content)
      track = {K::Fixed, el::Length::zero(), K::MaxContent, el::Length::zero(), 0};
      break;
  }
  return {t->repeat, track};
}

// Lines and spans outside 16 bits saturate rather than wrap around.
el::GridLine placement_of(style::GridPlacement p) {
  switch (p.kind) {
    case style::GridPlacement::Kind::Line: return el::GridLine::at(int16_t(std::clamp(p.number, -32768, 32767)));
    case style::GridPlacement::Kind::Span: return el::GridLine::spanning(uint16_t(std::clamp(p.number, 0, 65535)));
    case style::GridPlacement::Kind::Auto: return el::GridLine::auto_();
  }
  std::unreachable();
}

el::AvailableSpace device_space(AvailableSpace a, float scale) {
  switch (a.kind) {
    case AvailableSpace::Kind::Definite: return el::AvailableSpace::definite(a.value.value * scale);
    case AvailableSpace::Kind::MinContent: return el::AvailableSpace::min_content();
    case AvailableSpace::Kind::MaxContent: return el::AvailableSpace::max_content();
  }
  std::unreachable();
}

AvailableSpace logical_space(el::AvailableSpace a, float scale) {
  switch (a.kind) {
    case el::AvailableSpace::Kind::Definite: return AvailableSpace::definite(Pixels(a.value / scale));
    case el::AvailableSpace::Kind::MinContent: return AvailableSpace::min_content();
    case el::AvailableSpace::Kind::MaxContent: return AvailableSpace::max_content();
  }
  std::unreachable();
}

std::optional<Pixels> logical_known(std::optional<float> device, float scale) {
  if (!device) return std::nullopt;
  return Pixels(*device / scale);
}

// A measured extent in whole device pixels, rounded up; negative and NaN give zero.
float device_extent(Pixels logical, float scale) {
  float v = logical.value > 0 ? logical.value : 0;
  return std::ceil(v * scale);
}

}  // namespace

float snap(float v) { return snap_device(v); }

el::Edges<el::Length> to_layout(const Edges<Length>& edges, Pixels rem_size, float scale_factor) {
  return edges_of(edges, Scales(rem_size, scale_factor));
}

el::Edges<el::Length> border_widths_to_layout(const Edges<AbsoluteLength>& w, Pixels rem_size, float scale_factor) {
  return borders_of(w, rem_size, scale_factor);
}

el::Style to_layout(const style::Style& s, Pixels rem_size, float scale) {
  const Scales k(rem_size, scale);
  el::Style out;
  out.display = display_of(s.display);
  out.overflow_x = overflow_of(s.overflow.x);
  out.overflow_y = overflow_of(s.overflow.y);
  out.scrollbar_width = snap_device(s.scrollbar_width.to_pixels(rem_size).value * scale);
  out.position = s.position == style::Position::Absolute ? el::Position::Absolute : el::Position::Relative;
  out.inset = edges_of(s.inset, k);
  out.size = size_of(s.size, k);
  out.min_size = size_of(s.min_size, k);
  out.max_size = size_of(s.max_size, k);
  out.aspect_ratio = s.aspect_ratio;
  out.margin = edges_of(s.margin, k);
  out.padding = edges_of(s.padding, k);
  out.border = borders_of(s.border_widths, rem_size, scale);
  out.align_items = align_items_of(s.align_items);
  out.align_self = align_items_of(s.align_self);
  out.align_content = align_content_of(s.align_content);
  out.justify_content = align_content_of(s.justify_content);
  out.gap = size_of(s.gap, k);
  out.flex_direction = direction_of(s.flex_direction);
  out.flex_wrap = wrap_of(s.flex_wrap);
  out.flex_basis = length(s.flex_basis, k);
  out.flex_grow = s.flex_grow;
  out.flex_shrink = s.flex_shrink;
  out.grid_template_rows = template_of(s.grid_rows);
  out.grid_template_columns = template_of(s.grid_cols);
  if (s.grid_location) {
    out.grid_row_start = placement_of(s.grid_location->row.first);
    out.grid_row_end = placement_of(s.grid_location->row.second);
    out.grid_column_start = placement_of(s.grid_location->column.first);
    out.grid_column_end = placement_of(s.grid_location->column.second);
  }
  return out;
}

namespace detail {

// The fields of an element style that its layout reads, as the last conversion saw them.
struct LayoutInput {
  style::Display display = style::Display::Block;
  Point<style::Overflow> overflow;
  AbsoluteLength scrollbar_width;
  style::Position position = style::Position::Relative;
  Edges<Length> inset;
  Size<Length> size, min_size, max_size;
  std::optional<float> aspect_ratio;
  Edges<Length> margin;
  Edges<DefiniteLength> padding;
  Edges<AbsoluteLength> border_widths;
  std::optional<style::AlignItems> align_items, align_self;
  std::optional<style::AlignContent> align_content, justify_content;
  Size<DefiniteLength> gap;
  style::FlexDirection flex_direction = style::FlexDirection::Row;
  style::FlexWrap flex_wrap = style::FlexWrap::NoWrap;
  Length flex_basis;
  float flex_grow = 0, flex_shrink = 0;
  std::optional<style::GridTemplate> grid_cols, grid_rows;
  std::optional<style::GridLocation> grid_location;
};

// Applies `f(a.field, b.field)` to every field of LayoutInput while it answers true. The fields
// that tell the usual styles apart come first, so that comparing two different styles mostly
// stops after a field or two.
template <class A, class B, class F>
[[gnu::always_inline]] inline bool each_layout_field(A& a, B& b, F f) {
  return f(a.flex_basis, b.flex_basis) && f(a.display, b.display) && f(a.position, b.position) &&
         f(a.flex_direction, b.flex_direction) && f(a.min_size, b.min_size) && f(a.size, b.size) &&
         f(a.flex_grow, b.flex_grow) && f(a.flex_shrink, b.flex_shrink) && f(a.max_size, b.max_size) &&
         f(a.overflow, b.overflow) && f(a.inset, b.inset) && f(a.padding, b.padding) && f(a.margin, b.margin) &&
         f(a.border_widths, b.border_widths) && f(a.scrollbar_width, b.scrollbar_width) &&
         f(a.aspect_ratio, b.aspect_ratio) && f(a.align_items, b.align_items) && f(a.align_self, b.align_self) &&
         f(a.align_content, b.align_content) && f(a.justify_content, b.justify_content) && f(a.gap, b.gap) &&
         f(a.flex_wrap, b.flex_wrap) && f(a.grid_cols, b.grid_cols) && f(a.grid_rows, b.grid_rows) &&
         f(a.grid_location, b.grid_location);
}

// Equality that gives the same conversion: numbers compare by their bits (0 and -0 differ).
inline bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
template <class T>
[[gnu::always_inline]] inline bool same_input(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, float>) {
    return same_bits(a, b);
  } else if constexpr (std::is_same_v<T, Length> || std::is_same_v<T, DefiniteLength>) {
    return a.kind == b.kind && same_bits(a.value, b.value);
  } else if constexpr (std::is_same_v<T, AbsoluteLength>) {
    return a.unit == b.unit && same_bits(a.value, b.value);
  } else if constexpr (std::is_same_v<T, std::optional<float>>) {
    return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
  } else if constexpr (requires { a.top; }) {
    return same_input(a.top, b.top) && same_input(a.right, b.right) && same_input(a.bottom, b.bottom) &&
           same_input(a.left, b.left);
  } else if constexpr (requires { a.width; }) {
    return same_input(a.width, b.width) && same_input(a.height, b.height);
  } else {
    return a == b;  // enums, options of enums and grid records: no numbers of their own
  }
}

struct Conversion {
  bool valid = false;
  LayoutInput input;
  float rem_size = 0;
  float scale_factor = 0;
  el::Style converted;
  el::Engine::StyleName name;  // the engine's name for it, once it has taken it
};

// The last conversions: a frame's elements repeat a few layout styles (each kind of container,
// panel and handle its own), though seldom twice in a row. The oldest makes room for a new one.
struct Conversions {
  static constexpr size_t kCount = 8;
  static constexpr size_t kNone = kCount;
  Conversion entries[kCount];
  size_t current = 0;           // the conversion asked for last
  size_t oldest = 0;            // the one a new conversion replaces
  size_t given_last = kNone;    // the one the engine took as its previous style
};

}  // namespace detail

using detail::each_layout_field;
using detail::Conversion;
using detail::Conversions;
using detail::same_bits;
using detail::same_input;

struct LayoutEngine::State {
  el::Engine engine;
  // Elements often share one layout style: a conversion serves again while the fields it read
  // are the same.
  Conversions conversions;
  // Measure callbacks of this frame's measured leaves, and where each leaf's sits.
  std::vector<NodeContext> contexts;
  IdTable<uint32_t> context_of;
  IdTable<Placed> placed;
  // Reused so that a frame's walks stop allocating once they have grown.
  std::vector<el::NodeId> scratch;
  // The last computation, and how many changes to the trees preceded it: a root computed again
  // right after, in the same space with nothing changed, gets the very same layout, so its
  // rectangles stay.
  struct Computation {
    el::NodeId root;
    el::Size<el::AvailableSpace> space;
    float scale_factor = 0;
    uint64_t changes = 0;
  };
  std::optional<Computation> last;
  uint64_t changes = 0;  // requests with children and stretched styles
};

LayoutEngine::LayoutEngine() : state_(new State) {
  // The engine reports misuse (an id of another frame) as the framework's fatal error.
  el::set_fatal_handler(engine_fatal);
}

LayoutEngine::~LayoutEngine() { delete state_; }
LayoutEngine::LayoutEngine(LayoutEngine&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
LayoutEngine& LayoutEngine::operator=(LayoutEngine&& other) noexcept {
  std::swap(state_, other.state_);
  return *this;
}

bool LayoutEngine::convert(const style::Style& style, Pixels rem_size, float scale_factor) {
  Conversions& known = state_->conversions;
  for (size_t i = 0; i < Conversions::kCount; i++) {
    const size_t at = (known.current + Conversions::kCount - i) % Conversions::kCount;  // the latest first
    const Conversion& entry = known.entries[at];
    if (entry.valid && same_bits(entry.rem_size, rem_size.value) && same_bits(entry.scale_factor, scale_factor) &&
        each_layout_field(style, entry.input, [](const auto& a, const auto& b) { return same_input(a, b); })) {
      known.current = at;
      return at == known.given_last;
    }
  }
  const size_t at = known.oldest;
  known.oldest = (at + 1) % Conversions::kCount;
  if (known.given_last == at) known.given_last = Conversions::kNone;
  Conversion& entry = known.entries[at];
  each_layout_field(entry.input, style, [](auto& to, const auto& from) {
    to = from;
    return true;
  });
  entry.rem_size = rem_size.value;
  entry.scale_factor = scale_factor;
  entry.converted = to_layout(style, rem_size, scale_factor);
  entry.name = {};
  entry.valid = true;
  known.current = at;
  return false;
}

LayoutId LayoutEngine::request_layout(const style::Style& style, Pixels rem_size, float scale_factor,
                                      std::span<const LayoutId> children) {
  Conversions& known = state_->conversions;
  const bool repeated = convert(style, rem_size, scale_factor);
  Conversion& entry = known.entries[known.current];
  el::Engine& engine = state_->engine;
  // Known again once the engine has taken it: a refused request leaves its previous style unknown.
  known.given_last = Conversions::kNone;
  el::NodeId id;
  if (children.empty()) {
    id = repeated ? engine.new_leaf(el::Engine::PreviousStyle{}) : engine.new_leaf(entry.name, entry.converted);
  } else {
    state_->changes++;  // the children get a parent: their rectangles move with it
    std::vector<el::NodeId>& ids = state_->scratch;
    ids.clear();
    for (LayoutId c : children) ids.push_back({c.value});
    id = repeated ? engine.new_node(el::Engine::PreviousStyle{}, ids) : engine.new_node(entry.name, entry.converted, ids);
    ids.clear();
  }
  entry.name = engine.last_style_name();
  known.given_last = known.current;
  return {id.value};
}

LayoutId LayoutEngine::request_measured_layout(const style::Style& style, Pixels rem_size, float scale_factor,
                                               MeasureCallback measure) {
  Conversions& known = state_->conversions;
  const bool repeated = convert(style, rem_size, scale_factor);
  Conversion& entry = known.entries[known.current];
  el::Engine& engine = state_->engine;
  known.given_last = Conversions::kNone;
  el::NodeId id = repeated ? engine.new_measured_leaf(el::Engine::PreviousStyle{}, nullptr)
                           : engine.new_measured_leaf(entry.name, entry.converted, nullptr);
  entry.name = engine.last_style_name();
  known.given_last = known.current;
  state_->context_of.put(id.value, uint32_t(state_->contexts.size()));
  state_->contexts.push_back(NodeContext{std::move(measure)});
  return {id.value};
}

void LayoutEngine::compute_layout(LayoutId id, Size<AvailableSpace> available, float scale_factor, Window& window,
                                  App& app) {
  State& s = *state_;
  el::NodeId root{id.value};
  const el::Size<el::AvailableSpace> space{device_space(available.width, scale_factor),
                                           device_space(available.height, scale_factor)};
  const State::Computation computation{root, space, scale_factor, s.changes};
  const bool same_as_last = s.last && s.last->root == root && s.last->space == space &&
                            s.last->scale_factor == scale_factor && s.last->changes == s.changes;
  s.last = computation;
  // Rectangles read before this computation may belong to another available space.
  if (!same_as_last && !s.placed.empty()) {
    s.scratch.clear();
    s.engine.collect_subtree(root, s.scratch);
    for (el::NodeId n : s.scratch) s.placed.erase(n.value);
    s.scratch.clear();
  }
  auto adapter = [&](el::NodeId node, void*, const el::MeasureInput& in) -> el::Size<float> {
    uint32_t* index = s.context_of.find(node.value);
    if (!index) return {0, 0};
    Size<std::optional<Pixels>> known{logical_known(in.known_width, scale_factor),
                                      logical_known(in.known_height, scale_factor)};
    Size<AvailableSpace> space{logical_space(in.available_width, scale_factor),
                               logical_space(in.available_height, scale_factor)};
    Size<Pixels> measured = s.contexts[*index].measure(known, space, window, app);
    return {device_extent(measured.width, scale_factor), device_extent(measured.height, scale_factor)};
  };
  s.engine.compute_layout(root, space, el::MeasureFunction::of(adapter));
}

Bounds<Pixels> LayoutEngine::layout_bounds(LayoutId id, float scale_factor) {
  State& s = *state_;
  if (Placed* hit = s.placed.find(id.value)) return hit->bounds;
  // Climb to the nearest ancestor already placed, then place the path back down.
  std::vector<el::NodeId>& path = s.scratch;
  path.clear();
  Point<float> origin{};
  for (el::NodeId n{id.value};;) {
    path.push_back(n);
    std::optional<el::NodeId> parent = s.engine.parent(n);
    if (!parent) break;
    if (Placed* p = s.placed.find(parent->value)) {
      origin = p->origin;
      break;
    }
    n = *parent;
  }
  Bounds<Pixels> bounds;
  while (!path.empty()) {
    el::NodeId n = path.back();
    path.pop_back();
    const el::Layout& l = s.engine.layout(n);
    origin = {origin.x + l.location.x, origin.y + l.location.y};
    // Snap the edges, not the size, so that boxes sharing an edge still share it.
    float x = snap_device(origin.x), y = snap_device(origin.y);
    float right = snap_device(origin.x + l.size.width), bottom = snap_device(origin.y + l.size.height);
    bounds = {{Pixels(x / scale_factor), Pixels(y / scale_factor)},
              {Pixels((right - x) / scale_factor), Pixels((bottom - y) / scale_factor)}};
    s.placed.put(n.value, Placed{origin, bounds});
  }
  return bounds;
}

void LayoutEngine::stretch_auto_size_to_fill(LayoutId id, Size<Pixels> size, float scale_factor) {
  el::NodeId node{id.value};
  const el::Style& current = state_->engine.style(node);
  if (!current.size.width.is_auto() && !current.size.height.is_auto()) return;
  el::Style stretched = current;
  if (stretched.size.width.is_auto()) stretched.size.width = el::Length::points(snap_device(size.width.value * scale_factor));
  if (stretched.size.height.is_auto()) stretched.size.height = el::Length::points(snap_device(size.height.value * scale_factor));
  state_->engine.set_style(node, stretched);
  state_->changes++;
}

void LayoutEngine::clear() {
  State& s = *state_;
  s.engine.clear();
  s.contexts.clear();
  s.context_of.clear();
  s.placed.clear();
  s.last.reset();
}

size_t LayoutEngine::cached_rectangles() const { return state_->placed.size(); }

}  // namespace zoda::layout_engine
