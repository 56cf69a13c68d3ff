// The core client's terminal and event flows against the real core program: a shell started in
// the core, typed into, resized, detached and attached again, and the event stream that reports
// it. Each test gets its own runtime and state folders, so it talks to a core server of its own,
// which is ended with everything it started when the test is over.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/control/client.h"
#include "src/mrc/core.h"
#include "src/mrc/events.h"
#include "src/mirror_sync/mirror_sync.h"
#include "support/channel.h"
#include "tests/app/cli/app_process.h"
#include "tests/app/mirror/deepest.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;

constexpr int64_t real_core_wait_ms = 20'000;

class RealCoreTest : public mirvo_test::PrivateCoreTest {
 protected:
  void TearDown() override {
    if (core_)
      for (const std::string& address : started_) {
        json::Value params = json::Value::object();
        params.set("terminal", address);
        (void)core_->call_timeout("terminal.kill", std::move(params), 5000);
      }
    PrivateCoreTest::TearDown();
  }

  // Starts a terminal of 80 x 24 and remembers it for the end of the test.
  std::string run(const std::vector<std::string>& argv, json::Value labels = json::Value::object()) {
    auto address = core_->run(argv, temp_.path().string(), std::move(labels), std::nullopt,
                              mrc::TerminalSize{80, 24}, json::Value::object());
    EXPECT_TRUE(address) << address.error().detailed();
    if (!address) return {};
    started_.push_back(*address);
    return *address;
  }

  // Reads the stream, acknowledging every chunk as a view does, until `done` holds for the
  // output so far, the channel closes, or the wait runs out. The output so far is returned;
  // `closing` receives the close value when the core closed the channel.
  std::string read_until(mrc::Attached& attached, const std::function<bool(const std::string&)>& done,
                         json::Value* closing = nullptr) {
    std::string output;
    const int64_t deadline = support::monotonic_ns() + real_core_wait_ms * 1'000'000;
    while (!done(output)) {
      const int64_t left_ms = (deadline - support::monotonic_ns()) / 1'000'000;
      if (left_ms <= 0) break;
      std::optional<mrc::Stream> item = attached.receiver.recv_timeout(left_ms);
      if (!item) break;
      if (auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item)) {
        output += bytes->data;
        core_->acknowledge(attached.channel, static_cast<uint32_t>(bytes->data.size()));
      } else {
        if (auto* close = std::get_if<mrc::Stream::Json>(&item->item); close && closing) *closing = close->value;
        break;
      }
    }
    return output;
  }

  // Attaches a view of 80 x 24; nothing when the core refuses.
  std::optional<mrc::Attached> attach(const std::string& address) {
    if (address.empty()) return std::nullopt;
    auto attached = core_->attach(address, 80, 24, json::Value::object());
    EXPECT_TRUE(attached) << attached.error().detailed();
    if (!attached) return std::nullopt;
    return std::move(*attached);
  }

  // Reads until an interactive shell has printed its prompt. Typed before it, input is echoed
  // ahead of the prompt and the prompt lands between the command line and its answer.
  bool wait_for_prompt(mrc::Attached& attached) {
    const auto at_prompt = [](const std::string& s) { return s.ends_with("# ") || s.ends_with("$ "); };
    const std::string output = read_until(attached, at_prompt);
    EXPECT_TRUE(at_prompt(output)) << "no shell prompt in: " << output;
    return at_prompt(output);
  }

  // Reads until `text` has come and says so when it does not.
  bool expect_output(mrc::Attached& attached, const std::string& text) {
    const std::string output =
        read_until(attached, [&](const std::string& so_far) { return so_far.find(text) != std::string::npos; });
    const bool found = output.find(text) != std::string::npos;
    EXPECT_TRUE(found) << "waiting for " << text << " in: " << output;
    return found;
  }

  std::vector<std::string> started_;
};

TEST_F(RealCoreTest, TypedInputRunsInTheTerminalAndItsOutputComesBack) {
  const std::string address = run({"/bin/sh"});
  auto attached = attach(address);
  ASSERT_TRUE(attached);
  ASSERT_TRUE(wait_for_prompt(*attached));
  core_->input(attached->channel, "echo hi\n");
  // The terminal echoes the command line, then the shell prints the answer on a line of its own.
  expect_output(*attached, "\nhi\r\n");
  EXPECT_FALSE(core_->ended(address));
}

TEST_F(RealCoreTest, TheTerminalGetsTheFixedEnvironment) {
  auto attached = attach(run({"/bin/sh", "-c", R"(echo "<$TERM|$COLORTERM|$TERM_PROGRAM>"; read line)"}));
  ASSERT_TRUE(attached);
  expect_output(*attached, "<xterm-256color|truecolor|mirvo>");
}

TEST_F(RealCoreTest, AResizeReachesTheProgram) {
  auto attached = attach(run({"/bin/sh"}));
  ASSERT_TRUE(attached);
  core_->resize(attached->channel, 100, 30);
  ASSERT_TRUE(wait_for_prompt(*attached));
  core_->input(attached->channel, "stty size\n");
  expect_output(*attached, "\n30 100");
}

TEST_F(RealCoreTest, ADetachedTerminalKeepsRunningAndIsReplayedOnTheNextAttach) {
  const std::string address = run({"/bin/sh"});
  auto first = attach(address);
  ASSERT_TRUE(first);
  ASSERT_TRUE(wait_for_prompt(*first));
  core_->input(first->channel, "echo hi\n");
  ASSERT_TRUE(expect_output(*first, "\nhi\r\n"));
  core_->detach(first->channel);
  // What was queued before the detach may still be read; then the stream has closed.
  for (int left = 1000; left > 0 && first->receiver.try_recv(); --left) {
  }
  EXPECT_TRUE(first->receiver.closed());
  EXPECT_FALSE(core_->ended(address));

  // The new view first sees the screen as it stands, then the terminal goes on.
  auto second = attach(address);
  ASSERT_TRUE(second);
  expect_output(*second, "echo hi");
  core_->input(second->channel, "echo again\n");
  expect_output(*second, "\nagain\r\n");

  // Killed, the channel closes with its reason and the terminal counts as ended.
  json::Value params = json::Value::object();
  params.set("terminal", address);
  ASSERT_TRUE(core_->call_timeout("terminal.kill", std::move(params), mrc::call_timeout_ms));
  json::Value closing;
  read_until(*second, [](const std::string&) { return false; }, &closing);
  const json::Value* reason = closing.find("reason");
  ASSERT_TRUE(reason && reason->is_string()) << json::to_string(closing);
  EXPECT_EQ(*reason->as_string(), "killed");
  EXPECT_TRUE(core_->ended(address));
}

TEST_F(RealCoreTest, EventsReportCreatedLabelledAndFinishedTerminals) {
  auto subscription = core_->subscribe();
  ASSERT_TRUE(subscription) << subscription.error().detailed();
  mrc::EventLines events(subscription->reply);

  // Applies the stream until `done` holds for the bookkeeping or the wait runs out.
  const auto follow = [&](const std::function<bool()>& done) {
    const int64_t deadline = support::monotonic_ns() + real_core_wait_ms * 1'000'000;
    while (!done()) {
      const int64_t left_ms = (deadline - support::monotonic_ns()) / 1'000'000;
      if (left_ms <= 0) return false;
      std::optional<mrc::Stream> item = subscription->receiver.recv_timeout(left_ms);
      if (!item) return false;
      const auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item);
      if (!bytes) return false;
      events.push(bytes->data);
      core_->acknowledge(subscription->channel, static_cast<uint32_t>(bytes->data.size()));
    }
    return true;
  };
  const auto record = [&](const std::string& address) -> const json::Value* {
    for (const json::Value& r : events.terminals())
      if (const json::Value* a = r.find("address"); a && a->as_string() && *a->as_string() == address) return &r;
    return nullptr;
  };
  const auto member_text = [&](const std::string& address, std::string_view name) -> std::string {
    const json::Value* r = record(address);
    const json::Value* m = r ? r->find(name) : nullptr;
    return m && m->is_string() ? *m->as_string() : std::string();
  };

  const std::string address = run({"/bin/sh", "-c", "read line; exit 3"}, *json::parse(R"({"mirvo.space":"s9"})"));
  ASSERT_FALSE(address.empty());
  ASSERT_TRUE(follow([&] { return record(address) != nullptr; })) << "no record for " << address;
  EXPECT_EQ(member_text(address, "state"), "live");
  const json::Value live = events.live();
  EXPECT_NE(json::to_string(live).find(address), std::string::npos);

  json::Value params = json::Value::object();
  params.set("terminal", address);
  params.set("labels", *json::parse(R"({"mirvo.seen":"7"})"));
  ASSERT_TRUE(core_->call_timeout("terminal.label", std::move(params), mrc::call_timeout_ms));
  ASSERT_TRUE(follow([&] { return events.seen().contains(address); })) << "no labels event for " << address;
  EXPECT_EQ(events.seen().at(address), 7u);
  const json::Value* labels = record(address) ? record(address)->find("labels") : nullptr;
  ASSERT_TRUE(labels);
  EXPECT_EQ(json::to_string(*labels->find("mirvo.space")), R"("s9")");
  EXPECT_EQ(json::to_string(*labels->find("mirvo.seen")), R"("7")");

  auto attached = attach(address);
  ASSERT_TRUE(attached);
  core_->input(attached->channel, "done\n");
  ASSERT_TRUE(follow([&] { return member_text(address, "state") == "finished"; })) << "no finished event";
  EXPECT_EQ(member_text(address, "reason"), "exited");
  EXPECT_EQ(json::to_string(*record(address)->find("exit_code")), "3");
  EXPECT_EQ(json::to_string(events.live()).find(address), std::string::npos);
  EXPECT_TRUE(core_->ended(address));
}

// The deepest tree the window can make, with the deepest props, is stored by the real core and
// read back unchanged; the next write is based on the version it answered.
TEST_F(RealCoreTest, TheDeepestSharedDocumentIsStoredAndReadBack) {
  namespace mirror = mirvo_app::mirror;
  namespace mirror_sync = mirvo_app::mirror_sync;
  mirvo_test::Deepest deep;
  const mirror::Document document = mirror::Document::build(deep.model, std::nullopt);
  mirror_sync::Finished saved = mirror_sync::round_timeout(*core_, {"", document, 0}, real_core_wait_ms);
  ASSERT_EQ(saved.outcome.kind, mirror_sync::Outcome::Kind::Saved) << saved.outcome.message;
  mirror_sync::Finished loaded = mirror_sync::round_timeout(*core_, {"", std::nullopt, 0}, real_core_wait_ms);
  ASSERT_EQ(loaded.outcome.kind, mirror_sync::Outcome::Kind::Loaded) << loaded.outcome.message;
  EXPECT_EQ(loaded.outcome.document, document);
  EXPECT_EQ(loaded.outcome.version, saved.outcome.version);
  mirror_sync::Finished again = mirror_sync::round_timeout(*core_, {"", mirror::Document{}, saved.outcome.version},
                                                          real_core_wait_ms);
  EXPECT_EQ(again.outcome.kind, mirror_sync::Outcome::Kind::Saved) << again.outcome.message;
}

}  // namespace
