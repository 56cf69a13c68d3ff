// Callback routes: how a host-registered component reaches a script callback without holding
// the runtime. A route is a per-thread number mapped to (weak runtime, callback id); the last
// holder of the route removes the mapping.
#pragma once

#include <cstdint>
#include <memory>

#include "zoda/base/box.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::script_callback {

struct RouteTarget {
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  uint64_t callback = 0;
};

class ScriptCallbackRoute {
 public:
  // Takes the thread's next route id (the first is 1).
  static std::shared_ptr<ScriptCallbackRoute> make(zoda::WeakRc<engine::quickjs::ShellRuntime> runtime, uint64_t callback);
  ~ScriptCallbackRoute();
  ScriptCallbackRoute(const ScriptCallbackRoute&) = delete;
  ScriptCallbackRoute& operator=(const ScriptCallbackRoute&) = delete;

  uint64_t id() const { return id_; }
  // Hands the payload to the runtime's host-event dispatch; dropped silently when the route
  // or its runtime is gone.
  void emit(zoda::Box payload, zoda::Window& window, zoda::App& app) const;

  explicit ScriptCallbackRoute(uint64_t id) : id_(id) {}

 private:
  uint64_t id_;
};

// The route table of this thread, for tests: whether `id` is mapped.
bool route_exists(uint64_t id);
// Tests start the route counter near its end, and put it back.
uint64_t next_route_for_test();
void set_next_route_for_test(uint64_t next);

}  // namespace rizi_vivuz::script_callback
