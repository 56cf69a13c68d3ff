/*
 * Runs the command line as a child process and drives server channels for the tests. A call
 * returns a channel number, a stream is opened on that number, and the reader sends back the size
 * of each piece of bytes it consumes as fresh credit. Viewer gathers terminal output into one
 * growing string, while EventReader cuts its bytes into JSON lines and queues them. Waits that
 * span several items work against one monotonic deadline, so a slow trickle of items cannot
 * stretch the time limit.
 */
#include "tests/core/core_env.h"

#include "src/mrc/rpc_error.h"
#include "support/channel.h"
#include "support/process.h"

namespace mirvo_core::test_support {

Ran mrc_cli(std::vector<std::string> args) {
  args.insert(args.begin(), MIRVO_CORE_BIN);
  support::process::Options options;
  options.out = support::process::Stdio::Pipe;
  options.err = support::process::Stdio::Pipe;
  auto ran = support::process::run(args, options);
  EXPECT_TRUE(ran);
  // EXPECT_TRUE records the failure but does not stop the test, so callers get a Ran with status
  // -1 and empty output.
  if (!ran) return {};
  // WEXITSTATUS means something only after a normal exit, hence the test of WIFEXITED first.
  return Ran{WIFEXITED(ran->exit.status) ? WEXITSTATUS(ran->exit.status) : -1, ran->out, ran->err};
}

std::string failure_kind(const std::expected<json::Value, support::Error>& result) {
  if (result) return "ok";
  const mrc::RpcError* rpc = result.error().find<mrc::RpcError>();
  // An error that did not come from the core gets a text of its own, so a comparison with an
  // expected kind fails and shows the cause.
  if (!rpc) return "no core error: " + result.error().detailed();
  return text_of(member(member(rpc->value, "data"), "kind"));
}

// `core` has been moved from by the time the stream is opened, so that step uses `core_`, which is
// declared, and so initialised, before `stream_`.
Viewer::Viewer(std::shared_ptr<mrc::Core> core, uint32_t channel)
    : core_(std::move(core)), channel_(channel), stream_(core_->open_stream(channel)) {}

bool Viewer::next(int64_t timeout_ms) {
  if (closed_ || ended_) return false;
  std::optional<mrc::Stream> item = stream_.recv_timeout(timeout_ms);
  if (!item) return false;
  if (auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item)) {
    output_ += bytes->data;
    acknowledge(static_cast<uint32_t>(bytes->data.size()));
  } else if (auto* end = std::get_if<mrc::Stream::Json>(&item->item)) {
    closed_ = end->value;
  } else {
    // The stream ended without a close value; `closed_` stays empty and read_to_close returns
    // null.
    ended_ = true;
  }
  // True also for the item that closes or ends the stream; the following call is the one that
  // returns false.
  return true;
}

// The predicate sees everything read so far, so text split over two items is still found. Output
// is never cleared: waiting twice for the same text succeeds at once the second time.
bool Viewer::read_until(const std::function<bool(const std::string&)>& predicate, int64_t timeout_ms) {
  const int64_t deadline = support::monotonic_ns() / 1'000'000 + timeout_ms;
  while (!predicate(output_)) {
    const int64_t left = deadline - support::monotonic_ns() / 1'000'000;
    if (left <= 0 || !next(left)) return predicate(output_);
  }
  return true;
}

json::Value Viewer::read_to_close(int64_t timeout_ms) {
  const int64_t deadline = support::monotonic_ns() / 1'000'000 + timeout_ms;
  while (!closed_) {
    const int64_t left = deadline - support::monotonic_ns() / 1'000'000;
    if (left <= 0 || !next(left)) break;
  }
  return closed_.value_or(json::Value());
}

void Viewer::acknowledge(uint32_t bytes) const {
  core_->send(channel_, 1, std::string_view(reinterpret_cast<const char*>(&bytes), 4));
}

void Viewer::resize(uint16_t cols, uint16_t rows) const {
  // Low byte first, columns before rows: 80 by 24 is sent as 50 00 18 00 in hex, and 300 columns
  // as 2C 01.
  const char size[4] = {static_cast<char>(cols & 0xFF), static_cast<char>(cols >> 8), static_cast<char>(rows & 0xFF),
                        static_cast<char>(rows >> 8)};
  core_->send(channel_, 3, std::string_view(size, 4));
}

Started run_attached(const std::shared_ptr<mrc::Core>& core, json::Value argv, json::Value extra) {
  json::Value params = std::move(extra);
  params.set("argv", std::move(argv));
  const json::Value started = call(*core, "terminal.run", std::move(params));
  Started out;
  out.address = text_of(member(started, "address"));
  json::Value attach = terminal_params(out.address);
  attach.set("cols", 80);
  attach.set("rows", 24);
  attach.set("history", 2000);
  const json::Value attached = call(*core, "terminal.attach", std::move(attach));
  // A reply without a usable number gives channel 0, so the viewer pointer is set even when the
  // attach failed; that failure is already recorded by `call`.
  out.viewer = std::make_unique<Viewer>(core, static_cast<uint32_t>(member(attached, "channel").as_u64().value_or(0)));
  return out;
}

EventReader::EventReader(std::shared_ptr<mrc::Core> core, uint32_t credit) : core_(std::move(core)) {
  // Subscribing comes first because its reply names the channel to open.
  reply_ = call(*core_, "events.subscribe", json::Value::object());
  channel_ = static_cast<uint32_t>(member(reply_, "channel").as_u64().value_or(0));
  stream_ = core_->open_stream(channel_);
  if (credit > 0) grant(credit);
}

void EventReader::grant(uint32_t bytes) const {
  core_->send(channel_, 1, std::string_view(reinterpret_cast<const char*>(&bytes), 4));
}

json::Value EventReader::next(int64_t timeout_ms) {
  const int64_t deadline = support::monotonic_ns() / 1'000'000 + timeout_ms;
  // Lines already queued are handed out without looking at the clock, even with a time limit of 0.
  while (lines_.empty()) {
    const int64_t left = deadline - support::monotonic_ns() / 1'000'000;
    if (left <= 0) return json::Value();
    std::optional<mrc::Stream> item = stream_.recv_timeout(left);
    if (!item) return json::Value();
    auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item);
    if (!bytes) return json::Value();
    // Credit counts bytes, not lines, so it is returned even when the piece completes no line.
    grant(static_cast<uint32_t>(bytes->data.size()));
    partial_ += bytes->data;
    // One piece may hold several lines or part of one: after `{"a":1}`, a newline and `{"b"`, the
    // first line is queued and `{"b"` waits for the rest.
    for (size_t feed; (feed = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(j(std::string_view(partial_).substr(0, feed)));
      partial_.erase(0, feed + 1);
    }
  }
  json::Value line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

json::Value EventReader::next_of(std::string_view type, int64_t timeout_ms) {
  const int64_t deadline = support::monotonic_ns() / 1'000'000 + timeout_ms;
  for (;;) {
    const int64_t left = deadline - support::monotonic_ns() / 1'000'000;
    // Clamped to 0 so that lines already queued are still examined after the deadline; once the
    // queue is empty, `next` returns null and the loop ends.
    json::Value line = next(std::max<int64_t>(left, 0));
    if (line.is_null()) return line;
    if (text_of(member(line, "method")) == "event" && text_of(member(member(line, "params"), "type")) == type)
      return line;
    seen.push_back(std::move(line));
  }
}

}  // namespace mirvo_core::test_support
