// The text system: the application-wide front of the platform's text system, and the text system
// as one window sees it.
//
// `TextSystem` turns fonts into font ids (caching failures too), falls back through a fixed stack
// of families when a font cannot be found, answers scaled metrics, measures characters, caches
// glyph raster bounds, registers font data and lists the installed families. It owns the pools of
// line wrappers and font-run vectors. It is shared between the application and every window and
// may be used from any thread: each cache and pool has its own lock, and no two are held at once.
//
// `WindowTextSystem` adds a window's line layout cache and shapes text with styled runs into
// lines ready to paint.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/text_system/font.h"
#include "zoda/text_system/line.h"
#include "zoda/text_system/line_layout.h"
#include "zoda/text_system/line_wrapper.h"

namespace zoda::platform::text_system {
class PlatformTextSystem;
class FontData;
struct GlyphRenderParams;
}  // namespace zoda::platform::text_system

namespace zoda::text_system {

using platform::text_system::FontData;
using platform::text_system::GlyphRenderParams;
using platform::text_system::PlatformTextSystem;

// A glyph a font could not draw, as a shaper reports it.
struct QueuedMissingGlyph {
  FontId font_id;
  char32_t ch = 0;
  friend bool operator==(QueuedMissingGlyph, QueuedMissingGlyph) = default;
};

// The sending end of the missing-glyph queue (capacity 1024). Reports never wait: a full or
// closed queue drops them.
class MissingGlyphReporter {
 public:
  virtual ~MissingGlyphReporter() = default;
  virtual bool report(QueuedMissingGlyph glyph) = 0;
  virtual uint64_t generation() const = 0;
};

class LineWrapperHandle;

class TextSystem : public std::enable_shared_from_this<TextSystem> {
 public:
  static constexpr size_t kMissingGlyphCapacity = 1024;

  static std::shared_ptr<TextSystem> create(std::shared_ptr<PlatformTextSystem> platform);
  explicit TextSystem(std::shared_ptr<PlatformTextSystem> platform);
  ~TextSystem();
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;

  // Registers font files; on success forgets every font id (looked up again next time) and
  // bumps the missing-glyph and font generations. Metrics stay: existing ids stay valid.
  Result<void> add_fonts(std::vector<FontData> fonts);
  // Family names, sorted by bytes, each once.
  std::vector<std::string> all_font_names();
  // Cached per font, failures included.
  Result<FontId> font_id(const Font& font);
  // The font, else the first family of the fallback stack the platform resolves; fatal when
  // none does.
  FontId resolve_font(const Font& font);

  Pixels ascent(FontId font_id, Pixels font_size);
  Pixels descent(FontId font_id, Pixels font_size);  // negative below the baseline
  Pixels cap_height(FontId font_id, Pixels font_size);
  uint32_t units_per_em(FontId font_id);
  Bounds<Pixels> bounding_box(FontId font_id, Pixels font_size);
  Result<Size<Pixels>> advance(FontId font_id, Pixels font_size, char32_t ch);
  // The width of the character laid out alone (not cached here).
  Pixels layout_width(FontId font_id, Pixels font_size, char32_t ch);
  Result<Bounds<DevicePixels>> raster_bounds(const GlyphRenderParams& params);

  // A pooled wrapper for the font and size; returned to the pool when the handle goes.
  LineWrapperHandle line_wrapper(Font font, Pixels font_size);

  // A spare font-run vector (emptied) and its return.
  std::vector<FontRun> take_font_runs();
  void return_font_runs(std::vector<FontRun> runs);

  const std::shared_ptr<PlatformTextSystem>& platform() const;
  std::shared_ptr<const FontGeneration> font_generation() const;
  std::shared_ptr<MissingGlyphReporter> missing_glyph_reporter() const;
  uint64_t missing_glyph_generation() const;
  // The next queued report, if any (what a consumer of the reports would read).
  std::optional<QueuedMissingGlyph> try_receive_missing_glyph();
  // The ten families tried when a font cannot be found.
  std::span<const Font> fallback_font_stack() const;

 private:
  friend class LineWrapperHandle;
  void return_wrapper(LineWrapper wrapper);

  struct State;
  std::unique_ptr<State> state_;
};

// Sole use of one pooled wrapper; gives it back when dropped.
class LineWrapperHandle {
 public:
  LineWrapperHandle(LineWrapperHandle&& other) noexcept
      : wrapper_(std::move(other.wrapper_)), text_system_(std::move(other.text_system_)) {
    other.wrapper_.reset();
  }
  LineWrapperHandle& operator=(LineWrapperHandle&&) = delete;
  ~LineWrapperHandle();

  // Fatal on a handle whose wrapper went with a move.
  LineWrapper& operator*() { return wrapper(); }
  LineWrapper* operator->() { return &wrapper(); }

 private:
  friend class TextSystem;
  LineWrapperHandle(LineWrapper wrapper, std::shared_ptr<TextSystem> text_system)
      : wrapper_(std::move(wrapper)), text_system_(std::move(text_system)) {}
  LineWrapper& wrapper();

  std::optional<LineWrapper> wrapper_;
  std::shared_ptr<TextSystem> text_system_;
};

class WindowTextSystem {
 public:
  explicit WindowTextSystem(std::shared_ptr<TextSystem> text_system);
  ~WindowTextSystem();

  TextSystem& text_system() const { return *text_system_; }
  const std::shared_ptr<TextSystem>& shared_text_system() const { return text_system_; }
  LineLayoutCache& line_layout_cache() { return *cache_; }

  // One line; a newline inside it is shaped like any other character.
  ShapedLine shape_line(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                        std::optional<Pixels> force_width = std::nullopt);
  // Text split at every "\n", each line wrapped at `wrap_width`, at most `line_clamp` rows in
  // all (hard breaks do not count). Runs that stop short leave the rest of a line unstyled and
  // log a warning.
  SmallVec<WrappedLine, 1> shape_text(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                                      std::optional<Pixels> wrap_width, std::optional<size_t> line_clamp);
  std::shared_ptr<const LineLayout> layout_line(std::string_view text, Pixels font_size,
                                                std::span<const TextRun> runs,
                                                std::optional<Pixels> force_width = std::nullopt);
  // The whole text in one font already resolved: what `layout_line` gives for one run of a font
  // that resolves to `font_id`, without resolving it again.
  std::shared_ptr<const LineLayout> layout_line(std::string_view text, Pixels font_size, FontId font_id,
                                                std::optional<Pixels> force_width = std::nullopt);
  Pixels layout_width(FontId font_id, Pixels font_size, char32_t ch);

 private:
  std::shared_ptr<const LineLayout> layout_runs(std::string_view text, const SharedString* shared, Pixels font_size,
                                                std::span<const TextRun> runs, std::optional<Pixels> force_width);

  std::shared_ptr<TextSystem> text_system_;
  std::unique_ptr<LineLayoutCache> cache_;
};

}  // namespace zoda::text_system

namespace zoda {
using text_system::LineWrapperHandle;
using text_system::TextSystem;
using text_system::WindowTextSystem;
}  // namespace zoda
