// What the X11 platform reads from the server's data: XSETTINGS, the resource database, work
// areas, and the events of one turn of the event pump.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "tests/zoda_linux/xsettings_daemon.h"
#include "zoda_linux/display.h"
#include "zoda_linux/x11/connection.h"
#include "zoda_linux/x11/event_batch.h"

namespace zoda_linux_x11_values_test {

using zoda_linux::display::clip_workarea;
using zoda_linux::display::ScreenRect;
using zoda_linux::x11::drop_superseded_configures;
using zoda_linux::x11::EventBytes;
using zoda_linux::x11::parse_xft_dpi;
using zoda_linux::x11::parse_xsettings;
using zoda_linux::x11::SettingValue;
using zoda_linux_test::XSettingsBlob;

TEST(XSettings, IntegersTextsAndColoursInBothByteOrders) {
  for (bool big : {false, true}) {
    // The colour sits between the two settings that are kept. Only two entries are expected, so it
    // is left out of the result, yet its full length must still be skipped or the theme name after
    // it would be misread.
    std::string blob = XSettingsBlob(big).integer("Xft/DPI", 147456).color("Gtk/Color").text("Net/ThemeName", "Adwaita-dark").bytes();
    auto settings = parse_xsettings(blob);
    // The count is asserted before any lookup because operator[] would insert an empty entry for a
    // missing name.
    ASSERT_EQ(settings.size(), 2u) << big;
    EXPECT_EQ(settings["Xft/DPI"], SettingValue(int32_t(147456)));
    EXPECT_EQ(settings["Net/ThemeName"], SettingValue(std::string("Adwaita-dark")));
  }
}

TEST(XSettings, TruncatedOrUnknownDataKeepsWhatCameBefore) {
  std::string blob = XSettingsBlob(false).integer("A", 1).text("B", "long text").bytes();
  // "long text" is 9 bytes padded to 12, so the last cut, at size - 4, leaves the text one byte
  // short. One byte more would complete B and give two settings.
  for (size_t cut = 0; cut + 3 < blob.size(); ++cut) {  // the last padding may be missing
    auto settings = parse_xsettings(blob.substr(0, cut));
    EXPECT_LE(settings.size(), 1u) << cut;
  }
  std::string unknown = XSettingsBlob(false).integer("A", 1).bytes();
  // Byte 8 is the low byte of the settings count only because this blob is little-endian.
  unknown[8] = 2;  // two settings announced, the second of an unknown type
  // The explicit length of 12 keeps the embedded zero bytes; without it the string would end after
  // its first byte.
  unknown += std::string("\x09\0\x01\0B\0\0\0\0\0\0\0", 12);
  EXPECT_EQ(parse_xsettings(unknown).size(), 1u);
}

TEST(XResources, XftDpi) {
  struct Case {
    const char* resources;
    std::optional<double> dpi;
  };
  // The resource name must match right up to its colon, and a value that is zero or not a number
  // counts as absent, the same as an empty database.
  const Case cases[] = {
      {"Xft.dpi:\t144\n", 144},
      {"Xcursor.size: 24\nXft.dpi: 192\nXft.antialias: 1\n", 192},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpi2: 100\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_xft_dpi(c.resources), c.dpi) << c.resources;
}

TEST(WorkArea, ClippedToTheMonitor) {
  ScreenRect right{640, 0, 640, 800};
  // The monitor spans x 640 to 1280 and the work area y 30 to 800, so the overlap starts at (640,
  // 30) and measures 640 by 770.
  EXPECT_EQ(clip_workarea(right, {0, 30, 1280, 770}), (ScreenRect{640, 30, 640, 770}));
  EXPECT_EQ(clip_workarea(right, {}), right) << "no work area";
  // This area ends at x = 600, before the monitor begins at 640. An empty overlap gives back the
  // whole monitor, not an empty rectangle.
  EXPECT_EQ(clip_workarea(right, {0, 0, 600, 800}), right) << "a work area elsewhere";
  EXPECT_EQ(clip_workarea(right, {700, 10, 100, 100}), (ScreenRect{700, 10, 100, 100}));
}

// A ConfigureNotify of `window` reported to `to` (synthetic: sent by a window manager), its
// width telling the notifies apart; any other event is a motion.
struct TurnEvent {
  char kind;  // 'c' configure, 's' synthetic configure, 'm' motion
  // A motion has no `window`, so it stays 0, and `width` carries its x position instead.
  uint32_t to, window, width;
};

EventBytes turn_event(const TurnEvent& e) {
  // Zeroed first, so bytes beyond the copied struct have a known value.
  EventBytes out{};
  if (e.kind == 'm') {
    xcb_motion_notify_event_t motion{};
    motion.response_type = XCB_MOTION_NOTIFY;
    motion.event = e.to;
    motion.event_x = int16_t(e.width);
    std::memcpy(out.bytes, &motion, sizeof motion);
    return out;
  }
  xcb_configure_notify_event_t notify{};
  // The top bit of the response type is how X marks an event that came from SendEvent.
  notify.response_type = uint8_t(XCB_CONFIGURE_NOTIFY | (e.kind == 's' ? 0x80 : 0));
  // `event` is the window the report was delivered to and `window` the one that changed; they
  // differ when a parent hears about its child.
  notify.event = e.to;
  notify.window = e.window;
  notify.width = uint16_t(e.width);
  notify.height = 100;
  std::memcpy(out.bytes, &notify, sizeof notify);
  return out;
}

// The inverse of turn_event, so results can be compared as readable values. Whatever is not a
// motion is read as a configure, which holds for the events built here.
std::vector<TurnEvent> turn_events(const std::deque<EventBytes>& events) {
  std::vector<TurnEvent> out;
  for (const EventBytes& bytes : events) {
    if (bytes.type() == XCB_MOTION_NOTIFY) {
      auto m = zoda_linux::x11::event_as<xcb_motion_notify_event_t>(bytes);
      out.push_back({'m', m.event, 0, uint32_t(m.event_x)});
      continue;
    }
    auto c = zoda_linux::x11::event_as<xcb_configure_notify_event_t>(bytes);
    out.push_back({bytes.bytes[0] & 0x80 ? 's' : 'c', c.event, c.window, c.width});
  }
  return out;
}

// EXPECT_EQ on the vectors needs this, found through the namespace of TurnEvent.
bool operator==(const TurnEvent& a, const TurnEvent& b) {
  return a.kind == b.kind && a.to == b.to && a.window == b.window && a.width == b.width;
}

// GoogleTest calls this to show an event in a failure message, e.g. c(1,1,20).
void PrintTo(const TurnEvent& e, std::ostream* out) { *out << e.kind << "(" << e.to << "," << e.window << "," << e.width << ")"; }

TEST(EventTurn, OnlyEachWindowsLastConfigureNotifyStaysTheRestKeepTheirOrder) {
  struct Case {
    const char* what;
    std::vector<TurnEvent> in, out;
  };
  // Notifies compete only when both `to` and `window` match, whether synthetic or not. The
  // survivor keeps its own place, not that of the first one dropped: 10, motion 5, 20, motion 6
  // becomes motion 5, 20, motion 6.
  const Case cases[] = {
      {"a storm of one window's resizes: its last size", {{'c', 1, 1, 10}, {'c', 1, 1, 20}, {'c', 1, 1, 30}},
       {{'c', 1, 1, 30}}},
      {"other events keep their places", {{'c', 1, 1, 10}, {'m', 1, 0, 5}, {'c', 1, 1, 20}, {'m', 1, 0, 6}},
       {{'m', 1, 0, 5}, {'c', 1, 1, 20}, {'m', 1, 0, 6}}},
      {"windows apart", {{'c', 1, 1, 10}, {'c', 2, 2, 50}, {'c', 1, 1, 20}},
       {{'c', 2, 2, 50}, {'c', 1, 1, 20}}},
      {"a child's notify reported to its parent is another stream", {{'c', 1, 1, 10}, {'c', 1, 7, 70}, {'c', 1, 1, 20}},
       {{'c', 1, 7, 70}, {'c', 1, 1, 20}}},
      {"a window manager's synthetic notify replaces the real one before it", {{'c', 1, 1, 10}, {'s', 1, 1, 10}},
       {{'s', 1, 1, 10}}},
      {"nothing to drop", {{'m', 1, 0, 1}, {'c', 1, 1, 10}}, {{'m', 1, 0, 1}, {'c', 1, 1, 10}}},
      {"no events", {}, {}},
  };
  for (const Case& c : cases) {
    std::deque<EventBytes> events;
    for (const TurnEvent& e : c.in) events.push_back(turn_event(e));
    // Works on the queue in place, so the same deque is decoded afterwards.
    drop_superseded_configures(events);
    EXPECT_EQ(turn_events(events), c.out) << c.what;
  }
}

}  // namespace zoda_linux_x11_values_test
