/*
 * Turns the X server's monitor list into display records and answers their geometry in logical
 * pixels. `query_displays` reads the work area and the RandR monitors, clips the one to the other,
 * and adds each monitor's refresh rate and EDID-based UUID from its first output. Without a usable
 * monitor list it falls back to one display for the whole screen. `LinuxDisplay` then works only
 * from its stored record and scale, without asking the server again. Replies from xcb are heap
 * blocks that the code here must free.
 */
#include "zoda_linux/display.h"

#include <openssl/evp.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "zoda_linux/x11/connection.h"

namespace zoda_linux::display {

namespace {

// The origin is subtracted in device pixels before the division by the scale. At scale 2, a work
// area starting at (1920, 40) on a monitor at (1920, 0) gets the logical origin (0, 20).
Bounds<Pixels> logical(ScreenRect r, int32_t origin_x, int32_t origin_y, float scale) {
  return {{zoda::px(float(r.x - origin_x) / scale), zoda::px(float(r.y - origin_y) / scale)},
          {zoda::px(float(r.width) / scale), zoda::px(float(r.height) / scale)}};
}

std::string atom_name(xcb_connection_t* c, xcb_atom_t atom) {
  std::string name;
  if (xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr)) {
    // The name in the reply has no terminating zero, so its length must be passed along. A failed
    // request yields an empty string.
    name.assign(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
    free(reply);
  }
  return name;
}

// Returns the raw EDID bytes, or an empty string when the atom is 0, the request fails or the
// property is not made of 8-bit items. The length 256 counts 4-byte units, so up to 1024 bytes are
// read.
std::string output_edid(xcb_connection_t* c, xcb_randr_output_t output, xcb_atom_t edid_atom) {
  std::string edid;
  if (!edid_atom) return edid;
  auto cookie = xcb_randr_get_output_property(c, output, edid_atom, XCB_ATOM_ANY, 0, 256, 0, 0);
  if (xcb_randr_get_output_property_reply_t* reply = xcb_randr_get_output_property_reply(c, cookie, nullptr)) {
    if (reply->format == 8)
      {
        const uint8_t* data = xcb_randr_get_output_property_data(reply);
        edid.assign(data, data + xcb_randr_get_output_property_data_length(reply));
      }
    free(reply);
  }
  return edid;
}

// The refresh rate of the output's current mode; 0 when unknown (Xvfb reports 0 Hz).
double output_refresh(xcb_connection_t* c, xcb_randr_output_t output, xcb_randr_get_screen_resources_current_reply_t* res,
                      std::string& connector) {
  double hz = 0;
  auto info_cookie = xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME);
  xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(c, info_cookie, nullptr);
  if (!info) return 0;
  const uint8_t* name = xcb_randr_get_output_info_name(info);
  connector.assign(name, name + xcb_randr_get_output_info_name_length(info));
  // An output without a CRTC is not being driven and has no current mode, so the rate stays 0.
  // `res` may be null when the resources query failed.
  if (info->crtc && res) {
    auto crtc_cookie = xcb_randr_get_crtc_info(c, info->crtc, XCB_CURRENT_TIME);
    if (xcb_randr_get_crtc_info_reply_t* crtc = xcb_randr_get_crtc_info_reply(c, crtc_cookie, nullptr)) {
      xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res);
      int count = xcb_randr_get_screen_resources_current_modes_length(res);
      // The CRTC names its mode only by id, so the timings are looked up in the screen's mode
      // list. The rate is the pixel clock over the total pixels per frame, blanking included:
      // 148500000 / (2200 * 1125) = 60 Hz. Zero totals are skipped to avoid dividing by zero.
      for (int i = 0; i < count; ++i)
        if (modes[i].id == crtc->mode && modes[i].htotal && modes[i].vtotal)
          hz = double(modes[i].dot_clock) / (double(modes[i].htotal) * double(modes[i].vtotal));
      free(crtc);
    }
  }
  free(info);
  return hz;
}

}  // namespace

// The screen position is replaced by zero, so just the size is scaled and the origin is (0, 0).
Bounds<Pixels> LinuxDisplay::bounds() const {
  return logical({0, 0, info_.screen.width, info_.screen.height}, 0, 0, scale_);
}

Bounds<Pixels> LinuxDisplay::visible_bounds() const { return logical(info_.visible, info_.screen.x, info_.screen.y, scale_); }

zoda::Result<std::array<uint8_t, 16>> LinuxDisplay::uuid() const {
  if (!info_.uuid) return zoda::err(zoda::Errc::platform, "the display has no EDID");
  return *info_.uuid;
}

std::array<uint8_t, 16> uuid_of(const std::string& edid) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(edid.data(), edid.size(), digest, &length, EVP_sha256(), nullptr);
  std::array<uint8_t, 16> uuid{};
  std::copy_n(digest, 16, uuid.begin());
  // Each mask keeps the hash bits that are not reserved: byte 6 keeps its low four bits (0x3c
  // becomes 0x8c), byte 8 its low six (0xff becomes 0xbf). Changing this derivation would change
  // every known display's identity.
  uuid[6] = uint8_t((uuid[6] & 0x0f) | 0x80);
  uuid[8] = uint8_t((uuid[8] & 0x3f) | 0x80);
  return uuid;
}

// Intersects the two rectangles by their edges. A monitor {1920, 0, 1920, 1080} with a work area
// {0, 32, 3840, 1048} gives {1920, 32, 1920, 1048}. Rectangles that merely touch have no common
// area and return the whole monitor.
ScreenRect clip_workarea(ScreenRect monitor, const std::vector<uint32_t>& workarea) {
  if (workarea.size() < 4) return monitor;
  int32_t x0 = std::max(monitor.x, int32_t(workarea[0]));
  int32_t y0 = std::max(monitor.y, int32_t(workarea[1]));
  int32_t x1 = std::min(monitor.x + monitor.width, int32_t(workarea[0] + workarea[2]));
  int32_t y1 = std::min(monitor.y + monitor.height, int32_t(workarea[1] + workarea[3]));
  if (x1 <= x0 || y1 <= y0) return monitor;
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<DisplayInfo> query_displays(const x11::Connection& connection, bool& randr_failed) {
  xcb_connection_t* c = connection.xcb();
  std::vector<uint32_t> workarea = connection.get_cardinals(connection.root(), connection.atoms()._NET_WORKAREA);
  std::vector<DisplayInfo> displays;
  randr_failed = false;

  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
  xcb_randr_get_monitors_reply_t* monitors = nullptr;
  if (ext && ext->present) {
    auto version = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
    // Monitor objects arrived with RandR 1.5; an older server, or no version reply, leaves
    // `monitors` null and takes the fallback below.
    bool has_monitors = version && (version->major_version > 1 || version->minor_version >= 5);
    free(version);
    if (has_monitors) monitors = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr);
  }
  if (!monitors || xcb_randr_get_monitors_monitors_length(monitors) == 0) {
    free(monitors);
    randr_failed = true;
    DisplayInfo whole;
    whole.id = DisplayId{1};
    whole.name = "screen";
    whole.screen = {0, 0, connection.screen_width(), connection.screen_height()};
    whole.visible = clip_workarea(whole.screen, workarea);
    whole.primary = true;
    displays.push_back(std::move(whole));
    return displays;
  }

  xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, connection.root()), nullptr);
  // Each `m` points into the `monitors` reply, which therefore has to outlive the loop.
  for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    xcb_randr_monitor_info_t* m = it.data;
    DisplayInfo info;
    info.name = atom_name(c, m->name);
    info.screen = {m->x, m->y, m->width, m->height};
    info.visible = clip_workarea(info.screen, workarea);
    info.primary = m->primary;
    if (xcb_randr_monitor_info_outputs_length(m) > 0) {
      // When a monitor spans several outputs, the first one alone supplies the id, refresh rate
      // and EDID.
      xcb_randr_output_t output = xcb_randr_monitor_info_outputs(m)[0];
      info.id = DisplayId{output};
      std::string connector;
      double hz = output_refresh(c, output, resources, connector);
      // A rate of 1 Hz or less counts as unknown: the record keeps its default of 60 and
      // `refresh_rate` answers nothing.
      if (hz > 1) {
        info.refresh_hz = hz;
        info.refresh_reported = true;
      }
      if (std::string edid = output_edid(c, output, connection.atoms().EDID); !edid.empty()) info.uuid = uuid_of(edid);
    } else {
      info.id = DisplayId{m->name};  // a monitor without outputs (xrandr --setmonitor ... none)
    }
    displays.push_back(std::move(info));
  }
  free(resources);
  free(monitors);
  // The stable partition brings the primary monitor forward and keeps the server's order
  // otherwise. If none was marked, the first in the list becomes primary, so the result has one at
  // its front.
  std::stable_partition(displays.begin(), displays.end(), [](const DisplayInfo& d) { return d.primary; });
  if (!displays.empty()) displays.front().primary = true;
  return displays;
}

}  // namespace zoda_linux::display
