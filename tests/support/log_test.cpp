/*
 * Checks which events a filter lets through and how those are written. A filter is parsed from
 * comma-separated directives, and an event's level and target are held against it. The filter and
 * the sink are global, so the test that captures lines installs both and puts the defaults back
 * before it asserts.
 */
#include "support/log.h"

#include <gtest/gtest.h>

namespace logging = support::log;
using logging::Level;

namespace {

// A directive covers its target and the modules below it: `mirvo_app=info` reaches
// `mirvo_app::mrc` but not `mirvo_apple`. The longest matching target decides, not the order,
// except between equal targets.
TEST(LogFilter, Directives) {
  struct Case {
    const char* spec;
    const char* target;
    Level expected;
  } cases[] = {
      {"warn,mirvo_app=info,rizi_vivuz=info", "mirvo_app", Level::Info},
      {"warn,mirvo_app=info,rizi_vivuz=info", "mirvo_app::mrc", Level::Info},
      {"warn,mirvo_app=info,rizi_vivuz=info", "rizi_vivuz::runtime", Level::Info},
      {"warn,mirvo_app=info,rizi_vivuz=info", "zoda::window", Level::Warn},
      {"warn,mirvo_app=info,rizi_vivuz=info", "mirvo_apple", Level::Warn},  // whole module names only
      {"debug", "anything::at_all", Level::Debug},
      {"TRACE", "x", Level::Trace},
      {"", "x", Level::Error},
      {"mirvo_app=trace", "mirvo_app::keys", Level::Trace},
      {"mirvo_app=trace", "zoda", Level::Off},  // directives without a default silence the rest
      {"warn,mirvo_app::mrc=off", "mirvo_app::mrc::reader", Level::Off},
      {"warn,mirvo_app::mrc=off", "mirvo_app::model", Level::Warn},
      {"info,mirvo_app=error,mirvo_app::mrc=trace", "mirvo_app::mrc", Level::Trace},  // longest wins
      {"info,mirvo_app=error,mirvo_app::mrc=trace", "mirvo_app::keys", Level::Error},
      {"warn,mirvo_app=debug,mirvo_app=error", "mirvo_app", Level::Error},  // the later one wins
      {" info , zoda = debug ", "zoda::app", Level::Debug},
      {"info,mirvo_app=loud", "mirvo_app", Level::Info},  // a bad level is passed over
      {"zoda", "zoda::x", Level::Trace},                  // a bare target means everything
  };
  for (const Case& c : cases)
    EXPECT_EQ(logging::Filter::parse(c.spec).level_for(c.target), c.expected) << c.spec << " / " << c.target;
}

TEST(LogFilter, ReportsBadLevelsAndKnowsItsMostVerboseLevel) {
  std::vector<std::string> problems;
  auto f = logging::Filter::parse("info,mirvo_app=loud,zoda=debug", &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "unknown log level `loud` in `mirvo_app=loud`");
  EXPECT_EQ(f.max_level(), Level::Debug);
  // `Off` is a threshold and not a level to log at, so it isn't enabled even for `zoda`, which is
  // set to debug.
  EXPECT_FALSE(f.enabled(Level::Off, "zoda"));
}

// The sink is a plain function with a context pointer, so the static function gets its object back
// through `self`.
struct Captured {
  std::vector<std::string> lines;
  static void sink(void* self, Level, std::string_view line) { static_cast<Captured*>(self)->lines.emplace_back(line); }
};

TEST(Log, EventsCarryLevelTargetMessageAndFields) {
  Captured captured;
  logging::set_sink(&Captured::sink, &captured);
  logging::set_filter(logging::Filter::parse("warn,mirvo_app=info"));

  // Counts how often a disabled event evaluates its arguments: one is below the target's info
  // level, the other below the default warn.
  int formatted = 0;
  auto count = [&] { return ++formatted; };
  MIRVO_INFO("mirvo_app::mrc", "core connected after {} ms", 12);
  MIRVO_DEBUG("mirvo_app::mrc", "not written {}", count());
  MIRVO_INFO("zoda::window", "not written either {}", count());
  logging::emit(Level::Warn, "mirvo_app::keys", "binding ignored", {{"key", "cmd-k"}, {"reason", "no such command"}});

  // Done before the assertions, because a failed `ASSERT_EQ` leaves the function and the sink
  // would go on pointing at the dead `captured`.
  logging::set_sink(nullptr, nullptr);
  logging::set_filter(logging::Filter::parse(logging::default_filter));

  EXPECT_EQ(formatted, 0);  // disabled events are not even formatted
  ASSERT_EQ(captured.lines.size(), 2u);
  EXPECT_NE(captured.lines[0].find("Z INFO  mirvo_app::mrc: core connected after 12 ms"), std::string::npos) << captured.lines[0];
  // Only the value with spaces in it is quoted.
  EXPECT_NE(captured.lines[1].find("WARN  mirvo_app::keys: binding ignored key=cmd-k reason=\"no such command\""), std::string::npos)
      << captured.lines[1];
}

}  // namespace
