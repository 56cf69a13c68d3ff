// mirvo-app beside xterm and alacritty, on one private X server (software GL), in interleaved
// rounds: each round starts each terminal cold and measures, in this order:
//   first_frame_ms   launch to the first frame showing the window's own background
//   prompt_ms        launch to the shell's prompt on the screen (a coloured block, then "$")
//   reopen_*         mirvo-app only: quit over a running core and start again to the same shell
//   rss_mb, pss_mb   the terminal's own process, idle with one shell, 1280 x 800
//   widen_ms         a 640 px wide window with 10,000 lines of history widened to 1280 px: from
//                    the resize to the last frame that changes more than the cursor
//   cat_ms           `cat` of 64 MiB of coloured lines, timed by the shell around it
//   key_p50/p95_ms   an XTest key into `cat` until the echo's line changes on the screen
//   four_*_mb        four shells of 10,000 lines each in one process (panes, or windows of one
//                    alacritty); not measured for xterm, which has one terminal a process
// and prints the median of each figure over the rounds, with mirvo-app's ratios to the peers.
//
// Usage: peers_bench <mirvo-app> <mirvo-core folder> [rounds] [peer...]; peers are "xterm" and
// "alacritty" (both by default), looked up in PATH. bench/app/peers.sh installs them. With
// PEERS_CPUS (a taskset list), the terminals run on those cores and the bench's looking does not.
// PEERS_ONLY=keys measures the start and the keys alone, for quick rounds while working on input.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/payload.h"
#include "support/json.h"
#include "support/process.h"
#include "tests/zoda_linux/servers.h"

// Last: Xlib defines short macros (None, Bool, Status) that other headers must not see.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
namespace process = support::process;
using Clock = std::chrono::steady_clock;

constexpr int width = 1280, height = 800;
// The prompt's block: colour 53 of the 256 (95, 0, 95) in every terminal's default palette.
constexpr uint32_t prompt_rgb = 0x5f005f;
const std::string prompt = "\x1b[48;5;53m        \x1b[0m $ ";

bool keys_only() {
  static const bool only = [] {
    const char* value = std::getenv("PEERS_ONLY");
    return value && std::string_view(value) == "keys";
  }();
  return only;
}

double ms_since(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

bool near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 6) return false;
  return true;
}

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return double(NAN);
  std::ranges::sort(samples);
  const size_t rank = size_t(std::ceil(fraction * double(samples.size())));
  return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

// Rss and Pss of a process in MB; zeros when it is gone.
std::pair<double, double> memory_of(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  double rss = 0, pss = 0;
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Rss:")) rss = std::stod(line.substr(4)) / 1024;
    if (line.starts_with("Pss:")) pss = std::stod(line.substr(4)) / 1024;
  }
  return {rss, pss};
}

// The memory once the resident size stops changing for a second (at most 20 s).
std::pair<double, double> settled_memory(pid_t pid) {
  double last = memory_of(pid).first;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double now = memory_of(pid).first;
    if (std::abs(now - last) < 0.1) break;
    last = now;
  }
  return memory_of(pid);
}

class Screen {
 public:
  // A server busy with a terminal's frames may not take a connection at the first try.
  explicit Screen(const std::string& display) {
    for (int i = 0; i < 100 && !display_; ++i) {
      display_ = XOpenDisplay(display.c_str());
      if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return display_ != nullptr; }

  std::set<Window> viewable() {
    std::set<Window> found;
    if (!display_) return found;
    Window root_back = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_back, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.width > 100) found.insert(children[i]);
    }
    if (children) XFree(children);
    return found;
  }
  // The largest viewable window not in `before`, or 0.
  Window new_window(const std::set<Window>& before) {
    Window best = 0;
    int area = 0;
    for (Window w : viewable()) {
      if (before.contains(w)) continue;
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, w, &a) || a.width * a.height <= area) continue;
      best = w;
      area = a.width * a.height;
    }
    return best;
  }
  void use(Window window) {
    window_ = window;
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void resize(int w, int h) {
    XMoveResizeWindow(display_, window_, 0, 0, unsigned(w), unsigned(h));
    XSync(display_, False);
  }
  // The window's pixels, row by row, in rows [top, bottom) of the left `part` of its width (all
  // rows by default); empty when it cannot be read.
  std::vector<uint32_t> image(int* w_out = nullptr, int top = 0, int bottom = -1, double part = 1) {
    XWindowAttributes a;
    if (!window_ || !XGetWindowAttributes(display_, window_, &a) || a.map_state != IsViewable) return {};
    const int w = std::max(1, int(a.width * part));
    bottom = bottom < 0 ? a.height : std::min(bottom, a.height);
    if (top >= bottom) return {};
    XImage* img = XGetImage(display_, window_, 0, top, unsigned(w), unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!img) return {};
    std::vector<uint32_t> pixels(size_t(w) * size_t(bottom - top));
    for (int y = 0; y < bottom - top; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = uint32_t(XGetPixel(img, x, y)) & 0xffffff;
    XDestroyImage(img);
    if (w_out) *w_out = w;
    return pixels;
  }
  void key(KeySym symbol, bool shift = false) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display_, shift_code, True, 0);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    if (shift) XTestFakeKeyEvent(display_, shift_code, False, 0);
    XFlush(display_);
  }
  // Types ASCII text; "\n" is Return.
  void type(const std::string& text) {
    for (char c : text) {
      if (c == '\n') {
        key(XK_Return);
        continue;
      }
      const KeySym symbol = KeySym(static_cast<unsigned char>(c));
      const KeyCode code = XKeysymToKeycode(display_, symbol);
      key(symbol, XkbKeycodeToKeysym(display_, code, 0, 0) != symbol);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

uint32_t modal_colour(const std::vector<uint32_t>& pixels) {
  std::map<uint32_t, int> counts;
  for (size_t i = 0; i < pixels.size(); i += 97) ++counts[pixels[i]];
  uint32_t best = 0;
  int most = -1;
  for (const auto& [colour, count] : counts)
    if (count > most) most = count, best = colour;
  return best;
}

// The prompt is on the screen once its block is and so is the "$" written one blank after it: a
// window that draws cell backgrounds before its text shows the block alone. The first row of
// blocks is looked at (a reopened shell may show several); `w` is the image's width.
bool shows_prompt(const std::vector<uint32_t>& pixels, int w) {
  if (w <= 0) return false;
  const int rows = int(pixels.size()) / w;
  int top = -1, bottom = -1, left = w, right = -1;
  for (int y = 0; y < rows; ++y) {
    int in_row = 0;
    for (int x = 0; x < w; ++x)
      if (near(pixels[size_t(y) * size_t(w) + size_t(x)], prompt_rgb)) {
        ++in_row;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (in_row > 4) {
      if (top < 0) top = y;
      bottom = y;
    } else if (top >= 0) {
      break;
    }
  }
  if (top < 0 || bottom - top < 3) return false;
  const uint32_t background = modal_colour(pixels);
  const int cell = (right - left + 1) / 8;  // the block is eight cells
  int drawn = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = right + 1 + cell; x < std::min(w, right + 1 + 2 * cell); ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
      drawn += !near(p, background) && !near(p, prompt_rgb);
    }
  return drawn > 3;
}

// Counts pixels that differ between two images of one size.
size_t changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

struct Launched {
  double first_frame_ms = NAN, prompt_ms = NAN;
};

// Watches a window appear from `since` until it shows the prompt; times the first frame in the
// window's final background colour and the prompt.
Launched watch_launch(Screen& screen, const std::set<Window>& before, Clock::time_point since) {
  Launched out;
  std::vector<std::pair<double, uint32_t>> backgrounds;
  Window window = 0;
  while (ms_since(since) < 60'000) {
    if (!window) {
      window = screen.new_window(before);
      if (window) screen.use(window);
      else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
    }
    const double at = ms_since(since);
    // The prompt is at the top left in every terminal: half the width and height are looked at,
    // with a pause between looks, so that looking takes little from the terminal's time.
    int w = 0;
    const std::vector<uint32_t> pixels = screen.image(&w, 0, height / 2, 0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    if (pixels.empty()) continue;
    backgrounds.emplace_back(at, modal_colour(pixels));
    if (shows_prompt(pixels, w)) {
      out.prompt_ms = at;
      break;
    }
  }
  if (backgrounds.empty() || std::isnan(out.prompt_ms)) return out;
  const uint32_t final_background = backgrounds.back().second;
  for (const auto& [at, colour] : backgrounds)
    if (near(colour, final_background)) {
      out.first_frame_ms = at;
      break;
    }
  return out;
}

// The window's image once it stops changing by more than a cursor for `quiet_ms`; answers the
// time of the last such change after `since`.
double settle(Screen& screen, Clock::time_point since, double quiet_ms, double limit_ms = 20'000) {
  std::vector<uint32_t> last = screen.image();
  double last_change = 0;
  while (ms_since(since) < limit_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    std::vector<uint32_t> now = screen.image();
    const double at = ms_since(since);
    if (changed(now, last) > 2000) {
      last_change = at;
      last = std::move(now);
    }
    if (at - last_change > quiet_ms) break;
  }
  return last_change;
}

bool wait_file(const fs::path& path, double limit_ms) {
  const auto since = Clock::now();
  while (!fs::exists(path)) {
    if (ms_since(since) > limit_ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

using Figures = std::map<std::string, std::vector<double>>;

struct Bench {
  std::string app, core_dir, root;
  zoda_linux_test::Xvfb xvfb;
  std::string display;

  std::string home() const { return root + "/home"; }
  process::Options options() const {
    process::Options o;
    o.out = process::Stdio::Null;
    o.err = process::Stdio::Null;
    o.env = {{"DISPLAY", display},
             {"HOME", home()},
             {"XDG_RUNTIME_DIR", root + "/run"},
             {"XDG_CONFIG_HOME", root + "/config"},
             {"XDG_STATE_HOME", root + "/state"},
             {"XDG_DATA_HOME", root + "/data"},
             {"XDG_CACHE_HOME", root + "/cache"},
             {"TMPDIR", root + "/tmp"},
             {"MIRVO_APP_HOME", home() + "/app"},
             {"MIRVO_CORE_DIRS", core_dir},
             {"SHELL", "/bin/sh"},
             {"PS1", prompt},
             {"ENV", ""},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"PEERS_BENCH", root}};
    return o;
  }
  process::Output run(const std::vector<std::string>& argv) const {
    process::Options o = options();
    o.out = process::Stdio::Pipe;
    auto out = process::run(argv, o, size_t(1) << 20, 30'000);
    return out ? *out : process::Output{};
  }
  // A terminal's command line, on the cores PEERS_CPUS names when it is set (taskset keeps the
  // process id: it becomes the program).
  std::vector<std::string> pinned(std::vector<std::string> argv) const {
    const char* cpus = std::getenv("PEERS_CPUS");
    if (cpus && *cpus) argv.insert(argv.begin(), {"taskset", "-c", cpus});
    return argv;
  }
  // The terminal a `do` command of the window made.
  std::optional<std::string> made(std::vector<std::string> args) const {
    args.insert(args.begin(), {app, "do"});
    auto reply = support::json::parse(run(args).out);
    if (!reply || !reply->find("terminal") || !reply->find("terminal")->as_string()) return std::nullopt;
    return *reply->find("terminal")->as_string();
  }
  // Ends every process this bench started that is still running (the core's server).
  void end_all(const std::string& comm = {}) const {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid()) continue;
      std::ifstream environ(entry.path() / "environ");
      std::string text((std::istreambuf_iterator<char>(environ)), {});
      if (text.find("PEERS_BENCH=" + root + '\0') == std::string::npos) continue;
      std::ifstream comm_file(entry.path() / "comm");
      std::string command;
      std::getline(comm_file, command);
      if (comm.empty() || command == comm) ::kill(std::stoi(name), SIGKILL);
    }
  }

  bool prepare() {
    std::string pattern = (fs::temp_directory_path() / "mirvo-peers-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    root = pattern;
    for (const char* folder : {"run", "config", "state", "data", "cache", "tmp", "home/app/layouts"})
      fs::create_directories(root + "/" + folder);
    ::chmod((root + "/run").c_str(), 0700);
    // The window shows terminal panes only, as the end-to-end bench has it.
    fs::copy_file(std::string(MIRVO_BENCH_FIXTURES) + "/panes.json", home() + "/app/layouts/panes.json");
    std::ofstream(home() + "/app/shared.json") << R"({"layout":"panes","frame.welcomed":"skipped"})";
    // Nor this version's release notes, which the first start of a version shows.
    std::string version = run({app, "--version"}).out;  // "mirvo-app <version>" and a line feed
    version = version.substr(version.find(' ') + 1);
    while (!version.empty() && version.back() == '\n') version.pop_back();
    std::ofstream(home() + "/app/update-notes.json") << R"({"last_run": ")" << version << R"(", "presented": []})";
    // Login shells (the core's) take the prompt from here, after the system's profile.
    std::ofstream(home() + "/.profile") << "PS1=\"$(printf '\\033[48;5;53m        \\033[0m $ ')\"\n";
    // The scripts typed into each shell, by absolute paths: a terminal may give its shell the
    // home folder of the password file rather than HOME (alacritty does).
    std::ofstream(home() + "/w") << "seq -f 'line %g of a history as long as the target asks for, with some words' 1 10000\n"
                                    "touch " << home() << "/w.done\n";
    std::ofstream(home() + "/t") << "s=$(date +%s%N); cat " << home() << "/payload; e=$(date +%s%N)\n"
                                    "echo $(( (e - s) / 1000000 )) > " << home() << "/t.part; mv " << home() << "/t.part "
                                 << home() << "/t.out\n";
    std::ofstream payload(home() + "/payload", std::ios::binary);
    write_coloured_lines(payload);
    if (!xvfb.start("1920x1080x24", {}, {{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728"}}))
      return false;
    display = xvfb.name();
    ::chdir(home().c_str());  // the peers' shells start here
    return true;
  }
  ~Bench() {
    end_all();
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
};

// The shell's work after the prompt, the same in every terminal: idle memory, widening, cat and
// keys. `pid` is the terminal's process.
void measure_keys(Screen& screen, Figures& f);

void measure_shell(Bench& bench, Screen& screen, pid_t pid, Figures& f) {
  screen.resize(width, height);
  settle(screen, Clock::now(), 500);
  if (keys_only()) return measure_keys(screen, f);
  const auto [rss, pss] = settled_memory(pid);
  f["rss_mb"].push_back(rss);
  f["pss_mb"].push_back(pss);

  // Widening: 10,000 lines in a narrow window, then the full width.
  screen.resize(width / 2, height);
  settle(screen, Clock::now(), 300);
  fs::remove(bench.home() + "/w.done");
  screen.type("sh " + bench.home() + "/w\n");
  if (!wait_file(bench.home() + "/w.done", 60'000)) {
    // Typed lines do not reach this terminal's shell: the figures that need them are left out.
    std::fprintf(stderr, "typed commands did not run in the terminal of process %d\n", int(pid));
    return;
  }
  settle(screen, Clock::now(), 500);
  const auto since = Clock::now();
  screen.resize(width, height);
  f["widen_ms"].push_back(settle(screen, since, 700));

  // 64 MiB of cat.
  fs::remove(bench.home() + "/t.out");
  screen.type("clear; sh " + bench.home() + "/t\n");
  if (wait_file(bench.home() + "/t.out", 300'000)) {
    std::ifstream out(bench.home() + "/t.out");
    double ms = NAN;
    out >> ms;
    f["cat_ms"].push_back(ms);
  }
  settle(screen, Clock::now(), 500);
  measure_keys(screen, f);
}

// Keys into cat: the rows one key changes, then x and a backspace, 20 times each.
void measure_keys(Screen& screen, Figures& f) {
  screen.type("clear; exec cat\n");
  settle(screen, Clock::now(), 500);
  int w = 0;
  const std::vector<uint32_t> before = screen.image(&w);
  screen.key(XK_x);
  settle(screen, Clock::now(), 300);
  const std::vector<uint32_t> after = screen.image();
  int top = -1, bottom = -1;
  for (size_t i = 0; w > 0 && i < std::min(before.size(), after.size()); ++i)
    if (before[i] != after[i]) {
      if (top < 0) top = int(i) / w;
      bottom = int(i) / w + 1;
    }
  screen.key(XK_BackSpace);
  settle(screen, Clock::now(), 300);
  if (top < 0) return;
  std::vector<double> samples;
  const auto rows = [&] { return screen.image(nullptr, top, bottom); };
  for (int i = 0; i < 40; ++i) {
    const std::vector<uint32_t> line = rows();
    const auto since = Clock::now();
    screen.key(i % 2 ? XK_BackSpace : XK_x);
    while (rows() == line && ms_since(since) < 2000) {
    }
    samples.push_back(ms_since(since));
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + i % 7 * 3));
  }
  f["key_p50_ms"].push_back(percentile(samples, 0.5));
  f["key_p95_ms"].push_back(percentile(samples, 0.95));
}

bool quit_app(Bench& bench, pid_t pid) {
  (void)bench.run({bench.app, "do", "app.quit"});
  auto ended = process::wait_for(pid, 10'000);
  if (!ended || !*ended) process::kill_and_reap(pid);
  return true;
}

void round_app(Bench& bench, Figures& f) {
  bench.end_all("mirvo-core");  // a cold start: no core running
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screen screen(bench.display);
  if (!screen.ready()) {
    std::fprintf(stderr, "cannot reach the X server %s\n", bench.display.c_str());
    return;
  }
  const std::set<Window> before = screen.viewable();
  const auto since = Clock::now();
  auto child = process::spawn(bench.pinned({bench.app}), bench.options());
  if (!child) return;
  // A new shell as soon as the window takes commands, as a person's first key would make one.
  std::thread asking([&] {
    while (!bench.made({"space.new"}) && ms_since(since) < 60'000)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  Launched cold = watch_launch(screen, before, since);
  asking.join();
  f["first_frame_ms"].push_back(cold.first_frame_ms);
  f["prompt_ms"].push_back(cold.prompt_ms);
  if (keys_only()) {
    if (!std::isnan(cold.prompt_ms)) measure_shell(bench, screen, child->pid, f);
    quit_app(bench, child->pid);
    return;
  }

  // Reopening over the running core, to the same shell.
  quit_app(bench, child->pid);
  const std::set<Window> gone = screen.viewable();
  const auto again = Clock::now();
  child = process::spawn(bench.pinned({bench.app}), bench.options());
  if (!child) return;
  Launched reopened = watch_launch(screen, gone, again);
  f["reopen_first_frame_ms"].push_back(reopened.first_frame_ms);
  f["reopen_prompt_ms"].push_back(reopened.prompt_ms);
  if (std::isnan(reopened.prompt_ms)) {
    quit_app(bench, child->pid);
    return;
  }
  measure_shell(bench, screen, child->pid, f);

  // Four shells of 10,000 lines: the shown one and three more panes.
  (void)bench.run({bench.app, "do", "pane.close"});
  std::vector<std::string> terminals;
  if (auto made = bench.made({"space.new"})) terminals.push_back(*made);
  for (const char* direction : {"right", "down", "down"})
    if (auto made = bench.made({"pane.split", "--direction", direction})) terminals.push_back(*made);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // lines typed before a shell is up are lost
  for (const std::string& t : terminals)
    (void)bench.run({bench.core_dir + "/mirvo-core", "send", t, "sh " + bench.home() + "/w", "--enter"});
  const auto four = settled_memory(child->pid);
  f["four_rss_mb"].push_back(four.first);
  f["four_pss_mb"].push_back(four.second);
  quit_app(bench, child->pid);
}

void round_peer(Bench& bench, const std::string& peer, Figures& f) {
  Screen screen(bench.display);
  if (!screen.ready()) {
    std::fprintf(stderr, "cannot reach the X server %s\n", bench.display.c_str());
    return;
  }
  const std::set<Window> before = screen.viewable();
  std::vector<std::string> argv;
  if (peer == "xterm")
    argv = {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "10.5", "-bg", "black", "-fg", "white", "-geometry", "160x46", "-sl", "10000"};
  else
    argv = {"alacritty", "-o", "font.size=10.5", "-o", "window.dimensions.columns=160", "-o", "window.dimensions.lines=46"};
  const auto since = Clock::now();
  auto child = process::spawn(bench.pinned(argv), bench.options());
  if (!child) return;
  Launched cold = watch_launch(screen, before, since);
  f["first_frame_ms"].push_back(cold.first_frame_ms);
  f["prompt_ms"].push_back(cold.prompt_ms);
  if (!std::isnan(cold.prompt_ms)) measure_shell(bench, screen, child->pid, f);

  if (peer == "alacritty" && !keys_only()) {
    // Four windows of one alacritty, each printing 10,000 lines.
    std::string socket;
    for (const auto& entry : fs::directory_iterator(bench.root + "/run"))
      if (entry.path().filename().string().ends_with(std::to_string(child->pid) + ".sock")) socket = entry.path();
    const std::string print = "seq -f 'line %g of a history as long as the target asks for, with some words' 1 10000; exec sh";
    for (int i = 0; i < 4 && !socket.empty(); ++i)
      (void)bench.run({"alacritty", "msg", "--socket", socket, "create-window", "-e", "sh", "-c", print});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto four = settled_memory(child->pid);
    f["four_rss_mb"].push_back(four.first);
    f["four_pss_mb"].push_back(four.second);
  }
  process::kill_and_reap(child->pid);
  bench.end_all();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <mirvo-app> <mirvo-core folder> [rounds] [peer...]\n", argv[0]);
    return 2;
  }
  // A window that goes away while it is looked at is not an error of the bench.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Bench bench;
  bench.app = fs::absolute(argv[1]).string();
  bench.core_dir = fs::absolute(argv[2]).string();
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<std::string> peers;
  for (int i = 4; i < argc; ++i) peers.emplace_back(argv[i]);
  if (peers.empty()) peers = {"xterm", "alacritty"};
  if (!bench.prepare()) {
    std::fprintf(stderr, "no private X server\n");
    return 1;
  }
  std::map<std::string, Figures> figures;
  for (int round = 1; round <= rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round, rounds);
    round_app(bench, figures["mirvo-app"]);
    for (const std::string& peer : peers) round_peer(bench, peer, figures[peer]);
  }

  // Medians, and mirvo-app's ratio to each peer.
  std::set<std::string> names;
  for (const auto& [who, f] : figures)
    for (const auto& [name, values] : f) names.insert(name);
  std::printf("%-22s", "median");
  for (const auto& [who, f] : figures) std::printf(" %12s", who.c_str());
  for (const std::string& peer : peers) std::printf(" %14s", ("app/" + peer).c_str());
  std::printf("\n");
  const auto median = [&](const std::string& who, const std::string& name) {
    auto f = figures[who].find(name);
    if (f == figures[who].end()) return double(NAN);
    std::vector<double> values;
    for (double v : f->second)
      if (!std::isnan(v)) values.push_back(v);
    return percentile(values, 0.5);
  };
  for (const std::string& name : names) {
    std::printf("%-22s", name.c_str());
    for (const auto& [who, f] : figures) std::printf(" %12.1f", median(who, name));
    for (const std::string& peer : peers) std::printf(" %14.2f", median("mirvo-app", name) / median(peer, name));
    std::printf("\n");
  }
  // The reopen against the peers' cold start.
  for (const std::string& peer : peers)
    std::printf("%-22s %12.2f\n", ("reopen/" + peer + "_cold").c_str(),
                median("mirvo-app", "reopen_prompt_ms") / median(peer, "prompt_ms"));
  return 0;
}
