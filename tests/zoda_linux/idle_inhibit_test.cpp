// Keeping the machine from idle sleep through a fake org.freedesktop.ScreenSaver.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/zoda_linux/session_bus_fixture.h"

namespace {

// Plays the screen saver service on the suite's session bus, so that taking and dropping an
// idle-sleep guard can be checked by the calls it causes. The two handlers receive the test's log
// as userdata and append one line per call, and taken() copies the lines under the same mutex.
// Cookies count up from 7, so an UnInhibit line tells which guard was dropped. Each test declares
// the log before the bus peer, so the log is destroyed last and the userdata pointer stays valid
// while the peer exists.
struct ScreenSaverLog {
  std::mutex mutex;
  std::vector<std::string> calls;  // "Inhibit <app> <reason>", "UnInhibit <cookie>"
  uint32_t next_cookie = 7;
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

int screen_saver_inhibit(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* log = static_cast<ScreenSaverLog*>(userdata);
  // Both strings point into the message, so they are copied into the log before the handler
  // returns.
  const char *app, *reason;
  if (sd_bus_message_read(m, "ss", &app, &reason) < 0) return -EINVAL;
  std::lock_guard lock(log->mutex);
  log->calls.push_back(std::string("Inhibit ") + app + " " + reason);
  // The reply carries the cookie before the increment: 7 for the first guard, 8 for the second.
  return sd_bus_reply_method_return(m, "u", log->next_cookie++);
}

int screen_saver_uninhibit(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* log = static_cast<ScreenSaverLog*>(userdata);
  uint32_t cookie = 0;
  if (sd_bus_message_read(m, "u", &cookie) < 0) return -EINVAL;
  std::lock_guard lock(log->mutex);
  log->calls.push_back("UnInhibit " + std::to_string(cookie));
  return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable SCREEN_SAVER_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", screen_saver_inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnInhibit", "u", "", screen_saver_uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

class IdleInhibit : public zoda_linux_test::SessionBusSuite {};

TEST_F(IdleInhibit, TheGuardInhibitsUntilItIsDropped) {
  ScreenSaverLog log;
  zoda_linux_test::BusPeer screen_saver;
  // The object is added before the name is requested, so a client that finds the name also finds
  // the object behind it.
  ASSERT_TRUE(screen_saver.start(address(), [&](sd_bus* bus) {
    return sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                    SCREEN_SAVER_VTABLE, &log) >= 0 &&
           sd_bus_request_name(bus, "org.freedesktop.ScreenSaver", 0) >= 0;
  }));
  auto first = platform().prevent_idle_sleep("building");
  auto second = platform().prevent_idle_sleep("running tests");
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  ASSERT_TRUE(second.has_value());
  std::string app = program_invocation_short_name;
  // No loop is run before this check: both Inhibit calls must be logged by the time
  // prevent_idle_sleep returns.
  EXPECT_EQ(log.taken(), (std::vector<std::string>{"Inhibit " + app + " building", "Inhibit " + app + " running tests"}));
  first->reset();
  // The release is waited for by running the loop, unlike the Inhibit calls above.
  ASSERT_TRUE(run_until([&] { return log.taken().size() == 3; }));
  EXPECT_EQ(log.taken().back(), "UnInhibit 7");
  second->reset();
  ASSERT_TRUE(run_until([&] { return log.taken().size() == 4; }));
  EXPECT_EQ(log.taken().back(), "UnInhibit 8");
}

TEST_F(IdleInhibit, WithoutAScreenSaverServiceItIsAnError) {
  auto guard = platform().prevent_idle_sleep("nothing answers");
  ASSERT_FALSE(guard.has_value());
  EXPECT_NE(guard.error().to_string().find("idle sleep cannot be prevented"), std::string::npos);
}

TEST_F(IdleInhibit, AGuardOutlivingThePlatformDoesNothing) {
  ScreenSaverLog log;
  zoda_linux_test::BusPeer screen_saver;
  ASSERT_TRUE(screen_saver.start(address(), [&](sd_bus* bus) {
    return sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                    SCREEN_SAVER_VTABLE, &log) >= 0 &&
           sd_bus_request_name(bus, "org.freedesktop.ScreenSaver", 0) >= 0;
  }));
  auto guard = platform().prevent_idle_sleep("outliving");
  ASSERT_TRUE(guard.has_value());
  // The platform goes first, so dropping the guard must cope without it; the log keeps just its
  // one Inhibit line.
  reset_platform();
  guard->reset();
  EXPECT_EQ(log.taken().size(), 1u);
}

}  // namespace
