/*
 * Builds icons, pictures and vector paths from a node's payload, with its folded base style laid
 * over the element. An icon that spins is handed to the view's spin layer or, failing that, drawn
 * at the angle the shared loop clock gives and redrawn by a timed wake-up. A picture's text is
 * first sorted into asset, URL or other source, because a URL has to carry the policy of the
 * application that asked for the drawing. A path copies its commands out of the description, which
 * stays unchanged.
 */
#include "kit/shell/materialize/media.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/shell/assets/app_assets.h"
#include "kit/shell/path.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/materialize/flex.h"
#include "kit/shell/materialize/motion.h"
#include "kit/shell/materialize/spins.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/materialize/text_view/document_images.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/img.h"
#include "zoda/elements/svg.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize {

namespace {

// Empty when the payload is not a string. The view borrows from `parts.component`, so it must not
// outlive the node's parts.
std::string_view text_payload(const NodeParts& parts) {
  const std::string* text = parts.component.string_payload();
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

zoda::AnyElement svg_icon(const RenderContext& cx, NodeParts& parts) {
  warn_unhonoured_a11y(parts.resolved.behavior, "svg", {});
  zoda::SharedString key = assets::AppAssets::cache_key(text_payload(parts));
  const std::optional<double> period = spin_period(parts.resolved.behavior);
  // The view's spin layer turns the icon without the view being drawn again.
  if (period && HOSTED && !CHECKING)
    return spin_slot(cx.window.current_view().as_u64(), std::move(key), parts.color, parts.resolved.base, *period);
  // Reached by a still icon, and by a spinning one when unhosted or in a trial.
  zoda::Svg icon = zoda::svg().path(std::move(key));
  icon.style().refine(parts.resolved.base);
  // Set after the refinement, so the colour in force wins over a text colour in the base style.
  icon.style().text.color = parts.color;
  if (!period) return zoda::element::into_any_element(std::move(icon));
  // The angle comes from the shared clock, so icons of one period turn in step: period 1000 at
  // 2250 ms is a quarter turn.
  zoda::Svg turning =
      std::move(icon).with_transformation(zoda::Transformation::rotated(spin_angle(*period, loop_clock_ms(cx.app))));
  // Without this wake-up the icon would stand at this angle until something else redrew the view.
  wake_view_after(zoda::Duration::milliseconds(100), cx.window, cx.app);
  return zoda::element::into_any_element(std::move(turning));
}

zoda::ImageSource script_image_source(std::string_view text, const RenderContext& cx, zoda::ElementId id) {
  zoda::ImageSource source(text);
  const auto* resource = std::get_if<zoda::resource::Resource>(&source.kind());
  if (!resource) return source;
  // Every spelling of one asset file shares one cache entry.
  if (const auto* asset = std::get_if<zoda::resource::Resource::Embedded>(&resource->kind()))
    return zoda::resource::Resource::embedded(assets::AppAssets::cache_key(asset->name.view()));
  // A URL is the network's: every hop checked against the grants, never down to http, 8 MiB.
  if (std::holds_alternative<zoda::resource::Resource::Uri>(resource->kind())) {
    // Stays empty when the drawing has no asker, and is passed on empty.
    std::optional<scope::PolicyRef> policy;
    if (cx.drawing.asker) policy = cx.drawing.asker->policy;
    return text_view::granted_image(std::move(id), std::move(policy), std::string(text));
  }
  return source;
}

zoda::AnyElement image(const RenderContext& cx, NodeParts& parts) {
  warn_unhonoured_a11y(parts.resolved.behavior, "image", {});
  // One id serves twice: copied to key the image's state, then moved into the element.
  zoda::ElementId id = element_id(parts.resolved.behavior, cx.node);
  zoda::Img picture = zoda::img(script_image_source(text_payload(parts), cx, id));
  picture.style().refine(parts.resolved.base);
  return zoda::element::into_any_element(std::move(picture).id(std::move(id)));
}

zoda::AnyElement native_path(const RenderContext& cx, NodeParts& parts) {
  warn_unhonoured_a11y(parts.resolved.behavior, "path", {});
  const auto* spec = std::get_if<std::shared_ptr<const spec::PathSpec>>(&parts.component.payload);
  const spec::SpecNode* node = cx.drawing.arena.node(cx.node);
  // A missing payload, a null spec or an unknown node gives an empty div, so drawing goes on.
  if (!spec || !*spec || !node) return zoda::element::into_any_element(zoda::div());
  std::vector<spec::SpecOp> commands(node->ops.begin(), node->ops.end());
  return zoda::element::into_any_element(path::NativePath((*spec)->fill, (*spec)->paint, std::move(commands),
                                                          parts.resolved.base, (*spec)->stroke_width));
}

}  // namespace rizi_vivuz::materialize
