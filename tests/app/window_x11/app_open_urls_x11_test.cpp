// URLs handed over by the desktop, with the application itself on a private X server: the URL a
// first start is given reaches the application's open-URLs callback once, after launch, and a
// second start with a URL hands it to the first one instead of opening a window of its own. The
// callback notes each URL in the log by its scheme and size, which is what is read here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

#include "tests/app/window_x11/app_on_x11.h"

namespace {

class AppOpenUrlsOnX11 : public window_x11_test::AppOnX11 {
 protected:
  ~AppOpenUrlsOnX11() override {
    // Everything that could hold the log's pipe open ends first.
    started_.end();
    if (reader_.joinable()) reader_.join();
  }

  // Starts `mirvo-app <args>` over the real core, its log (standard error) collected.
  void start_logged(std::vector<std::string> args) {
    support::process::Options o = options(real_core_dir());
    o.out = support::process::Stdio::Null;
    o.err = support::process::Stdio::Pipe;
    o.env.emplace_back("MIRVO_APP_LOG", "warn,mirvo_app::main=info");
    args.insert(args.begin(), MIRVO_APP_EXE);
    auto child = support::process::spawn(args, o);
    ASSERT_TRUE(child) << child.error().detailed();
    app_ = child->pid;
    started_.adopt(app_);
    reader_ = std::thread([this, fd = child->err] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        log_.append(buffer, static_cast<size_t>(n));
      }
      ::close(fd);
    });
  }

  size_t log_count(std::string_view text) {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++count;
    return count;
  }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  static std::string noted(std::string_view scheme, const std::string& url) {
    return "handed a " + std::string(scheme) + ": URL of " + std::to_string(url.size()) + " bytes by the desktop";
  }

  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

}  // namespace

TEST_F(AppOpenUrlsOnX11, AUrlAtStartArrivesOnceAndASecondStartHandsItsUrlToTheFirst) {
  const std::string first = "mirvo-first://launch/?code=first-secret";
  const std::string first_noted = noted("mirvo-first", first);
  ASSERT_NO_FATAL_FAILURE(start_logged({first}));
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return app({"status"}).exit.success(); }))
      << "the control socket never answered\n" << log();
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return log_count(first_noted) > 0; }))
      << "the URL given at start never reached the callback\n" << log();

  // A second start with a URL gives it to the first and ends; no second window opens.
  const std::string second = "mirvo-second://open/\"x\"?a=$(id)&code=second-secret";
  const std::string second_noted = noted("mirvo-second", second);
  const support::process::Output handed = app({second});
  EXPECT_TRUE(handed.exit.success()) << handed.err;
  EXPECT_EQ(handed.err, "");
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return log_count(second_noted) > 0; }))
      << "the second start's URL never reached the first one's callback\n" << log();

  // A URL the handler would never be started with reaches nothing.
  const support::process::Output refused = app({"mirvo-second://a b"});
  EXPECT_TRUE(WIFEXITED(refused.exit.status) && WEXITSTATUS(refused.exit.status) == 2) << refused.exit.status;
  EXPECT_NE(refused.err.find("holds white space or control characters"), std::string::npos) << refused.err;

  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
  // Counted once the application has ended: each URL arrived exactly once, and the log keeps
  // neither URL's text.
  EXPECT_EQ(log_count(first_noted), 1u) << log();
  EXPECT_EQ(log_count(second_noted), 1u) << log();
  EXPECT_EQ(log_count("handed a "), 2u) << log();
  EXPECT_EQ(log_count("secret"), 0u) << log();
}
