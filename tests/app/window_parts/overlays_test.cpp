/*
 * Draws a window's overlays in a headless frame and checks where their boxes land, what a press
 * does to them, and how toasts, the update pill and the core notices stack. A test edits the
 * window's state, draws, and finds the boxes again by their popover fill, so the order of painting
 * tells them apart. Presses act on what was last drawn, which is why a changed list is drawn again
 * before the next press. Sizes measured in one frame are kept in the window's geometry under
 * "overlay:" plus the id, and the next frame uses them.
 */
#include "src/window/overlays_render.h"

#include <gtest/gtest.h>

#include "src/settings/effective.h"
#include "src/window/look.h"
#include "src/window/window.h"
#include "tests/app/window/window_fixture.h"
#include "tests/app/window_parts/scene_fixture.h"

namespace window_parts_test {
namespace {

using mirvo_app::window::color_of;
using mirvo_app::window::Overlay;
using mirvo_app::window::OverlayKind;

const zoda::Hsla slot_color = zoda::color::rgb(0x00ff00).to_hsla();

// A window core with every port faked whose overlays are drawn over a headless window; mod
// slots draw a green box of the content size.
class OverlaysTest : public SceneFixture {
 protected:
  // Lets a second test fixture live as a member: the empty TestBody makes it a concrete class, and
  // the using declarations make its members callable from here. The test framework doesn't run its
  // SetUp and TearDown, so the outer fixture calls them itself.
  struct Core : window_test::WindowFixture {
    void TestBody() override {}
    using WindowFixture::open;
    using WindowFixture::SetUp;
    using WindowFixture::TearDown;
  };
  void SetUp() override {
    core.SetUp();
    window = core.open();
    // Drops any overlay that opening the window left behind, so the counts in the tests start from
    // none.
    window->overlays.clear();
    mirvo_app::settings::install(mirvo_app::settings::Settings{});
  }
  void TearDown() override { core.TearDown(); }

  Overlay overlay(std::string id, OverlayKind kind, float width, float height, bool fit) {
    Overlay o;
    o.id = std::move(id);
    // Built from the stored id, because the parameter has been moved from by now. The same key
    // finds the overlay in geometry and copies.
    o.copy_key = "overlay:" + o.id;
    o.kind = kind;
    o.width = width;
    o.height = height;
    o.fit_content = fit;
    return o;
  }
  void draw_overlays(float width = 1000, float height = 600) {
    draw(
        [this, width, height](zoda::Div& root, Window& w, App& app) {
          // Reads the content size through this each time a slot is built, so a test only has to
          // change the fields and draw again.
          auto slot = [this](const std::string&) {
            zoda::Div content = zoda::div();
            content.style().background = zoda::style::Fill{zoda::Background::from(slot_color)};
            content.style().size = {zoda::Length(px(content_width)), zoda::Length(px(content_height))};
            // Keeps tall content at its full height; otherwise it could shrink to fit and never
            // push against the box's height limit.
            content.style().flex_shrink = 0;
            return zoda::element::into_any(std::move(content));
          };
          auto tree = [](const mirvo_app::layout::Node&) { return zoda::element::into_any(zoda::div()); };
          // Hands the box back as it is, so no focus tracking takes part in these tests.
          auto track = [](zoda::element::Stateful<zoda::Div> box, mirvo_app::window::FocusId, bool) {
            return zoda::element::into_any_element(std::move(box));
          };
          mirvo_app::window::OverlayParts parts{slot, tree, track};
          for (zoda::AnyElement& e : mirvo_app::window::render_overlays(*window, w, app, width, height, parts))
            root.children_list().push_back(std::move(e));
        },
        {px(width), px(height)});
  }
  // The overlay boxes (and the update pill): filled with the popover colour.
  std::vector<SeenQuad> boxes() { return quads_in(color_of("popover")); }

  Core core;
  std::shared_ptr<mirvo_app::window::AppWindow> window;
  float content_width = 200;
  float content_height = 200;
};

TEST_F(OverlaysTest, DialogIs420WideAndAtMost85PercentHigh) {
  window->overlays.push_back(overlay("d1", OverlayKind::Dialog, 420, 0.85f, true));
  draw_overlays();
  std::vector<SeenQuad> box = boxes();
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].width(), 420);
  // 200 px of content plus a 1 px border above and below makes 202. The box is centred: (1000 -
  // 420) / 2 = 290.
  EXPECT_EQ(box[0].height(), 202) << "the content and the 1 px border";
  EXPECT_EQ(box[0].x0, 290);
  EXPECT_EQ(box[0].radius, 8);
  // The backdrop darkens the whole window.
  std::vector<SeenQuad> backdrop = quads_in(zoda::Hsla{0, 0, 0, 0.35f});
  ASSERT_EQ(backdrop.size(), 1u);
  EXPECT_EQ(backdrop[0].width(), 1000);
  EXPECT_EQ(backdrop[0].height(), 600);

  content_height = 2000;
  draw_overlays();
  // Content of 2000 px is cut off at the limit: 0.85 * 600 = 510.
  EXPECT_EQ(boxes()[0].height(), 510);
}

TEST_F(OverlaysTest, HeightOneIsTheWindowAndLargerIsPx) {
  window->overlays.push_back(overlay("d1", OverlayKind::Dialog, 420, 1, false));
  draw_overlays();
  // A height up to 1 is a share of the window, so 1 means all 600 px, while the 1.5 set next is
  // read as pixels.
  EXPECT_EQ(boxes()[0].height(), 600);
  window->overlays[0].height = 1.5f;
  content_height = 0;
  draw_overlays();
  EXPECT_LT(boxes()[0].height(), 3) << "1.5 px, held open by the borders";
  // A negative size draws as none instead of reaching the layout.
  window->overlays[0].width = -50;
  window->overlays[0].height = -2000;
  draw_overlays();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_LE(boxes()[0].width(), 2);
  EXPECT_LE(boxes()[0].height(), 2);
}

TEST_F(OverlaysTest, PopupsArePlacedAndKeptInside) {
  Overlay top = overlay("p1", OverlayKind::Popup, 640, 0.85f, true);
  top.top = true;
  top.offset = 40;
  window->overlays.push_back(top);
  draw_overlays(1200, 800);
  ASSERT_EQ(boxes().size(), 1u);
  // A top popup is centred across, (1200 - 640) / 2 = 280, and its offset is the distance from the
  // upper edge.
  EXPECT_EQ(boxes()[0].x0, 280);
  EXPECT_EQ(boxes()[0].y0, 40);

  struct Case {
    mirvo_app::window::Point at;
    float x, y;
  };
  // An anchored popup starts at its point but stays 8 px inside the window. With a 300 x 202 box
  // the furthest corner is 1200 - 300 - 8 = 892 and 800 - 202 - 8 = 590; (2, 3) is pushed in to
  // (8, 8).
  const Case cases[] = {{{2, 3}, 8, 8}, {{100, 120}, 100, 120}, {{1100, 700}, 892, 590}};
  for (const Case& c : cases) {
    Overlay at = overlay("p2", OverlayKind::Popup, 300, 0.85f, true);
    at.anchor = c.at;
    window->overlays = {at};
    draw_overlays(1200, 800);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].x0, c.x) << c.at.x;
    EXPECT_EQ(boxes()[0].y0, c.y) << c.at.y;
  }
}

TEST_F(OverlaysTest, PressesOnBackdropsClose) {
  Overlay modal = overlay("m1", OverlayKind::Dialog, 420, 0.85f, true);
  modal.modal = true;
  window->overlays.push_back(modal);
  draw_overlays();
  mouse_down(10, 10);
  // A modal dialog stays open when its backdrop is pressed; the plain dialog below closes on the
  // same press.
  EXPECT_EQ(window->overlays.size(), 1u);

  window->overlays = {overlay("d1", OverlayKind::Dialog, 420, 0.85f, true)};
  draw_overlays();
  mouse_down(500, 300);  // inside the box
  EXPECT_EQ(window->overlays.size(), 1u);
  mouse_down(10, 10);
  EXPECT_TRUE(window->overlays.empty());

  for (auto button : {zoda::platform::MouseButton::Left, zoda::platform::MouseButton::Right}) {
    Overlay popup = overlay("p1", OverlayKind::Popup, 300, 0.85f, true);
    popup.anchor = {100, 100};
    window->overlays = {popup};
    draw_overlays();
    // The popup covers x from 100 to 400, so this press lands outside it; either button must close
    // it.
    mouse_down(800, 500, button);
    EXPECT_TRUE(window->overlays.empty());
  }
}

TEST_F(OverlaysTest, ToastsStackAboveThePill) {
  window->overlays.push_back(overlay("t1", OverlayKind::Toast, 340, 72, false));
  window->overlays.push_back(overlay("t2", OverlayKind::Toast, 340, 72, false));
  content_height = 10;
  draw_overlays();
  std::vector<SeenQuad> box = boxes();
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].y1, 600 - 16);
  // The first toast's bottom is 16 px above the window's edge. The next adds 72 px of toast and an
  // 8 px gap: 16 + 80 = 96.
  EXPECT_EQ(box[1].y1, 600 - 96);
  EXPECT_EQ(box[0].x1, 1000 - 16);
  EXPECT_EQ(box[0].width(), 340);

  window->update_notice = "An update is ready";
  draw_overlays();
  box = boxes();
  ASSERT_EQ(box.size(), 3u) << "two toasts and the pill";
  // The pill takes the corner and lifts the toasts by its 34 px and an 8 px gap: 16 + 42 = 58, and
  // the second ends at 58 + 80 = 138.
  EXPECT_EQ(box[0].y1, 600 - 58);
  EXPECT_EQ(box[1].y1, 600 - 138);
  // The pill, last, round at the bottom right.
  EXPECT_EQ(box[2].y1, 600 - 16);
  EXPECT_EQ(box[2].x1, 1000 - 16);
  EXPECT_EQ(box[2].height(), 34);
}

TEST_F(OverlaysTest, PillComesBackWhenItsKeyChanges) {
  EXPECT_FALSE(mirvo_app::window::update_pill(*window));
  window->notes_changed = true;
  std::optional<mirvo_app::window::UpdatePill> pill = mirvo_app::window::update_pill(*window);
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->message, "Updated to 0.1.13");
  EXPECT_EQ(pill->key, "Updated to 0.1.13");
  // Dismissal remembers the key, not a flag, so only a pill with this same key stays away.
  window->dismissed_update = pill->key;
  EXPECT_FALSE(mirvo_app::window::update_pill(*window));
  // A ready update wins over the changed notes, which are still set, and its new key differs from
  // the dismissed one, so the pill is back.
  window->ports.hooks.app_update_ready = [] { return std::optional<std::string>("0.2.0"); };
  pill = mirvo_app::window::update_pill(*window);
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->key, "app:0.2.0");
  EXPECT_EQ(pill->ready, "0.2.0");
}

TEST_F(OverlaysTest, WindowOverlayShowsOnceMeasuredCentredAndKeptInside) {
  content_width = 198;
  content_height = 98;
  // An empty first draw opens the headless window, which redraw needs; each redraw afterwards is
  // exactly one frame.
  draw_overlays();
  window->overlays.push_back(overlay("w1", OverlayKind::Window, 0, 0, true));
  redraw();
  // The first frame lays the content out only to learn its size, painting it with zero alpha so
  // that it isn't seen in the wrong place.
  for (const SeenQuad& q : quads_in(slot_color)) EXPECT_EQ(q.background.solid.a, 0) << "hidden until measured";
  ASSERT_TRUE(window->geometry.contains("overlay:w1"));
  EXPECT_EQ(window->geometry["overlay:w1"].width, 200);
  EXPECT_EQ(window->geometry["overlay:w1"].height, 100);

  redraw();
  std::vector<SeenQuad> box = boxes();
  ASSERT_EQ(box.size(), 1u);
  // The measured 200 x 100 box (content plus borders) is centred in 1000 x 600: (1000 - 200) / 2 =
  // 400 and (600 - 100) / 2 = 250.
  EXPECT_EQ(box[0].x0, 400);
  EXPECT_EQ(box[0].y0, 250);
  ASSERT_FALSE(quads_in(slot_color).empty());

  struct Case {
    mirvo_app::window::Point place;
    float x, y;
  };
  // At least 48 px stay within reach: x runs from 48 - 200 = -152 to 1000 - 48 = 952, y from 0 to
  // 600 - 48 = 552. The top never goes above the window.
  const Case cases[] = {{{5000, 100}, 952, 100}, {{-1000, -30}, -152, 0}, {{10, 9000}, 10, 552}};
  for (const Case& c : cases) {
    window->overlays[0].place = c.place;
    redraw();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].x0, c.x) << c.place.x;
    EXPECT_EQ(boxes()[0].y0, c.y) << c.place.y;
  }
}

TEST_F(OverlaysTest, WindowsLieUnderDialogsAndRiseWhenPressed) {
  Overlay first = overlay("w1", OverlayKind::Window, 300, 200, false);
  first.place = mirvo_app::window::Point{100, 100};
  Overlay second = overlay("w2", OverlayKind::Window, 300, 200, false);
  second.place = mirvo_app::window::Point{500, 100};
  // The toast sits between the two windows in the list, so painting in plain list order would put
  // it under the second one.
  window->overlays = {first, overlay("d1", OverlayKind::Toast, 340, 72, false), second};
  window->geometry["overlay:w1"] = {100, 100, 300, 200};
  window->geometry["overlay:w2"] = {500, 100, 300, 200};
  draw_overlays();
  std::vector<SeenQuad> box = boxes();
  ASSERT_EQ(box.size(), 3u);
  EXPECT_EQ(box[0].x0, 100);
  EXPECT_EQ(box[1].x0, 500);
  EXPECT_EQ(box[2].width(), 340) << "the toast above both windows";

  mouse_down(150, 150);
  // The press falls inside w1 only. Raising a window means moving it to the end of the list, and
  // the press point is kept along with its id.
  EXPECT_EQ(window->overlays.back().id, "w1");
  EXPECT_EQ(window->window_press.id, "w1");
  EXPECT_EQ(window->window_press.press, (mirvo_app::window::Point{150, 150}));
}

TEST_F(OverlaysTest, FailedCoreUpdateShowsANoticeAboveTheToasts) {
  window->ports.hooks.core_update = [] {
    mirvo_app::window::Hooks::CoreUpdate update;
    update.failed = "the download broke off";
    return update;
  };
  window->overlays.push_back(overlay("t1", OverlayKind::Toast, 340, 72, false));
  content_height = 10;
  draw_overlays();
  bool notice = false;
  // The notice ends 96 px up: the 16 px margin, the 72 px toast and an 8 px gap. Every box is
  // tried, so the order of painting doesn't matter here.
  for (const SeenQuad& q : boxes()) notice |= q.y1 == 600 - 96 && q.x1 == 1000 - 16;
  EXPECT_TRUE(notice);
  EXPECT_EQ(boxes().size(), 2u);
}

// A stopped core is told once: by its notice while a mod shows it, else by the window's own line
// in its place.
TEST_F(OverlaysTest, AStoppedCoreIsToldByOneNotice) {
  window->core_ended["p1"] = "t1";
  window->core_stopped_line = "mirvo-core stopped: 1 terminal ended with it (w / 1) \u00b7 Start new terminals";
  window->core_stopped_notice = "t1";
  window->overlays.push_back(overlay("t1", OverlayKind::Toast, 340, 72, false));
  mirvo_app::window::Copy shown;
  shown.view = 7;
  // A copy with a view stands for a mod that is showing the notice; that alone keeps the window's
  // own line away.
  window->copies["overlay:t1"] = shown;
  content_height = 10;
  draw_overlays();
  EXPECT_EQ(boxes().size(), 1u) << "the notice only";

  window->copies.erase("overlay:t1");  // its mod did not load
  draw_overlays();
  // The toast is still in the list and still draws its box, so the line comes as a second one.
  EXPECT_EQ(boxes().size(), 2u) << "the line stands in for it";
  window->overlays.clear();  // closed
  draw_overlays();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].y1, 600 - 16) << "the line alone, where the first toast would be";
}

// A bar along the window's bottom right (the main layout's status line) stays readable: toasts
// start above it.
TEST_F(OverlaysTest, ToastsStartAboveTheStatusLine) {
  window->layout = *mirvo_app::layout::Node::parse(
      R"({"id": "root", "type": "column", "children": [{"id": "body", "type": "block", "content": {"tab": "active"}},
           {"id": "status", "type": "block", "content": {"mod": "workspace-status"}, "size": {"px": 28}}]})");
  // Stands in for a drawn layout: 572 px of body and 28 px of status line fill the 600 px window.
  // The toast then ends at 600 - 28 - 16 = 556.
  window->geometry["body"] = {0, 0, 1000, 572};
  window->geometry["status"] = {0, 572, 1000, 28};
  window->overlays.push_back(overlay("t1", OverlayKind::Toast, 340, 72, false));
  content_height = 10;
  draw_overlays();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].y1, 600 - 28 - 16);
}

}  // namespace
}  // namespace window_parts_test
