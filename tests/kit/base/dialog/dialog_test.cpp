// Dialogs and sheets in a headless window: which presses the backdrop swallows and which close,
// Escape and Enter in their key contexts with the owner's guards, the close reports with and
// without a handle, and the handle's open flag and callback.
#include "kit/base/dialog/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../init/kit_window.h"
#include "kit/base/actions.h"
#include "kit/base/dialog/sheet.h"
#include "kit/base/init.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/keymap.h"

namespace kit_dialog_test {
namespace {

using dedo_rive::Dialog;
using dedo_rive::DialogHandle;
using dedo_rive::Sheet;
using kit_init_test::App;
using kit_init_test::Window;
using zoda::MouseButton;
using zoda::Pixels;
using zoda::px;
using Lines = std::vector<std::string>;

// Turns a button into the word that the logs and expected lists use; a button beyond the three
// named ones reads "other".
std::string button_name(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return "left";
    case MouseButton::Right:
      return "right";
    case MouseButton::Middle:
      return "middle";
    default:
      return "other";
  }
}

// A page that logs the presses reaching it and the cancels that bubble out of an overlay, with
// the overlay the test builds on top; focus sits in a field inside the overlay.
struct OverlayPage : kit_init_test::KitWindow {
  // Shared by the page's listeners and the overlay's callbacks, so the order of entries is the
  // order in which they ran. press() and key() empty it as they return it; an entry made between
  // inputs stays until the next of them.
  Lines log;
  zoda::FocusHandle field = make_focus_handle();
  // Must be set before the first show(): the page builder calls it without a check, and calling an
  // empty std::function throws. It is read through this at each build, so assigning a new one
  // changes what the next build shows.
  std::function<zoda::AnyElement(Window&, App&)> overlay;

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
  }

  // The field inside the overlay: a 40 px square at the centre.
  zoda::AnyElement field_element() {
    zoda::element::Stateful<zoda::Div> box = zoda::div().id("field").track_focus(field);
    box.style().size.width = px(40);
    box.style().size.height = px(40);
    return zoda::element::into_any_element(std::move(box));
  }

  // Opens the page once; later calls draw it again with the current overlay.
  void show() {
    // This is the window's handle from the kit fixture. DialogPage has a member of the same name,
    // but that one is not visible here.
    if (handle) {
      // Only the overlay function was replaced, which the window cannot notice by itself; the
      // refresh makes the following draw build the page again.
      in_update([](Window& window, App&) { window.refresh(); });
      draw();
      focus(field);
      return;
    }
    open([this](Window& window, App& app) {
      zoda::element::Stateful<zoda::Div> page = zoda::div().id("page");
      page.size_full();
      Lines* out = &log;
      page.interactivity().on_any_mouse_down([out](const zoda::MouseDownEvent& event, Window&, App&) {
        out->push_back("page " + button_name(event.button));
      });
      page.interactivity().on_action<dedo_rive::actions::Cancel>(
          [out](const dedo_rive::actions::Cancel&, Window&, App&) { out->push_back("outer cancel"); });
      // The overlay is a child of the page, so a press or action it does not stop bubbles to the
      // listeners above. "page left" or "outer cancel" in the log therefore means that the overlay
      // let it through.
      page.children_list().emplace_back(overlay(window, app));
      return zoda::element::into_any(std::move(page));
    });
    focus(field);
  }

  // Moves the pointer to the point before pressing, sends the matching release, then returns what
  // was logged and leaves the log empty for the next input.
  Lines press(MouseButton button, float x, float y) {
    zoda::Point<Pixels> at{px(x), px(y)};
    send(zoda::MouseMoveEvent{at, std::nullopt, {}});
    send(zoda::MouseDownEvent{button, at, {}, 1, false});
    send(zoda::MouseUpEvent{button, at, {}, 1});
    return std::exchange(log, {});
  }
  Lines key(const char* keystroke) {
    // The text has to be a valid keystroke, since the parse result is dereferenced unchecked.
    send(zoda::KeyDownEvent{*zoda::Keystroke::parse(keystroke), false, false});
    send(zoda::KeyUpEvent{*zoda::Keystroke::parse(keystroke)});
    return std::exchange(log, {});
  }
};

// How one dialog is set up, and what the test expects of it.
struct DialogCase {
  // The defaults describe an open dialog that a left press, Escape or Enter can close, so a case
  // names only what differs. Designated initializers must follow declaration order, so moving a
  // field can break the cases.
  const char* name;
  bool backdrop = true;
  bool overlay_closable = true;
  bool backdrop_dismissable = true;
  bool keyboard = true;
  bool cancel_agrees = true;
  bool ok_agrees = true;
  // Pixels at the top that the backdrop leaves free: with 50, a press at y 20 reaches the page and
  // one at y 50 hits the backdrop.
  float backdrop_top = 0;
  bool with_handle = true;
  bool with_open_change = false;
};

struct DialogPage : OverlayPage {
  // Hides the window handle of the same name: in this fixture and its tests the name means the
  // dialog's handle, while show() still checks the window's. The tests keep it so they can read or
  // change the open state from outside.
  std::optional<DialogHandle> handle;

  // With with_handle false this leaves an earlier handle in place, and the overlay would still
  // pass it on; the caller has to reset it first.
  void show_dialog(const DialogCase& c) {
    if (c.with_handle) {
      // A new handle that starts open for each case, because the case before may have closed the
      // old one.
      handle.emplace(true);
      Lines* out = &log;
      handle->set_callback([out](bool open, uint8_t reason, Window&, App&) {
        out->push_back("handle " + std::to_string(open) + " " + std::to_string(reason));
      });
    }
    // Takes the case by value because the function runs again on later draws, when the caller's
    // case may be gone. The handle is read through this, so each build passes on the current one.
    overlay = [this, c](Window&, App& app) {
      Lines* out = &log;
      Dialog dialog(app);
      dialog.id = 7;
      dialog.handle = handle;
      dialog.keyboard = c.keyboard;
      dialog.overlay_closable = c.overlay_closable;
      dialog.backdrop_dismissable = c.backdrop_dismissable;
      dialog.backdrop_top = px(c.backdrop_top);
      if (c.backdrop) dialog.backdrop = zoda::element::into_any_element(zoda::div().size_full());
      // Logs under its own words, so a test can tell this report from the handle's, which carries
      // the same open flag and reason.
      if (c.with_open_change)
        dialog.on_open_change = dedo_rive::dialog::OpenChange::make([out](bool open, uint8_t reason, Window&, App&) {
          out->push_back("open change " + std::to_string(open) + " " + std::to_string(reason));
        });
      // The guard logs before it answers. A log that ends at "cancel?" thus shows that the guard
      // was asked and that its false stopped everything after it.
      dialog.on_cancel =
          dedo_rive::dialog::CloseGuard::make([out, agrees = c.cancel_agrees](const zoda::ClickEvent&, Window&, App&) {
            out->push_back("cancel?");
            return agrees;
          });
      dialog.on_close = dedo_rive::dialog::CloseListener::make(
          [out](const zoda::ClickEvent&, Window&, App&) { out->push_back("on_close"); });
      return zoda::element::into_any_element(
          std::move(dialog)
              .on_ok([out, agrees = c.ok_agrees](const zoda::ClickEvent&, Window&, App&) {
                out->push_back("ok?");
                return agrees;
              })
              .request_close([out](bool confirmed, Window&, App&) {
                out->push_back("request_close " + std::to_string(confirmed));
              })
              .child(field_element()));
    };
    show();
  }
};

TEST_F(DialogPage, BackdropPressesAreSwallowedAndOnlyAnAgreedLeftPressCloses) {
  struct Case {
    DialogCase dialog;
    MouseButton button;
    float y;
    Lines expected;
  };
  // The full order of an agreed close: guard, handle (now closed, reason 1 for the backdrop),
  // request_close with confirmed 0, then on_close.
  const Lines closed = {"cancel?", "handle 0 1", "request_close 0", "on_close"};
  const Case cases[] = {
      {{.name = "no backdrop", .backdrop = false}, MouseButton::Left, 20, {"page left"}},
      {{.name = "left"}, MouseButton::Left, 20, closed},
      {{.name = "right"}, MouseButton::Right, 20, {}},
      {{.name = "middle"}, MouseButton::Middle, 20, {}},
      {{.name = "not overlay closable", .overlay_closable = false}, MouseButton::Left, 20, {}},
      {{.name = "not dismissable", .backdrop_dismissable = false}, MouseButton::Left, 20, {}},
      {{.name = "above backdrop_top", .backdrop_top = 50}, MouseButton::Left, 20, {"page left"}},
      {{.name = "at backdrop_top", .backdrop_top = 50}, MouseButton::Left, 50, closed},
      {{.name = "cancel declines", .cancel_agrees = false}, MouseButton::Left, 20, {"cancel?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog.name);
    log.clear();
    show_dialog(c.dialog);
    EXPECT_EQ(press(c.button, 20, c.y), c.expected);
    // Only the full closing sequence may clear the flag. With "cancel declines" the log is just
    // "cancel?", so the handle must still be open.
    EXPECT_EQ(handle->is_open(), c.expected != closed);
    // The same point is pressed again: with the dialog closed its backdrop no longer swallows the
    // press, so the page gets it.
    if (c.expected == closed) EXPECT_EQ(press(MouseButton::Left, 20, c.y), Lines{"page left"}) << "gone once closed";
  }
}

TEST_F(DialogPage, EscapeCancelsAndEnterConfirmsUnlessTheOwnerDeclines) {
  struct Case {
    DialogCase dialog;
    const char* keystroke;
    Lines expected;
  };
  // Escape reports reason 2 and confirmed 0, Enter reason 3 and confirmed 1. Without a handle the
  // other entries stay the same. With the keyboard off the log stays empty, so not even the page's
  // "outer cancel" is heard.
  const Case cases[] = {
      {{.name = "escape"}, "escape", {"cancel?", "handle 0 2", "request_close 0", "on_close"}},
      {{.name = "enter"}, "enter", {"ok?", "handle 0 3", "request_close 1", "on_close"}},
      {{.name = "cancel declines", .cancel_agrees = false}, "escape", {"cancel?"}},
      {{.name = "ok declines", .ok_agrees = false}, "enter", {"ok?"}},
      {{.name = "no handle", .with_handle = false}, "escape", {"cancel?", "request_close 0", "on_close"}},
      {{.name = "open change", .with_handle = false, .with_open_change = true},
       "escape",
       {"cancel?", "open change 0 2", "request_close 0", "on_close"}},
      {{.name = "no keyboard", .keyboard = false}, "escape", {}},
      {{.name = "no keyboard enter", .keyboard = false}, "enter", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog.name);
    log.clear();
    // Without this the "no handle" case would reuse the handle left open by "ok declines", and
    // "handle 0 2" would appear in its log.
    handle.reset();
    show_dialog(c.dialog);
    EXPECT_EQ(key(c.keystroke), c.expected);
  }
}

TEST_F(DialogPage, AClosedDialogDrawsNothingAndPassesPresses) {
  show_dialog({.name = "closed"});
  // Closing through the handle runs its callback but asks no guard and calls neither request_close
  // nor on_close. Its entry waits in the log, which is why it comes first in the next press's
  // result.
  in_update([this](Window& window, App& app) { handle->set_open(false, 2, window, app); });
  draw();
  EXPECT_EQ(press(MouseButton::Left, 20, 20), (Lines{"handle 0 2", "page left"}));
  EXPECT_EQ(key("escape"), Lines{}) << "no dialog handles it";

  overlay = [](Window&, App& app) {
    Dialog dialog(app);
    // This dialog gets no handle, so default_open alone decides that it starts closed; its
    // backdrop must then not catch the press.
    dialog.default_open = false;
    dialog.backdrop = zoda::element::into_any_element(zoda::div().size_full());
    return zoda::element::into_any_element(std::move(dialog));
  };
  show();
  EXPECT_EQ(press(MouseButton::Left, 20, 20), Lines{"page left"}) << "default_open false";
}

using KitDialogHandle = kit_init_test::KitWindow;

TEST_F(KitDialogHandle, AnUnchangedValueNeitherCallsBackNorRefreshes) {
  KitDialogHandle& w = *this;
  w.open([](Window&, App&) { return zoda::element::into_any(zoda::div()); });
  DialogHandle handle(false);
  // The callback is set on one copy and the value changed through the other, so the test also
  // shows that copies share both.
  DialogHandle shared = handle;
  Lines log;
  Lines* out = &log;
  handle.set_callback([out](bool open, uint8_t reason, Window&, App&) {
    out->push_back(std::to_string(open) + " " + std::to_string(reason));
  });
  // Sets the value through the copy and returns whether that marked the window dirty. The flag is
  // read inside the update, before the draw; the draw then gives the next call a clean window, so
  // one call's change is not counted for another.
  auto set = [&](bool open, uint8_t reason) {
    bool dirty = false;
    w.in_update([&](Window& window, App& app) {
      shared.set_open(open, reason, window, app);
      dirty = window.invalidator().is_dirty();
    });
    w.draw();
    return dirty;
  };
  EXPECT_FALSE(set(false, 2)) << "unchanged";
  EXPECT_EQ(log, Lines{});
  EXPECT_TRUE(set(true, 0));
  EXPECT_TRUE(handle.is_open()) << "copies share the flag";
  EXPECT_FALSE(set(true, 0));
  // Of the three calls only the one from false to true changed the value, so there is one entry.
  EXPECT_EQ(log, Lines{"1 0"});
}

TEST_F(KitDialogHandle, ACallbackMayReplaceItselfFromInside) {
  KitDialogHandle& w = *this;
  w.open([](Window&, App&) { return zoda::element::into_any(zoda::div()); });
  DialogHandle handle(true);
  Lines log;
  Lines* out = &log;
  // Captures a copy of the handle, which is enough to replace the shared callback. The closure
  // being replaced is the one running and it owns that copy, so it has to stay alive until the
  // call returns.
  handle.set_callback([out, handle](bool, uint8_t reason, Window&, App&) {
    out->push_back("first " + std::to_string(reason));
    handle.set_callback(
        [out](bool, uint8_t reason, Window&, App&) { out->push_back("second " + std::to_string(reason)); });
  });
  // The three calls alternate closed, open, closed, because an unchanged value would call nothing.
  // The replacement does not run for the call that installs it: reason 1 is logged by "first"
  // alone.
  w.in_update([&](Window& window, App& app) { handle.set_open(false, 1, window, app); });
  w.in_update([&](Window& window, App& app) { handle.set_open(true, 0, window, app); });
  w.in_update([&](Window& window, App& app) { handle.set_open(false, 3, window, app); });
  EXPECT_EQ(log, (Lines{"first 1", "second 0", "second 3"}));
}

// How one sheet is set up.
struct SheetCase {
  const char* name;
  bool backdrop = true;
  bool modal = true;
  bool overlay_closable = true;
  // Unset leaves the sheet's own value untouched, unlike the dialog case, which writes 0.
  std::optional<float> backdrop_top;
};

struct SheetPage : OverlayPage {
  // The sheet gets no handle and its callbacks only log, so a request to close does not take it
  // off the page.
  void show_sheet(const SheetCase& c) {
    overlay = [this, c](Window&, App& app) {
      Lines* out = &log;
      Sheet sheet(app);
      sheet.modal = c.modal;
      sheet.overlay_closable = c.overlay_closable;
      if (c.backdrop_top) sheet.backdrop_top = px(*c.backdrop_top);
      if (c.backdrop) sheet.backdrop = zoda::element::into_any_element(zoda::div().size_full());
      sheet.on_close = dedo_rive::dialog::CloseListener::make(
          [out](const zoda::ClickEvent&, Window&, App&) { out->push_back("on_close"); });
      return zoda::element::into_any_element(
          std::move(sheet)
              .request_close([out](Window&, App&) { out->push_back("request_close"); })
              .child(field_element()));
    };
    show();
  }
};

TEST_F(SheetPage, EscapeAsksToCloseAndGoesOnAndTheModalBackdropCatchesPresses) {
  struct Case {
    SheetCase sheet;
    MouseButton button;
    float y;
    Lines expected;
  };
  // A sheet has no guard to ask here: request_close comes first, then on_close.
  const Lines closed = {"request_close", "on_close"};
  const Case cases[] = {
      {{.name = "left"}, MouseButton::Left, 20, closed},
      {{.name = "right"}, MouseButton::Right, 20, {}},
      {{.name = "not closable", .overlay_closable = false}, MouseButton::Left, 20, {}},
      {{.name = "not modal", .modal = false}, MouseButton::Left, 20, {"page left"}},
      {{.name = "no backdrop", .backdrop = false}, MouseButton::Left, 20, {"page left"}},
      {{.name = "above backdrop_top", .backdrop_top = 50}, MouseButton::Left, 20, {"page left"}},
      {{.name = "below backdrop_top", .backdrop_top = 50}, MouseButton::Left, 60, closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet.name);
    log.clear();
    show_sheet(c.sheet);
    EXPECT_EQ(press(c.button, 20, c.y), c.expected);
    focus(field);  // a press that reaches the page may take focus away
    // Runs after every case, even those whose press already asked to close, since the sheet is
    // still there. Unlike the dialog, the sheet lets Cancel bubble on, so "outer cancel" follows
    // its own two entries.
    EXPECT_EQ(key("escape"), (Lines{"request_close", "on_close", "outer cancel"})) << "and the outer handler hears it";
  }
}

}  // namespace
}  // namespace kit_dialog_test
