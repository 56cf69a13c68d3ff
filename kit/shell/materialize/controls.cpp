#include "kit/shell/materialize/controls.h"

#include <array>
#include <string>
#include <string_view>

#include "kit/base/button/button.h"
#include "kit/base/button/checkbox.h"
#include "kit/base/button/link.h"
#include "kit/shell/materialize/components/tooltip.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "kit/shell/policy/capabilities.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::materialize {

namespace {

constexpr std::array<std::string_view, 4> FOCUSING = {"track_focus", "tab_index", "tab_stop", "role"};
constexpr std::array<std::string_view, 2> TAB_ONLY = {"tab_index", "tab_stop"};

zoda::SharedString id_of(const NodeParts& parts) {
  const std::string* id = parts.component.string_payload();
  return zoda::SharedString(id ? std::string_view(*id) : std::string_view());
}

// The controls' own settings for the tab order, set only when the node gave them. The kit's
// setters change the control in place and hand it back; it is never assigned to itself.
template <class C>
void set_tab_order(C& control, const Behavior& b) {
  if (b.tab_index) std::move(control).tab_index(tab_index_of(*b.tab_index));
  if (b.tab_stop) std::move(control).tab_stop(*b.tab_stop);
}

// Opens a link's address with the application's opener, but only an address the shell hands to
// the platform at all: a template slot can put any text into `href` after recording checked it.
void open_link(const zoda::SharedString& href, const zoda::ClickEvent&, zoda::Window&, zoda::App& app) {
  if (capability::is_openable_url(href.view())) app.open_url(std::string(href.view()));
}

// The end of every control's chain: its state styles when it takes them, the input handlers of
// the behaviour, then the base style and the children.
template <class C>
zoda::AnyElement finish_control(C&& control, const RenderContext& cx, NodeParts& parts, bool state_styles = true) {
  if (state_styles) with_active_and_focus(with_hover(control, parts.resolved.states), parts.resolved.states);
  return finish(with_input_handlers(std::move(control), parts.resolved.behavior, cx.runtime()), parts.resolved.base,
                std::move(parts.children));
}

}  // namespace

zoda::AnyElement button(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Button");
  warn_unhonoured_a11y(b, "Button", FOCUSING);
  dedo_rive::Button control = dedo_rive::Button(id_of(parts)).selected(b.selected).disabled(b.disabled);
  if (b.accessibility_label) std::move(control).accessibility_label(*b.accessibility_label);
  if (std::optional<zoda::FocusHandle> focus = resolve_focus(cx.drawing, b.track_focus, "Button", "track_focus"))
    std::move(control).track_focus(*focus);
  set_tab_order(control, b);
  if (b.role) std::move(control).role(dedo_rive::control::RoleOverride::with(*b.role));
  if (b.on_click) std::move(control).on_click(OnClick{cx.runtime().downgrade(), *b.on_click});
  // The tooltip's hover listener comes after the node's own, which it keeps and calls.
  with_active_and_focus(with_hover(control, parts.resolved.states), parts.resolved.states);
  control = with_input_handlers(std::move(control), b, cx.runtime());
  control = components::tooltip::with_control_tooltip(std::move(control), b, cx.window, cx.app);
  return finish(std::move(control), parts.resolved.base, std::move(parts.children));
}

zoda::AnyElement link(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Link");
  warn_unhonoured_a11y(b, "Link", TAB_ONLY);
  dedo_rive::Link control = dedo_rive::Link(id_of(parts)).disabled(b.disabled);
  if (b.accessibility_label) std::move(control).accessibility_label(*b.accessibility_label);
  set_tab_order(control, b);
  if (b.href) std::move(control).href(*b.href).open_with(&open_link);
  if (b.on_click) std::move(control).on_activate(OnClick{cx.runtime().downgrade(), *b.on_click});
  return finish_control(std::move(control), cx, parts);
}

zoda::AnyElement checkbox(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Checkbox");
  warn_unhonoured_a11y(b, "Checkbox", FOCUSING);
  using dedo_rive::CheckedState;
  const CheckedState state = b.checked ? CheckedState::Checked : CheckedState::Unchecked;
  dedo_rive::Checkbox control = dedo_rive::Checkbox(id_of(parts)).checked(state).disabled(b.disabled);
  if (b.accessibility_label) std::move(control).accessibility_label(*b.accessibility_label);
  if (std::optional<zoda::FocusHandle> focus = resolve_focus(cx.drawing, b.track_focus, "Checkbox", "track_focus"))
    std::move(control).track_focus(*focus);
  set_tab_order(control, b);
  if (b.role) std::move(control).role(dedo_rive::control::RoleOverride::with(*b.role));
  if (b.on_change) std::move(control).on_change(OnChange{cx.runtime().downgrade(), *b.on_change});
  return finish_control(std::move(control), cx, parts);
}

zoda::AnyElement switch_control(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Switch");
  warn_unhonoured_a11y(b, "Switch", TAB_ONLY);
  dedo_rive::Switch control = dedo_rive::Switch(id_of(parts)).checked(b.checked).disabled(b.disabled);
  set_tab_order(control, b);
  if (b.on_change) std::move(control).on_change(OnChange{cx.runtime().downgrade(), *b.on_change});
  const StateStyles& states = parts.resolved.states;
  if (states.hover || states.active || states.focus)
    warn(TARGET, "state styles on a Switch are ignored; style the row around it instead");
  return finish_control(std::move(control), cx, parts, false);
}

}  // namespace rizi_vivuz::materialize
