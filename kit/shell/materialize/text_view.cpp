/*
 * Turns a described text view into a drawable element. text_view_element builds the Markdown or
 * HTML view, applies theme, behaviour and link handling, and wraps it together with the policy.
 * The wrapper's request_layout then gives the view its image source, which needs the window and
 * app, before the view lays itself out. Prepaint and paint pass straight through to the view.
 */
#include "kit/shell/materialize/text_view.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "kit/base/theme/theme.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/text_view/document_images.h"
#include "kit/shell/policy/capabilities.h"
#include "kit/shell/script_callback.h"
#include "kit/base/text/shared_fn.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"

namespace rizi_vivuz::materialize {

namespace {

using dedo_rive::text::text_view::TextView;
using LinkSignature = void(std::string_view, const zoda::ClickEvent&, zoda::Window&, zoda::App&);

// The kit's rule for which clicks follow a link: the left or middle button, or a click that no
// mouse made (the keyboard's).
bool follows_link(const zoda::ClickEvent& click) {
  const zoda::element::interactivity::MouseClick* mouse = click.mouse();
  if (!mouse) return true;
  return mouse->up.button == zoda::MouseButton::Left || mouse->up.button == zoda::MouseButton::Middle;
}

// Without a script handler a link opens only an address the shell hands to the platform at all.
void open_openable(std::string_view url, const zoda::ClickEvent& click, zoda::Window&, zoda::App& app) {
  // Both tests must pass, otherwise the click does nothing and reports nothing.
  if (follows_link(click) && capability::is_openable_url(url)) app.open_url(std::string(url));
}

}  // namespace

zoda::AnyElement text_view_element(const RenderContext& cx, NodeParts& parts) {
  // get_if gives null when the payload is of another kind, and the shared pointer inside may
  // itself be null. Either way the node becomes an empty div, so callers always get an element.
  const auto* payload = std::get_if<std::shared_ptr<const spec::TextViewSpec>>(&parts.component.payload);
  if (!payload || !*payload) return zoda::element::into_any_element(zoda::div());
  const spec::TextViewSpec& spec = **payload;
  const Behavior& b = parts.resolved.behavior;
  TextView view = spec.format == spec::TextFormat::Markdown ? TextView::markdown(spec.id, spec.text)
                                                            : TextView::html(spec.id, spec.text);
  // The result of this setter is dropped and `view` is used again below, so the code relies on the
  // setter changing the view in place.
  std::move(view).style(dedo_rive::text::TextViewStyle::from_theme(dedo_rive::theme::Theme::global(cx.app)));
  // An unset option leaves the view's own default alone, so "not described" stays different from
  // "described as false".
  if (b.selectable) view.selectable = *b.selectable;
  if (b.scrollable) view.scrollable = *b.scrollable;
  // Exactly one handler is installed. A script's handler replaces open_openable; it does not run
  // in addition to it.
  if (b.on_link_click) {
    std::move(view).on_link_click(dedo_rive::text::make_shared_fn<LinkSignature>(
        OnLinkClick{script_callback::ScriptCallbackRoute::make(cx.runtime().downgrade(), *b.on_link_click)}));
  } else {
    std::move(view).on_link_click(dedo_rive::text::make_shared_fn<LinkSignature>(&open_openable));
  }
  view.style_refinement().refine(parts.resolved.base);
  return zoda::element::into_any_element(text_view::PolicyTextView(std::move(view), spec.policy));
}

}  // namespace rizi_vivuz::materialize

namespace rizi_vivuz::materialize::text_view {

std::pair<zoda::LayoutId, PolicyTextView::RequestLayoutState> PolicyTextView::request_layout(
    const zoda::GlobalElementId* global, const zoda::inspector::InspectorElementId* inspector, zoda::Window& window,
    zoda::App& app) {
  std::optional<zoda::ElementId> id = view_.id();
  if (!id) zoda::fatal("TextView has an element id");
  // Set on each layout and before the view's own, so the view has its source when it lays out the
  // document. Asking for the keyed state again here is also what keeps it in use from frame to
  // frame.
  std::move(view_).image_source(image_sources(use_document_images(*id, policy_, window, app)));
  return view_.request_layout(global, inspector, window, app);
}

}  // namespace rizi_vivuz::materialize::text_view
