/*
 * Drives type-erased elements through layout, prepaint and paint inside test frames and checks
 * what the wrapper adds around them. That covers where an element is placed, how long a handle
 * stays usable, how a parent stores its children and how the focused element is reported upwards.
 * Elements live in an arena that is cleared between frames, so most tests create them inside the
 * frame callback and copy out what they need to check.
 */
#include "zoda/element/any_element.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stand_ins.h"
#include "zoda_test/element_conformance.h"

namespace zoda_element_any_test {

using zoda::AvailableSpace;
using zoda::Point;
using zoda_element_test::Box;
using zoda_element_test::PassRecord;
using zoda_element_test::Record;
using zoda_test::ElementWindow;
using namespace zoda_element_test;  // NOLINT: the stand-ins' vocabulary

// Gives the root no size limit in either direction, so an element's own style decides its size.
const zoda::AvailableSize kContent{AvailableSpace::max_content(), AvailableSpace::max_content()};

TEST(AnyElement, PrepaintAtPlacesAtTheAbsoluteOriginAndRestoresTheOffset) {
  ElementWindow w;
  Record record;
  w.frame([&](Window& window, App& app) {
    AnyElement e = zoda::element::into_any(Box("e", &record));
    (void)e.layout_as_root(kContent, window, app);
    // An offset is in force here to show that prepaint_at() does not add to it: the element lands
    // at (10, 20), not at (110, 120), and the offset reads (100, 100) again afterwards.
    window.with_absolute_element_offset({px(100), px(100)}, [&](Window& inner) {
      (void)e.prepaint_at({px(10), px(20)}, inner, app);
      EXPECT_EQ(inner.element_offset(), (Point<Pixels>{px(100), px(100)}));
    });
    EXPECT_EQ(window.element_offset(), (Point<Pixels>{}));
    // prepaint_as_root() does the layout itself, so no layout call comes before it, unlike for the
    // element above.
    AnyElement root = zoda::element::into_any(Box("root", &record));
    (void)root.prepaint_as_root({px(5), px(6)}, kContent, window, app);
    EXPECT_EQ(window.element_offset(), (Point<Pixels>{}));
  });
  // Two elements with a layout and a prepaint each make four entries, as neither is painted.
  // Entries 1 and 3 are the prepaints, which carry the final bounds.
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[1].bounds.origin, (Point<Pixels>{px(10), px(20)}));
  EXPECT_EQ(record[3].bounds.origin, (Point<Pixels>{px(5), px(6)}));
}

TEST(AnyElement, AHandleKeptPastItsFrameFailsAndDropsHarmlessly) {
  ElementWindow w;
  // Lives outside both frames on purpose, so that the handle outlasts the arena its element was
  // made in.
  std::optional<AnyElement> kept;
  w.frame([&](Window&, App&) { kept = zoda::element::into_any(zoda::element::Empty{}); });
  w.frame([&](Window& window, App& app) {
    // The second frame is a new arena generation. The handle knows that its element is gone, and
    // using it stops with a clear message instead of reading reused memory.
    EXPECT_FALSE(kept->is_valid());
    EXPECT_FATAL(kept->paint(window, app), "attempted to dereference an ArenaRef after its Arena was cleared");
    EXPECT_FATAL((void)kept->request_layout(window, app),
                 "attempted to dereference an ArenaRef after its Arena was cleared");
  });
  // Destroying the stale handle must not reach for the element, which went away when the arena was
  // cleared.
  kept.reset();
}

TEST(AnyElement, ConvertedOutsideADrawItLivesInTheThreadsArena) {
  // No frame is running, so there is no current element arena, and the conversion still yields a
  // valid handle.
  AnyElement e = zoda::element::into_any(zoda::element::Empty{});
  EXPECT_TRUE(e.is_valid());
  EXPECT_EQ(zoda::window::element_arena::current_element_arena(), nullptr);
  (void)e.downcast<zoda::element::Empty>();
  // The downcast compares the stored type with the one asked for and names both on a mismatch.
  EXPECT_FATAL((void)e.downcast<Box>(),
               "cannot downcast an element of zoda::element::any_element::Empty to zoda_element_test::Box");
}

TEST(ParentElement, ChildrenGrowByPowersOfTwoAndKeepTheirOrder) {
  ElementWindow w;
  w.frame([&](Window&, App&) {
    // Reads the names back through a downcast, which also proves that the stored children are
    // still boxes of the original type.
    auto names = [](Box& parent) {
      std::vector<std::string> out;
      for (AnyElement& kid : parent.kids) out.push_back(kid.downcast<Box>().name);
      return out;
    };
    Box one("parent", nullptr);
    EXPECT_EQ(one.kids.capacity(), 2u);
    // The builder methods want an rvalue, but std::move is just a cast: the children are added to
    // this object, which stays usable for the checks that follow.
    std::move(one).child(Box("a", nullptr)).child(Box("b", nullptr));
    EXPECT_FALSE(one.kids.spilled());
    std::move(one).child(Box("c", nullptr));
    // Two children fit in the inline storage. The third moves them to the heap with room for 4,
    // and the fifth doubles that to 8.
    EXPECT_EQ(one.kids.capacity(), 4u);
    std::move(one).child(Box("d", nullptr)).child(Box("e", nullptr));
    EXPECT_EQ(one.kids.capacity(), 8u);
    EXPECT_EQ(names(one), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    Box bulk("bulk", nullptr);
    std::vector<Box> three;
    for (const char* n : {"x", "y", "z"}) three.emplace_back(n, nullptr);
    std::move(bulk).child(Box("first", nullptr)).children(std::move(three));
    EXPECT_EQ(bulk.kids.capacity(), 4u);  // grown once, to the power of two for 1 + 3
    EXPECT_EQ(names(bulk), (std::vector<std::string>{"first", "x", "y", "z"}));

    Box optional("optional", nullptr);
    // An optional counts as a range of zero or one child, so an empty one adds nothing and leaves
    // the capacity at the inline 2.
    std::move(optional).children(std::optional<Box>());
    EXPECT_TRUE(optional.kids.empty());
    EXPECT_EQ(optional.kids.capacity(), 2u);
    std::move(optional).children(std::optional<Box>(Box("only", nullptr)));
    EXPECT_EQ(names(optional), std::vector<std::string>{"only"});
  });
}

// Reports itself to the frame when the window's focus is its handle, as focusable elements do.
struct Focusable : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  // A default id, as used for the first element below, does not match the window's focus, so that
  // element reports nothing.
  zoda::FocusId focus;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                              Window& w, App& a) {
    return {w.request_layout(sized_style(10, 10), {}, a), {}};
  }
  NoState prepaint(const GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>, NoState&,
                   Window& w, App&) {
    // Reporting happens in prepaint, so whoever runs the prepaint of the root can learn of it as
    // soon as the call returns.
    if (w.focused_id() == focus) w.set_next_frame_focus(focus);
    return {};
  }
  void paint(const GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>, NoState&, NoState&,
             Window&, App&) {}
};

TEST(AnyElement, TheFocusedSubtreeIsReportedOncePerFrame) {
  ElementWindow w;
  std::optional<zoda::FocusHandle> handle;
  // Sets the focus in a frame of its own; the handle is kept outside so that the later frames can
  // build elements with the same id.
  w.frame([&](Window& window, App& app) {
    handle = zoda::FocusHandle::make(app.focus_map());
    window.focus(*handle);
  });
  // Run twice to show that the report starts afresh with each frame: a leftover from the first
  // would make the second find nothing.
  for (int frame = 0; frame < 2; ++frame) {
    w.frame([&](Window& window, App& app) {
      AnyElement other = zoda::element::into_any(Focusable{{}, zoda::FocusId{}});
      EXPECT_FALSE(other.prepaint_as_root({}, kContent, window, app).has_value());
      // The focusable element sits one level down, so this checks that the root answers for its
      // whole subtree.
      AnyElement focused = zoda::element::into_any(
          std::move(Box("holder", nullptr)).child(Focusable{{}, handle->id()}));
      std::optional<zoda::FocusHandle> found = focused.prepaint_as_root({}, kContent, window, app);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->id(), handle->id());
      // A second element with the same id in the same frame gets no answer, because the focus has
      // already been reported by the one before it.
      AnyElement again = zoda::element::into_any(Focusable{{}, handle->id()});
      EXPECT_FALSE(again.prepaint_as_root({}, kContent, window, app).has_value());  // found already
    });
  }
}

}  // namespace zoda_element_any_test
