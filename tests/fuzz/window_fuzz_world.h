// The window core over fakes, shared by the window fuzz targets: a private home folder, a core
// that accepts every call, and background work that runs only when the target pumps it.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "src/window/window.h"
#include "support/json.h"
#include "support/log.h"

namespace window_fuzz {

namespace window = mirvo_app::window;

// Ends the target with the broken property, which libFuzzer reports with its input.
inline void expect(const char* target, bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

// Accepts every call; each started terminal gets a fresh address.
class FuzzCore final : public window::CoreLink {
 public:
  std::expected<support::json::Value, support::Error> call_timeout(std::string_view method, support::json::Value,
                                                                   int64_t) const override {
    if (method == "terminal.run") {
      support::json::Value reply = support::json::Value::object();
      reply.set("address", "t" + std::to_string(++started_));
      return reply;
    }
    return support::json::Value(true);
  }
  void detach(uint32_t) const override {}
  mirvo_app::mirror_sync::Finished exchange(mirvo_app::mirror_sync::Work work, int64_t) const override {
    return {work.machine, mirvo_app::mirror_sync::Outcome::failure(mirvo_app::mirror_sync::Outcome::Kind::Failed, "fuzz")};
  }

 private:
  mutable uint64_t started_ = 0;
};

// Background work runs when the target pumps it, never inside the call that queued it; a target
// that tries only synchronous steps drops it.
class FuzzExecutor final : public window::Executor {
 public:
  explicit FuzzExecutor(bool keeps_background) : keeps_background_(keeps_background) {}
  int64_t now_ms() const override { return 0; }
  void background(std::move_only_function<void()> work, std::move_only_function<void()> done) override {
    if (keeps_background_) jobs_.emplace_back(std::move(work), std::move(done));
  }
  void after(int64_t, std::move_only_function<void()>) override {}
  void post(std::move_only_function<void()>) override {}
  bool wait_until(const std::function<bool()>& ready, int64_t) override { return ready(); }
  void pump() {
    for (int rounds = 0; !jobs_.empty() && rounds < 1000; ++rounds) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      if (job.first) job.first();
      if (job.second) job.second();
    }
  }

 private:
  bool keeps_background_;
  std::deque<std::pair<std::move_only_function<void()>, std::move_only_function<void()>>> jobs_;
};

struct World {
  std::shared_ptr<FuzzExecutor> executor;
  std::shared_ptr<window::AppWindow> w;
};

// A window with a private home folder named after the target (the configuration readers take
// the home folder from the environment: never the person's) and its logging silenced.
inline World make_world(const char* target, bool with_core, bool keeps_background) {
  support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(target) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) std::abort();
  ::setenv("MIRVO_APP_HOME", pattern.c_str(), 1);
  World made;
  made.executor = std::make_shared<FuzzExecutor>(keeps_background);
  window::Ports ports;
  ports.home = pattern;
  if (with_core) ports.core = std::make_shared<FuzzCore>();
  ports.executor = made.executor;
  made.w = window::AppWindow::create(std::move(ports));
  made.w->documents[""].loaded = true;
  return made;
}

}  // namespace window_fuzz
