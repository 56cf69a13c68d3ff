// The window's background work: a tick every 400 ms, the reader of file changes (gathered for
// 80 ms), the reader of requests, the core sync that drains the core's event stream when it has
// something and lists the machines every 2.5 s, and the core watch that reconnects once a second
// after the core was lost. Each piece holds a weak handle to the window and ends with it; blocking
// work runs on the background executor and comes back to the UI thread, where a result of an older
// connection is dropped.
#include <expected>
#include <optional>
#include <utility>

#include "src/mods/clone.h"
#include "src/mods/shared.h"
#include "src/mrc/events.h"
#include "src/settings/effective.h"
#include "src/window/window.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr const char* kTasksLog = "mirvo_app::window::tasks";
constexpr int64_t tick_ms = 400;
constexpr int64_t gather_ms = 80;
// Without an event stream the core sync tries to subscribe again this often.
constexpr int64_t sync_pass_ms = 500;
constexpr int64_t reconnect_ms = 1'000;
constexpr int64_t tasks_call_ms = 10'000;
// The configuration is re-read every this many ticks while a watcher runs (10 s).
constexpr uint64_t reread_ticks = 25;
// The machine list is asked for this often: the event stream does not tell of machines.
constexpr int64_t machine_list_ms = 2'500;
// Mods close within this much time after the documents were drained.
constexpr int64_t final_close_ms = 250;

// "Mirvo 1.2 and mirvo-core 0.4 are ready", or none.
std::optional<std::string> tasks_update_notice(const std::optional<std::string>& app,
                                               const std::optional<std::string>& core) {
  if (app && core) return "Mirvo " + *app + " and mirvo-core " + *core + " are ready";
  if (app) return "Mirvo " + *app + " is ready";
  if (core) return "mirvo-core " + *core + " is ready";
  return std::nullopt;
}

}  // namespace

// What the background work keeps between its steps. The event pass takes `lines` and `stream`
// into the background and hands them back with its result.
struct AppWindow::Background {
  // Core sync.
  std::optional<uint64_t> subscribed_for;
  std::optional<mrc::EventLines> lines;
  std::optional<mrc::Subscription> stream;
  bool fresh = false;  // the subscription is new for the next pass
  bool passing = false;                 // a pass runs: what wakes the sync meanwhile waits for its end
  bool woken = false;                   // the stream became readable while a pass ran
  std::optional<int64_t> next_listing;  // when the machines are next listed (none: at once)
  std::optional<int64_t> timer_at;      // when the one pending timed pass is due
  // File changes: the watcher's batches, and whether 80 ms of gathering run.
  support::Receiver<std::vector<std::string>> watcher;
  bool gathering = false;
  // Requests.
  std::optional<mods::RequestReceiver> requests;
  // Core watch: the connection whose loss is awaited.
  const CoreLink* watched = nullptr;
};

void AppWindow::start_background_tasks() {
  if (!ports.executor) return;
  background_ = std::make_shared<Background>();
  Background& bg = *background_;
  auto executor = ports.executor;
  auto weak = weak_from_this();

  // The tick: the first at once, then every 400 ms.
  executor->after(0, [weak] {
    if (auto self = weak.lock()) self->tick();
  });

  // File changes.
  if (ports.watcher && !ports.watcher.closed()) {
    bg.watcher = std::move(ports.watcher);
    watching = true;
    bg.watcher.set_waker([posting = std::weak_ptr<Executor>(executor), weak] {
      if (auto executor = posting.lock())
        executor->post([weak] {
          if (auto self = weak.lock()) self->files_ready();
        });
    });
    executor->post([weak] {
      if (auto self = weak.lock()) self->files_ready();
    });
  }
  ports.watcher.reset();

  // Requests, one at a time in arrival order.
  if (ports.requests) {
    bg.requests.emplace(std::move(*ports.requests));
    ports.requests.reset();
    auto drain = [weak] {
      auto self = weak.lock();
      if (!self || !self->background_ || !self->background_->requests) return;
      while (self->background_ && self->background_->requests) {
        std::optional<mods::Request> request = self->background_->requests->try_recv();
        if (!request) break;
        self->handle_request(std::move(*request));
        if (!weak.lock()) return;
      }
    };
    bg.requests->set_waker([posting = std::weak_ptr<Executor>(executor), drain] {
      if (auto executor = posting.lock()) executor->post(drain);
    });
    executor->post(drain);  // what was queued before the waker was set
  }

  // The core sync and the core watch; the core's version for the update status.
  executor->after(0, [weak] {
    if (auto self = weak.lock()) self->core_sync_pass();
  });
  note_core(ports.core);
  watch_core();
}

// A batch of changed paths is queued: gather what follows for 80 ms, then react once.
void AppWindow::files_ready() {
  if (!background_ || !background_->watcher || background_->gathering) return;
  Background& bg = *background_;
  std::optional<std::vector<std::string>> first = bg.watcher.try_recv();
  if (!first) {
    if (bg.watcher.closed()) {
      bg.watcher.reset();
      watching = false;
    }
    return;
  }
  bg.gathering = true;
  ports.executor->after(gather_ms, [weak = weak_from_this(), paths = std::move(*first)]() mutable {
    auto self = weak.lock();
    if (!self || !self->background_) return;
    Background& bg = *self->background_;
    while (auto more = bg.watcher.try_recv()) paths.insert(paths.end(), more->begin(), more->end());
    bg.gathering = false;
    self->files_changed(paths);
    if (auto again = weak.lock()) again->files_ready();
  });
}

void AppWindow::tick() {
  if (!ports.executor) return;
  ports.executor->after(tick_ms, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->tick();
  });

  flush_documents(false);
  retry_unsaved();
  notice_file_problems();

  // The update notice.
  std::optional<std::string> app_ready = ports.hooks.app_update_ready ? ports.hooks.app_update_ready() : std::nullopt;
  std::optional<std::string> core_ready;
  if (ports.hooks.core_update)
    if (Hooks::CoreUpdate core = ports.hooks.core_update(); !core.updating) core_ready = core.ready;
  if (std::optional<std::string> notice = tasks_update_notice(app_ready, core_ready); notice != update_notice) {
    update_notice = std::move(notice);
    redraw();
  }
  if (ports.hooks.update_status) {
    std::string status = json::to_string(ports.hooks.update_status());
    if (status != update_status) {
      update_status = std::move(status);
      if (ports.runtime)
        for (const auto& [key, copy] : copies)
          if (copy.view) ports.runtime->refresh(*copy.view);
    }
  }
  if (ports.runtime && ports.hooks.copy_metrics) ports.hooks.copy_metrics();

  ++ticks;
  if (ticks % reread_ticks == 0 && ports.hooks.usage && (!ports.hooks.usage_on || ports.hooks.usage_on())) {
    size_t tabs = 0;
    for (const model::Space& space : model.spaces) tabs += space.tabs.size();
    size_t working = 0;
    json::Value programs = json::Value::array();
    // Agents are the terminals whose program reports a status.
    for (const auto& [address, agent] : model.agents) {
      const std::optional<model::Status> status = model.status(address);
      if (!status) continue;
      if (*status == model::Status::Working) ++working;
      programs.push_back(agent.app ? json::Value(*agent.app) : json::Value());
    }
    json::Value mods_shown = json::Value::array();
    for (const auto& [key, instance] : visible().copies) mods_shown.push_back(instance.name);
    std::optional<json::Value> welcomed = ports.shared ? ports.shared->get("frame.welcomed") : std::nullopt;
    json::Value totals = json::Value::object();
    totals.set("programs", std::move(programs));
    totals.set("working", static_cast<uint64_t>(working));
    totals.set("spaces", static_cast<uint64_t>(model.spaces.size()));
    totals.set("tabs", static_cast<uint64_t>(tabs));
    totals.set("terminals", static_cast<uint64_t>(facts.size()));
    totals.set("layout", layout_name);
    totals.set("mods", std::move(mods_shown));
    totals.set("theme", settings::get()->theme);
    totals.set("welcome", welcomed && welcomed->is_string() ? std::move(*welcomed) : json::Value());
    totals.set("active", active);
    ports.hooks.usage("observe", totals);
  }
  if (!watching || ticks % reread_ticks == 0) {
    reload_config();
    check_layout_file();
    sync_folders();
  }
  close_expired_overlays();

  if (ports.ui) {
    if (const bool now_active = ports.ui->active(); now_active != active) {
      active = now_active;
      if (active) sync();
      else seen_marks.clear();
      json::Value described = ports.ui->describe();
      if (described != window_slot) {
        window_slot = described;
        if (ports.world->store_counted("window", std::move(described)) && ports.runtime)
          for (const auto& [key, copy] : copies)
            if (copy.view && ports.world->changed(*copy.view)) ports.runtime->refresh(*copy.view);
      }
    }
    if (const bool now_dark = ports.ui->dark(); now_dark != dark) {
      dark = now_dark;
      apply_look();
    }
  }
}

// One pass of the core sync: subscribe anew for a new connection (reading this machine's
// document with it), drain the event stream, hand the batch to the window, and again 500 ms later.
void AppWindow::core_sync_pass() {
  if (!ports.executor || !ports.core || !background_) return;
  Background& bg = *background_;
  if (bg.passing) {
    bg.woken = true;
    return;
  }
  bg.passing = true;
  const std::shared_ptr<const CoreLink> core = ports.core;
  const uint64_t started = generation;
  auto weak = weak_from_this();

  if (bg.subscribed_for != started) {
    bg.subscribed_for = started;
    bg.lines.reset();
    bg.stream.reset();
    bg.fresh = false;
    struct Opened {
      std::expected<mrc::Subscription, support::Error> subscription = std::unexpected(support::Error(""));
      mirror_sync::Finished document;
    };
    auto opened = std::make_shared<Opened>();
    ports.executor->background(
        [core, opened] {
          opened->subscription = core->subscribe();
          opened->document = core->exchange({"", std::nullopt, 0}, tasks_call_ms);
        },
        [weak, opened, started] {
          auto self = weak.lock();
          if (!self || !self->background_) return;
          Background& bg = *self->background_;
          if (opened->subscription && bg.subscribed_for == started) {
            bg.lines.emplace(opened->subscription->reply);
            bg.stream.emplace(std::move(*opened->subscription));
            bg.fresh = true;
          } else if (!opened->subscription) {
            MIRVO_DEBUG(kTasksLog, "no event stream: {}", opened->subscription.error().detailed());
          }
          self->document_arrived(started, std::move(opened->document.outcome));
          if (auto again = weak.lock(); again && again->background_) {
            if (again->ports.core) again->core_event_pass(started);
            else again->background_->passing = false;
          }
        });
    return;
  }
  core_event_pass(started);
}

void AppWindow::core_event_pass(uint64_t started) {
  Background& bg = *background_;
  const std::shared_ptr<const CoreLink> core = ports.core;
  const int64_t now = ports.executor->now_ms();
  const bool list_machines = !bg.next_listing || now >= *bg.next_listing;
  if (list_machines) bg.next_listing = now + machine_list_ms;
  struct Pass {
    std::optional<mrc::EventLines> lines;
    std::optional<mrc::Subscription> stream;
    bool fresh = false;
    bool list_changed = false;
    bool documents_changed = false;
    bool reloaded = false;
    std::optional<json::Value> machines;
  };
  auto pass = std::make_shared<Pass>();
  pass->lines = std::move(bg.lines);
  pass->stream = std::move(bg.stream);
  pass->fresh = std::exchange(bg.fresh, false);
  auto weak = weak_from_this();
  ports.executor->background(
      [core, pass, list_machines, posting = std::weak_ptr<Executor>(ports.executor), weak] {
        if (!pass->stream) {
          if (auto subscribed = core->subscribe()) {
            pass->lines.emplace(subscribed->reply);
            pass->stream.emplace(std::move(*subscribed));
            pass->fresh = true;
          }
        }
        if (pass->stream) {
          // Set before the drain, so that what comes after it wakes the next pass. The waker
          // runs on the reader's thread with the channel locked: it only posts.
          pass->stream->receiver.set_waker([posting, weak] {
            if (auto executor = posting.lock())
              executor->post([weak] {
                if (auto self = weak.lock()) self->core_sync_pass();
              });
          });
          while (auto item = pass->stream->receiver.try_recv()) {
            if (auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item)) {
              const mrc::EventLines::Changes changes = pass->lines->push(bytes->data);
              pass->list_changed |= changes.list;
              pass->documents_changed |= changes.document;
              core->acknowledge(pass->stream->channel, static_cast<uint32_t>(bytes->data.size()));
              continue;
            }
            pass->stream.reset();  // the stream ended: the next pass subscribes again
            break;
          }
          if (pass->stream && pass->stream->receiver.closed()) pass->stream.reset();
        }
        if (list_machines || pass->fresh)
          if (auto listed = core->call_timeout("machine.list", json::Value::object(), tasks_call_ms))
            pass->machines = std::move(*listed);
        if (pass->lines) {
          pass->reloaded = pass->lines->take_reloaded();
          pass->documents_changed |= pass->reloaded;
          pass->list_changed |= pass->fresh || pass->reloaded;
        }
      },
      [weak, pass, started] {
        auto self = weak.lock();
        if (!self || !self->background_) return;
        Background& bg = *self->background_;
        bg.passing = false;
        if (bg.subscribed_for == started) {
          bg.lines = std::move(pass->lines);
          bg.stream = std::move(pass->stream);
        }
        const mrc::EventLines* lines = bg.subscribed_for == started && bg.lines ? &*bg.lines : nullptr;
        EventBatch batch;
        batch.machines = std::move(pass->machines);
        if (pass->list_changed && lines) batch.live = lines->live();
        batch.for_generation = started;
        batch.reloaded = pass->reloaded;
        batch.seen_labels = lines ? &lines->seen() : nullptr;
        batch.subscribed = bg.subscribed_for == started && bg.stream.has_value();
        batch.documents_changed = pass->documents_changed;
        self->core_events(std::move(batch));
        if (auto again = weak.lock()) again->await_core_events();
      });
}

// Between passes the sync sleeps: the stream's next bytes wake it, else the next machine listing
// (or, without a stream, the next try to subscribe). One timed pass is pending at a time.
void AppWindow::await_core_events() {
  if (!ports.executor || !background_) return;
  Background& bg = *background_;
  auto weak = weak_from_this();
  if (std::exchange(bg.woken, false)) {
    ports.executor->post([weak] {
      if (auto self = weak.lock()) self->core_sync_pass();
    });
    return;
  }
  const int64_t now = ports.executor->now_ms();
  int64_t due = now + sync_pass_ms;
  if (bg.stream) due = bg.next_listing.value_or(now);
  if (bg.timer_at && *bg.timer_at <= due) return;
  bg.timer_at = due;
  ports.executor->after(std::max<int64_t>(0, due - now), [weak, due] {
    auto self = weak.lock();
    if (!self || !self->background_ || self->background_->timer_at != due) return;
    self->background_->timer_at.reset();
    self->core_sync_pass();
  });
}

// The core watch: waits for the connection's loss, then tries to connect once a second.
void AppWindow::watch_core() {
  if (!ports.core || !ports.executor || !background_) return;
  background_->watched = ports.core.get();
  // The wakers hold the executor weakly: a connection released on a worker thread must not end
  // the executor there.
  ports.core->on_lost([posting = std::weak_ptr<Executor>(ports.executor), weak = weak_from_this(),
                       watched = ports.core.get()] {
    auto executor = posting.lock();
    if (!executor) return;
    executor->post([weak, watched] {
      auto self = weak.lock();
      if (!self || !self->background_ || self->background_->watched != watched) return;
      MIRVO_WARN(kTasksLog, "lost the core; reconnecting");
      if (self->ports.hooks.usage) self->ports.hooks.usage("core_lost", json::Value::object());
      self->ports.executor->after(reconnect_ms, [weak] {
        if (auto self = weak.lock()) self->try_reconnect();
      });
    });
  });
}

void AppWindow::try_reconnect() {
  if (!ports.connect || !ports.executor) return;
  auto connected = std::make_shared<std::expected<std::shared_ptr<const CoreLink>, std::string>>(
      std::unexpected(std::string()));
  ports.executor->background([connect = ports.connect, connected] { *connected = connect(); },
                             [weak = weak_from_this(), connected] {
                               auto self = weak.lock();
                               if (!self) return;
                               if (!*connected || !**connected) {
                                 self->ports.executor->after(reconnect_ms, [weak] {
                                   if (auto self = weak.lock()) self->try_reconnect();
                                 });
                                 return;
                               }
                               self->reconnect(std::move(**connected));
                             });
}

void AppWindow::reconnect(std::shared_ptr<const CoreLink> core) {
  MIRVO_INFO(kTasksLog, "reconnected to the core");
  await_core_terminals();
  ++generation;
  documents_ready = false;
  // Every document is read and written again through the new connection; what was last known
  // of it stays for the comparison.
  for (auto& [name, slot] : documents) {
    slot.pending = {};
    slot.loaded = slot.connected = slot.dirty = slot.held = false;
    slot.connection_id.reset();
  }
  note_core(core);
  ports.core = std::move(core);
  if (ports.views) ports.views->use_core(ports.core);
  publish();
  for (auto& [key, term] : terms)
    if (term.view) term.view->reattach();
  redraw();
  watch_core();
  // The new connection's stream is subscribed at once, not at the sync's next timed pass.
  ports.executor->post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->core_sync_pass();
  });
}

void AppWindow::note_core(const std::shared_ptr<const CoreLink>& core) {
  if (!core || !ports.executor) return;
  struct Status {
    bool answered = false;
    std::optional<std::string> version;
    std::optional<std::string> installed_by;
  };
  auto status = std::make_shared<Status>();
  ports.executor->background(
      [core, status] {
        auto reply = core->call_timeout("server.status", json::Value::object(), tasks_call_ms);
        if (!reply) return;
        status->answered = true;
        if (const json::Value* version = reply->find("version"); version && version->is_string()) {
          std::string_view text = *version->as_string();
          while (text.starts_with("mrc ")) text.remove_prefix(4);
          status->version = std::string(text);
        }
        if (const json::Value* by = reply->find("installed_by"); by && by->is_string())
          status->installed_by = *by->as_string();
      },
      [status, set_core = ports.hooks.set_core] {
        if (status->answered && set_core) set_core(std::move(status->version), std::move(status->installed_by));
      });
}

void AppWindow::quit() {
  drain_documents();
  // The mods' deadline counts from the end of the drain, which may itself take seconds. While
  // they close, a mod's terminal.kill goes to the core directly: the requests are not drained
  // again.
  if (ports.runtime) {
    const int64_t now = ports.executor ? ports.executor->now_ms() : 0;
    mods::CoreCall core = [link = ports.core](std::string_view method, json::Value params, int64_t timeout_ms)
        -> std::expected<json::Value, support::Error> {
      if (!link) return std::unexpected(support::Error("no core connection"));
      return link->call_timeout(method, std::move(params), timeout_ms);
    };
    mods::final_cleanup(std::move(core), now + final_close_ms,
                        [&](int64_t deadline) { ports.runtime->final_close(deadline); });
  }
  if (ports.hooks.save_placement) ports.hooks.save_placement();
}

}  // namespace mirvo_app::window
