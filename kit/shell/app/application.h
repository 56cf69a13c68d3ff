// Loading a script application and rendering it. A load turns a folder whose entry module
// default-exports a view class into a `ViewType`, in a fresh engine context of its own with its
// own module and application generations; `construct` and `initialize` make and start an
// instance; `build_snapshot` runs its `render(cx)` in a render-phase frame into a description
// snapshot, keeping the handlers it registered only when the render succeeds.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scope/scope.h"
#include "zoda/base/box.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {

class ApplicationModuleRegistration;

// Frees a load's engine context once the last value of it is gone.
class ContextLease {
 public:
  ContextLease(zoda::WeakRc<ShellRuntime> runtime, ApplicationContext* app) : runtime_(std::move(runtime)), app_(app) {}
  ~ContextLease();
  ContextLease(const ContextLease&) = delete;
  ContextLease& operator=(const ContextLease&) = delete;
  ApplicationContext* app() const { return app_; }

 private:
  zoda::WeakRc<ShellRuntime> runtime_;
  ApplicationContext* app_;
};

// The entry module's default export. Members after the lease go first, so every kept value is
// released before the context.
struct ViewType {
  zoda::Rc<ContextLease> context;
  Kept view_class;
  zoda::Rc<ApplicationModuleRegistration> registration;
  runtime::ApplicationGenerationRef application_generation;
};

// One instance of a view class.
struct ViewObject {
  zoda::Rc<ContextLease> context;
  Kept instance;
  zoda::Rc<bool> rendered;  // shared by copies; set after the first good snapshot
  zoda::Rc<ApplicationModuleRegistration> registration;
  runtime::ApplicationGenerationRef application_generation;

  explicit operator bool() const { return static_cast<bool>(instance); }
  ApplicationContext* app() const { return context ? context->app() : nullptr; }
  // Whether `value` is this very instance.
  bool is(JSContext* ctx, JSValueConst value) const;
};

// One render's description with what it needs to stay meaningful: the runtime, the handlers it
// registered (removed when the snapshot goes), its load, policy and view.
struct SnapshotInner {
  spec::SpecArena description;
  zoda::Rc<ShellRuntime> runtime;
  uint64_t build_generation = 0;
  runtime::ApplicationGenerationRef application_generation;
  scope::PolicyRef policy;
  std::optional<zoda::WeakEntity<view::ScriptView>> view;
  uint32_t root = 0;
  // What the materializer keeps for drawing this description again on later frames (its folded
  // nodes, the messages it already wrote); empty until the first drawing.
  mutable zoda::Box drawing;

  SnapshotInner() = default;
  SnapshotInner(const SnapshotInner&) = delete;
  SnapshotInner& operator=(const SnapshotInner&) = delete;
  ~SnapshotInner();
};
using Snapshot = zoda::Rc<SnapshotInner>;

inline constexpr const char* default_export_text = "main.js must `export default` a class that extends View";
inline constexpr const char* no_render_text = "view class has no render(cx) method";

// `path` is the application's folder or a file in it (resolved as `resolve_app_root` does);
// `entry` the entry module relative to it. A manifest beside it is read and must be valid; its Git
// dependencies are fetched (pinned in the lock file beside it) and import by their names.
Result<ViewType> load_app(ShellRuntime& runtime, const std::filesystem::path& path, const std::filesystem::path& entry);

// Whether the application folder `path` has a manifest that declares Git dependencies (read, not
// fetched; a manifest that does not read declares none, and its load says what is wrong).
bool declares_dependencies(const std::filesystem::path& path);
// Fetches and checks out the Git dependencies the application folder `path` declares and pins
// them beside its manifest, as its load would, on the calling thread: for a worker, while the UI
// thread goes on (git may take 30 s a run). The load that follows then finds each one pinned and
// checked out and runs no git.
Result<void> fetch_ahead(dependencies::GitDependencyStore store, const std::filesystem::path& path);
Result<ViewObject> construct(ShellRuntime& runtime, const ViewType& type);
Result<void> initialize(ShellRuntime& runtime, const ViewObject& object, const Kept* props = nullptr);
void set_diagnostics(ShellRuntime& runtime, ApplicationContext& app, bool on);
Result<uint32_t> call_render_once(ShellRuntime& runtime, const ViewObject& object, uint64_t call_generation);
// As call_render_once; a failure naming something "not a function" is retried once with the
// prelude's diagnostics on, and the second outcome counts.
Result<uint32_t> call_render(ShellRuntime& runtime, const ViewObject& object, uint64_t call_generation);
Result<Snapshot> build_snapshot(const zoda::Rc<ShellRuntime>& runtime, const ViewObject& object,
                                std::optional<scope::ViewHandle> view, scope::PolicyRef policy, zoda::Window& window,
                                zoda::App& app);

// Releases what a load holds that lives in the runtime (its handlers, templates and tasks) and
// retires it. The interaction layer and the view host add component states, nested views and
// retained entities.
void release_application_generation(ShellRuntime& runtime, const runtime::ApplicationGenerationRef& generation);
// The same with the application at hand, as a load fails or is reloaded or closed: besides, the
// registered components' states of the load and its retained records go, its views told.
void release_application_generation(ShellRuntime& runtime, const runtime::ApplicationGenerationRef& generation,
                                    zoda::App& app);
// The same without entering the engine (a view being dropped).
void release_application_generation_without_context(ShellRuntime& runtime,
                                                    const runtime::ApplicationGenerationRef& generation);

}  // namespace rizi_vivuz::engine::quickjs
