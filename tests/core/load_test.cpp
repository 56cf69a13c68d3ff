// The server under load, through one connection as the application has it: many busy terminals
// read at a steady rate lose nothing and cost no disconnect, and a view that stops reading holds
// nobody up for long. Bounded in count and time; loopback only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>

#include "core/terminal.h"
#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;
using Clock = std::chrono::steady_clock;

// What the program below writes once it is told to go: `seq 1 n` (the terminal passes it
// unchanged: the program turned output processing and echo off before saying "ready").
std::string expected_seq(int n, int from = 1) {
  std::string out;
  for (int i = from; i <= n; ++i) out += std::to_string(i) + "\n";
  return out;
}

// A program run by `sh -c`.
json::Value sh_program(const std::string& script) {
  json::Value argv = json::Value::array();
  for (const char* a : {"sh", "-c"}) argv.push_back(a);
  argv.push_back(script);
  json::Value params = json::Value::object();
  params.set("argv", std::move(argv));
  return params;
}

// A program that says "ready", waits for a line, then writes `seq 1 n` and ends.
json::Value seq_program(int n) { return sh_program("stty -opost -echo; echo ready; read x; seq 1 " + std::to_string(n)); }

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
    addresses.push_back(text_of(member(call(*core, "terminal.run", seq_program(lines)), "address")));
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
  // A view is left behind after a second without reading, not the three seconds of everyday use.
  env.set_server_env("MIRVO_CORE_STALL_MS", "1000");
  auto core = env.connect();
  ASSERT_TRUE(core);
  // Only a view whose window is used up holds its terminal, so only such a view can be left
  // behind. The stalled view takes a first part of the output alone; the nineteen readers attach
  // after it and are sent less than a window in all, so however long a reader pauses on a loaded
  // machine its window never runs out: the stalled view is the one that holds the terminal, the
  // readers are never mistaken for it.
  constexpr int first = 90'000;   // about 530 KB: the stalled view alone
  constexpr int lines = 200'000;  // the rest, about 760 KB: past the stalled view's window
  const std::string before = expected_seq(first);
  const std::string expected = expected_seq(lines, first + 1);
  // Both parts fit a window beside a replay; together they are well past one.
  constexpr size_t window = mirvo_core::Terminal::window;
  ASSERT_LT(std::max(before.size(), expected.size()), window - (128 << 10));
  ASSERT_GT(before.size() + expected.size(), window + (128 << 10));
  const json::Value program = sh_program("stty -opost -echo; echo ready; read x; seq 1 " + std::to_string(first) +
                                         "; read y; seq " + std::to_string(first + 1) + " " + std::to_string(lines) +
                                         "; exec sleep 100");
  const std::string address = text_of(member(call(*core, "terminal.run", program), "address"));
  ASSERT_TRUE(ready(*core, address));
  Tap stalled = attach_tap(core, address);
  core->send(stalled.channel, 0, "go\n");
  // Taken from the stream without a word to the core: to the core the view reads nothing.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (stalled.live.size() < before.size() && Clock::now() < deadline) {
    std::optional<mrc::Stream> item = stalled.stream.try_recv();
    auto* bytes = item ? std::get_if<mrc::Stream::Bytes>(&item->item) : nullptr;
    if (!bytes) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const size_t replay = std::min<uint64_t>(stalled.replay_left, bytes->data.size());
    stalled.replay_left -= replay;
    stalled.live.append(bytes->data, replay);
  }
  ASSERT_EQ(first_difference(stalled.live, before), "");
  std::vector<Tap> taps;
  for (int i = 0; i < 19; ++i) taps.push_back(attach_tap(core, address));
  core->send(taps.front().channel, 0, "go\n");

  // The readers get everything once the stall time has passed; the first of them is held back
  // until the others have it all (far longer than the stall time), and is not left behind for
  // it. The run takes as long as the machine needs; only a minute without a byte fails it (a
  // view that holds the others up for good stops every byte).
  Tap& held = taps.front();
  auto progressed = Clock::now();
  const auto stuck = [&progressed] { return Clock::now() > progressed + std::chrono::seconds(60); };
  const auto has_all = [&expected](const Tap& tap) { return tap.live.size() >= expected.size(); };
  bool all = false;
  while (!all && !stuck()) {
    all = true;
    for (Tap& tap : taps) {
      if (&tap == &held && !std::all_of(taps.begin() + 1, taps.end(), has_all)) {
        all = false;
        continue;
      }
      if (drain(*core, tap, size_t(1) << 20) > 0) progressed = Clock::now();
      all = all && has_all(tap);
    }
    if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(all) << "the stalled view held the others up; " << progress_of(taps, expected.size()) << "; the core: "
                   << json::to_string(call(*core, "server.status", json::Value::object()));
  for (size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(first_difference(taps[i].live, expected), "") << "view " << i;

  // Reading again, the stalled view gets what it was sent before, then the screen as it stands.
  progressed = Clock::now();
  while (stalled.live.find("\x1b" "c") == std::string::npos && !stuck()) {
    if (drain(*core, stalled, size_t(1) << 20) > 0) progressed = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const size_t reset = stalled.live.find("\x1b" "c");
  ASSERT_NE(reset, std::string::npos) << "no replay";
  const std::string whole = before + expected;
  EXPECT_TRUE(whole.starts_with(stalled.live.substr(0, reset))) << "what it got before is the start of the output";
  EXPECT_GT(reset, before.size()) << "it was sent all of the first part";
  EXPECT_LT(reset, whole.size());
  bool replayed = false;
  while (!replayed && !stuck()) {
    if (drain(*core, stalled, size_t(1) << 20) > 0) progressed = Clock::now();
    replayed = stalled.live.find(std::to_string(lines), reset) != std::string::npos;
    if (!replayed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(replayed) << "the replay shows the last line";
}

}  // namespace
