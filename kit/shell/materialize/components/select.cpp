/*
 * Turns a described select, combobox or date picker node into the kit's element for it. The select
 * and the combobox share one template, which reports settings the root cannot use, resolves two
 * focus handles, attaches the handlers and passes the root to `finish` with the node's style and
 * children. The date picker takes its own path, because its focus handle comes in its payload and
 * it is not built without one. Whether a picker is open is read from the node on each build;
 * nothing is kept here between builds.
 */
#include "kit/shell/materialize/components/select.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/base/date_picker/date_picker.h"
#include "kit/base/select/combobox.h"
#include "kit/base/select/select.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::select {

namespace {

// A confirm or dismiss carried to the script: no payload; nothing once the runtime is gone.
struct OnSignal : Target {
  void operator()(zoda::Window& window, zoda::App& app) const {
    // The reference taken here lasts for the whole dispatch, so the runtime cannot go away while
    // the callback runs.
    if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_signal(callback, window, app);
  }
};

// The handlers a select and a combobox store alike.
template <class Root>
struct ComboboxRoot {
  // The handler stores a downgraded runtime reference, so an element that outlives the runtime
  // does not keep it alive.
  static Root on_confirm(Root root, const RuntimeRef& runtime, CallbackId callback) {
    return std::move(root).on_confirm(OnSignal{{runtime.downgrade(), callback}});
  }
  static Root on_dismiss(Root root, const RuntimeRef& runtime, CallbackId callback) {
    return std::move(root).on_dismiss(OnSignal{{runtime.downgrade(), callback}});
  }
  static Root on_open_change(Root root, const RuntimeRef& runtime, CallbackId callback) {
    return std::move(root).on_open_change(OnChange{{runtime.downgrade(), callback}});
  }
};

// A payload that is not a string yields an empty id instead of an error, so the root is still
// built.
std::string id_of(const NodeParts& parts) {
  const std::string* id = parts.component.string_payload();
  return id ? *id : std::string();
}

// `is_select` decides one thing only: whether an accessibility label is reported as unsupported.
// `name` is used just for the messages. `parts` is spent by the call, since its children are moved
// out at the end.
template <class Root>
zoda::AnyElement combobox_root(Root root, std::string_view name, bool is_select, const RenderContext& cx,
                               NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, name);
  constexpr std::string_view HONOURED[] = {"track_focus", "content_focus_handle"};
  warn_unhonoured_a11y(b, name, HONOURED);
  // Each flag says whether the script set the option. `default_open` is passed as it stands, so a
  // value of false counts as not set and is not reported.
  const std::pair<std::string_view, bool> unsupported[] = {
      {"accessibility_label", !is_select && b.accessibility_label.has_value()},
      {"default_open", b.default_open},
      {"overlay_closable", b.overlay_closable.has_value()},
      {"anchor", b.anchor.has_value()},
      {"mouse_button", b.mouse_button.has_value()},
      {"open_delay", b.open_delay.has_value()},
      {"close_delay", b.close_delay.has_value()}};
  warn_unsupported(name, unsupported);
  if (parts.resolved.states.any())
    warn(TARGET, "state styles on a {} are ignored; put them on the element you drew as its trigger", name);

  std::optional<zoda::FocusHandle> trigger = resolve_focus(cx.drawing, b.track_focus, name, "track_focus");
  std::optional<zoda::FocusHandle> content =
      resolve_focus(cx.drawing, b.content_focus_handle, name, "content_focus_handle");
  // A missing trigger handle is only reported; the root is still built and shown.
  if (!trigger)
    warn(TARGET,
         "a {} with no `track_focus` handle never takes the keyboard, so Escape, Enter and the arrow keys reach "
         "nothing. Give it a FocusHandle and put the same handle on the element you drew as its trigger",
         name);
  (void)std::move(root).open(b.open.value_or(false)).disabled(b.disabled);
  // The result is dropped here because the setter is relied on to change `root` in place. An
  // absent handle skips the call, leaving whatever the kit root starts with.
  if (trigger) (void)std::move(root).focus_handle(*trigger);
  if (content) (void)std::move(root).content_focus_handle(*content);
  using Handlers = ComboboxRoot<Root>;
  // Unlike the setters above, these helpers take the root by value, so the result must be assigned
  // back; without that, `root` would be left moved from.
  if (b.on_open_change) root = Handlers::on_open_change(std::move(root), cx.runtime(), *b.on_open_change);
  if (b.on_confirm) root = Handlers::on_confirm(std::move(root), cx.runtime(), *b.on_confirm);
  if (b.on_dismiss) root = Handlers::on_dismiss(std::move(root), cx.runtime(), *b.on_dismiss);
  return finish(std::move(root), parts.resolved.base, std::move(parts.children));
}

}  // namespace

zoda::AnyElement select(const RenderContext& cx, NodeParts& parts) {
  dedo_rive::Select root{zoda::SharedString(id_of(parts))};
  if (parts.resolved.behavior.accessibility_label)
    (void)std::move(root).accessibility_label(*parts.resolved.behavior.accessibility_label);
  // The label was applied above because only this kind supports it; passing true keeps the shared
  // checks from reporting it.
  return combobox_root(std::move(root), "Select", true, cx, parts);
}

zoda::AnyElement combobox(const RenderContext& cx, NodeParts& parts) {
  return combobox_root(dedo_rive::Combobox{zoda::SharedString(id_of(parts))}, "Combobox", false, cx, parts);
}

zoda::AnyElement date_picker(const RenderContext& cx, NodeParts& parts) {
  constexpr std::string_view NAME = "DatePicker";
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, NAME);
  warn_unhonoured_a11y(b, NAME, {});
  // Confirm and dismiss are reported here, whereas the other two pickers wire them; an open change
  // is the only event this picker carries to the script.
  const std::pair<std::string_view, bool> unsupported[] = {{"accessibility_label", b.accessibility_label.has_value()},
                                                           {"on_confirm", b.on_confirm.has_value()},
                                                           {"on_dismiss", b.on_dismiss.has_value()},
                                                           {"default_open", b.default_open},
                                                           {"overlay_closable", b.overlay_closable.has_value()},
                                                           {"anchor", b.anchor.has_value()},
                                                           {"mouse_button", b.mouse_button.has_value()}};
  warn_unsupported(NAME, unsupported);
  // With a payload of another type both the id and the focus handle stay empty, and the node ends
  // in the same error branch as a released handle.
  const auto* spec = std::get_if<spec::DatePickerSpec>(&parts.component.payload);
  const std::string id = spec ? spec->id : std::string();
  std::optional<zoda::FocusHandle> focus;
  if (spec) focus = cx.runtime()->entity_store().focus(spec->focus_handle, cx.drawing.asker);
  // The picker's constructor needs a real handle, so this case cannot go on with a warning as the
  // combobox roots do. The node's children are not drawn either.
  if (!focus) {
    error(TARGET,
          "the focus handle given to DatePicker.new(\"{}\", handle) has been released, so there is no trigger left for "
          "the keyboard to reach and the picker is not rendered",
          id);
    return zoda::element::into_any_element(zoda::div());
  }
  dedo_rive::DatePicker picker{zoda::SharedString(id), *focus};
  (void)std::move(picker).open(b.open.value_or(false)).disabled(b.disabled);
  if (b.on_open_change) (void)std::move(picker).on_open_change(OnChange{{cx.runtime().downgrade(), *b.on_open_change}});
  return finish(std::move(picker), parts.resolved.base, std::move(parts.children));
}

}  // namespace rizi_vivuz::materialize::components::select
