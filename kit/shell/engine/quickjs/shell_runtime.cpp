#include "kit/shell/engine/quickjs/shell_runtime.h"

#include <malloc.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fmt/core.h>

#include "kit/shell/app/application.h"
#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/engine_patch.h"
#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/payloads.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/theme_api.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/engine/quickjs/window_natives.h"
#include "kit/shell/host/standard_modules.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/scheduler/timers.h"
#include "kit/shell/scope/scope.h"
#include "support/log.h"
#include "support/memory.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

thread_local uint32_t t_next_store_id = 0;
thread_local uint64_t t_next_context_serial = 1;
std::vector<GlobalsInstaller> g_installers;

// The application global through which the default runtime is found; weak, so the global never
// keeps a runtime alive.
struct DefaultRuntime {
  zoda::WeakRc<ShellRuntime> runtime;
};

// "the script application `name`", or "this script application" for one made without a name.
std::string application_named(const ApplicationContext& app) {
  return app.name.empty() ? std::string("this script application") : fmt::format("the script application `{}`", app.name);
}

std::string out_of_memory_text(const ApplicationContext& app) {
  return fmt::format("{} ran out of script memory (the 256 MiB heap it shares) and was disabled", application_named(app));
}

// Invariant breaks inside the engine end the process here: unwinding cannot cross the engine's
// C frames.
[[noreturn]] void die_in_engine(std::string_view message) {
  zoda::fatal_boundary([&] { zoda::fatal(message); });
  std::abort();
}

std::expected<uint64_t, support::Error> random_u64() {
  uint64_t value = 0;
  size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  while (got < sizeof value) {
    ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(support::Error::os(errno));
    }
    got += static_cast<size_t>(n);
  }
  return value;
}

}  // namespace

// The engine runtime and the state its callbacks reach through the runtime's opaque pointer.
struct ShellRuntime::Engine {
  JSRuntime* runtime = nullptr;
  sandbox::Watchdog watchdog;
  bool entered = false;  // the runtime lock

  // The heap by application. Every block carries the slot of the application whose code
  // allocated it, so it is charged back to that one whoever frees it. Slot 0 is the runtime's
  // own (its construction context, work for no application).
  struct HeapSlot {
    size_t bytes = 0;
    ApplicationContext* app = nullptr;  // while the application's context lives
    // Disabled to make room for another: what it still holds no longer counts against the limit,
    // and goes when its views let its objects go.
    bool stopped = false;
  };
  std::vector<HeapSlot> heap{1};
  uint32_t heap_owner = 0;  // the slot allocations are charged to now
  // During the current entry: whether the limit refused an allocation, the application whose own
  // allocation it was when that one is to be disabled, and the applications stopped for others.
  bool limit_refused = false;
  bool collect_asked = false;
  ApplicationContext* out_of_memory = nullptr;
  std::vector<ApplicationContext*> stopped_now;
  PayloadAtoms payload_atoms;

  ~Engine() {
    if (!runtime) return;
    payload_atoms.release(runtime);
    JS_FreeRuntime(runtime);
  }

  static Engine& of(JSMallocState* s) { return *static_cast<Engine*>(s->opaque); }

  // A block's header holds its slot; 16 bytes keep the allocator's alignment.
  static constexpr size_t block_header = 16;
  static uint32_t& slot_of(void* raw) { return *static_cast<uint32_t*>(raw); }
  static void* user(void* raw) { return static_cast<char*>(raw) + block_header; }
  static void* raw(void* p) { return static_cast<char*>(p) - block_header; }

  void charge(JSMallocState* s, void* block, uint32_t slot) {
    slot_of(block) = slot;
    size_t cost = malloc_usable_size(block) + 8;
    s->malloc_count++;
    s->malloc_size += cost;
    heap[slot].bytes += cost;
  }
  void discharge(JSMallocState* s, void* block) {
    size_t cost = malloc_usable_size(block) + 8;
    s->malloc_count--;
    s->malloc_size -= cost;
    heap[slot_of(block)].bytes -= cost;
  }

  // The heap as the limit counts it: without what stopped applications still hold, nor what the
  // loads that went left for the collector (slot 0, the runtime's own, always counts).
  size_t counted() const {
    size_t bytes = heap[0].bytes;
    for (size_t i = 1; i < heap.size(); ++i)
      if (heap[i].app && !heap[i].stopped) bytes += heap[i].bytes;
    return bytes;
  }
  // The engine collects when an allocation passes its threshold, which it sets to half as much
  // again as what a collection left: past two thirds of the limit it never collects again, and
  // what a closed, reloaded or stopped application held would stay for good. Asked here, the
  // engine collects at its next object, where collecting is safe.
  void collect_soon() const { JS_SetGCThreshold(runtime, 0); }
  // The loaded application holding the most of the heap, and how many are loaded.
  std::pair<HeapSlot*, size_t> largest_loaded() {
    HeapSlot* largest = nullptr;
    size_t loaded = 0;
    for (size_t i = 1; i < heap.size(); ++i) {
      HeapSlot& slot = heap[i];
      if (!slot.app || slot.stopped) continue;
      ++loaded;
      if (!largest || slot.bytes > largest->bytes) largest = &slot;
    }
    return {largest, loaded};
  }
  static bool past_fair_share(const HeapSlot& slot, size_t loaded) {
    return slot.bytes > std::max(memory_limit / std::max<size_t>(loaded, 1), fair_share_floor);
  }
  // Stopped to make room for another: disabled at the end of the entry.
  void stop(HeapSlot& slot) {
    slot.stopped = true;
    stopped_now.push_back(slot.app);
    collect_soon();
  }
  // Whether a new application may start: the room its context takes and `headroom` for the
  // running ones to render. The largest application past its fair share (counting the new one)
  // makes way.
  bool admits_application(size_t headroom) {
    if (counted() + headroom <= memory_limit) return true;
    auto [largest, loaded] = largest_loaded();
    if (!largest || !past_fair_share(*largest, loaded + 1)) return false;
    stop(*largest);
    return counted() + headroom <= memory_limit;
  }

  // An allocation of `need` more bytes would pass the limit. Room is found once: the largest
  // application, when it holds more than its fair share and is not the one asking, is stopped
  // and the allocation tried again. A refusal is charged to the asking application (disabled
  // later) only when it holds the most itself; one within its fair share is just refused.
  bool make_room(JSMallocState* s, size_t need) {
    if (counted() + need <= s->malloc_limit) return true;  // room stopped or released applications left
    HeapSlot& me = heap[heap_owner];
    if (heap_owner == 0 || !me.app) return refuse(nullptr);
    auto [largest, loaded] = largest_loaded();
    if (largest == &me || !largest) return refuse(me.app);
    if (!past_fair_share(*largest, loaded)) return refuse(nullptr);
    stop(*largest);
    return counted() + need <= s->malloc_limit || refuse(nullptr);
  }
  // Records a refusal; `blamed`, when given, is disabled at the end of the entry.
  bool refuse(ApplicationContext* blamed) {
    limit_refused = true;
    if (blamed) out_of_memory = blamed;
    // Garbage may be what fills it; once an entry, so a script retrying in a loop cannot make
    // every object a collection.
    if (!collect_asked) collect_soon();
    collect_asked = true;
    return false;
  }

  // The engine's allocation functions, with the limit checked here so that a refusal is seen
  // even when the script catches the out-of-memory error.
  static void* malloc_fn(JSMallocState* s, size_t size) {
    Engine& e = of(s);
    size_t need = size + block_header;
    if (s->malloc_size + need > s->malloc_limit && !e.make_room(s, need)) return nullptr;
    void* block = std::malloc(need);
    if (!block) return nullptr;
    // A long string or buffer is filled at once: huge pages spare most of its page faults.
    support::memory::prefer_huge_pages(block, need);
    e.charge(s, block, e.heap_owner);
    return user(block);
  }
  static void free_fn(JSMallocState* s, void* p) {
    if (!p) return;
    void* block = raw(p);
    of(s).discharge(s, block);
    std::free(block);
  }
  static void* realloc_fn(JSMallocState* s, void* p, size_t size) {
    if (!p) return size == 0 ? nullptr : malloc_fn(s, size);
    if (size == 0) {
      free_fn(s, p);
      return nullptr;
    }
    Engine& e = of(s);
    void* block = raw(p);
    size_t old = malloc_usable_size(block);
    size_t need = size + block_header;
    if (need > old && s->malloc_size + (need - old) > s->malloc_limit && !e.make_room(s, need - old)) return nullptr;
    uint32_t slot = slot_of(block);
    e.discharge(s, block);
    void* grown = std::realloc(block, need);
    if (!grown) {
      e.charge(s, block, slot);
      return nullptr;
    }
    if (need > old) support::memory::prefer_huge_pages(grown, need);
    e.charge(s, grown, slot);
    return user(grown);
  }
  static size_t usable_size_fn(const void* p) {
    return malloc_usable_size(raw(const_cast<void*>(p))) - block_header;
  }

  // A slot for a new application: one whose application went and whose blocks are all freed,
  // else a new one.
  uint32_t new_heap_slot(ApplicationContext* app) {
    for (size_t i = 1; i < heap.size(); ++i) {
      if (heap[i].app || heap[i].bytes != 0) continue;
      heap[i] = HeapSlot{0, app, false};
      return static_cast<uint32_t>(i);
    }
    heap.push_back(HeapSlot{0, app, false});
    return static_cast<uint32_t>(heap.size() - 1);
  }

  static const JSMallocFunctions functions;

  // A rejection without a handler is kept until a drain reports it; a handler attached in the
  // meantime takes it back.
  static void track_rejection(JSContext* ctx, JSValueConst promise, JSValueConst reason, JS_BOOL is_handled,
                              void* opaque) {
    auto& runtime = *static_cast<ShellRuntime*>(opaque);
    void* key = JS_VALUE_GET_PTR(promise);
    if (!is_handled) {
      runtime.unhandled_promises_.push_back(key);
      runtime.unhandled_rejections_.emplace_back(ctx, reason);
      return;
    }
    for (size_t i = runtime.unhandled_promises_.size(); i-- > 0;) {
      if (runtime.unhandled_promises_[i] != key) continue;
      runtime.unhandled_promises_.erase(runtime.unhandled_promises_.begin() + static_cast<std::ptrdiff_t>(i));
      runtime.unhandled_rejections_.erase(runtime.unhandled_rejections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  bool stop_now() {
    if (!watchdog.should_interrupt(clock::now())) return false;
    ++watchdog.interrupts;
    return true;
  }
  static int interrupt(JSRuntime*, void* opaque) { return static_cast<Engine*>(opaque)->stop_now() ? 1 : 0; }
};

const JSMallocFunctions ShellRuntime::Engine::functions = {&malloc_fn, &free_fn, &realloc_fn, &usable_size_fn};

// Only a shell runtime sets its engine runtime's opaque pointer, to its engine.
PayloadAtoms* payload_atoms(JSContext* ctx) {
  auto* engine = static_cast<ShellRuntime::Engine*>(JS_GetRuntimeOpaque(JS_GetRuntime(ctx)));
  return engine ? &engine->payload_atoms : nullptr;
}

support::Error js_setup_error(std::string_view engine_text) {
  return support::Error("failed to start the JavaScript runtime: " + std::string(engine_text));
}

ShellRuntime::ShellRuntime(Token) : recording_(std::make_unique<Recording>()) {}

Result<zoda::Rc<ShellRuntime>> ShellRuntime::new_runtime(zoda::App& app) {
  return new_with_components(app, component_registry::FrozenComponentRegistry{});
}

Result<zoda::Rc<ShellRuntime>> ShellRuntime::new_with_components(zoda::App& app,
                                                                  component_registry::FrozenComponentRegistry components) {
  if (global(app))
    return std::unexpected(support::Error(
        "a default rizi-vivuz runtime is already installed; use ShellRuntime::new_isolated() for an additional VM"));
  auto runtime = new_isolated_with_components(std::move(components));
  if (!runtime) return runtime;
  app.set_global(DefaultRuntime{runtime->downgrade()});
  return runtime;
}

Result<zoda::Rc<ShellRuntime>> ShellRuntime::new_isolated_with_components(
    component_registry::FrozenComponentRegistry components) {
  // The cache is located at the first load that declares a dependency: a process without a usable
  // home folder still runs every application that needs none.
  return new_isolated_with_components_and_dependency_store(std::move(components), dependencies::GitDependencyStore());
}

zoda::Rc<ShellRuntime> ShellRuntime::global(const zoda::App& app) {
  const DefaultRuntime* installed = app.try_global<DefaultRuntime>();
  return installed ? installed->runtime.upgrade() : zoda::Rc<ShellRuntime>();
}

Result<zoda::Rc<ShellRuntime>> ShellRuntime::new_isolated_with_components_and_dependency_store(
    component_registry::FrozenComponentRegistry components, dependencies::GitDependencyStore dependency_store) {
  // The engine runtime, a plain interpreter.
  auto engine = std::make_unique<Engine>();
  engine->runtime = JS_NewRuntime2(&Engine::functions, engine.get());
  if (!engine->runtime)
    return std::unexpected(support::Error("failed to start the JavaScript interpreter: could not allocate the runtime"));
  JS_SetRuntimeOpaque(engine->runtime, engine.get());

  // This thread's next store id.
  if (t_next_store_id >= store_id_limit) return std::unexpected(support::Error("rizi-vivuz entity store id space is exhausted"));
  uint32_t store_id = t_next_store_id++;

  auto rc = zoda::Rc<ShellRuntime>::make(Token{});
  ShellRuntime& self = *rc;
  self.self_ = rc.downgrade();
  self.store_id_ = store_id;
  self.components_ = std::move(components);
  self.dependency_store_ = std::move(dependency_store);
  register_context_classes(engine->runtime);
  self.engine_ = std::move(engine);

  // The private state name.
  auto a = random_u64();
  auto b = a ? random_u64() : a;
  if (!b) return std::unexpected(js_setup_error(b.error().message()));
  self.state_proof_name_ = fmt::format("rizi-vivuz-state-{:x}{:x}", *a, *b);
  std::string component_source = self.components_.module_source(self.state_proof_name_);

  // The module chains; the registered-component module is always served, with only its prologue
  // when nothing is registered, so mods may import it whatever the host registers.
  self.modules_ = std::make_unique<ModuleChains>("rari-dodorivod", std::move(component_source));
  self.modules_->set_host_modules(std::make_unique<host_modules::HostModuleLoader>());
  self.modules_->install(self.engine_->runtime);

  // Limits and the watchdog.
  JS_SetMemoryLimit(self.engine_->runtime, memory_limit);
  JS_SetMaxStackSize(self.engine_->runtime, stack_limit);
  self.engine_->watchdog = sandbox::Watchdog{};
  self.engine_->watchdog.started = clock::now();
  JS_SetInterruptHandler(self.engine_->runtime, &Engine::interrupt, self.engine_.get());
  JS_SetHostPromiseRejectionTracker(self.engine_->runtime, &Engine::track_rejection, &self);

  // The construction context, prepared with every installer; a failure drops the runtime.
  auto context = self.make_context({}, {});
  if (!context) return std::unexpected(std::move(context.error()));
  // The payloads' property names, interned once for every delivery to come.
  if (!self.engine_->payload_atoms.intern((*context)->context))
    return std::unexpected(js_setup_error(describe((*context)->context, EngineError::exception())));
  return rc;
}

Result<ApplicationContext*> ShellRuntime::make_context(runtime::ApplicationGenerationRef generation, std::string name) {
  // An application starts only where the heap holds it with room left for the running ones: past
  // that, every application would fail its allocations in turn.
  if (generation) {
    const bool admitted = engine_->admits_application(load_headroom_);
    if (!engine_->entered) disable_out_of_memory();
    if (!admitted) return std::unexpected(support::Error(heap_full_text));
  }
  auto record = std::make_unique<ApplicationContext>();
  record->name = std::move(name);
  record->serial = t_next_context_serial++;
  // An application's context is charged to it from its first block; the construction context
  // is the runtime's own.
  if (generation) record->heap_slot = engine_->new_heap_slot(record.get());
  JSContext* ctx = nullptr;
  {
    HeapCharge charge(*this, *record);
    ctx = JS_NewContext(engine_->runtime);
  }
  if (!engine_->entered) disable_out_of_memory();
  if (!ctx) {
    engine_->heap[record->heap_slot].app = nullptr;
    return std::unexpected(js_setup_error("could not allocate the context"));
  }
  record->runtime = this;
  record->context = ctx;
  record->generation = std::move(generation);
  JS_SetContextOpaque(ctx, record.get());
  contexts_.push_back(std::move(record));
  ApplicationContext& app = *contexts_.back();
  auto prepared = with_js_in(app, [this](JSContext* c) { return prepare_context(c); });
  if (!prepared) {
    free_context(*contexts_.back());
    contexts_.pop_back();
    return std::unexpected(std::move(prepared.error()));
  }
  return &app;
}

EngineResult<void> ShellRuntime::prepare_context(JSContext* ctx) { return install_globals(ctx); }

EngineResult<void> ShellRuntime::install_later(JSContext* ctx) {
  if (auto r = host_modules::install(ctx); !r) return r;
  if (auto r = scheduler::install(ctx); !r) return r;
  if (auto r = theme_api::install(ctx); !r) return r;
  if (auto r = install_token_natives(ctx); !r) return r;
  for (GlobalsInstaller install : g_installers)
    if (auto r = install(ctx); !r) return r;
  if (auto r = standard::install(ctx); !r) return r;
  return sandbox::install(ctx);
}

Result<ApplicationContext*> ShellRuntime::new_application_context(runtime::ApplicationGenerationRef generation,
                                                                  std::string name) {
  return make_context(std::move(generation), std::move(name));
}

void ShellRuntime::release_application_context(ApplicationContext* app) {
  if (app == contexts_.front().get()) return;  // the construction context lives as long as the runtime
  auto it = std::find_if(contexts_.begin(), contexts_.end(), [app](const auto& c) { return c.get() == app; });
  if (it == contexts_.end()) return;
  free_context(**it);
  contexts_.erase(it);
}

Result<runtime::ApplicationGenerationRef> ShellRuntime::new_application_generation() {
  if (next_application_generation_ == UINT64_MAX)
    return std::unexpected(support::Error("a shell runtime exhausted its application generations"));
  return zoda::make_rc<runtime::ApplicationGeneration>(
      runtime::ApplicationGeneration{std::nullopt, next_application_generation_++, true});
}

ShellRuntime::~ShellRuntime() {
  if (!engine_) return;  // construction failed before the engine existed
  if (hooks_.flush_component_state_releases) hooks_.flush_component_state_releases();
  if (hooks_.cancel_tasks) hooks_.cancel_tasks();
  scheduler::cancel_runtime(this);
  callbacks_.borrow_mut()->clear();
  unhandled_rejections_.clear();
  unhandled_promises_.clear();
  if (hooks_.retire_panel_classes) hooks_.retire_panel_classes();
  if (hooks_.clear_entities) hooks_.clear_entities();
  pending_nested_.clear();
  // Contexts go before the engine runtime, the construction context last.
  while (!contexts_.empty()) {
    free_context(*contexts_.back());
    contexts_.pop_back();
  }
  dependency_store_ = {};
  engine_.reset();
}

void ShellRuntime::free_context(ApplicationContext& app) {
  if (app.id_atom != JS_ATOM_NULL) JS_FreeAtom(app.context, std::exchange(app.id_atom, JS_ATOM_NULL));
  // Objects of the context may outlive the record (a job still queued): natives then find none.
  JS_SetContextOpaque(app.context, nullptr);
  JS_FreeContext(app.context);
  // What it still holds stays charged to its slot until collected, no longer against the limit;
  // then the slot serves another.
  if (app.heap_slot != 0) engine_->heap[app.heap_slot].app = nullptr;
  engine_->collect_soon();
}

ShellRuntime::HeapCharge::HeapCharge(ShellRuntime& runtime, const ApplicationContext& app)
    : runtime_(runtime), previous_(std::exchange(runtime.engine_->heap_owner, app.heap_slot)) {}

ShellRuntime::HeapCharge::~HeapCharge() { runtime_.engine_->heap_owner = previous_; }

metrics::Report ShellRuntime::read_metrics() const {
  metrics::Report report = metrics_.report();
  for (const auto& c : contexts_)
    if (c->heap_slot != 0) report.heaps.push_back({c->name, engine_->heap[c->heap_slot].bytes});
  report.runtime_heap_bytes = engine_->heap[0].bytes;
  return report;
}

JSRuntime* ShellRuntime::engine() const { return engine_->runtime; }

sandbox::Watchdog& ShellRuntime::watchdog() { return engine_->watchdog; }

bool ShellRuntime::watchdog_says_stop() { return engine_->stop_now(); }

support::Error ShellRuntime::fail_job_queue() {
  static constexpr const char* text =
      "the QuickJS job queue exceeded rizi-vivuz's transactional limit; the script runtime was disabled so pending "
      "work cannot cross view authority";
  if (!failure_) {
    failure_ = text;
    if (hooks_.cancel_tasks) hooks_.cancel_tasks();
    scheduler::cancel_runtime(this);
  }
  return support::Error(text);
}

uint64_t ShellRuntime::register_callback(Kept handler) {
  Callbacks::Entry entry{scope::current_generation(), std::move(handler), std::nullopt, std::nullopt};
  if (auto view = scope::current_view()) entry.owner = view->any().downgrade();
  if (auto generation = scope::current_application_generation()) entry.application_generation = std::move(generation);
  return callbacks_.borrow_mut()->push(std::move(entry));
}

bool ShellRuntime::is_job_pending() const { return JS_IsJobPending(engine_->runtime); }

ShellRuntime::Job ShellRuntime::execute_pending_job() {
  // A job is charged to the application it was queued in, whoever's entry runs it.
  JSContext* next = JS_GetPendingJobContext(engine_->runtime);
  if (!next) return {};
  std::optional<HeapCharge> charge;
  if (ApplicationContext* app = ApplicationContext::of(next); app && has_context(app)) charge.emplace(*this, *app);
  JSContext* ctx = nullptr;
  int r = JS_ExecutePendingJob(engine_->runtime, &ctx);
  if (r == 0) return {};
  return {r > 0 ? JobOutcome::Ran : JobOutcome::Threw, ctx};
}

ShellRuntime::Job ShellRuntime::run_pending_job() {
  if (failure_) return {};
  if (engine_->entered) return execute_pending_job();
  Entry entry(*this, main_context());
  Job job = execute_pending_job();
  if (ApplicationContext* app = job.context ? ApplicationContext::of(job.context) : nullptr) entry.serve(*app);
  return job;
}

ApplicationContext* ShellRuntime::context_for(const runtime::ApplicationGenerationRef& generation) const {
  if (!generation) return nullptr;
  for (const auto& c : contexts_)
    if (ptr_eq(c->generation, generation)) return c.get();
  return nullptr;
}

bool ShellRuntime::has_context(const ApplicationContext* app) const {
  return std::any_of(contexts_.begin(), contexts_.end(), [app](const auto& c) { return c.get() == app; });
}

bool ShellRuntime::is_initializing(JSContext* ctx, JSValueConst value) const {
  if (initializing_.empty() || !JS_IsObject(value)) return false;
  const Kept& last = initializing_.back().instance;
  if (last.runtime() != JS_GetRuntime(ctx)) return false;
  auto restored = last.restore(ctx);
  if (!restored) return false;
  bool same = JS_VALUE_GET_PTR(*restored) == JS_VALUE_GET_PTR(value);
  JS_FreeValue(ctx, *restored);
  return same;
}

std::optional<std::string> ShellRuntime::refuse_entry(const ApplicationContext& app) const {
  if (failure_) return failure_;
  if (app.failure) return app.failure;
  return std::nullopt;
}

void ShellRuntime::add_globals_installer(GlobalsInstaller installer) { g_installers.push_back(installer); }

void ShellRuntime::remove_globals_installer(GlobalsInstaller installer) { std::erase(g_installers, installer); }

uint32_t ShellRuntime::next_store_id_for_test() { return t_next_store_id; }
void ShellRuntime::set_next_store_id_for_test(uint32_t next) { t_next_store_id = next; }

ShellRuntime::Entry::Entry(ShellRuntime& runtime, ApplicationContext& app)
    : runtime_(runtime),
      app_(&app),
      nested_len_(runtime.pending_nested_.size()),
      previous_context_(runtime.current_context_),
      previous_heap_owner_(runtime.engine_->heap_owner),
      interrupts_(runtime.engine_->watchdog.interrupts) {
  if (sandbox::detached_execution() == UINT64_MAX) die_in_engine("rizi-vivuz exhausted detached execution epochs");
  sandbox::advance_detached_execution();
  Engine& engine = *runtime_.engine_;
  if (engine.entered) die_in_engine("a script runtime was entered while it was already running script");
  engine.entered = true;
  engine.limit_refused = false;
  engine.collect_asked = false;
  engine.heap_owner = app_->heap_slot;
  // The stack limit counts from here, not from wherever the runtime was built.
  JS_UpdateStackTop(engine.runtime);
  runtime_.current_context_ = app_->context;
}

ShellRuntime::Entry::~Entry() {
  Engine& engine = *runtime_.engine_;
  runtime_.current_context_ = previous_context_;
  engine.heap_owner = previous_heap_owner_;
  engine.entered = false;
  engine.limit_refused = false;
  runtime_.disable_out_of_memory();
}

// The heap is shared by the applications of a window: the one that ran out of it, and any stopped
// to make room for another, are disabled; the others go on.
void ShellRuntime::disable_out_of_memory() {
  Engine& engine = *engine_;
  std::vector<ApplicationContext*> disabled = std::exchange(engine.stopped_now, {});
  if (ApplicationContext* app = std::exchange(engine.out_of_memory, nullptr)) disabled.push_back(app);
  if (!disabled.empty()) engine.collect_soon();
  for (ApplicationContext* app : disabled) {
    if (app->failure || !has_context(app)) continue;
    app->failure = out_of_memory_text(*app);
    MIRVO_WARN("rizi_vivuz::runtime", "{}", *app->failure);
    // Everything the application kept goes, so the shared heap can be collected; its views keep
    // their last description under the banner.
    if (app->generation) release_application_generation_without_context(*this, app->generation);
    if (hooks_.application_fault) hooks_.application_fault(app);
  }
}

support::Error ShellRuntime::Entry::fail(const EngineError& error) {
  std::string text = describe(app_->context, error);
  runtime_.truncate_pending_nested(nested_len_);
  Engine& engine = *runtime_.engine_;
  // Whatever the engine's own exception reads, a call the heap limit stopped says so, and one the
  // watchdog stopped says "interrupted".
  if (engine.limit_refused) {
    if (engine.out_of_memory == app_) return support::Error(out_of_memory_text(*app_));
    return support::Error(fmt::format("{} is out of script memory: the 256 MiB heap it shares is full", application_named(*app_)));
  }
  if (engine.watchdog.interrupts != interrupts_ && !text.starts_with("interrupted"))
    text = "interrupted (the script ran past its time budget): " + text;
  return support::Error(std::move(text));
}

}  // namespace rizi_vivuz::engine::quickjs
