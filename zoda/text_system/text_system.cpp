/*
 * Serves font ids, metrics, glyph bounds and line wrappers from caches in front of the platform's
 * text system. A font is first resolved to an id, and the id then leads to metrics, advances and
 * widths. The caches and pools have locks of their own, so work on one does not hold up another.
 * Wrappers and font-run vectors are lent from pools and given back, a wrapper through its handle.
 * Adding fonts empties the font-id cache and raises two counters that reveal the change. Missing
 * glyphs go through a bounded queue that is closed on destruction.
 */
#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "zoda/platform/text_system.h"
#include "zoda/text_system/text_system.h"
#include "zoda/text_system/font_generation.h"
#include "zoda/text_system/upgradable_lock_internal.h"
#include "zoda/base/utf8.h"

size_t std::hash<zoda::platform::text_system::GlyphRenderParams>::operator()(
    const zoda::platform::text_system::GlyphRenderParams& p) const {
  size_t h = p.font_id.value * 0x9E3779B97F4A7C15ull;
  // Both uses of `h` read the value from before the assignment. Adding its high bits brings them
  // down into the low ones, which a multiplication alone would not do.
  auto mix = [&](size_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 31); };
  mix(p.glyph_id.value);
  // A float's bits, both zeros alike as equality has them: hashing them is a multiply, where
  // the library's float hash runs a byte-wise hash of the value. Every glyph painted hashes its
  // parameters twice (raster bounds and atlas).
  auto bits = [](float f) -> size_t { return f == 0 ? 0 : std::bit_cast<uint32_t>(f); };
  mix(bits(p.font_size));
  mix(bits(p.scale_factor));
  mix(p.dilation);
  mix(size_t(p.color[0]) | size_t(p.color[1]) << 8 | size_t(p.color[2]) << 16 | size_t(p.color[3]) << 24);
  // Small fields are packed at separate shifts so that one round covers them. The shift by 32
  // needs a 64-bit `size_t`.
  mix(size_t(p.subpixel_variant_x) | size_t(p.subpixel_variant_y) << 8 | size_t(p.is_emoji) << 16 |
      size_t(p.subpixel_rendering) << 24 | size_t(p.rendering_mode) << 32);
  return h;
}

namespace zoda::text_system {

namespace {

// The order matters: `resolve_font` takes the first family that yields an id.
constexpr std::string_view kFallbackFamilies[] = {".VavMono",  ".VavSans", "Helvetica",   "Segoe UI", "Ubuntu",
                                                  "Adwaita Sans", "Cantarell", "Noto Sans", "DejaVu Sans", "Arial"};

// A bounded queue whose closing wakes every waiter; reports are offered without waiting.
class MissingGlyphQueue {
 public:
  explicit MissingGlyphQueue(size_t capacity) : capacity_(capacity) {}

  // Returns false when the queue is closed or full, and the glyph is then dropped rather than an
  // older one pushed out.
  bool try_send(QueuedMissingGlyph glyph) {
    std::lock_guard lock(mutex_);
    if (closed_ || items_.size() >= capacity_) return false;
    items_.push_back(glyph);
    ready_.notify_one();
    return true;
  }
  // Does not look at `closed_`, so what was queued before closing can still be drained.
  std::optional<QueuedMissingGlyph> try_recv() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    QueuedMissingGlyph glyph = items_.front();
    items_.pop_front();
    return glyph;
  }
  // Set under the same lock that `try_send` takes, so no glyph can enter once this has returned.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<QueuedMissingGlyph> items_;
  size_t capacity_;
  bool closed_ = false;
};

// Shares ownership of the counter and the queue, so a reporter may outlive the text system; its
// reports then return false because the queue is closed.
class QueueReporter final : public MissingGlyphReporter {
 public:
  QueueReporter(std::shared_ptr<std::atomic<uint64_t>> generation, std::shared_ptr<MissingGlyphQueue> queue)
      : generation_(std::move(generation)), queue_(std::move(queue)) {}
  bool report(QueuedMissingGlyph glyph) override { return queue_->try_send(glyph); }
  uint64_t generation() const override { return generation_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<uint64_t>> generation_;
  std::shared_ptr<MissingGlyphQueue> queue_;
};

struct MissingGlyphReceiver {
  std::shared_ptr<MissingGlyphQueue> queue;
  std::shared_ptr<std::atomic<uint64_t>> generation;

  ~MissingGlyphReceiver() {
    if (!queue) return;
    // Closing comes before draining. The other way round, a report could slip in after the last
    // `try_recv` and stay in the queue.
    queue->close();
    while (queue->try_recv()) {
    }
  }
};

// Compares sizes exactly, with no tolerance: 12 and 12.5 have separate pools. A NaN size equals
// nothing, not even itself.
struct WrapperPoolKey {
  FontId font_id;
  Pixels font_size;
  friend bool operator==(WrapperPoolKey a, WrapperPoolKey b) {
    return a.font_id == b.font_id && a.font_size.value == b.font_size.value;
  }
};

struct WrapperPoolKeyHash {
  size_t operator()(WrapperPoolKey k) const { return k.font_id.value * 31 + std::hash<float>()(k.font_size.value); }
};

struct FontIdHash {
  size_t operator()(FontId id) const { return id.value * 0x9E3779B97F4A7C15ull; }
};

}  // namespace

struct TextSystem::State {
  std::shared_ptr<PlatformTextSystem> platform;
  std::shared_ptr<FontGeneration> font_generation = std::make_shared<FontGeneration>();
  std::shared_ptr<std::atomic<uint64_t>> missing_glyph_generation = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<MissingGlyphQueue> missing_glyph_queue = std::make_shared<MissingGlyphQueue>(kMissingGlyphCapacity);
  // Built from the two members above, so it must stay declared after them: members are initialised
  // in the order of declaration.
  std::shared_ptr<MissingGlyphReporter> missing_glyph_reporter =
      std::make_shared<QueueReporter>(missing_glyph_generation, missing_glyph_queue);

  std::shared_mutex font_ids_lock;
  // Holds failures as well as ids, so a font that could not be found is not asked for again until
  // `add_fonts` clears the map.
  std::unordered_map<Font, Result<FontId>> font_ids_by_font;

  UpgradableLock metrics_lock;
  std::unordered_map<FontId, platform::text_system::FontMetrics, FontIdHash> font_metrics;

  UpgradableLock raster_bounds_lock;
  std::unordered_map<GlyphRenderParams, Bounds<DevicePixels>> raster_bounds_cache;

  std::mutex wrapper_pool_lock;
  std::unordered_map<WrapperPoolKey, std::vector<LineWrapper>, WrapperPoolKeyHash> wrapper_pool;

  std::mutex font_runs_pool_lock;
  std::vector<std::vector<FontRun>> font_runs_pool;

  std::vector<Font> fallback_font_stack;

  std::mutex missing_glyph_receiver_lock;
  std::optional<MissingGlyphReceiver> missing_glyph_receiver;

  // Reads a font's metrics through the cache; one platform call per font id.
  template <class F>
  auto with_metrics(FontId id, F&& read) {
    // The second lookup, after the upgrade, covers an entry added in the meantime. `read` runs
    // while the guard is held, and the plain `auto` return type hands back a copy, so no reference
    // into the map leaves through the result.
    UpgradableGuard guard(metrics_lock);
    auto it = font_metrics.find(id);
    if (it == font_metrics.end()) {
      guard.upgrade();
      it = font_metrics.find(id);
      if (it == font_metrics.end()) it = font_metrics.emplace(id, platform->font_metrics(id)).first;
    }
    return read(it->second);
  }
};

// The object must be owned by a `shared_ptr`, because `line_wrapper` calls `shared_from_this`.
std::shared_ptr<TextSystem> TextSystem::create(std::shared_ptr<PlatformTextSystem> platform) {
  return std::make_shared<TextSystem>(std::move(platform));
}

TextSystem::TextSystem(std::shared_ptr<PlatformTextSystem> platform) : state_(std::make_unique<State>()) {
  state_->platform = std::move(platform);
  for (std::string_view family : kFallbackFamilies) state_->fallback_font_stack.push_back(font(SharedString::from_static(family)));
  // Built in place and filled afterwards: the receiver's destructor closes its queue, so a
  // temporary holding the queue would close it when it went away.
  state_->missing_glyph_receiver.emplace();
  state_->missing_glyph_receiver->queue = state_->missing_glyph_queue;
  state_->missing_glyph_receiver->generation = state_->missing_glyph_generation;
}

// Dropping the receiver closes the queue and discards what is still in it.
TextSystem::~TextSystem() {
  std::lock_guard lock(state_->missing_glyph_receiver_lock);
  state_->missing_glyph_receiver.reset();
}

Result<void> TextSystem::add_fonts(std::vector<FontData> fonts) {
  Result<void> added = state_->platform->add_fonts(std::move(fonts));
  // On failure the cache and both counters stay as they were.
  if (!added) return added;
  {
    std::unique_lock lock(state_->font_ids_lock);
    // Cleared before the counters move, so whoever sees a new count does not find the old entries.
    // Remembered failures go too, which gives a font that was missing another chance.
    state_->font_ids_by_font.clear();
  }
  state_->missing_glyph_generation->fetch_add(1, std::memory_order_acq_rel);
  state_->font_generation->value.fetch_add(1, std::memory_order_release);
  return {};
}

std::vector<std::string> TextSystem::all_font_names() {
  std::vector<std::string> names = state_->platform->all_font_names();
  // `std::unique` removes only neighbouring duplicates, so the names must be sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Hits need only the shared lock. On a miss the platform is asked with no lock held, so a slow
// lookup does not block other readers; two threads may then ask for the same font, and the later
// answer replaces the earlier.
Result<FontId> TextSystem::font_id(const Font& font) {
  {
    std::shared_lock lock(state_->font_ids_lock);
    // An empty map is passed over without hashing the font.
    if (!state_->font_ids_by_font.empty()) {
      auto it = state_->font_ids_by_font.find(font);
      if (it != state_->font_ids_by_font.end()) return it->second;
    }
  }
  Result<FontId> id = state_->platform->font_id(font);
  {
    std::unique_lock lock(state_->font_ids_lock);
    state_->font_ids_by_font.insert_or_assign(font, id);
  }
  return id;
}

// Returns a usable id or ends in `fatal`, so callers have no error to handle. Failed attempts are
// cached by `font_id`, which keeps repeated fallback cheap.
FontId TextSystem::resolve_font(const Font& font) {
  if (Result<FontId> id = font_id(font)) return *id;
  for (const Font& fallback : state_->fallback_font_stack)
    if (Result<FontId> id = font_id(fallback)) return *id;
  std::string message = "failed to resolve font '" + font.family.str() + "' or any of the fallbacks: ";
  for (size_t i = 0; i < state_->fallback_font_stack.size(); ++i) {
    if (i) message += ", ";
    message += state_->fallback_font_stack[i].family.view();
  }
  fatal(message);
}

namespace {
// Turns font units into pixels: a value of 1500 at 2000 units per em and a size of 16 gives 16 *
// 0.75 = 12.
float scaled(float value, uint32_t units_per_em, Pixels font_size) {
  return font_size.value * (value / static_cast<float>(units_per_em));
}
}  // namespace

Pixels TextSystem::ascent(FontId id, Pixels size) {
  return Pixels(state_->with_metrics(id, [&](const auto& m) { return scaled(m.ascent, m.units_per_em, size); }));
}

Pixels TextSystem::descent(FontId id, Pixels size) {
  return Pixels(state_->with_metrics(id, [&](const auto& m) { return scaled(m.descent, m.units_per_em, size); }));
}

Pixels TextSystem::cap_height(FontId id, Pixels size) {
  return Pixels(state_->with_metrics(id, [&](const auto& m) { return scaled(m.cap_height, m.units_per_em, size); }));
}

uint32_t TextSystem::units_per_em(FontId id) {
  return state_->with_metrics(id, [](const auto& m) { return m.units_per_em; });
}

Bounds<Pixels> TextSystem::bounding_box(FontId id, Pixels size) {
  return state_->with_metrics(id, [&](const auto& m) {
    const Bounds<float>& b = m.bounding_box;
    auto s = [&](float v) { return Pixels(scaled(v, m.units_per_em, size)); };
    return Bounds<Pixels>{{s(b.origin.x), s(b.origin.y)}, {s(b.size.width), s(b.size.height)}};
  });
}

// The glyph and its advance are asked of the platform on each call; only the units per em come
// from a cache. An advance of 1000 at 2000 units per em and size 16 gives 8.
Result<Size<Pixels>> TextSystem::advance(FontId id, Pixels size, char32_t ch) {
  std::optional<GlyphId> glyph = state_->platform->glyph_for_char(id, ch);
  if (!glyph) {
    char bytes[4];
    uint32_t n = utf8::encode(ch, bytes);
    return err(Errc::font, "glyph not found for character '" + std::string(bytes, n) + "'");
  }
  Result<Size<float>> advance = state_->platform->advance(id, *glyph);
  if (!advance) return std::unexpected(std::move(advance.error()));
  float upem = static_cast<float>(units_per_em(id));
  return Size<Pixels>{Pixels(advance->width / upem * size.value), Pixels(advance->height / upem * size.value)};
}

// Lays out a line of just this character, with a run as long as its UTF-8 form, 1 to 4 bytes. This
// is the slow path behind `LineWrapper::measure`, which stores the result.
Pixels TextSystem::layout_width(FontId id, Pixels size, char32_t ch) {
  char bytes[4];
  uint32_t n = utf8::encode(ch, bytes);
  FontRun run{n, id};
  return state_->platform->layout_line(std::string_view(bytes, n), size, std::span(&run, 1)).width;
}

Result<Bounds<DevicePixels>> TextSystem::raster_bounds(const GlyphRenderParams& params) {
  // Glyphs that use the foreground go straight to the platform, and their bounds are neither
  // looked up nor stored.
  if (state_->platform->glyph_uses_foreground(params)) return state_->platform->glyph_raster_bounds(params);
  UpgradableGuard guard(state_->raster_bounds_lock);
  auto it = state_->raster_bounds_cache.find(params);
  if (it != state_->raster_bounds_cache.end()) return it->second;
  guard.upgrade();
  Result<Bounds<DevicePixels>> bounds = state_->platform->glyph_raster_bounds(params);
  // Only successes are stored, so a glyph that failed is tried again on the next call.
  if (bounds) state_->raster_bounds_cache.emplace(params, *bounds);
  return bounds;
}

LineWrapperHandle TextSystem::line_wrapper(Font font, Pixels font_size) {
  // Resolved before the pool is locked: no two locks of the text system are held at once.
  FontId id = resolve_font(font);
  std::optional<LineWrapper> wrapper;
  {
    std::lock_guard lock(state_->wrapper_pool_lock);
    // A size unequal to itself (NaN) could never be found again on return: such a wrapper is
    // made fresh and not pooled.
    if (font_size.value == font_size.value) {
      // `operator[]` creates the entry even when no wrapper is idle. `return_wrapper` relies on it
      // and ends in `fatal` if the entry is missing.
      std::vector<LineWrapper>& idle = state_->wrapper_pool[WrapperPoolKey{id, font_size}];
      if (!idle.empty()) {
        // A pooled wrapper brings along the widths it has already measured, which spares their
        // layout.
        wrapper.emplace(std::move(idle.back()));
        idle.pop_back();
      }
    }
    if (!wrapper) wrapper.emplace(id, font_size);
  }
  wrapper->text_system_ = this;
  // The handle receives shared ownership, so the system that the wrapper's raw pointer refers to
  // stays alive during the loan.
  return LineWrapperHandle(std::move(*wrapper), shared_from_this());
}

void TextSystem::return_wrapper(LineWrapper wrapper) {
  wrapper.text_system_ = nullptr;
  // Matches `line_wrapper`, which made no pool entry for a NaN size; such a wrapper is simply
  // destroyed.
  if (wrapper.font_size_.value != wrapper.font_size_.value) return;
  std::lock_guard lock(state_->wrapper_pool_lock);
  auto it = state_->wrapper_pool.find(WrapperPoolKey{wrapper.font_id_, wrapper.font_size_});
  if (it == state_->wrapper_pool.end()) fatal("line wrapper returned to a pool without its entry");
  it->second.push_back(std::move(wrapper));
}

LineWrapper& LineWrapperHandle::wrapper() {
  if (!wrapper_) fatal("line wrapper handle no longer holds its wrapper");
  return *wrapper_;
}

LineWrapperHandle::~LineWrapperHandle() {
  // Both members are checked because either may be empty, and there is then nothing to give back.
  if (wrapper_ && text_system_) text_system_->return_wrapper(std::move(*wrapper_));
}

std::vector<FontRun> TextSystem::take_font_runs() {
  std::vector<FontRun> runs;
  {
    std::lock_guard lock(state_->font_runs_pool_lock);
    if (!state_->font_runs_pool.empty()) {
      runs = std::move(state_->font_runs_pool.back());
      state_->font_runs_pool.pop_back();
    }
  }
  // Vectors come back with their old contents and are emptied here, outside the lock; clearing
  // keeps the capacity, which is the gain from pooling.
  runs.clear();
  return runs;
}

void TextSystem::return_font_runs(std::vector<FontRun> runs) {
  std::lock_guard lock(state_->font_runs_pool_lock);
  state_->font_runs_pool.push_back(std::move(runs));
}

const std::shared_ptr<PlatformTextSystem>& TextSystem::platform() const { return state_->platform; }

std::shared_ptr<const FontGeneration> TextSystem::font_generation() const { return state_->font_generation; }

std::shared_ptr<MissingGlyphReporter> TextSystem::missing_glyph_reporter() const {
  return state_->missing_glyph_reporter;
}

uint64_t TextSystem::missing_glyph_generation() const {
  return state_->missing_glyph_generation->load(std::memory_order_acquire);
}

// Does not wait: an empty result means that no glyph is queued or that the receiver is gone.
std::optional<QueuedMissingGlyph> TextSystem::try_receive_missing_glyph() {
  std::lock_guard lock(state_->missing_glyph_receiver_lock);
  if (!state_->missing_glyph_receiver) return std::nullopt;
  return state_->missing_glyph_receiver->queue->try_recv();
}

std::span<const Font> TextSystem::fallback_font_stack() const { return state_->fallback_font_stack; }

}  // namespace zoda::text_system
