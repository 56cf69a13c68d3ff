// The connection's stream channels: starting a terminal, attaching a view to its stream, the
// frames a view sends on its channel, detaching, asking whether a terminal has ended, and
// subscribing to the event stream.
#include <utility>

#include "src/mrc/core.h"
#include "src/mrc/routes.h"
#include "src/mrc/rpc_error.h"
#include "src/mrc/wire.h"

namespace mirvo_app::mrc {

namespace json = support::json;

namespace {

// Frames carry their kind as a plain byte, so each sender below converts the enum here before
// calling send.
uint8_t channel_frame_kind(wire::Kind kind) { return static_cast<uint8_t>(kind); }

// The stream channel a reply names: a non-negative integer, of which the low 32 bits count.
std::optional<uint32_t> channel_in_reply(const json::Value& reply) {
  // A missing channel and one that as_u64 cannot read both come out as nothing, which attach and
  // subscribe turn into their "no channel" errors.
  const json::Value* channel = reply.find("channel");
  const std::optional<uint64_t> n = channel ? channel->as_u64() : std::nullopt;
  if (!n) return std::nullopt;
  // The cast keeps the value modulo 2^32: a reply naming 4294967301 gives channel 5.
  return static_cast<uint32_t>(*n);
}

// A hello without a feature list offers nothing, and entries that are not strings are skipped
// rather than treated as errors.
bool hello_offers(const json::Value& hello, std::string_view feature) {
  const json::Value* features = hello.find("features");
  const json::Value::Array* list = features ? features->as_array() : nullptr;
  if (!list) return false;
  for (const json::Value& item : *list)
    if (const std::string* name = item.as_string(); name && *name == feature) return true;
  return false;
}

// Each number goes low byte first, whatever the host's byte order: 300 by 24 becomes the hex bytes
// 2C 01 18 00.
std::string channel_u16_pair(uint16_t a, uint16_t b) {
  const char bytes[4] = {static_cast<char>(a & 0xFF), static_cast<char>(a >> 8), static_cast<char>(b & 0xFF),
                         static_cast<char>(b >> 8)};
  // The length is given explicitly because zero bytes are normal here (any value below 256 has
  // one) and the array has no terminator.
  return std::string(bytes, sizeof bytes);
}

}  // namespace

// What one `terminal.get` answer says: ended when the terminal exited or was killed, or the core
// does not know it; running for anything else, failures to ask included.
bool says_ended(const std::expected<json::Value, support::Error>& answer) {
  if (answer) {
    // A successful answer is judged by its reason alone; one with no reason, or a reason that is
    // not text, means the terminal still runs.
    const json::Value* reason = answer->find("reason");
    const std::string* text = reason ? reason->as_string() : nullptr;
    return text && (*text == "exited" || *text == "killed");
  }
  return says_unknown(answer);
}

bool says_unknown(const std::expected<json::Value, support::Error>& answer) {
  if (answer) return false;
  // Only an error reply from the core carries an RpcError. A time-out or a lost core has none, so
  // the chain of null checks below ends in false.
  const RpcError* rpc = answer.error().find<RpcError>();
  const json::Value* data = rpc ? rpc->value.find("data") : nullptr;
  const json::Value* kind = data ? data->find("kind") : nullptr;
  const std::string* text = kind ? kind->as_string() : nullptr;
  return text && *text == "not_found";
}


json::Value run_params(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                       json::Value labels, const std::optional<std::string>& on, std::optional<TerminalSize> size,
                       json::Value display) {
  json::Value args = json::Value::array();
  for (const std::string& arg : argv) args.push_back(arg);
  json::Value env = json::Value::object();
  for (const EnvVar& var : terminal_env) env.set(var.name, var.value);

  json::Value params = json::Value::object();
  params.set("argv", std::move(args));
  // An absent cwd, like an absent `on` below, is sent as an explicit null, whereas an absent size
  // leaves its member out altogether.
  params.set("cwd", cwd ? json::Value(*cwd) : json::Value());
  params.set("env", std::move(env));
  params.set("labels", std::move(labels));
  params.set("on", on ? json::Value(*on) : json::Value());
  params.set("keep", true);
  params.set("display", std::move(display));
  if (size) {
    json::Value dims = json::Value::object();
    dims.set("cols", static_cast<unsigned>(size->cols));
    dims.set("rows", static_cast<unsigned>(size->rows));
    params.set("size", std::move(dims));
  }
  return params;
}

std::expected<std::string, support::Error> run_address(std::expected<json::Value, support::Error> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  // The string is moved out only on the path that returns it, so the error below can still print
  // the whole reply.
  if (json::Value* address = reply->find("address"); address && address->is_string())
    return std::move(*address->as_string());
  return std::unexpected(support::Error("terminal.run returned no address: " + json::to_string(*reply)));
}

std::expected<std::string, support::Error> Core::run(const std::vector<std::string>& argv,
                                                     const std::optional<std::string>& cwd, json::Value labels,
                                                     const std::optional<std::string>& on,
                                                     std::optional<TerminalSize> size, json::Value display) const {
  // A failed call passes through run_address unchanged, so the caller sees call_timeout's own
  // error.
  return run_address(
      call_timeout("terminal.run", run_params(argv, cwd, std::move(labels), on, size, std::move(display)), call_timeout_ms));
}

std::expected<Attached, support::Error> Core::attach(std::string_view terminal, uint16_t cols, uint16_t rows,
                                                     json::Value display) const {
  json::Value params = json::Value::object();
  params.set("terminal", terminal);
  params.set("cols", static_cast<unsigned>(cols));
  params.set("rows", static_cast<unsigned>(rows));
  params.set("history", attach_history);
  params.set("display", std::move(display));
  // Asks for the emulator's own answers to travel apart from typed input (kind 6).
  json::Value features = json::Value::array();
  features.push_back("automatic_input");
  params.set("features", std::move(features));

  auto reply = call_timeout("terminal.attach", std::move(params), call_timeout_ms);
  if (!reply) return std::unexpected(std::move(reply.error()));
  const std::optional<uint32_t> channel = channel_in_reply(*reply);
  if (!channel) return std::unexpected(support::Error("attach returned no channel"));

  // Automatic input needs both sides: the core offers it for the connection and grants it for
  // this terminal.
  const json::Value* granted = reply->find("automatic_input");
  // Only a true in the reply grants it. Without the offer or the grant the attach still succeeds,
  // and the emulator's answers travel as ordinary input.
  const bool automatic = hello_offers(hello, "automatic_input") && granted && granted->as_bool() == true;

  Attached attached;
  // Registering the channel also records `automatic` with the routes, where automatic_input looks
  // it up for each send.
  attached.receiver = open_stream(*channel, automatic);
  attached.channel = *channel;
  // Moving the record out is fine at this point: the channel is already copied, and the replay
  // length read next is a separate member.
  if (json::Value* record = reply->find("terminal")) attached.terminal = std::move(*record);
  if (const json::Value* replay = reply->find("replay_bytes")) attached.replay_bytes = replay->as_u64().value_or(0);
  return attached;
}

void Core::detach(uint32_t channel) const {
  // The consumer's queue closes before the core is told, so output still on its way no longer
  // reaches a view that has gone. The Close frame has no payload and nothing waits for an answer.
  close_stream(channel);
  send(channel, channel_frame_kind(wire::Kind::Close), {});
}

void Core::automatic_input(uint32_t channel, std::string_view bytes) const {
  // Without this an empty answer would still go out as a frame with no payload, as it does in
  // input.
  if (bytes.empty()) return;
  const wire::Kind kind = routes_->automatic(channel) ? wire::Kind::AutomaticInput : wire::Kind::Data;
  send(channel, channel_frame_kind(kind), bytes);
}

void Core::input(uint32_t channel, std::string_view bytes) const {
  send(channel, channel_frame_kind(wire::Kind::Data), bytes);
}

void Core::acknowledge(uint32_t channel, uint32_t bytes) const {
  // Four bytes, low byte first: 70000 (hex 11170) becomes 70 11 01 00. The top byte needs no mask,
  // since the shift leaves just eight bits.
  const char count[4] = {static_cast<char>(bytes & 0xFF), static_cast<char>((bytes >> 8) & 0xFF),
                         static_cast<char>((bytes >> 16) & 0xFF), static_cast<char>(bytes >> 24)};
  send(channel, channel_frame_kind(wire::Kind::Acknowledgement), std::string_view(count, sizeof count));
}

void Core::resize(uint32_t channel, uint16_t cols, uint16_t rows) const {
  send(channel, channel_frame_kind(wire::Kind::Resize), channel_u16_pair(cols, rows));
}

void Core::focus(uint32_t channel, bool focused) const {
  // A local byte can back the payload because send copies it into a frame of its own before
  // returning.
  const char state = focused ? 1 : 0;
  send(channel, channel_frame_kind(wire::Kind::Focus), std::string_view(&state, 1));
}

void Core::facts(uint32_t channel, const json::Value& display) const {
  // The payload is the JSON text itself; the temporary string lives until send returns.
  send(channel, channel_frame_kind(wire::Kind::Facts), json::to_string(display));
}

bool Core::ended(std::string_view terminal) const {
  json::Value params = json::Value::object();
  params.set("terminal", terminal);
  // Blocks for the answer, so a caller that must stay responsive should not ask from its own
  // thread.
  return says_ended(call_timeout("terminal.get", std::move(params), call_timeout_ms));
}

std::vector<std::string> Core::ended_among(std::span<const std::string> candidates) const {
  std::vector<std::string> out;
  // Each question may use the full time limit: three candidates that get no answer take about 30
  // seconds, and none of them is listed. A candidate given twice is asked about twice.
  for (const std::string& terminal : candidates)
    if (ended(terminal)) out.push_back(terminal);
  return out;
}

std::expected<Subscription, support::Error> Core::subscribe() const {
  auto reply = call_timeout("events.subscribe", json::Value::object(), call_timeout_ms);
  if (!reply) return std::unexpected(std::move(reply.error()));
  const std::optional<uint32_t> channel = channel_in_reply(*reply);
  if (!channel) return std::unexpected(support::Error("subscription returned no channel"));
  Subscription subscription;
  subscription.channel = *channel;
  // The receiver is registered before any credit is granted below, so the events that credit lets
  // through find their consumer waiting.
  subscription.receiver = open_stream(*channel);
  subscription.reply = std::move(*reply);
  // The opening credit uses the same frame as later acknowledgements, although nothing has been
  // consumed yet: 1048576 bytes, sent as 00 00 10 00.
  acknowledge(*channel, event_credit);
  return subscription;
}

}  // namespace mirvo_app::mrc
