// Bringing a script view instance into being: a nested view made transactionally (everything its
// construction, `init` and their promise jobs made is undone when one fails), an application's
// top-level view, and a fresh instance behind a view that already exists (a reload). Each runs
// the class's constructor in an event frame without a view, then `init` in an event frame whose
// current view is the new one, so that timers, tasks and `cx.notify()` started there belong to it.
#pragma once

#include <cstdint>

#include "kit/shell/app/application.h"
#include "kit/shell/scope/scope.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::engine::quickjs {

// A nested view of `type` under `policy`, with `props` (none: undefined) for its `init`: its
// record (a View, owned by the innermost frame's view and by the type's generation), or the
// error of the first step that failed, with everything made since the start undone.
Result<uint64_t> instantiate_nested_view(ShellRuntime& runtime, const ViewType& type, scope::PolicyRef policy,
                                         const Kept* props, zoda::Window& window, zoda::App& app);

// An application's top-level view: its entity, or the error (construction first, then `init`,
// then the nested-view queue), the type's whole generation released.
Result<zoda::Entity<view::ScriptView>> instantiate_view_with_policy(ShellRuntime& runtime, const ViewType& type,
                                                                    scope::PolicyRef policy, zoda::Window& window,
                                                                    zoda::App& app);

// A new instance of `type` for the existing `view` (its policy kept), which the caller installs;
// on failure the type's generation is released.
Result<ViewObject> instantiate_for_view(ShellRuntime& runtime, const ViewType& type,
                                        const zoda::Entity<view::ScriptView>& view, zoda::Window& window, zoda::App& app);

}  // namespace rizi_vivuz::engine::quickjs
