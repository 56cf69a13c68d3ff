/*
 * Runs the update passes on a background thread and publishes what they find. loop alternates
 * sleep and pass; check_now and the destructor cut a sleep short through two flags under
 * wake_lock_. Results are stored under ready_lock_ and checked_lock_, held only for the copy, so
 * readers do not wait for a running pass. next_wait_s_ needs no lock, since only the thread uses
 * it.
 */
#include "src/update/checker.h"

#include <time.h>

#include <chrono>

#include "src/update/check.h"
#include "src/update/core.h"
#include "src/update/install_root.h"
#include "src/update/usage.h"
#include "support/log.h"

namespace mirvo_app::update {

namespace {

constexpr const char* checker_log = "mirvo_app::update";

class SystemClock final : public Clock {
 public:
  // Monotonic, so setting the system's clock does not stretch or cut a wait. 5 s and 250,000,000
  // ns give 5250.
  int64_t now_ms() override {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }
  uint64_t unix_seconds() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A clock set before 1970 gives 0; the cast would turn a negative time into a huge one.
    return now.tv_sec < 0 ? 0 : uint64_t(now.tv_sec);
  }
  void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, int64_t until_ms) override {
    const int64_t left = until_ms - now_ms();
    if (left > 0) wake.wait_for(lock, std::chrono::milliseconds(left));
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

Checker::Checker(Parts parts) : parts_(std::move(parts)) {}

Checker::~Checker() {
  {
    // Set under the lock so that a thread which has just tested the flags and is about to wait
    // cannot miss it. The join then lasts until a running pass ends.
    std::lock_guard hold(wake_lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Checker::start() {
  // running_ is never set back, so a second call does nothing. checking_ is already true during
  // the first wait.
  if (running_.exchange(true)) return;
  checking_ = true;
  thread_ = std::thread([this] { loop(); });
}

void Checker::check_now() {
  // Only with a started thread, since it is the end of a pass that clears checking_.
  if (running()) checking_ = true;
  {
    std::lock_guard hold(wake_lock_);
    // Stays set while a pass runs, so the next sleep returns at once; several requests during one
    // pass lead to a single further pass.
    woken_ = true;
  }
  wake_.notify_all();
}

void Checker::sleep(int64_t ms) {
  std::unique_lock hold(wake_lock_);
  // The end is fixed once, so early wake-ups do not lengthen the wait. woken_ is used up here,
  // while stopping_ stays set for loop to see.
  const int64_t until = parts_.clock->now_ms() + ms;
  while (!woken_ && !stopping_ && parts_.clock->now_ms() < until) parts_.clock->wait_until(hold, wake_, until);
  woken_ = false;
}

void Checker::loop() {
  sleep(first_wait_s * 1000);
  for (;;) {
    {
      std::lock_guard hold(wake_lock_);
      if (stopping_) return;
    }
    pass();
    sleep(next_wait_s_ * 1000);
  }
}

void Checker::pass() {
  checking_ = true;
  std::string failure;  // empty: the pass succeeded
  // Collects the reasons of both checks, as a failed application check does not keep the core
  // check from running, and shortens the next wait.
  auto fail = [&](std::string why) {
    MIRVO_WARN(checker_log, "{}", why);
    if (!failure.empty()) failure += "; ";
    failure += why;
    next_wait_s_ = failed_wait_s;
  };
  next_wait_s_ = wait_s;
  if (parts_.app) {
    auto found = parts_.app();
    if (!found) {
      if (parts_.count) parts_.count("app_update_failed");
      fail("update check: " + found.error());
    } else if (*found) {
      std::lock_guard hold(ready_lock_);
      ready_ = std::move(*found);
    }
  }
  if (std::optional<std::string> failed = parts_.core ? parts_.core() : std::nullopt)
    fail("core update check: " + *failed);
  {
    // One lock for both fields: after a pass exactly one of them holds a value.
    std::lock_guard hold(checked_lock_);
    checked_ = failure.empty() ? std::optional<uint64_t>(parts_.clock->unix_seconds()) : std::nullopt;
    failed_ = failure.empty() ? std::nullopt : std::optional<std::string>(std::move(failure));
  }
  checking_ = false;
}

std::optional<std::string> Checker::ready() const {
  std::lock_guard hold(ready_lock_);
  return ready_;
}

void Checker::clear_ready() {
  std::lock_guard hold(ready_lock_);
  ready_.reset();
}

std::optional<uint64_t> Checker::checked() const {
  std::lock_guard hold(checked_lock_);
  return checked_;
}

std::optional<std::string> Checker::failed() const {
  std::lock_guard hold(checked_lock_);
  return failed_;
}

Checker& checker() {
  // Never freed, so the end of the process does not wait in the destructor for a pass that may be
  // downloading.
  static Checker* process = [] {
    Checker::AppCheck app;
    if (std::optional<InstallRoot> found = root()) app = [found = *found] { return check(found); };
    return new Checker(Checker::Parts{std::move(app), check_core, count_usage, system_clock()});
  }();
  return *process;
}

void start() { checker().start(); }
void check_now() { checker().check_now(); }
std::optional<std::string> ready() { return checker().ready(); }

}  // namespace mirvo_app::update
