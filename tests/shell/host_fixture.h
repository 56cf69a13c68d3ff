// Host-service tests: a runtime under a policy of the test's choosing, with background work
// queued instead of run, so a test decides when work runs and sees each promise settle.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/host/background.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "support/log.h"
#include "tests/shell/shell_fixture.h"

namespace shell_test {

namespace host = rizi_vivuz::engine::quickjs::host;

// Stands in for the script scheduler: work waits in queues until `run` does it and settles the
// promises in the runtime. The previous entries come back when it goes.
class QueuedOperations {
 public:
  QueuedOperations() : previous_(host::background_operations()) {
    current_ = this;
    auto& ops = host::background_operations();
    ops.blocking = &blocking;
    ops.blocking_cancellable = &cancellable;
    ops.deferred = &deferred;
    ops.detached_host = &detached_host;
    ops.actor = &actor;
  }
  ~QueuedOperations() {
    host::background_operations() = previous_;
    current_ = nullptr;
  }
  QueuedOperations(const QueuedOperations&) = delete;
  QueuedOperations& operator=(const QueuedOperations&) = delete;

  // Runs the queued work and the detached writes, settles what they answered and drains the
  // promise jobs, until nothing is left; operations of actor threads are waited for, each up to
  // `actor_wait`.
  void run(qjs::ShellRuntime& rt, std::chrono::milliseconds actor_wait = std::chrono::seconds(10)) {
    for (;;) {
      run_local(rt);
      if (actor_promises_.empty()) return;
      std::vector<std::pair<uint64_t, host::Outcome>> answered;
      {
        std::unique_lock lock(answers_->lock);
        answers_->changed.wait_for(lock, actor_wait, [&] { return !answers_->done.empty(); });
        answered.swap(answers_->done);
      }
      if (answered.empty()) return;  // still waiting: the test looks at what is pending
      for (auto& [id, outcome] : answered) {
        auto it = actor_promises_.find(id);
        if (it == actor_promises_.end()) continue;
        Promise p = it->second;
        actor_promises_.erase(it);
        settle(rt, p, [&](JSContext* ctx, JSValue& value) -> std::optional<std::string> {
          if (!outcome) return outcome.error();
          value = outcome.value()(ctx);
          return std::nullopt;
        });
      }
    }
  }
  size_t actor_pending() const { return actor_promises_.size(); }
  // Releases the promises actor threads never answered, before their runtime goes.
  void abandon(qjs::ShellRuntime& rt) {
    (void)rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
      for (auto& [id, p] : actor_promises_) {
        JS_FreeValue(ctx, p.resolve);
        JS_FreeValue(ctx, p.reject);
      }
      return {};
    });
    actor_promises_.clear();
  }

 private:
  void run_local(qjs::ShellRuntime& rt) {
    while (!pending_.empty() || !detached_.empty() || !settled_.empty()) {
      for (auto& d : std::exchange(detached_, {})) {
        std::optional<std::string> error = d.work();
        d.continuation(std::move(error));
      }
      for (auto& p : std::exchange(pending_, {})) {
        host::Outcome outcome = p.work();
        settle(rt, p.promise, [&](JSContext* ctx, JSValue& value) -> std::optional<std::string> {
          if (!outcome) return outcome.error();
          value = outcome.value()(ctx);
          return std::nullopt;
        });
      }
      for (auto& s : std::exchange(settled_, {}))
        settle(rt, s.promise, [&](JSContext*, JSValue&) { return s.error; });
    }
  }


 public:
  size_t queued() const { return pending_.size() + detached_.size() + settled_.size(); }
  size_t cancels() const { return cancels_.size(); }
  // Runs the cancel actions of the cancellable work started so far.
  void cancel_all() {
    for (auto& c : cancels_) c();
  }
  std::vector<std::string> labels;
  // While false, detached work does not start, as outside a live host call.
  bool hosts_live = true;

 private:
  // A promise's functions and the policy of the call that made it, under which it settles.
  struct Promise {
    JSContext* ctx = nullptr;
    JSValue resolve = JS_UNDEFINED;
    JSValue reject = JS_UNDEFINED;
    zoda::Rc<rizi_vivuz::policy::Policy> policy = scope::policy();
  };
  struct Pending {
    Promise promise;
    host::Work work;
  };
  struct Settled {
    Promise promise;
    std::optional<std::string> error;
  };
  struct Detached {
    host::DetachedWork work;
    host::DetachedContinuation continuation;
  };

  static JSValue make_promise(JSContext* ctx, Promise& out) {
    JSValue functions[2];
    JSValue promise = JS_NewPromiseCapability(ctx, functions);
    if (JS_IsException(promise)) return promise;
    out = {ctx, functions[0], functions[1], scope::policy()};
    return promise;
  }
  static JSValue blocking(JSContext* ctx, std::string_view label, host::Work work) {
    current_->labels.emplace_back(label);
    Pending p;
    JSValue promise = make_promise(ctx, p.promise);
    p.work = std::move(work);
    current_->pending_.push_back(std::move(p));
    return promise;
  }
  static JSValue cancellable(JSContext* ctx, std::string_view label, zoda::Callback<void()> cancel, host::Work work) {
    current_->cancels_.push_back(std::move(cancel));
    return blocking(ctx, label, std::move(work));
  }
  static std::optional<host::DeferredCompletion> deferred(JSContext* ctx, std::string_view label, JSValueConst resolve,
                                                          JSValueConst reject) {
    current_->labels.emplace_back(label);
    Promise p{ctx, JS_DupValue(ctx, resolve), JS_DupValue(ctx, reject), scope::policy()};
    return host::DeferredCompletion([p](std::optional<std::string> error) {
      current_->settled_.push_back({p, std::move(error)});
    });
  }
  // Answers of actor threads, handed over under a lock.
  struct ActorAnswers {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<uint64_t, host::Outcome>> done;
  };
  class TestSettler final : public host::ActorSettler {
   public:
    TestSettler(std::shared_ptr<ActorAnswers> answers, uint64_t id) : answers_(std::move(answers)), id_(id) {}
    ~TestSettler() override {
      if (!settled_) settle(std::unexpected(std::string("actor stopped before completing the operation")));
    }
    void settle(host::Outcome outcome) override {
      settled_ = true;
      std::lock_guard lock(answers_->lock);
      answers_->done.emplace_back(id_, std::move(outcome));
      answers_->changed.notify_all();
    }

   private:
    std::shared_ptr<ActorAnswers> answers_;
    uint64_t id_;
    bool settled_ = false;
  };
  static JSValue actor(JSContext* ctx, std::string_view label, host::ActorCompletion& completion) {
    current_->labels.emplace_back(label);
    Promise p;
    JSValue promise = make_promise(ctx, p);
    uint64_t id = ++current_->next_actor_id_;
    current_->actor_promises_.emplace(id, p);
    completion = std::make_unique<TestSettler>(current_->answers_, id);
    return promise;
  }
  static std::optional<host::DetachedStarter> detached_host(std::string_view) {
    if (!current_->hosts_live) return std::nullopt;
    return host::DetachedStarter([](host::DetachedWork work, host::DetachedContinuation continuation) {
      current_->detached_.push_back({std::move(work), std::move(continuation)});
      return true;
    });
  }

  template <class Make>
  static void settle(qjs::ShellRuntime& rt, Promise& p, Make make) {
    auto frame = scope::push(nullptr, nullptr, scope::Phase::Task, std::nullopt, rt.weak_self(), p.policy, {});
    auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue value = JS_UNDEFINED;
      std::optional<std::string> error = make(ctx, value);
      JSValue result;
      if (error) {
        JSValue e = JS_NewError(ctx);
        JS_SetPropertyStr(ctx, e, "message", JS_NewStringLen(ctx, error->data(), error->size()));
        result = JS_Call(ctx, p.reject, JS_UNDEFINED, 1, &e);
        JS_FreeValue(ctx, e);
      } else if (JS_IsException(value)) {
        JSValue e = JS_GetException(ctx);
        result = JS_Call(ctx, p.reject, JS_UNDEFINED, 1, &e);
        JS_FreeValue(ctx, e);
      } else {
        result = JS_Call(ctx, p.resolve, JS_UNDEFINED, 1, &value);
        JS_FreeValue(ctx, value);
      }
      JS_FreeValue(ctx, result);
      JS_FreeValue(ctx, p.resolve);
      JS_FreeValue(ctx, p.reject);
      while (rt.is_job_pending()) rt.execute_pending_job();
      return {};
    });
    EXPECT_TRUE(r.has_value()) << r.error().message();
  }

  static inline QueuedOperations* current_ = nullptr;
  host::BackgroundOperations previous_;
  std::vector<Pending> pending_;
  std::vector<Settled> settled_;
  std::vector<Detached> detached_;
  std::vector<zoda::Callback<void()>> cancels_;
  std::shared_ptr<ActorAnswers> answers_ = std::make_shared<ActorAnswers>();
  std::map<uint64_t, Promise> actor_promises_;
  uint64_t next_actor_id_ = 0;
};

// A runtime whose calls run under `policy` (a frame without a window), the queued scheduler,
// and helpers that run script and read what it left in globals.
struct HostServices {
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  QueuedOperations ops;
  zoda::Rc<rizi_vivuz::policy::Policy> policy;
  // The window and application the frames of `eval` carry; none by default.
  zoda::Window* window = nullptr;
  zoda::App* app = nullptr;

  explicit HostServices(rizi_vivuz::policy::Policy p = {})
      : policy(zoda::make_rc<rizi_vivuz::policy::Policy>(std::move(p))) {}
  ~HostServices() {
    // Settle what is left, so no promise function outlives the runtime.
    ops.run(*rt, std::chrono::milliseconds(200));
    ops.abandon(*rt);
  }

  // Evaluates `source` in an event frame under the policy and drains its promise jobs; the
  // completion value as JSON, or "Name: message" of what it threw (eval_json gives the message
  // alone, and these tests tell TypeError from RangeError and Error).
  std::string eval(std::string_view source) {
    auto frame = scope::push(window, app, scope::Phase::Event, std::nullopt, rt->weak_self(), policy, {});
    std::string thrown;
    auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
      JSValue v = JS_Eval(ctx, source.data(), source.size(), "<test>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
      if (JS_IsException(v)) {
        thrown = take_thrown(ctx);
        return std::string();
      }
      std::string out = json_of(ctx, v).value_or("undefined");
      while (rt->is_job_pending()) rt->execute_pending_job();
      return out;
    });
    if (!r) return "engine: " + r.error().message();
    return thrown.empty() ? *r : thrown;
  }

  // Starts `call` (an expression giving a promise) and runs the queued work; what it settled
  // with: the value as JSON, or "rejected: message".
  std::string settle(std::string_view call) {
    std::string started = eval(std::string("globalThis.__out = undefined; (") + std::string(call) +
                               ").then(v => { globalThis.__out = { v: v === undefined ? '<undefined>' : v }; }, "
                               "e => { globalThis.__out = { e: String(e && e.message) }; }); 0");
    if (started != "0") return started;
    ops.run(*rt);
    std::string out = eval("globalThis.__out === undefined ? '<pending>' : globalThis.__out");
    if (out == "\"<pending>\"") return "<pending>";
    if (out.starts_with("{\"e\":")) return "rejected: " + out.substr(6, out.size() - 8);
    if (out.starts_with("{\"v\":")) return out.substr(5, out.size() - 6);
    return out;
  }
};

// Log lines written while it lives, with the previous filter and sink put back at its end.
class CapturedLog {
 public:
  explicit CapturedLog(std::string_view filter) {
    support::log::set_filter(support::log::Filter::parse(filter));
    support::log::set_sink(&CapturedLog::write, this);
  }
  ~CapturedLog() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  struct Line {
    support::log::Level level;
    std::string text;
  };
  std::vector<Line> lines;

 private:
  static void write(void* self, support::log::Level level, std::string_view line) {
    static_cast<CapturedLog*>(self)->lines.push_back({level, std::string(line)});
  }
};

}  // namespace shell_test
