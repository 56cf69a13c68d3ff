/*
 * Turns one folded description node into a drawable element by switching on its kind. Control
 * enters at `materialize_component`, which hands the node's parts to the builder for that kind;
 * text runs, mounted views and module components are built by the local helpers above it. Where a
 * helper has nothing to draw it returns an empty div, so the caller still gets an element and
 * needs no null case. The builders share the `CHECKING` mode through `not_in_this_build`: an
 * ordinary render carries on past an unavailable component, while a check also gets an error on
 * record.
 */
#include "kit/shell/materialize/component.h"

#include <fmt/core.h>

#include <memory>
#include <string_view>
#include <variant>

#include "kit/base/styled.h"
#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/materialize/components/accordion.h"
#include "kit/shell/materialize/components/avatar.h"
#include "kit/shell/materialize/components/collapsible.h"
#include "kit/shell/materialize/components/dock.h"
#include "kit/shell/materialize/components/editor.h"
#include "kit/shell/materialize/components/fps.h"
#include "kit/shell/materialize/components/group.h"
#include "kit/shell/materialize/components/list.h"
#include "kit/shell/materialize/components/number_input.h"
#include "kit/shell/materialize/components/otp_input.h"
#include "kit/shell/materialize/components/pagination.h"
#include "kit/shell/materialize/components/popover.h"
#include "kit/shell/materialize/components/progress.h"
#include "kit/shell/materialize/components/radio.h"
#include "kit/shell/materialize/components/resizable.h"
#include "kit/shell/materialize/components/scrollbar.h"
#include "kit/shell/materialize/components/select.h"
#include "kit/shell/materialize/components/slider.h"
#include "kit/shell/materialize/components/table.h"
#include "kit/shell/materialize/components/tabs.h"
#include "kit/shell/materialize/components/textarea.h"
#include "kit/shell/materialize/components/toggle.h"
#include "kit/shell/materialize/components/virtual_list.h"
#include "kit/shell/materialize/controls.h"
#include "kit/shell/materialize/flex.h"
#include "kit/shell/materialize/input_field.h"
#include "kit/shell/materialize/media.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/text_view.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/materialize/warnings.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/view/script_view.h"
#include "zoda/base/error.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/view.h"

namespace rizi_vivuz::materialize {

namespace {

// An unstyled, childless div. Unlike `not_in_this_build`, it reports nothing itself, so a caller
// that wants the script's author to know must warn first.
zoda::AnyElement drawn_nothing() { return zoda::element::into_any_element(zoda::div()); }

// A bare text run: it takes its look from the element holding it.
zoda::AnyElement text_run(NodeParts& parts) {
  // The empty list says that a text run honours none of the accessibility operations the check
  // covers, so each one set on it is open to a warning.
  warn_unhonoured_a11y(parts.resolved.behavior, "text", {});
  // The base style, the state styles and the children are not applied to the run below. They go to
  // this call, the children merely as a count, because the returned element is made from the
  // string alone.
  warn_without_surface("text", parts.resolved.base, parts.resolved.states, parts.children.size());
  // The pointer is null when the component carries no string; the run is then built from an empty
  // view instead of dereferencing it.
  const std::string* text = parts.component.string_payload();
  return zoda::element::into_any_element(zoda::SharedString(text ? std::string_view(*text) : std::string_view()));
}

// The mounted view, rendered in place; it is styled inside itself.
zoda::AnyElement child_view(const NodeParts& parts) {
  // Two different failures end in the same empty optional: a component without a child-view spec,
  // and a mounted view that is not a `ScriptView`. Both draw nothing, and neither is reported
  // here.
  const spec::ChildViewSpec* spec = parts.component.child_view_spec();
  std::optional<zoda::Entity<view::ScriptView>> view = spec ? spec->view.downcast<view::ScriptView>() : std::nullopt;
  if (!view) return drawn_nothing();
  return zoda::element::into_any_element(zoda::AnyView(std::move(*view)).into_element());
}

// A component exported by a host module of the application's policy. The module or the component
// can have been revoked since the description was recorded; building its element needs the
// registered components' materializer, which is not in this build yet.
zoda::AnyElement module_component(const NodeParts& parts) {
  // Both tests are needed: `get_if` gives null when the payload holds another alternative, and the
  // shared pointer it finds can itself be empty.
  const auto* spec = std::get_if<std::shared_ptr<const spec::ModuleComponentSpec>>(&parts.component.payload);
  if (!spec || !*spec) return drawn_nothing();
  // A reference into the payload, not a new owner. It stays valid through this function because
  // the description outlives the walk.
  const spec::ModuleComponentSpec& m = **spec;
  // Becomes true when the policy exists, it still lists the module, and that module still resolves
  // the name. A failure at any of the three steps counts as revoked.
  bool resolved = false;
  if (m.policy) {
    // Held in a local so that the set of modules stays alive while the lookup result below is
    // used.
    zoda::Rc<host_modules::HostModules> modules = m.policy->modules();
    // The order of the condition matters: `module` is tested before it is dereferenced, so an
    // unknown module name stops here without asking for the component.
    if (auto module = modules->get(m.module.view()); module && (*module)->resolve_component(m.name.view()))
      resolved = true;
  }
  // For a module `charts` and a component `Bar`, a failed lookup warns that component `charts.Bar`
  // was revoked. It does not go through `not_in_this_build`, so this path records no factory error
  // of its own during a check.
  if (!resolved) {
    warn(TARGET, "component `{}.{}` was revoked before materialization", m.module.view(), m.name.view());
    return drawn_nothing();
  }
  // The callee takes a view of this temporary string. That is sound because the temporary lives
  // until the call returns and the callee uses the view just to format its messages.
  return not_in_this_build(fmt::format("{}.{}", m.module.view(), m.name.view()));
}

}  // namespace

// Outside the anonymous namespace because the header offers it to the other builders too. The name
// is used as given in both messages, so a caller passes it in the form the script's author would
// recognise.
zoda::AnyElement not_in_this_build(std::string_view component) {
  warn(TARGET, "`{}` is not in this build: its element is drawn empty", component);
  // The warning above goes out in either mode. Recording the error is what turns the empty element
  // into a failure, so it is limited to checks; an ordinary render still shows the rest of the
  // tree.
  if (CHECKING) record_factory_error(fmt::format("`{}` is not in this build", component));
  return drawn_nothing();
}

// `parts` is taken by value and then passed on as an lvalue, so a builder may move the children
// out of it. Each built-in case returns at once, so nothing here reads `parts` after a builder has
// emptied it. `parts.resolved` is a const reference to a fold kept for later frames and must not
// be changed.
zoda::AnyElement materialize_component(const RenderContext& cx, NodeParts parts) {
  switch (parts.component.kind) {
    // These three kinds share one builder and differ in the div they start from, so a change in
    // `flex_element` reaches all of them.
    case spec::Kind::Div: return flex_element(cx, zoda::div(), parts);
    case spec::Kind::HFlex: return flex_element(cx, dedo_rive::h_flex(), parts);
    case spec::Kind::VFlex: return flex_element(cx, dedo_rive::v_flex(), parts);
    case spec::Kind::Text: return text_run(parts);
    case spec::Kind::ChildView: return child_view(parts);
    case spec::Kind::ModuleComponent: return module_component(parts);
    // This builder takes the fold's pieces one by one instead of `NodeParts`, so the node's slots
    // and the colour in force do not reach it. The children are moved out, which is fine as the
    // case returns.
    case spec::Kind::Scrollbar: {
      const std::string* name = parts.component.string_payload();
      return components::scrollbar::scrollbar(name ? std::string_view(*name) : std::string_view(), parts.resolved.base,
                                              parts.resolved.behavior, parts.resolved.states,
                                              std::move(parts.children), cx.window, cx.app);
    }
    case spec::Kind::Tabs: return components::tabs::tab_list(cx, parts);
    case spec::Kind::Tab: return components::tabs::tab(cx, parts);
    // Builders called without `cx` work from what `parts` holds: the fold and the elements already
    // built for the children and slots. One that must materialize further nodes needs `cx` passed
    // here as well.
    case spec::Kind::Collapsible: return components::collapsible::collapsible(parts);
    case spec::Kind::Accordion: return components::accordion::accordion(parts);
    case spec::Kind::AccordionItem: return components::accordion::accordion_item(cx, parts);
    // An `AccordionItem` builds its header, trigger and panel from the slots' nodes, not from
    // elements made by these cases. The second argument completes the warning, for example
    // "AccordionPanel belongs in an AccordionItem's `panel` slot".
    case spec::Kind::AccordionHeader:
      return components::accordion::orphan("AccordionHeader", "an AccordionItem's `header` slot");
    case spec::Kind::AccordionPanel:
      return components::accordion::orphan("AccordionPanel", "an AccordionItem's `panel` slot");
    case spec::Kind::AccordionTrigger:
      return components::accordion::orphan("AccordionTrigger", "an AccordionHeader.new(trigger) call");
    case spec::Kind::Button: return button(cx, parts);
    case spec::Kind::Link: return link(cx, parts);
    case spec::Kind::Checkbox: return checkbox(cx, parts);
    case spec::Kind::Switch: return switch_control(cx, parts);
    case spec::Kind::Progress: return components::progress(parts);
    case spec::Kind::ProgressTrack: return components::progress_track(parts);
    case spec::Kind::ProgressIndicator: return components::progress_indicator(parts);
    case spec::Kind::DockArea: return components::dock::dock_area(cx, parts);
    case spec::Kind::DockContent: return components::dock::dock_content(parts);
    case spec::Kind::Resizable: return components::resizable::panel_group(cx, parts);
    case spec::Kind::ResizablePanel: return components::resizable::orphan_panel(parts);
    case spec::Kind::Svg: return svg_icon(cx, parts);
    case spec::Kind::Image: return image(cx, parts);
    case spec::Kind::Path: return native_path(cx, parts);
    case spec::Kind::Input: return input_field(cx, parts);
    case spec::Kind::TextView: return text_view_element(cx, parts);
    case spec::Kind::Editor: return components::editor::editor(cx, parts);
    case spec::Kind::Textarea: return components::textarea::textarea(cx, parts);
    case spec::Kind::NumberInput: return components::number_input::number_input(cx, parts);
    case spec::Kind::Slider: return components::slider::slider(cx, parts);
    case spec::Kind::SliderTrack: return components::slider::slider_track(cx, parts);
    case spec::Kind::SliderIndicator: return components::slider::slider_indicator(cx, parts);
    case spec::Kind::SliderThumb: return components::slider::slider_thumb(cx, parts);
    case spec::Kind::Toggle: return components::toggle::toggle(cx, parts);
    case spec::Kind::Radio: return components::radio::radio(cx, parts);
    case spec::Kind::RadioGroup: return components::group::radio_group(parts);
    case spec::Kind::ToggleGroup: return components::group::toggle_group(parts);
    case spec::Kind::OtpInput: return components::otp_input::otp_input(cx, parts);
    case spec::Kind::FpsMonitor: return components::fps::fps_monitor(cx, parts);
    case spec::Kind::Avatar: return components::avatar::avatar(cx, parts);
    // As with the accordion parts, the avatar builder reads these from its own slots. No place is
    // passed because that warning names the avatar's slots itself.
    case spec::Kind::AvatarImage: return components::avatar::orphan("AvatarImage");
    case spec::Kind::AvatarFallback: return components::avatar::orphan("AvatarFallback");
    case spec::Kind::Pagination: return components::pagination::pagination(parts);
    case spec::Kind::Table: return components::table::table(cx, parts);
    case spec::Kind::TableHeader: return components::table::table_header(cx, parts);
    case spec::Kind::TableBody: return components::table::table_body(cx, parts);
    case spec::Kind::TableCaption: return components::table::table_caption(cx, parts);
    case spec::Kind::TableRow: return components::table::table_row(cx, parts);
    case spec::Kind::TableHead: return components::table::table_head(cx, parts);
    case spec::Kind::TableCell: return components::table::table_cell(cx, parts);
    case spec::Kind::VirtualList: return components::virtual_list::virtual_list(cx, parts);
    case spec::Kind::LazyList: return components::list::list(cx, parts);
    case spec::Kind::Popover: return components::popover::popover(cx, parts);
    case spec::Kind::HoverCard: return components::popover::hover_card(cx, parts);
    case spec::Kind::Popup: return components::popover::popup(cx, parts);
    case spec::Kind::Select: return components::select::select(cx, parts);
    case spec::Kind::Combobox: return components::select::combobox(cx, parts);
    case spec::Kind::DatePicker: return components::select::date_picker(cx, parts);
    // Such a node has its own entry point, `materialize_registered_component`, and must be sent
    // there before this switch. Arriving here breaks that rule in the host's code, not in a
    // script, hence a fatal error and not a warning.
    case spec::Kind::Registered:
      zoda::fatal("internal error: entered unreachable code: registered components dispatch before the built-in "
                  "component match");
    // With a default present, compilers do not usually point out an enumerator that has no case. A
    // new kind therefore needs its case added by hand, or its nodes come out empty.
    default:
      // The kit components' adapters: until one lands, its nodes draw nothing, and a check fails.
      return not_in_this_build(parts.component.name());
  }
}

}  // namespace rizi_vivuz::materialize
