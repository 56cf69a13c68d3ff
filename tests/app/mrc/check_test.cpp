/*
 * Checks how the facts in a core's hello reply are turned into a verdict: nothing when the core
 * can be used, otherwise what has to be set up first. The verdict looks at the generation, then
 * the version, then the methods, and the first thing wrong decides. The last test takes the
 * version reader by itself, since the comparison with the lowest usable version, 0.1.11, rests on
 * it.
 */
#include "src/mrc/check.h"

#include <gtest/gtest.h>

namespace {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;
using Need = mirvo_app::setup::Need;

// The text must be valid JSON, as the result of the parse is used unchecked.
json::Value hello_facts(std::string_view text) { return *json::parse(text); }

const char* const all_methods =
    R"(["terminal.run","terminal.list","terminal.kill","terminal.label","terminal.attach","terminal.keep",)"
    R"("doc.get","doc.set","events.subscribe"])";

// Facts that pass on generation and methods, so that the version alone decides.
json::Value with_version(std::string_view version) {
  json::Value v = hello_facts(std::string(R"({"generation":1,"methods":)") + all_methods + "}");
  v.set("version", version);
  return v;
}

TEST(Check, ClassifiesCoresByGenerationVersionAndMethods) {
  // In the order the application lists them, which is also the order in which missing ones are
  // reported.
  const std::vector<std::string> nine(std::begin(mrc::required_methods), std::end(mrc::required_methods));
  struct Case {
    std::string facts;
    std::optional<Need> need;
  };
  const std::string methods = all_methods;
  // An outdated verdict carries the version found and the one needed, with 0.0.0 for a version
  // that is missing or isn't text. A generation of 1.0 is no whole number and counts as none.
  // Methods match by exact spelling, so "Terminal.Keep" leaves terminal.keep missing, and a
  // methods member that isn't a list leaves all nine missing.
  const Case cases[] = {
      {R"({"generation":1,"version":"0.1.11","methods":)" + methods + "}", std::nullopt},
      {R"({"generation":1,"version":"mrc 0.2.0","methods":)" + methods + R"(,"features":["automatic_input"]})",
       std::nullopt},
      // No result in the hello reply, or no usable generation: outdated.
      {"null", Need{Need::Outdated{"0.0.0", "0.1.11"}}},
      {R"({"version":"0.1.12","methods":)" + methods + "}", Need{Need::Outdated{"0.1.12", "0.1.11"}}},
      {R"({"generation":-1,"version":"0.1.12"})", Need{Need::Outdated{"0.1.12", "0.1.11"}}},
      {R"({"generation":1.0,"version":7})", Need{Need::Outdated{"0.0.0", "0.1.11"}}},
      // The generation is looked at before the version.
      {R"({"generation":2,"version":"0.0.1"})", Need{Need::TooNew{2}}},
      {R"({"generation":18446744073709551615})", Need{Need::TooNew{18446744073709551615ull}}},
      {R"({"generation":1,"version":"0.1.11","methods":["terminal.run","terminal.list","terminal.kill",)"
       R"("terminal.label","terminal.attach","doc.get","doc.set",7,"Terminal.Keep"]})",
       Need{Need::MissingMethods{{"terminal.keep", "events.subscribe"}}}},
      {R"({"generation":1,"version":"0.1.11","methods":"terminal.run"})", Need{Need::MissingMethods{nine}}},
  };
  for (const Case& c : cases) EXPECT_EQ(mrc::check(hello_facts(c.facts)), c.need) << c.facts;
}

TEST(Check, ReadsTheVersionFormsCoresPrint) {
  struct Case {
    const char* version;
    bool ready;
  };
  const Case cases[] = {
      {"mrc 0.1.11", true},    {"0.1.10", false},      {"ver0.1.12", true},  {"0.1.11-beta.2", true},
      {"0.1", false},          {"  0.1.11  ", true},   {"mrc mrc 0.1.11", true}, {"0.1.9", false},
      {"0.2.0", true},         {"1.0.0", true},        {"+0.+1.+11", true},  {"", false},
  };
  for (const Case& c : cases) {
    const std::optional<Need> need = mrc::check(with_version(c.version));
    EXPECT_EQ(!need.has_value(), c.ready) << c.version;
    if (need) {
      // The version is reported as the core wrote it, so "0.1" is not filled up to "0.1.0".
      EXPECT_EQ(*need, (Need{Need::Outdated{c.version, "0.1.11"}})) << c.version;
    }
  }
}

TEST(Check, SemverReadsThreeNumbersAndCountsAnythingElseAsZero) {
  struct Case {
    const char* text;
    mrc::Version version;
  };
  // A part that can't be read becomes zero without spoiling the others, and a fourth part is
  // ignored. One plus sign before a number is accepted, two are not.
  const Case cases[] = {
      {"1.2.3", {1, 2, 3}},
      {"mrc 0.1.11", {0, 1, 11}},
      {"ver0.1.12", {0, 1, 12}},
      {"0.1.11-beta.2", {0, 1, 11}},
      {"0.1", {0, 1, 0}},
      {"1..3", {1, 0, 3}},
      {"1.2.3.4", {1, 2, 3}},
      {"18446744073709551616.1.1", {0, 1, 1}},  // beyond 64 bits
      {"++1.1.1", {0, 1, 1}},
      {"1.x2.3", {1, 0, 3}},
      {"", {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(mrc::semver(c.text), c.version) << c.text;
  // Compared as text, "0.1.9" would come after "0.1.11".
  EXPECT_LT(mrc::semver("0.1.9"), mrc::semver("0.1.11"));
  EXPECT_LT(mrc::semver("0.1.11"), mrc::semver("0.2.0"));
}

}  // namespace
