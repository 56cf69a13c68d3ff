// The real program, end to end: terminals started, watched, typed into and ended through the
// application's own client.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "core/emulator.h"
#include "src/mrc/check.h"
#include "terminal/screen/kitty/storage.h"
#include "terminal/screen/terminal.h"
#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;

TEST(CoreTerminals, TheHelloOffersWhatTheApplicationNeeds) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  EXPECT_EQ(mrc::check(core->hello), std::nullopt);
  EXPECT_EQ(member(core->hello, "features"), j(R"(["automatic_input"])"));
  auto unknown = core->call_timeout("terminal.teleport", json::Value::object(), 10'000);
  EXPECT_EQ(failure_kind(unknown), "unknown_method");
  EXPECT_EQ(unknown.error().detailed(), "terminal.teleport: unknown method `terminal.teleport` (the hello reply lists the methods)");
  EXPECT_EQ(failure_kind(core->call_timeout("terminal.get", j(R"({"terminal":7})"), 10'000)), "invalid_params");
  EXPECT_EQ(failure_kind(core->call_timeout("terminal.get", j(R"({"terminal":"t0"})"), 10'000)), "not_found");
}

TEST(CoreTerminals, AProgramRunsToItsEndAndStaysReadable) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  Started t = run_attached(core, j(R"(["sh","-c","read x; echo hi; exit 3"])"));
  t.viewer->type("\n");
  const json::Value end = t.viewer->read_to_close();
  EXPECT_NE(t.viewer->output().find("hi\r\n"), std::string::npos) << t.viewer->output();
  EXPECT_EQ(text_of(member(end, "reason")), "exited");
  EXPECT_EQ(member(end, "exit_code"), json::Value(3));
  EXPECT_TRUE(member(end, "signal").is_null());

  const json::Value record = call(*core, "terminal.get", terminal_params(t.address));
  EXPECT_EQ(text_of(member(record, "state")), "finished");
  EXPECT_EQ(member(record, "exit_code"), json::Value(3));
  EXPECT_TRUE(member(record, "pid").is_null());
  json::Value read = terminal_params(t.address);
  read.set("lines", 5);
  // The Enter typed shows as an empty line above the output.
  EXPECT_EQ(text_of(member(call(*core, "terminal.read", read), "text")), "\nhi");
  // It stays listed; attaching to it says it finished.
  const json::Value list = call(*core, "terminal.list", json::Value::object());
  ASSERT_EQ(member(list, "terminals").size(), 1u);
  auto again = core->call_timeout("terminal.attach", terminal_params(t.address), 10'000);
  EXPECT_EQ(failure_kind(again), "finished");
}

TEST(CoreTerminals, KillingEndsTheProgramAndWhatIgnoresHangingUp) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  for (const char* argv : {R"(["sleep","100"])", R"(["sh","-c","trap '' HUP; echo ready; while :; do sleep 1; done"])"}) {
    Started t = run_attached(core, j(argv));
    if (std::string_view(argv).find("ready") != std::string_view::npos) {
      ASSERT_TRUE(t.viewer->read_until_contains("ready"));
    }
    call(*core, "terminal.kill", terminal_params(t.address));
    const json::Value end = t.viewer->read_to_close();
    EXPECT_EQ(text_of(member(end, "reason")), "killed") << argv;
    EXPECT_EQ(text_of(member(call(*core, "terminal.get", terminal_params(t.address)), "reason")), "killed");
  }
}

TEST(CoreTerminals, AKeptTerminalOutlivesItsBridgeAndIsShownAgain) {
  CoreEnv env;
  std::string address;
  {
    auto first = env.connect();
    ASSERT_TRUE(first);
    Started t = run_attached(first, j(R"(["cat"])"), j(R"({"keep":true,"labels":{"mirvo.space":"s1"}})"));
    address = t.address;
    t.viewer->type("before\n");
    ASSERT_TRUE(t.viewer->read_until_contains("before\r\nbefore\r\n")) << t.viewer->output();
    // Releasing the connection kills its `connect` child, as the application does.
  }
  auto second = env.connect();
  ASSERT_TRUE(second);
  const json::Value record = call(*second, "terminal.get", terminal_params(address));
  EXPECT_EQ(text_of(member(record, "state")), "live");
  EXPECT_EQ(member(record, "keep"), json::Value(true));
  EXPECT_EQ(member(record, "labels"), j(R"({"mirvo.space":"s1"})"));
  json::Value attach = terminal_params(address);
  attach.set("history", 2000);
  const json::Value attached = call(*second, "terminal.attach", attach);
  Viewer viewer(second, static_cast<uint32_t>(member(attached, "channel").as_u64().value_or(0)));
  // The screen as it stood comes first, after a full reset.
  ASSERT_TRUE(viewer.read_until_contains("before\r\nbefore\r\n")) << viewer.output();
  EXPECT_TRUE(viewer.output().starts_with("\x1b" "c")) << viewer.output();
  viewer.type("after\n");
  EXPECT_TRUE(viewer.read_until_contains("after\r\nafter\r\n"));
}

TEST(CoreTerminals, ALateViewSeesAFullScreenProgramAsItStands) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  Started t = run_attached(
      core, j(R"(["sh","-c","echo shell; printf '\\033[?1049h\\033[?1004h\\033[5;5H\\033[32mfull\\033[0m'; read x"])"));
  ASSERT_TRUE(t.viewer->read_until_contains("full")) << t.viewer->output();
  auto other = env.connect();
  ASSERT_TRUE(other);
  const json::Value attached = call(*other, "terminal.attach", terminal_params(t.address));
  Viewer late(other, static_cast<uint32_t>(member(attached, "channel").as_u64().value_or(0)));
  ASSERT_TRUE(late.read_until_contains("full")) << late.output();
  auto shown = mirvo_core::Emulator::make(80, 24);
  mirvo_core::FeedResult fed;
  shown->feed(late.output(), fed);
  EXPECT_EQ(shown->model().screens.active_key, terminal::ScreenSet::Key::alternate);
  EXPECT_EQ(shown->model().screen().cursor.x, 8);
  EXPECT_EQ(shown->model().screen().cursor.y, 4);
  EXPECT_TRUE(shown->focus_reporting());
  EXPECT_EQ(shown->text(1), "    full");
  shown->feed("\x1b[?1049l", fed);
  EXPECT_EQ(shown->text(1), "shell");
}

TEST(CoreTerminals, ASlowViewerHoldsTheProgramBackWithinTheWindowAndLosesNothing) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  constexpr uint64_t total = 100'000'000;
  constexpr int64_t window = int64_t(1) << 20;
  Started t = run_attached(core, j(R"(["sh","-c","read x; head -c 100000000 /dev/zero | tr '\\0' x"])"));
  // The replay of the still empty screen comes first, in one frame.
  std::optional<mrc::Stream> replay = t.viewer->take(30'000);
  ASSERT_TRUE(replay && std::holds_alternative<mrc::Stream::Bytes>(replay->item));
  const std::string& shown = std::get<mrc::Stream::Bytes>(replay->item).data;
  EXPECT_TRUE(shown.starts_with("\x1b" "c")) << shown;
  EXPECT_EQ(shown.find('x'), std::string::npos) << shown;
  t.viewer->type("\n");
  // The viewer lets the whole window fill before it acknowledges anything.
  uint64_t xs = 0;
  int64_t outstanding = static_cast<int64_t>(shown.size());
  std::string other;
  json::Value end;
  while (end.is_null()) {
    std::optional<mrc::Stream> item = t.viewer->take(30'000);
    ASSERT_TRUE(item) << "stalled with " << xs << " bytes";
    if (auto* end_value = std::get_if<mrc::Stream::Json>(&item->item)) {
      end = end_value->value;
      break;
    }
    const auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item);
    ASSERT_TRUE(bytes) << "lost the core";
    const uint64_t n = static_cast<uint64_t>(std::count(bytes->data.begin(), bytes->data.end(), 'x'));
    xs += n;
    if (n != bytes->data.size()) other += bytes->data;
    outstanding += static_cast<int64_t>(bytes->data.size());
    ASSERT_LE(outstanding, window);
    if (outstanding == window) {
      // Held back: nothing more comes until the viewer catches up. The core answers a call on
      // this connection after all it sent before, and one reader routes both in order.
      call(*core, "terminal.list", json::Value::object());
      ASSERT_FALSE(t.viewer->take(0)) << "sent beyond the window";
      t.viewer->acknowledge(static_cast<uint32_t>(outstanding));
      outstanding = 0;
    }
  }
  EXPECT_EQ(xs, total);
  EXPECT_EQ(other.find_first_not_of("\r\n"), std::string::npos) << other.substr(0, 200);
  EXPECT_EQ(text_of(member(end, "reason")), "exited");
  EXPECT_EQ(member(end, "exit_code"), json::Value(0));
}

// A late view of a terminal that shows a picture of megabytes gets it with the replay, and the
// replay keeps to the view's window as live output does: nothing past it comes before the view
// acknowledges, so a client is never sent more than it has room for before it takes the channel.
TEST(CoreTerminals, APictureReplayKeepsToTheWindowOfItsView) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  constexpr int64_t window = int64_t(1) << 20;
  // 640 x 640 rgb: 1.2 MB of pixels, 1.6 MB of base64, in chunks of 4096 characters.
  const std::string pixels(size_t(640) * 640 * 3 / 3 * 4, 'B');
  std::string commands;
  for (size_t i = 0; i < pixels.size(); i += 4096) {
    commands += i == 0 ? "\x1b_Ga=T,q=2,f=24,s=640,v=640,i=5," : "\x1b_G";
    commands += i + 4096 >= pixels.size() ? "m=0;" : "m=1;";
    commands += pixels.substr(i, 4096) + "\x1b\\";
  }
  const std::string file = env.at("run") + "/picture";
  std::ofstream(file, std::ios::binary) << commands << "shown\r\n";
  json::Value extra = json::Value::object();
  extra.set("display", j(R"({"cell":[10,20]})"));
  Started t = run_attached(core, j(R"(["sh","-c","cat \"$0\"; read x", ")" + file + R"("])"), extra);
  ASSERT_TRUE(t.viewer->read_until_contains("shown", 30'000));

  auto other = env.connect();
  ASSERT_TRUE(other);
  json::Value params = terminal_params(t.address);
  params.set("display", j(R"({"cell":[10,20]})"));
  const json::Value attached = call(*other, "terminal.attach", params);
  Viewer late(other, static_cast<uint32_t>(member(attached, "channel").as_u64().value_or(0)));
  std::string replay;
  int64_t outstanding = 0;
  while (replay.find("shown") == std::string::npos) {
    std::optional<mrc::Stream> item = late.take(30'000);
    ASSERT_TRUE(item) << "stalled with " << replay.size() << " bytes";
    const auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item);
    ASSERT_TRUE(bytes);
    replay += bytes->data;
    outstanding += static_cast<int64_t>(bytes->data.size());
    ASSERT_LE(outstanding, window);
    if (outstanding == window) {
      // The core answers a call after all it sent before on this connection.
      call(*other, "terminal.list", json::Value::object());
      ASSERT_FALSE(late.take(0)) << "sent beyond the window";
      late.acknowledge(static_cast<uint32_t>(outstanding));
      outstanding = 0;
    }
  }
  EXPECT_GT(replay.size(), size_t(window));
  auto shown = mirvo_core::Emulator::make(80, 24, {10, 20});
  mirvo_core::FeedResult fed;
  shown->feed(replay, fed);
  const terminal::kitty::Image* image = shown->model().screen().image_storage.image(5);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 640u);
  EXPECT_EQ(shown->model().screen().image_storage.placements.size(), 1u);
}

}  // namespace

