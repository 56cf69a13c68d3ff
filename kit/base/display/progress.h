// `Progress`: a progress bar for assistive technology. It announces a value from 0 to 100 (the
// minimum 0 and the maximum 100 always), or no value while `indeterminate`; the track and the
// indicator that show it are the caller's `ProgressTrack` and `ProgressIndicator` children,
// sized from the same value.
//
//   Progress("upload").value(percent).accessibility_label("Uploading")
//       .child(ProgressTrack().h_2().child(ProgressIndicator().h_full().w(relative(percent / 100))))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/display/div_part.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::display {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

class Progress : public DivPart<Progress> {
 public:
  using DivPart::DivPart;

  // A percentage, kept within 0..=100. A value that is not a number is announced as no value,
  // as while indeterminate.
  Progress&& value(float percent) &&;
  Progress&& indeterminate(bool on) && {
    indeterminate_ = on;
    return std::move(*this);
  }
  Progress&& accessibility_label(zoda::SharedString label) && {
    label_ = std::move(label);
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  std::optional<zoda::SharedString> label_;
  float value_ = 0;
  bool indeterminate_ = false;
};

// The groove of a progress bar; drawn as the caller styles it.
class ProgressTrack : public DivPart<ProgressTrack> {
 public:
  explicit ProgressTrack(std::source_location location = std::source_location::current()) : DivPart(location) {}
  AnyElement render(Window& window, App& app) &&;
};

// The filled part of a progress bar; drawn as the caller styles it.
class ProgressIndicator : public DivPart<ProgressIndicator> {
 public:
  explicit ProgressIndicator(std::source_location location = std::source_location::current()) : DivPart(location) {}
  AnyElement render(Window& window, App& app) &&;
};

}  // namespace dedo_rive::display

namespace dedo_rive {
using display::Progress;
using display::ProgressIndicator;
using display::ProgressTrack;
}  // namespace dedo_rive
