// `Svg`: one SVG document drawn as a single-colour icon, tinted with the element's text colour,
// with the full interactivity of a div. The document comes from inline bytes under a key, a file
// read once through the asset cache, or a path in the application's asset source, in that order
// of precedence. An icon without a text colour draws (and loads) nothing; its size is its
// style's alone.
//
//   svg().path("icons/close.svg").size_4().text_color(theme.muted)
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <utility>
#include <vector>

#include "zoda/async/async.h"
#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/scene/scene.h"
#include "zoda/style/styled.h"

namespace zoda::element::svg {

using inspector::InspectorElementId;
using interactivity::Interactivity;
using layout_engine::LayoutId;

// Scales, then rotates, then moves the icon, about the element's centre.
struct Transformation {
  Size<float> scale{1, 1};
  Point<Pixels> translate{};
  float rotate = 0;  // radians

  static Transformation scaled(Size<float> factors) { return {factors, {}, 0}; }
  static Transformation translated(Point<Pixels> offset) { return {{1, 1}, offset, 0}; }
  static Transformation rotated(float radians) { return {{1, 1}, {}, radians}; }

  // The matrix in device pixels for an element centred on `centre` at `scale_factor`.
  scene::TransformationMatrix into_matrix(Point<Pixels> centre, float scale_factor) const;
};

// An SVG file read once through the asset cache: its bytes or why they could not be read.
struct SvgFile {
  Result<std::vector<uint8_t>> bytes;
  bool error_logged = false;  // a failed read is logged once, at the first paint that meets it
};

// The asset that reads an external SVG file on a background thread.
struct SvgAsset {
  using Source = SharedString;
  using Output = std::shared_ptr<SvgFile>;
  static uint64_t source_hash(const Source& path);
  static Async<Output> load(const Source& path, App& app);
};

class Svg : public ElementDefaults, public Styled<Svg>, public InteractiveElement<Svg> {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = std::optional<Hitbox>;

  explicit Svg(std::source_location location) : interactivity_(std::make_unique<Interactivity>(location)) {}
  Svg(Svg&&) noexcept = default;
  Svg& operator=(Svg&&) noexcept = default;

  Interactivity& interactivity() { return *interactivity_; }
  StyleRefinement& style() { return interactivity_->base_style_for_update(); }

  // A document in the application's asset source.
  Svg&& path(SharedString path) && {
    path_ = std::move(path);
    return std::move(*this);
  }
  // A file on disk, read once and shared by every element naming it.
  Svg&& external_path(SharedString path) && {
    external_path_ = std::move(path);
    return std::move(*this);
  }
  // Inline bytes, rasterised and cached under `key`: two different documents must not share one.
  Svg&& data(SharedString key, std::shared_ptr<const std::vector<uint8_t>> bytes) && {
    data_key_ = std::move(key);
    data_ = std::move(bytes);
    return std::move(*this);
  }
  Svg&& with_transformation(Transformation transformation) && {
    transformation_ = transformation;
    return std::move(*this);
  }

  using InteractiveElement<Svg>::id;
  std::optional<ElementId> id() const { return interactivity_->element_id; }
  std::optional<std::source_location> build_location() const { return interactivity_->source_location; }
  void write_a11y_info(drawable::A11yNode& node) const { interactivity_->write_a11y_info(node); }

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                              Window& window, App& app);
  std::optional<Hitbox> prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                 Bounds<Pixels> bounds, NoState& state, Window& window, App& app);
  void paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Bounds<Pixels> bounds,
             NoState& state, std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  void paint_document(const Bounds<Pixels>& bounds, Hsla color, Window& window, App& app);

  // Held apart, as the record is large and the element moves several times while a view builds it.
  std::unique_ptr<Interactivity> interactivity_;
  std::optional<Transformation> transformation_;
  std::optional<SharedString> path_;
  std::optional<SharedString> external_path_;
  std::optional<SharedString> data_key_;
  std::shared_ptr<const std::vector<uint8_t>> data_;
};

inline Svg svg(std::source_location location = std::source_location::current()) { return Svg(location); }

}  // namespace zoda::element::svg

namespace zoda::element {
using svg::Svg;
using svg::SvgAsset;
using svg::Transformation;
}  // namespace zoda::element

namespace zoda {
using element::svg::svg;
using element::svg::Svg;
using element::svg::Transformation;
}  // namespace zoda
