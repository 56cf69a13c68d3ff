/*
 * Keeps deferred script work in a per-thread registry from creation to its end, and carries ready
 * work back into script. A caller builds a record with `TaskState::make`, which captures the scope
 * it is called in, then passes it to `try_register`, which checks the limits and stores it. The
 * record leaves through `finish`, `cancel` or one of the group cancellations, each of which erases
 * it by way of `Registry::erase` so the counts stay in step with the map. `ready` tells whether a
 * record may still run, and `resume` runs a job under the scope the record captured.
 */
#include "kit/shell/scheduler/task.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/faults.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/turns.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

namespace {


// Every outstanding task of this UI thread, with counts per runtime and per application so the
// limit checks do not walk the whole map. Never held across a call into script or a cancel
// action's caller.
struct Registry {
  struct RuntimeCount {
    size_t tasks = 0;
    size_t holders = 0;  // applications holding at least one
  };
  using ApplicationKey = std::pair<const ShellRuntime*, uint64_t>;
  struct KeyHash {
    // Multiplying the serial first spreads small serials over the whole word, so they do not
    // merely flip the low bits of the pointer hash.
    size_t operator()(const ApplicationKey& k) const {
      return std::hash<const void*>()(k.first) ^ (std::hash<uint64_t>()(k.second) * 0x9e3779b97f4a7c15ull);
    }
  };
  std::unordered_map<uint64_t, TaskRef> tasks;
  std::unordered_map<const ShellRuntime*, RuntimeCount> per_runtime;
  std::unordered_map<ApplicationKey, size_t, KeyHash> per_application;
  // Ids start at 1 and only grow, so a handle kept after its task ended cannot reach a later task.
  // They are unique within one thread only.
  uint64_t next_id = 1;

  // Updates the counts alone; `try_register` puts the record in `tasks` right after. An
  // application becomes a holder when its count goes from 0 to 1, so its second task raises
  // `tasks` but not `holders`.
  void add(const TaskState& task) {
    RuntimeCount& runtime = per_runtime[task.runtime_key];
    ++runtime.tasks;
    if (per_application[{task.runtime_key, task.application}]++ == 0) ++runtime.holders;
  }
  // The reverse of `add`: entries that reach zero are removed, so a missing key means no tasks. It
  // runs no cancel action and changes no flag on the record.
  void erase(std::unordered_map<uint64_t, TaskRef>::iterator it) {
    const TaskState& task = *it->second;
    auto runtime = per_runtime.find(task.runtime_key);
    auto application = per_application.find({task.runtime_key, task.application});
    if (application != per_application.end() && --application->second == 0) {
      per_application.erase(application);
      if (runtime != per_runtime.end()) --runtime->second.holders;
    }
    // The runtime's entry goes only after the holder count above was lowered through the same
    // iterator.
    if (runtime != per_runtime.end() && --runtime->second.tasks == 0) per_runtime.erase(runtime);
    // Must stay last: `task` refers to the record this entry holds, which may be destroyed here.
    tasks.erase(it);
  }
};

thread_local Registry t_registry;

// The cancellation every path shares: flagged, the cancel action run, the functions and policy
// dropped. `done` is set by the single cancel only.
void cancel_taken(TaskState& task, bool set_done) {
  // The flag goes up before the cancel action runs, so `ready` already refuses the task if that
  // action asks about it.
  task.cancelled = true;
  if (set_done) task.done = true;
  task.run_cancel_work();
  task.callback.reset();
  task.rejection.reset();
  task.policy = {};
}

// Works in two passes. Matching records are first moved out of the registry and held in `taken`,
// and only then are their cancel actions run. An action that registers or cancels tasks would
// otherwise change the map during the walk and could invalidate the iterator.
template <class Match>
void cancel_matching(Match match) {
  std::vector<TaskRef> taken;
  for (auto it = t_registry.tasks.begin(); it != t_registry.tasks.end();) {
    if (match(*it->second)) {
      taken.push_back(it->second);
      // The successor is taken before the erase, which invalidates `it` but no other iterator.
      auto next = std::next(it);
      t_registry.erase(it);
      it = next;
    } else {
      ++it;
    }
  }
  for (const TaskRef& task : taken) cancel_taken(*task, false);
}

// Serves both methods of a handle: magic 0 cancels and 1 answers `is_done`, matching the order of
// `names` in `handle_object`. The id comes from the function's bound data, so the script's `this`
// and arguments play no part.
JSValue handle_member(JSContext* ctx, JSValueConst, int, JSValueConst*, int magic, JSValue* data) {
  int64_t id = 0;
  JS_ToInt64(ctx, &id, data[0]);
  if (magic == 0) {
    cancel(static_cast<uint64_t>(id));
    return JS_UNDEFINED;
  }
  return JS_NewBool(ctx, is_done(static_cast<uint64_t>(id)));
}

}  // namespace

// Uses up an id even if `try_register` later refuses the record. The policy, generation and
// runtime are read from the current scope, so this must run during the call that creates the task,
// not later.
TaskState TaskState::make(std::string_view label, std::optional<WeakView> owner, Kept callback) {
  TaskState task;
  task.label = std::string(label);
  task.id = t_registry.next_id++;
  task.owner = std::move(owner);
  task.callback = std::move(callback);
  task.policy = scope::policy();
  task.generation = scope::current_application_generation();
  scope::inspect_innermost([&](const scope::Frame& f) { task.runtime = f.runtime; });
  if (zoda::Rc<ShellRuntime> rt = task.runtime.upgrade()) {
    task.runtime_key = rt.get();
    JSContext* current = rt->current_context();
    // With script running, the task belongs to the context that is executing; otherwise it falls
    // to the runtime's main context. The serial is copied out so that counting never has to follow
    // the `context` pointer.
    task.context = current ? ApplicationContext::of(current) : &rt->main_context();
    if (task.context) task.application = task.context->serial;
  } else {
    // Without a live runtime the key stays null and the serial 0, so all such tasks share one
    // allowance.
    task.runtime = {};
  }
  return task;
}

// Holds the generation weakly, so a binding does not keep it alive. The separate flag
// distinguishes a task that never had a generation from one whose generation has since gone.
zoda::Rc<TaskBinding> TaskState::binding() const {
  TaskBinding b;
  b.owner = owner;
  if (generation) {
    b.has_application_generation = true;
    b.application_generation = generation.downgrade();
  }
  return zoda::make_rc<TaskBinding>(std::move(b));
}

// The member is emptied before the call, so the action runs at most once even if it leads back
// here.
void TaskState::run_cancel_work() {
  if (auto work = std::exchange(cancel_work, nullptr)) work();
}

// The text is passed as an argument, not as the format, because labels and values in it may
// contain a percent sign.
JSValue Refusal::throw_into(JSContext* ctx) const {
  if (kind == Kind::Range) return JS_ThrowRangeError(ctx, "%s", text.c_str());
  return JS_ThrowTypeError(ctx, "%s", text.c_str());
}

std::string plain_number(double ms) {
  if (std::isnan(ms)) return "NaN";
  if (std::isinf(ms)) return ms > 0 ? "inf" : "-inf";
  // Fixed notation can be long: the largest double has 309 digits, and the smallest needs over 320
  // characters. Both fit here.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", ms);
  // Shortest fixed form: to_chars without a precision already gives the shortest round trip.
  return std::string(buffer, end);
}

// Refuses NaN, infinities and negatives as type errors, and finite values from about 1.8e22 ms up
// as range errors. Zero is accepted, and fractions count: 1.5 ms becomes 1,500,000 ns.
Refusable<zoda::Duration> duration(std::string_view label, double ms) {
  if (std::isnan(ms) || std::isinf(ms) || ms < 0)
    return std::unexpected(Refusal{Refusal::Kind::Type,
                                   fmt::format("{} expects a non-negative number of milliseconds, got {}", label,
                                               plain_number(ms))});
  double seconds = ms / 1000.0;
  if (seconds >= 18446744073709551616.0)
    return std::unexpected(
        Refusal{Refusal::Kind::Range, fmt::format("{} milliseconds are outside the supported duration range", label)});
  // Durations count nanoseconds in 64 bits; longer waits are capped where no timer can tell.
  double nanos = ms * 1e6;
  // Just under the signed 64-bit maximum of about 9.223e18, so the cast cannot overflow. Waits
  // from 9.2e12 ms up all become this value, roughly 291 years.
  constexpr double most = 9.2e18;
  return zoda::Duration::nanoseconds(static_cast<int64_t>(nanos < most ? std::llround(nanos) : most));
}

// The result holds a window handle, an async app and a weak runtime rather than the frame's raw
// pointers, so it can outlive the call and serve `resume` later.
Refusable<Host> host(std::string_view label) {
  zoda::Window* window = nullptr;
  zoda::App* app = nullptr;
  zoda::WeakRc<ShellRuntime> runtime;
  bool open = scope::inspect_innermost([&](const scope::Frame& f) {
    window = f.window;
    app = f.app;
    runtime = f.runtime;
  });
  if (!open || !window || !app)
    return std::unexpected(Refusal{
        Refusal::Kind::Type,
        fmt::format("{} was called with no host call in progress. It needs the window and app of a live call, so call "
                    "it from render, from an event handler, or from a task the scheduler resumed — not from a bare "
                    "promise callback.",
                    label)});
  if (runtime.expired())
    return std::unexpected(Refusal{Refusal::Kind::Type, fmt::format("{} has no owning shell runtime", label)});
  if (scope::host_context_borrowed()) return std::unexpected(Refusal{Refusal::Kind::Type, stale_call_cx_text});
  return Host{window->handle(), app->to_async(), std::move(runtime)};
}

// Missing options or an undefined `owner` give the running view, if there is one; null gives a
// task without an owner. An object is accepted only as proof that it is the running view, so with
// no view running every object is refused.
Refusable<std::optional<WeakView>> owner_from_options(JSContext* ctx, JSValueConst opts) {
  std::optional<scope::ViewHandle> running = scope::current_view();
  auto running_weak = [&]() -> std::optional<WeakView> {
    if (!running) return std::nullopt;
    return running->downgrade();
  };
  if (!JS_IsObject(opts)) return running_weak();
  JSValue owner = JS_GetPropertyStr(ctx, opts, "owner");
  if (JS_IsException(owner)) return std::unexpected(Refusal{Refusal::Kind::Type, "opts.owner could not be read"});
  // Releases the property value on each of the return paths below.
  struct Free {
    JSContext* c;
    JSValue v;
    ~Free() { JS_FreeValue(c, v); }
  } free_owner{ctx, owner};
  if (JS_IsUndefined(owner)) return running_weak();
  if (JS_IsNull(owner)) return std::optional<WeakView>();
  if (!JS_IsObject(owner))
    return std::unexpected(
        Refusal{Refusal::Kind::Type, "opts.owner must be a view instance, or null for a task that outlives every view"});
  bool accepted = false;
  if (running) {
    // A view still being constructed may not yet be recognised as the running view's instance, so
    // the runtime is also asked whether this object is the one being initialised.
    if (view::view_instance_is(ctx, *running, owner)) accepted = true;
    else if (ApplicationContext* app = ApplicationContext::of(ctx); app && app->runtime)
      accepted = app->runtime->is_initializing(ctx, owner);
  }
  if (!accepted)
    return std::unexpected(Refusal{
        Refusal::Kind::Type,
        "opts.owner must be the view that is running, or null; a task cannot yet be owned by another view"});
  return running_weak();
}

// Both limits are checked before anything is stored, so a refusal leaves the registry unchanged.
// The total may pass the runtime limit, since an application below its share is still let in.
std::expected<TaskRef, std::string> try_register(TaskState task) {
  auto own = t_registry.per_application.find({task.runtime_key, task.application});
  const size_t held = own == t_registry.per_application.end() ? 0 : own->second;
  if (held >= task_limit_per_application)
    return std::unexpected(fmt::format("{} exceeded the limit of {} outstanding host tasks per application", task.label,
                                       task_limit_per_application));
  if (auto runtime = t_registry.per_runtime.find(task.runtime_key);
      runtime != t_registry.per_runtime.end() && runtime->second.tasks >= task_limit_per_runtime) {
    // An application with no tasks yet is counted as the holder it would become. With 65,536 tasks
    // and 128 holders the share is 512; with 1,024 holders and a newcomer the division gives 63,
    // and the floor raises it to 64.
    const size_t holders = runtime->second.holders + (held == 0 ? 1 : 0);
    const size_t share = std::max(task_limit_per_runtime / holders, task_share_floor);
    if (held >= share)
      return std::unexpected(fmt::format("{} exceeded this application's share ({}) of the {} outstanding host tasks "
                                         "its runtime holds",
                                         task.label, share, runtime->second.tasks));
  }
  TaskRef shared = zoda::make_rc<TaskState>(std::move(task));
  t_registry.add(*shared);
  t_registry.tasks.emplace(shared->id, shared);
  return shared;
}

// The functions carry the id rather than a reference to the task, so a handle the script keeps
// does not keep the record alive. On failure the exception is left pending in `ctx`.
JSValue handle_object(JSContext* ctx, uint64_t id) {
  JSValue handle = JS_NewObject(ctx);
  if (JS_IsException(handle)) return handle;
  // An integer or float value is not reference counted, so `data` needs no release.
  JSValue data = JS_NewInt64(ctx, static_cast<int64_t>(id));
  const char* names[] = {"cancel", "is_done"};
  for (int magic = 0; magic < 2; ++magic) {
    JSValue fn = JS_NewCFunctionData(ctx, &handle_member, 0, magic, 1, &data);
    // Setting the property consumes `fn` even when it fails, so only `handle` is freed below.
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, handle, names[magic], fn) < 0) {
      JS_FreeValue(ctx, handle);
      return JS_EXCEPTION;
    }
  }
  return handle;
}

// The cancel action is dropped without being run, because the work ended by itself. Calling this
// for a task that was already cancelled is harmless: the id is no longer found.
void finish(const TaskRef& task) {
  task->done = true;
  task->callback.reset();
  task->cancel_work = nullptr;
  task->policy = {};
  auto it = t_registry.tasks.find(task->id);
  if (it != t_registry.tasks.end() && ptr_eq(it->second, task)) t_registry.erase(it);
}

void finish_id(uint64_t id) {
  auto it = t_registry.tasks.find(id);
  if (it == t_registry.tasks.end()) return;
  // A copy is needed: `finish` erases the map entry, and a reference into that entry would dangle.
  TaskRef task = it->second;
  finish(task);
}

// The record is unregistered before its cancel action runs, so a nested cancel of the same id
// finds nothing and returns.
void cancel(uint64_t id) {
  auto it = t_registry.tasks.find(id);
  if (it == t_registry.tasks.end()) return;
  TaskRef task = it->second;
  t_registry.erase(it);
  MIRVO_TRACE(scheduler_log_target, "cancelled {} (task {})", task->label, task->id);
  cancel_taken(*task, true);
}

bool is_done(uint64_t id) {
  auto it = t_registry.tasks.find(id);
  return it == t_registry.tasks.end() || it->second->done;
}

// `owner` is written only when the task has an owner and it is alive. Keeping that strong handle
// prevents the view from disappearing between this check and the resume.
bool ready(const TaskState& task, std::optional<scope::ViewHandle>* owner) {
  if (task.cancelled || task.done || !task.policy) return false;
  if (task.generation && !task.generation->live) return false;
  if (task.owner) {
    std::optional<scope::ViewHandle> strong = task.owner->upgrade();
    if (!strong) return false;
    if (owner) *owner = std::move(strong);
  }
  return true;
}

void cancel_runtime(const ShellRuntime* runtime) {
  cancel_matching([&](const TaskState& t) { return t.runtime_key == runtime; });
}

// Takes the ids to spare, such as an earlier `ids_for` snapshot, so that only tasks registered
// since then are cancelled.
void cancel_runtime_except(const ShellRuntime* runtime, const std::vector<uint64_t>& kept_ids) {
  cancel_matching([&](const TaskState& t) {
    return t.runtime_key == runtime && std::find(kept_ids.begin(), kept_ids.end(), t.id) == kept_ids.end();
  });
}

// Compares the id read from the weak handle, without needing to upgrade it. Tasks without an owner
// are left alone.
void cancel_owner(const ShellRuntime* runtime, zoda::EntityId owner) {
  cancel_matching([&](const TaskState& t) {
    return t.runtime_key == runtime && t.owner && t.owner->entity_id() == owner;
  });
}

void cancel_policy(const scope::PolicyRef& policy) {
  cancel_matching([&](const TaskState& t) { return t.policy && ptr_eq(t.policy, policy); });
}

// Matches by address, so tasks without a generation are never taken.
void cancel_generation(const runtime::ApplicationGeneration& generation) {
  cancel_matching([&](const TaskState& t) { return t.generation.get() == &generation; });
}

size_t outstanding() { return t_registry.tasks.size(); }

size_t outstanding_for(const ShellRuntime* runtime) {
  auto it = t_registry.per_runtime.find(runtime);
  return it == t_registry.per_runtime.end() ? 0 : it->second.tasks;
}

// The key must be built from the same runtime and serial that `TaskState::make` stores, or the
// count reads as 0.
size_t outstanding_for(const ApplicationContext& application) {
  auto it = t_registry.per_application.find({application.runtime, application.serial});
  return it == t_registry.per_application.end() ? 0 : it->second;
}

// The order is that of the hash map, not the order in which the tasks were made.
std::vector<uint64_t> ids_for(const ShellRuntime* runtime) {
  std::vector<uint64_t> ids;
  for (const auto& [id, task] : t_registry.tasks)
    if (task->runtime_key == runtime) ids.push_back(id);
  return ids;
}

uint64_t next_task_id() { return t_registry.next_id; }

// Does not call `ready`; the caller decides that beforehand. A job that fails is logged, and the
// promise jobs are still drained. The elapsed time is reported even when the window refused the
// update.
void resume(const Host& host, const TaskRef& task, Job job) {
  // Timed by the clock the turns wait by (a test's virtual clock), so a wait always ends.
  const zoda::Instant began = host.app.background_executor().now();
  auto entered = host.app.update_window(host.window, [&](zoda::AnyView, zoda::Window& window, zoda::App& app) {
    zoda::Rc<ShellRuntime> runtime = host.runtime.upgrade();
    if (!runtime) {
      MIRVO_DEBUG(scheduler_log_target, "script task dropped: the shell runtime has already shut down");
      return;
    }
    std::optional<scope::ViewHandle> owner;
    if (task->owner) owner = task->owner->upgrade();
    // Finishing or cancelling empties the task's policy, so a job resumed after that runs under
    // the default one.
    scope::PolicyRef policy = task->policy ? task->policy : policy::default_policy();
    {
      scope::CallScopeGuard frame = scope::push(&window, &app, scope::Phase::Task, std::move(owner), host.runtime,
                                                std::move(policy), task->generation);
      // `task->context` is a raw pointer that may outlive its context, so the runtime is asked
      // whether it still has it before it is used. If not, the main context takes the job.
      ApplicationContext* context = runtime->has_context(task->context) ? task->context : &runtime->main_context();
      auto ran = runtime->with_js_in(*context, std::move(job));
      if (!ran) {
        MIRVO_ERROR(scheduler_log_target, "error in script task: {}", ran.error().message());
        if (context->generation) note_fault(*context, task->label, ran.error().message());
      }
      // Stays inside the block so that the frame is still pushed while promise jobs run, giving
      // them the same window, owner and policy as the job.
      drain_runtime_jobs(*runtime, window, app);
    }
  });
  if (!entered) MIRVO_DEBUG(scheduler_log_target, "script task dropped: {}", entered.error().to_string());
  const zoda::Instant ended = host.app.background_executor().now();
  note_task_time(ended, ended - began);
}

}  // namespace rizi_vivuz::engine::quickjs::scheduler
