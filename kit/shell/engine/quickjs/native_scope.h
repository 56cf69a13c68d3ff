// A native serves the application its context belongs to. When the innermost host-call frame
// belongs to another application (a promise job of B run by a drain that A's call opened), the
// native runs under a task-phase frame of B: B's view, window, policy and application
// generation, never A's.
#pragma once

#include <quickjs.h>

#include <optional>

#include "kit/shell/scope/scope.h"

namespace rizi_vivuz::engine::quickjs {

class [[nodiscard]] ServeApplication {
 public:
  explicit ServeApplication(JSContext* ctx);
  ServeApplication(const ServeApplication&) = delete;
  ServeApplication& operator=(const ServeApplication&) = delete;

 private:
  std::optional<scope::CallScopeGuard> guard_;
};

}  // namespace rizi_vivuz::engine::quickjs
