// A script view is leased out while it renders, and its snapshot is drawn inside that render, so
// nothing can read the view then. A callback of the view called meanwhile (a registered
// component's element callback) finds the view's policy here for as long as the draw lasts.
// UI thread only.
#pragma once

#include <optional>

#include "kit/shell/scope/scope.h"
#include "zoda/app/entity_map.h"

namespace rizi_vivuz::engine::quickjs {

class [[nodiscard]] DrawingViewScope {
 public:
  DrawingViewScope(zoda::EntityId view, scope::PolicyRef policy);
  ~DrawingViewScope();
  DrawingViewScope(const DrawingViewScope&) = delete;
  DrawingViewScope& operator=(const DrawingViewScope&) = delete;
};

// The policy of `view` while it is being drawn on this thread, innermost first.
std::optional<scope::PolicyRef> drawing_view_policy(zoda::EntityId view);

}  // namespace rizi_vivuz::engine::quickjs
