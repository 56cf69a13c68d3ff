#include "kit/base/text/inline_flow.h"

#include <algorithm>
#include <cmath>

namespace dedo_rive::text::inline_flow {

namespace {

// min(w / width, 1), with w the maximum width when it is above zero and zero otherwise; a
// quotient that is not a number (0 / 0, infinity over infinity) leaves the object as it is.
// Pixels compare in the total order of floats, so -0 counts as zero and a NaN width above it.
float shrink_factor(Pixels width, Pixels max_width) {
  Pixels w = max_width > Pixels(0.0f) ? max_width : Pixels(0.0f);
  Pixels quotient(w.value / width.value);
  if (std::isnan(quotient.value)) return 1.0f;
  return std::min(quotient, Pixels(1.0f)).value;
}

}  // namespace

std::vector<std::optional<MeasuredInlineObject>> fit_objects_to_width(
    std::span<const std::optional<MeasuredInlineObject>> objects, std::optional<Pixels> max_width) {
  std::vector<std::optional<MeasuredInlineObject>> fitted(objects.begin(), objects.end());
  if (!max_width) return fitted;
  for (std::optional<MeasuredInlineObject>& object : fitted) {
    if (!object || object->element) continue;
    float factor = shrink_factor(object->width, *max_width);
    object->width = object->width * factor;
    object->height = object->height * factor;
    object->baseline = object->baseline * factor;
    object->font_size = object->font_size * factor;
  }
  return fitted;
}

}  // namespace dedo_rive::text::inline_flow
