// An environment of its own for one test: private runtime and state folders, so the test gets
// a mirvo-core server of its own, which is stopped and reaped at the end.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "src/mrc/core.h"
#include "src/mrc/stream.h"
#include "support/json.h"
#include "support/process.h"
#include "tests/app/core_server.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace support::json {
// Values show as their JSON text in test failures.
inline void PrintTo(const Value& v, std::ostream* os) { *os << to_string(v); }
}  // namespace support::json

namespace mirvo_core::test_support {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;

class CoreEnv {
 public:
  explicit CoreEnv(int64_t linger_ms = 60'000) {
    // The server leaves its starter's process tree; as subreaper this test collects it.
    ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper_before_);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::setenv("XDG_RUNTIME_DIR", temp_.at("run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", temp_.at("state").c_str(), 1);
    ::setenv("MIRVO_CORE_LINGER_MS", std::to_string(linger_ms).c_str(), 1);
    ::setenv("MIRVO_APP_LOG", "warn,mirvo_core=debug", 1);
    ::unsetenv("MIRVO_CORE_CLIENT_WITHIN_MS");
    ::unsetenv("MIRVO_CORE_STALL_MS");
    std::filesystem::create_directories(temp_.at("run"));
  }
  ~CoreEnv() {
    stop();
    // The server's log tells what happened on its side.
    if (::testing::Test::HasFailure()) {
      std::ifstream log(state() + "/core.log");
      std::cerr << "--- core.log\n" << log.rdbuf() << "---\n";
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, subreaper_before_);
  }
  CoreEnv(const CoreEnv&) = delete;
  CoreEnv& operator=(const CoreEnv&) = delete;

  std::string at(const std::string& relative) const { return temp_.at(relative); }
  std::string root() const { return temp_.path().string(); }
  std::string runtime() const { return temp_.at("run/mirvo-core"); }
  std::string socket() const { return runtime() + "/core.sock"; }
  std::string state() const { return temp_.at("state/mirvo-core"); }

  // Sets a variable of the server's environment; takes effect for a server started after it.
  void set_server_env(const char* name, const std::string& value) const { ::setenv(name, value.c_str(), 1); }

  // Starts the server unless this environment started or reached one already, and waits until
  // it listens.
  void start() {
    if (reached_) return;
    reached_ = true;
    auto started = mirvo_test::start_core_server(MIRVO_CORE_BIN, runtime(), socket());
    EXPECT_TRUE(started) << started.error();
  }

  // A client connection through `mirvo-core connect`, as the application makes it, to the
  // server this environment started (once, on the first connection).
  std::shared_ptr<mrc::Core> connect() {
    start();
    return bridge_connect();
  }
  // The same without starting the server first: the bridge starts it when none runs, as on the
  // application's first start.
  std::shared_ptr<mrc::Core> bridge_connect() {
    reached_ = true;
    auto core = mrc::Core::connect_program(MIRVO_CORE_BIN, mirvo_test::core_start_bound_ms);
    EXPECT_TRUE(core) << (core ? "" : core.error().detailed());
    return core ? *core : nullptr;
  }

  // The running server's pid, from its lock file; 0 when none ran.
  pid_t server_pid() const {
    std::ifstream in(runtime() + "/server.lock");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }

  // Asks the server to stop (SIGTERM) and waits until it is gone (it is this process's child:
  // started here, or adopted as subreaper).
  void stop() {
    const pid_t pid = server_pid();
    // Only a child still running: a pid of the lock file that was reaped may be another's by now.
    if (pid <= 0 || ::waitpid(pid, nullptr, WNOHANG) != 0 || ::kill(pid, SIGTERM) != 0) return;
    reached_ = false;
    auto ended = support::process::wait_for(pid, mirvo_test::core_start_bound_ms);
    if (ended && !*ended) ADD_FAILURE() << "the server did not stop";
  }

 private:
  mirvo_test::RestoreEnv env_{"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "MIRVO_CORE_LINGER_MS", "MIRVO_APP_LOG",
                              "MIRVO_CORE_CLIENT_WITHIN_MS", "MIRVO_CORE_STALL_MS"};
  int subreaper_before_ = 0;
  bool reached_ = false;
  mirvo_app::test_support::TempDir temp_{"mrc"};
};

// One run of the command line as a program: its exit status (-1 when a signal ended it) and
// what it wrote.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};
Ran mrc_cli(std::vector<std::string> args);

// A JSON value from text, for expectations.
inline json::Value j(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

inline const json::Value& member(const json::Value& v, std::string_view name) {
  static const json::Value none;
  const json::Value* m = v.find(name);
  return m ? *m : none;
}

inline std::string text_of(const json::Value& v) { return v.is_string() ? *v.as_string() : json::to_string(v); }

// {"terminal": address}: the parameters of the calls about one terminal.
inline json::Value terminal_params(const std::string& address) {
  json::Value p = json::Value::object();
  p.set("terminal", address);
  return p;
}

// A call that must succeed.
inline json::Value call(mrc::Core& core, std::string_view method, json::Value params) {
  auto result = core.call_timeout(method, std::move(params), 10'000);
  EXPECT_TRUE(result) << method << ": " << (result ? "" : result.error().detailed());
  return result ? *result : json::Value();
}

// The `data.kind` of a failed call's core error, or "ok".
std::string failure_kind(const std::expected<json::Value, support::Error>& result);

// An attached terminal, read and written as a terminal view would.
class Viewer {
 public:
  Viewer(std::shared_ptr<mrc::Core> core, uint32_t channel);

  // Output until `predicate(all output so far)` holds or the time runs out; acknowledges as it
  // consumes. True when it held.
  bool read_until(const std::function<bool(const std::string&)>& predicate, int64_t timeout_ms = 10'000);
  bool read_until_contains(std::string_view text, int64_t timeout_ms = 10'000) {
    return read_until([&](const std::string& out) { return out.find(text) != std::string::npos; }, timeout_ms);
  }
  // Reads until the core closes the channel; its close value (null on time-out or loss).
  json::Value read_to_close(int64_t timeout_ms = 10'000);

  // One raw item, not acknowledged; nothing when none came in time.
  std::optional<mrc::Stream> take(int64_t timeout_ms) { return stream_.recv_timeout(timeout_ms); }
  void acknowledge(uint32_t bytes) const;

  void type(std::string_view bytes) const { core_->send(channel_, 0, bytes); }
  void resize(uint16_t cols, uint16_t rows) const;
  void focus(bool focused) const { core_->send(channel_, 4, focused ? std::string_view("\x01", 1) : std::string_view("\x00", 1)); }
  void detach() const { core_->send(channel_, 2, ""); }

  const std::string& output() const { return output_; }
  uint32_t channel() const { return channel_; }

 private:
  // One item; false when nothing came in time or the stream is over.
  bool next(int64_t timeout_ms);

  std::shared_ptr<mrc::Core> core_;
  uint32_t channel_;
  support::Receiver<mrc::Stream> stream_;
  std::string output_;
  std::optional<json::Value> closed_;
  bool ended_ = false;
};

// Starts a terminal and attaches to it.
struct Started {
  std::string address;
  std::unique_ptr<Viewer> viewer;
};
Started run_attached(const std::shared_ptr<mrc::Core>& core, json::Value argv, json::Value extra = json::Value::object());

// The event stream, read line by line.
class EventReader {
 public:
  // Subscribes; grants `credit` at once when above 0.
  explicit EventReader(std::shared_ptr<mrc::Core> core, uint32_t credit = 1 << 20);
  void grant(uint32_t bytes) const;
  // The next line, or null when none comes in time. Every line read is acknowledged.
  json::Value next(int64_t timeout_ms = 10'000);
  // The next "event" line of `type` (other lines are kept in `seen`), or null.
  json::Value next_of(std::string_view type, int64_t timeout_ms = 10'000);
  const json::Value& reply() const { return reply_; }
  std::vector<json::Value> seen;

 private:
  std::shared_ptr<mrc::Core> core_;
  json::Value reply_;
  uint32_t channel_ = 0;
  support::Receiver<mrc::Stream> stream_;
  std::string partial_;
  std::deque<json::Value> lines_;
};

}  // namespace mirvo_core::test_support
