// What the usage-report tests share: a home folder of their own, the switch's environment
// cleared (the test environment turns reports off), the process-wide state as before any start,
// and a worker on clocks the test moves.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "src/mods/request.h"
#include "src/telemetry/state.h"
#include "src/telemetry/worker.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace mirvo_app::telemetry_test {

namespace fs = std::filesystem;

// 2024-03-10T12:00:00Z.
inline constexpr int64_t noon_ns = 1'710'072'000LL * 1'000'000'000;
inline constexpr int64_t day_ns = 86'400LL * 1'000'000'000;
inline constexpr int64_t second_ns = 1'000'000'000;

class TelemetryTest : public ::testing::Test {
 protected:
  TelemetryTest() {
    for (const char* name : {"DO_NOT_TRACK", "MIRVO_TELEMETRY", "CI", "GITHUB_ACTIONS", "GITLAB_CI", "CIRCLECI",
                             "BUILDKITE", "JENKINS_URL", "TEAMCITY_VERSION", "MIRVO_TELEMETRY_URL"})
      ::unsetenv(name);
    ::setenv("MIRVO_APP_HOME", home.path().c_str(), 1);
    telemetry::reset_for_tests();
  }
  ~TelemetryTest() override {
    telemetry::reset_for_tests();
    mods::forget_request_channel();
  }

  // Reporting on, as a person's setting with nothing in the environment makes it.
  void switch_on() { telemetry::set_setting(true); }

  // A worker on the test's clocks, in the test's home folder.
  telemetry::Worker worker(std::shared_ptr<zoda::http_client::HttpClient> client = nullptr) {
    telemetry::WorkerSetup setup;
    setup.clock.monotonic_ns = [this] { return mono; };
    setup.clock.unix_ns = [this] { return wall; };
    setup.client = std::move(client);
    return telemetry::Worker(std::move(setup));
  }
  // Both clocks forward.
  void pass(int64_t seconds) {
    mono += seconds * second_ns;
    wall += seconds * second_ns;
  }

  std::string at(const std::string& relative) const { return home.at("telemetry/" + relative); }
  bool exists(const std::string& relative) const { return fs::exists(at(relative)); }
  std::optional<std::string> read(const std::string& relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories(fs::path(at(relative)).parent_path());
    std::ofstream(at(relative), std::ios::binary) << text;
  }

  mirvo_test::RestoreEnv env{"DO_NOT_TRACK",     "MIRVO_TELEMETRY", "CI",          "GITHUB_ACTIONS",
                             "GITLAB_CI",        "CIRCLECI",        "BUILDKITE",   "JENKINS_URL",
                             "TEAMCITY_VERSION", "MIRVO_TELEMETRY_URL", "MIRVO_APP_HOME"};
  test_support::TempDir home{"mirvo-telemetry"};
  int64_t mono = 1'000 * second_ns;
  int64_t wall = noon_ns;
};

}  // namespace mirvo_app::telemetry_test
