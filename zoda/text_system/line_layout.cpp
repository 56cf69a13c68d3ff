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

// The owned key of an entry.
struct CacheKey {
  SharedString text;
  Pixels font_size;
  SmallVec<FontRun, 1> runs;
  std::optional<Pixels> wrap_width;
  std::optional<Pixels> force_width;
  std::optional<size_t> line_limit;
  size_t hash = 0;

  CacheKey(SharedString text, const CacheKeyRef& ref)
      : text(std::move(text)),
        font_size(ref.font_size),
        runs(ref.runs),
        wrap_width(ref.wrap_width),
        force_width(ref.force_width),
        line_limit(ref.line_limit),
        hash(ref.hash()) {}
  CacheKeyRef as_ref() const { return {text.view(), font_size, runs, wrap_width, force_width, line_limit}; }
};

struct KeyHash {
  using is_transparent = void;
  size_t operator()(const CacheKey& k) const { return k.hash; }
  size_t operator()(const CacheKeyRef& k) const { return k.hash(); }
};

struct KeyEq {
  using is_transparent = void;
  bool operator()(const CacheKey& a, const CacheKey& b) const { return a.as_ref() == b.as_ref(); }
  bool operator()(const CacheKeyRef& a, const CacheKey& b) const { return a == b.as_ref(); }
  bool operator()(const CacheKey& a, const CacheKeyRef& b) const { return a.as_ref() == b; }
};

// A kept layout and the last frame that used it.
template <class V>
struct Entry {
  std::shared_ptr<const V> layout;
  uint64_t frame = 0;
};

// The layouts of one kind kept for the frame being drawn and the one before it, in one table:
// an entry belongs to the frame that last used it. Each frame also lists the entries it used, in
// the order it first used them, so that a range of the last frame's list (a replayed view's
// lines) is carried into this frame by stamping its entries, without looking any key up again.
// The map's nodes never move, so the lists point into it.
template <class V>
struct Table {
  std::unordered_map<CacheKey, Entry<V>, KeyHash, KeyEq> entries;
  std::vector<Entry<V>*> listed;           // this frame's
  std::vector<Entry<V>*> previous_listed;  // the last frame's; all kept until this frame finishes
  size_t used = 0;                         // entries this frame has used
  // The length of this frame's list, written under the write lock: marks read it without taking
  // the lock (a view takes four marks a frame, replayed or not).
  std::atomic<size_t> listed_len{0};

  // The entry of this frame or of the last one (which the caller makes this frame's by `use`).
  Entry<V>* find(const CacheKeyRef& ref) {
    auto it = entries.find(ref);
    return it == entries.end() ? nullptr : &it->second;
  }
  void use(Entry<V>& entry, uint64_t frame) {
    used += entry.frame != frame;
    entry.frame = frame;
    listed.push_back(&entry);
    listed_changed();
  }
  void listed_changed() { listed_len.store(listed.size(), std::memory_order_release); }
  // Stores a layout made for this frame (over one stored meanwhile by another thread).
  void store(SharedString text, const CacheKeyRef& ref, std::shared_ptr<const V> layout, uint64_t frame) {
    auto [it, inserted] = entries.try_emplace(CacheKey(std::move(text), ref));
    it->second.layout = std::move(layout);
    if (inserted || it->second.frame != frame) use(it->second, frame);
  }
  void carry(size_t start, size_t end, uint64_t frame) {
    for (size_t i = start; i < end; ++i) {
      Entry<V>& entry = *previous_listed[i];
      used += entry.frame != frame;
      entry.frame = frame;
    }
    listed.insert(listed.end(), previous_listed.begin() + static_cast<ptrdiff_t>(start),
                  previous_listed.begin() + static_cast<ptrdiff_t>(end));
    listed_changed();
  }
  // Drops what `frame` did not use (mostly nothing: a frame draws what the last one did); its
  // list becomes the last frame's.
  void finish(uint64_t frame) {
    if (used != entries.size())
      std::erase_if(entries, [frame](const auto& entry) { return entry.second.frame != frame; });
    used = 0;
    std::swap(listed, previous_listed);
    listed.clear();
    listed_changed();
  }
  void clear() {
    entries.clear();
    listed.clear();
    previous_listed.clear();
    used = 0;
    listed_changed();
  }
};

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
  UpgradableLock lock;
  uint64_t frame = 1;  // the frame being drawn
  Table<LineLayout> lines;
  Table<WrappedLineLayout> wrapped_lines;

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
  std::lock_guard lock(state_->lock);
  if (state_->last_seen_generation.load(std::memory_order_acquire) == generation) return generation;
  state_->lines.clear();
  state_->wrapped_lines.clear();
  state_->last_seen_generation.store(generation, std::memory_order_release);
  return generation;
}

std::shared_ptr<const LineLayout> LineLayoutCache::State::layout_line(std::string_view text, const SharedString* shared,
                                                                      Pixels font_size, std::span<const FontRun> runs,
                                                                      std::optional<Pixels> force_width) {
  CacheKeyRef ref{text, font_size, runs, std::nullopt, force_width, std::nullopt};
  UpgradableGuard guard(lock);
  // No writer comes in while an upgradable read turns into the write lock: what it found stays.
  Entry<LineLayout>* found = lines.find(ref);
  if (found && found->frame == frame) return found->layout;
  guard.upgrade();
  if (found) {
    lines.use(*found, frame);
    return found->layout;
  }
  SharedString owned = shared ? *shared : SharedString(text);
  auto layout = std::make_shared<LineLayout>(platform->layout_line(owned.view(), font_size, runs));
  if (force_width) snap_to_grid(*layout, *force_width);
  lines.store(std::move(owned), ref, layout, frame);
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
    UpgradableGuard guard(state_->lock);
    Entry<WrappedLineLayout>* found = state_->wrapped_lines.find(ref);
    if (found && found->frame == state_->frame) return found->layout;
    if (found) {
      guard.upgrade();
      state_->wrapped_lines.use(*found, state_->frame);
      return found->layout;
    }
  }
  // The unwrapped line takes the lock itself.
  auto unwrapped = state_->layout_line(text.view(), &text, font_size, runs, std::nullopt);
  auto layout = std::make_shared<WrappedLineLayout>();
  if (wrap_width) layout->wrap_boundaries = compute_wrap_points(text.view(), *unwrapped, *wrap_width, line_limit);
  layout->unwrapped_layout = std::move(unwrapped);
  layout->wrap_width = wrap_width;
  std::lock_guard lock(state_->lock);
  state_->wrapped_lines.store(text, ref, layout, state_->frame);
  return layout;
}

LineLayoutMark LineLayoutCache::current_mark() {
  uint64_t generation = clear_if_font_generation_changed();
  return LineLayoutMark{generation, state_->lines.listed_len.load(std::memory_order_acquire),
                        state_->wrapped_lines.listed_len.load(std::memory_order_acquire)};
}

void LineLayoutCache::reuse_layouts(LineLayoutMark start, LineLayoutMark end) {
  uint64_t generation = clear_if_font_generation_changed();
  if (start.font_generation != generation || end.font_generation != generation) return;
  std::lock_guard lock(state_->lock);
  State& s = *state_;
  if (start.lines > end.lines || end.lines > s.lines.previous_listed.size() || start.wrapped_lines > end.wrapped_lines ||
      end.wrapped_lines > s.wrapped_lines.previous_listed.size())
    fatal("line layout marks outside the previous frame");
  s.lines.carry(start.lines, end.lines, s.frame);
  s.wrapped_lines.carry(start.wrapped_lines, end.wrapped_lines, s.frame);
}

void LineLayoutCache::truncate_layouts(LineLayoutMark mark) {
  uint64_t generation = clear_if_font_generation_changed();
  if (mark.font_generation != generation) return;
  std::lock_guard lock(state_->lock);
  // The entries cut off stay this frame's: a later request in this frame finds them.
  if (state_->lines.listed.size() >= mark.lines) state_->lines.listed.resize(mark.lines);
  if (state_->wrapped_lines.listed.size() >= mark.wrapped_lines) state_->wrapped_lines.listed.resize(mark.wrapped_lines);
  state_->lines.listed_changed();
  state_->wrapped_lines.listed_changed();
}

void LineLayoutCache::finish_frame() {
  clear_if_font_generation_changed();
  std::lock_guard lock(state_->lock);
  state_->lines.finish(state_->frame);
  state_->wrapped_lines.finish(state_->frame);
  ++state_->frame;
}

}  // namespace zoda::text_system::line_layout
