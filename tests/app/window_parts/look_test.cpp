/*
 * Turns layout nodes into styled boxes and checks the resulting colours, lengths, fills and
 * shadows. Most tests build a Node, hand it to apply_look while a frame is being built, and read
 * the style back without painting the box. The last one puts the box into the root and looks at
 * the painted quads instead. Colours and zoom come from the installed settings, which outlive a
 * single call, so each test holds a ZoomedSettings for as long as it draws.
 */
#include "src/window/look.h"

#include <gtest/gtest.h>

#include "src/settings/effective.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "tests/app/window_parts/scene_fixture.h"

namespace window_parts_test {
namespace {

using mirvo_app::layout::Background;
using mirvo_app::layout::FocusLook;
using mirvo_app::layout::Kind;
using mirvo_app::layout::Line;
using mirvo_app::layout::Node;
using mirvo_app::layout::Padding;
using mirvo_app::window::apply_look;
using mirvo_app::window::color_of;

// Copies the settings' colour field by field into the framework's type, so that it compares
// directly with what color_of returns.
zoda::Hsla palette(std::string_view name) {
  mirvo_app::settings::Hsla c = mirvo_app::settings::color(name);
  return {c.h, c.s, c.l, c.a};
}

// Installs the default settings at that zoom, and the defaults again afterwards.
struct ZoomedSettings {
  explicit ZoomedSettings(float zoom) {
    mirvo_app::settings::Settings s;
    s.zoom = zoom;
    mirvo_app::settings::install(s);
  }
  // Puts back the defaults, not whatever was installed before. Two overlapping instances therefore
  // still end at the defaults, in whichever order they go.
  ~ZoomedSettings() { mirvo_app::settings::install(mirvo_app::settings::Settings{}); }
};

TEST(ColorRule, HexThenPaletteThenFallback) {
  ZoomedSettings settings(1);
  const zoda::Hsla fallback = palette("no-such-colour");
  EXPECT_EQ(color_of("accent"), palette("accent"));
  // Without this the check above would also pass if "accent" were missing from the palette, since
  // both sides would then be the fallback.
  EXPECT_NE(color_of("accent"), fallback);
  EXPECT_EQ(color_of("##2a6cbd"), color_of("#2a6cbd"));
  EXPECT_EQ(color_of(" #2a6cbd "), zoda::color::rgb(0x2a6cbd).to_hsla());
  const zoda::Hsla translucent = color_of("#2a6cbd80");
  // Eight digits carry the alpha last: 0x80 is 128, so alpha is 128/255, about 0.5. The other
  // digits must give the same hue, saturation and lightness as the six-digit form.
  EXPECT_FLOAT_EQ(translucent.a, 128.0f / 255.0f);
  EXPECT_EQ((zoda::Hsla{translucent.h, translucent.s, translucent.l, 1}), color_of("#2a6cbd"));
  // Three digits are no hex colour: looked up as a name, they give the fallback.
  for (const char* unknown : {"#abc", "nonsense", "", "#2a6cbz"}) EXPECT_EQ(color_of(unknown), fallback) << unknown;
}

// The two borders differ in both width and colour, so a test can tell which one was applied. The
// focus look has no background of its own.
Node looked_node() {
  Node n("box", Kind::row());
  n.border = Line{1, "border"};
  n.focus = FocusLook{Line{2, "accent"}, std::nullopt};
  return n;
}

class LookTest : public SceneFixture {
 protected:
  // The style `apply_look` gives a box, and its children.
  zoda::StyleRefinement looked(const Node& node, bool focused, size_t* children = nullptr) {
    // Filled from inside the builder, which runs during draw. The box never joins the root, so
    // only its style and child count are looked at.
    zoda::StyleRefinement style;
    draw([&](zoda::Div&, Window&, App&) {
      zoda::Div box = apply_look(zoda::div(), node, focused);
      style = box.style();
      if (children) *children = box.children_list().size();
    });
    return style;
  }
};

TEST_F(LookTest, FocusBorderAndBackgroundReplaceTheNodesOwn) {
  ZoomedSettings settings(1);
  Node node = looked_node();
  zoda::StyleRefinement plain = looked(node, false);
  EXPECT_EQ(plain.border_widths.top, zoda::AbsoluteLength(px(1)));
  EXPECT_EQ(plain.border_color, palette("border"));
  zoda::StyleRefinement focused = looked(node, true);
  EXPECT_EQ(focused.border_widths.left, zoda::AbsoluteLength(px(2)));
  EXPECT_EQ(focused.border_color, palette("accent"));

  // A focus look without a border keeps the node's own; its background replaces the node's.
  node.focus = FocusLook{std::nullopt, "surface"};
  node.background = Background{Background::Color{"#101010"}};
  focused = looked(node, true);
  EXPECT_EQ(focused.border_widths.bottom, zoda::AbsoluteLength(px(1)));
  EXPECT_EQ(focused.background->background.solid, palette("surface"));
  EXPECT_EQ(looked(node, false).background->background.solid, zoda::color::rgb(0x101010).to_hsla());

  // With no focus look there is nothing to replace: being focused must leave the optional fields
  // unset rather than set them to zero.
  Node bare("bare", Kind::row());
  zoda::StyleRefinement none = looked(bare, true);
  EXPECT_FALSE(none.background);
  EXPECT_FALSE(none.border_widths.top);
  EXPECT_FALSE(none.box_shadow);
}

TEST_F(LookTest, LengthsScaleWithZoom) {
  // At zoom 1.5 the vertical padding 6 becomes 9, the horizontal 10 becomes 15, and the radius 8
  // becomes 12. Padding::axes takes the vertical value first.
  ZoomedSettings settings(1.5f);
  Node node("box", Kind::row());
  node.padding = Padding::axes(6, 10);
  node.radius = 8;
  zoda::StyleRefinement s = looked(node, false);
  EXPECT_EQ(s.padding.top, zoda::DefiniteLength(px(9)));
  EXPECT_EQ(s.padding.bottom, zoda::DefiniteLength(px(9)));
  EXPECT_EQ(s.padding.left, zoda::DefiniteLength(px(15)));
  EXPECT_EQ(s.padding.right, zoda::DefiniteLength(px(15)));
  EXPECT_EQ(s.corner_radii.top_left, zoda::AbsoluteLength(px(12)));
  EXPECT_EQ(s.corner_radii.bottom_right, zoda::AbsoluteLength(px(12)));
  node.padding = Padding::all(4);
  EXPECT_EQ(looked(node, false).padding.left, zoda::DefiniteLength(px(6)));

  // Installed over the 1.5 that is still in scope; the next look must use the new zoom: 10 * 1.2 =
  // 12.
  ZoomedSettings closer(1.2f);
  node.radius = 10;
  EXPECT_EQ(looked(node, false).corner_radii.top_right, zoda::AbsoluteLength(px(12)));
}

TEST_F(LookTest, GradientsImagesAndShadows) {
  ZoomedSettings settings(1);
  Node node("box", Kind::row());
  node.background = Background{Background::Gradient{"#2a6cbd", "#0b2a57", 165}};
  zoda::Background fill = looked(node, false).background->background;
  EXPECT_EQ(fill.tag, zoda::color::BackgroundTag::LinearGradient);
  EXPECT_EQ(fill.color_space, zoda::color::ColorSpace::Srgb);
  // The angle reaches the fill unchanged, and the two colours become the stops at 0 and 1.
  EXPECT_EQ(fill.gradient_angle_or_pattern_height, 165);
  EXPECT_EQ(fill.colors[0], (zoda::color::LinearColorStop{color_of("#2a6cbd"), 0}));
  EXPECT_EQ(fill.colors[1], (zoda::color::LinearColorStop{color_of("#0b2a57"), 1}));

  // A picture is a child under later ones, never a fill.
  node.background = Background{Background::Image{"backgrounds/sky.jpg", mirvo_app::layout::Fit::Cover}};
  size_t children = 0;
  EXPECT_FALSE(looked(node, false, &children).background);
  EXPECT_EQ(children, 1u);

  std::vector<zoda::style::BoxShadow> presets[3];
  const char* names[] = {"sm", "md", "lg"};
  for (int i = 0; i < 3; ++i) {
    node.shadow = names[i];
    std::optional<std::vector<zoda::style::BoxShadow>> shadow = looked(node, false).box_shadow;
    ASSERT_TRUE(shadow) << names[i];
    presets[i] = *shadow;
  }
  EXPECT_NE(presets[0], presets[1]);
  EXPECT_NE(presets[1], presets[2]);
  // Preset names match exactly: another case, a prefix, a longer word or an empty name gives no
  // shadow at all.
  for (const char* other : {"xl", "SM", "s", "lgg", ""}) {
    node.shadow = other;
    EXPECT_FALSE(looked(node, false).box_shadow) << other;
  }
}

// A background picture covers the box under its content; a missing file draws nothing.
TEST_F(LookTest, MissingPictureDrawsNothing) {
  ZoomedSettings settings(1);
  mirvo_test::RestoreEnv env{"MIRVO_APP_HOME"};
  mirvo_app::test_support::TempDir home("look-home");
  ::setenv("MIRVO_APP_HOME", home.path().c_str(), 1);
  Node node("box", Kind::row());
  node.background = Background{Background::Image{"backgrounds/none.png", mirvo_app::layout::Fit::Contain}};
  draw([&](zoda::Div& root, Window&, App&) {
    zoda::Div box = apply_look(zoda::div(), node, false);
    // A definite size gives the box an area, so any fill or placeholder would show up as a quad.
    box.style().size = {zoda::Length(px(200)), zoda::Length(px(100))};
    std::move(root).child(std::move(box));
  });
  // Pending work gets to finish before a second frame is drawn, so the check also covers what is
  // painted after the load has failed.
  t.run_until_parked();
  redraw();
  EXPECT_TRUE(quads().empty());
}

}  // namespace
}  // namespace window_parts_test
