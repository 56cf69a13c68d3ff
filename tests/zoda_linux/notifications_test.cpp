// System notifications against a fake notification server on a private session bus.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/log_lines.h"
#include "tests/zoda_linux/fake_notification_server.h"
#include "tests/zoda_linux/session_bus_fixture.h"
#include "zoda_linux/services/services.h"

namespace {

using zoda::SharedString;
using zoda::SystemNotification;
using zoda::SystemNotificationResponse;
using zoda_linux_test::EnvScope;
using zoda_linux_test::FakeNotificationServer;

SystemNotification notification_with(std::string id, std::vector<std::pair<std::string, std::string>> actions) {
  SystemNotification n{SharedString(id), "Build finished", "All 12 targets are up to date", {}};
  for (auto& [action, title] : actions) n.actions.push_back({SharedString(action), SharedString(title)});
  return n;
}

class Notifications : public zoda_linux_test::SessionBusSuite {
 protected:
  void SetUp() override {
    SessionBusSuite::SetUp();
    server_ = std::make_unique<FakeNotificationServer>();
    ASSERT_TRUE(server_->start(address()));
  }
  void TearDown() override {
    SessionBusSuite::TearDown();
    server_.reset();
  }

  // Shows it and waits until the server has it; answers the server's id.
  uint32_t show(SystemNotification notification) {
    size_t before = server_->notifies().size();
    EXPECT_TRUE(platform().show_system_notification(std::move(notification)).has_value());
    EXPECT_TRUE(run_until([&] {
      return server_->notifies().size() > before && platform().desktop_services().notifications.settled();
    }));
    std::vector<FakeNotificationServer::Notify> all = server_->notifies();
    return all.empty() ? 0 : all.back().id;
  }

  // A barrier for checks that something did not happen: the server answers a notification shown
  // now after all it sent before, and the platform handles what it hears in order; the responses
  // that made then reach the callback.
  void barrier() {
    show(notification_with("barrier", {}));
    zoda_linux_test::run_loop_turn(platform().dispatcher().main_loop());
  }

  std::unique_ptr<FakeNotificationServer> server_;
};

TEST_F(Notifications, ActionsGoInOrderFollowedByTheDefaultActionAndEqualListsAreSentWhole) {
  auto actions = std::vector<std::pair<std::string, std::string>>{{"retry", "Retry"}, {"open", "Open log"}};
  show(notification_with("build-1", actions));
  show(notification_with("build-2", actions));
  show(notification_with("plain", {}));

  std::vector<FakeNotificationServer::Notify> sent = server_->notifies();
  ASSERT_EQ(sent.size(), 3u);
  std::vector<std::string> expected = {"retry", "Retry", "open", "Open log", "default", ""};
  EXPECT_EQ(sent[0].actions, expected);
  EXPECT_EQ(sent[1].actions, expected);
  EXPECT_EQ(sent[2].actions, (std::vector<std::string>{"default", ""}));
  EXPECT_EQ(sent[0].summary, "Build finished");
  EXPECT_EQ(sent[0].body, "All 12 targets are up to date");
  EXPECT_EQ(sent[0].replaces, 0u);
  EXPECT_NE(sent[0].id, sent[1].id);
}

TEST_F(Notifications, BodyClickAnswersNoActionAndAButtonItsIdAndOtherAppsSignalsAreIgnored) {
  std::vector<SystemNotificationResponse> responses;
  platform().on_system_notification_response([&](SystemNotificationResponse r) { responses.push_back(r); });
  uint32_t first = show(notification_with("first", {{"yes", "Yes"}, {"no", "No"}}));
  uint32_t second = show(notification_with("second", {{"yes", "Yes"}}));

  server_->invoke(first + 1000, "yes");  // not one of ours
  server_->invoke(first, "default");
  server_->invoke(second, "yes");
  server_->invoke(first, "no");
  ASSERT_TRUE(run_until([&] { return responses.size() >= 3; }));
  barrier();
  EXPECT_EQ(responses, (std::vector<SystemNotificationResponse>{
                           {"first", std::nullopt}, {"second", SharedString("yes")}, {"first", SharedString("no")}}));
}

TEST_F(Notifications, ResponsesReachTheNewestCallbackAlsoWhenReplacedDuringOne) {
  uint32_t id = show(notification_with("n", {{"a", "A"}}));
  server_->invoke(id, "a");  // before any callback: dropped
  barrier();

  std::vector<std::string> calls;
  platform().on_system_notification_response([&](SystemNotificationResponse) {
    calls.push_back("first");
    platform().on_system_notification_response([&](SystemNotificationResponse) { calls.push_back("second"); });
  });
  server_->invoke(id, "a");
  ASSERT_TRUE(run_until([&] { return calls.size() == 1; }));
  server_->invoke(id, "a");
  server_->invoke(id, "default");
  ASSERT_TRUE(run_until([&] { return calls.size() == 3; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(Notifications, DismissClosesTheServersNotificationAndShowingAnIdAgainReplacesIt) {
  uint32_t id = show(notification_with("n", {}));
  uint32_t again = show(notification_with("n", {}));
  EXPECT_EQ(server_->notifies().back().replaces, id);
  EXPECT_EQ(again, id);

  platform().dismiss_system_notification("n");
  ASSERT_TRUE(run_until([&] { return !server_->closes().empty(); }));
  EXPECT_EQ(server_->closes(), std::vector<uint32_t>{id});

  // Once closed, the id is new to the server again; a dismissed unknown id sends nothing.
  show(notification_with("n", {}));
  EXPECT_EQ(server_->notifies().back().replaces, 0u);
  platform().dismiss_system_notification("never-shown");
  barrier();
  EXPECT_EQ(server_->closes().size(), 1u);
}

TEST_F(Notifications, ANotificationClosedByTheServerIsForgotten) {
  std::vector<SystemNotificationResponse> responses;
  platform().on_system_notification_response([&](SystemNotificationResponse r) { responses.push_back(r); });
  uint32_t id = show(notification_with("n", {{"a", "A"}}));
  server_->close(id);
  server_->invoke(id, "a");  // heard after the close: the server's signals come in order
  barrier();
  EXPECT_TRUE(responses.empty());
  show(notification_with("n", {}));
  EXPECT_EQ(server_->notifies().back().replaces, 0u);
}

// A process with no main loop yet shows one notification and has it taken before going on; with
// no server, or no bus, it is told why.
TEST_F(Notifications, ANotificationShownOnceIsTakenBeforeTheCallReturns) {
  const zoda::Result<void> shown = zoda_linux::services::notify_once("Mirvo did not open", "pid 7 holds it");
  ASSERT_TRUE(shown.has_value()) << shown.error().to_string();
  const std::vector<FakeNotificationServer::Notify> all = server_->notifies();
  ASSERT_EQ(all.size(), 1u) << "the server has it when the call returns";
  EXPECT_EQ(all[0].summary, "Mirvo did not open");
  EXPECT_EQ(all[0].body, "pid 7 holds it");
  EXPECT_EQ(all[0].replaces, 0u);
  EXPECT_TRUE(all[0].actions.empty()) << "no buttons";
  EXPECT_FALSE(all[0].app.empty());

  server_.reset();
  EXPECT_FALSE(zoda_linux::services::notify_once("a", "b").has_value()) << "no server";
  EnvScope no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirvo-test-bus");
  EXPECT_FALSE(zoda_linux::services::notify_once("a", "b").has_value()) << "no bus";
}

// Without a server on the bus, or without a bus at all, notifications are off: one info line,
// and every call does nothing.
class NotificationsDisabled : public zoda_linux_test::SessionBusSuite {};

TEST_F(NotificationsDisabled, WithoutAServerOrABusOneInfoLineAndNothingElse) {
  for (bool with_bus : {true, false}) {
    SCOPED_TRACE(with_bus ? "no server" : "no bus");
    std::optional<EnvScope> no_bus;
    if (!with_bus) no_bus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirvo-test-bus");
    support_test::LogLines log("zoda=info");
    platform().on_system_notification_response([](SystemNotificationResponse) {});
    EXPECT_TRUE(platform().show_system_notification(notification_with("n", {{"a", "A"}})).has_value());
    platform().dismiss_system_notification("n");
    EXPECT_TRUE(platform().show_system_notification(notification_with("m", {})).has_value());
    zoda_linux_test::run_loop_turn(platform().dispatcher().main_loop());  // nothing is sent, so nothing comes back
    EXPECT_EQ(log.count("system notifications disabled: "), 1u);
    EXPECT_EQ(log.count(with_bus ? "no notification server on the session bus" : "no session bus"), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
    reset_platform();
  }
}

}  // namespace
