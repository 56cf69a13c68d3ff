#include "src/mods/mod_host.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "kit/shell/app/application.h"
#include "kit/shell/app/loading.h"
#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/view/script_view.h"
#include "kit/shell/watch/watcher.h"
#include "src/mods/policy.h"
#include "support/json.h"
#include "support/log.h"
#include "zoda/async/oneshot.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace mirvo_app::mods {

namespace qjs = rizi_vivuz::engine::quickjs;

namespace {

constexpr const char* mod_host_log = "mirvo_app::mods";

// Where in the copy's own files the error happened: the first place its description names below
// `folder`, as "main.js:12:5" (the module's load tag left out).
std::optional<std::string> fault_place(std::string_view text, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const std::string prefix = folder + "/";
    for (size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
      const size_t start = at + prefix.size();
      const size_t end = text.find_first_of(") \n", start);
      std::string place(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (size_t tag = place.find("?v="); tag != std::string::npos) {
        const size_t after = place.find(':', tag);
        place.erase(tag, after == std::string::npos ? std::string::npos : after - tag);
      }
      if (!place.empty()) return place;
    }
  }
  return std::nullopt;
}

// "render failed at main.js:12:5: TypeError: x is not a function", in one line.
std::string fault_text(const qjs::Fault& fault, const std::vector<std::string>& folders) {
  const std::string_view text = fault.text;
  std::string_view reason = text.substr(0, text.find('\n'));
  // "reloading <folder>: ..." says no more than the mod's name already does.
  for (const std::string& folder : folders)
    if (size_t at = reason.find(folder + ": "); at != std::string_view::npos) reason.remove_prefix(at + folder.size() + 2);
  const bool stopped = reason.starts_with("interrupted");
  std::string out = fault.what + (stopped ? " was stopped" : " failed");
  if (std::optional<std::string> place = fault_place(text, folders)) out += " at " + *place;
  out += ": ";
  out += reason;
  return out;
}

}  // namespace

struct ModHost::Loaded {
  Instance instance;
  std::string folder;
  // The policy prepared for the copy, made the default again just before its load.
  zoda::Rc<rizi_vivuz::policy::Policy> policy;
  std::optional<zoda::Entity<rizi_vivuz::root::ShellRoot>> root;
  std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> view;
  std::optional<zoda::Task<void>> watching;
  bool watch_asked = false;  // watching starts once the copy has loaded
  bool fit_asked = false;
  bool fetching = false;  // its Git dependencies are being fetched, before it loads
  bool refetch = false;   // its files changed while they were: fetched again before it loads
  // The folder as given and as the engine names its files; what the copy's code last failed with.
  std::vector<std::string> folders;
  std::optional<std::string> fault;
};

ModHost::ModHost(zoda::AsyncApp app, zoda::Rc<qjs::ShellRuntime> runtime, std::shared_ptr<World> world)
    : app_(std::move(app)), runtime_(std::move(runtime)), world_(std::move(world)) {
  // Git runs on the fetching workers only: a load that would still need it fails instead.
  runtime_->dependency_store().set_runs_git(false);
}

ModHost::~ModHost() = default;

void ModHost::bind(zoda::AnyWindowHandle window, Failed failed) {
  window_ = window;
  failed_ = std::move(failed);
  runtime_->hooks().application_fault = [weak = weak_from_this()](const qjs::ApplicationContext* app) {
    if (std::shared_ptr<ModHost> self = weak.lock(); self && app) self->heard_fault(*app);
  };
}

void ModHost::heard_fault(const qjs::ApplicationContext& app) {
  if (!app.root_view) return;
  for (auto& [view, copy] : copies_) {
    if (!copy->view || copy->view->entity_id() != *app.root_view) continue;
    if (app.failure) copy->fault = *app.failure;
    else if (app.fault) copy->fault = fault_text(*app.fault, copy->folders);
    else copy->fault.reset();
    return;
  }
}

std::optional<std::string> ModHost::fault(uint64_t view) const {
  auto it = copies_.find(view);
  return it == copies_.end() ? std::nullopt : it->second->fault;
}

ModHost::Lend::Lend(ModHost& host, zoda::Window& window, zoda::App& app) : host_(host) {
  host_.lent_window_ = &window;
  host_.lent_app_ = &app;
}

ModHost::Lend::~Lend() {
  host_.lent_window_ = nullptr;
  host_.lent_app_ = nullptr;
}

void ModHost::with_window(std::function<void(zoda::Window&, zoda::App&)> f) {
  if (lent_app_) {
    f(*lent_window_, *lent_app_);
    return;
  }
  if (!window_) return;
  app_.update_when_free([window = *window_, f = std::move(f)](zoda::App& app) mutable {
    (void)app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) { f(w, inner); });
  });
}

std::expected<uint64_t, std::string> ModHost::load(const Instance& instance, const std::string& folder) {
  if (!window_) return std::unexpected(std::string("the window is not ready for mods yet"));
  const uint64_t view = prepare_load(instance);
  auto loaded = std::make_unique<Loaded>();
  loaded->instance = instance;
  loaded->folder = folder;
  loaded->folders = {folder};
  std::error_code ec;
  if (std::string canonical = std::filesystem::weakly_canonical(folder, ec).string(); !ec && canonical != folder)
    loaded->folders.push_back(std::move(canonical));
  loaded->policy = rizi_vivuz::policy::default_policy();
  copies_.emplace(view, std::move(loaded));
  if (qjs::declares_dependencies(folder)) fetch_then_load(view);
  else load_when_free(view);
  return view;
}

void ModHost::load_when_free(uint64_t view) {
  std::weak_ptr<ModHost> weak = weak_from_this();
  with_window([weak, view](zoda::Window& window, zoda::App& app) {
    if (std::shared_ptr<ModHost> self = weak.lock()) self->finish_load(view, window, app);
  });
}

void ModHost::fetch_then_load(uint64_t view) {
  auto it = copies_.find(view);
  if (it == copies_.end()) return;
  it->second->fetching = true;
  it->second->refetch = false;
  fetch_dependencies(it->second->folder, [weak = weak_from_this(), view](std::optional<std::string> failure) {
    std::shared_ptr<ModHost> self = weak.lock();
    if (!self) return;
    auto found = self->copies_.find(view);
    if (found == self->copies_.end()) return;  // closed while its dependencies were fetched
    // Its files changed meanwhile: the manifest may name other dependencies now.
    if (found->second->refetch) return self->fetch_then_load(view);
    found->second->fetching = false;
    if (failure) return self->load_failed(view, std::move(*failure));
    self->load_when_free(view);
  });
}

void ModHost::fetch_dependencies(const std::string& folder, std::function<void(std::optional<std::string>)> then) {
  auto [sender, receiver] = zoda::oneshot::channel<std::optional<std::string>>();
  try {
    std::thread([sender = std::move(sender), store = runtime_->dependency_store(), folder]() mutable {
      store.set_runs_git(true);
      qjs::Result<void> fetched = qjs::fetch_ahead(std::move(store), folder);
      std::move(sender).send(fetched ? std::nullopt : std::optional<std::string>(fetched.error().detailed()));
    }).detach();
  } catch (const std::system_error& failure) {
    // Never started: the sender went with the closure, and the wait below hears so.
    MIRVO_WARN(mod_host_log, "cannot fetch the dependencies of {}: {}", folder, failure.what());
  }
  app_.foreground_executor()
      .spawn([receiver = std::move(receiver), then = std::move(then)]() mutable -> zoda::Async<void> {
        std::optional<std::optional<std::string>> outcome = co_await std::move(receiver);
        then(outcome ? std::move(*outcome) : std::optional<std::string>("the dependency fetch was lost"));
      })
      .detach();
}

void ModHost::load_failed(uint64_t view, std::string error) {
  copies_.erase(view);
  world_->forget_view(view);
  // Told once the window's own work is over: it may be walking its copies now.
  app_.foreground_executor()
      .spawn([weak = weak_from_this(), view, error = std::move(error)]() -> zoda::Async<void> {
        if (std::shared_ptr<ModHost> self = weak.lock(); self && self->failed_) self->failed_(view, error);
        co_return;
      })
      .detach();
}

std::optional<std::string> ModHost::pending(uint64_t view) const {
  auto it = copies_.find(view);
  if (it == copies_.end() || !it->second->fetching) return std::nullopt;
  return std::string("fetching dependencies");
}

void ModHost::finish_load(uint64_t view, zoda::Window& window, zoda::App& app) {
  auto it = copies_.find(view);
  if (it == copies_.end()) return;  // closed before it could load
  Loaded& copy = *it->second;
  rizi_vivuz::policy::set_default(copy.policy->duplicate());
  // An overlay was asked for now (a dialog, a menu, help): it may use what the heap keeps for the
  // running copies, so that it opens however many mods fill the heap.
  const support::json::Value* overlay = copy.instance.props.is_object() ? copy.instance.props.find("overlay") : nullptr;
  const size_t headroom = runtime_->set_load_headroom(overlay ? qjs::ShellRuntime::asked_load_headroom
                                                              : qjs::ShellRuntime::load_headroom);
  auto root = qjs::try_load(*runtime_, copy.folder, window, app);
  runtime_->set_load_headroom(headroom);
  if (!root) return load_failed(view, root.error().detailed());
  copy.root = *root;
  copy.view = root->read(app).application()->view;
  if (copy.fit_asked)
    app.update_entity(*root, [](rizi_vivuz::root::ShellRoot& r, rizi_vivuz::root::ShellRoot::Context& cx) {
      r.set_fit_content(true, cx);
    });
  if (copy.watch_asked) {
    auto watching = rizi_vivuz::watch::watch(*runtime_, *copy.root, window, app);
    if (watching) copy.watching.emplace(std::move(*watching));
    else MIRVO_WARN(mod_host_log, "{}: cannot watch for changes: {}", copy.instance.name, watching.error().detailed());
  }
  window.refresh();
}

std::optional<std::string> ModHost::watch(uint64_t view) {
  auto it = copies_.find(view);
  if (it == copies_.end()) return std::string("no such mod copy");
  Loaded& copy = *it->second;
  copy.watch_asked = true;
  if (!copy.root || copy.watching) return std::nullopt;
  // Known at once when the application is free; else the later failure is logged.
  auto failure = std::make_shared<std::optional<std::string>>();
  with_window([weak = weak_from_this(), view, failure](zoda::Window& window, zoda::App& app) {
    std::shared_ptr<ModHost> self = weak.lock();
    if (!self) return;
    auto found = self->copies_.find(view);
    if (found == self->copies_.end() || !found->second->root || found->second->watching) return;
    auto watching = rizi_vivuz::watch::watch(*self->runtime_, *found->second->root, window, app);
    if (watching) found->second->watching.emplace(std::move(*watching));
    else *failure = watching.error().detailed();
  });
  return *failure;
}

void ModHost::stop_watch(uint64_t view) {
  if (auto it = copies_.find(view); it != copies_.end()) {
    it->second->watch_asked = false;
    it->second->watching.reset();
  }
}

zoda::Instant ModHost::shell_deadline(int64_t deadline_ms) const {
  const int64_t now_ms = app_.background_executor().now().nanos / 1'000'000;
  return rizi_vivuz::clock::now() + zoda::Duration::milliseconds(std::max<int64_t>(0, deadline_ms - now_ms));
}

void ModHost::close(uint64_t view, int64_t deadline_ms) {
  auto it = copies_.find(view);
  if (it == copies_.end()) return;
  std::shared_ptr<Loaded> copy(std::move(it->second));
  copies_.erase(it);
  world_->forget_view(view);
  if (!copy->view) return;  // never loaded: nothing of it runs
  copy->watching.reset();
  const zoda::Instant deadline = shell_deadline(deadline_ms);
  with_window([runtime = runtime_, copy, deadline](zoda::Window& window, zoda::App& app) {
    zoda::Task<void> closing = qjs::scheduler::close(runtime, rizi_vivuz::view::close_target(*copy->view), deadline, window, app);
    // The copy's root (its policy and generation) stays until its close is over.
    app.foreground_executor()
        .spawn([closing = std::move(closing), copy]() mutable -> zoda::Async<void> {
          co_await closing;
          co_return;
        })
        .detach();
  });
}

void ModHost::refresh(uint64_t view) {
  auto it = copies_.find(view);
  if (it == copies_.end() || !it->second->view) return;
  zoda::Entity<rizi_vivuz::view::ScriptView> script = *it->second->view;
  with_window([script](zoda::Window&, zoda::App& app) { rizi_vivuz::view::mark_dirty(app, script); });
}

void ModHost::fit_content(uint64_t view) {
  auto it = copies_.find(view);
  if (it == copies_.end()) return;
  it->second->fit_asked = true;
  if (!it->second->root) return;
  zoda::Entity<rizi_vivuz::root::ShellRoot> root = *it->second->root;
  with_window([root](zoda::Window&, zoda::App& app) {
    app.update_entity(root, [](rizi_vivuz::root::ShellRoot& r, rizi_vivuz::root::ShellRoot::Context& cx) {
      r.set_fit_content(true, cx);
    });
  });
}

std::optional<std::string> ModHost::reload(uint64_t view) {
  auto it = copies_.find(view);
  if (it == copies_.end()) return std::string("no such mod copy");
  // A copy still fetching loads from its files as they are once the fetch, done again, is over.
  if (it->second->fetching) {
    it->second->refetch = true;
    return std::nullopt;
  }
  if (!it->second->root) return std::string(it->second->instance.name + " has not loaded yet");
  zoda::Entity<rizi_vivuz::root::ShellRoot> root = *it->second->root;
  // A reload asked while the application is busy happens once it is free, and one of a mod with
  // Git dependencies once they are fetched again; such a later failure is logged.
  auto failure = std::make_shared<std::optional<std::string>>();
  auto reload_now = [weak = weak_from_this(), failure, root, name = it->second->instance.name] {
    std::shared_ptr<ModHost> self = weak.lock();
    if (!self) return;
    self->with_window([failure, root, runtime = self->runtime_, name](zoda::Window& window, zoda::App& app) {
      auto reloaded = rizi_vivuz::watch::reload_now(*runtime, root, window, app);
      if (!reloaded) {
        *failure = reloaded.error().detailed();
        MIRVO_WARN(mod_host_log, "{} did not reload: {}", name, **failure);
      }
    });
  };
  if (!qjs::declares_dependencies(it->second->folder)) {
    reload_now();
    return *failure;
  }
  fetch_dependencies(it->second->folder, [reload_now, name = it->second->instance.name](std::optional<std::string> failed) {
    if (failed) MIRVO_WARN(mod_host_log, "{} did not reload: {}", name, *failed);
    else reload_now();
  });
  return std::nullopt;
}

void ModHost::final_close(int64_t deadline_ms) {
  const zoda::Instant deadline = shell_deadline(deadline_ms);
  std::map<uint64_t, std::unique_ptr<Loaded>> closing = std::exchange(copies_, {});
  auto close_all = [&](zoda::Window& window, zoda::App& app) {
    for (auto& [view, copy] : closing) {
      world_->forget_view(view);
      if (!copy->view) continue;
      copy->watching.reset();
      qjs::scheduler::close_now(*runtime_, rizi_vivuz::view::close_target(*copy->view), deadline, window, app);
    }
  };
  if (lent_app_) {
    close_all(*lent_window_, *lent_app_);
    return;
  }
  if (!window_) return;
  auto entered = app_.update_window(*window_, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) { close_all(w, a); });
  if (!entered) MIRVO_WARN(mod_host_log, "mods closed without their last moment: {}", entered.error().to_string());
}

std::optional<zoda::AnyView> ModHost::script_view(uint64_t view) const {
  auto it = copies_.find(view);
  if (it == copies_.end() || !it->second->view) return std::nullopt;
  return zoda::AnyView(*it->second->view);
}

rizi_vivuz::metrics::Report ModHost::metrics() const { return runtime_->read_metrics(); }

}  // namespace mirvo_app::mods
