// The view a check puts in the window: it holds the description to check, materializes it on its
// first render only, keeps the outcome and draws nothing of the application.
#pragma once

#include <optional>

#include "kit/shell/app/application.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::engine::quickjs {

class CheckView {
 public:
  using ui_thread_only = void;

  explicit CheckView(Snapshot snapshot) : snapshot_(std::move(snapshot)) {}

  zoda::AnyElement render(zoda::Window& window, zoda::Context<CheckView>& cx);
  // None until the first render; then the materializing's outcome.
  const std::optional<Result<void>>& outcome() const { return outcome_; }

 private:
  Snapshot snapshot_;
  std::optional<Result<void>> outcome_;
};

}  // namespace rizi_vivuz::engine::quickjs
