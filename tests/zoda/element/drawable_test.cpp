/*
 * Drives single elements through layout, prepaint and paint in a test window, and checks what a
 * Drawable allows, caches and restores on the way. A table runs each operation from each phase;
 * further tests cover measuring as a root, snapping of offsets, global ids and unwinding out of a
 * failed pass. Elements live in the window's element arena and are used inside the frame callback
 * that creates them. Test elements write into counters or a Record owned by the test body, so
 * those locals have to outlive the frame.
 */
#include "zoda/element/drawable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "stand_ins.h"
#include "zoda/element/any_element.h"
#include "zoda_test/element_conformance.h"

namespace zoda_element_test {

using zoda::AvailableSpace;
using zoda::Point;
using zoda::Size;
using zoda::element::AvailableSize;
using zoda::element::Drawable;
using zoda::element::ElementDrawPhase;
using zoda::element::Empty;
using zoda_test::ElementWindow;
using zoda_test::FrameOptions;

// Moves the element into a Drawable allocated in the element arena and hands back a reference to
// it. The tests call the Drawable directly this way, without the AnyElement wrapper that later
// tests use.
template <class E>
zoda::ArenaRef<Drawable<E>> drawable_of(E element) {
  return zoda::window::with_element_arena(
      [&](zoda::Arena& arena) { return arena.alloc<Drawable<E>>(std::move(element)); });
}

// ---- the phase table

enum class Op { RequestLayout, LayoutAsRoot, Prepaint, Paint };

// Turns an Op value into the real call, so that the phase table can hold operations as data.
// Layout results are dropped because only the phase matters here. LayoutAsRoot passes the same 100
// x 100 space each time, so running it twice asks for an equal space again.
void run(Op op, Drawable<Empty>& d, Window& w, App& a) {
  switch (op) {
    case Op::RequestLayout:
      (void)d.request_layout(w, a);
      break;
    case Op::LayoutAsRoot:
      (void)d.layout_as_root({AvailableSpace::definite(px(100)), AvailableSpace::definite(px(100))}, w, a);
      break;
    case Op::Prepaint:
      d.prepaint(w, a);
      break;
    case Op::Paint:
      d.paint(w, a);
      break;
  }
}

// One row of the phase table. For example, state "Prepaint" with before = {RequestLayout,
// Prepaint} and op Paint expects no fatal and ends in Painted, while op LayoutAsRoot from there
// expects kMeasure and ends in Start.
struct PhaseCase {
  const char* state;
  std::vector<Op> before;  // brings a fresh drawable into `state`
  Op op;
  const char* fatal;  // nullptr: allowed
  ElementDrawPhase after;
};

// The wording names the missing or repeated step, not the current phase: a second prepaint, or one
// after painting, also reports kBeforePrepaint, and a second paint reports kBeforePaint.
constexpr const char* kOnce = "must call request_layout only once";
constexpr const char* kMeasure = "cannot measure after painting";
constexpr const char* kBeforePrepaint = "must call request_layout before prepaint";
constexpr const char* kBeforePaint = "must call prepaint before paint";

// Five phases times four operations give twenty rows. The test runs just what is listed, so a new
// phase or operation needs its own rows. Measuring is the one operation that may repeat:
// LayoutAsRoot is accepted from Start, RequestLayout and LayoutComputed.
const PhaseCase kPhaseCases[] = {
    {"Start", {}, Op::RequestLayout, nullptr, ElementDrawPhase::RequestLayout},
    {"Start", {}, Op::LayoutAsRoot, nullptr, ElementDrawPhase::LayoutComputed},
    {"Start", {}, Op::Prepaint, kBeforePrepaint, ElementDrawPhase::Start},
    {"Start", {}, Op::Paint, kBeforePaint, ElementDrawPhase::Start},
    {"RequestLayout", {Op::RequestLayout}, Op::RequestLayout, kOnce, ElementDrawPhase::Start},
    {"RequestLayout", {Op::RequestLayout}, Op::LayoutAsRoot, nullptr, ElementDrawPhase::LayoutComputed},
    {"RequestLayout", {Op::RequestLayout}, Op::Prepaint, nullptr, ElementDrawPhase::Prepaint},
    {"RequestLayout", {Op::RequestLayout}, Op::Paint, kBeforePaint, ElementDrawPhase::Start},
    {"LayoutComputed", {Op::LayoutAsRoot}, Op::RequestLayout, kOnce, ElementDrawPhase::Start},
    {"LayoutComputed", {Op::LayoutAsRoot}, Op::LayoutAsRoot, nullptr, ElementDrawPhase::LayoutComputed},
    {"LayoutComputed", {Op::LayoutAsRoot}, Op::Prepaint, nullptr, ElementDrawPhase::Prepaint},
    {"LayoutComputed", {Op::LayoutAsRoot}, Op::Paint, kBeforePaint, ElementDrawPhase::Start},
    {"Prepaint", {Op::RequestLayout, Op::Prepaint}, Op::RequestLayout, kOnce, ElementDrawPhase::Start},
    {"Prepaint", {Op::RequestLayout, Op::Prepaint}, Op::LayoutAsRoot, kMeasure, ElementDrawPhase::Start},
    {"Prepaint", {Op::RequestLayout, Op::Prepaint}, Op::Prepaint, kBeforePrepaint, ElementDrawPhase::Start},
    {"Prepaint", {Op::RequestLayout, Op::Prepaint}, Op::Paint, nullptr, ElementDrawPhase::Painted},
    {"Painted", {Op::RequestLayout, Op::Prepaint, Op::Paint}, Op::RequestLayout, kOnce, ElementDrawPhase::Start},
    {"Painted", {Op::RequestLayout, Op::Prepaint, Op::Paint}, Op::LayoutAsRoot, kMeasure, ElementDrawPhase::Start},
    {"Painted", {Op::RequestLayout, Op::Prepaint, Op::Paint}, Op::Prepaint, kBeforePrepaint, ElementDrawPhase::Start},
    {"Painted", {Op::RequestLayout, Op::Prepaint, Op::Paint}, Op::Paint, kBeforePaint, ElementDrawPhase::Start},
};

TEST(Drawable, EveryOperationFromEveryPhase) {
  ElementWindow w;
  for (const PhaseCase& c : kPhaseCases) {
    // The operation is printed as its enum number, from 0 for RequestLayout to 3 for Paint.
    SCOPED_TRACE(std::string(c.state) + " op " + std::to_string(int(c.op)));
    w.frame([&](Window& window, App& app) {
      auto d = drawable_of(Empty{});
      // The setup steps run outside EXPECT_FATAL, so a refusal during setup is not mistaken for
      // the one the row expects.
      for (Op op : c.before) run(op, *d, window, app);
      if (c.fatal) {
        // The drawable is inspected after the refusal, so a fatal error has to unwind back to here
        // rather than end the process.
        EXPECT_FATAL(run(c.op, *d, window, app), c.fatal);
      } else {
        run(c.op, *d, window, app);
      }
      EXPECT_EQ(d->phase(), c.after);  // a refused operation leaves the phase taken out
      EXPECT_TRUE(window.element_id_stack().empty());
    });
  }
}

// ---- measuring as a root

TEST(Drawable, AvailableSpacesCompareByKindAndDefiniteLength) {
  // A NaN length does not equal itself, so a space holding one never counts as unchanged. Zero and
  // negative zero do compare equal. For min and max content the stored length is ignored, which is
  // why 5 and 7 match.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    AvailableSpace a, b;
    bool same;
  } cases[] = {
      {AvailableSpace::definite(px(100)), AvailableSpace::definite(px(100)), true},
      {AvailableSpace::definite(px(100)), AvailableSpace::definite(px(101)), false},
      {AvailableSpace::definite(px(0)), AvailableSpace::definite(px(-0.0f)), true},
      {AvailableSpace::definite(px(nan)), AvailableSpace::definite(px(nan)), false},
      {{AvailableSpace::Kind::MinContent, px(5)}, {AvailableSpace::Kind::MinContent, px(7)}, true},
      {{AvailableSpace::Kind::MaxContent, px(5)}, AvailableSpace::max_content(), true},
      {AvailableSpace::definite(px(100)), AvailableSpace::max_content(), false},
      {AvailableSpace::min_content(), AvailableSpace::max_content(), false},
  };
  for (const Case& c : cases) {
    // The pair under test goes into one axis at a time while the other axis is max content on both
    // sides, so the result can come only from the varied axis.
    AvailableSize width_axis{c.a, AvailableSpace::max_content()}, other_width{c.b, AvailableSpace::max_content()};
    AvailableSize height_axis{AvailableSpace::max_content(), c.a}, other_height{AvailableSpace::max_content(), c.b};
    EXPECT_EQ(zoda::element::drawable::same_available_space(width_axis, other_width), c.same);
    EXPECT_EQ(zoda::element::drawable::same_available_space(height_axis, other_height), c.same);
  }
}

// A leaf whose content the layout measures; counts the measurements.
struct Measured : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  int* measured;
  int* requested;

  // Counts layout requests apart from measurements: the request happens once per element, while
  // the callback below may run again for each new space. The callback copies the counter pointer
  // and so does not refer back to this element.
  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    ++*requested;
    return {w.request_measured_layout(zoda::style::Style{},
                                      [counter = measured](auto, auto available, Window&, App&) {
                                        ++*counter;
                                        // A definite width is returned as it is and anything else
                                        // gives 40, so the resulting width shows which space was
                                        // used: 100 for the definite request, 40 for max content.
                                        float width = available.width.kind == AvailableSpace::Kind::Definite
                                                          ? available.width.value.value
                                                          : 40.0f;
                                        return Size<Pixels>{px(width), px(10)};
                                      },
                                      a),
            NoState{}};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window&, App&) {
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

TEST(Drawable, LayoutAsRootComputesOncePerEqualSpace) {
  ElementWindow w;
  w.frame([&](Window& window, App& app) {
    int measured = 0, requested = 0;
    auto d = drawable_of(Measured{{}, &measured, &requested});
    const AvailableSize hundred{AvailableSpace::definite(px(100)), AvailableSpace::max_content()};
    EXPECT_EQ(d->layout_as_root(hundred, window, app).width, px(100));
    EXPECT_EQ(requested, 1);  // the first measuring requested the layout itself
    // The count is saved instead of being compared with 1, because the layout engine may measure a
    // leaf more than once in a single computation.
    int after_first = measured;
    EXPECT_GT(after_first, 0);
    EXPECT_EQ(d->layout_as_root(hundred, window, app).width, px(100));
    // An equal space is answered from the earlier result, without calling the measure callback.
    EXPECT_EQ(measured, after_first);
    const AvailableSize content{AvailableSpace::max_content(), AvailableSpace::max_content()};
    EXPECT_EQ(d->layout_as_root(content, window, app).width, px(40));
    EXPECT_GT(measured, after_first);
    // Measuring has already requested the layout, so an explicit request is now the second one.
    EXPECT_FATAL((void)d->request_layout(window, app), kOnce);
  });
}

TEST(Drawable, PrepaintAfterMeasuringBehavesAsAfterRequestLayout) {
  ElementWindow w;
  Record record;
  w.frame([&](Window& window, App& app) {
    // Both boxes use the id "m", so their id stacks and global ids can be compared directly.
    auto measured = drawable_of(Box("measured", &record).id(ElementId("m")));
    (void)measured->layout_as_root({AvailableSpace::definite(px(300)), AvailableSpace::definite(px(300))}, window, app);
    measured->prepaint(window, app);
    measured->paint(window, app);
    auto requested = drawable_of(Box("requested", &record).id(ElementId("m")));
    LayoutId id = requested->request_layout(window, app);
    // Here the layout is computed by hand with the same 300 x 300 space, a step that
    // layout_as_root does itself on the other path.
    window.compute_layout(id, {AvailableSpace::definite(px(300)), AvailableSpace::definite(px(300))}, app);
    requested->prepaint(window, app);
    requested->paint(window, app);
  });
  // Two boxes with three passes each. Entries 0 to 2 belong to the measured box and 3 to 5 to the
  // requested one; ASSERT stops the test before the loop indexes a shorter record.
  ASSERT_EQ(record.size(), 6u);
  for (size_t pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(record[pass].stack, record[pass + 3].stack);
    EXPECT_EQ(record[pass].bounds, record[pass + 3].bounds);
    EXPECT_EQ(record[pass].global, record[pass + 3].global);
  }
}

// ---- bounds: the element offset snapped to device pixels

TEST(Drawable, TheElementOffsetSnapsToDevicePixelsTiesTowardZero) {
  // The offset is scaled, rounded and scaled back. At scale 2, 10.25 is 20.5 device pixels, a tie
  // that goes to 20 and gives 10; 10.3 is 20.6, which goes to 21 and gives 10.5. Negative ties
  // also go toward zero, so -0.5 at scale 1 becomes 0.
  struct Case {
    float scale;
    Point<Pixels> offset;
    Point<Pixels> origin;
  } cases[] = {
      {2, {px(10.25f), px(-10.25f)}, {px(10), px(-10)}},
      {2, {px(10.3f), px(0)}, {px(10.5f), px(0)}},
      {2, {px(10), px(10)}, {px(10), px(10)}},
      {1, {px(0.5f), px(-0.5f)}, {px(0), px(0)}},
      {1, {px(0.6f), px(-0.6f)}, {px(1), px(-1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.offset.x.value));
    ElementWindow w(c.scale);
    Record record;
    w.frame([&](Window& window, App& app) {
      AnyElement e = zoda::element::into_any(Box("e", &record));
      (void)e.prepaint_as_root(c.offset, {AvailableSpace::max_content(), AvailableSpace::max_content()}, window, app);
    });
    // Nothing is painted, so the record holds the layout pass and then the prepaint pass, whose
    // bounds are checked.
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1].bounds.origin, c.origin);
    EXPECT_EQ(record[1].bounds.size, (Size<Pixels>{px(100), px(50)}));
  }
}

TEST(Drawable, EngineBoundsAreUsedAsTheEngineGivesThem) {
  ElementWindow w(1);
  Record record;
  w.frame([&](Window& window, App& app) {
    // The root gets no record, so the entries counted below come from the child alone.
    AnyElement root = zoda::element::into_any(
        std::move(Box("root", nullptr).with_style(sized_style(200, 200)))
            .child(std::move(Box("child", &record).with_style(sized_style(20, 20, Point<Pixels>{px(10.4f), px(7)})))));
    (void)root.prepaint_as_root({px(3), px(4)}, {AvailableSpace::max_content(), AvailableSpace::max_content()}, window,
                                app);
  });
  ASSERT_EQ(record.size(), 2u);
  // The root's offset is added to the child's position: 3 + 10 = 13 and 4 + 7 = 11.
  EXPECT_EQ(record[1].bounds.origin, (Point<Pixels>{px(13), px(11)}));  // the engine snapped 10.4 to 10
}

// ---- identity

TEST(Drawable, GlobalIdsFollowTheNamedAncestors) {
  ElementWindow w;
  Record record;
  w.frame([&](Window& window, App& app) {
    AnyElement tree = zoda::element::into_any(std::move(Box("A", &record).id(ElementId("A")))
        .child(std::move(Box("B", &record).id(ElementId("B")))
                   .child(std::move(Box("unnamed", &record)).child(Box("C", &record).id(ElementId("C"))))));
    (void)tree.prepaint_as_root({}, {AvailableSpace::max_content(), AvailableSpace::max_content()}, window, app);
    tree.paint(window, app);
    EXPECT_TRUE(window.element_id_stack().empty());
  });
  const std::vector<ElementId> a{ElementId("A")}, ab{ElementId("A"), ElementId("B")},
      abc{ElementId("A"), ElementId("B"), ElementId("C")};
  for (const PassRecord& r : record) {
    SCOPED_TRACE(r.element + " " + r.pass);
    // The unnamed box adds nothing to the path: it runs under the stack A, B of its nearest named
    // ancestor, and C below it gets A, B, C.
    std::vector<ElementId> expected = r.element == "A" ? a : r.element == "C" ? abc : ab;
    EXPECT_EQ(r.stack, expected);  // the element's own id on top during its passes
    if (r.element == "unnamed") {
      EXPECT_FALSE(r.global.has_value());
    } else {
      ASSERT_TRUE(r.global.has_value());
      EXPECT_EQ(r.global->ids(), expected);
    }
  }
  // Four elements times three passes; without this count an empty record would pass the loop
  // above.
  EXPECT_EQ(record.size(), 12u);
}

// Fails in its own prepaint.
struct Failing : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                              Window& w, App& a) {
    // Layout succeeds, so the failure comes only once the parent's prepaint is under way.
    return {w.request_layout(sized_style(5, 5), {}, a), {}};
  }
  NoState prepaint(const GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>, NoState&,
                   Window&, App&) {
    zoda::fatal("prepaint failed");
  }
  void paint(const GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>, NoState&, NoState&,
             Window&, App&) {}
};

TEST(Drawable, APassThatUnwindsRestoresTheBrackets) {
  ElementWindow w;
  w.frame(
      [&](Window& window, App& app) {
        // The parent has an id and a role, and the frame turns accessibility on, so its prepaint
        // has state to undo when the child fails.
        AnyElement tree = zoda::element::into_any(
            std::move(Box("outer", nullptr).id(ElementId("outer")).with_role(Role::Group)).child(Failing{}));
        (void)tree.layout_as_root({AvailableSpace::max_content(), AvailableSpace::max_content()}, window, app);
        // Taken after layout and just before the failing call, because the frame itself may
        // already have nodes open; the test compares with these values, not with zero.
        size_t open_before = window.a11y().builder().open_count();
        std::optional<size_t> node_before = window.next_frame_dispatch_tree().active_node_index();
        EXPECT_FATAL((void)tree.prepaint_at({px(5), px(5)}, window, app), "prepaint failed");
        EXPECT_TRUE(window.element_id_stack().empty());
        EXPECT_EQ(window.a11y().builder().open_count(), open_before);
        EXPECT_EQ(window.next_frame_dispatch_tree().active_node_index(), node_before);
        // The prepaint was given the offset (5, 5), which must not stay behind for whatever is
        // drawn next.
        EXPECT_EQ(window.element_offset(), (Point<Pixels>{}));
      },
      FrameOptions{.a11y = true});
}

}  // namespace zoda_element_test
