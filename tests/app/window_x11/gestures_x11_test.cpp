// Pointer gestures on a private X server, read back from the screen and the home folder: a pane
// dragged by its grip onto another pane changes places with the keyboard's pane and takes the
// keyboard, with the hand cursors over the grip and while dragging; a float dragged to another
// edge stays there.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/demo_window.h"
#include "tests/zoda_linux/cursor_image.h"
#include "zoda_linux/keyboard.h"

namespace {

using zoda_linux_test::within_seconds;

constexpr uint32_t accent_line = 0x1f62d0;
constexpr int middle_row = 400;

std::vector<int> accent_columns(const zoda_linux_test::DemoScreen& screen) {
  std::vector<int> found;
  for (int x = 0; x < 1200; ++x)
    if (screen.pixel(x, middle_row) == accent_line) found.push_back(x);
  return found;
}

// The pixels of a pane between those columns, from its top down to the middle row, that are
// neither its background nor the accent: the text it shows.
int ink(const zoda_linux_test::DemoScreen& screen, int left, int right, int top) {
  const std::vector<uint32_t> area = screen.pixels(left, top, right - left, middle_row - top);
  return int(std::ranges::count_if(area, [](uint32_t p) { return p != 0xffffffu && p != accent_line; }));
}

// A row of x's typed on the keyboard (a US keymap, as the private server has); the window reads
// them in order, so nothing paces them.
void type_xs(zoda_linux_test::DemoScreen& screen, int count) {
  auto us = zoda_linux::keyboard::Keyboard::from_names("us");
  ASSERT_TRUE(us) << us.error().to_string();
  const std::optional<uint32_t> x = (*us)->keycode_for(XKB_KEY_x);
  ASSERT_TRUE(x);
  for (int i = 0; i < count; ++i) {
    screen.input.key(*x, true);
    screen.input.key(*x, false);
  }
}

// The pointer's way from one point to another in eight steps, as a hand moves it.
int glide_step(int from, int to, int step) { return from + (to - from) * step / 8; }
void glide(zoda_linux_test::DemoScreen& screen, int x0, int y0, int x1, int y1) {
  for (int i = 1; i <= 8; ++i) screen.input.move_to(glide_step(x0, x1, i), glide_step(y0, y1, i));
}

// Gives the keyboard to the demo's window, as a window manager would on a click: the window is
// active then, and shows the cursors its elements ask for.
void activate_window(const zoda_linux_test::DemoScreen& screen) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(screen.peer, xcb_query_tree(screen.peer, screen.root()), nullptr);
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    auto attributes = xcb_get_window_attributes_reply(
        screen.peer, xcb_get_window_attributes(screen.peer, children[i]), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    if (shown) xcb_set_input_focus(screen.peer, XCB_INPUT_FOCUS_POINTER_ROOT, children[i], XCB_CURRENT_TIME);
  }
  free(tree);
  // A round trip: the focus is the window's before any key injected after this reaches it.
  free(xcb_get_input_focus_reply(screen.peer, xcb_get_input_focus(screen.peer), nullptr));
}

struct RedPoint {
  int x = 0, y = 0;
  bool operator==(const RedPoint&) const = default;
};

// The red points of the top right of the pane (between its borders' columns), right to left.
std::vector<RedPoint> red_points(const zoda_linux_test::DemoScreen& screen, const std::vector<int>& pane,
                                 int pane_middle) {
  std::vector<RedPoint> found;
  for (int y = 40; y < 200; y += 2)
    for (int x = pane[1] - 20; x > pane_middle; x -= 2)
      if (auto p = screen.pixel(x, y); p && (*p >> 16) > 150 && ((*p >> 8) & 0xff) < 110 && (*p & 0xff) < 110)
        found.push_back({x, y});
  return found;
}

// Whether a red point shows within 3 px of the point.
bool red_near(const zoda_linux_test::DemoScreen& screen, RedPoint at) {
  return std::ranges::any_of(screen.pixels(at.x - 3, at.y - 3, 7, 7), [](uint32_t p) {
    return (p >> 16) > 150 && ((p >> 8) & 0xff) < 110 && (p & 0xff) < 110;
  });
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GesturesOnX11, APaneDraggedByItsGripOntoAnotherSwapsSides) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("1200x800x24"); !failed.empty()) GTEST_SKIP() << failed;
  window_x11_test::DemoWindow window;
  ASSERT_EQ(window.start(screen, {"tab.new", "pane.split:right"}), "");

  // The new pane on the right has the keyboard: its border is the accent one.
  std::vector<int> focus;
  ASSERT_TRUE(within_seconds(60, [&] {
    focus = accent_columns(screen);
    return focus.size() == 2 && focus[0] > 600;
  })) << focus.size() << " accent columns";
  const int right_pane_left = focus[0];
  const int right_pane_right = focus[1];
  // The left pane's borders, seen from inside it; its grip sits in the middle of its top strip,
  // just under its top border. The strip holds the pane's header line (here why its mod did not
  // load), so the top is where the border's colour is.
  int left_edge = (300 + right_pane_left) / 2, right_edge = left_edge, top = middle_row;
  while (left_edge > 0 && screen.pixel(left_edge - 1, middle_row) == 0xffffffu) --left_edge;
  while (right_edge < 1199 && screen.pixel(right_edge + 1, middle_row) == 0xffffffu) ++right_edge;
  const int left_x = (left_edge + right_edge) / 2;
  const auto border = screen.pixel(left_edge - 1, middle_row);
  while (top > 0 && screen.pixel(left_x, top - 1) != border) --top;
  ASSERT_LT(top, 200);

  // What tells the panes apart: a line typed into the keyboard's pane. The pointer goes over the
  // left pane's terminal first: the keys travel after that move, so once the line shows, the
  // window has drawn with the pointer there and shows the terminal's cursor.
  const int right_inside = right_pane_left + 2, right_end = right_pane_right - 1;
  screen.input.move_to(left_x, middle_row);
  activate_window(screen);
  const int left_before = ink(screen, left_edge, right_edge, top), right_before = ink(screen, right_inside, right_end, top);
  ASSERT_NO_FATAL_FAILURE(type_xs(screen, 30));
  int typed = 0;
  ASSERT_TRUE(within_seconds(60, [&] {
    typed = ink(screen, right_inside, right_end, top) - right_before;
    return typed > 200 && ink(screen, left_edge, right_edge, top) - left_before < typed / 2;
  })) << "the typed line did not show in the keyboard's pane: " << typed;

  const zoda_linux_test::CursorImage over_terminal = zoda_linux_test::cursor_image(screen.peer);
  screen.input.move_to(left_x, top + 8);
  zoda_linux_test::CursorImage over_grip;
  ASSERT_TRUE(within_seconds(60, [&] {
    over_grip = zoda_linux_test::cursor_image(screen.peer);
    return over_grip.width > 0 && !(over_grip == over_terminal);
  })) << "the open hand over the grip";

  // The open hand comes with the frame that has the grip under the pointer: the press lands on
  // it, and the drag layer, always there, sees every move after it.
  screen.input.button(1, true);
  const int drop_x = right_pane_right - (right_pane_right - right_pane_left) / 10;
  glide(screen, left_x, top + 8, drop_x, middle_row);
  // The right half of the target pane is tinted where it would land.
  EXPECT_TRUE(within_seconds(60, [&] {
    auto tint = screen.pixel(drop_x, middle_row + 100);
    return tint && *tint != 0xffffffu && *tint != accent_line;
  })) << "no drop highlight";
  zoda_linux_test::CursorImage dragging;
  EXPECT_TRUE(within_seconds(60, [&] {
    dragging = zoda_linux_test::cursor_image(screen.peer);
    return dragging.width > 0 && !(dragging == over_grip) && !(dragging == over_terminal);
  })) << "the closed hand while dragging";
  screen.input.button(1, false);

  // The dragged pane went to the right of the keyboard's pane, whose typed line now shows on the
  // left; the dragged pane took the keyboard, so the accent border stays on the right.
  int left_ink = 0, right_ink = 0;
  EXPECT_TRUE(within_seconds(60, [&] {
    left_ink = ink(screen, left_edge, right_edge, top);
    right_ink = ink(screen, right_inside, right_end, top);
    return left_ink - right_ink > typed / 2;
  })) << "the typed line is not on the left: " << left_ink << " on the left, " << right_ink << " on the right";
  focus = accent_columns(screen);
  EXPECT_TRUE(focus.size() == 2 && focus[0] > right_edge)
      << focus.size() << " accent columns, the first at " << (focus.empty() ? -1 : focus.front());
}

TEST(GesturesOnX11, AFloatDraggedToAnotherEdgeIsKeptThere) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("1200x800x24"); !failed.empty()) GTEST_SKIP() << failed;
  window_x11_test::DemoWindow window;
  ASSERT_EQ(window.start(screen, {"tab.new"}), "");
  // The pane, and its header saying (in red, from its left) why its mod did not load: the red a
  // float shows is told apart from it below.
  std::vector<int> pane;
  ASSERT_TRUE(within_seconds(60, [&] {
    pane = accent_columns(screen);
    return pane.size() == 2 && !red_points(screen, {pane[0], (pane[0] + pane[1]) / 2 + 20}, pane[0]).empty();
  })) << "no pane with its header";
  const int pane_middle = (pane[0] + pane[1]) / 2;
  const std::vector<RedPoint> red_before = red_points(screen, pane, pane_middle);

  // The shown layout gains a float at the top right of the tab's block; the window reads the
  // file again when it changes.
  const std::string layout_path = window.app_home() + "/layouts/main.json";
  auto layout = support::json::parse(file_text(layout_path));
  ASSERT_TRUE(layout && layout->is_object());
  const std::string text = support::json::to_pretty_string(*layout);
  const std::string tab_block = "\"id\": \"main\",";
  const size_t at = text.find(tab_block);
  ASSERT_NE(at, std::string::npos) << text;
  std::string changed = text;
  changed.insert(at + tab_block.size(),
                 R"( "floating": [{"id": "note", "content": {"mod": "note"}, "edge": "right", "align": "start"}],)");
  std::ofstream(layout_path + ".tmp") << changed;
  ASSERT_EQ(std::rename((layout_path + ".tmp").c_str(), layout_path.c_str()), 0);

  // The float shows why its mod did not load, in red, at the top right of the pane: red where
  // there was none before.
  int float_x = -1, float_y = -1;
  ASSERT_TRUE(within_seconds(60, [&] {
    for (const RedPoint& p : red_points(screen, pane, pane_middle))
      if (std::ranges::find(red_before, p) == red_before.end()) {
        float_x = p.x, float_y = p.y;
        return true;
      }
    return false;
  })) << "no float drawn";

  // Picked up and moved down to the bottom edge, as a hand moves it, all at once: every move
  // after the press is the drag's, also those the window takes before its next frame. The
  // float is drawn under the pointer there, its grabbed point red where nothing was.
  const RedPoint drop{pane_middle, 760};
  ASSERT_FALSE(red_near(screen, drop));
  screen.input.move_to(float_x, float_y);
  screen.input.button(1, true);
  glide(screen, float_x, float_y, drop.x, drop.y);
  EXPECT_TRUE(within_seconds(60, [&] { return red_near(screen, drop); })) << "the float did not follow the pointer";
  screen.input.button(1, false);

  // Its new edge and alignment are kept in the layout's click state.
  const std::string state_path = window.app_home() + "/layouts/.state/main.json";
  std::string state;
  EXPECT_TRUE(within_seconds(60, [&] {
    state = file_text(state_path);
    auto parsed = support::json::parse(state);
    const support::json::Value* floats = parsed ? parsed->find("floats") : nullptr;
    const support::json::Value* note = floats ? floats->find("note") : nullptr;
    return note && note->find("edge") && *note->find("edge") == support::json::Value("bottom");
  })) << state.substr(0, 400);
}

}  // namespace
