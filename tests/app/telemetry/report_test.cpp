// The usage report: its keys in order, the buckets, the median, the caps, the version filter,
// the mods and key bindings it reads from the home folder, and the report's address.
#include <stdlib.h>

#include <string>

#include "src/build_info/build_info.h"
#include "src/keys/keys.h"
#include "src/telemetry/day.h"
#include "src/telemetry/report.h"
#include "src/telemetry/worker.h"
#include "tests/app/telemetry/telemetry_fixture.h"

namespace mirvo_app::telemetry_test {
namespace {

using Report = TelemetryTest;
namespace json = support::json;

// Gives just the "usage" object as text, so a check can look for one key and its value. The report
// is a temporary, so it is searched and rendered within the one expression, while it still exists.
std::string usage_of(const telemetry::Day& day, const std::string& home) {
  return json::to_string(*day.report("0123456789abcdef0123456789abcdef", home).find("usage"));
}

// The check compares the whole text, so a key that is added, dropped, renamed or moved fails it.
// The inputs are chosen so that each bucket and filter has something to change.
TEST_F(Report, ADayBecomesTheReportInItsOrder) {
  telemetry::Day day = telemetry::Day::fresh("2024-03-10");
  // 3'700 seconds is just past one hour and lands in "1-4h"; the 59 below is short of a minute and
  // is reported as "0".
  day.open_secs = 3'700;
  day.foreground_secs = 59;
  day.startups = 3;
  // Sorted, the middle value is 900, hence "0.5-1s". The average, 1'433, would land in "1-2s".
  day.startup_ms = {400, 3'000, 900};
  day.unclean_exits = 1;
  day.agents = {"claude", "codex"};
  day.agents_open = 2;
  day.agents_working = 1;
  day.spaces = 5;
  day.tabs = 21;
  day.terminals = 1;
  // Given as main, custom but expected as custom, main: the order of insertion does not reach the
  // report.
  day.layouts = {"main", "custom"};
  // Neither name appears in the expected text; the two are only counted, as "custom":2.
  day.mods = {"tabs", "mine"};
  day.commands = {"tab.new"};
  day.core = "mrc 0.4.1";
  day.welcome = "finished";
  day.events = {{"core_lost", 2}};
  // Version and architecture are taken from the build, so the expected text holds whatever version
  // or machine the test is built for.
  const std::string app = std::string(R"({"version":")") + std::string(build_info::version()) +
                          R"(","os":"linux","arch":")" + std::string(build_info::arch()) + R"(","channel":"stable"})";
  EXPECT_EQ(json::to_string(day.report("0123456789abcdef0123456789abcdef", home.path().string())),
            R"({"v":1,"install":"0123456789abcdef0123456789abcdef","day":"2024-03-10","app":)" + app +
                R"(,"core":{"version":"0.4.1"},"usage":{"open":"1-4h","foreground":"0","startups":3,)"
                R"("startup":"0.5-1s","unclean_exits":1},"agents":["claude","codex"],"agents_open":"2-5",)"
                R"("agents_working":"1","spaces":"2-5","tabs":"21+","terminals":"1","layouts":["custom","main"],)"
                R"("mods":{"builtin":[],"builtin_edited":0,"custom":2},"commands":["tab.new"],)"
                R"("custom":{"keys":false,"theme":false},"welcome":"finished","events":{"core_lost":2}})");
  // A day with nothing recorded keeps its keys: unknown values are null, and the welcome state is
  // the word "none".
  telemetry::Day empty = telemetry::Day::fresh("2024-03-10");
  const json::Value quiet = empty.report("x", home.path().string());
  EXPECT_TRUE(quiet.find("core")->find("version")->is_null());
  EXPECT_EQ(*quiet.find("welcome")->as_string(), "none");
  EXPECT_TRUE(quiet.find("usage")->find("startup")->is_null());
}

TEST_F(Report, BucketsMediansAndCaps) {
  struct Case {
    uint64_t seconds;
    const char* bucket;
  } durations[] = {{0, "0"},           {59, "0"},        {60, "<15m"},     {899, "<15m"}, {900, "15m-1h"},
                   {3'600, "1-4h"},    {14'399, "1-4h"}, {14'400, "4-8h"}, {28'799, "4-8h"}, {28'800, "8h+"}};
  // The cases sit on both sides of each bound. A bound belongs to the bucket above it: 899 is
  // still "<15m", 900 is already "15m-1h".
  for (const Case& c : durations) EXPECT_EQ(telemetry::duration_bucket(c.seconds), c.bucket) << c.seconds;
  // The first element spells out its type because a bare {1, "1"} gives the loop nothing to deduce
  // one from; the others convert to it.
  for (auto [count, bucket] : {std::pair<uint64_t, const char*>{0, "0"}, {1, "1"}, {2, "2-5"}, {5, "2-5"},
                               {6, "6-20"}, {20, "6-20"}, {21, "21+"}})
    EXPECT_EQ(telemetry::count_bucket(count), bucket) << count;
  for (auto [ms, bucket] : {std::pair<uint64_t, const char*>{499, "<0.5s"}, {500, "0.5-1s"}, {1'000, "1-2s"},
                            {2'000, "2-5s"}, {4'999, "2-5s"}, {5'000, "5s+"}})
    EXPECT_EQ(telemetry::startup_bucket(ms), bucket) << ms;

  telemetry::Day day = telemetry::Day::fresh("2024-03-10");
  const std::string h = home.path().string();
  // Deliberately unsorted: the middle one as recorded is 400, which would give "<0.5s", while the
  // median by size is 900.
  day.startup_ms = {3'000, 400, 900};
  EXPECT_NE(usage_of(day, h).find(R"("startup":"0.5-1s")"), std::string::npos);
  day.startup_ms = {900, 400};  // the upper of the two middle values
  EXPECT_NE(usage_of(day, h).find(R"("startup":"0.5-1s")"), std::string::npos);
  // Tells the upper middle value from the other choices: 2'100 gives "2-5s", the lower one would
  // give "<0.5s" and the average, 1'250, "1-2s".
  day.startup_ms = {400, 2'100};
  EXPECT_NE(usage_of(day, h).find(R"("startup":"2-5s")"), std::string::npos);
  // Both counts stop at 99. The comma and the brace after the number in the expected texts make
  // sure that it ends there.
  day.startups = 150;
  day.unclean_exits = 100;
  EXPECT_NE(usage_of(day, h).find(R"("startups":99,)"), std::string::npos);
  EXPECT_NE(usage_of(day, h).find(R"("unclean_exits":99})"), std::string::npos);
}

// Text that does not fit becomes the one word "other", so free text never reaches a report. The
// passing cases have three numbers of at most four digits and perhaps a known tag, whose own
// number follows a dot: "-alpha.1234" passes, "-rc1" and "-rc.12345" do not.
TEST_F(Report, TheVersionFilterPassesOnlyPlainVersions) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"mrc 0.4.1", "0.4.1"},
      {" mrc mrc vv1.0.0-preview \n", "1.0.0-preview"},
      {"v1.2.3", "1.2.3"},
      {"1.2.3-rc", "1.2.3-rc"},
      {"1.2.3-beta.2", "1.2.3-beta.2"},
      {"1.2.3-alpha.1234", "1.2.3-alpha.1234"},
      {"1234.0.9999", "1234.0.9999"},
      {"1.2", "other"},
      {"1.2.3.4", "other"},
      {"12345.1.1", "other"},
      {"1..3", "other"},
      {"1.2.3-gamma", "other"},
      {"1.2.3-rc1", "other"},
      {"1.2.3-rc.12345", "other"},
      {"1.2.3-rc.", "other"},
      {"1.2.3-", "other"},
      {"mirvo core, a good one", "other"},
      {"", "other"},
      {"1.2.\xd9\xa3", "other"},  // a digit, but not an ASCII one
  };
  for (const Case& c : cases) EXPECT_EQ(telemetry::version(c.text), c.shown) << c.text;
}

TEST_F(Report, KeysAreCustomWhenTheyDifferFromTheShippedOnes) {
  telemetry::Day day = telemetry::Day::fresh("2024-03-10");
  // Builds a new report at each call, so each check sees keys.json as it was last written.
  auto keys = [&] {
    return json::to_string(*day.report("x", home.path().string()).find("custom")->find("keys"));
  };
  EXPECT_EQ(keys(), "false");  // none to read
  // The unnamed stream is closed at the end of the statement, so the file is complete before
  // keys() reads it.
  std::ofstream(home.at("keys.json")) << keys::default_text();
  EXPECT_EQ(keys(), "false");
  std::ofstream(home.at("keys.json")) << R"({"global": {}})";
  EXPECT_EQ(keys(), "true");
  // A file that cannot be parsed counts as custom, not as missing.
  std::ofstream(home.at("keys.json")) << "{not json";
  EXPECT_EQ(keys(), "true");
}

TEST_F(Report, TheAddressIsTheVariablesOrTheBuiltInOne) {
  const std::string builtin = std::string(build_info::report_service()) + "/v1/report";
  EXPECT_EQ(builtin, "http://127.0.0.1:9/v1/report");  // this build sends nowhere
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<std::string> address;
  } cases[] = {
      {nullptr, builtin},
      {"", builtin},
      {"http://127.0.0.1:8080/r ", "http://127.0.0.1:8080/r "},  // as it stands
      {"HTTPS://reports.example/v1", "HTTPS://reports.example/v1"},
      {"file:///etc/passwd", std::nullopt},
      {"127.0.0.1:80", std::nullopt},
      {"https:/x", std::nullopt},
  };
  // An empty variable counts as unset, but one with an unusable address gives no address at all:
  // it does not fall back to the built-in one.
  for (const Case& c : cases) {
    if (c.value) ::setenv("MIRVO_TELEMETRY_URL", c.value, 1);
    else ::unsetenv("MIRVO_TELEMETRY_URL");
    EXPECT_EQ(telemetry::endpoint(), c.address) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace mirvo_app::telemetry_test
