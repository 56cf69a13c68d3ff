// The usage worker on clocks the tests move: ticks, events, the day's rules, the UTC date
// change, the files of the telemetry folder and the switch followed.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "src/telemetry/day.h"
#include "src/telemetry/files.h"
#include "src/telemetry/worker.h"
#include "src/update/core.h"
#include "tests/app/telemetry/telemetry_fixture.h"

namespace mirvo_app::telemetry_test {
namespace {

using telemetry::Event;
using telemetry::Message;
using telemetry::Observation;

// Stamps the event with the epoch of this moment, so the worker takes it as current. A test that
// wants a stale event builds the Message by hand with an older number.
Message event(Event e) { return Message{telemetry::EPOCH.load(), std::move(e)}; }

// Adds to the shared fixture a worker that is already open and a look at the day as it stands on
// disk, so tests can compare memory with file.
class UsageWorker : public TelemetryTest {
 protected:
  // Collecting, with sending out of the way.
  telemetry::Worker collecting() {
    // The setting goes on before open(), so that the worker finds reporting on and starts to
    // collect.
    switch_on();
    telemetry::Worker w = worker();
    // The test clocks never reach this instant, so no turn tries to send a report.
    w.next_send = INT64_MAX;
    // open() creates the folder's files and counts the startup. The worker's clocks read this
    // fixture's fields, so it must not outlive the test.
    w.open();
    return w;
  }
  // A missing or refused file fails the test but does not end it: the caller gets a default day
  // and its own checks still run.
  telemetry::Day stored() {
    std::optional<telemetry::Day> day = telemetry::Day::parse(read("today.json").value_or(""));
    EXPECT_TRUE(day) << read("today.json").value_or("(none)");
    return day.value_or(telemetry::Day{});
  }
};

// Open and foreground seconds run 30/30, 60/30, then stay through the gap, and end at 90/60. The
// first 30 seconds count as foreground without any observation, so a window is taken as active
// until one says otherwise.
TEST_F(UsageWorker, TicksCountOpenAndForegroundTimeButNotALongGap) {
  telemetry::Worker w = collecting();
  EXPECT_TRUE(exists("id") && exists("running") && exists("queue"));
  EXPECT_EQ(stored().startups, 1u);
  pass(30);
  // A turn without an event lets the worker look at its clocks, which is how a tick comes due.
  w.turn(std::nullopt);
  w.turn(event(Event{Event::Observe{Observation{.window_active = false}}}));
  pass(30);
  w.turn(std::nullopt);
  EXPECT_EQ(w.current.open_secs, 60u);
  EXPECT_EQ(w.current.foreground_secs, 30u);  // the window was behind for the second half
  // The 150 seconds are dropped whole, not cut down to one tick, yet they move the tick's starting
  // point: the 29 seconds that follow are not enough for a new one.
  pass(150);  // a machine asleep
  w.turn(std::nullopt);
  pass(29);  // not a tick yet
  w.turn(std::nullopt);
  EXPECT_EQ(w.current.open_secs, 60u);
  // The window becomes active 29 seconds into the tick, and still all 30 count as foreground: the
  // state when the tick falls due decides for the whole of it.
  w.turn(event(Event{Event::Observe{Observation{.window_active = true}}}));
  pass(1);
  w.turn(std::nullopt);
  EXPECT_EQ(w.current.open_secs, 90u);
  EXPECT_EQ(w.current.foreground_secs, 60u);
  // A tick also writes the day, so a crash loses little more than the time since the last one.
  EXPECT_EQ(stored().open_secs, 90u);
}

// Commands are kept as a set and counts as a tally: "tab.new" twice leaves one entry, "core_lost"
// twice leaves 2.
TEST_F(UsageWorker, EventsChangeTheDayAsTheirRulesSay) {
  telemetry::Worker w = collecting();
  w.turn(event(Event{Event::Command{"tab.new"}}));
  w.turn(event(Event{Event::Command{"tab.new"}}));
  w.turn(event(Event{Event::Count{"core_lost"}}));
  w.turn(event(Event{Event::Count{"core_lost"}}));
  // Fills the list to its cap with the values 0 to 49. The last value kept must then be 49, which
  // shows that the later 999 neither joined the list nor pushed an entry out.
  for (uint64_t i = 0; i < telemetry::max_startup_times; ++i) w.turn(event(Event{Event::WindowOpen{i}}));
  // With the file gone, its return proves that the next event wrote the day.
  fs::remove(at("today.json"));
  w.turn(event(Event{Event::WindowOpen{999}}));  // the 51st: not kept, yet the day is written
  EXPECT_EQ(w.current.startup_ms.size(), telemetry::max_startup_times);
  EXPECT_EQ(w.current.startup_ms.back(), telemetry::max_startup_times - 1);
  EXPECT_TRUE(exists("today.json"));

  // Each step builds on the day the steps before it left. Layouts add up, and a name such as
  // "mine" is recorded as "custom", so the user's own wording stays out. An unknown welcome state
  // ("maybe") is ignored, an absent one keeps "finished", and "skipped" replaces it.
  struct Step {
    Observation seen;
    std::set<std::string> layouts;
    bool theme_custom;
    std::optional<std::string> welcome;
  } steps[] = {
      {{.layout_name = "win98", .theme_name = "graphite", .welcome_state = "maybe"}, {"win98"}, false, std::nullopt},
      {{.layout_name = "mine", .theme_name = "atom-one-dark", .welcome_state = "finished"}, {"custom", "win98"}, false,
       "finished"},
      {{.layout_name = "main", .theme_name = "solarized"}, {"custom", "main", "win98"}, true, "finished"},
      {{.layout_name = "main", .theme_name = "ink", .welcome_state = "skipped"}, {"custom", "main", "win98"}, true,
       "skipped"},
  };
  for (const Step& step : steps) {
    w.turn(event(Event{Event::Observe{step.seen}}));
    EXPECT_EQ(w.current.layouts, step.layouts) << step.seen.layout_name;
    EXPECT_EQ(w.current.theme_custom, step.theme_custom) << step.seen.theme_name;
    EXPECT_EQ(w.current.welcome, step.welcome);
  }
  // Programs are reduced to known names: "claude" stays, one without a name becomes "unknown" and
  // "zzz" becomes "other". All three count towards agents_open.
  Observation big{.agent_programs = {"claude", std::nullopt, "zzz"},
                  .working_agents = 2,
                  .space_count = 5,
                  .tab_count = 21,
                  .terminal_count = 1,
                  .layout_name = "main",
                  .visible_mods = {"tabs", "spaces"},
                  .theme_name = "ink"};
  w.turn(event(Event{Event::Observe{big}}));
  EXPECT_EQ(w.current.core, std::nullopt);  // the core's record knows no version yet
  // The core's record is shared by the whole process, so it is saved here and put back right after
  // the one turn that needs it. The checks below read the worker's own copy.
  const update::CoreInfo before = update::core();
  update::set_core("0.4.2", std::nullopt);
  // Smaller numbers than before: spaces must stay at 5 and agents_open at 3, because the day keeps
  // its maxima.
  w.turn(event(Event{Event::Observe{Observation{.space_count = 1, .layout_name = "main", .theme_name = "ink"}}}));
  update::restore_core(before);
  const telemetry::Day& day = w.current;
  EXPECT_EQ(day.agents, (std::set<std::string>{"claude", "other", "unknown"}));
  EXPECT_EQ(day.agents_open, 3u);  // the largest seen, not the last
  EXPECT_EQ(day.agents_working, 2u);
  EXPECT_EQ(day.spaces, 5u);
  EXPECT_EQ(day.tabs, 21u);
  EXPECT_EQ(day.terminals, 1u);
  EXPECT_EQ(day.mods, (std::set<std::string>{"spaces", "tabs"}));
  EXPECT_EQ(day.commands, (std::set<std::string>{"tab.new"}));
  EXPECT_EQ(day.events, (std::map<std::string, uint32_t>{{"core_lost", 2}}));
  EXPECT_EQ(day.core, "0.4.2");
  // Memory and file agree after the last event, without any tick in between.
  EXPECT_EQ(stored(), w.current);

  // Quitting removes the "running" mark. A mark still there at the next start is what counts as an
  // unclean exit.
  w.turn(event(Event{Event::Quit{}}));
  EXPECT_FALSE(exists("running"));
}

// Starts ten seconds before midnight and moves 30 seconds on, so the next turn runs at 00:00:20 of
// the new day. That turn has to queue the old day, note its date in "frozen" and begin an empty
// one.
TEST_F(UsageWorker, MidnightStartsAFreshDayAndQueuesTheOldOneOnce) {
  wall = noon_ns + day_ns / 2 - 10 * second_ns;  // 23:59:50 UTC
  telemetry::Worker w = collecting();
  w.turn(event(Event{Event::Command{"tab.new"}}));
  ASSERT_EQ(w.current.day, "2024-03-10");
  pass(30);
  w.turn(std::nullopt);
  EXPECT_EQ(w.current.day, "2024-03-11");
  EXPECT_TRUE(w.current.commands.empty());
  EXPECT_EQ(stored().day, "2024-03-11");
  // "frozen" holds the date of the last day queued, which is what guards against queueing it
  // again.
  EXPECT_EQ(read("frozen"), "2024-03-10");
  std::optional<std::string> queued = read("queue/2024-03-10.json");
  ASSERT_TRUE(queued);
  auto report = support::json::parse(*queued);
  ASSERT_TRUE(report);
  EXPECT_EQ(*report->find("day")->as_string(), "2024-03-10");
  EXPECT_EQ(*report->find("install")->as_string(), *w.install_id);
  EXPECT_EQ(report->find("commands")->size(), 1u);
  // The same day again, as a stored day of that date would be: not queued twice.
  fs::remove(at("queue/2024-03-10.json"));
  // freeze() refuses a day equal to the date in "frozen", and the next call shows that it refuses
  // an earlier one too. The queued file was removed first, so a second report would be seen.
  w.freeze(telemetry::Day::fresh("2024-03-10"));
  w.freeze(telemetry::Day::fresh("2024-03-09"));
  EXPECT_FALSE(exists("queue/2024-03-10.json"));
  EXPECT_FALSE(exists("queue/2024-03-09.json"));
}

// Three runs share one folder. The second continues the day of the first, and the third starts
// three days later and has to queue what they left.
TEST_F(UsageWorker, ALaterStartQueuesAnOlderDayAndTheSameDayGoesOn) {
  {
    telemetry::Worker first = collecting();
    first.turn(event(Event{Event::Command{"space.new"}}));
    first.turn(event(Event{Event::Quit{}}));
  }
  {
    // The stored day is loaded and its startups go from 1 to 2. The first run handled its quit, so
    // no unclean exit is added.
    telemetry::Worker same = collecting();  // later the same day
    EXPECT_EQ(same.current.startups, 2u);
    EXPECT_EQ(same.current.commands, (std::set<std::string>{"space.new"}));
    EXPECT_EQ(same.current.unclean_exits, 0u);
    // Ends without handling its quit.
  }
  const std::string id = *read("id");
  pass(3 * 86'400);
  telemetry::Worker later = collecting();
  EXPECT_EQ(later.current.day, "2024-03-13");
  EXPECT_EQ(later.current.startups, 1u);
  // The lost quit is counted on the day whose start finds the mark, not on the day the run ended.
  EXPECT_EQ(later.current.unclean_exits, 1u);  // the run before did not quit cleanly
  EXPECT_TRUE(later.current.commands.empty());
  EXPECT_EQ(*later.install_id, id);
  ASSERT_TRUE(exists("queue/2024-03-10.json"));
  auto report = support::json::parse(*read("queue/2024-03-10.json"));
  // Both runs of the old day are in its one report.
  EXPECT_EQ(report->find("usage")->find("startups")->as_u64(), 2u);
  EXPECT_EQ(read("frozen"), "2024-03-10");
}

// Turning reports off must erase everything stored, the id included, and turning them on again
// must not bring any of it back.
TEST_F(UsageWorker, TheSwitchWipesTheFolderAndBeginsAfresh) {
  telemetry::Worker w = collecting();
  const std::string id = *w.install_id;
  w.turn(event(Event{Event::Command{"tab.new"}}));
  telemetry::set_setting(false);
  // The setting itself touches no files. The worker wipes the folder during its next turn, on the
  // thread that owns those files.
  w.turn(event(Event{Event::Setting{}}));
  EXPECT_FALSE(fs::exists(home.at("telemetry")));
  EXPECT_FALSE(w.install_id);
  EXPECT_FALSE(w.collecting);
  // Events of the old epoch, and of the time off, are dropped; ticks write nothing.
  w.turn(Message{0, Event{Event::Command{"space.new"}}});
  pass(30);
  // A tick would be due after 30 seconds, and writing it would bring the folder back.
  w.turn(std::nullopt);
  EXPECT_FALSE(fs::exists(home.at("telemetry")));
  telemetry::set_setting(true);
  w.turn(event(Event{Event::Setting{}}));
  EXPECT_TRUE(w.collecting);
  ASSERT_TRUE(read("id"));
  // A new id means that reports from before and after the pause do not share one.
  EXPECT_NE(*read("id"), id);
  EXPECT_TRUE(exists("running"));
  EXPECT_EQ(w.current.startups, 1u);
  EXPECT_TRUE(w.current.commands.empty());
  // Off and on again between two looks: still a new epoch, so still a wipe.
  const std::string second = *read("id");
  telemetry::set_setting(false);
  telemetry::set_setting(true);
  // No Setting event is passed and reporting is on again, so the worker can notice the pause just
  // by comparing its epoch with the current one, which rose from 1 to 2.
  w.turn(std::nullopt);
  // The fallback makes a missing id fail this check as well as an unchanged one.
  EXPECT_NE(read("id").value_or(second), second);
}

// The rows cover 32 digits in mixed case, 33 characters because of a newline, 31 digits, 32
// characters with a "g", and an empty file. Nothing is trimmed or repaired: a text that does not
// fit is replaced.
TEST_F(UsageWorker, TheIdIsExactlyThirtyTwoHexDigits) {
  struct Case {
    std::string text;
    bool kept;
  } cases[] = {
      {"0123456789abcdefABCDEF0123456789", true},
      {"0123456789abcdef0123456789abcdef\n", false},
      {"0123456789abcdef0123456789abcde", false},
      {"0123456789abcdef0123456789abcdeg", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Removes what the last case's worker left, so each id is judged in a folder of its own.
    fs::remove_all(home.at("telemetry"));
    write("id", c.text);
    telemetry::Worker w = collecting();
    ASSERT_TRUE(w.install_id);
    EXPECT_EQ(*w.install_id == c.text, c.kept) << c.text;
    // A replacement id is also written back, or the next start would make yet another.
    EXPECT_EQ(*read("id"), *w.install_id);
    EXPECT_EQ(w.install_id->size(), 32u);
    EXPECT_EQ(w.install_id->find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
  }
}

// With today as the 10th, a report seven days old (the 3rd) is still listed and one of eight days
// (the 2nd) is deleted. The newest file is written first, so the order must come from the dates.
TEST_F(UsageWorker, TheQueueListsRecentReportsOldestFirst) {
  telemetry::Worker w = collecting();
  for (const char* name : {"2024-03-09.json", "2024-03-02.json", "2024-03-03.json", "2024-02-01.json",
                           "2024-03-08.tmp", "notes.txt"})
    write(std::string("queue/") + name, "{}");
  // queued() tidies as well as lists: the files checked below are removed by this call.
  const auto listed = w.queued();
  std::vector<std::string> dates;
  for (const auto& [path, date] : listed) dates.push_back(date);
  EXPECT_EQ(dates, (std::vector<std::string>{"2024-03-03", "2024-03-09"}));
  EXPECT_FALSE(exists("queue/2024-03-02.json"));  // eight days old
  EXPECT_FALSE(exists("queue/2024-02-01.json"));
  EXPECT_FALSE(exists("queue/2024-03-08.tmp"));   // left by an interrupted write
  EXPECT_TRUE(exists("queue/notes.txt"));          // not ours to send or remove
}

// Each text is refused as a whole, and the worker goes on with a fresh day in which just this
// start is counted.
TEST_F(UsageWorker, HostileFilesNeverStopTheWorkerNorLeaveTheFolder) {
  const char* days[] = {
      R"({"day":"2024-03-10","day":"2024-03-10"})",        // a key twice
      R"({"day":"2024-03-10","startups":-1})",              // a wrong type
      R"({"day":"2024-03-10","startups":4294967296})",     // beyond 32 bits
      R"({"day":"../../escape","commands":["x"]})",         // no date
      R"({"day":"9999-12-31","commands":["x"]})",           // a day that has not come
      R"({"day":"2024-02-30","commands":["x"]})",           // no such day
      "[1,2]", "",
  };
  for (const char* text : days) {
    fs::remove_all(home.at("telemetry"));
    write("today.json", text);
    telemetry::Worker w = collecting();
    EXPECT_EQ(w.current.startups, 1u) << text;
    EXPECT_TRUE(w.current.commands.empty()) << text;
    EXPECT_TRUE(w.queued().empty()) << text;
    // A future date stored here would do lasting harm, since freeze() turns away every day that is
    // not later than it.
    EXPECT_FALSE(exists("frozen")) << text;
  }
  // Used as a file name in the queue folder, "../../escape" would climb past "queue" and
  // "telemetry" and land here.
  EXPECT_FALSE(fs::exists(home.at("escape.json")));
  // A stored day with unknown keys and missing ones is still that day.
  fs::remove_all(home.at("telemetry"));
  write("today.json", R"({"day":"2024-03-10","open_secs":90,"extra":[1]})");
  // Missing keys take their defaults, so startups goes from 0 to 1 while the 90 seconds are kept.
  telemetry::Worker w = collecting();
  EXPECT_EQ(w.current.open_secs, 90u);
  EXPECT_EQ(w.current.startups, 1u);
}

// Pins the exact text: fixed key order, names and events sorted whatever order they were added in,
// and null for a welcome that is not set. Changing the form affects files already on disk.
TEST_F(UsageWorker, TodayJsonIsTheDaysCompactForm) {
  telemetry::Day day = telemetry::Day::fresh("2024-03-10");
  day.startup_ms = {400, 900};
  day.agents = {"codex", "claude"};
  day.core = "0.4.1";
  day.events = {{"b", 2}, {"a", 1}};
  EXPECT_EQ(day.json_text(),
            R"({"day":"2024-03-10","open_secs":0,"foreground_secs":0,"startups":0,"startup_ms":[400,900],)"
            R"("unclean_exits":0,"agents":["claude","codex"],"agents_open":0,"agents_working":0,"spaces":0,"tabs":0,)"
            R"("terminals":0,"layouts":[],"mods":[],"commands":[],"theme_custom":false,"core":"0.4.1","welcome":null,)"
            R"("events":{"a":1,"b":2}})");
  EXPECT_EQ(telemetry::Day::parse(day.json_text()), day);
  EXPECT_EQ(telemetry::date_of_day(0), "1970-01-01");
  // Days are counted from 0 at the start of 1970, and this one checks a leap day.
  EXPECT_EQ(telemetry::date_of_day(19'782), "2024-02-29");
  // Times before 1970 are held at its first day and do not run back into the year before.
  EXPECT_EQ(telemetry::utc_date(-5), "1970-01-01");
}

// The text goes to a temporary name first and takes the real name once complete, so a failed write
// leaves the old content whole.
TEST_F(UsageWorker, WritesGoThroughTheTmpNameAndRandomValuesDiffer) {
  fs::create_directories(home.at("telemetry"));
  ASSERT_TRUE(telemetry::write_atomic(at("today.json"), "x"));
  EXPECT_EQ(read("today.json"), "x");
  EXPECT_FALSE(exists("today.tmp"));
  // A folder cannot be opened for writing, which makes the first step fail without touching
  // today.json.
  fs::create_directories(at("today.tmp"));  // the temporary name taken by a folder
  EXPECT_FALSE(telemetry::write_atomic(at("today.json"), "y"));
  EXPECT_EQ(read("today.json"), "x");
  EXPECT_NE(telemetry::random_u64(), telemetry::random_u64());
}

// The loop itself: it handles what comes at once and ends when the queue closes.
TEST_F(UsageWorker, TheLoopRunsUntilTheQueueCloses) {
  switch_on();
  // The test makes its own channel, so run() can be called on this thread with no producers
  // involved.
  auto [sender, receiver] = support::channel<Message>(telemetry::queue_capacity);
  sender.send(event(Event{Event::Command{"tab.new"}}));
  sender.send(event(Event{Event::Quit{}}));
  // Closing the sending side lets run() return once the two events are handled. Without it the
  // loop would go on waiting for more.
  sender.reset();
  telemetry::Worker w = worker();
  w.next_send = INT64_MAX;
  // open() is not called here: the one startup counted below shows that run() does it.
  w.run(receiver);
  EXPECT_FALSE(exists("running"));
  EXPECT_EQ(stored().commands, (std::set<std::string>{"tab.new"}));
  EXPECT_EQ(stored().startups, 1u);
}

}  // namespace
}  // namespace mirvo_app::telemetry_test
