// What the find bar needs of its one-line text field, and the field it uses: a single-line field
// of the component kit (find_input.cpp).
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/window/input/focus.h"

namespace mirvo_app::settings {
struct FindFieldColors;
}

namespace dedo_rive::input {
struct InputEditorStyle;
}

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
  virtual void select_all(zoda::Window& window, zoda::App& app) = 0;
  virtual const zoda::FocusHandle& focus_handle() const = 0;
  // Gives the field the keyboard and starts its caret blinking anew.
  virtual void focus(zoda::Window& window, zoda::App& app) = 0;
  // The field's own copy and paste (the pane's bindings reach it while it has the keyboard).
  virtual void copy(zoda::Window& window, zoda::App& app) = 0;
  virtual void paste(zoda::Window& window, zoda::App& app) = 0;
  // The field as an element for this frame.
  virtual zoda::AnyElement element(zoda::Window& window, zoda::App& app) = 0;
};

using FindFieldListener = zoda::Callback<void(const FindFieldEvent&, zoda::App&)>;

// The kit's single-line field with the placeholder "Find in terminal", in the application
// theme's colours; `on_event` hears of its edits, Enter and focus.
std::unique_ptr<FindField> make_kit_find_field(zoda::Window& window, zoda::App& app, FindFieldListener on_event);

// The field's style: text and caret in the foreground colour, the placeholder muted, the input
// background, the border and the selection colours.
dedo_rive::input::InputEditorStyle find_field_style(const settings::FindFieldColors& colors);

}  // namespace mirvo_app::terminal
