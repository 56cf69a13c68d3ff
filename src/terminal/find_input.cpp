// The find bar's field: a single-line text state of the component kit behind `FindField`.
#include <memory>
#include <utility>

#include "kit/base/global_state.h"
#include "kit/base/init.h"
#include "kit/base/input/base/actions.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/input.h"
#include "src/settings/effective.h"
#include "src/terminal/find_field.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

namespace {

using FindState = dedo_rive::input::InputBaseState<dedo_rive::input::InputMode>;
using dedo_rive::input::InputEvent;

zoda::Hsla find_input_hsla(const settings::Hsla& c) { return zoda::Hsla{c.h, c.s, c.l, c.a}; }

// Tells `on_event` what the state reports that the find bar listens for.
zoda::Subscription find_input_events(const zoda::Entity<FindState>& state, zoda::App& app, FindFieldListener on_event) {
  auto listener = std::make_shared<FindFieldListener>(std::move(on_event));
  return app.subscribe<InputEvent>(state, [listener](zoda::Entity<FindState>, const InputEvent& event, zoda::App& inner) {
    switch (event.kind) {
      case InputEvent::Kind::Change: (*listener)(FindFieldEvent{FindFieldEvent::TextChanged{}}, inner); break;
      case InputEvent::Kind::Submit: (*listener)(FindFieldEvent{FindFieldEvent::Submit{event.shift}}, inner); break;
      case InputEvent::Kind::Focus: (*listener)(FindFieldEvent{FindFieldEvent::Focused{}}, inner); break;
      case InputEvent::Kind::Blur:
      case InputEvent::Kind::PasteOther:
      case InputEvent::Kind::Step: break;
    }
  });
}

class KitFindField final : public FindField {
 public:
  KitFindField(zoda::Entity<FindState> state, zoda::FocusHandle focus, zoda::App& app, FindFieldListener on_event)
      : state_(std::move(state)),
        focus_(std::move(focus)),
        app_(&app),
        events_(find_input_events(state_, app, std::move(on_event))) {}

  std::string text() const override { return state_.read(*app_).text.to_string(); }
  void select_all(zoda::Window& window, zoda::App& app) override {
    app.update_entity(state_, [&](FindState& s, FindState::Context& cx) { s.select_all(window, cx); });
  }
  const zoda::FocusHandle& focus_handle() const override { return focus_; }
  void focus(zoda::Window& window, zoda::App& app) override {
    window.focus(focus_);
    app.update_entity(state_, [](FindState& s, FindState::Context& cx) {
      cx.app().update_entity(s.blink_cursor,
                             [](dedo_rive::input::BlinkCursor& blink, dedo_rive::input::BlinkCursor::Context& bcx) {
                               blink.start(bcx);
                             });
    });
  }
  // The field's own actions, delivered to it as the focused element once this event is over.
  void copy(zoda::Window& window, zoda::App& app) override {
    window.dispatch_action(std::make_unique<dedo_rive::input::state::Copy>(), app);
  }
  void paste(zoda::Window& window, zoda::App& app) override {
    window.dispatch_action(std::make_unique<dedo_rive::input::state::Paste>(), app);
  }
  // The field takes its text colour and size from the element around it.
  zoda::AnyElement element(zoda::Window&, zoda::App&) override {
    auto frame = zoda::div().flex().items_center().size_full().text_sm();
    frame.style().text.color = find_input_hsla(settings::find_field_colors().text);
    return zoda::element::into_any_element(std::move(frame).child(dedo_rive::Input(state_)));
  }

 private:
  zoda::Entity<FindState> state_;
  zoda::FocusHandle focus_;
  // The field lives in the one application of the UI thread, as does its owner.
  zoda::App* app_;
  zoda::Subscription events_;
};

}  // namespace

dedo_rive::input::InputEditorStyle find_field_style(const settings::FindFieldColors& colors) {
  dedo_rive::input::InputEditorStyle style;
  style.foreground = find_input_hsla(colors.text);
  style.cursor_color = find_input_hsla(colors.cursor);
  style.muted_color = find_input_hsla(colors.placeholder);
  style.gutter_background = find_input_hsla(colors.background);
  style.indent_guide_color = find_input_hsla(colors.border);
  style.selection_color = find_input_hsla(colors.selection);
  return style;
}

std::unique_ptr<FindField> make_kit_find_field(zoda::Window& window, zoda::App& app, FindFieldListener on_event) {
  // The field's keys are the kit's: a program that has not set the kit up gets it here, once.
  if (!app.has_global<dedo_rive::GlobalState>()) dedo_rive::init(app);
  zoda::Entity<FindState> state = app.new_entity<FindState>([&](FindState::Context& cx) {
    FindState field = FindState(window, cx).placeholder(zoda::SharedString("Find in terminal"));
    field.set_editor_style(find_field_style(settings::find_field_colors()));
    return field;
  });
  zoda::FocusHandle focus = state.read(app).focus_handle;
  return std::make_unique<KitFindField>(std::move(state), std::move(focus), app, std::move(on_event));
}

}  // namespace mirvo_app::terminal
