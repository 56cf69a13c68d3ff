/*
 * Reloads a script application when its sources change, by polling rather than by file system
 * events. `Watcher::start` takes a first scan as the baseline and spawns `poll_sources`, which
 * waits, scans on a background executor and enters the window only for a settled change or a scan
 * error. `reload` does the actual work for both the poll and `reload_now`: it builds the new
 * object completely before the view gives up the old one. `refresh` reads no files and only has
 * the loaded script render again.
 */
#include "kit/shell/watch/watcher.h"

#include <fmt/core.h>

#include <optional>
#include <utility>

#include "kit/shell/app/application.h"
#include "kit/shell/app/stand_ins.h"
#include "kit/shell/engine/quickjs/faults.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "kit/shell/watch/scan.h"
#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/async/async.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::watch {

namespace {

namespace fs = std::filesystem;
namespace qjs = engine::quickjs;
constexpr const char* kWatchLog = "rizi_vivuz::watch";

// What the scan step owns; it travels to the worker and back with each step.
struct ScanState {
  fs::path folder;
  SourceSnapshot last;
  std::optional<zoda::Instant> changed;
};

// `ready` has three outcomes: an error when the scan failed, false when there is nothing to do
// yet, true when a reload is due.
struct ScanStep {
  ScanState state;
  std::expected<bool, support::Error> ready = false;  // true: settled since a change
};

// A change is never ready in the step that sees it: only a later step that finds no further
// change, at least the quiet period after the last one.
ScanStep scan_step(ScanState state, zoda::Instant now) {
  auto snapshot = scan(state.folder);
  if (!snapshot) return {std::move(state), std::unexpected(std::move(snapshot.error()))};
  bool ready = false;
  // A change is a different file count, byte total or newest time. Suppose a save takes the count
  // from 3 to 4: this step stores the new snapshot and the time. Later equal scans return false
  // until the quiet period has passed, then one returns true. Another save in between restarts the
  // wait.
  if (*snapshot != state.last) {
    state.last = *snapshot;
    state.changed = now;
  } else if (state.changed && now - *state.changed >= quiet_period) {
    // Makes the signal one-shot: without the reset, each later idle poll would reload again.
    state.changed.reset();
    ready = true;
  }
  return {std::move(state), ready};
}

// An empty `failure` reports a reload that worked.
void report(const std::optional<std::string>& failure, zoda::Window& window, zoda::App& app) {
  (void)root::ShellRoot::update(window, app, [&](root::ShellRoot& r, zoda::Window& w, root::ShellRoot::Context& cx) {
    r.report_reload(failure, w, cx);
  });
}

// Parameters are taken by value because the coroutine outlives the call that starts it. The
// runtime and view are weak, so a running watch does not keep either alive. It ends when one of
// them is gone, when the window cannot be updated, or when a scan fails.
zoda::Async<void> poll_sources(zoda::AsyncApp cx, zoda::WeakRc<ShellRuntime> runtime,
                               zoda::WeakEntity<view::ScriptView> view, zoda::AnyWindowHandle window, std::string entry,
                               ScanState state) {
  for (;;) {
    zoda::Task<void> wait = cx.background_executor().timer(poll_interval);
    co_await wait;
    zoda::BackgroundExecutor background = cx.background_executor();
    zoda::Task<ScanStep> scanning = background.spawn(
        [moved = std::move(state), background]() mutable -> zoda::Async<ScanStep> {
          // The time is read on the worker just before the scan, so the quiet period is measured
          // between scan starts.
          co_return scan_step(std::move(moved), background.now());
        });
    ScanStep step = co_await scanning;
    // `state` was moved into the worker and is not usable until this line brings it back.
    state = std::move(step.state);
    // Either may have gone while the timer or the scan was awaited.
    if (runtime.expired() || !view.upgrade()) co_return;
    // An idle poll stops here: the window is entered only when there is something to do.
    if (step.ready && !*step.ready) continue;
    // The callback cannot end the coroutine itself, so it leaves its decision here for the check
    // after the update.
    bool stop = false;
    auto updated = cx.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& app) {
      // Strong references for the length of the callback, so a reload cannot lose the runtime or
      // view halfway.
      zoda::Rc<ShellRuntime> rt = runtime.upgrade();
      std::optional<zoda::Entity<view::ScriptView>> v = view.upgrade();
      if (!rt || !v) {
        stop = true;
        return;
      }
      // A scan error ends the watch, so it is logged and reported once instead of at every poll.
      if (!step.ready) {
        std::string text = "source watch stopped: " + step.ready.error().detailed();
        MIRVO_ERROR(kWatchLog, "{}", text);
        report(text, w, app);
        stop = true;
        return;
      }
      // A failed reload does not stop the loop. The change has already been consumed, so the next
      // attempt comes only after the sources change again.
      Result<void> reloaded = reload(*rt, state.folder, entry, *v, w, app);
      if (!reloaded) {
        std::string text = reloaded.error().detailed();
        MIRVO_ERROR(kWatchLog, "reload failed: {}", text);
        report(text, w, app);
      } else {
        MIRVO_INFO(kWatchLog, "reloaded {}", state.folder.string());
        report(std::nullopt, w, app);
      }
    });
    if (!updated || stop) co_return;
  }
}

// The application a root mounts, or why there is none.
Result<root::MountedApplication> mounted(const zoda::Entity<root::ShellRoot>& root, zoda::App& app) {
  const std::optional<root::MountedApplication>& mounted = root.read(app).application();
  if (!mounted) return std::unexpected(support::Error(no_application_text));
  // Returns a copy, so callers hold no reference into the root entity while they go on to change
  // the app.
  return *mounted;
}

// Compares addresses; a view that holds no runtime matches none.
bool runs_on(const zoda::Entity<view::ScriptView>& view, const ShellRuntime& runtime, zoda::App& app) {
  return view.read(app).held_runtime.get() == &runtime;
}

}  // namespace

Result<zoda::Task<void>> Watcher::start(ShellRuntime& runtime, const zoda::Entity<view::ScriptView>& view,
                                        fs::path folder, std::string entry, zoda::Window& window, zoda::App& app) {
  if (!runs_on(view, runtime, app)) return std::unexpected(support::Error(other_runtime_view_text));
  // Taken before the task starts, so existing sources count as already loaded and only later
  // changes trigger a reload. If this scan fails, no watch is started.
  auto first = scan(folder);
  if (!first) return std::unexpected(std::move(first.error()));
  ScanState state{std::move(folder), *first, std::nullopt};
  return app.foreground_executor().spawn(poll_sources(app.to_async(), runtime.weak_self(), view.downgrade(),
                                                      window.handle(), std::move(entry), std::move(state)));
}

Result<void> reload(ShellRuntime& runtime, const fs::path& folder, const std::string& entry,
                    const zoda::Entity<view::ScriptView>& view, zoda::Window& window, zoda::App& app) {
  // No current phase is accepted too; only render and layout are refused.
  std::optional<scope::Phase> phase = scope::current_phase();
  if (phase == scope::Phase::Render || phase == scope::Phase::Layout)
    return std::unexpected(support::Error(
        fmt::format("a reload was requested during the {} phase; reload from an event, a task, or a host timer instead",
                    scope::phase_name(phase))));
  if (!runs_on(view, runtime, app)) return std::unexpected(support::Error(other_runtime_view_text));
  // Strong copies, so runtime and policy stay alive while the script is loaded and the view's
  // fields are replaced.
  zoda::Rc<ShellRuntime> held = view.read(app).held_runtime;
  zoda::Rc<policy::Policy> policy = view.read(app).policy;
  // A placeholder, because a `Result` needs a value or an error. It is declared outside the block
  // so that the new object outlives the call scope.
  Result<qjs::ViewObject> object = std::unexpected(support::Error(""));
  {
    // Loading and instantiating run script code, so they do so as a task under the view's own
    // policy. The scope closes before the view takes the object.
    scope::CallScopeGuard frame = scope::enter_with_runtime(held, window, app, scope::Phase::Task, std::nullopt, policy);
    // The running load keeps running; the failure is its fault until a load works.
    auto failed = [&](support::Error error) -> Result<void> {
      if (qjs::ApplicationContext* running = view.read(app).object.app())
        qjs::note_fault(*running, "reload", error.detailed(), true);
      return std::unexpected(std::move(error));
    };
    Result<qjs::ViewType> type = qjs::load_app(runtime, folder, entry);
    if (!type) return failed(std::move(type.error()).context("reloading " + folder.string()));
    object = qjs::instantiate_for_existing_view(runtime, *type, view, window, app);
    if (!object) {
      // What the new load started goes with it; the running view keeps its own.
      qjs::release_application_generation(runtime, type->application_generation);
      return failed(std::move(object.error()).context("rebuilding the view from " + folder.string()));
    }
  }
  // Reached only when both steps worked, so the view is never left without a runnable object by a
  // failed reload.
  view::reload(app, view, std::move(*object));
  window.refresh();
  return {};
}

Result<zoda::Task<void>> watch(ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root, zoda::Window& window,
                               zoda::App& app) {
  auto application = mounted(root, app);
  if (!application) return std::unexpected(std::move(application.error()));
  // `Watcher::start` makes the same check, but its message speaks of a view; testing here first
  // gives the caller the one about a root.
  if (!runs_on(application->view, runtime, app)) return std::unexpected(support::Error(other_runtime_root_text));
  return Watcher::start(runtime, application->view, application->root, application->entry, window, app);
}

Result<void> reload_now(ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root, zoda::Window& window,
                        zoda::App& app) {
  auto application = mounted(root, app);
  if (!application) return std::unexpected(std::move(application.error()));
  // Runs at once, with no quiet period. The runtime check and the phase check are left to
  // `reload`.
  return reload(runtime, application->root, application->entry, application->view, window, app);
}

Result<void> refresh(ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root, zoda::App& app) {
  auto application = mounted(root, app);
  if (!application) return std::unexpected(std::move(application.error()));
  if (!runs_on(application->view, runtime, app)) return std::unexpected(support::Error(other_runtime_root_text));
  // The script runs at the view's next render, not in this call, so success here means only that
  // the request was recorded.
  view::mark_dirty(app, application->view);
  return {};
}

}  // namespace rizi_vivuz::watch
