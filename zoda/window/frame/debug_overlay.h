// The window's frame-time record and its debug panel: the durations of the last draws and the
// number of frames drawn, painted on request as a small panel in the top-right corner of every
// frame. The panel draws its text with a built-in 5x7 bitmap font made of solid quads, so it
// needs neither the text system nor the sprite atlas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/async/time.h"

namespace zoda::scene {
class Scene;
}

namespace zoda::window::debug_overlay {

// What the panel shows: nothing, the last frame time, or five lines of statistics.
enum class DebugOverlayMode : uint8_t { Off = 0, Compact = 1, Full = 2 };

// The most draw durations kept.
inline constexpr size_t FRAME_TIME_CAPACITY = 1000;

class DebugFrameOverlay {
 public:
  // One draw took `duration`: the oldest duration leaves a full ring. Recorded in every mode.
  void record(Duration duration);
  // The kept durations, oldest first.
  std::vector<Duration> frame_time_history() const;
  std::optional<Duration> newest() const;
  uint64_t frames_drawn() const { return frames_drawn_; }

  DebugOverlayMode mode() const { return mode_; }
  void set_mode(DebugOverlayMode mode) { mode_ = mode; }

  // The panel's lines for the current mode (none when off).
  std::vector<std::string> lines() const;
  // Paints the panel into `scene` in device pixels, for a viewport of `viewport` logical pixels.
  void paint(Size<Pixels> viewport, float scale_factor, scene::Scene& scene) const;

 private:
  std::vector<Duration> ring_;  // grows to the capacity, then `next_` is the oldest
  size_t next_ = 0;
  uint64_t frames_drawn_ = 0;
  DebugOverlayMode mode_ = DebugOverlayMode::Off;
};

// "  3.2 MS": milliseconds right-aligned in five characters with one decimal; "   -- MS" for none.
std::string frame_time_text(std::optional<Duration> duration);

// The seven rows of a glyph of the panel font, bit 4 the leftmost column; none for a character
// the font lacks (it draws nothing but keeps its column).
const uint8_t* overlay_glyph(char c);

}  // namespace zoda::window::debug_overlay

namespace zoda::window {
using debug_overlay::DebugFrameOverlay;
using debug_overlay::DebugOverlayMode;
}  // namespace zoda::window

namespace zoda {
using window::debug_overlay::DebugOverlayMode;
}  // namespace zoda
