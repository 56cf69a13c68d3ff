// What the find bar needs of its one-line text field. The terminal module owns a small field of
// its own; the kit's text field takes its place behind this interface later.
#pragma once

#include <string>
#include <variant>

#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/window/input/focus.h"

namespace mirvo_app::terminal {

// What the field tells the find bar.
struct FindFieldEvent {
  struct TextChanged {};
  // Enter, with Shift held or not.
  struct Submit {
    bool shift = false;
  };
  struct Focused {};
  std::variant<TextChanged, Submit, Focused> event;
};

class FindField {
 public:
  virtual ~FindField() = default;
  // The whole text.
  virtual std::string text() const = 0;
  virtual void select_all() = 0;
  virtual const zoda::FocusHandle& focus_handle() const = 0;
  // Shows the caret at once and starts its blink again.
  virtual void restart_blink() = 0;
  // The field's own copy and paste (the pane's bindings reach it while it has the keyboard).
  virtual void copy(zoda::App& app) = 0;
  virtual void paste(zoda::App& app) = 0;
  // The field as an element for this frame.
  virtual zoda::AnyElement element(zoda::Window& window, zoda::App& app) = 0;
};

}  // namespace mirvo_app::terminal
