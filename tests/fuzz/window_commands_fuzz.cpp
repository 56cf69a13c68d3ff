// Commands with arbitrary names and arguments, run as a person and as a script against a fake
// core: never a crash, and every run answers exactly one JSON object.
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

void window_commands_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "command run: %s\n", what);
  std::abort();
}

// A core that accepts every call.
class CommandsFuzzCore final : public window::CoreLink {
 public:
  std::expected<json::Value, support::Error> call_timeout(std::string_view, json::Value, int64_t) const override {
    return json::Value(true);
  }
  void detach(uint32_t) const override {}
  mirvo_app::mirror_sync::Finished exchange(mirvo_app::mirror_sync::Work work, int64_t) const override {
    return {work.machine, mirvo_app::mirror_sync::Outcome::failure(mirvo_app::mirror_sync::Outcome::Kind::Failed, "fuzz")};
  }
};

// Background work runs when the target pumps it, never inside the call that queued it.
class CommandsFuzzExecutor final : public window::Executor {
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

struct CommandsFuzzWorld {
  std::shared_ptr<CommandsFuzzExecutor> executor = std::make_shared<CommandsFuzzExecutor>();
  std::shared_ptr<window::AppWindow> w;
};

CommandsFuzzWorld& window_commands_world() {
  static CommandsFuzzWorld world = [] {
    support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "commands-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    CommandsFuzzWorld made;
    window::Ports ports;
    ports.home = pattern;
    // The configuration readers take the home folder from the environment: never the person's.
    ::setenv("MIRVO_APP_HOME", pattern.c_str(), 1);
    ports.core = std::make_shared<CommandsFuzzCore>();
    ports.executor = made.executor;
    made.w = window::AppWindow::create(std::move(ports));
    return made;
  }();
  return world;
}

// Gives the window a space with two tabs to act on, whatever earlier inputs did to it.
void window_commands_refill(window::AppWindow& w) {
  if (!w.model.spaces.empty()) return;
  w.model.add_space("sp1", "one", "/w", mirvo_app::model::Tab::with_terminal("tb1", "", "p1", "t/1"));
  w.model.split("p1", mirvo_app::layout::Direction::Right, "p2", "t/2");
  w.model.add_tab("sp1", mirvo_app::model::Tab::with_terminal("tb2", "", "p3", "t/3"));
  w.model.active = "sp1";
  for (const char* address : {"t/1", "t/2", "t/3"}) w.facts[address] = json::Value::object();
  w.documents[""].loaded = true;
}

}  // namespace

// The input: a flag byte (bit 0: a person's command), the command name up to the first line
// break, then the arguments as JSON text (anything unreadable runs as null).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool by_person = data[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t line = rest.find('\n');
  const std::string_view name = rest.substr(0, line);
  json::Value args;
  if (line != std::string_view::npos)
    if (auto parsed = json::parse(rest.substr(line + 1))) args = std::move(*parsed);

  CommandsFuzzWorld& world = window_commands_world();
  window_commands_refill(*world.w);
  // Counted through a shared record: a reply that came late must not reach a finished input.
  struct Replies {
    int count = 0;
    bool objects = true;
  };
  auto replies = std::make_shared<Replies>();
  world.w->run_as(name, std::move(args), by_person, [replies](json::Value reply) {
    ++replies->count;
    replies->objects = replies->objects && reply.is_object();
  });
  world.executor->pump();
  window_commands_expect(replies->count == 1, "a command did not answer exactly once");
  window_commands_expect(replies->objects, "a reply is not a JSON object");
  return 0;
}
