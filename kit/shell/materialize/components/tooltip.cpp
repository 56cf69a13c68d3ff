#include "kit/shell/materialize/components/tooltip.h"

#include "kit/base/theme/theme.h"
#include "kit/base/tooltip/tooltip.h"
#include "kit/shell/materialize/report.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/text.h"
#include "zoda/view.h"

namespace rizi_vivuz::materialize::components::tooltip {

namespace {

constexpr std::string_view TOOLTIP_TARGET = "rizi_vivuz::materialize::components::tooltip";

// The view a tooltip shows: the text in the kit's tooltip box, coloured by the theme.
struct TooltipLabel {
  zoda::SharedString text;
  zoda::AnyElement render(zoda::Window&, zoda::Context<TooltipLabel>& cx) {
    const auto& colors = dedo_rive::theme::Theme::global(cx.app()).tokens.colors;
    dedo_rive::tooltip::Tooltip box;
    zoda::StyleRefinement& s = box.style();
    s.background = zoda::style::Fill{zoda::Background::from(colors.foreground)};
    s.text.color = colors.background;
    s.padding = {zoda::DefiniteLength(zoda::px(4)), zoda::DefiniteLength(zoda::px(8)),
                 zoda::DefiniteLength(zoda::px(4)), zoda::DefiniteLength(zoda::px(8))};
    const zoda::AbsoluteLength radius(zoda::px(4));
    s.corner_radii = {radius, radius, radius, radius};
    return zoda::element::into_any_element(std::move(box).child(text));
  }
};

}  // namespace

void attach_tooltip(zoda::Interactivity& record, const Behavior& behavior) {
  if (!behavior.tooltip) return;
  record.tooltip([text = *behavior.tooltip](zoda::Window&, zoda::App& app) {
    return zoda::AnyView(app.new_entity<TooltipLabel>([&](zoda::Context<TooltipLabel>&) { return TooltipLabel{text}; }));
  });
}

zoda::element::Stateful<zoda::Div> with_tooltip(zoda::element::Stateful<zoda::Div> element, const Behavior& behavior, zoda::App&) {
  attach_tooltip(element.interactivity(), behavior);
  return element;
}

void warn_unhonoured_tooltip(const spec::Component& component, const Behavior& behavior) {
  switch (component.kind) {
    case spec::Kind::Div:
    case spec::Kind::HFlex:
    case spec::Kind::VFlex:
    case spec::Kind::Button: return;
    default: break;
  }
  if (!behavior.tooltip) return;
  warn(TOOLTIP_TARGET,
       "`tooltip` is not wired on a {}: it needs an element the shell owns the hover listeners of, which today is a "
       "plain `div`, `h_flex` or `v_flex` and a `Button`. Wrap it and write `tooltip` on the wrapper",
       component.name());
}

}  // namespace rizi_vivuz::materialize::components::tooltip
