// Arbitrary control requests: never a crash, and every request gets exactly one reply, a JSON
// object or array; an error reply has the single text member `error`.
#include <stdlib.h>

#include <cstddef>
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

namespace {

namespace json = support::json;
namespace window = mirvo_app::window;

void window_control_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "control request: %s\n", what);
  std::abort();
}

class ControlFuzzCore final : public window::CoreLink {
 public:
  std::expected<json::Value, support::Error> call_timeout(std::string_view method, json::Value, int64_t) const override {
    if (method == "terminal.run") {
      json::Value reply = json::Value::object();
      reply.set("address", "t" + std::to_string(++started_));
      return reply;
    }
    return json::Value(true);
  }
  void detach(uint32_t) const override {}
  mirvo_app::mirror_sync::Finished exchange(mirvo_app::mirror_sync::Work work, int64_t) const override {
    return {work.machine, mirvo_app::mirror_sync::Outcome::failure(mirvo_app::mirror_sync::Outcome::Kind::Failed, "fuzz")};
  }

 private:
  mutable uint64_t started_ = 0;
};

class ControlFuzzExecutor final : public window::Executor {
 public:
  std::deque<std::pair<std::move_only_function<void()>, std::move_only_function<void()>>> jobs;
  int64_t now_ms() const override { return 0; }
  void background(std::move_only_function<void()> work, std::move_only_function<void()> done) override {
    jobs.emplace_back(std::move(work), std::move(done));
  }
  void after(int64_t, std::move_only_function<void()>) override {}
  void post(std::move_only_function<void()>) override {}
  bool wait_until(const std::function<bool()>& ready, int64_t) override { return ready(); }
  void pump() {
    for (int rounds = 0; !jobs.empty() && rounds < 1000; ++rounds) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      if (job.first) job.first();
      if (job.second) job.second();
    }
  }
};

struct ControlFuzzWorld {
  std::shared_ptr<ControlFuzzExecutor> executor = std::make_shared<ControlFuzzExecutor>();
  std::shared_ptr<window::AppWindow> w;
};

ControlFuzzWorld& window_control_world() {
  static ControlFuzzWorld world = [] {
    support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "control-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("MIRVO_APP_HOME", pattern.c_str(), 1);
    ControlFuzzWorld made;
    window::Ports ports;
    ports.home = pattern;
    ports.core = std::make_shared<ControlFuzzCore>();
    ports.executor = made.executor;
    made.w = window::AppWindow::create(std::move(ports));
    made.w->documents[""].loaded = true;
    return made;
  }();
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto request = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!request) return 0;
  // A screenshot is written by the drawing side; here only its refusal is answered.
  ControlFuzzWorld& world = window_control_world();
  auto [sender, receiver] = mirvo_app::mods::reply_channel();
  world.w->handle_request({mirvo_app::mods::Request::Control{std::move(*request), std::move(sender)}});
  world.executor->pump();
  std::optional<json::Value> reply = receiver.wait_for(0);
  window_control_expect(reply.has_value(), "no reply");
  window_control_expect(reply->is_object() || reply->is_array(), "a reply that is neither object nor array");
  if (const json::Value* error = reply->find("error")) {
    window_control_expect(error->is_string(), "an error that is not text");
    window_control_expect(reply->as_object()->size() == 1, "an error reply with other members");
  }
  window_control_expect(!receiver.wait_for(0), "a second reply");
  return 0;
}
