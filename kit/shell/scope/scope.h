// Call scopes: every host call into script opens a frame on this thread's stack, so natives the
// script calls can ask which window, application, view, runtime, policy and load of the
// application they serve, and what kind of call it is. Frames nest; guards pop them in reverse
// order. The innermost frame's window and application can be lent to one closure at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kit/shell/runtime/application_generation.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}
namespace rizi_vivuz::policy {
class Policy;
}
namespace rizi_vivuz::view {
class ScriptView;
}

namespace rizi_vivuz::scope {

enum class Phase : uint8_t { Render = 0, Event = 1, Task = 2, Layout = 3 };

// "render", "event", "task", "layout"; "none" without a phase.
std::string_view phase_name(std::optional<Phase> phase);

using ViewHandle = zoda::Entity<view::ScriptView>;
using RuntimeRef = zoda::Rc<engine::quickjs::ShellRuntime>;
using PolicyRef = zoda::Rc<policy::Policy>;

struct Frame {
  zoda::Window* window = nullptr;
  zoda::App* app = nullptr;
  std::optional<ViewHandle> view;
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  PolicyRef policy;
  uint64_t generation = 0;
  std::optional<uint64_t> adopted_generation;
  runtime::ApplicationGenerationRef application_generation;  // empty: none
  Phase phase = Phase::Task;

  bool answers_for(uint64_t g) const { return generation == g || adopted_generation == g; }
};

// Pops the frame it pushed. Guards end in the reverse order of entry: dropping one whose frame
// is not the innermost is fatal.
class [[nodiscard]] CallScopeGuard {
 public:
  explicit CallScopeGuard(uint64_t generation) : generation_(generation) {}
  CallScopeGuard(CallScopeGuard&& other) noexcept : generation_(std::exchange(other.generation_, 0)) {}
  CallScopeGuard& operator=(CallScopeGuard&&) = delete;
  ~CallScopeGuard();

  uint64_t generation() const { return generation_; }

 private:
  uint64_t generation_;  // 0 once moved from
};

CallScopeGuard enter(zoda::Window& window, zoda::App& app, Phase phase, std::optional<ViewHandle> view);
CallScopeGuard enter_with_runtime(const RuntimeRef& runtime, zoda::Window& window, zoda::App& app, Phase phase,
                                  std::optional<ViewHandle> view, PolicyRef policy);
// A frame for code of a freshly loaded application: the innermost frame's window, application,
// phase, policy and runtime, no view, and `generation`. None when no frame is open.
std::optional<CallScopeGuard> enter_application(runtime::ApplicationGenerationRef generation);
// The general push, for callers that already resolved every value (a native serving another
// application than the innermost frame's).
CallScopeGuard push(zoda::Window* window, zoda::App* app, Phase phase, std::optional<ViewHandle> view,
                    zoda::WeakRc<engine::quickjs::ShellRuntime> runtime, PolicyRef policy,
                    runtime::ApplicationGenerationRef application_generation);

// Queries: constant time, no allocation, never fail.
std::optional<ViewHandle> current_view();
std::optional<Phase> current_phase();
std::optional<uint64_t> current_generation();
runtime::ApplicationGenerationRef current_application_generation();  // empty: none
PolicyRef policy();  // the thread's default policy when no frame is open
size_t depth();
// Runs `f(const Frame&)` on the innermost frame, if any, without lending the host context.
bool inspect_innermost(zoda::FnRef<void(const Frame&)> f);

void adopt_generation(uint64_t generation);

// Whether the innermost frame's window and application are lent out right now.
bool host_context_borrowed();

class [[nodiscard]] HostContextBorrow {
 public:
  static std::optional<HostContextBorrow> acquire();
  HostContextBorrow(HostContextBorrow&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  HostContextBorrow& operator=(HostContextBorrow&&) = delete;
  ~HostContextBorrow();

 private:
  HostContextBorrow() = default;
  bool held_ = true;
};

namespace detail {
// The cores of the three `with_` operations: false when the closure did not run.
bool with_current(zoda::FnRef<void(zoda::Window&, zoda::App&)> f);
bool with_context(uint64_t generation, zoda::FnRef<void(zoda::Window&, zoda::App&)> f);
// Tests start the call-generation counter where they need it.
uint64_t next_generation();
}  // namespace detail

template <class R, class Core>
std::optional<R> run_lent(Core&& core, auto&& f) {
  if constexpr (std::is_void_v<R>) {
    bool ran = core([&](zoda::Window& w, zoda::App& a) { f(w, a); });
    return ran ? std::optional<R>(std::in_place) : std::nullopt;
  } else {
    std::optional<R> out;
    core([&](zoda::Window& w, zoda::App& a) { out.emplace(f(w, a)); });
    return out;
  }
}

// f(Window&, App&) with the innermost frame's window and application; none when no frame is
// open or the host context is already lent out.
template <class F, class R = std::invoke_result_t<F&, zoda::Window&, zoda::App&>>
  requires(!std::is_void_v<R>)
std::optional<R> with_current(F&& f) {
  return run_lent<R>([](auto g) { return detail::with_current(g); }, f);
}
// As with_current, with the application alone.
template <class F, class R = std::invoke_result_t<F&, zoda::App&>>
  requires(!std::is_void_v<R>)
std::optional<R> with_current_app(F&& f) {
  return run_lent<R>([](auto g) { return detail::with_current(g); }, [&](zoda::Window&, zoda::App& a) { return f(a); });
}
// As with_current, only when the innermost frame answers for `generation`.
template <class F, class R = std::invoke_result_t<F&, zoda::Window&, zoda::App&>>
  requires(!std::is_void_v<R>)
std::optional<R> with_context(uint64_t generation, F&& f) {
  return run_lent<R>([generation](auto g) { return detail::with_context(generation, g); }, f);
}

}  // namespace rizi_vivuz::scope
