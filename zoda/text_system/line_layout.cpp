#include "zoda/text_system/line_layout.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "zoda/base/error.h"
#include "zoda/platform/text_system.h"
#include "zoda/text_system/font_generation.h"
#include "zoda/text_system/line_wrapper.h"
#include "zoda/text_system/upgradable_lock_internal.h"
#include "zoda/base/utf8.h"

namespace zoda::text_system::line_layout {

bool is_wrap_word_char(char32_t c) { return LineWrapper::is_wrap_word_char(c); }

namespace {

// A fast non-cryptographic hash, eight bytes at a time.
struct Hasher {
  uint64_t h = 0x243F6A8885A308D3ull;
  void add(uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  void add_bytes(std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      add(word);
      p += 8;
      n -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    add(tail ^ (uint64_t(bytes.size()) << 56));
  }
  void add_float(float v) { add(std::bit_cast<uint32_t>(v)); }
  void add_optional(const std::optional<Pixels>& v) {
    add(v.has_value());
    if (v) add_float(v->value);
  }
};

// The borrowed form of a key, built on the caller's stack for every lookup.
struct CacheKeyRef {
  std::string_view text;
  Pixels font_size;
  std::span<const FontRun> runs;
  std::optional<Pixels> wrap_width;
  std::optional<Pixels> force_width;
  std::optional<size_t> line_limit;  // wrapped lines only

  size_t hash() const {
    Hasher h;
    h.add_bytes(text);
    h.add_float(font_size.value);
    h.add(runs.size());
    for (const FontRun& run : runs) {
      h.add(run.len);
      h.add(run.font_id.value);
    }
    h.add_optional(wrap_width);
    h.add_optional(force_width);
    h.add(line_limit.has_value());
    if (line_limit) h.add(*line_limit);
    return h.h;
  }
};

bool same_optional(const std::optional<Pixels>& a, const std::optional<Pixels>& b) {
  return a.has_value() == b.has_value() && (!a || a->value == b->value);
}

bool operator==(const CacheKeyRef& a, const CacheKeyRef& b) {
  if (a.text != b.text || a.font_size.value != b.font_size.value || a.runs.size() != b.runs.size()) return false;
  for (size_t i = 0; i < a.runs.size(); ++i)
    if (a.runs[i] != b.runs[i]) return false;
  return same_optional(a.wrap_width, b.wrap_width) && same_optional(a.force_width, b.force_width) &&
         a.line_limit == b.line_limit;
}

// The owned key: shared between a map and a key list.
struct CacheKey {
  SharedString text;
  Pixels font_size;
  SmallVec<FontRun, 1> runs;
  std::optional<Pixels> wrap_width;
  std::optional<Pixels> force_width;
  std::optional<size_t> line_limit;
  size_t hash = 0;

  CacheKeyRef as_ref() const { return {text.view(), font_size, runs, wrap_width, force_width, line_limit}; }
  static std::shared_ptr<const CacheKey> make(SharedString text, const CacheKeyRef& ref) {
    auto key = std::make_shared<CacheKey>(
        CacheKey{std::move(text), ref.font_size, SmallVec<FontRun, 1>(ref.runs), ref.wrap_width, ref.force_width,
                 ref.line_limit, ref.hash()});
    return key;
  }
};

using KeyPtr = std::shared_ptr<const CacheKey>;

struct KeyHash {
  using is_transparent = void;
  size_t operator()(const KeyPtr& k) const { return k->hash; }
  size_t operator()(const CacheKeyRef& k) const { return k.hash(); }
};

struct KeyEq {
  using is_transparent = void;
  bool operator()(const KeyPtr& a, const KeyPtr& b) const { return a == b || a->as_ref() == b->as_ref(); }
  bool operator()(const CacheKeyRef& a, const KeyPtr& b) const { return a == b->as_ref(); }
  bool operator()(const KeyPtr& a, const CacheKeyRef& b) const { return a->as_ref() == b; }
};

template <class V>
using Map = std::unordered_map<KeyPtr, std::shared_ptr<const V>, KeyHash, KeyEq>;

struct FrameCache {
  Map<LineLayout> lines;
  Map<WrappedLineLayout> wrapped_lines;
  std::vector<KeyPtr> line_keys;
  std::vector<KeyPtr> wrapped_line_keys;

  // Empties the frame; the storage stays for the next one.
  void clear() {
    lines.clear();
    wrapped_lines.clear();
    line_keys.clear();
    wrapped_line_keys.clear();
  }
};

// Moves the entry of `key` from one map to another, replacing an equal key's value there.
template <class V>
bool move_entry(Map<V>& from, Map<V>& to, const KeyPtr& key) {
  auto it = from.find(key);
  if (it == from.end()) return false;
  auto node = from.extract(it);
  auto [pos, inserted, rest] = to.insert(std::move(node));
  if (!inserted) pos->second = std::move(rest.mapped());
  return true;
}

// Snaps glyphs to a grid of `width`: a glyph that starts a new cell moves to its cell's x when
// more than a pixel away; glyphs within half a cell of a cell's start (combining marks) move
// with it.
void snap_to_grid(LineLayout& layout, Pixels width) {
  uint32_t cell = 0;
  Pixels cell_shaped(-std::numeric_limits<float>::infinity());
  Pixels cell_final(0);
  for (GlyphRun& run : layout.runs) {
    for (PositionedGlyph& glyph : run.glyphs) {
      Pixels shaped = glyph.position.x;
      if (shaped > cell_shaped + width / 2) {
        Pixels target(static_cast<float>(cell) * width.value);
        glyph.position.x = std::fabs(shaped.value - target.value) > 1.0f ? target : shaped;
        ++cell;
        cell_shaped = shaped;
        cell_final = glyph.position.x;
      } else {
        glyph.position.x = cell_final + (shaped - cell_shaped);
      }
    }
  }
}

// Where the shaped line breaks to fit `wrap_width`, at most `line_limit` rows.
SmallVec<WrapPoint, 1> compute_wrap_points(std::string_view text, const LineLayout& layout, Pixels wrap_width,
                                           std::optional<size_t> line_limit) {
  SmallVec<WrapPoint, 1> points;
  WrapPoint last{0, 0};
  Pixels last_x(0);
  std::optional<std::pair<WrapPoint, Pixels>> candidate;
  bool seen_non_space = false;
  char32_t previous = 0;
  // The glyph after (r, g) in order, across runs.
  auto next_x = [&](size_t r, size_t g) {
    if (g + 1 < layout.runs[r].glyphs.size()) return layout.runs[r].glyphs[g + 1].position.x;
    for (size_t next = r + 1; next < layout.runs.size(); ++next)
      if (!layout.runs[next].glyphs.empty()) return layout.runs[next].glyphs[0].position.x;
    return layout.width;
  };
  for (size_t r = 0; r < layout.runs.size(); ++r) {
    const auto& glyphs = layout.runs[r].glyphs;
    for (size_t g = 0; g < glyphs.size(); ++g) {
      const PositionedGlyph& glyph = glyphs[g];
      char32_t c = glyph.index < text.size() ? utf8::decode(text, glyph.index).ch : 0;
      if (c == U'\n') continue;
      Pixels x = glyph.position.x;
      bool word = LineWrapper::is_wrap_word_char(c);
      if (word ? (previous == U' ' && c != U' ' && seen_non_space) : (c != U' ' && seen_non_space))
        candidate = std::pair{WrapPoint{r, g}, x};
      if (c != U' ') seen_non_space = true;
      bool after_last = r > last.run_ix || (r == last.run_ix && g > last.glyph_ix);
      if (next_x(r, g) - last_x > wrap_width && after_last) {
        size_t allowed = line_limit ? (*line_limit == 0 ? 0 : *line_limit - 1) : SIZE_MAX;
        if (points.size() >= allowed) return points;
        auto [point, point_x] = candidate ? *candidate : std::pair{WrapPoint{r, g}, x};
        candidate.reset();
        points.push_back(point);
        last = point;
        last_x = point_x;
      }
      previous = c;
    }
  }
  return points;
}

}  // namespace

struct LineLayoutCache::State {
  std::shared_ptr<platform::text_system::PlatformTextSystem> platform;
  std::shared_ptr<const FontGeneration> font_generation;
  std::atomic<uint64_t> last_seen_generation{0};
  UpgradableLock current_lock;
  FrameCache current;
  std::mutex previous_lock;
  FrameCache previous;

  std::shared_ptr<const LineLayout> layout_line(std::string_view text, const SharedString* shared, Pixels font_size,
                                                std::span<const FontRun> runs, std::optional<Pixels> force_width);
};

LineLayoutCache::LineLayoutCache(std::shared_ptr<platform::text_system::PlatformTextSystem> platform,
                                 std::shared_ptr<const FontGeneration> font_generation)
    : state_(std::make_unique<State>()) {
  state_->platform = std::move(platform);
  state_->font_generation = std::move(font_generation);
  state_->last_seen_generation.store(state_->font_generation->value.load(std::memory_order_acquire));
}

LineLayoutCache::~LineLayoutCache() = default;

uint64_t LineLayoutCache::clear_if_font_generation_changed() {
  uint64_t generation = state_->font_generation->value.load(std::memory_order_acquire);
  if (generation == state_->last_seen_generation.load(std::memory_order_acquire)) return generation;
  std::lock_guard current(state_->current_lock);
  if (state_->last_seen_generation.load(std::memory_order_acquire) == generation) return generation;
  state_->current = FrameCache();
  {
    std::lock_guard previous(state_->previous_lock);
    state_->previous = FrameCache();
  }
  state_->last_seen_generation.store(generation, std::memory_order_release);
  return generation;
}

std::shared_ptr<const LineLayout> LineLayoutCache::State::layout_line(std::string_view text, const SharedString* shared,
                                                                      Pixels font_size, std::span<const FontRun> runs,
                                                                      std::optional<Pixels> force_width) {
  CacheKeyRef ref{text, font_size, runs, std::nullopt, force_width, std::nullopt};
  UpgradableGuard guard(current_lock);
  if (auto it = current.lines.find(ref); it != current.lines.end()) return it->second;
  guard.upgrade();
  {
    std::lock_guard lock(previous_lock);
    if (auto it = previous.lines.find(ref); it != previous.lines.end()) {
      auto node = previous.lines.extract(it);
      std::shared_ptr<const LineLayout> layout = node.mapped();
      current.line_keys.push_back(node.key());
      current.lines.insert(std::move(node));
      return layout;
    }
  }
  SharedString owned = shared ? *shared : SharedString(text);
  auto layout = std::make_shared<LineLayout>(platform->layout_line(owned.view(), font_size, runs));
  if (force_width) snap_to_grid(*layout, *force_width);
  KeyPtr key = CacheKey::make(std::move(owned), ref);
  current.lines.insert_or_assign(key, layout);
  current.line_keys.push_back(std::move(key));
  return layout;
}

std::shared_ptr<const LineLayout> LineLayoutCache::layout_line(std::string_view text, Pixels font_size,
                                                               std::span<const FontRun> runs,
                                                               std::optional<Pixels> force_width) {
  clear_if_font_generation_changed();
  return state_->layout_line(text, nullptr, font_size, runs, force_width);
}

std::shared_ptr<const LineLayout> LineLayoutCache::layout_shared_line(const SharedString& text, Pixels font_size,
                                                               std::span<const FontRun> runs,
                                                               std::optional<Pixels> force_width) {
  clear_if_font_generation_changed();
  return state_->layout_line(text.view(), &text, font_size, runs, force_width);
}

std::shared_ptr<const WrappedLineLayout> LineLayoutCache::layout_wrapped_line(const SharedString& text,
                                                                              Pixels font_size,
                                                                              std::span<const FontRun> runs,
                                                                              std::optional<Pixels> wrap_width,
                                                                              std::optional<size_t> line_limit) {
  clear_if_font_generation_changed();
  CacheKeyRef ref{text.view(), font_size, runs, wrap_width, std::nullopt, line_limit};
  {
    UpgradableGuard guard(state_->current_lock);
    if (auto it = state_->current.wrapped_lines.find(ref); it != state_->current.wrapped_lines.end())
      return it->second;
    std::optional<decltype(state_->previous.wrapped_lines)::node_type> moved;
    {
      std::lock_guard lock(state_->previous_lock);
      if (auto it = state_->previous.wrapped_lines.find(ref); it != state_->previous.wrapped_lines.end())
        moved = state_->previous.wrapped_lines.extract(it);
    }
    if (moved) {
      guard.upgrade();
      std::shared_ptr<const WrappedLineLayout> layout = moved->mapped();
      state_->current.wrapped_line_keys.push_back(moved->key());
      auto [pos, inserted, rest] = state_->current.wrapped_lines.insert(std::move(*moved));
      if (!inserted) pos->second = layout;
      return layout;
    }
  }
  auto unwrapped = state_->layout_line(text.view(), &text, font_size, runs, std::nullopt);
  auto layout = std::make_shared<WrappedLineLayout>();
  if (wrap_width) layout->wrap_boundaries = compute_wrap_points(text.view(), *unwrapped, *wrap_width, line_limit);
  layout->unwrapped_layout = std::move(unwrapped);
  layout->wrap_width = wrap_width;
  KeyPtr key = CacheKey::make(text, ref);
  std::lock_guard lock(state_->current_lock);
  state_->current.wrapped_lines.insert_or_assign(key, layout);
  state_->current.wrapped_line_keys.push_back(std::move(key));
  return layout;
}

LineLayoutMark LineLayoutCache::current_mark() {
  uint64_t generation = clear_if_font_generation_changed();
  std::shared_lock lock(state_->current_lock);
  return LineLayoutMark{generation, state_->current.line_keys.size(), state_->current.wrapped_line_keys.size()};
}

void LineLayoutCache::reuse_layouts(LineLayoutMark start, LineLayoutMark end) {
  uint64_t generation = clear_if_font_generation_changed();
  if (start.font_generation != generation || end.font_generation != generation) return;
  std::lock_guard current(state_->current_lock);
  std::lock_guard previous(state_->previous_lock);
  FrameCache& from = state_->previous;
  FrameCache& to = state_->current;
  if (start.lines > end.lines || end.lines > from.line_keys.size() || start.wrapped_lines > end.wrapped_lines ||
      end.wrapped_lines > from.wrapped_line_keys.size())
    fatal("line layout marks outside the previous frame");
  for (size_t i = start.lines; i < end.lines; ++i) {
    const KeyPtr& key = from.line_keys[i];
    move_entry(from.lines, to.lines, key);
    to.line_keys.push_back(key);
  }
  for (size_t i = start.wrapped_lines; i < end.wrapped_lines; ++i) {
    const KeyPtr& key = from.wrapped_line_keys[i];
    move_entry(from.wrapped_lines, to.wrapped_lines, key);
    to.wrapped_line_keys.push_back(key);
  }
}

void LineLayoutCache::truncate_layouts(LineLayoutMark mark) {
  uint64_t generation = clear_if_font_generation_changed();
  if (mark.font_generation != generation) return;
  std::lock_guard current(state_->current_lock);
  if (state_->current.line_keys.size() >= mark.lines) state_->current.line_keys.resize(mark.lines);
  if (state_->current.wrapped_line_keys.size() >= mark.wrapped_lines)
    state_->current.wrapped_line_keys.resize(mark.wrapped_lines);
}

void LineLayoutCache::finish_frame() {
  clear_if_font_generation_changed();
  std::lock_guard current(state_->current_lock);
  std::lock_guard previous(state_->previous_lock);
  std::swap(state_->current, state_->previous);
  state_->current.clear();
}

}  // namespace zoda::text_system::line_layout
