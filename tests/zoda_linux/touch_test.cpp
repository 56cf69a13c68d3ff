// XInput 2 touch events into the framework's touch points: the pure translation of the event's
// fields, and the decoding of synthetic XInput 2 event bytes (Xvfb offers no touch device, so no
// server produces them here), ending in the gesture recogniser.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstring>
#include <optional>
#include <vector>

#include "zoda/gestures/touch.h"
#include "zoda_linux/touch.h"

namespace zoda_linux_touch_test {

using zoda::px;
using zoda::TouchEvent;
using zoda::TouchPhase;
using zoda_linux::touch::decode_touch_event;
using zoda_linux::touch::touch_point;
using zoda_linux::touch::Xi2TouchFields;

// The X server assigns an extension's major opcode at run time, so the decoder takes it as a
// parameter and any value serves here as long as both sides use the same one.
constexpr uint8_t kOpcode = 131;

// XInput 2 sends coordinates as signed 16.16 fixed point: 10.5 becomes 688128, and -3.25 becomes
// -212992. The cast truncates, so the tests keep to fractions such as .5 and .25, which convert
// exactly and can be compared for equality.
int32_t fixed(double value) { return int32_t(value * 65536.0); }

// The bytes XCB hands over for an XInput 2 touch event (sequence widened at byte 32).
zoda_linux::x11::EventBytes touch_bytes(uint16_t event_type, uint32_t window, uint32_t detail, double x, double y,
                                        uint8_t opcode = kOpcode) {
  xcb_input_touch_begin_event_t e{};
  e.response_type = XCB_GE_GENERIC;
  e.extension = opcode;
  // A generic event's length counts the four-byte units that follow its first 32 bytes.
  e.length = (sizeof e - 32) / 4;
  e.event_type = event_type;
  // The device and source ids differ on purpose, so that a decoder reading the wrong one fails the
  // source_id check.
  e.deviceid = 2;
  e.sourceid = 11;
  e.detail = detail;
  e.event = window;
  // Root coordinates are shifted by 100 from the window's own, which makes a mix-up of the two
  // visible.
  e.root_x = fixed(x + 100);
  e.root_y = fixed(y + 100);
  e.event_x = fixed(x);
  e.event_y = fixed(y);
  zoda_linux::x11::EventBytes out;
  // The fixed array takes only the head of the event, while generic carries the whole of it,
  // including the coordinates that lie past byte 32.
  std::memcpy(out.bytes, &e, sizeof out.bytes);
  out.generic.resize(sizeof e);
  std::memcpy(out.generic.data(), &e, sizeof e);
  return out;
}

TEST(XInputTouch, FieldsBecomeTouchPoints) {
  struct Case {
    const char* name;
    Xi2TouchFields fields;
    // Positions are divided by this: 10.5 device pixels at scale 2 become 5.25.
    float scale;
    std::optional<TouchEvent> expected;
  };
  // The expected id puts the source device in the high 32 bits and the touch id in the low ones,
  // so touch 7 of device 11 and touch 7 of device 12 stay apart.
  const Case cases[] = {
      {"begin", {XCB_INPUT_TOUCH_BEGIN, 11, 7, fixed(10.5), fixed(20)}, 1,
       TouchEvent{(11ull << 32) | 7, {px(10.5f), px(20)}, std::nullopt, TouchPhase::Started}},
      {"update", {XCB_INPUT_TOUCH_UPDATE, 11, 7, fixed(12.25), fixed(21)}, 1,
       TouchEvent{(11ull << 32) | 7, {px(12.25f), px(21)}, std::nullopt, TouchPhase::Moved}},
      {"end", {XCB_INPUT_TOUCH_END, 11, 7, fixed(13), fixed(22)}, 1,
       TouchEvent{(11ull << 32) | 7, {px(13), px(22)}, std::nullopt, TouchPhase::Ended}},
      {"device pixels at scale 2", {XCB_INPUT_TOUCH_BEGIN, 11, 7, fixed(10.5), fixed(301)}, 2,
       TouchEvent{(11ull << 32) | 7, {px(5.25f), px(150.5f)}, std::nullopt, TouchPhase::Started}},
      {"left of and above the window", {XCB_INPUT_TOUCH_UPDATE, 11, 7, fixed(-3.25), fixed(-0.5)}, 1,
       TouchEvent{(11ull << 32) | 7, {px(-3.25f), px(-0.5f)}, std::nullopt, TouchPhase::Moved}},
      {"same touch id of another device", {XCB_INPUT_TOUCH_BEGIN, 12, 7, 0, 0}, 1,
       TouchEvent{(12ull << 32) | 7, {px(0), px(0)}, std::nullopt, TouchPhase::Started}},
      {"motion is no touch", {XCB_INPUT_MOTION, 11, 7, 0, 0}, 1, std::nullopt},
      {"ownership is no touch", {XCB_INPUT_TOUCH_OWNERSHIP, 11, 7, 0, 0}, 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(touch_point(c.fields, c.scale), c.expected) << c.name;
}

TEST(XInputTouch, DecodesOnlyTouchEventsOfTheExtension) {
  std::optional<zoda_linux::touch::Xi2Touch> touch =
      decode_touch_event(touch_bytes(XCB_INPUT_TOUCH_UPDATE, 0x400001, 9, 40.5, 60), kOpcode);
  ASSERT_TRUE(touch);
  EXPECT_EQ(touch->window, 0x400001u);
  EXPECT_EQ(touch->fields.event_type, XCB_INPUT_TOUCH_UPDATE);
  EXPECT_EQ(touch->fields.source_id, 11);
  EXPECT_EQ(touch->fields.detail, 9u);
  EXPECT_EQ(touch->fields.event_x, fixed(40.5));  // the event's own coordinates, not the root's
  EXPECT_EQ(touch->fields.event_y, fixed(60));

  // The event type is a valid touch here, so only the opcode can cause the refusal.
  EXPECT_FALSE(decode_touch_event(touch_bytes(XCB_INPUT_TOUCH_BEGIN, 1, 1, 0, 0, kOpcode + 1), kOpcode))
      << "another extension's generic event";
  EXPECT_FALSE(decode_touch_event(touch_bytes(XCB_INPUT_MOTION, 1, 1, 0, 0), kOpcode)) << "not a touch";
  zoda_linux::x11::EventBytes truncated = touch_bytes(XCB_INPUT_TOUCH_END, 1, 1, 0, 0);
  // Forty bytes end before event_x, though the opcode and event type are still intact.
  truncated.generic.resize(40);
  EXPECT_FALSE(decode_touch_event(truncated, kOpcode)) << "a body shorter than a touch event";
  zoda_linux::x11::EventBytes core = touch_bytes(XCB_INPUT_TOUCH_BEGIN, 1, 1, 0, 0);
  core.bytes[0] = XCB_BUTTON_PRESS;
  core.generic.clear();
  EXPECT_FALSE(decode_touch_event(core, kOpcode)) << "a core event";
}

// A touch screen's begin and end at one spot reach the recogniser as a tap there.
TEST(XInputTouch, BeginAndEndInPlaceAreATap) {
  zoda::TouchGestureRecognizer recognizer;
  std::vector<zoda::RecognizedTouchGesture> gestures;
  int64_t ms = 0;
  for (uint16_t type : {uint16_t(XCB_INPUT_TOUCH_BEGIN), uint16_t(XCB_INPUT_TOUCH_UPDATE), uint16_t(XCB_INPUT_TOUCH_END)}) {
    auto touch = decode_touch_event(touch_bytes(type, 1, 3, 81, 41), kOpcode);
    ASSERT_TRUE(touch);
    std::optional<TouchEvent> point = touch_point(touch->fields, 2);
    ASSERT_TRUE(point);
    // The events arrive at 30, 60 and 90 ms. Gestures from all three are gathered, so an extra one
    // from the update would break the count below.
    for (auto& g : recognizer.handle_event(*point, zoda::Instant{} + zoda::Duration::milliseconds(ms += 30)))
      gestures.push_back(g);
  }
  ASSERT_EQ(gestures.size(), 1u);
  const auto* tap = std::get_if<zoda::TouchTap>(&gestures[0]);
  ASSERT_NE(tap, nullptr);
  // The touch at 81, 41 in device pixels is halved by the scale of 2.
  EXPECT_EQ(tap->down.position, (zoda::Point<zoda::Pixels>{px(40.5f), px(20.5f)}));
  EXPECT_EQ(tap->down.click_count, 1u);
}

}  // namespace zoda_linux_touch_test
