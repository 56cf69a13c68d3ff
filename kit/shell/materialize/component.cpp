#include "kit/shell/materialize/component.h"

#include <string_view>

#include "kit/base/styled.h"
#include "kit/shell/materialize/flex.h"
#include "kit/shell/materialize/warnings.h"
#include "kit/shell/view/script_view.h"
#include "zoda/base/error.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/view.h"

namespace rizi_vivuz::materialize {

namespace {

zoda::AnyElement drawn_nothing() { return zoda::element::into_any_element(zoda::div()); }

// A bare text run: it takes its look from the element holding it.
zoda::AnyElement text_run(NodeParts& parts) {
  warn_unhonoured_a11y(parts.resolved.behavior, "text", {});
  warn_without_surface("text", parts.resolved.base, parts.resolved.states, parts.children.size());
  const std::string* text = parts.component.string_payload();
  return zoda::element::into_any_element(zoda::SharedString(text ? std::string_view(*text) : std::string_view()));
}

// The mounted view, rendered in place; it is styled inside itself.
zoda::AnyElement child_view(const NodeParts& parts) {
  const spec::ChildViewSpec* spec = parts.component.child_view_spec();
  std::optional<zoda::Entity<view::ScriptView>> view = spec ? spec->view.downcast<view::ScriptView>() : std::nullopt;
  if (!view) return drawn_nothing();
  return zoda::element::into_any_element(zoda::AnyView(std::move(*view)).into_element());
}

}  // namespace

zoda::AnyElement materialize_component(const RenderContext& cx, NodeParts parts) {
  switch (parts.component.kind) {
    case spec::Kind::Div: return flex_element(cx, zoda::div(), parts);
    case spec::Kind::HFlex: return flex_element(cx, dedo_rive::h_flex(), parts);
    case spec::Kind::VFlex: return flex_element(cx, dedo_rive::v_flex(), parts);
    case spec::Kind::Text: return text_run(parts);
    case spec::Kind::ChildView: return child_view(parts);
    case spec::Kind::Registered:
      zoda::fatal("internal error: entered unreachable code: registered components dispatch before the built-in "
                  "component match");
    default:
      // The kit components' builders are not in this build: their nodes draw nothing.
      return drawn_nothing();
  }
}

zoda::AnyElement materialize_registered_component(const RenderContext&, NodeParts) { return drawn_nothing(); }

}  // namespace rizi_vivuz::materialize
