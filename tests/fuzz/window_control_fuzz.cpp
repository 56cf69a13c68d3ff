// Arbitrary control requests: never a crash, and every request gets exactly one reply, a JSON
// object or array; an error reply has the single text member `error`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tests/fuzz/window_fuzz_world.h"

namespace {

namespace json = support::json;

window_fuzz::World& window_control_world() {
  static window_fuzz::World world = window_fuzz::make_world("control-fuzz", true, true);
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto request = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!request) return 0;
  // A screenshot is written by the drawing side; here only its refusal is answered.
  window_fuzz::World& world = window_control_world();
  auto [sender, receiver] = mirvo_app::mods::reply_channel();
  world.w->handle_request({mirvo_app::mods::Request::Control{std::move(*request), std::move(sender)}});
  world.executor->pump();
  std::optional<json::Value> reply = receiver.wait_for(0);
  window_fuzz::expect("control request", reply.has_value(), "no reply");
  window_fuzz::expect("control request", reply->is_object() || reply->is_array(), "a reply that is neither object nor array");
  if (const json::Value* error = reply->find("error")) {
    window_fuzz::expect("control request", error->is_string(), "an error that is not text");
    window_fuzz::expect("control request", reply->as_object()->size() == 1, "an error reply with other members");
  }
  window_fuzz::expect("control request", !receiver.wait_for(0), "a second reply");
  return 0;
}
