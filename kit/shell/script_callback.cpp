/*
 * Maps route ids to a weakly held runtime and a callback id in a per-thread table: making a route
 * adds its row, emitting looks the row up and destruction erases it, so one thread must do all
 * three.
 */
#include "kit/shell/script_callback.h"

#include <map>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "zoda/base/error.h"

namespace rizi_vivuz::script_callback {

namespace {

thread_local std::map<uint64_t, RouteTarget> t_routes;
thread_local uint64_t t_next_route = 1;

}  // namespace

std::shared_ptr<ScriptCallbackRoute> ScriptCallbackRoute::make(zoda::WeakRc<engine::quickjs::ShellRuntime> runtime,
                                                               uint64_t callback) {
  if (t_next_route == UINT64_MAX) zoda::fatal("script callback route id space exhausted");
  uint64_t id = t_next_route++;
  t_routes.emplace(id, RouteTarget{std::move(runtime), callback});
  try {
    return std::make_shared<ScriptCallbackRoute>(id);
  } catch (...) {
    // No route object exists yet to erase this row in its destructor.
    t_routes.erase(id);
    throw;
  }
}

ScriptCallbackRoute::~ScriptCallbackRoute() { t_routes.erase(id_); }

void ScriptCallbackRoute::emit(zoda::Box payload, zoda::Window& window, zoda::App& app) const {
  auto it = t_routes.find(id_);
  if (it == t_routes.end()) return;
  zoda::Rc<engine::quickjs::ShellRuntime> runtime = it->second.runtime.upgrade();
  if (!runtime) return;
  // Copied out before the dispatch, since a handler that drops the route erases the row `it`
  // points at.
  uint64_t callback = it->second.callback;
  runtime->dispatch_host_event(callback, std::move(payload), window, app);
}

bool route_exists(uint64_t id) { return t_routes.contains(id); }
uint64_t next_route_for_test() { return t_next_route; }
void set_next_route_for_test(uint64_t next) { t_next_route = next; }

}  // namespace rizi_vivuz::script_callback
