/*
 * Plans a link's frame for `render_control`, folding the opener and the activation callback into
 * one click handler that owns both.
 */
#include "kit/base/button/link.h"

namespace dedo_rive::link {

zoda::AnyElement Link::render(zoda::Window& window, zoda::App& app) && {
  const bool disabled = fields_.disabled;
  control::RenderPlan plan;
  plan.role = control::Role::Link;
  // The two unfilled slots become null, which the merge skips.
  plan.state_styles = {disabled ? styles_.disabled.get() : nullptr};
  // Without an opener the href is never used: the link opens nothing by itself.
  std::optional<zoda::Rc<OpenCallback>> opener = href_ ? std::move(opener_) : std::nullopt;
  if (!disabled && (opener || on_activate_)) {
    // The `value_or` fallback never reaches an opener: without an href, `opener` was already
    // emptied above, leaving only `activate` to run.
    plan.click = zoda::make_rc<ClickCallback>(
        [opener = std::move(opener), href = href_.value_or(SharedString()), activate = std::move(on_activate_)](
            const zoda::ClickEvent& click, zoda::Window& w, zoda::App& cx) {
          if (opener) (**opener)(href, click, w, cx);
          if (activate) (**activate)(click, w, cx);
        });
  }
  plan.focusable = !disabled;
  plan.swallow_left_press = disabled;
  return control::render_control(std::move(fields_), std::move(plan), window, app);
}

}  // namespace dedo_rive::link
