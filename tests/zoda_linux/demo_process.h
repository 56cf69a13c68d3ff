// How the tests start zoda-demo against their private X server (the paths come from the build),
// and read what a page prints.
#pragma once

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_options.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/screen_read.h"

namespace zoda_linux_test {

// zoda-demo on a page with --print-events, its standard output read line by line; ended by its
// pid.
class DemoPage {
 public:
  DemoPage() = default;
  DemoPage(const DemoPage&) = delete;
  DemoPage& operator=(const DemoPage&) = delete;
  // `env` is added to the demo's environment and `args` to its command line.
  bool start(const std::string& display, const std::string& page,
             const std::vector<std::pair<std::string, std::string>>& env = {},
             const std::vector<std::string>& args = {}) {
    support::process::Options options = demo_process_options(display, support::process::Stdio::Pipe);
    options.env.insert(options.env.end(), env.begin(), env.end());
    std::vector<std::string> argv = {ZODA_DEMO_PATH, "--page", page, "--print-events"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = support::process::spawn(argv, options);
    if (!child) return false;
    pid_ = child->pid;
    out_ = child->out;
    return true;
  }
  ~DemoPage() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) support::process::kill_and_reap(pid_);
  }
  // The lines printed so far, waiting until there are `count` or 10 seconds passed.
  std::vector<std::string> lines(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_some(0)) {
    }
    while (complete_lines() < count && std::chrono::steady_clock::now() < deadline) read_some(100);
    std::vector<std::string> result;
    for (size_t start = 0, end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
      result.push_back(text_.substr(start, end - start));
    return result;
  }
  // The lines printed after the `seen` first ones, waiting until there are `count` of them.
  std::vector<std::string> lines_after(size_t seen, size_t count) {
    std::vector<std::string> all = lines(seen + count);
    return std::vector<std::string>(all.begin() + std::min(seen, all.size()), all.end());
  }

 private:
  // Reads what the page printed within `wait_ms`; false when nothing came.
  bool read_some(int wait_ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    char buffer[512];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    text_.append(buffer, size_t(n));
    return true;
  }
  size_t complete_lines() const {
    size_t n = 0;
    for (char c : text_) n += c == '\n';
    return n;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

}  // namespace zoda_linux_test
