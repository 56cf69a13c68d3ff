// Where loading, checking and reloading reach other parts of the shell, each behind one function:
// making a loaded application's root view and a reloaded view's new instance (through the
// instantiation routines, init running with the view current, then the promise jobs they left),
// materializing a checked description once as a trial (its first failure is the check's) and the
// description's dump from its root.
#pragma once

#include <string>

#include "kit/shell/app/application.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::view {
class ScriptView;
}
namespace rizi_vivuz::policy {
class Policy;
}

namespace rizi_vivuz::engine::quickjs {

// A new root script view of `type` running under `policy`, started.
Result<zoda::Entity<view::ScriptView>> instantiate_root_view(ShellRuntime& runtime, const ViewType& type,
                                                             zoda::Rc<policy::Policy> policy, zoda::Window& window,
                                                             zoda::App& app);
// A new instance of `type` for the existing `view`, started under the view's policy.
Result<ViewObject> instantiate_for_existing_view(ShellRuntime& runtime, const ViewType& type,
                                                 const zoda::Entity<view::ScriptView>& view, zoda::Window& window,
                                                 zoda::App& app);
// The snapshot's tree made into elements against the window as a trial, and thrown away.
Result<void> materialize_for_check(const Snapshot& snapshot, zoda::Window& window, zoda::App& app);
// The text form of the snapshot's description, from its root.
std::string description_text(const SnapshotInner& snapshot);

}  // namespace rizi_vivuz::engine::quickjs
