#include "zoda/elements/svg.h"

#include <string>

#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/base/file.h"
#include "zoda/window/frame/use_asset.h"
#include "zoda/window/window.h"

namespace zoda::element::svg {

namespace {

constexpr const char* kSvgLogTarget = "zoda::elements::svg";

Async<SvgAsset::Output> load_svg_file(std::string path) {
  co_return std::make_shared<SvgFile>(SvgFile{read_file_bytes(path), false});
}

std::string where(const std::source_location& location) {
  return std::string(location.file_name()) + ":" + std::to_string(location.line());
}

}  // namespace

scene::TransformationMatrix Transformation::into_matrix(Point<Pixels> centre, float scale_factor) const {
  const float cx = centre.x.value * scale_factor, cy = centre.y.value * scale_factor;
  return scene::TransformationMatrix::unit()
      .translate({ScaledPixels(cx + translate.x.value * scale_factor), ScaledPixels(cy + translate.y.value * scale_factor)})
      .rotate(rotate)
      .scale(scale)
      .translate({ScaledPixels(-cx), ScaledPixels(-cy)});
}

uint64_t SvgAsset::source_hash(const Source& path) {
  FxHasher hasher;
  hasher.write_bytes(path.view());
  return hasher.finish();
}

Async<SvgAsset::Output> SvgAsset::load(const Source& path, App&) { return load_svg_file(std::string(path.view())); }

std::pair<LayoutId, NoState> Svg::request_layout(const GlobalElementId* global_id,
                                                 const InspectorElementId* inspector_id, Window& window, App& app) {
  LayoutId id = interactivity_->request_layout(global_id, inspector_id, window, app,
                                              [](const style::Style& style, Window& w, App& a) {
                                                return w.request_layout(style, {}, a);
                                              });
  return {id, NoState{}};
}

std::optional<Hitbox> Svg::prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                    Bounds<Pixels> bounds, NoState&, Window& window, App& app) {
  return interactivity_->prepaint(global_id, inspector_id, bounds, bounds.size, window, app,
                                 [](const style::Style&, Point<Pixels>, const std::optional<Hitbox>&, Window&, App&) {});
}

void Svg::paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Bounds<Pixels> bounds,
                NoState&, std::optional<Hitbox>& hitbox, Window& window, App& app) {
  interactivity_->paint(global_id, inspector_id, bounds, hitbox, window, app,
                       [&](const style::Style& style, Window& w, App& a) {
                         if (style.text.color) paint_document(bounds, *style.text.color, w, a);
                       });
}

void Svg::paint_document(const Bounds<Pixels>& bounds, Hsla color, Window& window, App& app) {
  scene::TransformationMatrix matrix = scene::TransformationMatrix::unit();
  if (transformation_) {
    Point<Pixels> centre{bounds.origin.x + px(bounds.size.width.value / 2),
                         bounds.origin.y + px(bounds.size.height.value / 2)};
    matrix = transformation_->into_matrix(centre, window.scale_factor());
  }

  Result<void> painted;
  if (data_ && data_key_) {
    painted = window.paint_svg(bounds, *data_key_, std::span<const uint8_t>(*data_), matrix, color, app);
  } else if (external_path_) {
    std::optional<SvgAsset::Output> file = window.use_asset<SvgAsset>(*external_path_, app);
    if (!file) return;  // still loading: this view is drawn again when it arrives
    SvgFile& loaded = **file;
    if (!loaded.bytes) {
      // The failed read stays cached; saying so at every frame would flood the log.
      if (!loaded.error_logged)
        MIRVO_ERROR(kSvgLogTarget, "{}: {}", where(interactivity_->source_location), loaded.bytes.error().to_string());
      loaded.error_logged = true;
      return;
    }
    painted = window.paint_svg(bounds, *external_path_, std::span<const uint8_t>(*loaded.bytes), matrix, color, app);
  } else if (path_) {
    painted = window.paint_svg(bounds, *path_, std::nullopt, matrix, color, app);
  }
  if (!painted) MIRVO_ERROR(kSvgLogTarget, "{}: {}", where(interactivity_->source_location), painted.error().to_string());
}

}  // namespace zoda::element::svg
