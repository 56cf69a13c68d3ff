// Icons, pictures and vector paths as the walk builds them: ids, the colour an icon is painted
// in, the path's recorded commands, and what their nodes warn about.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/shell/path.h"
#include "tests/shell/description_window.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/img.h"
#include "zoda/elements/svg.h"

namespace materialize_media_test {

namespace spec = rizi_vivuz::spec;
using rizi_vivuz::value::Bridged;
using shell_test::DescriptionWindow;

// The materializer's warnings (the framework's loaders log their own failures).
struct Sink {
  static inline std::vector<std::string> lines;
  Sink() {
    lines.clear();
    support::log::set_filter(support::log::Filter::parse("off,rizi_vivuz::materialize=warn"));
    support::log::set_sink([](void*, support::log::Level, std::string_view line) { lines.emplace_back(line); },
                           nullptr);
  }
  ~Sink() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
};

// Two pictures without ids never share one; a named one keeps its name. Neither warns.
TEST(MaterializeMedia, ImagesTakeTheirIdOrOneOfTheirOwn) {
  Sink sink;
  DescriptionWindow w;
  w.root = w.node();
  for (const char* source : {"pictures/a.png", "https://example.com/b.png", "pictures//a.png"}) {
    spec::NodeId picture = w.arena.push(spec::Component::Image(source));
    w.param(picture, "w", Bridged::number(10));
    if (source[0] == 'p' && source[9] == '/') w.behavior(picture, "id", {Bridged::string("avatar")});
    w.child(w.root, picture);  // a placed node is frozen
  }
  std::vector<std::optional<zoda::ElementId>> ids;
  w.inspect = [&](zoda::AnyElement& e) {
    for (zoda::AnyElement& child : e.downcast<zoda::Div>().children_list()) ids.push_back(child.downcast<zoda::element::Stateful<zoda::Img>>().id());
  };
  w.draw();
  ASSERT_EQ(ids.size(), 3u);
  ASSERT_TRUE(ids[0] && ids[1] && ids[2]);
  EXPECT_NE(*ids[0], *ids[1]);
  EXPECT_EQ(*ids[2], zoda::ElementId(zoda::SharedString("avatar")));
  EXPECT_TRUE(Sink::lines.empty());
}

// An icon is painted in the colour in force for its node; focus methods on it are named.
TEST(MaterializeMedia, AnIconTakesTheColourInForceAndNamesUnhonouredFocus) {
  Sink sink;
  DescriptionWindow w;
  w.root = w.node();
  w.param(w.root, "text_color", Bridged::string("#ff0000"));
  spec::NodeId icon = w.arena.push(spec::Component::Svg("icons/close.svg"));
  w.param(icon, "size", Bridged::number(16));
  w.behavior(icon, "tab_index", {Bridged::number(1)});
  w.child(w.root, icon);
  std::optional<zoda::Hsla> color;
  w.inspect = [&](zoda::AnyElement& e) {
    color = e.downcast<zoda::Div>().children_list()[0].downcast<zoda::Svg>().style().text.color;
  };
  w.draw();
  EXPECT_EQ(color, zoda::color::rgb(0xff0000).to_hsla());
  ASSERT_EQ(Sink::lines.size(), 1u);
  EXPECT_NE(Sink::lines[0].find("svg"), std::string::npos) << Sink::lines[0];
}

// A path node's operations are its drawing commands, in order, with the payload's paint.
TEST(MaterializeMedia, APathDrawsItsRecordedCommands) {
  Sink sink;
  DescriptionWindow w;
  spec::PathSpec payload{.fill = false, .stroke_width = 3, .paint = {spec::BackgroundKind{spec::BackgroundKind::Solid{"#00ff00"}}}};
  w.root = w.arena.push(spec::Component::path(payload));
  w.behavior(w.root, "move_to", {Bridged::number(0), Bridged::number(0)});
  w.behavior(w.root, "line_to", {Bridged::string("100%"), Bridged::string("100%")});
  std::optional<float> stroke;
  bool outlined = false;
  w.inspect = [&](zoda::AnyElement& e) {
    auto& path = e.downcast<rizi_vivuz::path::NativePath>();
    stroke = path.stroke_width().value;
    outlined = path.outline({{zoda::px(0), zoda::px(0)}, {zoda::px(10), zoda::px(10)}}, 1).has_value();
  };
  w.draw();
  EXPECT_EQ(stroke, 3.0f);
  EXPECT_TRUE(outlined);
  EXPECT_TRUE(Sink::lines.empty());
}

}  // namespace materialize_media_test
