// Known agents: each entry marked installed or not, the answer remembered per machine for up to
// a minute and only for the same program names, with a fake login shell that counts its probes.
#include "src/mods/known_agents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "src/programs/probe.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace mods = mirvo_app::mods;
namespace programs = mirvo_app::programs;
namespace json = support::json;

namespace {

class KnownAgents : public ::testing::Test {
 protected:
  void SetUp() override {
    mods::forget_known_agents();
    programs::reset_probe_runner();
    // The login shell: one line per probe into a count file; "claude" and "codex" are installed.
    const std::string shell = dir.at("fake-shell");
    // The script drops its first three arguments and takes the rest as program names, printing one
    // marked line for each installed one. The stream is a temporary, so the file is closed before
    // it is made executable and run.
    std::ofstream(shell) << "#!/bin/sh\necho probe >> " << dir.at("probes")
                         << "\nshift 3\nfor c; do case $c in claude|codex) printf 'mirvo-has:%s\\n' $c;; esac; done\n";
    ::chmod(shell.c_str(), 0755);
    ::setenv("SHELL", shell.c_str(), 1);
    programs::ProbeRunner remote;
    // Answers codex whatever names are asked for. The callback holds a pointer to this fixture, so
    // TearDown has to reset the runner before the fixture goes.
    remote.run_remote = [this](const std::string& machine, const std::string&,
                               const std::vector<std::string>&) -> std::expected<std::string, std::string> {
      ++remote_probes[machine];
      return std::string("mirvo-has:codex\n");
    };
    programs::set_probe_runner(std::move(remote));
  }
  void TearDown() override {
    mods::forget_known_agents();
    programs::reset_probe_runner();
  }
  // Before the first probe there is no count file; the stream then fails to open and the result is
  // 0.
  size_t probes() const {
    std::ifstream in(dir.at("probes"));
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  // The text must be a JSON array, as neither the parse nor the cast is checked.
  static std::vector<json::Value> entries(std::string_view text) { return *json::parse(text)->as_array(); }

  mirvo_test::RestoreEnv env{"SHELL"};
  mirvo_app::test_support::TempDir dir{"mirvo-known-agents"};
  std::map<std::string, int> remote_probes;
};

}  // namespace

// Only the first element of "run" is looked up, so [3, "claude"] counts as not installed although
// claude is. An "installed" value already there is overwritten where it stands; a missing one is
// added at the end.
TEST_F(KnownAgents, EachEntryIsMarkedInPlaceAndInOrder) {
  const json::Value answer = mods::known_agents(std::nullopt, entries(R"([
    {"run": ["claude", "--fast"], "installed": "stale", "name": "Claude"},
    {"run": ["aider"]},
    {"name": "no run"},
    {"run": []},
    {"run": [3, "claude"]},
    {"run": ["codex"]}])"), 0);
  EXPECT_EQ(json::to_string(answer),
            R"([{"run":["claude","--fast"],"installed":true,"name":"Claude"},{"run":["aider"],"installed":false},)"
            R"({"name":"no run","installed":false},{"run":[],"installed":false},{"run":[3,"claude"],"installed":false},)"
            R"({"run":["codex"],"installed":true}])");
}

TEST_F(KnownAgents, AnAnswerIsUsedForAMinuteAndOnlyForTheSameNames) {
  const auto table = entries(R"([{"run": ["claude"]}, {"run": ["aider"]}])");
  mods::known_agents(std::nullopt, table, 1'000);
  mods::known_agents(std::nullopt, table, 60'999);  // 59 whole seconds later
  EXPECT_EQ(probes(), 1u);
  // 61,000 - 1,000 is exactly 60,000 ms, the first moment at which the answer is too old.
  mods::known_agents(std::nullopt, table, 61'000);
  EXPECT_EQ(probes(), 2u) << "a minute old: asked again";
  mods::known_agents(std::nullopt, entries(R"([{"run": ["claude"]}, {"run": ["aider"]}, {"run": ["codex"]}])"), 61'001);
  EXPECT_EQ(probes(), 3u) << "a new agent in the table is looked for at once";

  // Each machine keeps its own answer, apart from this one's.
  const json::Value there = mods::known_agents("box", table, 61'002);
  mods::known_agents("box", table, 61'003);
  mods::known_agents("other", table, 61'004);
  EXPECT_EQ(remote_probes, (std::map<std::string, int>{{"box", 1}, {"other", 1}}));
  EXPECT_EQ(json::to_string(there), R"([{"run":["claude"],"installed":false},{"run":["aider"],"installed":false}])");
  // The local answer from 61,001 still serves, so the lookups for box and other did not displace
  // it.
  mods::known_agents(std::nullopt, entries(R"([{"run": ["claude"]}, {"run": ["aider"]}, {"run": ["codex"]}])"), 61'005);
  EXPECT_EQ(probes(), 3u);
}
