// Focus traps: the registry (registered every frame, dropped handles pruned at the next
// registration, emptied by the kit's start-up), the innermost trap holding focus, a trap the
// latest frame no longer drew, and Tab kept inside a dialog by a root that handles root::Tab.
#include "kit/base/focus_trap/focus_trap.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "../init/kit_window.h"
#include "kit/base/dialog/dialog.h"
#include "kit/base/init.h"
#include "kit/base/root.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/keymap.h"

namespace kit_focus_trap_test {
namespace {

using dedo_rive::active_focus_trap;
using dedo_rive::FocusTrapManager;
using dedo_rive::focus_trap::focus_trap;
using kit_init_test::App;
using kit_init_test::Window;
using zoda::AnyElement;
using zoda::FocusHandle;

// Draws small pages in a test window and asks the kit which focus traps are registered and which
// of them holds focus. The fixture's SetUp runs the kit's start-up before a window is opened,
// because registered() reads the FocusTrapManager global. The view builders capture the test's
// locals by reference, so a test changes a flag, draws again and sees another page without opening
// a second window. The registry is read through the app, while the active trap needs a window and
// is looked up inside a window update.
struct KitFocusTraps : kit_init_test::KitWindow {
  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
  }

  FocusHandle tab_stop() {
    return t.update([](App& app) { return app.focus_handle().tab_stop(true); });
  }
  static AnyElement field(const char* id, const FocusHandle& handle) {
    return zoda::element::into_any_element(zoda::div().id(id).track_focus(handle));
  }
  // Entries leave when a trap registers, so after a handle is dropped a frame that draws a trap
  // must come before the count falls.
  size_t registered() {
    return t.read([](const App& app) { return app.global<FocusTrapManager>().len(); });
  }
  // The lookup runs inside a window update, so its result comes out through a captured local. It
  // stays empty when focus is in no trap.
  std::optional<FocusHandle> active() {
    std::optional<FocusHandle> found;
    in_update([&found](Window& window, App& app) { found = active_focus_trap(window, app); });
    return found;
  }
  // The refresh asks for a new frame even if the window saw no change, since the tests change
  // plain locals that it does not watch.
  void redraw() {
    in_update([](Window& window, App&) { window.refresh(); });
    draw();
  }
};

TEST_F(KitFocusTraps, EveryDrawnTrapRegistersAndADroppedOneLeavesAtTheNextRegistration) {
  // An optional, so that the test can give up its own handle while the window stays open. The
  // second handle lives to the end, and its registrations do the pruning.
  std::optional<FocusHandle> first = make_focus_handle();
  FocusHandle second = make_focus_handle();
  bool draw_first = true;
  open([&](Window&, App&) {
    zoda::Div page = zoda::div();
    if (draw_first)
      page.children_list().emplace_back(
          zoda::element::into_any_element(focus_trap(zoda::div().id("a"), "first", *first)));
    page.children_list().emplace_back(
        zoda::element::into_any_element(focus_trap(zoda::div().id("b"), "second", second)));
    return zoda::element::into_any(std::move(page));
  });
  EXPECT_EQ(registered(), 2u);
  redraw();
  EXPECT_EQ(registered(), 2u) << "registered again under the same paths";

  draw_first = false;
  redraw();
  EXPECT_EQ(registered(), 2u) << "not drawn, but its handle lives";
  // The flag has to be cleared before this reset, because the builder dereferences `first`
  // whenever draw_first is true.
  first.reset();
  t.run_until_parked();
  redraw();
  EXPECT_EQ(registered(), 1u) << "pruned at the next registration";

  t.update([](App& app) { dedo_rive::init(app); });
  EXPECT_EQ(registered(), 0u) << "start-up installs an empty registry";
}

TEST_F(KitFocusTraps, TheInnermostTrapHoldingFocusAnswersAndOnlyWhileTheLatestFrameDrewIt) {
  // Focus is set only on the three field handles and not on a trap's own handle, so a trap is
  // found because it contains the focused field.
  FocusHandle outer = make_focus_handle(), inner = make_focus_handle();
  FocusHandle in_outer = make_focus_handle(), in_inner = make_focus_handle(), outside = make_focus_handle();
  bool traps = true;
  open([&](Window&, App&) {
    zoda::Div page = zoda::div();
    page.children_list().emplace_back(field("outside", outside));
    if (traps) {
      zoda::element::Stateful<zoda::Div> inner_box = zoda::div().id("inner-box");
      inner_box.children_list().emplace_back(field("in-inner", in_inner));
      zoda::element::Stateful<zoda::Div> outer_box = zoda::div().id("outer-box");
      outer_box.children_list().emplace_back(field("in-outer", in_outer));
      // The inner trap sits inside the outer one, so a field in it is within both, and the
      // expected answer is the inner handle.
      outer_box.children_list().emplace_back(
          zoda::element::into_any_element(focus_trap(std::move(inner_box), "inner", inner)));
      page.children_list().emplace_back(
          zoda::element::into_any_element(focus_trap(std::move(outer_box), "outer", outer)));
    } else {
      // The owner keeps the outer handle and tracks it on a plain box: no trap is drawn.
      zoda::element::Stateful<zoda::Div> box = zoda::div().id("outer-box").track_focus(outer);
      box.children_list().emplace_back(field("in-outer", in_outer));
      page.children_list().emplace_back(zoda::element::into_any_element(std::move(box)));
    }
    return zoda::element::into_any(std::move(page));
  });
  // A null `expected` means that no trap should answer.
  struct Case {
    const char* name;
    FocusHandle* focused;
    FocusHandle* expected;
  };
  const Case cases[] = {
      {"in the inner trap", &in_inner, &inner},
      {"in the outer trap only", &in_outer, &outer},
      {"outside both", &outside, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    focus(*c.focused);
    std::optional<FocusHandle> found = active();
    ASSERT_EQ(found.has_value(), c.expected != nullptr);
    if (found) EXPECT_EQ(found->id(), c.expected->id());
  }

  // Focus stays under an element that tracks `outer`, the very handle that answered for this field
  // above. Only the missing trap in the new frame can change the answer.
  traps = false;
  focus(in_outer);
  redraw();
  EXPECT_EQ(active(), std::nullopt) << "a trap the latest frame did not draw holds no focus";
}

TEST_F(KitFocusTraps, TabStaysInsideTheDialogsTrap) {
  FocusHandle before = tab_stop(), first = tab_stop(), second = tab_stop();
  open([&](Window&, App& app) {
    zoda::element::Stateful<zoda::Div> root = zoda::div().id("root");
    root.size_full();
    // The kit binds tab to root::Tab in the Root context only, so without this name the handler
    // below would not run.
    root.interactivity().key_context = zoda::KeyContext::try_from("Root");
    // As the shell's host does: move on, and while a trap held focus, until focus is back inside.
    root.interactivity().on_action<dedo_rive::root::Tab>([](const dedo_rive::root::Tab&, Window& window, App& cx) {
      // Read before focus moves: after the first step focus may already be outside, and the trap
      // to return to would be lost.
      std::optional<FocusHandle> trap = active_focus_trap(window, cx);
      window.focus_next(cx);
      // With no trap the loop is skipped and Tab moves one step. With one, up to eight further
      // steps look for a way back in, so a trap that focus cannot reach does not loop forever.
      for (int step = 0; trap && step < 8 && !trap->contains_focused(window, cx); ++step) window.focus_next(cx);
    });
    root.children_list().emplace_back(field("before", before));
    dedo_rive::Dialog dialog(app);
    root.children_list().emplace_back(
        zoda::element::into_any_element(std::move(dialog).child(field("first", first)).child(field("second", second))));
    return zoda::element::into_any(std::move(root));
  });
  auto tab = [this] {
    send(zoda::KeyDownEvent{*zoda::Keystroke::parse("tab"), false, false});
    send(zoda::KeyUpEvent{*zoda::Keystroke::parse("tab")});
    std::optional<zoda::FocusId> focused;
    in_update([&focused](Window& window, App&) { focused = window.focused_id(); });
    return focused;
  };
  focus(before);
  EXPECT_EQ(tab(), first.id()) << "outside any trap Tab just moves on";
  EXPECT_EQ(tab(), second.id());
  EXPECT_EQ(tab(), first.id()) << "past the last field inside, back to the first";
}

}  // namespace
}  // namespace kit_focus_trap_test
