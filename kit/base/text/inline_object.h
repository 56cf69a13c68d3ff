// `InlineObject`: one custom inline object of an inline flow, drawn as the element its renderer
// made (laid out while the flow measured it) or as a text chip of the object's text. It paints its
// selection, opens its link on a click no selection claims, takes double and triple clicks, and
// registers its visible box with the text view's selection adapter so a window selection counts
// it as content. The flow makes one per object every frame. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/text/inline_flow.h"
#include "kit/base/text/link_click.h"
#include "zoda/element/drawable.h"
#include "zoda/window/input/hitbox.h"

namespace dedo_rive::text::inline_object {

using zoda::Bounds;
using zoda::Pixels;

class InlineObject : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::Hitbox;

  // Takes the custom element out of the measured object: fatal "inline element painted once per
  // frame" when it was taken already. Without one the object shows its text.
  InlineObject(zoda::ElementId id, zoda::SharedString text, zoda::SharedString alt, const MeasuredInlineObject& object,
               SharedCell<bool> selected, Bounds<Pixels> line_box, Bounds<Pixels> row_box);
  InlineObject(InlineObject&&) noexcept;
  InlineObject& operator=(InlineObject&&) noexcept;
  ~InlineObject();

  InlineObject&& link(std::optional<LinkMark> link, LinkClickFn on_link_click) &&;

  std::optional<zoda::ElementId> id() const { return id_; }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         Bounds<Pixels> bounds, RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             RequestLayoutState&, PrepaintState& hitbox, zoda::Window& window, zoda::App& app);

 private:
  zoda::ElementId id_;
  zoda::SharedString text_;
  std::optional<LinkMark> link_;
  SharedCell<bool> selected_;
  zoda::AnyElement element_;
  bool laid_out_ = false;
  Pixels width_;
  Pixels height_;
  Bounds<Pixels> line_box_;
  Bounds<Pixels> row_box_;
  LinkClickFn on_link_click_;
};

}  // namespace dedo_rive::text::inline_object

namespace dedo_rive::text {
using inline_object::InlineObject;
}  // namespace dedo_rive::text
