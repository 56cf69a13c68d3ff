// A control socket served in a private home folder, answered by a scripted window on its own
// thread, for the server and client tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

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
    std::lock_guard lock(mutex);
    runs.push_back(std::string(name) + " " + support::json::to_string(args));
    support::json::Value out = support::json::Value::object();
    if (name == "fail") {
      out.set("error", "it failed");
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

  std::mutex mutex;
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
