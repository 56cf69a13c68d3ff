/*
 * Checks how pane frames, pane headers and divider strips are painted, and how pointer input on
 * dividers and on a window move changes the window's state. The drawing tests build elements with
 * frame_pane or separator, draw them headless and pick the painted quads out by colour to compare
 * edges, widths and radii. The others call pane_frame, grip_pressed, pointer_moved and
 * pointer_released directly on an AppWindow whose ports are fakes. Zoom comes from the installed
 * settings, which outlive a drawing, so a test that installs a zoom puts the defaults back at its
 * end.
 */
#include "src/window/frames.h"

#include <gtest/gtest.h>

#include "src/settings/effective.h"
#include "src/window/look.h"
#include "src/window/window.h"
#include "tests/app/window/window_fixture.h"
#include "tests/app/window_parts/scene_fixture.h"

namespace window_parts_test {
namespace {

using mirvo_app::layout::Content;
using mirvo_app::layout::Header;
using mirvo_app::layout::Kind;
using mirvo_app::layout::Line;
using mirvo_app::layout::Node;
using mirvo_app::layout::PaneFrame;
using mirvo_app::layout::Size;
using mirvo_app::window::color_of;

// Quads are told apart by colour, so these must differ from each other and from the line and
// background colours the tests give their frames.
const zoda::Hsla content_color = zoda::color::rgb(0x00ff00).to_hsla();
const zoda::Hsla header_color = zoda::color::rgb(0x0000ff).to_hsla();
const zoda::Hsla left_color = zoda::color::rgb(0x123456).to_hsla();

// Growing by 1 at full width makes the box take the space its parent leaves, so its painted edges
// show where the frame or strip beside it ends.
zoda::Div filled(zoda::Hsla color) {
  zoda::Div d = zoda::div();
  d.style().background = zoda::style::Fill{zoda::Background::from(color)};
  d.style().flex_grow = 1;
  d.style().size.width = zoda::Length::fraction(1);
  return d;
}

// Expects the layout's first child to be a block with Context content; std::get throws otherwise.
// The reference points into the layout and dies when the layout is replaced.
const Content::Context& tab_of(const mirvo_app::window::AppWindow& w) {
  return std::get<Content::Context>(w.layout.children()[0].kind.content.value);
}

// The terminal address is "t1" whatever the id, so blocks made here differ by pane id alone.
Node pane_block(std::string id) { return Node(std::move(id), Kind::block(Content{Content::Terminal{"t1"}})); }

// A window core with every port faked, drawn into a headless framework window.
class FramesTest : public SceneFixture {
 protected:
  // FramesTest already has SceneFixture as its base, so the window fixture is held as a member.
  // That needs an empty TestBody, which is pure virtual in gtest, and using declarations that make
  // the protected members callable from outside.
  struct Core : window_test::WindowFixture {
    void TestBody() override {}
    using WindowFixture::open;
    using WindowFixture::read;
    using WindowFixture::SetUp;
    using WindowFixture::TearDown;
    using WindowFixture::ui;
  };
  // The core's SetUp comes before open, because it points MIRVO_APP_HOME at the private folder and
  // writes the icons there. The default settings go in last, so drawing starts from them whatever
  // opening the window installed.
  void SetUp() override {
    core.SetUp();
    window = core.open();
    mirvo_app::settings::install(mirvo_app::settings::Settings{});
  }
  // Also installs default settings, so a test that leaves early through a failed ASSERT does not
  // hand its zoom to the next one.
  void TearDown() override { core.TearDown(); }

  // Border and focus line differ in both width and colour, so a test can tell which of them was
  // drawn.
  PaneFrame frame() {
    PaneFrame f;
    f.border = Line{1, "#333333"};
    f.focus = Line{2, "#ff0000"};
    f.radius = 10;
    f.header = Header{};
    return f;
  }
  // The pane framed over the whole window.
  void draw_framed(const PaneFrame& f, bool focused) {
    // The builder holds its own copy of the frame, as a test may redraw after this function has
    // returned. The elements are moved into the pane, so they are made inside the builder.
    draw([f, focused](zoda::Div& root, Window&, App&) {
      std::move(root).child(mirvo_app::window::frame_pane(pane_block("p1"), f, focused,
                                                                  zoda::element::into_any(filled(content_color)),
                                                                  zoda::element::into_any(filled(header_color))));
    });
  }
  // A row: a 400 px child, the divider strip after it, then a child taking the rest.
  void draw_row(const Node& container, float gap) {
    // Without growing or shrinking, the left child keeps exactly 400 px, so the strip starts at x
    // 400 and the right child's x0 gives the strip's end.
    draw([this, container, gap](zoda::Div& root, Window&, App&) {
      zoda::Div left = filled(left_color);
      left.style().size.width = zoda::Length(px(400));
      left.style().flex_grow = 0;
      left.style().flex_shrink = 0;
      std::move(root)
          .child(std::move(left))
          .child(mirvo_app::window::separator(*window, container, false, 0, gap))
          .child(filled(content_color));
    });
  }

  // Declared before the window and so destroyed after it: the window's play hook holds a plain
  // pointer to this fixture.
  Core core;
  std::shared_ptr<mirvo_app::window::AppWindow> window;
};

TEST_F(FramesTest, FrameInEffectNeedsTwoPanesOrLone) {
  Content::Context tab{"active", frame()};
  // The frame belongs to the Context block in the layout, while the number of panes comes from the
  // active tab in the model. The test varies the two separately.
  window->layout = Node("root", Kind::row({Node("main", Kind::block(Content{tab}))}));
  window->model = {};
  EXPECT_EQ(mirvo_app::window::pane_frame(*window), nullptr) << "no active tab";

  mirvo_app::model::Space space;
  space.id = "sp1";
  space.tabs.push_back(mirvo_app::model::Tab::with_terminal("tb1", "one", "p1", "t1"));
  window->model.spaces.push_back(space);
  window->model.active = "sp1";
  EXPECT_EQ(mirvo_app::window::pane_frame(*window), nullptr) << "a lone pane";
  window->model.spaces[0].tabs[0].root.children().push_back(pane_block("p2"));
  // Compares addresses: the result must be the frame stored in the layout, not an equal copy.
  EXPECT_EQ(mirvo_app::window::pane_frame(*window), &*tab_of(*window).pane);
  window->model.spaces[0].tabs[0].root.children().pop_back();
  // With p2 gone the tab is back to one pane, which had no frame above; the lone flag alone now
  // brings it back.
  std::get<Content::Context>(window->layout.children()[0].kind.content.value).pane->lone = true;
  EXPECT_EQ(mirvo_app::window::pane_frame(*window), &*tab_of(*window).pane);
}

TEST_F(FramesTest, FocusedPaneShowsTheFocusLineElseTheBorder) {
  PaneFrame f = frame();
  draw_framed(f, true);
  std::vector<SeenQuad> focused = bordered_in(color_of("#ff0000"));
  ASSERT_FALSE(focused.empty());
  for (const SeenQuad& q : focused) {
    EXPECT_EQ(q.border, 2);
    EXPECT_EQ(q.radius, 10);
    EXPECT_EQ(q.x1, 1000);
  }

  draw_framed(f, false);
  EXPECT_TRUE(bordered_in(color_of("#ff0000")).empty());
  EXPECT_FALSE(bordered_in(color_of("#333333")).empty());
  // Without a focus line a focused pane falls back to the border, at the border's own width of 1.
  f.focus.reset();
  draw_framed(f, true);
  ASSERT_FALSE(bordered_in(color_of("#333333")).empty());
  for (const SeenQuad& q : bordered_in(color_of("#333333"))) EXPECT_EQ(q.border, 1);
  // With neither line set, no quad in the whole scene may have a border.
  f.border.reset();
  draw_framed(f, true);
  for (const SeenQuad& q : quads()) EXPECT_EQ(q.border, 0) << q;
}

// A pane whose content is opaque all over hides the frame's background inside the border: the
// background is shaded only around it, the ring under the border included, at any zoom. Content
// that is not opaque, a header, or the pane seen through an element opacity keep it whole.
TEST_F(FramesTest, OpaqueContentLeavesTheFrameBackgroundOnlyAroundIt) {
  const zoda::Hsla frame_color = color_of("#ff8800");
  PaneFrame plain;
  plain.background = mirvo_app::layout::Background{mirvo_app::layout::Background::Color{"#ff8800"}};
  plain.border = Line{1, "#333333"};
  plain.radius = 10;
  struct Case {
    const char* name;
    bool opaque;
    float zoom;
    float opacity;
    bool header;
    bool whole;  // the background shaded under the content too
  };
  // The first two cases meet all the conditions for cutting the background. The other three each
  // break one: the opaque flag, the opacity, the missing header. Zoom 1.25 turns the 1 px border
  // into 1.25 px and the radius 10 into 12.5.
  const Case cases[] = {
      {"opaque content", true, 1, 1, false, false},
      {"opaque content, a border 1.25 px wide", true, 1.25f, 1, false, false},
      {"content that may not cover", false, 1, 1, false, true},
      {"pane seen through", true, 1, 0.5f, false, true},
      {"with a header", true, 1, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed anew for each case, so the 1.25 of the second does not carry over into the third.
    mirvo_app::settings::Settings zoomed;
    zoomed.zoom = c.zoom;
    mirvo_app::settings::install(zoomed);
    PaneFrame f = plain;
    if (c.header) f.header = Header{};
    draw([&](zoda::Div& root, Window&, App&) {
      zoda::Div seen = zoda::div();
      // The opacity sits on a parent element and is not passed to frame_pane, which is still told
      // that the content is opaque.
      seen.style().opacity = c.opacity;
      seen.style().flex_grow = 1;
      seen.style().display = zoda::style::Display::Flex;
      std::move(seen).child(mirvo_app::window::frame_pane(
          pane_block("p1"), f, false, zoda::element::into_any(filled(content_color)),
          c.header ? std::optional(zoda::element::into_any(filled(header_color))) : std::nullopt, c.opaque));
      std::move(root).child(std::move(seen));
    });
    // The frame's fill, at whatever opacity the pane is seen.
    std::vector<SeenQuad> painted;
    for (const SeenQuad& q : quads()) {
      const zoda::Hsla fill = q.background.solid;
      // Alpha is left out of the comparison because the see-through case changes it. Border 0
      // leaves out quads that draw a line.
      if (q.border == 0 && fill.h == frame_color.h && fill.s == frame_color.s && fill.l == frame_color.l)
        painted.push_back(q);
    }
    ASSERT_FALSE(painted.empty());
    for (const SeenQuad& q : painted) {
      // Each piece is the frame's own quad, only clipped.
      EXPECT_EQ(q.x0, 0) << q;
      EXPECT_EQ(q.x1, 1000) << q;
      EXPECT_EQ(q.y1, 600) << q;
      EXPECT_FLOAT_EQ(q.radius, 10 * c.zoom) << q;
    }
    // The background may be painted in several clipped pieces, so a point counts as shaded when at
    // least one piece covers it.
    const auto shaded = [&](float x, float y) {
      for (const SeenQuad& q : painted)
        if (q.shades(x, y)) return true;
      return false;
    };
    // The ring under the border and the corners; a border wider than a pixel also half covers
    // the pixels next to it.
    for (auto [x, y] : {std::pair{0.5f, 300.5f}, {999.5f, 300.5f}, {500.5f, 0.5f}, {500.5f, 599.5f}, {0.5f, 0.5f},
                        {999.5f, 599.5f}})
      EXPECT_TRUE(shaded(x, y)) << x << "," << y;
    // At 1.25 px the left border spans x 0 to 1.25 and reaches into the second pixel, whose centre
    // is 1.5. The background has to be there as well, to show through the part the border leaves
    // open.
    if (c.zoom > 1) {
      EXPECT_TRUE(shaded(1.5f, 300.5f));
      EXPECT_TRUE(shaded(998.5f, 300.5f));
      EXPECT_TRUE(shaded(500.5f, 598.5f));
    }
    // 2.5 is the centre of the first pixel wholly inside a 1.25 px border, so the same points
    // serve both zooms.
    EXPECT_EQ(shaded(500.5f, 300.5f), c.whole);
    EXPECT_EQ(shaded(2.5f, 300.5f), c.whole);
    EXPECT_EQ(shaded(997.5f, 597.5f), c.whole);
  }
  mirvo_app::settings::install(mirvo_app::settings::Settings{});
}

TEST_F(FramesTest, HeaderHeightAndPosition) {
  PaneFrame f = frame();
  f.focus.reset();
  draw_framed(f, false);
  ASSERT_EQ(quads_in(header_color).size(), 1u);
  SeenQuad header = quads_in(header_color)[0];
  // The 1 px border pushes the header down to y 1; at its default height of 30 it ends at 31,
  // where the content starts.
  EXPECT_EQ(header.y0, 1);
  EXPECT_EQ(header.height(), 30);
  EXPECT_EQ(quads_in(content_color)[0].y0, 31);

  f.header->position = "bottom";
  draw_framed(f, false);
  header = quads_in(header_color)[0];
  // The scene is 600 high and the border takes the last pixel, so the header runs from 569 to 599
  // and the content ends at 569.
  EXPECT_EQ(header.y1, 599);
  EXPECT_EQ(quads_in(content_color)[0].y0, 1);
  EXPECT_EQ(quads_in(content_color)[0].y1, 569);

  mirvo_app::settings::Settings zoomed;
  // The header height scales with zoom: 30 × 1.2 = 36, compared as floats since 1.2 has no exact
  // binary value.
  zoomed.zoom = 1.2f;
  mirvo_app::settings::install(zoomed);
  draw_framed(f, false);
  EXPECT_FLOAT_EQ(quads_in(header_color)[0].height(), 36);
  mirvo_app::settings::install(mirvo_app::settings::Settings{});
}

TEST_F(FramesTest, HoverHeaderFloatsOverTheBottomUntilThePointerEnters) {
  PaneFrame f = frame();
  f.header->position = "bottom";
  f.header->reveal = "hover";
  draw_framed(f, false);
  // The body takes the whole pane; the header is transparent.
  EXPECT_EQ(quads_in(content_color)[0].y1, 599);
  // Passes both when the hidden header is painted with alpha 0 and when it is not painted at all.
  for (const SeenQuad& q : quads_in(header_color)) EXPECT_EQ(q.background.solid.a, 0) << q;
  // The pointer goes to the middle of the pane, far from the header's place at the bottom:
  // entering the pane is enough. The change shows in the next drawing, hence the redraw.
  mouse_move(500, 300);
  redraw();
  std::vector<SeenQuad> shown = quads_in(header_color);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].y0, 569);
  EXPECT_EQ(shown[0].y1, 599);
}

TEST_F(FramesTest, DividerStripLineAndGrip) {
  Node row("split", Kind::row({pane_block("a"), pane_block("b")}));
  row.divider = Line{1, "#ff0000"};
  // The strip is gap plus line, 8 + 1 = 9 px, from 400 to 409. The line sits in its middle with 4
  // px on each side, from 404 to 405.
  draw_row(row, 8);
  std::vector<SeenQuad> line = quads_in(color_of("#ff0000"));
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].x0, 404);
  EXPECT_EQ(line[0].x1, 405);
  EXPECT_EQ(line[0].height(), 600);
  EXPECT_EQ(quads_in(content_color)[0].x0, 409);
  // The grip is as wide as the strip: a press on its last pixel grabs the divider.
  mouse_down(408.5f, 300);
  ASSERT_TRUE(window->divider_drag);
  EXPECT_EQ(window->divider_drag->container, "split");
  EXPECT_EQ(window->divider_drag->index, 0u);
  EXPECT_FALSE(window->divider_drag->vertical);
  // Ends the drag, or the check after the next press would still see this one.
  mirvo_app::window::pointer_released(*window);
  mouse_down(409.5f, 300);
  EXPECT_FALSE(window->divider_drag);
}

TEST_F(FramesTest, ThinStripStillHasAGripOverhangingBothSides) {
  Node row("split", Kind::row({pane_block("a"), pane_block("b")}));
  // With no line and no gap the strip has no width, so the right child starts at 400. The grip
  // still reaches about 3 px to each side: 397.5 and 402.5 grab it, 396.5 and 403.5 miss.
  draw_row(row, 0);
  EXPECT_EQ(quads_in(content_color)[0].x0, 400);
  for (float x : {397.5f, 402.5f}) {
    mouse_down(x, 300);
    EXPECT_TRUE(window->divider_drag) << x;
    mirvo_app::window::pointer_released(*window);
  }
  for (float x : {396.5f, 403.5f}) {
    mouse_down(x, 300);
    EXPECT_FALSE(window->divider_drag) << x;
  }
  // A container that is not resizable has no grip, even for a press right on the boundary.
  row.resizable = false;
  draw_row(row, 0);
  mouse_down(400, 300);
  EXPECT_FALSE(window->divider_drag);
}

TEST_F(FramesTest, ShippedLayoutCutsTheDividerBesideTheWindowButtons) {
  Node root = mirvo_app::window::default_layout("main");
  // The width is set twice: on the layout node handed to separator, and on the drawn box, which
  // puts the strip at x 44.
  root.children()[0].size = Size::px(44);
  draw([&](zoda::Div& box, Window&, App&) {
    zoda::Div sidebar = zoda::div();
    sidebar.style().size.width = zoda::Length(px(44));
    std::move(box).child(std::move(sidebar)).child(mirvo_app::window::separator(*window, root, false, 0, 0));
  });
  const zoda::Hsla line_color = color_of(root.divider->color);
  std::vector<SeenQuad> line = quads_in(line_color);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].x0, 44);
  EXPECT_EQ(line[0].y0, 42);
  EXPECT_EQ(line[0].y1, 600);
  // Above it the strip shows the sidebar's colour.
  const auto* sidebar_fill = std::get_if<mirvo_app::layout::Background::Color>(&root.children()[0].background->value);
  ASSERT_NE(sidebar_fill, nullptr);
  bool strip = false;
  // The sidebar's colour fills the strip over the full 600 px and the line starts at 42, so that
  // colour shows in the top 42 px. Other quads may share the colour, so one with these edges is
  // searched for.
  for (const SeenQuad& q : quads_in(color_of(sidebar_fill->color))) strip |= q.x0 == 44 && q.y0 == 0 && q.y1 == 600;
  EXPECT_TRUE(strip);

  // At its usual width the sidebar's divider runs the full height.
  root.children()[0].size = Size::px(268);
  draw([&](zoda::Div& box, Window&, App&) {
    zoda::Div sidebar = zoda::div();
    sidebar.style().size.width = zoda::Length(px(268));
    std::move(box).child(std::move(sidebar)).child(mirvo_app::window::separator(*window, root, false, 0, 0));
  });
  line = quads_in(line_color);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].y0, 0);
}

TEST_F(FramesTest, DividerDragSavesTheLayoutOnceAtTheEnd) {
  // Nothing is drawn here, so the rectangles a drag measures against are set by hand: the sidebar
  // up to 268, a 1 px divider, then the work area up to 1000.
  window->geometry["sidebar"] = mirvo_app::window::Rect{0, 0, 268, 600};
  window->geometry["work"] = mirvo_app::window::Rect{269, 0, 731, 600};
  // Empty if the file does not exist yet; the comparison during the drag holds in either case.
  const std::optional<std::string> before = core.read("layouts/.state/main.json");
  ASSERT_TRUE(mirvo_app::window::grip_pressed(*window, "root", 0, false));
  const int redraws = core.ui->redraws;
  EXPECT_FALSE(mirvo_app::window::pointer_moved(*window, {300, 10}, true));
  EXPECT_FALSE(mirvo_app::window::pointer_moved(*window, {320, 10}, true));
  // The sidebar starts at x 0, so a pointer at 320 makes it 320 px wide.
  EXPECT_EQ(window->layout.find("sidebar")->size, Size::px(320));
  EXPECT_GT(core.ui->redraws, redraws);
  EXPECT_EQ(core.read("layouts/.state/main.json"), before) << "nothing written while dragging";
  // The button went up outside the window: the next move without it ends the drag.
  EXPECT_FALSE(mirvo_app::window::pointer_moved(*window, {330, 10}, false));
  EXPECT_FALSE(window->divider_drag);
  // The move that ends the drag does not resize: the width stays 320 although the pointer is at
  // 330.
  EXPECT_EQ(window->layout.find("sidebar")->size, Size::px(320));
  std::optional<std::string> after = core.read("layouts/.state/main.json");
  ASSERT_TRUE(after);
  EXPECT_NE(after->find("320"), std::string::npos);
}

TEST_F(FramesTest, WindowMoveStartsPastFourPixels) {
  window->window_move = mirvo_app::window::Point{100, 100};
  // Four pixels off on both axes is about 5.7 px in a straight line, yet nothing starts: each axis
  // is measured by itself and must exceed 4. The next move, 5 px down, starts the window move and
  // clears the pending point.
  EXPECT_FALSE(mirvo_app::window::pointer_moved(*window, {104, 96}, true));
  EXPECT_TRUE(mirvo_app::window::pointer_moved(*window, {100, 105}, true));
  EXPECT_FALSE(window->window_move);
  window->window_move = mirvo_app::window::Point{100, 100};
  // With the button up, even 100 px of travel starts nothing and the pending point is dropped.
  EXPECT_FALSE(mirvo_app::window::pointer_moved(*window, {200, 100}, false));
  EXPECT_FALSE(window->window_move);
  window->window_move = mirvo_app::window::Point{100, 100};
  mirvo_app::window::pointer_released(*window);
  EXPECT_FALSE(window->window_move);
}

}  // namespace
}  // namespace window_parts_test
