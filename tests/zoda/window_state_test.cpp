// A window's placement as state bytes: what reads back, what is refused, and bounds kept on a
// monitor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoda/platform/window_state.h"

namespace zoda_window_state_test {

namespace window_state = zoda::platform::window_state;
using zoda::Bounds;
using zoda::Pixels;
using zoda::px;

Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(WindowState, APlacementReadsBackAsWritten) {
  for (const window_state::Placement& placement :
       {window_state::Placement{rect(10, 20.5f, 800, 600), "00ff", true},
        window_state::Placement{rect(-30, 0, 1, 1), std::nullopt, false}}) {
    std::vector<uint8_t> written = window_state::encode(placement);
    zoda::Result<window_state::Placement> read = window_state::decode(written);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, placement);
  }
  std::vector<uint8_t> written = window_state::encode({rect(1, 2, 3, 4), "ab", false});
  EXPECT_EQ(std::string(written.begin(), written.end()),
            R"({"bounds":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},"display":"ab","maximized":false})");
}

TEST(WindowState, BytesThatAreNotAPlacementAreRefused) {
  const char* cases[] = {
      "",
      "not json",
      "[1,2]",
      R"({"display":"ab"})",
      R"({"bounds":[0,0,10,10]})",
      R"({"bounds":{"x":0,"y":0,"width":0,"height":10}})",
      R"({"bounds":{"x":0,"y":0,"width":10,"height":-1}})",
      R"({"bounds":{"x":0,"y":0,"width":10}})",
      R"({"bounds":{"x":"0","y":0,"width":10,"height":10}})",
      R"({"bounds":{"x":1e300,"y":0,"width":10,"height":10}})",
      R"({"bounds":{"x":0,"y":0,"width":10,"height":10},"display":7})",
      R"({"bounds":{"x":0,"y":0,"width":10,"height":10},"maximized":"yes"})",
      R"({"bounds":{"x":0,"y":0,"width":10,"height":10,"deeper":[[[[1]]]]}})",
  };
  for (const char* text : cases) EXPECT_FALSE(window_state::decode(bytes(text))) << text;
  zoda::Result<window_state::Placement> minimal =
      window_state::decode(bytes(R"({"bounds":{"x":0,"y":0,"width":10,"height":10}})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->display, std::nullopt);
  EXPECT_FALSE(minimal->maximized);
}

TEST(WindowState, BoundsAreKeptOnTheMonitor) {
  Bounds<Pixels> monitor = rect(0, 0, 1280, 800);
  EXPECT_EQ(window_state::clamp_onto(rect(100, 100, 400, 300), monitor), rect(100, 100, 400, 300));
  EXPECT_EQ(window_state::clamp_onto(rect(5000, 5000, 400, 300), monitor), rect(880, 500, 400, 300));
  EXPECT_EQ(window_state::clamp_onto(rect(-50, -10, 400, 300), monitor), rect(0, 0, 400, 300));
  EXPECT_EQ(window_state::clamp_onto(rect(10, 10, 3000, 2000), monitor), rect(0, 0, 1280, 800));
  EXPECT_EQ(window_state::clamp_onto(rect(0, 0, 100, 100), rect(0, 30, 1280, 770)), rect(0, 30, 100, 100));
}

}  // namespace zoda_window_state_test
