// The window's usage events as the reporter receives them.
#include "src/window/usage.h"

#include <gtest/gtest.h>

#include <optional>

#include "src/telemetry/state.h"
#include "tests/app/telemetry/telemetry_fixture.h"

namespace {

using namespace mirvo_app;
using support::json::Value;

// Calls the hooks that usage_hooks fills in and reads the resulting telemetry events from the
// receiving end of the channel, which the fixture keeps for itself. Events queue up in the order
// sent and next() takes one at a time, so each check must follow its own call.
class WindowUsage : public telemetry_test::TelemetryTest {
 protected:
  WindowUsage() {
    // The callback is handed the receiver and moves it into a member, so events stay in the
    // channel until a test takes them.
    telemetry::start(true, [this](support::Receiver<telemetry::Message> rx) { events = std::move(rx); });
    telemetry::note_start_time();
    window::usage_hooks(hooks);
  }
  std::optional<telemetry::Event> next() {
    // Does not wait: an empty channel gives nullopt, which is how a test can check that nothing
    // was sent.
    std::optional<telemetry::Message> message = events.try_recv();
    return message ? std::optional(std::move(message->second)) : std::nullopt;
  }
  support::Receiver<telemetry::Message> events;
  window::Hooks hooks;
};

TEST_F(WindowUsage, TheWindowsEventsBecomeTheReportersOwn) {
  EXPECT_TRUE(hooks.usage_on());
  hooks.usage("window_open", Value::object());
  EXPECT_TRUE(std::holds_alternative<telemetry::Event::WindowOpen>(next()->what));
  hooks.usage("core_lost", Value::object());
  EXPECT_EQ(std::get<telemetry::Event::Count>(next()->what).name, "core_lost");
  Value command = Value::object();
  command.set("command", "tab.new");
  hooks.usage("command", command);
  EXPECT_EQ(std::get<telemetry::Event::Command>(next()->what).name, "tab.new");
  command.set("command", "not.a_command");  // only the table's names live long enough
  hooks.usage("command", command);
  hooks.usage("something_else", Value::object());
  // Covers both calls above: an unknown command name and an unknown event name each send nothing.
  EXPECT_FALSE(next());

  auto totals = support::json::parse(R"({"programs":["claude",null,5],"working":1,"spaces":2,"tabs":3,"terminals":4,)"
                                     R"("layout":"win98","mods":["tabs",1],"theme":"ink","welcome":"skipped","active":true})");
  hooks.usage("observe", *totals);
  const telemetry::Observation o = std::get<telemetry::Event::Observe>(next()->what).observation;
  // Entries that are not strings keep their place as nullopt, so three programs still count as
  // three. The list of mods below instead drops its non-string entry.
  EXPECT_EQ(o.agent_programs, (std::vector<std::optional<std::string>>{"claude", std::nullopt, std::nullopt}));
  EXPECT_EQ(o.working_agents, 1u);
  EXPECT_EQ(o.space_count, 2u);
  EXPECT_EQ(o.tab_count, 3u);
  EXPECT_EQ(o.terminal_count, 4u);
  EXPECT_EQ(o.layout_name, "win98");
  EXPECT_EQ(o.visible_mods, std::vector<std::string>{"tabs"});
  EXPECT_EQ(o.theme_name, "ink");
  EXPECT_EQ(o.welcome_state, "skipped");
  EXPECT_TRUE(o.window_active);

  // Turning the setting off takes effect at once on the same hooks, and the status then reads
  // null.
  hooks.usage_setting(false);
  EXPECT_FALSE(hooks.usage_on());
  EXPECT_TRUE(hooks.usage_status().is_null());
}

}  // namespace
