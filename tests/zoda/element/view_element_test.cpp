/*
 * Exercises ViewElement in a test window, both for views backed by an entity and for components
 * that are plain values consumed by rendering. The tests wrap a value in an element, drive it
 * through request_layout or layout_as_root, then prepaint and paint, and compare what the rendered
 * Box wrote into a shared Record. Those entries carry the pass name and the element id stack, so
 * they show which ids surround the content in each pass. The phases must run in that order inside
 * one frame, and an element can be laid out only once because layout consumes the view it holds.
 */
#include "zoda/element/view_element.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stand_ins.h"
#include "zoda_test/element_conformance.h"

namespace zoda_view_element_test {

using zoda::AnyView;
using zoda::AvailableSpace;
using zoda::Entity;
using zoda::EntityId;
using zoda::ViewElement;
using zoda::app::Context;
using zoda::element::ElementDrawPhase;
using zoda_element_test::Box;
using zoda_element_test::Record;
using zoda_test::ElementWindow;
using namespace zoda_element_test;  // NOLINT: the stand-ins' vocabulary

// A view: renders a box named after it, counting renders; may render itself again (a fault).
struct Counter {
  std::string name;
  // Points at a counter owned by the test, because new_counter copies the struct into the entity
  // and a plain int would be counted in that copy. Null turns counting off.
  int* renders = nullptr;
  Record* record = nullptr;
  bool render_self = false;
  // Written during render and read back through the entity afterwards, so a test can check which
  // view the window considered current at that moment.
  std::optional<EntityId> current_view_seen;

  Box render(Window& window, Context<Counter>& cx) {
    if (renders) ++*renders;
    current_view_seen = window.current_view();
    // The entity is already being updated while this runs, so rendering it again asks for a second
    // update of the same entity and ends in a fatal error.
    if (render_self) (void)zoda::view::render_view(cx.entity(), window, cx.app());
    // The fixed id makes the box the last entry of the recorded stack, after the id of the view
    // around it.
    return Box(name, record).id(ElementId("content"));
  }
};

// No entity of this type is created. It supplies a render function and a downcast target that do
// not match a Counter entity.
struct Other {
  Box render(Window&, Context<Other>&) { return Box("other", nullptr); }
};

// Components: a leaf that renders a box with an id, and one that renders another component.
struct Slider {
  Record* record = nullptr;
  std::optional<Entity<Counter>> state;  // components may hold entities: still the component path
  // Rvalue-qualified, so a component is used up by rendering; a view's render instead works on an
  // entity that lives on.
  Box render(Window&, App&) && { return Box("slider", record).id(ElementId("thumb")); }
};
struct Frame {
  Record* record = nullptr;
  Slider render(Window&, App&) && { return Slider{record}; }
};

// These must match the namespace-qualified type names exactly, since the tests compare them with
// the ids that components put on the stack. Renaming the namespace or either struct means changing
// them too.
const char kSlider[] = "zoda_view_element_test::Slider";
const char kFrame[] = "zoda_view_element_test::Frame";
const zoda::AvailableSize kRoot{AvailableSpace::definite(px(400)), AvailableSpace::definite(px(300))};

Entity<Counter> new_counter(ElementWindow& w, Counter counter) {
  return w.test_app().update([&](App& app) { return app.new_entity<Counter>([&](auto&) { return counter; }); });
}

// Returns the first match only, so with several boxes of one name the later ones are not looked
// at. A missing entry is recorded as a failure and yields an empty stack, letting the caller carry
// on.
std::vector<ElementId> stack_of(const Record& record, const std::string& element, const std::string& pass) {
  for (const PassRecord& r : record)
    if (r.element == element && r.pass == pass) return r.stack;
  ADD_FAILURE() << "no " << pass << " of " << element;
  return {};
}

TEST(ViewElement, PassesConformance) {
  ElementWindow w;
  Entity<Counter> view = new_counter(w, {"view"});
  zoda_test::check_element_conformance(
      w, [&] { return ViewElement<Entity<Counter>>(std::nullopt, view, view.entity_id()); },
      {.id = ElementId::view(view.entity_id())});
  zoda_test::check_element_conformance(
      w, [&] { return ViewElement<AnyView>(std::nullopt, AnyView(view), view.entity_id()); },
      {.id = ElementId::view(view.entity_id())});
  // The component holds a view, yet the expected description stays empty: without an entity id of
  // its own the element has no id either.
  zoda_test::check_element_conformance(
      w, [&] { return ViewElement<Slider>(std::nullopt, Slider{nullptr, view}, std::nullopt); }, {});
}

TEST(ViewElement, AViewRendersInItsOwnUpdateUnderItsViewIdAndOnItsRenderingStack) {
  ElementWindow w;
  int renders = 0;
  Record record;
  Entity<Counter> view = new_counter(w, {"counter", &renders, &record});
  w.frame([&](Window& window, App& app) {
    // Pushed by hand to stand for an enclosing element, and popped after paint so that all three
    // passes see the same outer id.
    window.push_element_id(ElementId("root"));
    AnyElement element = zoda::element::into_any_element(view);
    EXPECT_EQ(element.downcast<ViewElement<Entity<Counter>>>().entity_id(), view.entity_id());
    (void)element.layout_as_root(kRoot, window, app);
    (void)element.prepaint(window, app);
    element.paint(window, app);
    window.pop_element_id();
    EXPECT_EQ(view.read(app).current_view_seen, view.entity_id());
  });
  // One render serves all three passes; prepaint and paint reuse the box made during layout.
  EXPECT_EQ(renders, 1);
  const std::vector<ElementId> expected{ElementId("root"), ElementId::view(view.entity_id()), ElementId("content")};
  for (const char* pass : {"request_layout", "prepaint", "paint"}) EXPECT_EQ(stack_of(record, "counter", pass), expected);
}

TEST(ViewElement, RendersOnceAndASecondRenderIsFatal) {
  ElementWindow w;
  int renders = 0;
  Entity<Counter> view = new_counter(w, {"counter", &renders});
  w.frame([&](Window& window, App& app) {
    ViewElement<Entity<Counter>> element(std::nullopt, view, view.entity_id());
    (void)element.request_layout(nullptr, nullptr, window, app);
    // The first layout moved the view out of the element, which is why the second one below finds
    // nothing to unwrap.
    EXPECT_FALSE(element.holds_view());
    EXPECT_FATAL((void)element.request_layout(nullptr, nullptr, window, app),
                 "called `Option::unwrap()` on a `None` value");
    // Neither the completed layout nor the failed one leaves its view id on the stack.
    EXPECT_TRUE(window.element_id_stack().empty());
  });
  EXPECT_EQ(renders, 1);
}

TEST(ViewElement, ReleasesTheHandleItHeldOnceRendered) {
  ElementWindow w;
  Entity<Counter> view = new_counter(w, {"counter"});
  // Does not keep the entity alive, so a failing upgrade at the end proves that no strong handle
  // is left.
  zoda::WeakEntity<Counter> weak = view.downgrade();
  w.frame([&](Window& window, App& app) {
    AnyElement typed = zoda::element::into_any_element(Entity<Counter>(view));
    AnyElement erased = zoda::element::into_any_element(AnyView(view));
    view = *weak.upgrade();  // drops nothing: the two clones still count
    (void)typed.request_layout(window, app);
    (void)erased.request_layout(window, app);
    // Only `view` holds the entity now: dropping it releases the entity.
    std::optional<Entity<Counter>> only(std::move(view));
    only.reset();
    // Both elements are still in scope here. The upgrade can fail only if each gave up its handle
    // during request_layout, not when it was destroyed.
    EXPECT_FALSE(weak.upgrade().has_value());
  });
}

TEST(ViewElement, AnAnyViewOfAnotherTypeFailsShowingItself) {
  ElementWindow w;
  Entity<Counter> view = new_counter(w, {"counter"});
  // Pairs a Counter entity with the render function for Other, so the mismatch surfaces only when
  // the view is rendered.
  AnyView wrong(view.any(), &zoda::view::any_view::render<Other>);
  // Taken up front because the text ends in a function address that cannot be written out as a
  // constant; the fatal message must contain this same text.
  std::string shown = wrong.debug_string();
  EXPECT_TRUE(shown.starts_with("AnyView { entity: " + view.any().debug_string() + ", render: 0x")) << shown;
  w.frame([&](Window& window, App& app) {
    EXPECT_FATAL((void)zoda::view::render_view(wrong, window, app), "called `Result::unwrap()` on an `Err` value: " + shown);
  });

  // The downcast hands a mismatched view back unchanged.
  std::expected<Entity<Other>, AnyView> back = AnyView(view).downcast<Other>();
  // Has to be an ASSERT, since calling error() on an expected that holds a value is undefined
  // behaviour.
  ASSERT_FALSE(back.has_value());
  EXPECT_EQ(back.error().entity_id(), view.entity_id());
  std::expected<Entity<Counter>, AnyView> typed = AnyView(view).downcast<Counter>();
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(*typed, view);
}

TEST(ViewElement, AViewRenderingItselfFailsWithTheDoubleLeaseText) {
  ElementWindow w;
  Entity<Counter> view = new_counter(w, {"counter", nullptr, nullptr, true});
  w.frame([&](Window& window, App& app) {
    AnyElement element = zoda::element::into_any_element(view);
    // The outer render holds the entity's update while Counter::render starts the inner one, and
    // the message names the type involved.
    EXPECT_FATAL((void)element.request_layout(window, app),
                 "cannot update zoda_view_element_test::Counter while it is already being updated");
  });
}

TEST(ViewElement, AComponentRenderingAComponentRendersBothEachInItsOwnElement) {
  ElementWindow w;
  Record record;
  w.frame([&](Window& window, App& app) {
    window.push_element_id(ElementId("root"));
    AnyElement element = zoda::element::into_any_element(Frame{&record});
    (void)element.layout_as_root(kRoot, window, app);
    (void)element.prepaint(window, app);
    element.paint(window, app);
    window.pop_element_id();
  });
  const std::vector<ElementId> expected{ElementId("root"), ElementId(kFrame), ElementId(kSlider), ElementId("thumb")};
  for (const char* pass : {"request_layout", "prepaint", "paint"}) EXPECT_EQ(stack_of(record, "slider", pass), expected);
  // One slider box times three passes. A second render in any pass would add entries.
  EXPECT_EQ(record.size(), 3u);  // rendered once
}

TEST(ViewElement, SiblingComponentsOfOneTypeGiveTheirChildrenEqualPaths) {
  ElementWindow w;
  Record record;
  w.frame([&](Window& window, App& app) {
    Box parent = Box("parent", nullptr).with_style(sized_style(400, 300));
    // The results of the child calls are dropped and parent is moved on below, so this relies on
    // child adding to parent in place.
    std::move(parent).child(Slider{&record}).child(Slider{&record});
    AnyElement element = zoda::element::into_any(std::move(parent));
    (void)element.layout_as_root(kRoot, window, app);
    (void)element.prepaint(window, app);
    element.paint(window, app);
  });
  // Two sliders times three passes. It must be an ASSERT because the lines below index into the
  // record.
  ASSERT_EQ(record.size(), 6u);
  EXPECT_EQ(*record[0].global, *record[1].global);  // request_layout of both sliders
  // The slider's type name and then "thumb". The parent box was given no id, so it adds nothing to
  // the path.
  EXPECT_EQ(record[0].global->ids().size(), 2u);
  EXPECT_EQ(record[0].global->ids()[0], ElementId(kSlider));
  // The component's name enters the path with a hash known beforehand: the same as hashing it.
  zoda::GlobalElementId rehashed(record[0].global->ids());
  EXPECT_EQ(record[0].global->hash(), rehashed.hash());
  EXPECT_EQ(*record[0].global, rehashed);
}

// A component only hands its phases on: what it renders hangs its dispatch node on the parent's,
// while a view keeps a node of its own.
TEST(ViewElement, AComponentOpensNoDispatchNodeAndAViewDoes) {
  ElementWindow w;
  Entity<Counter> view = new_counter(w, {"view"});
  struct Built {
    size_t nodes;
    std::optional<zoda::window::DispatchNodeIndex> last_parent;
  };
  // Generic so that components and an entity handle go through the same steps; each call draws a
  // fresh frame and therefore counts a fresh tree.
  auto build = [&](auto child) {
    Built built{};
    w.frame([&](Window& window, App& app) {
      Box parent = Box("parent", nullptr).with_style(sized_style(400, 300));
      std::move(parent).child(std::move(child));
      AnyElement element = zoda::element::into_any(std::move(parent));
      (void)element.layout_as_root(kRoot, window, app);
      (void)element.prepaint(window, app);
      // Read after prepaint, when the nodes are in place, and before paint. The last node belongs
      // to the innermost box, so its parent tells whether anything sits between it and the outer
      // box.
      const zoda::DispatchTree& tree = window.next_frame_dispatch_tree();
      built = {tree.len(), tree.node(tree.len() - 1).parent};
      element.paint(window, app);
    });
    return built;
  };
  Built component = build(Slider{});
  EXPECT_EQ(component.nodes, 2u);  // the parent's and the slider's box
  EXPECT_EQ(component.last_parent, 0u);
  // Two component layers still give two nodes: index 0 for the parent box and index 1 for the
  // slider's box.
  Built nested = build(Frame{});
  EXPECT_EQ(nested.nodes, 2u);
  EXPECT_EQ(nested.last_parent, 0u);
  Built viewed = build(view);
  EXPECT_EQ(viewed.nodes, 3u);  // the parent's, the view's and its content's
  // Index 0 is the parent box, 1 the view and 2 the content, so the content hangs on the view's
  // node.
  EXPECT_EQ(viewed.last_parent, 1u);
}

TEST(ViewElement, ComponentMeasuredAsARootRendersOnce) {
  ElementWindow w;
  Record record;
  int renders = 0;
  Entity<Counter> held = new_counter(w, {"held", &renders});
  w.frame([&](Window& window, App& app) {
    AnyElement element = zoda::element::into_any_element(Slider{&record, held});
    (void)element.layout_as_root(kRoot, window, app);
    // Only the request_layout entry exists so far, as prepaint and paint have not run.
    EXPECT_EQ(record.size(), 1u);
    EXPECT_FALSE(element.downcast<ViewElement<Slider>>().holds_view());
    EXPECT_FALSE(element.downcast<ViewElement<Slider>>().entity_id().has_value());
    // Through AnyElement a repeated layout stops with this text, not with the unwrap message that
    // a bare ViewElement gives.
    EXPECT_FATAL((void)element.request_layout(window, app), "must call request_layout only once");
  });
  EXPECT_EQ(renders, 0);  // the entity a component holds is not rendered as a view
}

TEST(ViewElement, ACachedAnyViewCarriesItsStyleAndId) {
  ElementWindow w;
  Entity<Counter> view = new_counter(w, {"counter"});
  zoda::style::StyleRefinement style;
  ViewElement<AnyView> cached = AnyView(view).cached(style);
  // Even a default-constructed style counts as present, so it is passing a style that marks the
  // view as cached, not its contents.
  EXPECT_TRUE(cached.cache_style().has_value());
  EXPECT_EQ(cached.entity_id(), view.entity_id());
  ViewElement<AnyView> plain = AnyView(view).into_element();
  EXPECT_FALSE(plain.cache_style().has_value());
  EXPECT_EQ(plain.id(), ElementId::view(view.entity_id()));
}

}  // namespace zoda_view_element_test
