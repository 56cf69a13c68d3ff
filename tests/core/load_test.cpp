// The server under load, through one connection as the application has it: many busy terminals
// read at a steady rate lose nothing and cost no disconnect, and a view that stops reading holds
// nobody up for long. Bounded in count and time; loopback only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>

#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;
using Clock = std::chrono::steady_clock;

// What the program below writes once it is told to go: `seq 1 n` (the terminal passes it
// unchanged: the program turned output processing and echo off before saying "ready").
std::string expected_seq(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += std::to_string(i) + "\n";
  return out;
}

// A program that says "ready", waits for a line, then writes `seq 1 n` and stays (or ends).
json::Value seq_program(int n, bool stay) {
  json::Value argv = json::Value::array();
  for (const char* a : {"sh", "-c"}) argv.push_back(a);
  argv.push_back("stty -opost -echo; echo ready; read x; seq 1 " + std::to_string(n) + (stay ? "; exec sleep 100" : ""));
  json::Value params = json::Value::object();
  params.set("argv", std::move(argv));
  return params;
}

// One view of a terminal: its stream, what came after the replay, and whether it closed.
struct Tap {
  uint32_t channel = 0;
  uint64_t replay_left = 0;
  support::Receiver<mrc::Stream> stream;
  std::string live;
  std::string replayed;
  std::optional<json::Value> closed;
  bool lost = false;
};

Tap attach_tap(const std::shared_ptr<mrc::Core>& core, const std::string& address) {
  json::Value params = terminal_params(address);
  params.set("cols", 80);
  params.set("rows", 24);
  const json::Value reply = call(*core, "terminal.attach", std::move(params));
  Tap tap;
  tap.channel = static_cast<uint32_t>(member(reply, "channel").as_u64().value_or(0));
  tap.replay_left = member(reply, "replay_bytes").as_u64().value_or(0);
  tap.stream = core->open_stream(tap.channel);
  return tap;
}

// Where two outputs first differ (their length when one is the start of the other): a short
// message in place of a diff of megabytes.
std::string first_difference(const std::string& got, const std::string& want) {
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (g == got.end() && w == want.end()) return "";
  const size_t at = static_cast<size_t>(g - got.begin());
  return "differs at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (want " +
         std::to_string(want.size()) + "): got " + testing::PrintToString(got.substr(at, 40)) + ", want " +
         testing::PrintToString(want.substr(at, 40));
}

// Takes what waits on the tap, up to `budget` bytes, acknowledging it; the bytes taken.
size_t drain(mrc::Core& core, Tap& tap, size_t budget) {
  size_t taken = 0;
  while (taken < budget && !tap.closed && !tap.lost) {
    std::optional<mrc::Stream> item = tap.stream.try_recv();
    if (!item) break;
    if (auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item)) {
      const size_t replay = std::min<uint64_t>(tap.replay_left, bytes->data.size());
      tap.replayed.append(bytes->data, 0, replay);
      tap.live.append(bytes->data, replay);
      tap.replay_left -= replay;
      taken += bytes->data.size();
      const auto n = static_cast<uint32_t>(bytes->data.size());
      core.send(tap.channel, 1, std::string_view(reinterpret_cast<const char*>(&n), 4));
    } else if (auto* end = std::get_if<mrc::Stream::Json>(&item->item)) {
      tap.closed = end->value;
    } else {
      tap.lost = true;
    }
  }
  return taken;
}

// How far the views got, for a run that stopped: which of them had output at all and which had
// all of it, so a stop before the first byte tells apart from one near the end.
std::string progress_of(std::span<const Tap> taps, size_t want) {
  size_t started = 0, complete = 0, closed = 0;
  uint64_t bytes = 0;
  for (const Tap& tap : taps) {
    started += !tap.live.empty();
    complete += tap.live.size() >= want;
    closed += tap.closed.has_value();
    bytes += tap.live.size();
  }
  return std::to_string(started) + " of " + std::to_string(taps.size()) + " views had output, " +
         std::to_string(complete) + " all of it, " + std::to_string(closed) + " closed, " + std::to_string(bytes) +
         " bytes in all";
}

// The terminal says "ready": its program reads what is sent from now on.
bool ready(mrc::Core& core, const std::string& address) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (; Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (text_of(member(call(core, "terminal.read", terminal_params(address)), "text")).find("ready") != std::string::npos)
      return true;
  return false;
}

TEST(CoreLoad, TwoHundredBusyTerminalsOnOneSteadilyReadConnectionLoseNothing) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  constexpr int terminals = 200;
  constexpr int lines = 60'000;  // about 390 KB each, 78 MB in all: past what the old bound let wait
  const std::string expected = expected_seq(lines);
  std::vector<Tap> taps;
  std::vector<std::string> addresses;
  for (int i = 0; i < terminals; ++i)
    addresses.push_back(text_of(member(call(*core, "terminal.run", seq_program(lines, false)), "address")));
  for (const std::string& address : addresses) {
    ASSERT_TRUE(ready(*core, address));
    taps.push_back(attach_tap(core, address));
  }
  for (const Tap& tap : taps) core->send(tap.channel, 0, "go\n");

  // A reader of about 16 MB/s: slower than the programs write, so the connection's queue fills.
  // The run takes as long as the machine needs for the work; only a minute without a byte fails it.
  constexpr size_t per_round = 16 << 10;
  auto progressed = Clock::now();
  size_t open = taps.size();
  while (open > 0 && Clock::now() < progressed + std::chrono::seconds(60)) {
    size_t taken = 0;
    const size_t was_open = open;
    open = 0;
    for (Tap& tap : taps) {
      taken += drain(*core, tap, per_round / 16);
      open += !tap.closed && !tap.lost;
    }
    if (taken > 0 || open < was_open) progressed = Clock::now();
    if (taken < per_round) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(open, 0u) << "the output stopped coming before every terminal came to its end; "
                       << progress_of(taps, expected.size()) << "; the core: "
                       << json::to_string(call(*core, "server.status", json::Value::object()));
  for (const Tap& tap : taps) {
    EXPECT_FALSE(tap.lost);
    EXPECT_EQ(text_of(member(*tap.closed, "reason")), "exited");
    EXPECT_EQ(first_difference(tap.live, expected), "");
  }
  // The connection is still the same one.
  EXPECT_EQ(member(call(*core, "server.status", json::Value::object()), "clients"), json::Value(1));
}

TEST(CoreLoad, AStalledViewAmongTwentyIsLeftBehindAndReplayedWhenItReadsAgain) {
  CoreEnv env;
  // A view is left behind after a second without reading, not the three seconds of everyday use:
  // still far longer than the readers below ever pause.
  env.set_server_env("MIRVO_CORE_STALL_MS", "1000");
  auto core = env.connect();
  ASSERT_TRUE(core);
  constexpr int lines = 400'000;  // about 2.7 MB: more than a view may hold unacknowledged
  const std::string expected = expected_seq(lines);
  const std::string address = text_of(member(call(*core, "terminal.run", seq_program(lines, true)), "address"));
  ASSERT_TRUE(ready(*core, address));
  std::vector<Tap> taps;
  for (int i = 0; i < 20; ++i) taps.push_back(attach_tap(core, address));
  Tap& stalled = taps.back();
  core->send(taps.front().channel, 0, "go\n");

  // The other nineteen get everything once the stall time has passed. The run takes as long as
  // the machine needs; only a minute without a byte fails it (a view that holds the others up
  // for good stops every byte).
  auto progressed = Clock::now();
  const auto stuck = [&progressed] { return Clock::now() > progressed + std::chrono::seconds(60); };
  bool all = false;
  while (!all && !stuck()) {
    all = true;
    for (size_t i = 0; i + 1 < taps.size(); ++i) {
      if (drain(*core, taps[i], size_t(1) << 20) > 0) progressed = Clock::now();
      all = all && taps[i].live.size() >= expected.size();
    }
    if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(all) << "the stalled view held the others up; "
                    << progress_of(std::span<const Tap>(taps).first(taps.size() - 1), expected.size()) << "; the core: "
                    << json::to_string(call(*core, "server.status", json::Value::object()));
  for (size_t i = 0; i + 1 < taps.size(); ++i) EXPECT_EQ(first_difference(taps[i].live, expected), "") << "view " << i;

  // Reading again, the stalled view gets what it was sent before, then the screen as it stands.
  progressed = Clock::now();
  while (stalled.live.find("\x1b" "c") == std::string::npos && !stuck()) {
    if (drain(*core, stalled, size_t(1) << 20) > 0) progressed = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const size_t reset = stalled.live.find("\x1b" "c");
  ASSERT_NE(reset, std::string::npos) << "no replay";
  EXPECT_TRUE(expected.starts_with(stalled.live.substr(0, reset))) << "what it got before is the start of the output";
  EXPECT_LT(reset, expected.size());
  bool replayed = false;
  while (!replayed && !stuck()) {
    if (drain(*core, stalled, size_t(1) << 20) > 0) progressed = Clock::now();
    replayed = stalled.live.find(std::to_string(lines), reset) != std::string::npos;
    if (!replayed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(replayed) << "the replay shows the last line";
}

}  // namespace
