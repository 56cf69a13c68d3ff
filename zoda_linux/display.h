// Displays: the RandR 1.5 monitors of the X screen. A display's id comes from its monitor's first
// output (the monitor's name when it has none); its UUID is a name-based one of the output's
// EDID, so the same monitor is known again on any connector. A display without an EDID (a
// virtual one, such as Xvfb's) has no UUID. Geometry answered
// through the interface is in logical pixels and relative to the display itself; the display's
// place on the X screen (device pixels) is kept for placing windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zoda/platform/platform.h"

namespace zoda_linux::x11 {
class Connection;
}

namespace zoda_linux::display {

using zoda::Bounds;
using zoda::DisplayId;
using zoda::Pixels;

// A rectangle on the X screen, in device pixels.
struct ScreenRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
  bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct DisplayInfo {
  DisplayId id;
  std::optional<std::array<uint8_t, 16>> uuid;  // none without an EDID
  std::string name;
  ScreenRect screen;   // where the display lies on the X screen
  ScreenRect visible;  // the work area on it, on the X screen too
  double refresh_hz = 60;
  bool refresh_reported = false;  // RandR gave the output's mode a rate (Xvfb's has none)
  bool primary = false;
};

class LinuxDisplay final : public zoda::PlatformDisplay {
 public:
  LinuxDisplay(DisplayInfo info, float scale_factor) : info_(std::move(info)), scale_(scale_factor) {}

  DisplayId id() const override { return info_.id; }
  // Origin (0, 0) and the display's size.
  Bounds<Pixels> bounds() const override;
  // The work area relative to the display's top-left corner.
  Bounds<Pixels> visible_bounds() const override;
  zoda::Result<std::array<uint8_t, 16>> uuid() const override;
  std::optional<double> refresh_rate() const override {
    return info_.refresh_reported ? std::optional<double>(info_.refresh_hz) : std::nullopt;
  }

  const DisplayInfo& info() const { return info_; }
  float scale_factor() const { return scale_; }

 private:
  DisplayInfo info_;
  float scale_;
};

// The monitors of the connection's screen, the primary one first. A failing RandR query answers
// one display covering the root window (`randr_failed` is set, so the caller can log it once);
// every monitor is listed, however many there are. `workarea` is _NET_WORKAREA's first desktop.
std::vector<DisplayInfo> query_displays(const x11::Connection& connection, bool& randr_failed);

// The part of `workarea` on `monitor` (the whole monitor without a work area, or when the two
// do not meet).
ScreenRect clip_workarea(ScreenRect monitor, const std::vector<uint32_t>& workarea);

// The name-based UUID of an EDID: the first 16 bytes of its SHA-256 with the version (8) and
// variant bits of RFC 9562 set.
std::array<uint8_t, 16> uuid_of(const std::string& edid);

}  // namespace zoda_linux::display

namespace zoda_linux {
using display::DisplayInfo;
using display::LinuxDisplay;
}  // namespace zoda_linux
