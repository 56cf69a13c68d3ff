// One load of a script application: everything the load starts names it, so retiring it stops
// its callbacks, tasks and contexts at once without touching the load that replaced it.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/async/time.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::runtime {

struct ApplicationGeneration {
  // Set once, when the application's close starts; script of this load stops once it passes.
  std::optional<zoda::Instant> close_deadline;
  uint64_t number = 0;
  bool live = true;

  void retire() { live = false; }
};

using ApplicationGenerationRef = zoda::Rc<ApplicationGeneration>;

}  // namespace rizi_vivuz::runtime
