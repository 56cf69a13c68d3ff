// One JavaScript engine runtime with everything the shell keeps beside it: a context per loaded
// script application, the callback arena, pending nested-view work, metrics, and the limits
// (256 MiB heap, 1 MiB stack, the deadline watchdog) that bound every call. The heap is shared,
// but every allocation is charged to the application whose code made it: when the heap is full,
// the application holding the most of it (past its fair share) is the one disabled, not a modest
// neighbour. The application's default runtime is reachable as an application global; further
// isolated ones are made on request. Held through a single-thread shared handle; the last handle
// tears it down.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/shell/component_registry/retained_states.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/callbacks.h"
#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/dependencies/store.h"
#include "kit/shell/engine/quickjs/ports.h"
#include "kit/shell/metrics.h"
#include "kit/shell/runtime/callback_arena.h"
#include "support/error.h"
#include "zoda/base/box.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace zoda::element {
using any_element::AnyElement;
}
namespace zoda {
using element::AnyElement;
}

namespace zoda::platform::keystroke {
struct Keystroke;
struct Modifiers;
}  // namespace zoda::platform::keystroke
namespace zoda::platform::input {
struct ModifiersChangedEvent;
struct MouseMoveEvent;
struct ScrollWheelEvent;
enum class MouseButton : uint8_t;
}  // namespace zoda::platform::input
namespace zoda::element::interactivity {
struct ClickEvent;
}

namespace rizi_vivuz::spec {
class SpecArena;
struct SpecOp;
struct SpecResult;
struct Component;
}  // namespace rizi_vivuz::spec

namespace rizi_vivuz::entities {
class EntityStore;
}

namespace rizi_vivuz::engine::quickjs {

struct Arguments;
class ModuleChains;
class PayloadAtoms;
struct Recording;
struct VirtualItems;

template <class T>
using Result = std::expected<T, support::Error>;

namespace sandbox {
struct Watchdog;
}

// Nested-view work a script call queued (create, props, notify, release, dock edits); the
// interaction layer defines and applies it.
struct PendingNestedOperation {
  zoda::Box operation;
};

// "failed to start the JavaScript runtime: " and the engine's text.
support::Error js_setup_error(std::string_view engine_text);

// Whom a handler given to a retained state's `on` belongs to: the policy, the application
// generation and the view of the host call that registered it.
struct HandlerRegistration {
  scope::PolicyRef policy;
  runtime::ApplicationGenerationRef application_generation;  // empty: none
  std::optional<zoda::WeakEntity<view::ScriptView>> owner;
};

// The two flags a text field's Enter reports.
struct InputSubmit {
  bool secondary = false;
  bool shift = false;
};
// A slider's value: one number, or a range with its end.
struct SliderValue {
  float start = 0;
  std::optional<float> end;
};
// What a registered component hands its callback, one argument each.
using ComponentDatum = std::variant<component_registry::ComponentDataValue, CallbackArgument>;

// Installs natives into a freshly made context; an error fails that context's preparation.
using GlobalsInstaller = EngineResult<void> (*)(JSContext* ctx);

class ShellRuntime {
  struct Token {};

 public:
  using ui_thread_only = void;
  using Callbacks = runtime::CallbackArena<Kept>;

  static constexpr size_t memory_limit = 256u * 1024u * 1024u;
  // An application using no more than the limit shared out among the loaded applications (and
  // never less than this) is not disabled to make room for another.
  static constexpr size_t fair_share_floor = 32u * 1024u * 1024u;
  // A new application starts only while this much of the heap stays free for the running ones;
  // past it the load is refused with `heap_full_text`. One a person asked to see now (a dialog,
  // a menu) may use more of what is left (`set_load_headroom`).
  static constexpr size_t load_headroom = 32u * 1024u * 1024u;
  static constexpr size_t asked_load_headroom = 8u * 1024u * 1024u;
  static constexpr const char* heap_full_text = "the script heap is full";
  static constexpr size_t stack_limit = 1024u * 1024u;
  static constexpr uint32_t store_id_limit = 1u << 21;

  // The application's default runtime; refused while another default runtime lives.
  static Result<zoda::Rc<ShellRuntime>> new_runtime(zoda::App& app);
  static Result<zoda::Rc<ShellRuntime>> new_with_components(zoda::App& app,
                                                            component_registry::FrozenComponentRegistry components);
  // Further runtimes, never registered as the application's.
  static Result<zoda::Rc<ShellRuntime>> new_isolated_with_components(component_registry::FrozenComponentRegistry components);
  static Result<zoda::Rc<ShellRuntime>> new_isolated_with_components_and_dependency_store(
      component_registry::FrozenComponentRegistry components, dependencies::GitDependencyStore dependency_store);
  // The application's default runtime while it lives.
  static zoda::Rc<ShellRuntime> global(const zoda::App& app);

  explicit ShellRuntime(Token);
  ~ShellRuntime();
  ShellRuntime(const ShellRuntime&) = delete;
  ShellRuntime& operator=(const ShellRuntime&) = delete;

  // The one doorway into the engine: runs `body(JSContext*) -> EngineResult<R>` in the context
  // prepared at construction (with_js) or in an application's own (with_js_in). A disabled
  // runtime or application answers its failure text and drops the body; a failing body's
  // nested-view work is discarded and its error comes back as the engine's description.
  template <class F>
  auto with_js(F&& body) {
    return with_js_in(*contexts_.front(), std::forward<F>(body));
  }
  template <class F>
  auto with_js_in(ApplicationContext& app, F&& body)
      -> Result<typename std::invoke_result_t<F&, JSContext*>::value_type>;

  // A fresh context for one load of an application (`name` is what messages call it), prepared
  // like the construction context; refused with `heap_full_text` when the heap cannot hold it.
  Result<ApplicationContext*> new_application_context(runtime::ApplicationGenerationRef generation,
                                                      std::string name = {});
  // Frees an application's context; its kept values must be gone.
  void release_application_context(ApplicationContext* app);
  // The record of every load: the next number, no deadline, live.
  Result<runtime::ApplicationGenerationRef> new_application_generation();
  void set_next_application_generation_for_test(uint64_t next) { next_application_generation_ = next; }

  JSRuntime* engine() const;
  JSContext* context() const { return contexts_.front()->context; }
  ApplicationContext& main_context() { return *contexts_.front(); }
  // The context of the entry in progress, or nullptr.
  JSContext* current_context() const { return current_context_; }

  const std::optional<std::string>& failure() const { return failure_; }
  // The headroom the next loads leave (`load_headroom` unless set); the previous one.
  size_t set_load_headroom(size_t headroom) { return std::exchange(load_headroom_, headroom); }
  // Disables the runtime because its job queue overflowed; answers the failure as an error.
  support::Error fail_job_queue();

  size_t pending_nested_len() const { return pending_nested_.size(); }
  void queue_nested(PendingNestedOperation op) { pending_nested_.push_back(std::move(op)); }
  void truncate_pending_nested(size_t len) {
    if (len < pending_nested_.size()) pending_nested_.resize(len);
  }
  std::vector<PendingNestedOperation> take_pending_nested() { return std::exchange(pending_nested_, {}); }
  // The queue itself, for the interaction layer that applies it.
  std::vector<PendingNestedOperation>& pending_nested() { return pending_nested_; }
  // The interaction layer's own record of the runtime's nested views (kit/shell/engine/quickjs/
  // nested_views.h), made on first use.
  zoda::Box& nested_state() { return nested_state_; }

  zoda::RefCell<Callbacks>& callbacks() { return callbacks_; }
  // Registers a handler for the build in progress, with the innermost frame's view (as its
  // owner), call generation and application generation; the id the description records.
  uint64_t register_callback(Kept handler);
  metrics::Metrics& metrics() { return metrics_; }
  // The counters, and the heap each loaded application holds.
  metrics::Report read_metrics() const;
  RuntimeHooks& hooks() { return hooks_; }
  // Hands host events to `dispatch` instead of the runtime's own delivery.
  void set_host_event_dispatch(std::unique_ptr<HostEventDispatch> dispatch) { host_events_ = std::move(dispatch); }

  // ---- delivering events to script handlers (dispatch.cpp, dispatch_registered.cpp)
  //
  // Each finds its handler (by the callback id a render registered, or as the function a
  // retained state's subscription keeps), drops a stale delivery with a debug line naming its
  // event label, runs the handler with its payload and `cx` in an event-phase frame of its owner
  // view, logs a failure as "error in {label} handler: ..." and drains the runtime's jobs before
  // the frame closes. The window and application are those the event arrived in.
  using Bounds = zoda::Bounds<zoda::Pixels>;
  using Point = zoda::Point<zoda::Pixels>;
  using Modifiers = zoda::platform::keystroke::Modifiers;
  using MouseButton = zoda::platform::input::MouseButton;

  // `held` is the key-down's auto-repeat flag; a key-up has none.
  void dispatch_key(uint64_t callback, const zoda::platform::keystroke::Keystroke& keystroke,
                    std::optional<bool> held, zoda::Window& window, zoda::App& app);
  void dispatch_modifiers_changed(uint64_t callback, const zoda::platform::input::ModifiersChangedEvent& event,
                                  zoda::Window& window, zoda::App& app);
  void dispatch_click(uint64_t callback, const zoda::element::interactivity::ClickEvent& click, zoda::Window& window,
                      zoda::App& app);
  void dispatch_action(uint64_t callback, std::string_view action, zoda::Window& window, zoda::App& app);
  void dispatch_change(uint64_t callback, bool value, zoda::Window& window, zoda::App& app);
  // "increment" or "decrement".
  void dispatch_step(uint64_t callback, std::string_view step, zoda::Window& window, zoda::App& app);
  void dispatch_signal(uint64_t callback, zoda::Window& window, zoda::App& app);
  void dispatch_resize(uint64_t callback, std::span<const float> sizes, zoda::Window& window, zoda::App& app);
  void dispatch_item_key(uint64_t callback, std::string_view key, zoda::Window& window, zoda::App& app);
  // The dropped paths as the platform gave them; bytes that are not UTF-8 arrive as U+FFFD.
  void dispatch_file_drop(uint64_t callback, std::span<const std::string> paths, zoda::Window& window, zoda::App& app);
  // `bounds` is the element's last prepainted box, null before its first prepaint.
  void dispatch_mouse_button(uint64_t callback, MouseButton button, uint32_t click_count, const Modifiers& modifiers,
                             const Bounds* bounds, Point position, zoda::Window& window, zoda::App& app);
  void dispatch_item_mouse_button(uint64_t callback, std::string_view key, MouseButton button, uint32_t click_count,
                                  const Modifiers& modifiers, const Bounds* bounds, Point position,
                                  zoda::Window& window, zoda::App& app);
  void dispatch_mouse_move(uint64_t callback, const zoda::platform::input::MouseMoveEvent& event, const Bounds& bounds,
                           zoda::Window& window, zoda::App& app);
  void dispatch_scroll_wheel(uint64_t callback, const zoda::platform::input::ScrollWheelEvent& event,
                             const Bounds* bounds, zoda::Pixels line_height, zoda::Window& window, zoda::App& app);
  // Stale deliveries are dropped without a line.
  void dispatch_size_change(uint64_t callback, float width, float height, zoda::Window& window, zoda::App& app);
  // A value a host component emits on a callback route (a host value, or a text); only a
  // superseded pass is reported.
  void dispatch_host_event(uint64_t callback, zoda::Box payload, zoda::Window& window, zoda::App& app);
  // A registered component's callback: its result as plain data, or the error (nothing is
  // logged; stale deliveries come back as errors).
  Result<component_registry::ComponentDataValue> dispatch_component_event(uint64_t callback,
                                                                          std::span<const ComponentDatum> data,
                                                                          zoda::Window& window, zoda::App& app);
  // A callback that answers an element, run in a layout frame of its owner into a description of
  // its own and materialized: the element, or nothing when it answered null. With `interactive`,
  // the handlers its description registers are kept while the window shows the frame being drawn
  // and the one after; without, registering one is refused. Stale deliveries come back as errors.
  Result<std::optional<zoda::AnyElement>> dispatch_inline_element_data(
      uint64_t callback, std::span<const component_registry::ComponentDataValue> values, bool interactive,
      zoda::Window& window, zoda::App& app);
  // Handlers kept by retained-state subscriptions; only a retired registration is reported.
  void dispatch_input_event(const Kept& handler, const HandlerRegistration& owner, std::optional<InputSubmit> submit,
                            zoda::Window& window, zoda::App& app);
  void dispatch_slider_event(const Kept& handler, const HandlerRegistration& owner, SliderValue value,
                             zoda::Window& window, zoda::App& app);
  // One part for a single date, two for a range; each "YYYY-MM-DD" or none.
  void dispatch_calendar_event(const Kept& handler, const HandlerRegistration& owner,
                               std::span<const std::optional<std::string>> dates, zoda::Window& window, zoda::App& app);
  void dispatch_otp_event(const Kept& handler, const HandlerRegistration& owner, zoda::Window& window, zoda::App& app);
  void dispatch_dock_event(const Kept& handler, const HandlerRegistration& owner, zoda::Window& window, zoda::App& app);

  // The owner of a handler registered by the host call in progress.
  HandlerRegistration callback_owner() const;
  // Calls `instance.update(props)` when the nested view instance has an update method; inside
  // an entered engine context.
  EngineResult<void> update_in_context(JSContext* ctx, const Kept& instance, JSValueConst props);

  // Describing elements: the description under way, the template being defined and the
  // recorded templates.
  Recording& recording() { return *recording_; }
  // One builder call on an element: checks it, registers its handlers and records it.
  EngineResult<void> apply(JSContext* ctx, uint32_t node, std::string_view method, const Arguments& args);
  uint32_t push_node(spec::Component component);
  spec::SpecResult push_op(uint32_t node, spec::SpecOp op);
  EngineResult<void> attach(JSContext* ctx, uint32_t parent, uint32_t child);
  EngineResult<void> fill_slot(JSContext* ctx, uint32_t node, std::string_view slot, uint32_t element);
  // A registered component's declared method: its arguments validated, checked and their
  // elements claimed; a refusal drops the handlers the call registered.
  EngineResult<std::vector<component_registry::ComponentArgument>> apply_registered(
      JSContext* ctx, uint32_t node, const component_registry::MethodDescriptor& descriptor, const Arguments& args);

  // A registered component's constructor (`constructor` of the component at `registry_id`): its
  // arguments validated, their elements claimed, the factory's payload pushed as a node.
  EngineResult<uint32_t> construct_registered(JSContext* ctx, uint32_t registry_id, uint32_t constructor,
                                              const Arguments& args);
  const component_registry::FrozenComponentRegistry& components() const { return components_; }
  // The arguments of a registered call validated against its declaration, with the entity and
  // retained-state kinds this runtime knows.
  EngineResult<std::vector<component_registry::ComponentArgument>> validate_registered(
      JSContext* ctx, std::string_view callee, std::span<const component_registry::ArgumentDescriptor> declared,
      const Arguments& args);
  // A registered call's arguments validated, the elements they consume (each at most once)
  // passed through `check`, which answers a refusal text or nothing, and then claimed for
  // `owner`, the node whose method takes them (none for a constructor). Any refusal drops the
  // handlers the call registered.
  EngineResult<std::vector<component_registry::ComponentArgument>> claim_registered(
      JSContext* ctx, std::string_view callee, std::span<const component_registry::ArgumentDescriptor> declared,
      const Arguments& args,
      zoda::FnRef<std::optional<std::string>(const std::vector<component_registry::ComponentArgument>&)> check,
      std::optional<uint32_t> owner = std::nullopt);
  // A retained state of the registered state class `state`, made by its factory inside the
  // current host call; its handle.
  EngineResult<uint64_t> create_registered_state(JSContext* ctx, uint32_t state, const Arguments& args);
  // Method `method` of state class `state` on the state under `handle` (the caller has matched
  // `proof` against this runtime's): its result.
  EngineResult<JSValue> run_state_operation(JSContext* ctx, uint32_t state, uint32_t method, std::string_view proof,
                                            uint64_t handle, const std::vector<component_registry::ComponentDataValue>& args);
  zoda::RefCell<component_registry::RetainedStateStore>& retained_states() { return retained_states_; }

  // The items of [start, end) of a list whose renderer and key function the callback arena holds
  // under those ids, rendered in a layout frame into a fresh description. Never throws: failures
  // are logged and give none, and the list shows no items for that range.
  std::optional<VirtualItems> render_virtual_items(uint64_t renderer, uint64_t key_function, uint32_t start,
                                                   uint32_t end, zoda::Window& window, zoda::App& app);

  // Templates: a body recorded once into a description of its own, copied at every call.
  EngineResult<void> begin_template(JSContext* ctx, uint32_t parameter_count);
  EngineResult<uint32_t> text_slot(JSContext* ctx, uint16_t slot);
  EngineResult<uint32_t> end_template(JSContext* ctx, std::optional<uint32_t> root);
  void abort_template();
  EngineResult<uint32_t> instantiate_template(JSContext* ctx, uint32_t id, std::span<const JSValueConst> arguments);
  EngineResult<uint16_t> last_op_index(JSContext* ctx, uint32_t node);
  // Empties the templates recorded under an unloaded application load.
  void release_templates(const runtime::ApplicationGeneration& generation);

  // What scripts may import: the resolver and loader chains.
  ModuleChains& modules() { return *modules_; }
  dependencies::GitDependencyStore& dependency_store() { return dependency_store_; }

  const std::string& state_proof_name() const { return state_proof_name_; }
  uint32_t store_id() const { return store_id_; }
  // The runtime's retained-entity store (kit/shell/entities/), made on first use with the
  // runtime's store id and cleared when the runtime goes.
  entities::EntityStore& entity_store();
  zoda::WeakRc<ShellRuntime> weak_self() const { return self_; }
  sandbox::Watchdog& watchdog();
  // Asks the watchdog as the engine's interrupt handler does (and counts a stop): for host work
  // done for a script, which the engine's polling does not see.
  bool watchdog_says_stop();

  // The engine's job queue: whether a job waits, and running one.
  enum class JobOutcome : uint8_t { None, Ran, Threw };
  struct Job {
    JobOutcome outcome = JobOutcome::None;
    JSContext* context = nullptr;  // where a job ran; its exception is pending there
  };
  bool is_job_pending() const;
  Job execute_pending_job();
  // One pending job as an entry of its own (or inside the entry in progress); running out of
  // heap disables the application whose job it was.
  Job run_pending_job();
  // Charges the engine's allocations to `app` while it lives: work for one application done
  // inside another's entry (a nested view made from script, a promise job).
  class HeapCharge {
   public:
    HeapCharge(ShellRuntime& runtime, const ApplicationContext& app);
    ~HeapCharge();
    HeapCharge(const HeapCharge&) = delete;
    HeapCharge& operator=(const HeapCharge&) = delete;

   private:
    ShellRuntime& runtime_;
    uint32_t previous_;
  };

  // The context made for `generation`, or nullptr.
  ApplicationContext* context_for(const runtime::ApplicationGenerationRef& generation) const;
  // Rejections nobody handled by the end of the job that made them: each reason, kept in its
  // context. A drain reports and forgets them.
  std::vector<Kept> take_unhandled_rejections() {
    unhandled_promises_.clear();
    return std::exchange(unhandled_rejections_, {});
  }
  // Whether `app` is one of this runtime's live contexts.
  bool has_context(const ApplicationContext* app) const;
  // Views whose `init` is running, innermost last.
  struct Initializing {
    Kept instance;
  };
  std::vector<Initializing>& initializing() { return initializing_; }
  // Whether the innermost `init` in progress is that of `value`'s instance.
  bool is_initializing(JSContext* ctx, JSValueConst value) const;

  // Prepares a fresh context: the name tables and element natives, the window natives, the
  // prelude, the registered components' natives, then every later installer. The first failure
  // ends the sequence.
  EngineResult<void> install_globals(JSContext* ctx);

  // Installers every prepared context runs after the prelude, before the shell's own (sandbox,
  // process). Neighbouring parts of the shell add theirs once at start.
  static void add_globals_installer(GlobalsInstaller installer);
  static void remove_globals_installer(GlobalsInstaller installer);

  static uint32_t next_store_id_for_test();
  static void set_next_store_id_for_test(uint32_t next);

 private:
  struct Engine;
  class Entry;
  friend class Entry;
  friend PayloadAtoms* payload_atoms(JSContext* ctx);

  std::optional<std::string> refuse_entry(const ApplicationContext& app) const;
  EngineResult<void> prepare_context(JSContext* ctx);
  // The installers that run after the prelude.
  EngineResult<void> install_later(JSContext* ctx);
  EngineResult<void> evaluate_prelude(JSContext* ctx);
  void free_context(ApplicationContext& app);
  Result<ApplicationContext*> make_context(runtime::ApplicationGenerationRef generation, std::string name);
  // Disables the applications the heap limit stopped or refused since the last time.
  void disable_out_of_memory();

  // Declared in teardown order: script values first, the engine runtime last.
  zoda::RefCell<Callbacks> callbacks_;
  component_registry::FrozenComponentRegistry components_;
  std::string state_proof_name_;
  std::vector<std::string> reported_deprecations_;  // exports whose deprecation was logged
  zoda::RefCell<component_registry::RetainedStateStore> retained_states_;
  std::vector<uint8_t> prelude_bytecode_;  // compiled by the first context, read by the others
  uint32_t store_id_ = 0;
  std::shared_ptr<entities::EntityStore> entity_store_;
  std::vector<PendingNestedOperation> pending_nested_;
  zoda::Box nested_state_;
  std::optional<std::string> failure_;
  size_t load_headroom_ = load_headroom;
  metrics::Metrics metrics_;
  JSContext* current_context_ = nullptr;
  uint64_t next_application_generation_ = 0;
  RuntimeHooks hooks_;
  std::unique_ptr<HostEventDispatch> host_events_;
  zoda::WeakRc<ShellRuntime> self_;
  std::vector<std::unique_ptr<ApplicationContext>> contexts_;  // the construction context first
  dependencies::GitDependencyStore dependency_store_;
  std::unique_ptr<Recording> recording_;
  std::unique_ptr<ModuleChains> modules_;
  std::vector<Initializing> initializing_;
  std::vector<Kept> unhandled_rejections_;
  std::vector<void*> unhandled_promises_;  // the promise of each entry above, by address only
  std::unique_ptr<Engine> engine_;
};

// The steps around every body: lock, epoch, stack top, current context, heap watch.
class ShellRuntime::Entry {
 public:
  Entry(ShellRuntime& runtime, ApplicationContext& app);
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  // The failed body's text; its nested-view work is discarded.
  support::Error fail(const EngineError& error);
  // The application the entry turned out to serve (a pending job's own), for its messages.
  void serve(ApplicationContext& app) { app_ = &app; }

 private:
  ShellRuntime& runtime_;
  ApplicationContext* app_;
  size_t nested_len_;
  JSContext* previous_context_;
  uint32_t previous_heap_owner_;
  uint64_t interrupts_;  // the watchdog's count when the entry began
};

template <class F>
auto ShellRuntime::with_js_in(ApplicationContext& app, F&& body)
    -> Result<typename std::invoke_result_t<F&, JSContext*>::value_type> {
  using R = typename std::invoke_result_t<F&, JSContext*>::value_type;
  if (auto refusal = refuse_entry(app)) {
    // The body is dropped unrun; what it kept goes with it.
    [[maybe_unused]] auto dropped = std::move(body);
    return std::unexpected(support::Error(std::move(*refusal)));
  }
  Entry entry(*this, app);
  EngineResult<R> r = body(app.context);
  if (!r) return std::unexpected(entry.fail(r.error()));
  if constexpr (std::is_void_v<R>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace rizi_vivuz::engine::quickjs
