// Pointer gestures on mirvo-app itself, read back through its control socket: a pane dragged by
// its grip onto the left of another goes before it in `ls`; a float dragged to another edge is
// reported there by `status`; a keyed mod window moved by the pointer opens at the same place
// after a restart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace json = support::json;
using zoda_linux_test::within_seconds;

struct ScreenPoint {
  int x = 0, y = 0;
};

class AppGesturesOnX11 : public window_x11_test::AppOnX11 {
 protected:
  // The window's top-left on the screen.
  ScreenPoint window_origin() const {
    const std::string text = geometry(window_);
    ScreenPoint at{-1, -1};
    if (size_t p = text.find("Position: "); p != std::string::npos)
      std::sscanf(text.c_str() + p, "Position: %d,%d", &at.x, &at.y);
    return at;
  }
  void open_window() {
    ASSERT_NO_FATAL_FAILURE(start_and_answer());
    window_ = window_of("mirvo-e2e");
    ASSERT_FALSE(window_.empty()) << "no main window";
    ASSERT_TRUE(within_seconds(60, [&] { return window_origin().x >= 0; })) << geometry(window_);
    origin_ = window_origin();
  }
  static bool is_red(uint32_t p) { return (p >> 16) > 150 && ((p >> 8) & 0xff) < 110 && (p & 0xff) < 110; }
  // Whether some pixel of the screen's rectangle is other than white, or red when asked.
  bool shows(int x, int y, int width, int height, bool red = false) const {
    return std::ranges::any_of(screen_.pixels(x, y, width, height),
                               [&](uint32_t p) { return red ? is_red(p) : p != 0xffffffu; });
  }
  // Which points of the screen around a point (every other one, 600 by 300, kept on the 1400 by
  // 900 screen) are red.
  std::vector<bool> red_around(ScreenPoint at) const {
    std::vector<bool> red;
    const std::vector<uint32_t> area =
        screen_.pixels(std::clamp(at.x - 300, 0, 800), std::clamp(at.y - 150, 0, 600), 600, 300);
    for (size_t i = 0; i < area.size(); i += 2) red.push_back(is_red(area[i]));
    return red;
  }
  // Whether the red around a point moved since `before`: red came where there was none and went
  // from where there was.
  bool red_moved(ScreenPoint at, const std::vector<bool>& before) const {
    const std::vector<bool> now = red_around(at);
    if (now.size() != before.size()) return false;
    int came = 0, went = 0;
    for (size_t i = 0; i < now.size(); ++i) {
      came += now[i] && !before[i];
      went += before[i] && !now[i];
    }
    return came >= 10 && went >= 10;
  }
  // The pointer's way from one point to another in steps, as a hand moves it, the button held,
  // all at once: every move after the press is the drag's, also those the window takes before
  // its next frame. The press waits until `ready` says what is under the pointer is drawn; the
  // release waits until the test `watch` makes before the press says the window was drawn with
  // what it holds moved.
  template <class Ready, class Watch>
  void drag(ScreenPoint from, ScreenPoint to, Ready ready, Watch watch) {
    screen_.input.move_to(from.x, from.y);
    EXPECT_TRUE(within_seconds(60, ready)) << "nothing to hold at " << from.x << "," << from.y;
    auto follows = watch();
    screen_.input.button(1, true);
    for (int i = 1; i <= 12; ++i)
      screen_.input.move_to(from.x + (to.x - from.x) * i / 12, from.y + (to.y - from.y) * i / 12);
    EXPECT_TRUE(within_seconds(60, follows))
        << "what was held at " << from.x << "," << from.y << " did not follow the pointer";
    screen_.input.button(1, false);
  }
  std::vector<std::string> pane_order() const {
    std::vector<std::string> out;
    const json::Value listed = reply({"ls"});
    const json::Value* spaces = listed.find("spaces");
    if (!spaces || !spaces->as_array() || spaces->as_array()->empty()) return out;
    const json::Value* tabs = spaces->as_array()->front().find("tabs");
    if (!tabs || !tabs->as_array() || tabs->as_array()->empty()) return out;
    for (const json::Value& t : *tabs->as_array()->front().find("terminals")->as_array())
      out.push_back(*t.find("pane")->as_string());
    return out;
  }

  std::string window_;
  ScreenPoint origin_;
};

TEST_F(AppGesturesOnX11, APaneDraggedByItsGripOntoTheLeftOfAnotherGoesBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(open_window());
  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));
  ASSERT_TRUE(reply({"do", "pane.split", "--direction", "right"}).find("terminal"));
  std::vector<std::string> before;
  ASSERT_TRUE(within_seconds(60, [&] { return (before = pane_order()).size() == 2; })) << json::to_string(reply({"ls"}));

  // The two panes' borders across the middle of the window: left and right of each.
  const int row = origin_.y + 400;
  std::vector<int> borders;
  ASSERT_TRUE(within_seconds(60, [&] {
    const std::vector<uint32_t> line = screen_.pixels(origin_.x, row, 1280, 1);
    borders.clear();
    for (int x = 2; x + 2 < int(line.size()); ++x)
      if (line[size_t(x)] != 0xffffffu) borders.push_back(origin_.x + x);
    return borders.size() == 4 && borders[2] - borders[1] < 20;
  })) << borders.size() << " border columns";
  // The right pane's grip sits in the middle of its top strip, just under its top border.
  const int right_middle = (borders[2] + borders[3]) / 2;
  const uint32_t border = *screen_.pixel(borders[3], row);
  int top = row;
  while (top > origin_.y && screen_.pixel(right_middle, top - 1) != border) --top;
  ASSERT_GT(top, origin_.y) << "no top border above the right pane";

  // Dropped on the left fifth of the left pane: the right one goes before it, in the same tab.
  // The grip takes the press once it is drawn, and the layer that follows a pane's drag is
  // always there: every move is seen.
  const int left_width = borders[1] - borders[0];
  drag({right_middle, top + 6}, {borders[0] + left_width / 8, row},
       [&] { return shows(right_middle - 15, top + 2, 30, 8); }, [] { return [] { return true; }; });
  std::vector<std::string> after;
  EXPECT_TRUE(within_seconds(60, [&] {
    after = pane_order();
    return after == std::vector<std::string>{before[1], before[0]};
  })) << (after.empty() ? "no panes" : after.front()) << " first; was " << before[0];
}

TEST_F(AppGesturesOnX11, AFloatDraggedToAnotherEdgeIsReportedThere) {
  // The layout's terminal block carries a float at its top right, whose mod shows why it did not
  // load (there is no mod runtime), which is enough to hold and move.
  const std::string layout_path = home() + "/layouts/panes.json";
  std::string layout = window_x11_test::app_file_text(layout_path);
  const std::string block = R"("id": "main",)";
  const size_t at = layout.find(block);
  ASSERT_NE(at, std::string::npos) << layout;
  layout.insert(at + block.size(),
                R"( "floating": [{"id": "note", "content": {"mod": "note"}, "edge": "right", "align": "start"}],)");
  std::ofstream(layout_path) << layout;
  // A layout whose mods are missing is not shown at start; the folder is enough without the runtime.
  std::filesystem::create_directories(home() + "/mods/note");
  ASSERT_NO_FATAL_FAILURE(open_window());
  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));

  json::Value note;
  ASSERT_TRUE(within_seconds(60, [&] {
    const json::Value status = reply({"status"});
    const json::Value* floats = status.find("floats");
    const json::Value* found = floats ? floats->find("note") : nullptr;
    if (found) note = *found;
    return found && found->find("bounds");
  })) << json::to_string(note);
  EXPECT_EQ(*note.find("edge"), json::Value("right"));
  const json::Value::Array& bounds = *note.find("bounds")->as_array();
  const ScreenPoint middle{origin_.x + int(*bounds[0].as_f64() + *bounds[2].as_f64() / 2),
                           origin_.y + int(*bounds[1].as_f64() + *bounds[3].as_f64() / 2)};

  auto float_note = [&]() -> std::optional<json::Value> {
    const json::Value status = reply({"status"});
    const json::Value* floats = status.find("floats");
    const json::Value* found = floats ? floats->find("note") : nullptr;
    return found ? std::optional(*found) : std::nullopt;
  };
  drag(middle, {origin_.x + 640, origin_.y + 800}, [] { return true; }, [&] {
    return [&] {
      std::optional<json::Value> now = float_note();
      return now && now->find("dragging") && *now->find("dragging") == json::Value(true);
    };
  });
  EXPECT_TRUE(within_seconds(60, [&] {
    const json::Value status = reply({"status"});
    const json::Value* floats = status.find("floats");
    const json::Value* found = floats ? floats->find("note") : nullptr;
    if (found) note = *found;
    return found && *found->find("edge") == json::Value("bottom") && *found->find("dragging") == json::Value(false);
  })) << json::to_string(note);
}

TEST_F(AppGesturesOnX11, AMovedKeyedWindowOpensAtItsPlaceAfterARestart) {
  // The feedback window (keyed "feedback") opens in the middle of the window. A copy of its screen
  // in the home's mods/ (which a shipped screen of the same name gives way to) that cannot load
  // shows why in red, which is easy to hold and to follow.
  std::filesystem::create_directories(home() + "/mods/frame-feedback");
  std::ofstream(home() + "/mods/frame-feedback/main.js") << "throw new Error(\"held for the test\");\n";
  ASSERT_NO_FATAL_FAILURE(open_window());
  const std::string windows_path = home() + "/windows.json";
  auto place = [&]() -> std::optional<ScreenPoint> {
    auto file = json::parse(window_x11_test::app_file_text(windows_path));
    const json::Value* places = file ? file->find("places") : nullptr;
    const json::Value* xy = places ? places->find("feedback") : nullptr;
    if (!xy || !xy->as_array() || xy->as_array()->size() != 2) return std::nullopt;
    return ScreenPoint{int(*(*xy->as_array())[0].as_f64()), int(*(*xy->as_array())[1].as_f64())};
  };
  auto open_feedback = [&] {
    ASSERT_TRUE(app({"do", "app.feedback"}).exit.success());
    ASSERT_TRUE(within_seconds(60, [&] {
      const json::Value status = reply({"status"});
      const json::Value* overlays = status.find("overlays");
      return overlays && overlays->size() == 1;
    }));
  };
  // Its load error, in red, across the middle of the window.
  auto drawn_at = [&](ScreenPoint at) {
    return [this, at] { return shows(at.x, at.y - 60, 300, 120, true); };
  };
  // The window follows the pointer once its red moved from where it was drawn at the press.
  auto moved_from = [this](ScreenPoint at) {
    return [this, at] { return [this, at, before = red_around(at)] { return red_moved(at, before); }; };
  };
  ASSERT_NO_FATAL_FAILURE(open_feedback());
  const ScreenPoint first{origin_.x + 640, origin_.y + 410};
  drag(first, {origin_.x + 440, origin_.y + 260}, drawn_at({origin_.x + 300, origin_.y + 410}), moved_from(first));
  std::optional<ScreenPoint> moved;
  ASSERT_TRUE(within_seconds(60, [&] { return (moved = place()).has_value(); }))
      << window_x11_test::app_file_text(windows_path) << json::to_string(reply({"status"}));

  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  ASSERT_EQ(exit_within(30), 0);
  ASSERT_NO_FATAL_FAILURE(open_window());
  ASSERT_NO_FATAL_FAILURE(open_feedback());
  // Held just inside its remembered top-left and moved on: had it opened in the middle again,
  // the press would miss it and the place would stay.
  const ScreenPoint grab{origin_.x + moved->x + 30, origin_.y + moved->y + 20};
  drag(grab, {grab.x + 120, grab.y + 90}, drawn_at({grab.x - 30, grab.y + 30}), moved_from(grab));
  std::optional<ScreenPoint> again;
  EXPECT_TRUE(within_seconds(60, [&] {
    again = place();
    return again && again->x == moved->x + 120 && again->y == moved->y + 90;
  })) << window_x11_test::app_file_text(windows_path);
}

}  // namespace
