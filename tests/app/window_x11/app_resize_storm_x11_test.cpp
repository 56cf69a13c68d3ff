// mirvo-app under a storm of resizes through the X server (configure requests, as a window
// manager's drag or `xdotool windowsize` in a loop sends them), with two live shells: every
// `status` asked meanwhile is answered, and the window takes the storm's last size. How fast the
// answers come and what memory the storm leaves are measured in bench/app (app_e2e_bench).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <optional>
#include <string>

#include "src/control/socket_io.h"
#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;

using AppResizeStormOnX11 = window_x11_test::AppOnX11;

// The control socket the window serves under the private runtime folder.
std::string storm_socket(const std::string& runtime) {
  for (const fs::directory_entry& entry : fs::directory_iterator(runtime))
    if (entry.path().filename().string().starts_with("mirvo-app-")) return (entry.path() / "mirvo-app.sock").string();
  return {};
}

// One request line on a connection of its own and the answer line; nothing when the socket
// closed first or gave no line within the bound (which only a failing run reaches).
std::optional<json::Value> storm_ask(const std::string& socket_path, const std::string& request) {
  namespace io = mirvo_app::control::io;
  auto fd = io::connect_unix(socket_path);
  if (!fd || !io::write_all(fd->get(), request + "\n")) return std::nullopt;
  auto answer = io::read_line(fd->get(), size_t(1) << 20, 60'000);
  if (!answer) return std::nullopt;
  auto value = json::parse(*answer);
  return value ? std::optional(*value) : std::nullopt;
}

void storm_configure(xcb_connection_t* c, uint32_t window, uint32_t width, uint32_t height) {
  const uint32_t size[] = {width, height};
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
}

void storm_sync(xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

TEST_F(AppResizeStormOnX11, EveryStatusAskedDuringAStormIsAnsweredAndTheLastSizeIsKept) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty()) << "no window with the application id as its WM_CLASS";
  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));
  ASSERT_TRUE(reply({"do", "pane.split", "--direction", "right"}).find("terminal"));
  const std::string socket_path = storm_socket(temp_.at("run"));
  ASSERT_FALSE(socket_path.empty());

  // Bursts of 200 sizes, each in the server before a `status` is asked: the window has all of a
  // burst to take in before it can answer. Each burst ends at another size than the one before.
  const uint32_t xid = uint32_t(std::stoul(window));
  xcb_connection_t* c = xcb_connect(screen_.server.name().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  int answered = 0;
  const int asked = 12;
  for (uint32_t burst = 0; burst < uint32_t(asked); ++burst) {
    for (uint32_t i = 0; i < 200; ++i)
      storm_configure(c, xid, 600 + (i * 37 + burst * 11) % 700, 400 + (i * 23 + burst * 7) % 450);
    storm_sync(c);
    // The server gives the window a few seconds to answer; a machine loaded far past its cores may
    // take longer over a burst, so that answer is asked again (the coalescing itself is shown
    // without a clock by the platform's storm test), within a bound only a stalled window reaches.
    std::optional<json::Value> status;
    for (int attempt = 0; attempt < 12; ++attempt) {
      status = storm_ask(socket_path, R"({"status":true})");
      const json::Value* error = status ? status->find("error") : nullptr;
      if (!error || *error != json::Value("the window did not answer")) break;
    }
    if (status && status->find("layout") && !status->find("error")) ++answered;
    else ADD_FAILURE() << "status after burst " << burst << ": " << (status ? json::to_string(*status) : "no answer");
  }
  storm_configure(c, xid, 1000, 700);
  storm_sync(c);
  xcb_disconnect(c);
  EXPECT_EQ(answered, asked);

  // The storm over, the window has its last size and goes on answering.
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    return geometry(window).find("Geometry: 1000x700") != std::string::npos;
  })) << geometry(window);
  EXPECT_EQ(*reply({"status"}).find("layout"), json::Value("panes"));
}
