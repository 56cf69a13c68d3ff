#include "kit/base/display/progress.h"

#include <cmath>

#include "zoda/accessibility/node.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::display {

Progress&& Progress::value(float percent) && {
  // A NaN passes both comparisons and is kept: the render announces it as no value.
  value_ = percent < 0.0f ? 0.0f : percent > 100.0f ? 100.0f : percent;
  return std::move(*this);
}

AnyElement Progress::render(Window&, App&) && {
  zoda::Interactivity& record = base_.interactivity();
  record.role = zoda::accessibility::Role::ProgressIndicator;
  zoda::element::interactivity::AriaProperties& aria = record.aria_mut();
  // A value that is not a number says nothing about the progress, like an indeterminate one.
  if (!indeterminate_ && !std::isnan(value_)) aria.numeric_value = static_cast<double>(value_);
  aria.min_numeric_value = 0.0;
  aria.max_numeric_value = 100.0;
  if (label_) aria.label = std::move(*label_);
  return zoda::element::into_any(std::move(base_));
}

AnyElement ProgressTrack::render(Window&, App&) && { return zoda::element::into_any(std::move(base_)); }

AnyElement ProgressIndicator::render(Window&, App&) && { return zoda::element::into_any(std::move(base_)); }

}  // namespace dedo_rive::display
