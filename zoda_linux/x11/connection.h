// One connection to the X server: Xlib's Display (kept for the input methods) with its XCB
// connection, which does all the talking. Interned atoms, the 32-bit ARGB visual for
// transparent windows, and the desktop settings the platform reads (Xft.dpi, the theme name).
// X headers stay in the .cpp files: ids travel as plain integers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zoda/base/error.h"

struct _XDisplay;
struct xcb_connection_t;

namespace zoda_linux::x11 {

// The atoms the platform names, interned once per connection.
struct Atoms {
  uint32_t UTF8_STRING = 0;
  uint32_t WM_PROTOCOLS = 0;
  uint32_t WM_DELETE_WINDOW = 0;
  uint32_t WM_CHANGE_STATE = 0;
  uint32_t WM_STATE = 0;
  uint32_t _NET_WM_NAME = 0;
  uint32_t _NET_WM_PID = 0;
  uint32_t _NET_WM_PING = 0;
  uint32_t _NET_WM_SYNC_REQUEST = 0;
  uint32_t _NET_WM_SYNC_REQUEST_COUNTER = 0;
  uint32_t _NET_WM_WINDOW_TYPE = 0;
  uint32_t _NET_WM_WINDOW_TYPE_NORMAL = 0;
  uint32_t _NET_WM_WINDOW_TYPE_UTILITY = 0;
  uint32_t _NET_WM_WINDOW_TYPE_DIALOG = 0;
  uint32_t _NET_WM_STATE = 0;
  uint32_t _NET_WM_STATE_ABOVE = 0;
  uint32_t _NET_WM_STATE_MAXIMIZED_VERT = 0;
  uint32_t _NET_WM_STATE_MAXIMIZED_HORZ = 0;
  uint32_t _NET_WM_STATE_HIDDEN = 0;
  uint32_t _NET_WM_STATE_FULLSCREEN = 0;
  uint32_t _NET_WM_STATE_SKIP_TASKBAR = 0;
  uint32_t _NET_WM_STATE_STICKY = 0;
  uint32_t _NET_WM_STATE_DEMANDS_ATTENTION = 0;
  uint32_t _NET_ACTIVE_WINDOW = 0;
  uint32_t _NET_WORKAREA = 0;
  uint32_t _MOTIF_WM_HINTS = 0;
  uint32_t _XSETTINGS_SETTINGS = 0;
  uint32_t _XSETTINGS_S = 0;  // of this connection's screen
  uint32_t MANAGER = 0;       // a manager selection's new owner announces itself with it
  uint32_t RESOURCE_MANAGER = 0;
  uint32_t EDID = 0;
};

// A desktop setting from XSETTINGS: a whole number or a text (colours are not kept).
using SettingValue = std::variant<int32_t, std::string>;

// The XSETTINGS property's settings by name; malformed data answers what was read before it.
std::map<std::string, SettingValue> parse_xsettings(std::string_view data);
// The whole number of the setting `name`; none when it is absent or a text.
std::optional<int32_t> setting_integer(const std::map<std::string, SettingValue>& settings, const std::string& name);
// The Xft.dpi of the X resource database text, when set and positive.
std::optional<double> parse_xft_dpi(std::string_view resources);

// One event as the server sent it (32 bytes), copied out of XCB's buffer. A generic event of an
// extension (XInput 2) is longer: all of it is kept in `generic`, laid out as XCB delivers it
// (the widened sequence number at byte 32, the rest of the body after it).
struct EventBytes {
  uint8_t bytes[32];
  // The number of the last request of this connection the server had handled when it sent the
  // event, widened by XCB to 32 bits.
  uint32_t sequence = 0;
  std::vector<uint8_t> generic;
  uint8_t type() const { return bytes[0] & 0x7f; }
};

// Copies an event out of XCB's buffer (an `xcb_generic_event_t*`), the whole of a generic one.
EventBytes copy_event(const void* xcb_event);

// A generic event's bytes as the structure of its type; what the event lacks reads as zero.
template <class T>
T generic_event_as(const EventBytes& event) {
  T out{};
  std::memcpy(&out, event.generic.data(), std::min(sizeof out, event.generic.size()));
  return out;
}

// The 32 bytes of a request or event structure, for xcb_send_event.
template <class T>
std::array<char, 32> event_bytes(const T& event) {
  static_assert(sizeof(T) == 32);
  std::array<char, 32> out;
  std::memcpy(out.data(), &event, 32);
  return out;
}

// An event's bytes as the structure of its type.
template <class T>
T event_as(const EventBytes& event) {
  static_assert(sizeof(T) <= 32);
  T out;
  std::memcpy(&out, event.bytes, sizeof out);
  return out;
}

class Connection {
 public:
  // Opens `display_name` (none: $DISPLAY). Errors name the display.
  static zoda::Result<std::shared_ptr<Connection>> open(const std::optional<std::string>& display_name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  _XDisplay* xlib() const { return xlib_; }
  xcb_connection_t* xcb() const { return xcb_; }
  int fd() const;
  // True once the server connection broke (every later request fails).
  bool has_error() const;

  const Atoms& atoms() const { return atoms_; }
  uint32_t root() const { return root_; }
  uint32_t root_visual() const { return root_visual_; }
  uint8_t root_depth() const { return root_depth_; }
  uint16_t screen_width() const { return screen_width_; }
  uint16_t screen_height() const { return screen_height_; }
  // A 32-bit TrueColor visual with alpha and a colormap for it; none when the server has none.
  std::optional<uint32_t> argb_visual() const { return argb_visual_; }
  uint32_t argb_colormap() const { return argb_colormap_; }

  // The scale factor (Xft.dpi / 96; XSETTINGS Xft/DPI first, then the resources; 1 when absent)
  // and whether the theme is dark (Net/ThemeName contains "dark"), read now.
  float scale_factor() const;
  bool theme_is_dark() const;
  std::map<std::string, SettingValue> xsettings() const;
  // The window holding the XSETTINGS (none without a settings daemon); its property changes and
  // its destruction are selected, so the event pump hears of new settings and of the daemon's end.
  uint32_t watch_xsettings_owner() const;
  // Whether the event is a settings daemon announcing on the root window that it now owns this
  // screen's XSETTINGS (the MANAGER client message every daemon sends after taking the selection).
  bool announces_xsettings_owner(const EventBytes& event) const;

  // The next event already read or readable now, if any; events put aside come first.
  std::optional<EventBytes> poll_event() const;
  // Puts an event aside for the event pump: a nested wait that handles only some events keeps
  // the others this way, in order.
  void put_aside(const EventBytes& event) const { put_aside_.push_back(event); }
  // Sends a client message to the root window, as window managers expect them.
  void send_to_root(uint32_t window, uint32_t type, std::array<uint32_t, 5> data) const;
  // Sends a client message about `window` to `to` (with `event_mask` none: to its creator).
  void send_client_message(uint32_t to, uint32_t window, uint32_t type, std::array<uint32_t, 5> data,
                           uint32_t event_mask = 0) const;

  // Properties of windows.
  std::vector<uint32_t> get_cardinals(uint32_t window, uint32_t property) const;
  std::optional<std::string> get_string(uint32_t window, uint32_t property) const;
  void flush() const;

 private:
  Connection() = default;

  _XDisplay* xlib_ = nullptr;
  xcb_connection_t* xcb_ = nullptr;
  Atoms atoms_;
  uint32_t root_ = 0;
  uint32_t root_visual_ = 0;
  uint8_t root_depth_ = 0;
  uint16_t screen_width_ = 0;
  uint16_t screen_height_ = 0;
  std::optional<uint32_t> argb_visual_;
  uint32_t argb_colormap_ = 0;
  mutable std::deque<EventBytes> put_aside_;
};

}  // namespace zoda_linux::x11
