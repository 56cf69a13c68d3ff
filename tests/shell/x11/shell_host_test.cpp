// The shell host as a person starts it: `mirvo-shell-demo host` on a private Xvfb (its window, its
// box, a save that reloads it, the failure surface with its copy button, an application that
// exits with a code) and its check without a display (the report, the statuses).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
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

}  // namespace shell_host_test
