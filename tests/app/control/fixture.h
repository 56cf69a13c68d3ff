// A control socket served in a private home folder, answered by a scripted window on its own
// thread, for the server and client tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "src/control/respond.h"
#include "src/control/server.h"
#include "src/control/socket_io.h"
#include "src/mods/request.h"
#include "tests/app/capture.h"

namespace mirvo_test {

// Answers like a window would, and remembers what it was asked.
class ScriptedWindow final : public mirvo_app::control::Responder {
 public:
  support::json::Value run(std::string_view name, const support::json::Value& args) override {
    std::unique_lock lock(mutex);
    runs.push_back(std::string(name) + " " + support::json::to_string(args));
    ran.notify_all();
    // Holds the window until the test lets it go.
    if (name == "hold") let_go.wait(lock, [&] { return released; });
    support::json::Value out = support::json::Value::object();
    if (name == "fail") {
      out.set("error", "it failed");
      return out;
    }
    if (name == "big") {
      // Far more than a socket's buffer holds: the write waits on the client.
      out.set("text", std::string(big_answer_bytes, 'x'));
      return out;
    }
    out.set("ran", name);
    out.set("args", args);
    return out;
  }
  std::expected<void, std::string> shot(std::string_view path) override {
    std::lock_guard lock(mutex);
    shots.push_back(std::string(path));
    if (path.ends_with("/fail.png")) return std::unexpected("disk full");
    return {};
  }
  void raise() override {
    std::lock_guard lock(mutex);
    ++raised;
  }
  void open_urls(std::vector<std::string> urls) override {
    std::lock_guard lock(mutex);
    opened.push_back(std::move(urls));
  }
  support::json::Value ls() override { return support::json::parse(R"({"spaces":[],"recent":[]})").value(); }
  support::json::Value status() override { return support::json::parse(R"({"zoom":1.25})").value(); }

  static constexpr size_t big_answer_bytes = 1u << 20;

  // Waits until the window has run `count` commands named `name` (a bound only a broken run reaches).
  bool wait_runs(std::string_view name, size_t count) {
    std::unique_lock lock(mutex);
    return ran.wait_for(lock, std::chrono::seconds(60), [&] {
      return size_t(std::ranges::count_if(runs, [&](const std::string& r) { return r.starts_with(std::string(name) + " "); })) >=
             count;
    });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    let_go.notify_all();
  }

  std::mutex mutex;
  std::condition_variable ran;
  std::condition_variable let_go;
  bool released = false;
  std::vector<std::string> runs;
  std::vector<std::string> shots;
  std::vector<std::vector<std::string>> opened;
  int raised = 0;
};

class ControlSocketTest : public ::testing::Test {
 protected:
  ~ControlSocketTest() override { stop(); }

  // Serves the home folder's socket; the window answers unless `answering` is false.
  void serve(mirvo_app::control::ServerOptions options = bounded_options(), bool answering = true) {
    auto [sender, receiver] = mirvo_app::mods::request_channel();
    auto served = mirvo_app::control::listen_at(home_.socket(), sender, options);
    ASSERT_TRUE(served) << served.error();
    server_ = std::move(*served);
    if (answering) {
      window_thread_ = std::thread([this, r = std::move(receiver)]() mutable {
        while (auto request = r.recv()) mirvo_app::control::answer_control(window_, *request);
      });
    } else {
      silent_ = std::make_unique<mirvo_app::mods::RequestReceiver>(std::move(receiver));
    }
  }

  void stop() {
    window_.release();  // a held window answers, so that its thread can end
    server_.reset();  // the last sender goes with it: the window thread ends
    if (window_thread_.joinable()) window_thread_.join();
    silent_.reset();
  }

  // Limits only a broken run reaches: on a loaded machine the answering thread may wait its turn
  // for seconds.
  static mirvo_app::control::ServerOptions bounded_options() {
    mirvo_app::control::ServerOptions options;
    options.wait_ms = 60'000;
    options.shot_wait_ms = 60'000;
    options.do_wait_ms = 60'000;
    options.read_ms = 60'000;
    options.write_ms = 60'000;
    options.stall_ms = 60'000;
    return options;
  }
  // For a window that never answers: every request gives up on it at once.
  static mirvo_app::control::ServerOptions silent_options() {
    mirvo_app::control::ServerOptions options = bounded_options();
    options.wait_ms = 1;
    options.shot_wait_ms = 1;
    options.do_wait_ms = 1;
    return options;
  }

  // Sends raw bytes (then ends the sending side) and returns everything the server wrote, or
  // nothing when the connection failed.
  std::optional<std::string> exchange(std::string_view bytes, bool shut_down = true) {
    auto fd = mirvo_app::control::io::connect_unix(home_.socket());
    if (!fd) return std::nullopt;
    if (!mirvo_app::control::io::write_all(fd->get(), bytes)) return std::nullopt;
    if (shut_down) ::shutdown(fd->get(), SHUT_WR);
    std::string all;
    while (true) {
      auto part = mirvo_app::control::io::read_line(fd->get(), 1u << 26, 60'000);
      if (!part) return std::nullopt;
      if (part->empty()) return all;
      all += *part;
    }
  }

  TempHome home_;
  ScriptedWindow window_;
  std::unique_ptr<mirvo_app::control::Server> server_;
  std::thread window_thread_;
  std::unique_ptr<mirvo_app::mods::RequestReceiver> silent_;
};

}  // namespace mirvo_test
