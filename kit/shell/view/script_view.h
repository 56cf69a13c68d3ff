// The view of one script application in a window. Call scopes read what it speaks for (its
// policy, runtime and application generation); drawing comes with the view host.
#pragma once

#include "kit/shell/runtime/application_generation.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}
namespace rizi_vivuz::policy {
class Policy;
}

namespace rizi_vivuz::view {

class ScriptView {
 public:
  using ui_thread_only = void;

  zoda::Rc<policy::Policy> policy;
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  runtime::ApplicationGenerationRef application_generation;  // empty when the view has none
};

}  // namespace rizi_vivuz::view
