// The small values that cross the platform interfaces (zoda/platform/platform.h) and that windows keep:
// display ids, appearances, window bounds states, decorations. Light enough for every header that names them.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/base/geometry.h"

namespace zoda::platform {

class Platform;
class PlatformWindow;
class PlatformDisplay;
namespace atlas {
class PlatformAtlas;  // zoda/platform/atlas.h
}
using atlas::PlatformAtlas;
class PlatformKeyboardLayout;
class PlatformKeyboardMapper;
namespace text_system {
class PlatformTextSystem;  // zoda/platform/text_system.h
}
using text_system::PlatformTextSystem;

struct DisplayId {
  uint32_t value = 0;
  friend constexpr bool operator==(DisplayId, DisplayId) = default;
};

// The controls of a window that draws its own title bar: the area that moves the window, and
// the close, maximise and minimise buttons.
enum class WindowControlArea : uint8_t { Drag = 0, Close = 1, Max = 2, Min = 3 };

enum class ThermalState : uint8_t { Nominal = 0, Fair = 1, Serious = 2, Critical = 3 };
enum class WindowAppearance : uint8_t { Light = 0, VibrantLight = 1, Dark = 2, VibrantDark = 3 };
enum class WindowVisibility : uint8_t { Visible = 0, Occluded = 1 };

// The state a window is in or opens in, with the bounds it has (windowed) or returns to.
struct WindowBounds {
  enum class Kind : uint8_t { Windowed = 0, Maximized = 1, Fullscreen = 2 };
  Kind kind = Kind::Windowed;
  Bounds<Pixels> bounds;

  static WindowBounds windowed(Bounds<Pixels> b) { return {Kind::Windowed, b}; }
  static WindowBounds maximized(Bounds<Pixels> b) { return {Kind::Maximized, b}; }
  static WindowBounds fullscreen(Bounds<Pixels> b) { return {Kind::Fullscreen, b}; }
  friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// Who draws the window's frame. Server-side: the window manager, outside the content, so the
// whole content area is the application's. Client-side: the application, which leaves
// `client_inset` pixels around the content for its shadow and resize border on every side that
// is not tiled (a side against a screen edge or another tiled window has none).
enum class DecorationsKind : uint8_t { Server = 0, Client = 1 };
struct Tiling {
  bool top = false;
  bool right = false;
  bool bottom = false;
  bool left = false;
  friend bool operator==(const Tiling&, const Tiling&) = default;
};
struct WindowDecorations {
  DecorationsKind kind = DecorationsKind::Server;
  Tiling tiling;
  std::optional<Pixels> client_inset;
  friend bool operator==(const WindowDecorations&, const WindowDecorations&) = default;
};

}  // namespace zoda::platform

namespace zoda {
using platform::DisplayId;
using platform::Platform;
using platform::PlatformDisplay;
using platform::PlatformWindow;
using platform::ThermalState;
using platform::WindowAppearance;
using platform::WindowBounds;
using platform::DecorationsKind;
using platform::Tiling;
using platform::WindowDecorations;
using platform::WindowControlArea;
using platform::WindowVisibility;
}  // namespace zoda
