// What the pane's tests share: the scripted fake core with its frame log, the settings put back
// after a test, and a headless application whose tasks run until a condition holds while the
// core's reader thread delivers in real time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/mrc/core.h"
#include "src/settings/effective.h"
#include "tests/app/mrc/fake_core_fixture.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda_test/app.h"

namespace mirvo_app::pane_test {

// Puts the settings in effect back when it goes.
class RestoreSettings {
 public:
  RestoreSettings() : saved_(*settings::get()) {}
  ~RestoreSettings() { settings::install(saved_); }
  RestoreSettings(const RestoreSettings&) = delete;
  RestoreSettings& operator=(const RestoreSettings&) = delete;

 private:
  settings::Settings saved_;
};

// A hello that offers automatic input, and one that does not.
inline constexpr const char* hello_automatic =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","features":["automatic_input"]}})";
inline constexpr const char* hello_plain = R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13"}})";

// A scripted answer of the fake core: the result or the error of the remembered request.
inline std::string reply(const std::string& result) { return R"({"jsonrpc":"2.0","id":ID,"result":)" + result + "}"; }
inline std::string failure(const std::string& error) { return R"({"jsonrpc":"2.0","id":ID,"error":)" + error + "}"; }

// A root view that draws nothing.
struct Blank {
  zoda::AnyElement render(zoda::Window&, zoda::Context<Blank>&);
};

class PaneTest : public test_support::FakeCoreTest {
 protected:
  // Runs the application's work until `done` holds, waiting for the core's threads in between;
  // fails the test after five seconds.
  void run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 2500; ++i) {
      t.run_until_parked();
      if (done()) return;
      ::usleep(2000);
    }
    ADD_FAILURE() << "timed out";
  }

  // Waits until the fake has read everything sent so far: frames are written in the order they
  // were queued, and the fake logs each one before it answers the next call.
  void settle(const mrc::Core& core) { ASSERT_TRUE(core.call_timeout("echo", nullptr, 5000)); }

  // Forgets what the fakes logged so far.
  void clear_log() { std::ofstream(temp_.path() / "log", std::ios::trunc); }

  // The frames the fake logged on `channel`, as "<kind> <payload>".
  std::vector<std::string> sent_on(uint32_t channel) const {
    const std::string prefix = "frame " + std::to_string(channel) + " ";
    std::vector<std::string> out;
    for (const std::string& line : frames())
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    return out;
  }

  RestoreSettings settings_;
  zoda_test::TestApp t;
};

inline zoda::AnyElement Blank::render(zoda::Window&, zoda::Context<Blank>&) { return zoda::element::into_any(zoda::div()); }

}  // namespace mirvo_app::pane_test
