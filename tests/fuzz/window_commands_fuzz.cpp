// Commands with arbitrary names and arguments, run as a person and as a script against a fake
// core: never a crash, and every run answers exactly one JSON object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "tests/fuzz/window_fuzz_world.h"

namespace {

namespace json = support::json;
namespace window = mirvo_app::window;

window_fuzz::World& window_commands_world() {
  static window_fuzz::World world = window_fuzz::make_world("commands-fuzz", true, true);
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

  window_fuzz::World& world = window_commands_world();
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
  window_fuzz::expect("command run", replies->count == 1, "a command did not answer exactly once");
  window_fuzz::expect("command run", replies->objects, "a reply is not a JSON object");
  return 0;
}
