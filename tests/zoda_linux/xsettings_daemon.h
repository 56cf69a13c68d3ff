// XSETTINGS for tests: the blob a settings daemon publishes, in either byte order, and a daemon
// of the test's own that owns _XSETTINGS_S0 on a test connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zoda_linux_test {

class XSettingsBlob {
 public:
  explicit XSettingsBlob(bool big_endian = false) : big_(big_endian) {
    bytes_.push_back(big_endian ? 1 : 0);
    bytes_.append(3, '\0');
    number(7, 4);  // serial
    number(0, 4);  // count, patched
  }
  XSettingsBlob& integer(const std::string& name, int32_t value) {
    header(0, name);
    number(uint32_t(value), 4);
    return count();
  }
  XSettingsBlob& text(const std::string& name, const std::string& value) {
    header(1, name);
    number(uint32_t(value.size()), 4);
    bytes_ += value;
    pad();
    return count();
  }
  XSettingsBlob& color(const std::string& name) {
    header(2, name);
    bytes_.append(8, '\x7f');
    return count();
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void number(uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bytes_.push_back(char(big_ ? v >> (8 * (size - 1 - i)) : v >> (8 * i)));
  }
  void pad() {
    while (bytes_.size() % 4) bytes_.push_back('\0');
  }
  void header(uint8_t type, const std::string& name) {
    bytes_.push_back(char(type));
    bytes_.push_back('\0');
    number(uint32_t(name.size()), 2);
    bytes_ += name;
    pad();
    number(0, 4);  // last change serial
  }
  XSettingsBlob& count() {
    uint32_t n = ++count_;
    for (int i = 0; i < 4; ++i) bytes_[8 + i] = char(big_ ? n >> (8 * (3 - i)) : n >> (8 * i));
    return *this;
  }
  bool big_;
  std::string bytes_;
  uint32_t count_ = 0;
};

// Owns _XSETTINGS_S0 with an input-only window of `connection` that holds `settings`, from
// construction (announced to the screen's clients with the MANAGER message) until destruction:
// destroying the window leaves the selection without an owner, as the server was before.
class XSettingsDaemon {
 public:
  XSettingsDaemon(xcb_connection_t* connection, const XSettingsBlob& settings) : connection_(connection) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    publish(settings);
    const uint32_t selection = atom("_XSETTINGS_S0");
    xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
    // As every settings daemon does once it owns the selection: it tells the screen's clients.
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = screen->root;
    announce.type = atom("MANAGER");
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = window_;
    xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
    sync();
  }
  ~XSettingsDaemon() {
    xcb_destroy_window(connection_, window_);
    sync();
  }
  XSettingsDaemon(const XSettingsDaemon&) = delete;
  XSettingsDaemon& operator=(const XSettingsDaemon&) = delete;

  // Replaces the settings; clients that watch the window see the change.
  void publish(const XSettingsBlob& settings) {
    uint32_t property = atom("_XSETTINGS_SETTINGS");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, property, 8,
                        uint32_t(settings.bytes().size()), settings.bytes().data());
    sync();
  }

 private:
  uint32_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name),
                                        nullptr);
    uint32_t a = reply ? reply->atom : 0;
    free(reply);
    return a;
  }
  // A round trip: the server has handled every request before it.
  void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  xcb_connection_t* connection_;
  uint32_t window_ = 0;
};

}  // namespace zoda_linux_test
