/*
 * Builds a sheet's element tree for one frame: a viewport-sized host with the key context and
 * cancel action, then the backdrop with its press layer, then the owner's children, wrapped in a
 * focus trap and the window anchor. Cancel and backdrop presses both end in one shared closing
 * record. That record only calls the owner's callbacks; nothing here removes the sheet itself.
 */
#include "kit/base/dialog/sheet.h"

#include "kit/base/actions.h"
#include "kit/base/dialog/overlay_host.h"
#include "kit/base/focus_trap/focus_trap.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/context.h"
#include "zoda/window/window.h"

namespace dedo_rive::dialog {

Sheet::Sheet(App& cx) : focus_handle_(cx.focus_handle()) {}

Sheet&& Sheet::request_close(zoda::Callback<void(Window&, App&)> callback) && {
  request_close_ = zoda::Rc<zoda::Callback<void(Window&, App&)>>::make(std::move(callback));
  return std::move(*this);
}

namespace {

// Asks the owner to close the sheet, then tells it that it closed.
struct SheetClosing {
  zoda::Rc<zoda::Callback<void(Window&, App&)>> request_close;
  CloseListener on_close;

  // Either callback may be unset. The listener gets a default-made click event, since neither a
  // cancel nor a backdrop press supplies a click.
  void close(Window& window, App& cx) const {
    if (request_close) (*request_close)(window, cx);
    if (on_close) (*on_close)(ClickEvent{}, window, cx);
  }
};

}  // namespace

AnyElement Sheet::render(Window& window, App&) && {
  // The render consumes the sheet, but both handlers run later, so the callbacks move into a
  // counted record that each handler keeps alive.
  zoda::Rc<SheetClosing> closing =
      zoda::Rc<SheetClosing>::make(SheetClosing{std::move(request_close_), std::move(on_close)});
  zoda::element::Stateful<zoda::Div> host = overlay_host(zoda::ElementId("sheet-host"), window);
  zoda::Interactivity& record = host.interactivity();
  // A fixed name: parsed once.
  static const zoda::KeyContext kSheetContext = zoda::KeyContext::try_from("Sheet");
  record.key_context = kSheetContext;
  record.on_action<actions::Cancel>([closing](const actions::Cancel&, Window& w, App& app) {
    // Outer handlers hear the cancel too.
    app.propagate();
    closing->close(w, app);
  });

  zoda::SmallVec<AnyElement, 2>& kids = host.children_list();
  if (backdrop) {
    kids.emplace_back(std::move(*backdrop));
    overlay_host::PressListener press;
    if (modal) {
      press = [closing, top = backdrop_top, closable = overlay_closable](const zoda::MouseDownEvent& event, Window& w,
                                                                         App& app) {
        // With a top of 40, a press at y 39 leaves here still propagating, while one at y 40 is
        // caught.
        if (top && event.position.y < *top) return;
        app.stop_propagation();
        // Propagation has stopped by now, so a right press, or a press on a sheet that is not
        // closable, is swallowed without closing.
        if (event.button != zoda::MouseButton::Left || !closable) return;
        closing->close(w, app);
      };
    }
    kids.emplace_back(press_layer(std::nullopt, std::move(press)));
  }
  for (AnyElement& child : children_) kids.emplace_back(std::move(child));
  host.style().refine(style_);
  return in_window_anchor(focus_trap::focus_trap(std::move(host), "sheet", std::move(focus_handle_)));
}

}  // namespace dedo_rive::dialog
