// The element-family hooks, each proven with a stand-in element and the conformance kit.
#include "zoda/element/family_hooks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stand_ins.h"
#include "zoda_test/element_conformance.h"

namespace zoda_element_hooks_test {

using namespace zoda_element_test;  // NOLINT: the stand-ins' vocabulary
using zoda::AvailableSpace;
using zoda::Point;
using zoda::Size;
using zoda::element::family_hooks::OneShot;
using zoda_test::ElementWindow;
using zoda_test::Expectations;

const zoda::AvailableSize kContent{AvailableSpace::max_content(), AvailableSpace::max_content()};

// One axis of a scroll area: its id is a named child of the area's id.
struct AxisMask : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  ElementId own;
  bool horizontal;
  Record* record;

  std::optional<ElementId> id() const { return zoda::element::family_hooks::axis_child_id(own, horizontal); }
  std::pair<LayoutId, NoState> request_layout(const GlobalElementId* g, const InspectorElementId*, Window& w, App& a) {
    record->push_back({"mask", "request_layout", {}, *g, {}});
    return {w.request_layout(sized_style(10, 10), {}, a), {}};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window&, App&) {
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

TEST(FamilyHooks, AxisIdsAreNamedChildrenDistinctPerAxis) {
  ElementWindow w;
  Record record;
  w.frame([&](Window& window, App& app) {
    for (bool horizontal : {false, true}) {
      AnyElement mask = zoda::element::into_any(AxisMask{{}, ElementId("area"), horizontal, &record});
      (void)mask.request_layout(window, app);
    }
  });
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].global->back(), ElementId(ElementId("area"), zoda::SharedString("vertical")));
  EXPECT_EQ(record[1].global->back(), ElementId(ElementId("area"), zoda::SharedString("horizontal")));
  EXPECT_NE(record[0].global->accessibility_node_id(), record[1].global->accessibility_node_id());
  zoda_test::check_element_conformance(
      w, [&] { return AxisMask{{}, ElementId("area"), true, &record}; },
      Expectations{.id = ElementId(ElementId("area"), zoda::SharedString("horizontal"))});
}

// A cover one element height above the element: its prepaint state.
struct Cover : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = Bounds<Pixels>;
  Bounds<Pixels>* painted_bounds;
  Bounds<Pixels>* painted_cover;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    return {w.request_layout(sized_style(200, 40), {}, a), {}};
  }
  Bounds<Pixels> prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> b, NoState&, Window&,
                          App&) {
    return zoda::element::family_hooks::cover_bounds(b);
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> b, NoState&, Bounds<Pixels>& cover,
             Window&, App&) {
    *painted_bounds = b;
    *painted_cover = cover;
  }
};

TEST(FamilyHooks, ACoverLiesOneElementHeightUpWhilePaintKeepsTheBounds) {
  ElementWindow w;
  Bounds<Pixels> bounds, cover;
  w.frame([&](Window& window, App& app) {
    AnyElement e = zoda::element::into_any(Cover{{}, &bounds, &cover});
    (void)e.prepaint_as_root({px(10), px(100)}, kContent, window, app);
    e.paint(window, app);
  });
  EXPECT_EQ(bounds, (Bounds<Pixels>{{px(10), px(100)}, {px(200), px(40)}}));
  EXPECT_EQ(cover, (Bounds<Pixels>{{px(10), px(60)}, {px(200), px(40)}}));
  zoda_test::check_element_conformance(w, [&] { return Cover{{}, &bounds, &cover}; }, Expectations{},
                                       [](NoState&, Bounds<Pixels>& c) { EXPECT_EQ(c.size.height, px(40)); });
}

// A wrapper whose id stands for the wrapped element's: it calls the wrapped passes itself.
struct Trap : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  Box wrapped;

  std::optional<ElementId> id() const { return ElementId("trap"); }
  std::pair<LayoutId, NoState> request_layout(const GlobalElementId* g, const InspectorElementId*, Window& w, App& a) {
    return wrapped.request_layout(g, nullptr, w, a);
  }
  NoState prepaint(const GlobalElementId* g, const InspectorElementId*, Bounds<Pixels> b, NoState& r, Window& w,
                   App& a) {
    return wrapped.prepaint(g, nullptr, b, r, w, a);
  }
  void paint(const GlobalElementId* g, const InspectorElementId*, Bounds<Pixels> b, NoState& r, NoState& p, Window& w,
             App& a) {
    wrapped.paint(g, nullptr, b, r, p, w, a);
  }
};

TEST(FamilyHooks, AWrappersIdReplacesTheWrappedElements) {
  ElementWindow w;
  Record record;
  w.frame([&](Window& window, App& app) {
    AnyElement trap = zoda::element::into_any(Trap{{}, Box("wrapped", &record).id(ElementId("wrapped"))});
    (void)trap.prepaint_as_root({}, kContent, window, app);
    trap.paint(window, app);
  });
  ASSERT_EQ(record.size(), 3u);
  for (const PassRecord& r : record) {
    EXPECT_EQ(r.stack, std::vector<ElementId>{ElementId("trap")});  // "wrapped" is never pushed
    EXPECT_EQ(r.global->back(), ElementId("trap"));
  }
  zoda_test::check_element_conformance(
      w, [] { return Trap{{}, Box("wrapped", nullptr).id(ElementId("wrapped")).with_role(Role::Dialog)}; },
      Expectations{.id = ElementId("trap")});  // the trap publishes no node for the wrapped role
}

// A block that shares its child's layout node.
struct Block : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  AnyElement child;
  LayoutId* layout;
  Bounds<Pixels>* bounds;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    *layout = child.request_layout(w, a);
    return {*layout, {}};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> b, NoState&, Window& w, App& a) {
    *bounds = b;
    (void)child.prepaint(w, a);
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w, App& a) {
    child.paint(w, a);
  }
};

TEST(FamilyHooks, ABlockSharesItsChildsLayoutNode) {
  ElementWindow w;
  Record record;
  LayoutId layout;
  Bounds<Pixels> bounds;
  w.frame([&](Window& window, App& app) {
    AnyElement block = zoda::element::into_any(
        Block{{}, zoda::element::into_any(Box("child", &record)), &layout, &bounds});
    EXPECT_EQ(block.request_layout(window, app), layout);
    (void)block.layout_as_root(kContent, window, app);
    (void)block.prepaint_at({px(7), px(8)}, window, app);
    block.paint(window, app);
  });
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(bounds, record[1].bounds);
  EXPECT_EQ(bounds.origin, (Point<Pixels>{px(7), px(8)}));
}

// A canvas: two one-shot callbacks, the prepaint's value handed to the paint.
struct Canvas : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = std::optional<int>;
  OneShot<zoda::Callback<int(Bounds<Pixels>)>> prepaint_cb;
  OneShot<zoda::Callback<void(Bounds<Pixels>, int)>> paint_cb;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    return {w.request_layout(sized_style(20, 20), {}, a), {}};
  }
  std::optional<int> prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> b, NoState&, Window&,
                              App&) {
    return prepaint_cb.take()(b);
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> b, NoState&, std::optional<int>& value,
             Window&, App&) {
    int taken = *std::exchange(value, std::nullopt);
    paint_cb.take()(b, taken);
  }
};

TEST(FamilyHooks, ACanvasTakesItsCallbacksOnce) {
  ElementWindow w;
  std::vector<std::string> calls;
  Bounds<Pixels> prepaint_bounds, paint_bounds;
  w.frame([&](Window& window, App& app) {
    auto canvas = zoda::window::with_element_arena([&](zoda::Arena& arena) {
      return arena.alloc<zoda::element::Drawable<Canvas>>(Canvas{
          {},
          OneShot<zoda::Callback<int(Bounds<Pixels>)>>([&](Bounds<Pixels> b) {
            prepaint_bounds = b;
            calls.push_back("prepaint");
            return 7;
          }),
          OneShot<zoda::Callback<void(Bounds<Pixels>, int)>>([&](Bounds<Pixels> b, int v) {
            paint_bounds = b;
            calls.push_back("paint " + std::to_string(v));
          })});
    });
    (void)canvas->layout_as_root(kContent, window, app);
    canvas->prepaint(window, app);
    auto [r, p] = canvas->paint_and_take(window, app);
    EXPECT_FALSE(p.has_value());  // the prepaint state comes back empty
    EXPECT_TRUE(canvas->element().prepaint_cb.taken());
    EXPECT_FATAL((void)canvas->element().paint_cb.take(), "one-shot callback already taken");
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"prepaint", "paint 7"}));
  EXPECT_EQ(prepaint_bounds, paint_bounds);
}

// A painter that clips its child to its own bounds.
struct Reveal : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  AnyElement child;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    LayoutId kid = child.request_layout(w, a);
    return {w.request_layout(sized_style(50, 50), std::span<const LayoutId>(&kid, 1), a), {}};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w, App& a) {
    (void)child.prepaint(w, a);
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> b, NoState&, NoState&, Window& w,
             App& a) {
    zoda::element::family_hooks::paint_clipped(child, b, w, a);
  }
};

// Records the clip its paint runs under.
struct ClipProbe : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  std::optional<Bounds<Pixels>>* clip;
  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    return {w.request_layout(sized_style(100, 100), {}, a), {}};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window&, App&) {
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w, App&) {
    *clip = w.content_mask().bounds;
  }
};

TEST(FamilyHooks, AClippingPainterLeavesTheContentMaskStackAsItFoundIt) {
  ElementWindow w;
  std::optional<Bounds<Pixels>> clip;
  w.frame([&](Window& window, App& app) {
    AnyElement reveal = zoda::element::into_any(Reveal{{}, zoda::element::into_any(ClipProbe{{}, &clip})});
    (void)reveal.prepaint_as_root({px(10), px(10)}, kContent, window, app);
    zoda::scene::ContentMask<Pixels> outer{{{px(0), px(0)}, {px(40), px(40)}}};
    window.with_content_mask(outer, [&](Window& inner) {
      reveal.paint(inner, app);
      EXPECT_EQ(inner.content_mask(), outer);
    });
  });
  EXPECT_EQ(clip, (Bounds<Pixels>{{px(10), px(10)}, {px(30), px(30)}}));
}

// A box that records where it was built.
struct LocatedBox : Box {
  explicit LocatedBox(std::source_location where = std::source_location::current())
      : Box("located", nullptr), location{where} {}
  zoda::element::family_hooks::BuildLocation location;
  std::optional<std::source_location> build_location() const { return location.build_location(); }
};

TEST(FamilyHooks, TheStandInsPassTheConformanceKit) {
  ElementWindow w2;
  zoda_test::check_element_conformance(w2, [] { return LocatedBox(); },
                                       Expectations{.records_location = true});
  ElementWindow w;
  zoda_test::check_element_conformance(w, [] { return zoda::element::Empty{}; }, Expectations{});
  zoda_test::check_element_conformance(
      w, [] { return Box("plain", nullptr); }, Expectations{});
  zoda_test::check_element_conformance(
      w, [] { return Box("named", nullptr).id(ElementId("named")).with_role(Role::Button); },
      Expectations{.id = ElementId("named"), .a11y_role = Role::Button});
  zoda_test::check_element_conformance(
      w, [] { return Box("generic", nullptr).id(ElementId("generic")).with_role(Role::GenericContainer); },
      Expectations{.id = ElementId("generic")});
}

}  // namespace zoda_element_hooks_test
