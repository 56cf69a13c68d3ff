// zoda-demo's "gallery" page in a real window under a private Xvfb, driven with XTest: the hover
// box changes colour in the pixels the server shows once the pointer is over it, two clicks print
// {"click":1} and {"click":2}, and one wheel notch over the list scrolls it by three rows.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/xtest_input.h"

namespace zoda_linux_gallery_page_test {

using Clock = std::chrono::steady_clock;

template <class F>
bool gallery_within_seconds(int seconds, F done) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// zoda-demo on the gallery page at the screen's origin, its standard output read line by line;
// ended by its pid.
class GalleryDemo {
 public:
  bool start(const std::string& display) {
    auto child = support::process::spawn({ZODA_DEMO_PATH, "--page", "gallery", "--pos", "0,0", "--print-events"},
                                         zoda_linux_test::demo_process_options(display, support::process::Stdio::Pipe));
    if (!child) return false;
    pid_ = child->pid;
    out_ = child->out;
    return true;
  }
  ~GalleryDemo() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) support::process::kill_and_reap(pid_);
  }
  // The lines printed so far, waiting until there are `count` or 10 seconds passed.
  std::vector<std::string> lines(size_t count) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (complete_lines() < count && Clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text_.append(buffer, size_t(n));
    }
    std::vector<std::string> result;
    for (size_t start = 0, end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
      result.push_back(text_.substr(start, end - start));
    return result;
  }

 private:
  size_t complete_lines() const {
    size_t n = 0;
    for (char c : text_) n += c == '\n';
    return n;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

// The colour the server shows at a point of the root window, as 0xRRGGBB.
std::optional<uint32_t> pixel_at(xcb_connection_t* c, xcb_window_t root, int x, int y) {
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
  if (!image) return std::nullopt;
  const uint8_t* bytes = xcb_get_image_data(image);
  uint32_t rgb = uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];  // 24-bit depth: B, G, R, X
  free(image);
  return rgb;
}

TEST(GalleryPage, HoverClicksAndAWheelNotchInARealWindow) {
  zoda_linux_test::Xvfb server;
  ASSERT_TRUE(server.start("640x480x24")) << "Xvfb did not start";
  zoda_linux_test::XTestPointer pointer;
  ASSERT_TRUE(pointer.open(server.name()));
  xcb_connection_t* peer = xcb_connect(server.name().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(peer), 0);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(peer)).data->root;
  pointer.move_to(600, 400);

  GalleryDemo demo;
  ASSERT_TRUE(demo.start(server.name()));
  // The page has drawn once the list's first row shows.
  ASSERT_TRUE(gallery_within_seconds(20, [&] { return pixel_at(peer, root, 340, 30) == 0xffffffu; }))
      << "the gallery did not show";
  EXPECT_EQ(pixel_at(peer, root, 30, 25), 0x3c3c3cu);

  // Onto the hover box: the next frame shows it blue. The pointer keeps moving until then (a
  // move before the window maps hits nothing).
  int step = 0;
  EXPECT_TRUE(gallery_within_seconds(10, [&] {
    pointer.move_to(30 + step++ % 2, 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return pixel_at(peer, root, 130, 55) == 0x0078ffu;
  })) << "the hover box did not turn blue";
  pointer.move_to(180, 280);  // the page's own background
  EXPECT_TRUE(gallery_within_seconds(10, [&] { return pixel_at(peer, root, 130, 55) == 0x3c3c3cu; }));

  // Two clicks on the click box.
  pointer.move_to(80, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < 2; ++i) {
    pointer.button(1, true);
    pointer.button(1, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(demo.lines(2), (std::vector<std::string>{R"({"click":1})", R"({"click":2})"}));

  // One notch down over the list: rows cycle through four colours, so the top row's colour tells
  // how far it went; three lines of 20 px put row 3 at the top.
  pointer.move_to(275, 120);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pointer.button(5, true);
  pointer.button(5, false);
  EXPECT_TRUE(gallery_within_seconds(10, [&] { return pixel_at(peer, root, 340, 30) == 0xe0ffe0u; }))
      << "the list's top row is not row 3 (" << std::hex << pixel_at(peer, root, 340, 30).value_or(0) << ")";
  EXPECT_EQ(pixel_at(peer, root, 340, 50), 0xffffffu) << "row 4 below it";

  xcb_disconnect(peer);
}

}  // namespace zoda_linux_gallery_page_test
