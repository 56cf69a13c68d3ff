/*
 * Finds out whether an X server can deliver direct touches, asks for them on a window, and turns
 * the raw events into framework touch points. The opcode returned by `query_direct_touch` is what
 * `decode_touch_event` needs to recognise events, and the fields it extracts feed `touch_point`.
 * No state is kept here between calls.
 */
#include "zoda_linux/touch.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zoda_linux::touch {

namespace {

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

bool has_direct_touch_device(xcb_connection_t* c) {
  XcbReply<xcb_input_xi_query_device_reply_t> devices(
      xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr), &std::free);
  if (!devices) return false;
  for (auto device = xcb_input_xi_query_device_infos_iterator(devices.get()); device.rem;
       xcb_input_xi_device_info_next(&device)) {
    for (auto cls = xcb_input_xi_device_info_classes_iterator(device.data); cls.rem;
         xcb_input_device_class_next(&cls)) {
      if (cls.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_TOUCH) continue;
      xcb_input_touch_class_t touch;
      // The iterator yields only the generic class header; the touch class is longer, so its full
      // size is copied out once the type is known.
      std::memcpy(&touch, cls.data, sizeof touch);
      if (touch.mode == XCB_INPUT_TOUCH_MODE_DIRECT) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<zoda::TouchEvent> touch_point(const Xi2TouchFields& fields, float scale) {
  zoda::TouchPhase phase;
  switch (fields.event_type) {
    case XCB_INPUT_TOUCH_BEGIN: phase = zoda::TouchPhase::Started; break;
    case XCB_INPUT_TOUCH_UPDATE: phase = zoda::TouchPhase::Moved; break;
    case XCB_INPUT_TOUCH_END: phase = zoda::TouchPhase::Ended; break;
    default: return std::nullopt;
  }
  // Dividing in double keeps all 32 bits, which a float cannot hold. At scale 2, 19693568 becomes
  // 300.5 device pixels, then 150.25.
  auto logical = [scale](int32_t fixed) { return zoda::px(float(double(fixed) / 65536.0) / scale); };
  zoda::TouchEvent point;
  // Widened before the shift, which would overflow an int. Source 3 with touch 7 gives
  // 0x300000007.
  point.id = (uint64_t{fields.source_id} << 32) | fields.detail;
  point.position = {logical(fields.event_x), logical(fields.event_y)};
  point.phase = phase;
  return point;
}

std::optional<Xi2Touch> decode_touch_event(const x11::EventBytes& event, uint8_t xinput_opcode) {
  if (event.type() != XCB_GE_GENERIC || event.generic.size() < sizeof(xcb_input_touch_begin_event_t))
    return std::nullopt;
  auto e = x11::generic_event_as<xcb_input_touch_begin_event_t>(event);
  if (e.extension != xinput_opcode) return std::nullopt;
  if (e.event_type != XCB_INPUT_TOUCH_BEGIN && e.event_type != XCB_INPUT_TOUCH_UPDATE &&
      e.event_type != XCB_INPUT_TOUCH_END)
    return std::nullopt;
  return Xi2Touch{e.event, {e.event_type, e.sourceid, e.detail, e.event_x, e.event_y}};
}

std::optional<uint8_t> query_direct_touch(const x11::Connection& connection) {
  xcb_connection_t* c = connection.xcb();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
  // The connection owns this cached reply, so unlike the others it must not be freed.
  if (!ext || !ext->present) return std::nullopt;
  XcbReply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr), &std::free);
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2))
    return std::nullopt;
  if (!has_direct_touch_device(c)) return std::nullopt;
  return ext->major_opcode;
}

void select_touch_events(const x11::Connection& connection, uint32_t window) {
  // `bits` must directly follow `head`: the request reads the one mask word its length announces
  // from there.
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_TOUCH_BEGIN | XCB_INPUT_XI_EVENT_MASK_TOUCH_UPDATE | XCB_INPUT_XI_EVENT_MASK_TOUCH_END};
  // XInput refuses a selection with only some of the three touch events. The request is queued
  // without a flush or an error check.
  xcb_input_xi_select_events(connection.xcb(), window, 1, &mask.head);
}

}  // namespace zoda_linux::touch
