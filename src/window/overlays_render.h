// Everything drawn above the layout: the overlays of mods (dialogs, popups, toasts, movable
// windows), the notice of a failed core update and the update pill.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/layout/node.h"
#include "src/window/ports.h"
#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/fwd.h"

namespace mirvo_app::window {

class AppWindow;

// What the layout drawing lends the overlays: the element of a mod slot by its address, a small
// layout tree drawn with no focused nodes and no pane frame, and a box made to track the focus
// handle behind a window focus id; with `trap`, a region Tab and Shift-Tab keep the keyboard in.
struct OverlayParts {
  zoda::FnRef<zoda::AnyElement(const std::string& slot)> slot;
  zoda::FnRef<zoda::AnyElement(const layout::Node& tree)> tree;
  zoda::FnRef<zoda::AnyElement(zoda::element::Stateful<zoda::Div> box, FocusId focus, bool trap)> track_focus;
};

// The update pill: its message, the version of an update ready to install, and the key that
// keeps it away once dismissed ("app:" and the version, else the message).
struct UpdatePill {
  std::string message;
  std::optional<std::string> ready;
  std::string key;
};
// The pill to show now; none without a message or once its key was dismissed.
std::optional<UpdatePill> update_pill(const AppWindow& window);

// The elements above the layout in painting order, for a window of that content size.
std::vector<zoda::AnyElement> render_overlays(AppWindow& window, zoda::Window& ui, zoda::App& app, float width,
                                              float height, const OverlayParts& parts);

}  // namespace mirvo_app::window
