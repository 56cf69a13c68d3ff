// Nested views: retained child views a script creates with `cx.new(Class, props)`, updates with
// `set_props`, redraws with `cx.notify(entity)` and releases with `release()`. A script names one
// by a token; the runtime keeps which tokens stand for live views (their aliases), which are
// being built, and the queue of operations scripts asked for, applied in order once the script
// that asked has returned. The first operation that fails stops the queue and discards the rest;
// a failed creation or update leaves the store, the aliases and the tasks as they were.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scope/scope.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::dock {
class PanelScript;
}

namespace rizi_vivuz::engine::quickjs {

struct ViewType;

// Where a nested view came from: the policy and the load of the application that made it, both
// compared by identity.
struct NestedViewProvenance {
  scope::PolicyRef policy;
  runtime::ApplicationGenerationRef generation;  // empty: none

  // Whether the innermost host call is the same application's, in a load that still lives.
  bool is_current() const;
  bool same_as(const NestedViewProvenance& other) const;
};

// A live token: its provenance and the store handle of the view's record.
struct NestedViewAlias {
  NestedViewProvenance provenance;
  uint64_t handle = 0;
};

// A dock area's edit, queued like the nested-view operations and applied in their order by the
// dock interface.
class DockEdit {
 public:
  virtual ~DockEdit() = default;
  virtual Result<void> apply(ShellRuntime& runtime, uint64_t dock, zoda::Window& window, zoda::App& app) = 0;
};

// One queued operation. Every kind carries its runtime (weakly) and its provenance; all but a
// dock edit name their token.
struct NestedOperation {
  enum class Kind : uint8_t { Create, Update, Notify, Release, DockEdit };

  Kind kind = Kind::Notify;
  zoda::WeakRc<ShellRuntime> runtime;
  NestedViewProvenance provenance;
  uint32_t token = 0;
  // Create: the view current when `cx.new` ran and the class to build; Create and Update: props.
  std::optional<scope::ViewHandle> owner;
  std::optional<Kept> props;
  std::shared_ptr<const ViewType> view_type;
  // DockEdit: the dock area's store handle and the edit.
  uint64_t dock = 0;
  std::shared_ptr<DockEdit> edit;
};

// A checkpoint: records at or above `mark` and tasks not in `tasks` were made after it.
struct RetainedCheckpoint {
  uint32_t mark = 0;
  std::vector<uint64_t> tasks;
};

// What a runtime keeps for its nested views (and its docks' panel classes).
struct NestedViews {
  static constexpr uint32_t token_limit = UINT32_MAX;  // never handed out

  uint32_t next_token = 0;
  std::unordered_map<uint32_t, NestedViewAlias> aliases;
  std::unordered_map<uint32_t, NestedViewProvenance> creations;
  bool flushing = false;
  size_t flush_head = 0;  // queue entries before it are taken by the flush in progress
  // Tokens with a creation or a release that may still wait in the queue, and how many: an upper
  // bound, since a failed script's operations are cut from the queue without telling.
  std::unordered_map<uint32_t, uint32_t> waiting;
  std::vector<runtime::ApplicationGenerationRef> component_state_releases;
  // The panel classes the runtime's dock areas rebuild saved panels from, by qualified name.
  std::unordered_map<std::string, std::shared_ptr<dock::PanelScript>> panel_classes;

  // Drops the aliases naming any of the store handles (ascending).
  void forget(const std::vector<uint64_t>& handles);
};

// The runtime's nested-view state, made on first use.
NestedViews& nested_views(ShellRuntime& runtime);

// "{api} cannot run during {phase}; {verb} retained views from init(), an event handler or a
// task" in the render and layout phases; none otherwise.
std::optional<std::string> nested_view_phase_refusal(std::string_view api, std::string_view verb);

// Whether a release of the token waits in the queue behind the operation being applied.
bool release_waiting(ShellRuntime& runtime, uint32_t token);
// The store handle a token stands for, when it is live and its provenance current.
std::optional<uint64_t> nested_view_for_token(ShellRuntime& runtime, uint32_t token);

// Queues `op`.
void queue_nested_operation(ShellRuntime& runtime, NestedOperation op);
// Applies one operation now, against the innermost host call (what the flush does with each).
Result<void> apply_nested_operation(NestedOperation& op, zoda::Window& window, zoda::App& app);
// Applies the queued operations in order (nothing when a flush runs further out); the first
// failure discards what is still queued and is the answer.
Result<void> flush_pending_nested_views(ShellRuntime& runtime, zoda::Window& window, zoda::App& app);

// Releases a view's record and everything it owns: their aliases go, their callbacks and tasks
// end, the views learn they were released. False when the handle named no view.
bool release_view_handle(ShellRuntime& runtime, uint64_t handle, zoda::App& app);
RetainedCheckpoint retained_checkpoint(ShellRuntime& runtime);
// Undoes everything made since the checkpoint: tasks, records, aliases.
void rollback_retained_since(ShellRuntime& runtime, const RetainedCheckpoint& checkpoint, zoda::App& app);

// Registered components' states of a generation, released once the component-state store is
// free (deferred while a component holds it).
void release_component_states(ShellRuntime& runtime, runtime::ApplicationGenerationRef generation);
void flush_component_state_releases(ShellRuntime& runtime);

// The natives behind `__view_new`, `__view_set_props`, `__view_release`, `__child_view` and
// `cx.notify(entity)`, installed into the runtime's ports.
void install_nested_view_natives();
void remove_nested_view_natives();

}  // namespace rizi_vivuz::engine::quickjs
