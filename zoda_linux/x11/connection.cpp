/*
 * Opens an X display through Xlib, gives its event queue to XCB, and then serves events, client
 * messages, properties and desktop settings over the XCB side. Connection::open fills in the root
 * window, the atoms and the ARGB visual that the other methods read. Settings take one path:
 * xsettings finds the owner of the settings selection, reads its property and passes the bytes to
 * parse_xsettings, and scale_factor and theme_is_dark pick their values from the map. Replies come
 * from XCB as malloc'd memory, so each one is released with free, which accepts null.
 */
#include "zoda_linux/x11/connection.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "support/log.h"

namespace zoda_linux::x11 {

namespace {

size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }

// The value has no terminating zero and its length is given in bytes, so exactly that many are
// copied, embedded zeros included.
std::string property_text(xcb_get_property_reply_t* reply) {
  std::string text(size_t(xcb_get_property_value_length(reply)), '\0');
  if (!text.empty()) std::memcpy(text.data(), xcb_get_property_value(reply), text.size());
  return text;
}

// Reads the little- or big-endian number of `size` bytes at `at`; false past the end.
bool read_number(std::string_view data, size_t at, size_t size, bool big_endian, uint32_t& out) {
  if (at + size > data.size()) return false;
  out = 0;
  for (size_t i = 0; i < size; ++i) {
    // Bytes are taken from the most significant down in either order. The little-endian pair 60 00
    // is read as 00, then 60, giving 0x0060 = 96. A size above 4 would push the top bytes out of
    // the result.
    uint32_t byte = static_cast<unsigned char>(data[at + (big_endian ? i : size - 1 - i)]);
    out = (out << 8) | byte;
  }
  return true;
}

}  // namespace

// Byte 0 gives the byte order, the record count sits at offset 8 and the records start at 12. A
// malformed or cut-off record ends the parse, and the settings read before it are kept. The count
// needs no limit of its own, since the first read past the end stops the loop.
std::map<std::string, SettingValue> parse_xsettings(std::string_view data) {
  std::map<std::string, SettingValue> settings;
  if (data.size() < 12) return settings;
  bool big = data[0] == 1;
  uint32_t count = 0;
  if (!read_number(data, 8, 4, big, count)) return settings;
  size_t at = 12;
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t type = 0, name_length = 0, value = 0;
    if (!read_number(data, at, 1, big, type) || !read_number(data, at + 2, 2, big, name_length)) break;
    size_t name_at = at + 4;
    if (name_at + name_length > data.size()) break;
    std::string name(data.substr(name_at, name_length));
    // Names are padded to four bytes. For "Xft/DPI" in the first record the name starts at 16, its
    // 7 bytes take up 8, the serial takes 4, and the value is at 28.
    at = name_at + pad4(name_length) + 4;  // the name, then the serial of its last change
    if (type == 0) {
      if (!read_number(data, at, 4, big, value)) break;
      settings[name] = static_cast<int32_t>(value);
      at += 4;
    } else if (type == 1) {
      // For a string, value is its length, so it must be read before the second test can use it.
      // Five characters move on by 4 + 8 = 12 bytes.
      if (!read_number(data, at, 4, big, value) || at + 4 + value > data.size()) break;
      settings[name] = std::string(data.substr(at + 4, value));
      at += 4 + pad4(value);
    } else if (type == 2) {
      // Colours are not stored, but must be stepped over for the next record to be found.
      at += 8;  // four 16-bit channels
    } else {
      // The length of an unknown type is unknown too, so nothing after it can be located.
      break;
    }
  }
  return settings;
}

// The first line with a positive number wins; a line with zero, a negative or no number is passed
// over. "Xft.dpi:" is 8 characters long, and strtod skips the blanks after it, so "Xft.dpi:\t144"
// gives 144. The value is copied to a std::string because strtod needs a terminating zero, which a
// view does not promise.
std::optional<double> parse_xft_dpi(std::string_view resources) {
  size_t at = 0;
  while (at < resources.size()) {
    size_t end = resources.find('\n', at);
    if (end == std::string_view::npos) end = resources.size();
    std::string_view line = resources.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("Xft.dpi:")) continue;
    std::string value(line.substr(8));
    char* stop = nullptr;
    double dpi = std::strtod(value.c_str(), &stop);
    if (stop != value.c_str() && dpi > 0) return dpi;
  }
  return std::nullopt;
}

zoda::Result<std::shared_ptr<Connection>> Connection::open(const std::optional<std::string>& display_name) {
  const char* name = display_name ? display_name->c_str() : std::getenv("DISPLAY");
  std::string shown = name ? name : "";
  if (shown.empty()) return zoda::err(zoda::Errc::platform, "no X display (DISPLAY is not set)");
  Display* xlib = XOpenDisplay(name);
  if (!xlib) return zoda::err(zoda::Errc::platform, "cannot open the X display " + shown);
  // A lost connection must not end the process (Xlib's default): the platform notices the
  // broken XCB connection, logs it once and ends its run loop.
  // Xlib's I/O error handler is process-wide; ours only keeps Xlib from printing and exiting.
  XSetIOErrorHandler([](Display*) { return 0; });
  // The handler above is not enough alone: once it returns, Xlib calls this per-display exit
  // handler, whose default ends the process.
  XSetIOErrorExitHandler(xlib, [](Display*, void*) {}, nullptr);
  std::shared_ptr<Connection> c(new Connection());
  c->xlib_ = xlib;
  c->xcb_ = XGetXCBConnection(xlib);
  // This has to precede any reading of events, or Xlib could take some into its own queue, where
  // poll_event would not see them.
  XSetEventQueueOwner(xlib, XCBOwnsEventQueue);

  const xcb_setup_t* setup = xcb_get_setup(c->xcb_);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < DefaultScreen(xlib) && screens.rem; ++i) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;
  c->root_ = screen->root;
  c->root_visual_ = screen->root_visual;
  c->root_depth_ = screen->root_depth;
  c->screen_width_ = screen->width_in_pixels;
  c->screen_height_ = screen->height_in_pixels;

  // Intern every atom in one round trip.
  std::string settings_selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(xlib));
  struct Name {
    const char* name;
    uint32_t* slot;
  };
  Atoms& a = c->atoms_;
  const Name names[] = {
      {"UTF8_STRING", &a.UTF8_STRING},
      {"WM_PROTOCOLS", &a.WM_PROTOCOLS},
      {"WM_DELETE_WINDOW", &a.WM_DELETE_WINDOW},
      {"WM_CHANGE_STATE", &a.WM_CHANGE_STATE},
      {"WM_STATE", &a.WM_STATE},
      {"_NET_WM_NAME", &a._NET_WM_NAME},
      {"_NET_WM_PID", &a._NET_WM_PID},
      {"_NET_WM_PING", &a._NET_WM_PING},
      {"_NET_WM_SYNC_REQUEST", &a._NET_WM_SYNC_REQUEST},
      {"_NET_WM_SYNC_REQUEST_COUNTER", &a._NET_WM_SYNC_REQUEST_COUNTER},
      {"_NET_WM_WINDOW_TYPE", &a._NET_WM_WINDOW_TYPE},
      {"_NET_WM_WINDOW_TYPE_NORMAL", &a._NET_WM_WINDOW_TYPE_NORMAL},
      {"_NET_WM_WINDOW_TYPE_UTILITY", &a._NET_WM_WINDOW_TYPE_UTILITY},
      {"_NET_WM_WINDOW_TYPE_DIALOG", &a._NET_WM_WINDOW_TYPE_DIALOG},
      {"_NET_WM_STATE", &a._NET_WM_STATE},
      {"_NET_WM_STATE_ABOVE", &a._NET_WM_STATE_ABOVE},
      {"_NET_WM_STATE_MAXIMIZED_VERT", &a._NET_WM_STATE_MAXIMIZED_VERT},
      {"_NET_WM_STATE_MAXIMIZED_HORZ", &a._NET_WM_STATE_MAXIMIZED_HORZ},
      {"_NET_WM_STATE_HIDDEN", &a._NET_WM_STATE_HIDDEN},
      {"_NET_WM_STATE_FULLSCREEN", &a._NET_WM_STATE_FULLSCREEN},
      {"_NET_WM_STATE_SKIP_TASKBAR", &a._NET_WM_STATE_SKIP_TASKBAR},
      {"_NET_WM_STATE_STICKY", &a._NET_WM_STATE_STICKY},
      {"_NET_WM_STATE_DEMANDS_ATTENTION", &a._NET_WM_STATE_DEMANDS_ATTENTION},
      {"_NET_ACTIVE_WINDOW", &a._NET_ACTIVE_WINDOW},
      {"_NET_WORKAREA", &a._NET_WORKAREA},
      {"_MOTIF_WM_HINTS", &a._MOTIF_WM_HINTS},
      {"_XSETTINGS_SETTINGS", &a._XSETTINGS_SETTINGS},
      {settings_selection.c_str(), &a._XSETTINGS_S},
      {"MANAGER", &a.MANAGER},
      {"RESOURCE_MANAGER", &a.RESOURCE_MANAGER},
      {"EDID", &a.EDID},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  // All requests are sent before the first reply is awaited; waiting inside this loop would cost a
  // round trip per atom. A missing reply leaves its slot unchanged.
  for (const Name& n : names) cookies.push_back(xcb_intern_atom(c->xcb_, 0, uint16_t(std::strlen(n.name)), n.name));
  for (size_t i = 0; i < cookies.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c->xcb_, cookies[i], nullptr);
    if (reply) *names[i].slot = reply->atom;
    free(reply);
  }

  // The ARGB visual: depth 32, TrueColor, with bits outside red, green and blue for alpha.
  for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
    if (depths.data->depth != 32) continue;
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
      c->argb_visual_ = v.data->visual_id;
      break;
    }
    if (c->argb_visual_) break;
  }
  // X wants a matching colormap for a window whose visual differs from its parent's, so one is
  // made along with the visual. Without a 32-bit TrueColor visual both stay unset.
  if (c->argb_visual_) {
    c->argb_colormap_ = xcb_generate_id(c->xcb_);
    xcb_create_colormap(c->xcb_, XCB_COLORMAP_ALLOC_NONE, c->argb_colormap_, c->root_, *c->argb_visual_);
  }
  return c;
}

Connection::~Connection() {
  // The colormap goes first because closing the Xlib display also ends the XCB connection. On a
  // broken connection the request is skipped, but the display is still closed.
  if (argb_colormap_ && !has_error()) xcb_free_colormap(xcb_, argb_colormap_);
  if (xlib_) XCloseDisplay(xlib_);
}

int Connection::fd() const { return xcb_get_file_descriptor(xcb_); }

bool Connection::has_error() const { return xcb_connection_has_error(xcb_) != 0; }

void Connection::flush() const { xcb_flush(xcb_); }

// Events put aside earlier are handed out before those still queued in XCB. This never blocks, and
// nullopt means either an empty queue or a lost connection, which has_error tells apart.
std::optional<EventBytes> Connection::poll_event() const {
  if (!put_aside_.empty()) {
    EventBytes first = put_aside_.front();
    put_aside_.pop_front();
    return first;
  }
  xcb_generic_event_t* event = xcb_poll_for_event(xcb_);
  if (!event) return std::nullopt;
  EventBytes bytes = copy_event(event);
  free(event);
  return bytes;
}

// The source must be an event as XCB hands it out: 36 bytes are read even for an ordinary one, so
// a bare 32-byte event would be overrun.
EventBytes copy_event(const void* xcb_event) {
  EventBytes out;
  std::memcpy(out.bytes, xcb_event, sizeof out.bytes);
  xcb_generic_event_t widened;  // every event XCB hands out carries the widened sequence after its 32 bytes
  std::memcpy(&widened, xcb_event, sizeof widened);
  out.sequence = widened.full_sequence;
  // The mask removes the bit that marks events sent by another client with SendEvent.
  if ((out.bytes[0] & 0x7f) == XCB_GE_GENERIC) {
    xcb_ge_generic_event_t header;
    std::memcpy(&header, out.bytes, sizeof out.bytes);
    // XCB reads the 32-byte header, widens the sequence into 4 more bytes, then the body.
    out.generic.resize(sizeof(xcb_ge_generic_event_t) + size_t{header.length} * 4);
    // The length counts 4-byte units beyond the first 32 bytes: 10 units make 36 + 40 = 76 bytes
    // to copy.
    std::memcpy(out.generic.data(), xcb_event, out.generic.size());
  }
  return out;
}

// The message is about window but is delivered to the root, with the two masks under which a
// window manager listens there.
void Connection::send_to_root(uint32_t window, uint32_t type, std::array<uint32_t, 5> data) const {
  send_client_message(root_, window, type, data,
                      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

void Connection::send_client_message(uint32_t to, uint32_t window, uint32_t type, std::array<uint32_t, 5> data,
                                     uint32_t event_mask) const {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::memcpy(message.data.data32, data.data(), sizeof(uint32_t) * 5);
  xcb_send_event(xcb_, 0, to, event_mask, event_bytes(message).data());
  xcb_flush(xcb_);
}

// The limit of 1 << 16 counts 4-byte units, so at most 256 KiB are read. A missing property, a
// failed request and a format other than 32 all give an empty list.
std::vector<uint32_t> Connection::get_cardinals(uint32_t window, uint32_t property) const {
  std::vector<uint32_t> values;
  xcb_get_property_cookie_t cookie = xcb_get_property(xcb_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb_, cookie, nullptr);
  if (reply && reply->format == 32) {
    values.resize(size_t(xcb_get_property_value_length(reply)) / 4);
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(reply), values.size() * 4);
  }
  free(reply);
  return values;
}

std::optional<std::string> Connection::get_string(uint32_t window, uint32_t property) const {
  std::optional<std::string> value;
  xcb_get_property_cookie_t cookie = xcb_get_property(xcb_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb_, cookie, nullptr);
  // An absent property has type XCB_NONE and gives nullopt, while one that exists but is empty
  // gives an empty string.
  if (reply && reply->type != XCB_NONE && reply->format == 8)
    value = property_text(reply);
  free(reply);
  return value;
}

uint32_t Connection::watch_xsettings_owner() const {
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(xcb_, xcb_get_selection_owner(xcb_, atoms_._XSETTINGS_S), nullptr);
  uint32_t window = owner ? owner->owner : XCB_NONE;
  free(owner);
  if (window != XCB_NONE) {
    // Property changes tell of new settings, and structure events tell that the owner's window is
    // gone. The mask belongs to this one window, so a new owner has to be watched anew.
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(xcb_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(xcb_);
  }
  return window;
}

bool Connection::announces_xsettings_owner(const EventBytes& event) const {
  if (event.type() != XCB_CLIENT_MESSAGE) return false;
  const xcb_client_message_event_t message = event_as<xcb_client_message_event_t>(event);
  // Owners of other manager selections announce themselves with MANAGER too, so the selection in
  // the second data word decides.
  return message.window == root_ && message.type == atoms_.MANAGER && message.format == 32 &&
         message.data.data32[1] == atoms_._XSETTINGS_S;
}

// Nothing is cached: each call asks for the owner and then for its property, two round trips. No
// owner, or a property that cannot be read, gives an empty map, which leads the callers to their
// defaults.
std::map<std::string, SettingValue> Connection::xsettings() const {
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(xcb_, xcb_get_selection_owner(xcb_, atoms_._XSETTINGS_S), nullptr);
  uint32_t window = owner ? owner->owner : XCB_NONE;
  free(owner);
  if (window == XCB_NONE) return {};
  std::optional<std::string> data;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      xcb_, xcb_get_property(xcb_, 0, window, atoms_._XSETTINGS_SETTINGS, atoms_._XSETTINGS_SETTINGS, 0, 1 << 20),
      nullptr);
  if (reply && reply->format == 8)
    data = property_text(reply);
  free(reply);
  return data ? parse_xsettings(*data) : std::map<std::string, SettingValue>{};
}

std::optional<int32_t> setting_integer(const std::map<std::string, SettingValue>& settings, const std::string& name) {
  auto it = settings.find(name);
  if (it == settings.end()) return std::nullopt;
  if (const int32_t* value = std::get_if<int32_t>(&it->second)) return *value;
  return std::nullopt;
}

float Connection::scale_factor() const {
  // This setting counts 1024ths of a dot per inch: 147456 / 1024 = 144, and 144 / 96 = 1.5. The
  // resource below holds plain dots per inch, and is consulted only when the setting is missing,
  // not an integer or not positive.
  if (std::optional<int32_t> dpi = setting_integer(xsettings(), "Xft/DPI"); dpi && *dpi > 0)
    return float(*dpi / 1024.0 / 96.0);
  if (std::optional<std::string> resources = get_string(root_, atoms_.RESOURCE_MANAGER))
    if (std::optional<double> dpi = parse_xft_dpi(*resources)) return float(*dpi / 96.0);
  return 1.0f;
}

bool Connection::theme_is_dark() const {
  std::map<std::string, SettingValue> settings = xsettings();
  auto it = settings.find("Net/ThemeName");
  if (it == settings.end()) return false;
  const std::string* name = std::get_if<std::string>(&it->second);
  if (!name) return false;
  std::string lower = *name;
  // Lowering the case lets "Adwaita-dark" and "Arc-Dark" both match. tolower is undefined for
  // negative values, hence the cast for bytes above 0x7F.
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return lower.find("dark") != std::string::npos;
}

}  // namespace zoda_linux::x11
