// mirvo-shell-demo showing the boxes application under a private Xvfb, driven through XTest: a
// click on the red box prints its click payload and the box turns green on screen; a right press
// prints the button with its local position and bounds; wheel notches over the list print their
// line deltas and move its rows. The demo says "ready" once its first frame is on screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_options.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/screen_read.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/xtest_input.h"

namespace boxes_x11_test {

using zoda_linux_test::root_pixel_at;
using zoda_linux_test::within_seconds;

// A pipe's text as it arrives, read without blocking.
struct Reader {
  int fd = -1;
  std::string text;
  void read_all() {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      char buffer[4096];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      text.append(buffer, size_t(n));
    }
  }
  bool holds(std::string_view piece) {
    read_all();
    return text.find(piece) != std::string::npos;
  }
};

class Boxes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start("800x600x24"));
    ASSERT_TRUE(input_.open(server_.name()));
    connection_ = xcb_connect(server_.name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    support::process::Options options = zoda_linux_test::demo_process_options(server_.name(), support::process::Stdio::Pipe);
    options.err = support::process::Stdio::Pipe;
    // The handlers' console lines are read back, whatever log level the test run gives its programs.
    options.env.emplace_back("MIRVO_APP_LOG", "info");
    auto child = support::process::spawn({SHELL_DEMO_PATH, "run", SHELL_APPS "/boxes", "--size", "800x500"}, options);
    ASSERT_TRUE(child);
    pid_ = child->pid;
    out_.fd = child->out;
    err_.fd = child->err;
    ASSERT_TRUE(within_seconds(120, [&] { return out_.holds("ready\n"); })) << err_.text;
  }
  void TearDown() override {
    if (pid_ > 0) support::process::kill_and_reap(pid_);
    for (int fd : {out_.fd, err_.fd})
      if (fd >= 0) close(fd);
    if (connection_) xcb_disconnect(connection_);
  }
  std::optional<uint32_t> pixel(int x, int y) { return root_pixel_at(connection_, root_, x, y); }
  void click(unsigned button, int x, int y) {
    input_.move_to(x, y);
    input_.button(button, true);
    input_.button(button, false);
  }

  zoda_linux_test::Xvfb server_;
  zoda_linux_test::XTestPointer input_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  pid_t pid_ = -1;
  Reader out_, err_;
};

// The page: 24 px of padding, a row of the red box (160 x 100), the key box and the list
// (220 x 160), centred on the row.
constexpr int kBoxX = 104, kBoxY = 104, kListX = 480, kListY = 40;

TEST_F(Boxes, AClickTurnsTheBoxGreenAndTheHandlersPrintTheirPayloads) {
  ASSERT_TRUE(within_seconds(30, [&] { return pixel(kBoxX, kBoxY) == 0xcc2222u; }));
  click(1, kBoxX, kBoxY);
  EXPECT_TRUE(within_seconds(30, [&] { return pixel(kBoxX, kBoxY) == 0x22aa44u; })) << std::hex << *pixel(kBoxX, kBoxY);
  EXPECT_TRUE(within_seconds(30, [&] {
    return err_.holds(R"(click {"click_count":1,"modifiers":{"shift":false,"control":false,"alt":false,"platform":false,"function":false}})");
  })) << err_.text;

  click(3, kBoxX, kBoxY);
  EXPECT_TRUE(within_seconds(30, [&] {
    return err_.holds(R"(right {"button":"right","click_count":1,"position":{"x":104,"y":104},"local_position":{"x":76,"y":46})");
  })) << err_.text;

  auto rows = [&] { return zoda_linux_test::root_pixels_in(connection_, root_, 380, 24, 60, 20); };
  const std::vector<uint32_t> first = rows();
  input_.move_to(kListX, kListY);
  for (int notch = 0; notch < 3; ++notch) {
    input_.button(5, true);
    input_.button(5, false);
  }
  EXPECT_TRUE(within_seconds(30, [&] { return err_.holds(R"(wheel {"x":0,"y":-)"); })) << err_.text;
  // The rows moved: the top of the list shows another row's text.
  EXPECT_TRUE(within_seconds(30, [&] {
    std::vector<uint32_t> band = rows();
    return !band.empty() && band != first;
  }));
}

}  // namespace boxes_x11_test
