// What the tests that read zoda-demo's windows as an assistive client share: a private display and
// session bus with the accessibility bus launcher on it, libatspi set up on that bus, the demo with
// both of its outputs read, and a few walks over libatspi's objects.
#pragma once

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/servers.h"

namespace zoda_linux_test {

// The accessibility bus launcher on the private session bus, with a runtime folder of its own
// (the bus's socket lives there); ended with SIGTERM so that it ends the bus it started.
class BusLauncher {
 public:
  BusLauncher() = default;
  BusLauncher(const BusLauncher&) = delete;
  BusLauncher& operator=(const BusLauncher&) = delete;
  ~BusLauncher() { stop(); }
  bool start(const std::string& session, const std::string& display) {
    runtime_ = std::filesystem::temp_directory_path() / ("zoda-atspi-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    support::process::Options options;
    options.out = support::process::Stdio::Null;
    options.err = support::process::Stdio::Null;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", session}, {"XDG_RUNTIME_DIR", runtime_.string()}, {"DISPLAY", display}};
    auto child = support::process::spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, options);
    if (!child) return false;
    pid_ = child->pid;
    return true;
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      (void)support::process::wait(pid_);
      pid_ = -1;
    }
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    runtime_.clear();
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path runtime_;
};

// The accessibility bus's address, as the session bus's org.a11y.Bus gives it once our launcher
// serves it; empty before. The call must not start the service: the bus would start a launcher
// of its own (the installed service file names one), which might win the name, and stopping
// ours would then leave the accessibility bus running.
inline std::string accessibility_bus_address(const std::string& session) {
  sd_bus* bus = nullptr;
  std::string address;
  if (sd_bus_new(&bus) < 0) return address;
  if (sd_bus_set_address(bus, session.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    const char* text = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress") >=
            0 &&
        sd_bus_message_set_auto_start(call, 0) >= 0 && sd_bus_call(bus, call, 0, nullptr, &reply) >= 0 &&
        sd_bus_message_read(reply, "s", &text) >= 0 && text)
      address = text;
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
  }
  sd_bus_flush_close_unref(bus);
  return address;
}

// What an assistive client in the test process needs: a private Xvfb, a private session bus with
// the accessibility bus launcher on it, and libatspi reading that accessibility bus
// ($AT_SPI_BUS_ADDRESS points at it while the session lasts; libatspi is let go first). Objects
// of libatspi must be released before the session ends.
struct AtspiSession {
  Xvfb display;
  PrivateBus session;
  BusLauncher launcher;
  std::string a11y_bus;
  std::optional<EnvScope> bus_variable;
  bool initialised = false;

  AtspiSession() = default;
  AtspiSession(const AtspiSession&) = delete;
  AtspiSession& operator=(const AtspiSession&) = delete;
  ~AtspiSession() {
    if (initialised) (void)atspi_exit();
  }
  // Empty once everything runs; else what failed.
  std::string start(const char* geometry) {
    if (!display.start(geometry)) return "Xvfb did not start";
    if (!session.start()) return "dbus-daemon did not start";
    if (!launcher.start(session.address(), display.name())) return "the accessibility bus launcher did not start";
    if (!within_seconds(60, [&] { return !(a11y_bus = accessibility_bus_address(session.address())).empty(); }))
      return "no accessibility bus";
    bus_variable.emplace("AT_SPI_BUS_ADDRESS", a11y_bus);
    if (atspi_init() != 0) return "libatspi did not start";
    initialised = true;
    return {};
  }
};

// libatspi keeps the applications it met across atspi_exit, bound to the accessibility bus they
// came from: in a second session of one process even the desktop answers "The application no
// longer exists". So a test with a session runs in a process of its own: called first in the
// test, this runs the test again as a child of the test program (only this test, once, marked
// by ZODA_ATSPI_CHILD) and gives its verdict; it is true in the parent, which then returns, and
// false in the child, which goes on with the test.
inline bool ran_in_a_process_of_its_own() {
  if (std::getenv("ZODA_ATSPI_CHILD")) return false;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  support::process::Options options;
  options.out = support::process::Stdio::Inherit;
  options.err = support::process::Stdio::Inherit;
  // The child runs the one test once, whatever sharding or repeating this run was given.
  options.env = {{"ZODA_ATSPI_CHILD", "1"}, {"GTEST_TOTAL_SHARDS", "1"}, {"GTEST_SHARD_INDEX", "0"}};
  auto child = support::process::spawn({"/proc/self/exe", "--gtest_filter=" + name, "--gtest_repeat=1", "--gtest_brief=1"},
                                       options);
  EXPECT_TRUE(child) << child.error().detailed();
  if (child) EXPECT_TRUE(support::process::wait(child->pid).success()) << name << " failed in its own process (above)";
  return true;
}

// zoda-demo on a page with --print-events, with both of its outputs read: the page's JSON lines
// and the log. Ended by its pid.
class LoggedDemo {
 public:
  LoggedDemo() = default;
  LoggedDemo(const LoggedDemo&) = delete;
  LoggedDemo& operator=(const LoggedDemo&) = delete;
  ~LoggedDemo() {
    for (int fd : {out_, err_})
      if (fd >= 0) close(fd);
    if (pid_ > 0) support::process::kill_and_reap(pid_);
  }
  bool start(const std::string& display, const std::string& session, const std::string& page) {
    support::process::Options options = demo_process_options(display, support::process::Stdio::Pipe);
    options.err = support::process::Stdio::Pipe;
    options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", session);
    options.env.emplace_back("MIRVO_APP_LOG", "warn,zoda::window=info");
    auto child = support::process::spawn({ZODA_DEMO_PATH, "--page", page, "--print-events"}, options);
    if (!child) return false;
    pid_ = child->pid;
    out_ = child->out;
    err_ = child->err;
    return true;
  }
  // Whether the page printed the line, or logged a line holding the text, within a minute.
  bool printed(const std::string& line) {
    return wait_for([&] { return contains_line(out_text_, line); });
  }
  bool logged(const std::string& text) {
    return wait_for([&] { return err_text_.find(text) != std::string::npos; });
  }

 private:
  static bool contains_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
  }
  bool wait_for(const std::function<bool()>& done) {
    return within_seconds(60, [&] {
      read_all();
      return done();
    });
  }
  void read_all() {
    for (auto [fd, text] : {std::pair{out_, &out_text_}, std::pair{err_, &err_text_}}) {
      pollfd p{fd, POLLIN, 0};
      while (poll(&p, 1, 0) > 0) {
        char buffer[1024];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text->append(buffer, size_t(n));
      }
    }
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
};

// libatspi's objects are reference counted; this one lets go when it goes.
struct Ref {
  AtspiAccessible* p = nullptr;
  Ref() = default;
  explicit Ref(AtspiAccessible* a) : p(a) {}
  Ref(Ref&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }
  ~Ref() {
    if (p) g_object_unref(p);
  }
  explicit operator bool() const { return p != nullptr; }
};

inline std::string name_of(AtspiAccessible* a) {
  gchar* name = atspi_accessible_get_name(a, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

inline std::vector<Ref> children_of(AtspiAccessible* a) {
  std::vector<Ref> out;
  gint count = atspi_accessible_get_child_count(a, nullptr);
  for (gint i = 0; i < count; ++i) out.emplace_back(atspi_accessible_get_child_at_index(a, i, nullptr));
  return out;
}

// The first object under `a` (depth first) with the role and the name.
inline Ref find(AtspiAccessible* a, AtspiRole role, const std::string& name) {
  for (Ref& child : children_of(a)) {
    if (!child) continue;
    if (atspi_accessible_get_role(child.p, nullptr) == role && name_of(child.p) == name) return std::move(child);
    if (Ref inner = find(child.p, role, name)) return inner;
  }
  return Ref();
}

// The application named `name` on the desktop, once it registered (a minute at most).
inline Ref find_application(AtspiAccessible* desktop, const std::string& name) {
  Ref app;
  within_seconds(60, [&] {
    for (Ref& child : children_of(desktop))
      if (child && name_of(child.p) == name) app = std::move(child);
    return static_cast<bool>(app);
  });
  return app;
}

inline bool do_named_action(AtspiAccessible* a, const std::string& wanted) {
  AtspiAction* action = atspi_accessible_get_action_iface(a);
  if (!action) return false;
  bool done = false;
  gint n = atspi_action_get_n_actions(action, nullptr);
  for (gint i = 0; i < n && !done; ++i) {
    gchar* name = atspi_action_get_action_name(action, i, nullptr);
    if (name && wanted == name) done = atspi_action_do_action(action, i, nullptr);
    g_free(name);
  }
  g_object_unref(action);
  return done;
}

// Whether the object's state set holds the state.
inline bool has_state(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (!set) return false;
  const bool has = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return has;
}

}  // namespace zoda_linux_test
