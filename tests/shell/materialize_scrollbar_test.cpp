// Scrollbars paired with their scroll areas by name: the order of description, the warnings and
// when they are written, distinct bars over one source, collisions with lazy lists, and the trial.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/base/scrollbar/scrollbar.h"
#include "kit/shell/materialize/components/scrollbar.h"
#include "kit/shell/materialize/thread_state.h"
#include "tests/shell/description_window.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/elements/uniform_list.h"

namespace materialize_scrollbar_test {

namespace mz = rizi_vivuz::materialize;
namespace sb = rizi_vivuz::materialize::components::scrollbar;
namespace spec = rizi_vivuz::spec;
namespace qjs = rizi_vivuz::engine::quickjs;
using rizi_vivuz::value::Bridged;
using shell_test::DescriptionWindow;
using StatefulDiv = zoda::element::Stateful<zoda::Div>;

// Draws pages of scroll areas and scrollbars sharing the name "w", then checks which handle a bar
// moves and which warnings are logged. Page adds nodes to a description and, at each draw, takes
// the handles out of the built elements; drives then tells whether a bar and an area move
// together. Sink gathers log lines in static storage, so one has to be in place before the first
// draw, and two at once would mix their lines. Tests draw several frames because both the pairing
// and the warnings depend on what earlier frames described.
struct Sink {
  // Static because the log callback is a lambda without captures and has no other way to reach the
  // lines. The constructor empties it, so lines from an earlier Sink are not counted.
  static inline std::vector<std::string> lines;
  Sink() {
    lines.clear();
    support::log::set_filter(support::log::Filter::parse("warn"));
    support::log::set_sink([](void*, support::log::Level, std::string_view line) { lines.emplace_back(line); },
                           nullptr);
  }
  // Takes the callback off and puts the default filter back, since both are global to the process
  // and would otherwise carry over into the next test.
  ~Sink() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  // Counts lines that contain the text, not occurrences: a line holding it twice still adds 1.
  static size_t count(std::string_view text) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }
};

constexpr std::string_view DRIVES_NOTHING = "Scrollbar(\"w\") drives nothing: no element with id(\"w\") is scrolling";

// A page of scroll areas and bars in description order, each named "w" unless told otherwise.
struct Page {
  DescriptionWindow w;
  enum class Child { Area, PaintedArea, Bar };
  // Runs parallel to the root's children. draw() uses the same index in both lists to choose a
  // downcast, so a node attached to w.root without an entry here would shift the entries after it.
  std::vector<Child> children;  // the root's, in order

  Page() { w.root = w.node(spec::Kind::VFlex); }
  // Describes a 100 px high area around 1000 px of content, which leaves 900 px to scroll. A
  // painted area asks for its own scrollbar through a different behavior and is recorded as a
  // separate kind of child.
  spec::NodeId area(bool painted = false) {
    spec::NodeId a = w.node();
    w.behavior(a, "id", {Bridged::string("w")});
    w.behavior(a, painted ? "overflow_y_scrollbar" : "overflow_y_scroll");
    w.param(a, "h", Bridged::number(100));
    spec::NodeId tall = w.node();
    w.param(tall, "h", Bridged::number(1000));
    w.child(a, tall);
    w.child(w.root, a);
    children.push_back(painted ? Child::PaintedArea : Child::Area);
    return a;
  }
  // A null axis leaves the behavior out altogether, which is how the default axis is tested. The
  // callback `more` runs before the bar is attached to the root, so it can still add states and
  // children to the bare node.
  spec::NodeId bar(const char* axis = "vertical", const std::function<void(spec::NodeId)>& more = {}) {
    spec::NodeId b = w.arena.push(spec::Component::Scrollbar("w"));
    if (axis) w.behavior(b, "axis", {Bridged::string(axis)});
    if (more) more(b);
    w.child(w.root, b);
    children.push_back(Child::Bar);
    return b;
  }
  // The root's children as built in the last draw: scroll areas' handles and bars' sources.
  struct Built {
    std::vector<zoda::ScrollHandle> areas;
    std::vector<dedo_rive::SharedScrollbarHandle> bars;
    std::vector<std::string> bar_ids;
  };
  // Draws one frame and returns the handles found in it. Painted areas contribute nothing, so an
  // index into areas or bars is not an index into children.
  Built draw() {
    Built built;
    // Installed anew on each call because it writes into this call's local result. Tests that draw
    // through w directly set their own hook or do without one.
    w.inspect = [&](zoda::AnyElement& e) {
      auto& elements = e.downcast<zoda::Div>().children_list();
      for (size_t i = 0; i < elements.size() && i < children.size(); ++i) {
        zoda::AnyElement& child = elements[i];
        if (children[i] == Child::PaintedArea) continue;
        if (children[i] == Child::Area) {
          const auto& tracked = child.downcast<StatefulDiv>().interactivity().tracked_scroll_handle;
          // An area without a tracked handle is left out here, and tests that depend on it check
          // the size of areas before indexing.
          if (tracked) built.areas.push_back(*tracked);
        } else {
          // The bar is the last child of its wrapper, after ordinary children described on the
          // node, so back() finds it whatever comes before it.
          auto& bar = child.downcast<zoda::Div>().children_list().back().downcast<dedo_rive::Scrollbar>();
          built.bars.push_back(bar.handle());
          built.bar_ids.push_back(bar.id()->debug_string());
        }
      }
    };
    w.draw();
    return built;
  }
};

// Whether the bar's source moves the area: the same handle under two names.
bool drives(const dedo_rive::SharedScrollbarHandle& bar, const zoda::ScrollHandle& area) {
  // Sets the offset through the bar and reads it through the area, so a match means shared state.
  // The area must not already stand at -7, or unrelated handles would match too. The old offset is
  // put back so that the next check starts from the same place.
  const zoda::Point<zoda::Pixels> before = area.offset();
  bar->set_offset({zoda::px(0), zoda::px(-7)});
  const bool moved = area.offset().y == zoda::px(-7);
  area.set_offset(before);
  return moved;
}

// With the area first, its handle is already published when the bar is built, and they pair in the
// first frame. With the bar first, nothing is published under the name yet, so the first frame
// must not pair and the later ones must.
TEST(SharedScroll, ABarDrivesTheAreaOfItsNameFromTheRenderAfterTheAreaWasFirstDescribed) {
  for (bool bar_first : {false, true}) {
    Sink sink;
    Page page;
    if (bar_first) page.bar();
    page.area();
    if (!bar_first) page.bar();
    Page::Built first = page.draw();
    ASSERT_EQ(first.areas.size(), 1u);
    ASSERT_EQ(first.bars.size(), 1u);
    EXPECT_EQ(drives(first.bars[0], first.areas[0]), !bar_first) << bar_first;
    for (int i = 0; i < 2; ++i) {
      Page::Built later = page.draw();
      EXPECT_TRUE(drives(later.bars[0], later.areas[0])) << bar_first;
      // The area keeps its handle, and so its offset, from frame to frame.
      EXPECT_TRUE(drives(later.bars[0], first.areas[0])) << bar_first;
    }
    // Holds for the bar-first order as well: a single unpaired frame is not worth a warning.
    EXPECT_TRUE(sink.lines.empty()) << bar_first << ": " << (sink.lines.empty() ? "" : sink.lines[0]);
  }
}

TEST(SharedScroll, ABarWithoutASizedAreaWarnsOnItsSecondRenderOnly) {
  for (bool painted_area : {false, true}) {
    Sink sink;
    Page page;
    // A painted bar shares nothing, so a separate bar of its name is left unclaimed.
    if (painted_area) page.area(true);
    page.bar();
    // The first frame must stay silent, because a bar described before its area looks just the
    // same at this point. The second draw brings the warning, and the third shows that it is not
    // repeated.
    page.draw();
    EXPECT_EQ(Sink::count(DRIVES_NOTHING), 0u) << painted_area;
    page.draw();
    page.draw();
    EXPECT_EQ(Sink::count(DRIVES_NOTHING), 1u) << painted_area;
    // Counting the lines in total rules out other warnings beside the expected one.
    EXPECT_EQ(sink.lines.size(), 1u) << painted_area;
  }
}

TEST(SharedScroll, BarsOfOneNameOnDifferentAxesHaveTheirOwnIdsAndOneSource) {
  Sink sink;
  Page page;
  page.area();
  page.bar(nullptr);
  page.bar("horizontal");
  page.bar("vertical");
  // The handles of this first frame are dropped; the checks look at the second one.
  page.draw();
  Page::Built built = page.draw();
  ASSERT_EQ(built.bars.size(), 3u);
  for (const auto& bar : built.bars) EXPECT_TRUE(drives(bar, built.areas[0]));
  EXPECT_NE(built.bar_ids[0], built.bar_ids[1]);
  EXPECT_NE(built.bar_ids[1], built.bar_ids[2]);
  // The bar described without an axis gets "both" in its id.
  EXPECT_NE(built.bar_ids[0].find("both"), std::string::npos) << built.bar_ids[0];
  EXPECT_NE(built.bar_ids[1].find("horizontal"), std::string::npos) << built.bar_ids[1];
  EXPECT_NE(built.bar_ids[2].find("vertical"), std::string::npos) << built.bar_ids[2];
  EXPECT_TRUE(sink.lines.empty()) << (sink.lines.empty() ? "" : sink.lines[0]);
}

// A lazy list published under the area's name: the collision is said once, and the source
// described last wins.
TEST(SharedScroll, AScrollAreaNamedLikeALazyListWarnsOnceAndTheLastDescribedWins) {
  for (bool list_last : {false, true}) {
    Sink sink;
    Page page;
    page.area();
    zoda::element::uniform_list_element::UniformListScrollHandle list;
    std::optional<sb::SharedScroll::Source> source;
    // Replaces the page's usual drawing so that the list can be published before or after the
    // area. The area publishes while its node is materialized, so the position of the publish call
    // around that line decides which source is described last.
    page.w.build = [&](zoda::Window& window, zoda::App& app) {
      const mz::Drawing drawing{page.w.rt, nullptr, page.w.arena, std::nullopt};
      // The scope is made again in each frame, but the record it is given belongs to the window
      // and lasts across the three draws.
      mz::ReportScope reporting(page.w.reported);
      if (!list_last) sb::publish(zoda::ElementId("w"), sb::SharedScroll::uniform_list(list), window, app);
      zoda::AnyElement e = mz::materialize_node(mz::RenderContext{drawing, page.w.root, zoda::color::black(), window, app});
      if (list_last) sb::publish(zoda::ElementId("w"), sb::SharedScroll::uniform_list(list), window, app);
      // Read after both sources have had their turn, so it shows the one that won this frame.
      source = sb::shared_scroll_position(zoda::ElementId("w"), window, app).read(app).source();
      return e;
    };
    // The collision happens again in each of the three frames, yet the count below must stay at 1.
    for (int i = 0; i < 3; ++i) page.w.draw();
    EXPECT_EQ(source, list_last ? sb::SharedScroll::Source::UniformList : sb::SharedScroll::Source::ScrollArea);
    EXPECT_EQ(Sink::count("Name(\"w\") names both a scroll area and a lazy list; each keeps scrolling, but a "
                          "Scrollbar of that name drives whichever was described last"),
              1u)
        << list_last << ": " << (sink.lines.empty() ? "" : sink.lines[0]);
    EXPECT_EQ(sink.lines.size(), 1u);
  }
}

TEST(SharedScroll, StateStylesOnABarAreSaidOnceAndItKeepsItsChildren) {
  Sink sink;
  Page page;
  page.area();
  page.bar("vertical", [&](spec::NodeId bar) {
    // The hover node holds the style and is handed over as a state, not as a child. The plain node
    // attached afterwards is the bar's one ordinary child.
    spec::NodeId hover = page.w.node();
    page.w.param(hover, "bg", Bridged::string("#ff0000"));
    page.w.state(bar, "hover", hover);
    page.w.child(bar, page.w.node());
  });
  size_t children = 0;
  for (int i = 0; i < 2; ++i) {
    page.w.inspect = [&](zoda::AnyElement& e) {
      // The bar was described after the area, so its wrapper is the root's last child.
      children = e.downcast<zoda::Div>().children_list().back().downcast<zoda::Div>().children_list().size();
    };
    page.w.draw();
  }
  // One ordinary child plus the bar itself.
  EXPECT_EQ(children, 2u);
  EXPECT_EQ(Sink::count("state styles on a Scrollbar are ignored"), 1u);
  EXPECT_EQ(sink.lines.size(), 1u);
}

// The checker's trial: an empty element, no warnings, and an area that publishes nothing.
TEST(SharedScroll, ATrialDrawsAnEmptyBarAndSaysNothing) {
  Sink sink;
  DescriptionWindow w;
  // The snapshot has its own arena, so the nodes below are pushed there and not into the window's
  // description.
  auto snapshot = zoda::make_rc<qjs::SnapshotInner>();
  snapshot->runtime = w.rt;
  spec::SpecArena& d = snapshot->description;
  snapshot->root = d.push(spec::Component::plain(spec::Kind::VFlex));
  spec::NodeId bar = d.push(spec::Component::Scrollbar("w"));
  spec::NodeId hover = d.push(spec::Component::plain(spec::Kind::Div));
  ASSERT_TRUE(d.claim(hover));
  ASSERT_TRUE(d.push_op(bar, spec::SpecOp{spec::StateStyle{hover, spec::intern("hover")}}));
  ASSERT_TRUE(d.attach(snapshot->root, bar));
  // Both results start at the value that fails the checks below, so a build that did not run
  // cannot pass.
  size_t children = 1;
  bool published = true;
  w.build = [&](zoda::Window& window, zoda::App& app) {
    // EXPECT is used here because a gtest ASSERT returns without a value, which a lambda returning
    // an element cannot do. The plain div stands in on failure.
    auto element = mz::try_materialize(w.rt, snapshot, window, app);
    EXPECT_TRUE(element.has_value());
    if (!element) return zoda::element::into_any_element(zoda::div());
    children = element->downcast<zoda::Div>().children_list()[0].downcast<zoda::Div>().children_list().size();
    // A viewport with some height under this name would mean that a source had been published.
    published = sb::shared_scroll_position(zoda::ElementId("w"), window, app).read(app).viewport_bounds().size.height >
                zoda::px(0);
    return std::move(*element);
  };
  // Two draws, because the second frame is the one in which an ordinary unpaired bar warns.
  for (int i = 0; i < 2; ++i) w.draw();
  EXPECT_EQ(children, 0u);
  EXPECT_FALSE(published);
  EXPECT_TRUE(sink.lines.empty());
}

}  // namespace materialize_scrollbar_test
