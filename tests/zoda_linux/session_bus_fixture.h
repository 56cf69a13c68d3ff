// Desktop services under test: a private session bus per test suite (its address only in that
// suite's environment, the daemon ended by its pid), and peers on it that run on threads of
// their own with their own sd-bus connections (fake desktop services, signal senders).
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/servers.h"
#include "zoda/async/time.h"
#include "zoda/async/ui_thread.h"
#include "zoda_linux/platform.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_linux_test {

// A session bus of the test's own that starts no service by itself: its configuration names no
// service folders, so a desktop service installed on the machine (a notification daemon, a
// keyring) never answers in place of the test's fake. Ended by its pid.
class IsolatedSessionBus : public LineServer {
 public:
  ~IsolatedSessionBus() {
    stop();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  bool start() {
    char pattern[] = "/tmp/zoda-session-bus-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    folder_ = pattern;
    std::ofstream(folder_ + "/session.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
        << folder_
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    return LineServer::start(
        {"dbus-daemon", "--config-file=" + folder_ + "/session.conf", "--nofork", "--print-address=1"});
  }
  const std::string& address() const { return line_; }

 private:
  std::string folder_;
};

// A connection of its own to the bus at `address`, served on a thread: handlers added in
// `setup` run there, and `run` hands it more work.
class BusPeer {
 public:
  BusPeer() = default;
  ~BusPeer() {
    stop();
    if (wake_ >= 0) ::close(wake_);
  }
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  // Connects and runs `setup` (name requests, objects) on the peer's thread; false when the
  // connection or the setup failed.
  bool start(const std::string& address, std::function<bool(sd_bus*)> setup) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, setup = std::move(setup), &ready]() mutable {
      sd_bus* bus = nullptr;
      bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 && setup(bus);
      ready.set_value(ok);
      while (ok && !stopping_) {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        std::vector<std::function<void(sd_bus*)>> work;
        {
          std::lock_guard lock(mutex_);
          work.swap(work_);
        }
        for (auto& item : work) item(bus);
        sd_bus_flush(bus);
        wait_for_bus_or_work(bus);
      }
      sd_bus_flush_close_unref(bus);
    });
    if (started.get()) return true;
    stop();
    return false;
  }

  // Runs `work` on the peer's thread with its connection; returns once it ran and what it sent
  // is with the bus, so that what the test sends later comes after it. Not on the peer's thread.
  void run(std::function<void(sd_bus*)> work) {
    if (!thread_.joinable() || stopping_) return;
    std::promise<void> ran;
    {
      std::lock_guard lock(mutex_);
      work_.push_back([&](sd_bus* bus) {
        work(bus);
        sd_bus_flush(bus);
        ran.set_value();
      });
    }
    wake();
    ran.get_future().wait();
  }

  void stop() {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void wake() {
    if (wake_ < 0) return;
    [[maybe_unused]] ssize_t n = ::write(wake_, &ONE, sizeof ONE);
  }
  // Until the bus has input (or a timeout of its own passed) or work was handed over.
  void wait_for_bus_or_work(sd_bus* bus) {
    pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}, {wake_, POLLIN, 0}};
    int timeout_ms = -1;
    uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const uint64_t now_us = uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
      timeout_ms = until > now_us ? int((until - now_us + 999) / 1000) : 0;
    }
    ::poll(fds, 2, timeout_ms);
    if (fds[1].revents) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof count);
    }
  }

  static constexpr uint64_t ONE = 1;
  int wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::function<void(sd_bus*)>> work_;
};

// A suite whose tests share one private session bus; each test gets a headless platform (no
// display, no system bus) that finds the bus through $DBUS_SESSION_BUS_ADDRESS.
class SessionBusSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = new IsolatedSessionBus;
    if (!bus_->start()) {
      delete bus_;
      bus_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(bus_, nullptr) << "dbus-daemon did not start";
    bus_env_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    display_env_.emplace("DISPLAY", std::nullopt);
  }
  void TearDown() override {
    platform_.reset();
    display_env_.reset();
    bus_env_.reset();
  }

  static const std::string& address() { return bus_->address(); }
  static bool has_bus() { return bus_ != nullptr; }

  zoda_linux::LinuxPlatform& platform() {
    if (!platform_) {
      zoda_linux::PlatformOptions options;
      options.headless = true;
      options.system_bus = false;
      platform_ = std::make_unique<zoda_linux::LinuxPlatform>(std::move(options));
    }
    return *platform_;
  }

  void reset_platform() { platform_.reset(); }

  // Runs the platform's loop until `done` or half a minute; `done` is asked at least every 10 ms,
  // since work finished on other threads does not wake the loop.
  template <class F>
  bool run_until(F done, int ms = 30'000) {
    return run_loop_until(platform().dispatcher().main_loop(), done, ms);
  }
  void run_for(int ms) { run_loop_for(platform().dispatcher().main_loop(), ms); }

 private:
  static inline IsolatedSessionBus* bus_ = nullptr;
  zoda_test::UiThreadScope ui_thread_;
  std::optional<EnvScope> bus_env_;
  std::optional<EnvScope> display_env_;
  std::unique_ptr<zoda_linux::LinuxPlatform> platform_;
};

}  // namespace zoda_linux_test
