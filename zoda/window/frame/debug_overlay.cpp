/*
 * Keeps recent draw durations in a ring, turns them into text lines for the current mode, and
 * paints those lines as solid quads. Recording and painting meet only in the ring, the frame
 * counter and the mode: record writes the first two, while lines reads them afresh on each call
 * and paint lays out whatever lines answers. No lines means nothing is inserted into the scene.
 */
#include "zoda/window/frame/debug_overlay.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "zoda/base/color.h"
#include "zoda/scene/scene.h"
#include "zoda/window/window_state.h"

namespace zoda::window::debug_overlay {

namespace {

struct OverlayGlyph {
  char c;
  std::array<uint8_t, 7> rows;
};

// Searched linearly by character, so the order of entries is free. It covers the characters that
// lines() produces apart from the space; a new label using another letter needs an entry here, or
// that letter is left blank.
constexpr OverlayGlyph OVERLAY_FONT[] = {
    {'%', {0x19, 0x19, 0x02, 0x04, 0x08, 0x13, 0x13}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
};

// The panel's colours, as stored.
Hsla overlay_background() { return hsla(0.0f, 0.0f, 0.0f, 0.6666667f); }
Hsla overlay_text() { return hsla(0.33333334f, 1.0000001f, 0.6f, 1.0f); }

// Seconds as a float plus the nanoseconds as a fraction of one, then in milliseconds.
float as_millis_f32(Duration duration) {
  // Example: 16,700,000 ns gives 0 seconds and 16,700,000 nanos, so (0 + 0.0167) * 1000 is about
  // 16.7.
  int64_t seconds = duration.nanos / 1'000'000'000;
  int64_t nanos = duration.nanos % 1'000'000'000;
  return (static_cast<float>(seconds) + static_cast<float>(nanos) / 1e9f) * 1000.0f;
}

scene::Quad overlay_quad(Bounds<ScaledPixels> bounds, const scene::ContentMask<ScaledPixels>& mask, Hsla color) {
  scene::Quad quad;
  quad.bounds = bounds;
  quad.content_mask = mask;
  quad.background = Background::from(color);
  return quad;
}

}  // namespace

const uint8_t* overlay_glyph(char c) {
  for (const OverlayGlyph& glyph : OVERLAY_FONT) {
    if (glyph.c == c) return glyph.rows.data();
  }
  return nullptr;
}

std::string frame_time_text(std::optional<Duration> duration) {
  if (!duration) return "   -- MS";
  // The five-character field is a minimum: 16.7 becomes " 16.7 MS", as wide as the text for no
  // duration, while 1000.0 and above widen the line by a character or more.
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f MS", static_cast<double>(as_millis_f32(*duration)));
  return text;
}

void DebugFrameOverlay::record(Duration duration) {
  // While the ring grows, next_ stays 0 and the newest entry is at the back. Once full, next_
  // marks the oldest entry: the 1001st record overwrites index 0 and moves next_ to 1.
  if (ring_.size() < FRAME_TIME_CAPACITY) {
    ring_.push_back(duration);
  } else {
    ring_[next_] = duration;
    next_ = (next_ + 1) % FRAME_TIME_CAPACITY;
  }
  ++frames_drawn_;
}

std::vector<Duration> DebugFrameOverlay::frame_time_history() const {
  // From next_ to the end come the oldest entries, then the wrapped ones before it. In a ring
  // still growing next_ is 0, so the second part is empty.
  std::vector<Duration> ordered(ring_.begin() + static_cast<ptrdiff_t>(next_), ring_.end());
  ordered.insert(ordered.end(), ring_.begin(), ring_.begin() + static_cast<ptrdiff_t>(next_));
  return ordered;
}

std::optional<Duration> DebugFrameOverlay::newest() const {
  if (ring_.empty()) return std::nullopt;
  // The newest entry lies just before next_, cyclically. Adding the size before subtracting one
  // keeps the unsigned index from wrapping at next_ 0: with three entries it gives (0 + 3 - 1) % 3
  // = 2.
  return ring_[(next_ + ring_.size() - 1) % ring_.size()];
}

std::vector<std::string> DebugFrameOverlay::lines() const {
  switch (mode_) {
    case DebugOverlayMode::Off:
      return {};
    case DebugOverlayMode::Compact:
      return {frame_time_text(newest())};
    case DebugOverlayMode::Full:
      break;
  }
  // Sorts a copy, since the order of ring_ carries the age of its entries.
  std::vector<Duration> sorted = ring_;
  std::sort(sorted.begin(), sorted.end());
  size_t n = sorted.size();
  auto at = [&](size_t percent) -> std::optional<Duration> {
    if (n == 0) return std::nullopt;
    // The rank is rounded down: with 1000 entries, 99 picks index 989, 90 picks 899 and 100 the
    // largest at 999. An empty ring has to leave earlier, because n - 1 would wrap.
    return sorted[percent * (n - 1) / 100];
  };
  // Five digits at most keep this line to 12 characters, the length of the timing lines below 1000
  // ms, so the panel does not widen as frames add up.
  std::string frames = frames_drawn_ >= 100'000 ? "LOTS" : std::to_string(frames_drawn_);
  return {"CUR " + frame_time_text(newest()), "1%  " + frame_time_text(at(99)), "10% " + frame_time_text(at(90)),
          "MAX " + frame_time_text(at(100)), "FRAMES " + frames};
}

void DebugFrameOverlay::paint(Size<Pixels> viewport, float scale_factor, scene::Scene& scene) const {
  std::vector<std::string> text = lines();
  if (text.empty()) return;
  // A font dot is two logical pixels wide, but never less than one device pixel.
  float unit = std::max(2.0f * scale_factor, 1.0f);
  size_t longest = 0;
  for (const std::string& line : text) longest = std::max(longest, line.size());
  // A character cell is 6 by 9 units, the 5x7 glyph plus spacing, and 4 more units leave 2 of
  // padding at each side. Five lines of 12 characters at scale 2 (unit 4) make 304 by 196 device
  // pixels.
  float width = unit * (6.0f * static_cast<float>(longest) + 4.0f);
  float height = unit * (9.0f * static_cast<float>(text.size()) + 4.0f);
  // Goes negative when the viewport is narrower than the panel and its margin; the left part then
  // falls outside the mask.
  float panel_x = viewport.width.value * scale_factor - width - 4.0f * unit;
  float panel_y = 4.0f * unit;
  auto scaled = [](float x, float y, float w, float h) {
    return Bounds<ScaledPixels>{{ScaledPixels{x}, ScaledPixels{y}}, {ScaledPixels{w}, ScaledPixels{h}}};
  };
  scene::ContentMask<ScaledPixels> mask{
      scaled(0, 0, viewport.width.value * scale_factor, viewport.height.value * scale_factor)};

  scene.insert_primitive(overlay_quad(scaled(panel_x, panel_y, width, height), mask, overlay_background()));
  Hsla color = overlay_text();
  for (size_t i = 0; i < text.size(); ++i) {
    for (size_t j = 0; j < text[i].size(); ++j) {
      const uint8_t* rows = overlay_glyph(text[i][j]);
      // Spaces come through here too; the column survives because corner_x is computed from j.
      if (!rows) continue;
      float corner_x = panel_x + unit * (6.0f * static_cast<float>(j) + 2.0f);
      float corner_y = panel_y + unit * (9.0f * static_cast<float>(i) + 2.0f);
      for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5;) {
          if (!(rows[r] & (0x10 >> c))) {
            ++c;
            continue;
          }
          // Adjacent set bits become one wide quad, which keeps the number of primitives down. A
          // row of 0x1B gives two quads, columns 0-1 and 3-4. The bit at c is set, so run ends
          // past c and the loop moves on.
          int run = c;
          while (run < 5 && (rows[r] & (0x10 >> run))) ++run;
          scene.insert_primitive(overlay_quad(
              scaled(corner_x + unit * static_cast<float>(c), corner_y + unit * static_cast<float>(r),
                     unit * static_cast<float>(run - c), unit),
              mask, color));
          c = run;
        }
      }
    }
  }
}

}  // namespace zoda::window::debug_overlay

namespace zoda::window {

void Window::set_debug_overlay_mode(DebugOverlayMode mode) {
  // The mode is stored before the refresh, so whatever the refresh sets off already reads the new
  // one.
  state_->debug_overlay.set_mode(mode);
  refresh();
}

// A reference into the window's state, not a copy: later records show through it, and it must not
// outlive that state.
const DebugFrameOverlay& Window::debug_overlay() const { return state_->debug_overlay; }

}  // namespace zoda::window
