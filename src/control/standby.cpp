/*
 * Answers control requests on the UI thread until hand_over gives the channel to its next reader.
 * The channel's waker posts a drain, drain passes each received request to take, and take either
 * replies through a StandbyResponder or leaves the request to be kept in waiting_. A kept status
 * request also gets a timer, which ends in status_waited. Posted work holds weak pointers, so it
 * does nothing once the object is gone, and an empty requests_ marks that hand_over has happened.
 */
#include "src/control/standby.h"

#include <algorithm>
#include <expected>
#include <string_view>
#include <utility>
#include <variant>

#include "src/control/respond.h"
#include "zoda/app/app.h"
#include "zoda/async/async.h"
#include "zoda/async/executor.h"
#include "zoda/async/time.h"
#include "zoda/platform/platform.h"
#include "zoda/window/window.h"

namespace mirvo_app::control {

namespace json = support::json;

namespace {

// Who answers a control request, by the member that decides it (in the order `answer` tests them).
enum class Answerer : uint8_t { Standby, MainWindow, Status };

// The first test that matches decides: {"do":"app.quit","ls":true} is Standby,
// {"shot":"a","status":true} is MainWindow. A `do` or `shot` that is not a string is passed over.
// What matches nothing, a non-object included, counts as Standby, so it gets its reply at once
// instead of waiting for a window.
Answerer standby_answerer(const json::Value& request) {
  if (!request.is_object()) return Answerer::Standby;
  if (const json::Value* name = request.find("do"); name && name->is_string())
    return *name->as_string() == "app.quit" ? Answerer::Standby : Answerer::MainWindow;
  if (const json::Value* path = request.find("shot"); path && path->is_string()) return Answerer::MainWindow;
  if (request.find("commands") || request.find("open_urls") || request.find("raise")) return Answerer::Standby;
  if (request.find("ls")) return Answerer::MainWindow;
  return request.find("status") ? Answerer::Status : Answerer::Standby;
}

// Made by take for one request and gone when take returns. It holds references, so work posted for
// later must not capture it; open_urls moves its list into the closure for that reason.
class StandbyResponder final : public Responder {
 public:
  StandbyResponder(const Standby::State& state, const zoda::AsyncApp& async, zoda::App& app)
      : state_(state), async_(async), app_(app) {}
  json::Value run(std::string_view name, const json::Value&) override {
    if (name != "app.quit") return error_reply(refusal());
    app_.quit();
    json::Value out = json::Value::object();
    out.set("ok", true);
    return out;
  }
  std::expected<void, std::string> shot(std::string_view) override { return std::unexpected(refusal()); }
  void raise() override {
    app_.activate(true);
    for (const zoda::AnyWindowHandle& window : app_.windows())
      (void)app_.update_window(window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.activate_window(); });
  }
  // Platform callbacks run with the application free, as when the system calls them.
  void open_urls(std::vector<std::string> urls) override {
    async_.update_when_free([urls = std::move(urls)](zoda::App& app) mutable {
      app.platform().deliver_open_urls(std::move(urls));
    });
  }
  json::Value ls() override { return error_reply(refusal()); }
  json::Value status() override { return state_.status(app_); }

 private:
  // Requests for the main window get this far only when state_.refusal is set, since take keeps
  // them otherwise; the fixed text covers a call without one.
  std::string refusal() const { return state_.refusal.value_or("the window is not open yet"); }
  const Standby::State& state_;
  const zoda::AsyncApp& async_;
  zoda::App& app_;
};

}  // namespace

Standby::Standby(mods::RequestReceiver requests, State state, zoda::AsyncApp app)
    : requests_(std::move(requests)), state_(std::move(state)), app_(std::move(app)) {}

// After hand_over requests_ is empty, so a waker set by the channel's next owner is left in place.
Standby::~Standby() {
  if (requests_) requests_->set_waker({});
}

std::shared_ptr<Standby> Standby::start(mods::RequestReceiver requests, State state, zoda::App& app) {
  std::shared_ptr<Standby> standby(new Standby(std::move(requests), std::move(state), app.to_async()));
  // The channel holds the waker and this object holds the channel: a strong pointer in the waker
  // would keep the object alive for good.
  std::weak_ptr<Standby> weak = standby;
  // The waker runs on the sending thread: it only hands the drain to the UI thread.
  auto drain_later = [weak, foreground = app.to_async().foreground_executor()] {
    foreground
        .spawn([weak]() -> zoda::Async<void> {
          if (std::shared_ptr<Standby> self = weak.lock())
            self->app_.update_when_free([weak](zoda::App& inner) {
              // Looked up again because the update may run after this coroutine has ended, and the
              // object may be gone by then.
              if (std::shared_ptr<Standby> alive = weak.lock()) alive->drain(inner);
            });
          co_return;
        })
        .detach();
  };
  standby->requests_->set_waker(drain_later);
  drain_later();  // what was queued before the waker was set
  return standby;
}

// May be called once, while requests_ still holds the channel. Emptying requests_ also makes
// drains and status timers that are still under way do nothing.
mods::RequestReceiver Standby::hand_over() {
  mods::RequestReceiver requests = std::move(*requests_);
  requests_.reset();
  requests.set_waker({});
  std::vector<mods::Request> kept;
  for (Waiting& waiting : waiting_) kept.push_back(std::move(waiting.request));
  waiting_.clear();
  requests.put_back(std::move(kept));
  return requests;
}

void Standby::drain(zoda::App& app) {
  while (requests_) {
    std::optional<mods::Request> request = requests_->try_recv();
    if (!request) return;
    if (take(*request, app)) continue;
    // A timer finds its request by this number, because positions in waiting_ shift when an
    // earlier entry is erased.
    const uint64_t number = ++taken_;
    const auto* control = std::get_if<mods::Request::Control>(&request->what);
    const bool status = control && standby_answerer(control->request) == Answerer::Status;
    waiting_.push_back(Waiting{number, std::move(*request)});
    if (!status) continue;
    // A status that waited as long as the window may keep it is answered by the state.
    zoda::Task<void> timer = app_.background_executor().timer(zoda::Duration::milliseconds(state_.status_wait_ms));
    app_.foreground_executor()
        .spawn([timer = std::move(timer), weak = weak_from_this(), number]() mutable -> zoda::Async<void> {
          co_await timer;
          if (std::shared_ptr<Standby> self = weak.lock())
            self->app_.update_when_free([weak, number](zoda::App& inner) {
              if (std::shared_ptr<Standby> alive = weak.lock()) alive->status_waited(number, inner);
            });
        })
        .detach();
  }
}

// Requests that are not control requests are always kept. With no refusal and a status_wait_ms of
// 3000, `ls` and `status` are kept while `raise` is answered; with a refusal and 0, every control
// request is answered here.
bool Standby::take(mods::Request& request, zoda::App& app) {
  auto* control = std::get_if<mods::Request::Control>(&request.what);
  if (!control) return false;
  const Answerer answerer = standby_answerer(control->request);
  if (answerer == Answerer::MainWindow && !state_.refusal) return false;
  if (answerer == Answerer::Status && state_.status_wait_ms > 0) return false;
  StandbyResponder responder(state_, app_, app);
  (void)control->reply.send(answer(responder, control->request));
  return true;
}

void Standby::status_waited(uint64_t number, zoda::App& app) {
  if (!requests_) return;  // the main window has it
  auto waited = std::ranges::find(waiting_, number, &Waiting::number);
  if (waited == waiting_.end()) return;
  // Taken out of the list first, so no iterator into waiting_ is in use while the status function
  // runs.
  mods::Request request = std::move(waited->request);
  waiting_.erase(waited);
  auto& control = std::get<mods::Request::Control>(request.what);
  (void)control.reply.send(state_.status(app));
}

}  // namespace mirvo_app::control
