// The reporting switch: the environment's off reasons, the setting and its epoch, the bounded
// queue and the producers.
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "src/telemetry/state.h"
#include "src/telemetry/telemetry.h"
#include "tests/app/telemetry/telemetry_fixture.h"

namespace mirvo_app::telemetry_test {
namespace {

using Switch = TelemetryTest;

// Precedence is the point of the paired cases. DO_NOT_TRACK=yes beside MIRVO_TELEMETRY=off yields
// "DO_NOT_TRACK", but DO_NOT_TRACK=0 gives no reason of its own and leaves the answer to the
// second variable.
TEST_F(Switch, TheEnvironmentTurnsReportsOffInItsOrder) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> set;
    // The reason is a variable's name, except that the build-server markers share one: JENKINS_URL
    // and TEAMCITY_VERSION both answer "CI". CI=false still counts, because a marker needs just a
    // value that is not blank.
    std::optional<std::string_view> reason;
  } cases[] = {
      {{}, std::nullopt},
      {{{"DO_NOT_TRACK", " Yes "}}, "DO_NOT_TRACK"},
      {{{"DO_NOT_TRACK", "1"}}, "DO_NOT_TRACK"},
      {{{"DO_NOT_TRACK", "TRUE"}}, "DO_NOT_TRACK"},
      {{{"DO_NOT_TRACK", "0"}}, std::nullopt},
      {{{"DO_NOT_TRACK", "0"}, {"MIRVO_TELEMETRY", "off"}}, "MIRVO_TELEMETRY"},
      {{{"DO_NOT_TRACK", "yes"}, {"MIRVO_TELEMETRY", "off"}}, "DO_NOT_TRACK"},
      {{{"MIRVO_TELEMETRY", "1"}}, std::nullopt},
      {{{"MIRVO_TELEMETRY", "on"}}, std::nullopt},
      {{{"MIRVO_TELEMETRY", "OFF"}}, "MIRVO_TELEMETRY"},
      {{{"MIRVO_TELEMETRY", "\tno\n"}}, "MIRVO_TELEMETRY"},
      {{{"MIRVO_TELEMETRY", "1"}, {"CI", "true"}}, "CI"},  // it cannot turn reports on
      {{{"CI", "false"}}, "CI"},
      {{{"CI", ""}}, std::nullopt},
      {{{"CI", " "}}, std::nullopt},
      {{{"CI", " "}, {"TEAMCITY_VERSION", "2024.1"}}, "CI"},
      {{{"GITHUB_ACTIONS", "x"}}, "CI"},
      {{{"JENKINS_URL", "http://ci"}}, "CI"},
      {{{"DO_NOT_TRACK", "\xff"}}, std::nullopt},  // not text: unset
  };
  for (const Case& c : cases) {
    // setenv outlives a case, so without this loop DO_NOT_TRACK=1 from an early row would decide
    // the later ones. A new row that uses another variable needs its name added here.
    for (const char* name : {"DO_NOT_TRACK", "MIRVO_TELEMETRY", "CI", "GITHUB_ACTIONS", "JENKINS_URL", "TEAMCITY_VERSION"})
      ::unsetenv(name);
    std::string shown;
    for (const auto& [name, value] : c.set) {
      ::setenv(name, value, 1);
      shown += std::string(name) + "=" + value + " ";
    }
    // read_env_off() looks at the environment on every call, which lets one process run the whole
    // table. env_off() keeps its first answer and could not be tested this way.
    EXPECT_EQ(telemetry::read_env_off(), c.reason) << shown;
  }
}

// DO_NOT_TRACK is set during start() and gone before the setting turns on. Had start() read it,
// on() would be false further down.
TEST_F(Switch, StartWithTheSettingOffLeavesTheEnvironmentUnread) {
  ::setenv("DO_NOT_TRACK", "1", 1);
  std::optional<support::Receiver<telemetry::Message>> events;
  // The receiver is handed over before start() returns, even with the setting off, so a worker can
  // already be listening when reports are turned on later.
  telemetry::start(false, [&](support::Receiver<telemetry::Message> rx) { events = std::move(rx); });
  ASSERT_TRUE(events);
  EXPECT_FALSE(telemetry::on());
  EXPECT_TRUE(telemetry::status().is_null());  // no publication yet
  // Read only now, when the setting asks for reports: nothing turns them off any more.
  ::unsetenv("DO_NOT_TRACK");
  // This call makes the first read of the environment, and its result is then fixed.
  telemetry::set_setting(true);
  EXPECT_TRUE(telemetry::on());
  EXPECT_EQ(telemetry::env_off(), std::nullopt);
  // Once read, the reason stays what it was for the whole process.
  ::setenv("DO_NOT_TRACK", "1", 1);
  EXPECT_EQ(telemetry::env_off(), std::nullopt);
}

// The epoch goes 0, 1, 1, 1, 2 over the calls off, off, on, off. A repeated off changes nothing,
// and neither does turning on.
TEST_F(Switch, TheEpochRisesOncePerChangeFromOnToOff) {
  telemetry::start(true, [](support::Receiver<telemetry::Message>) {});
  ASSERT_TRUE(telemetry::on());
  EXPECT_EQ(telemetry::EPOCH.load(), 0u);
  telemetry::set_setting(false);
  EXPECT_FALSE(telemetry::on());
  EXPECT_EQ(telemetry::EPOCH.load(), 1u);
  telemetry::set_setting(false);
  EXPECT_EQ(telemetry::EPOCH.load(), 1u);
  telemetry::set_setting(true);  // on again, without a new epoch
  EXPECT_TRUE(telemetry::on());
  EXPECT_TRUE(telemetry::SETTING.load());
  EXPECT_EQ(telemetry::EPOCH.load(), 1u);
  telemetry::set_setting(false);
  EXPECT_EQ(telemetry::EPOCH.load(), 2u);
}

// Reporting needs both the setting and an environment without an off reason. The setting is stored
// as true all the same, and the epoch stays 0 because reporting was never on and so never went
// off.
TEST_F(Switch, TheSettingCannotTurnReportsOnAgainstTheEnvironment) {
  ::setenv("MIRVO_TELEMETRY", "false", 1);
  telemetry::start(true, [](support::Receiver<telemetry::Message>) {});
  EXPECT_FALSE(telemetry::on());
  telemetry::set_setting(true);
  EXPECT_FALSE(telemetry::on());
  EXPECT_TRUE(telemetry::SETTING.load());
  EXPECT_EQ(telemetry::EPOCH.load(), 0u);
}

TEST_F(Switch, TheQueueHoldsFiveHundredAndTwelveEventsInOrder) {
  telemetry::count("before_start");  // no queue yet: dropped
  std::optional<support::Receiver<telemetry::Message>> events;
  telemetry::start(true, [&](support::Receiver<telemetry::Message> rx) { events = std::move(rx); });
  // A second start must not run its callback: the first receiver stays the one that producers
  // feed.
  telemetry::start(true, [](support::Receiver<telemetry::Message>) { ADD_FAILURE() << "a second start"; });
  telemetry::window_open();  // no start instant: dropped
  static const std::string names[] = {"a", "b", "c"};
  // One more event than fits is sent, with nobody receiving. The names repeat as a, b, c, so a
  // lost or swapped event shows up as a wrong name at its index.
  for (size_t i = 0; i < telemetry::queue_capacity + 1; ++i) telemetry::command(names[i % 3]);
  for (size_t i = 0; i < telemetry::queue_capacity; ++i) {
    std::optional<telemetry::Message> message = events->try_recv();
    ASSERT_TRUE(message) << i;
    // The first half of a message is the epoch at the time of sending, still 0 here.
    EXPECT_EQ(message->first, 0u);
    auto* command = std::get_if<telemetry::Event::Command>(&message->second.what);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->name, names[i % 3]);
  }
  // An empty queue also proves that the two early calls left nothing behind, and it makes room for
  // the second half of the test.
  EXPECT_FALSE(events->try_recv());  // the 513th was dropped

  // window_open() measures from this instant, so from here on it does send.
  telemetry::note_start_time();
  telemetry::window_open();
  telemetry::observe(telemetry::Observation{.space_count = 2});
  // Turning off raises the epoch to 1 and still queues a Setting event, so the receiver learns of
  // the change although the other producers are now silent.
  telemetry::set_setting(false);
  telemetry::count("while_off");  // dropped
  telemetry::quit();              // dropped
  telemetry::set_setting(true);
  telemetry::quit();
  std::vector<std::string> seen;
  while (std::optional<telemetry::Message> message = events->try_recv()) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          std::string epoch = " " + std::to_string(message->first);
          if constexpr (std::is_same_v<E, telemetry::Event::WindowOpen>) seen.push_back("window_open" + epoch);
          else if constexpr (std::is_same_v<E, telemetry::Event::Observe>)
            seen.push_back("observe " + std::to_string(e.observation.space_count) + epoch);
          else if constexpr (std::is_same_v<E, telemetry::Event::Setting>) seen.push_back("setting" + epoch);
          else if constexpr (std::is_same_v<E, telemetry::Event::Quit>) seen.push_back("quit" + epoch);
          else seen.push_back("other");
        },
        message->second.what);
  }
  // The two "setting 1" entries are the off and the on. Both carry epoch 1, since the epoch rises
  // before the off event is queued and the on leaves it alone.
  EXPECT_EQ(seen, (std::vector<std::string>{"window_open 0", "observe 2 0", "setting 1", "setting 1", "quit 1"}));
}

}  // namespace
}  // namespace mirvo_app::telemetry_test
