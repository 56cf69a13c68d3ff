// The shell host as a person starts it: `mirvo-shell-demo host` on a private Xvfb (its window, its
// box, a save that reloads it, the failure surface with its copy button, an application that
// exits with a code) and its check without a display (the report, the statuses).
#include <gtest/gtest.h>

#include <png.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/net/loopback_server.h"
#include "tests/shell/temp_tree.h"
#include "tests/zoda_linux/demo_options.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/screen_read.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/xtest_input.h"

namespace shell_host_test {

using zoda_linux_test::within_seconds;

constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kDestructive = 0xef4444;
// 880 x 720 centred on the 1280 x 800 screen.
constexpr int kLeft = 200, kTop = 40;

struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

// The host with `args` and no display.
Output host_headless(const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> argv = {SHELL_DEMO_PATH, "host"};
  argv.insert(argv.end(), args.begin(), args.end());
  support::process::Options options;
  options.err = support::process::Stdio::Pipe;
  options.inherit_env = false;
  options.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto run = support::process::run(argv, options, size_t(1) << 20, 60'000);
  if (!run) return {};
  return {WIFEXITED(run->exit.status) ? WEXITSTATUS(run->exit.status) : -1, run->out, run->err};
}

TEST(ShellHostCheck, ReportsAndStatuses) {
  shell_test::TempTree home;
  const std::string hello = SHELL_APPS "/hello";
  Output passed = host_headless({"check", hello, "--print-spec"}, home.path());
  EXPECT_EQ(passed.status, 0) << passed.err;
  EXPECT_EQ(passed.out, "div .size_full .p[Number(24.0)]\n  div .w[Number(200.0)] .h[Number(120.0)] .bg[Str(\"#ff0000\")]\ncheck passed: " + hello + "\n");
  Output quiet = host_headless({"check", hello}, home.path());
  EXPECT_EQ(quiet.out, "check passed: " + hello + "\n");
  Output failed = host_headless({"check", SHELL_APPS "/empty", "--print-spec"}, home.path());
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_TRUE(failed.err.starts_with("no `main.js` in ")) << failed.err;
  EXPECT_TRUE(failed.err.ends_with("\n\ncheck failed: " SHELL_APPS "/empty\n")) << failed.err;
  Output help = host_headless({"--bogus", "--help"}, home.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("rizi-vivuz 0.7.1\n\nUsage: rizi-vivuz <directory> [options]\n"));
  EXPECT_EQ(host_headless({"--version"}, home.path()).out, "rizi-vivuz 0.7.1\n");
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"x", "check"}, "rizi-vivuz: unexpected argument `check`; rizi-vivuz runs one application directory\n"},
      {{"-x"}, "rizi-vivuz: unknown flag `-x`\n"},
      {{}, "rizi-vivuz: expected an application directory\n"},
  };
  for (const auto& [args, first] : refused) {
    Output r = host_headless(args, home.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, first + "Try `rizi-vivuz --help` for the accepted arguments.\n");
  }
}

// A private X server, a connection reading it and one injecting the pointer.
struct Screen {
  zoda_linux_test::Xvfb server;
  zoda_linux_test::XTestPointer pointer;
  xcb_connection_t* peer = nullptr;
  xcb_window_t root = 0;

  bool start() {
    if (!server.start("1280x800x24") || !pointer.open(server.name())) return false;
    peer = xcb_connect(server.name().c_str(), nullptr);
    if (xcb_connection_has_error(peer)) return false;
    root = xcb_setup_roots_iterator(xcb_get_setup(peer)).data->root;
    return true;
  }
  ~Screen() {
    if (peer) xcb_disconnect(peer);
  }
  std::optional<uint32_t> at(int x, int y) { return zoda_linux_test::root_pixel_at(peer, root, x, y); }
  bool shows(int x, int y, uint32_t rgb) {
    return within_seconds(30, [&] { return at(x, y) == rgb; });
  }
  void click(int x, int y) {
    pointer.move_to(x, y);
    pointer.button(1, true);
    pointer.button(1, false);
  }
  std::string title(xcb_window_t window) {
    xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(peer, xcb_intern_atom(peer, 0, 12, "_NET_WM_NAME"), nullptr);
    if (!name) return {};
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(peer, xcb_get_property(peer, 0, window, name->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    free(name);
    if (!p) return {};
    std::string out(static_cast<const char*>(xcb_get_property_value(p)), size_t(xcb_get_property_value_length(p)));
    free(p);
    return out;
  }
};

// The host running on the screen, its standard error kept; ended by its pid.
struct Host {
  pid_t pid = -1;
  int err = -1;
  std::string text;

  bool start(const Screen& screen, const std::vector<std::string>& args, const std::string& home) {
    support::process::Options options = zoda_linux_test::demo_process_options(screen.server.name(), support::process::Stdio::Null);
    options.err = support::process::Stdio::Pipe;
    options.env.push_back({"HOME", home});
    options.env.push_back({"XDG_DATA_HOME", home + "/data"});
    std::vector<std::string> argv = {SHELL_DEMO_PATH, "host"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = support::process::spawn(argv, options);
    if (!child) return false;
    pid = child->pid;
    err = child->err;
    return true;
  }
  ~Host() {
    if (pid > 0) support::process::kill_and_reap(pid);
    if (err >= 0) ::close(err);
  }
  // Whether standard error has said `line`, waiting for it.
  bool said(const std::string& line) {
    return within_seconds(30, [&] {
      char buffer[4096];
      pollfd p{err, POLLIN, 0};
      while (::poll(&p, 1, 0) > 0) {
        ssize_t n = ::read(err, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
      }
      return text.find(line) != std::string::npos;
    });
  }
  // Whether it has said `line` by now (what arrived so far, no waiting).
  bool said_now(const std::string& line) {
    char buffer[4096];
    pollfd p{err, POLLIN, 0};
    while (::poll(&p, 1, 200) > 0) {
      ssize_t n = ::read(err, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    return text.find(line) != std::string::npos;
  }
  // Whether it says `line` after the first `offset` bytes of what it said, waiting for it.
  bool said_after(size_t offset, const std::string& line) {
    return within_seconds(30, [&] {
      (void)said_now("");
      return text.find(line, offset) != std::string::npos;
    });
  }
  int wait() {
    support::process::Exit exit = support::process::wait(pid);
    pid = -1;
    return WIFEXITED(exit.status) ? WEXITSTATUS(exit.status) : -1;
  }
};

TEST(ShellHostRun, ShowsTheApplicationAndReloadsItOnASave) {
  Screen screen;
  ASSERT_TRUE(screen.start());
  shell_test::TempTree home;
  home.folder("hello");
  std::ifstream source(SHELL_APPS "/hello/main.js");
  std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  home.file("hello/main.js", text);
  Host host;
  ASSERT_TRUE(host.start(screen, {home.at("hello"), "--watch"}, home.path()));
  // The box: 200 x 120 at 24 px inside the window.
  ASSERT_TRUE(screen.shows(kLeft + 24 + 100, kTop + 24 + 60, kRed)) << host.text;
  xcb_window_t window = zoda_linux_test::wait_for_viewable_window(screen.peer, screen.root);
  EXPECT_EQ(screen.title(window), "hello \xE2\x80\x94 rizi-vivuz");
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(screen.peer, xcb_get_geometry(screen.peer, window), nullptr);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->width, 880);
  EXPECT_EQ(geometry->height, 720);
  free(geometry);
  size_t at = text.find("#ff0000");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 7, "#00ff00");
  home.file("hello/main.js", text);
  EXPECT_TRUE(screen.shows(kLeft + 24 + 100, kTop + 24 + 60, kGreen));
  EXPECT_TRUE(host.said("reloaded " + home.at("hello")));
}

TEST(ShellHostRun, AFolderWithoutMainShowsTheFailureSurface) {
  Screen screen;
  ASSERT_TRUE(screen.start());
  shell_test::TempTree home;
  Host host;
  ASSERT_TRUE(host.start(screen, {SHELL_APPS "/empty", "--watch"}, home.path()));
  EXPECT_TRUE(host.said("--watch is inactive: the application did not load, so there is no view to reload into. Fix "
                        "the declared entry and start rizi-vivuz again.\n"));
  // The card's accent strip across the middle of the window.
  std::optional<int> strip;
  ASSERT_TRUE(within_seconds(30, [&] {
    for (int y = kTop; y < kTop + 720 && !strip; ++y)
      if (screen.at(640, y) == kDestructive) strip = y;
    return strip.has_value();
  }));
  // The card is 42 rem wide: its strip ends 21 rem either side of the middle, inside the border.
  EXPECT_EQ(screen.at(640 - 335, *strip), kDestructive);
  EXPECT_NE(screen.at(640 - 337, *strip), kDestructive);
  // The copy button: its right border is the first tall line of `border` grey 22 px inside the
  // card's right edge, below the strip.
  const int border_x = 640 + 336 - 22;
  std::optional<int> button_y;
  for (int y = *strip + 4; y < kTop + 720 && !button_y; ++y) {
    int run = 0;
    while (screen.at(border_x, y + run) == 0xe5e5e5) ++run;
    if (run >= 20) button_y = y + run / 2;
  }
  ASSERT_TRUE(button_y);
  screen.click(border_x - 20, *button_y);
  std::string clipboard;
  EXPECT_TRUE(within_seconds(30, [&] {
    support::process::Options options;
    options.env = {{"DISPLAY", screen.server.name()}};
    auto read = support::process::run({"xclip", "-o", "-selection", "clipboard"}, options, size_t(1) << 16, 5'000);
    clipboard = read ? read->out : "";
    return clipboard.starts_with("This application could not be loaded\n\nno `main.js` in ");
  })) << clipboard;
  EXPECT_NE(clipboard.find("which default-exports a view class."), std::string::npos);
}

TEST(ShellHostRun, AGrantedExitEndsTheHostWithItsCode) {
  Screen screen;
  ASSERT_TRUE(screen.start());
  shell_test::TempTree home;
  Host host;
  ASSERT_TRUE(host.start(screen, {SHELL_APPS "/exits"}, home.path()));
  EXPECT_EQ(host.wait(), 3);
  EXPECT_TRUE(host.said("INFO  rizi_vivuz::host: the application asked to exit with 3"));
}

// The kit's controls as a person tries them: the toggle, a step button, a slider drag (the thumb's
// pixels follow the pointer while the button is held), digits typed into the code cells and text
// into the editor, each reaching the script.
TEST(ShellHostRun, TheControlsSampleAnswersClicksDragsAndKeys) {
  Screen screen;
  ASSERT_TRUE(screen.start());
  shell_test::TempTree home;
  Host host;
  ASSERT_TRUE(host.start(screen, {SHELL_APPS "/controls"}, home.path()));
  constexpr uint32_t kAccent = 0x3a6ea5, kThumb = 0xe8ecf0;
  // The increment button of the number input, beside its glyph.
  ASSERT_TRUE(screen.shows(kLeft + 258, kTop + 195, kAccent)) << host.text;
  screen.click(kLeft + 258, kTop + 195);
  EXPECT_TRUE(host.said("amount 4")) << host.text;
  screen.click(kLeft + 153, kTop + 277);
  EXPECT_TRUE(host.said("bold true")) << host.text;
  EXPECT_TRUE(screen.shows(kLeft + 165, kTop + 277, kAccent)) << "the script stored the pressed toggle";
  // The slider's thumb at 40 of 0 to 100 over a 200 px groove; dragged by 60 px.
  ASSERT_TRUE(screen.shows(kLeft + 218, kTop + 241, kThumb));
  screen.pointer.move_to(kLeft + 218, kTop + 241);
  screen.pointer.button(1, true);
  for (int x = 228; x <= 278; x += 10) screen.pointer.move_to(kLeft + x, kTop + 241);
  EXPECT_TRUE(screen.shows(kLeft + 278, kTop + 241, kThumb)) << "the thumb follows the held pointer";
  screen.pointer.button(1, false);
  EXPECT_TRUE(host.said("volume 70")) << host.text;
  // Digits into the code cells (keycodes 10 and 11 are 1 and 2), then a letter into the editor.
  screen.click(kLeft + 152, kTop + 356);
  for (unsigned keycode : {10u, 11u}) {
    screen.pointer.key(keycode, true);
    screen.pointer.key(keycode, false);
  }
  EXPECT_TRUE(host.said("pin 12")) << host.text;
  screen.click(kLeft + 300, kTop + 75);
  screen.pointer.key(38, true);
  screen.pointer.key(38, false);
  EXPECT_TRUE(host.said("code changed")) << host.text;
}

// A server on a free loopback port answering every request with `body` as a PNG, counting them.
struct ImageServer {
  std::string answer;
  std::atomic<int> requests{0};
  test_net::LoopbackServer server{[this](int fd) {
    std::string in;
    char buffer[4096];
    while (in.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      in.append(buffer, size_t(n));
    }
    requests.fetch_add(1);
    test_net::LoopbackServer::send_all(fd, answer);
  }};
  // A square of one colour.
  explicit ImageServer(uint32_t rgb) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 40 * 40; ++i)
      pixels.insert(pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 40;
    image.height = 40;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string png(size, '\0');
    png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
    png.resize(size);
    answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(png.size()) +
             "\r\nConnection: close\r\n\r\n" + png;
  }
};

// The largest N of the "rows from N" lines the host has printed, waiting until it passes `above`.
std::optional<long> rows_from_above(Host& host, long above) {
  std::optional<long> found;
  (void)host.said("rows from ");
  within_seconds(30, [&] {
    (void)host.said("");
    found.reset();
    for (size_t at = host.text.find("rows from "); at != std::string::npos; at = host.text.find("rows from ", at + 1)) {
      const long n = std::strtol(host.text.c_str() + at + 10, nullptr, 10);
      if (!found || n > *found) found = n;
    }
    return found && *found > above;
  });
  return found;
}

// The surfaces sample as a person tries it: the Markdown image served by the test's own server
// shows; the 100,000-row list scrolls by the wheel and by its scrollbar's thumb; the select opens
// and confirms from the keyboard; the popover opens on a click, the accordion item opens, the
// tooltip shows on a rest and the hover card after its delay.
TEST(ShellHostRun, TheSurfacesSampleOpensItsSurfacesAndScrollsItsLists) {
  ImageServer images(0xff00ff);
  shell_test::TempTree home;
  // The sample asks its image of port 8713; this copy asks the test's server.
  home.folder("surfaces");
  for (const char* name : {"main.js", "rizi-vivuz.json"}) {
    std::ifstream source(std::string(SHELL_APPS "/surfaces/") + name);
    std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    if (size_t at = text.find("127.0.0.1:8713"); at != std::string::npos)
      text.replace(at, 14, "127.0.0.1:" + std::to_string(images.server.port()));
    home.file(std::string("surfaces/") + name, text);
  }
  Screen screen;
  ASSERT_TRUE(screen.start());
  Host host;
  ASSERT_TRUE(host.start(screen, {home.at("surfaces")}, home.path()));
  constexpr uint32_t kAccent = 0x3a6ea5, kMark = 0xff00ff;
  // The image, after "Notes with an image:", under the manifest's grant of 127.0.0.1.
  ASSERT_TRUE(within_seconds(30, [&] {
    for (int x = kLeft + 150; x < kLeft + 400; x += 2)
      if (screen.at(x, kTop + 303) == kMark) return true;
    return false;
  })) << host.text;
  EXPECT_EQ(images.requests.load(), 1);

  // The wheel over the virtual list, then its thumb dragged down the track at its right edge.
  ASSERT_TRUE(host.said("rows from 0")) << host.text;
  screen.pointer.move_to(kLeft + 640, kTop + 300);
  for (int i = 0; i < 3; ++i) {
    screen.pointer.button(5, true);
    screen.pointer.button(5, false);
  }
  std::optional<long> wheeled = rows_from_above(host, 0);
  ASSERT_TRUE(wheeled) << host.text;
  EXPECT_LT(*wheeled, 100) << "a few notches move a few rows";
  screen.pointer.move_to(kLeft + 832, kTop + 160);
  screen.pointer.button(1, true);
  for (int y = 170; y <= 280; y += 10) screen.pointer.move_to(kLeft + 832, kTop + y);
  screen.pointer.button(1, false);
  std::optional<long> dragged = rows_from_above(host, 30000);
  EXPECT_TRUE(dragged) << host.text;

  // The select: focused by a click on its trigger, opened with Enter, its first option confirmed.
  ASSERT_TRUE(screen.shows(kLeft + 196, kTop + 30, kAccent)) << host.text;
  screen.click(kLeft + 196, kTop + 30);
  if (host.said_now("select open true")) {
    screen.pointer.key(9, true);  // Escape
    screen.pointer.key(9, false);
    EXPECT_TRUE(host.said("select open false")) << host.text;
  }
  const size_t before = host.text.size();
  screen.pointer.key(36, true);  // Return
  screen.pointer.key(36, false);
  EXPECT_TRUE(host.said_after(before, "select open true")) << host.text;
  EXPECT_TRUE(screen.shows(kLeft + 196, kTop + 58, kAccent)) << "the highlighted option under the trigger";
  screen.pointer.key(36, true);
  screen.pointer.key(36, false);
  EXPECT_TRUE(host.said("select confirm apple")) << host.text;

  // The popover's content under its trigger after a click.
  screen.click(kLeft + 176, kTop + 112);
  EXPECT_TRUE(host.said("popover open true")) << host.text;
  EXPECT_TRUE(within_seconds(30, [&] {
    for (int y = kTop + 126; y < kTop + 260; y += 2)
      if (screen.at(kLeft + 200, y) == 0x2e8b57u) return true;
    return false;
  })) << "the popover's content";
  screen.click(kLeft + 700, kTop + 650);  // away: it closes
  EXPECT_TRUE(host.said("popover open false")) << host.text;

  // The accordion item opens through its trigger.
  screen.click(kLeft + 216, kTop + 265);
  EXPECT_TRUE(host.said("accordion true")) << host.text;
  EXPECT_TRUE(within_seconds(30, [&] {
    for (int y = kTop + 280; y < kTop + 340; y += 2)
      if (screen.at(kLeft + 216, y) == 0x0ea5e9u) return true;
    return false;
  })) << "the accordion's panel";

  // A rest on the tooltip's box shows the tooltip beside the pointer: pixels there change.
  auto strip = [&](int y0) {
    std::string seen;
    for (int y = y0; y < y0 + 60; y += 3)
      for (int x = kLeft + 116; x < kLeft + 420; x += 3) seen += std::to_string(screen.at(x, y).value_or(0)) + ",";
    return seen;
  };
  screen.pointer.move_to(kLeft + 700, kTop + 650);
  const std::string quiet = strip(kTop + 240);
  screen.pointer.move_to(kLeft + 176, kTop + 226);
  EXPECT_TRUE(within_seconds(30, [&] { return strip(kTop + 240) != quiet || strip(kTop + 180) != quiet; }))
      << "a tooltip shows after the rest";

  // The hover card opens after its rest time.
  screen.pointer.move_to(kLeft + 176, kTop + 150);
  EXPECT_TRUE(host.said("hover card open true")) << host.text;
}

}  // namespace shell_host_test
