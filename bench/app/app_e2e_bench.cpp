// mirvo-app end to end, on a private X server and a private core that this program starts, with
// a temporary home showing a layout of terminal blocks only.
//
// Memory: the resident memory one more pane costs the application, with two histories: the full
// 10,000 lines a pane's shell prints while the pane shows it, and the last 2,000 lines the core
// hands over when the window attaches to a terminal that printed them before (the application
// started again over the same core). Targets: at most 3 MB a pane with the attach history, at
// most 12 MB with the full history.
//
// Delivery: `cat` of 64 MiB of coloured lines in the window's one pane, against the same `cat` in
// a terminal of the core whose one view acknowledges each chunk as it comes (the core
// benchmark's output case), in the same run. The core holds a program back until its viewers
// have taken in what they were sent, so the shown terminal's rate is the pane's. Then the time
// from the last line's arrival to the frame that shows it. Targets: the pane's rate at least 80 %
// of the core's; the last line on the screen at most 50 ms after it arrived.
//
// Keystroke beside a busy mod: the same keys into a pane of the main layout beside a mod that
// keeps busy within its budgets (its storage written every 5 ms; a 1 ms timer burning 40 ms), against a mod that does
// nothing, in the same run. Target: p50 at most twice the idle mod's.
//
// Keystroke to frame: an XTest key into a pane running `cat`, until the window's pixels on the
// line the echo lands on change, read back from the screen. Targets: p50 at most 10 ms, p95 at
// most 20 ms.
//
// Widening with history: a pane whose shell printed 10,000 lines that wrap at 640 px, the window
// widened to 1280 px at once, and again by a drag through 16 sizes at 60 Hz; each from the (last)
// resize until the window's contents stopped changing for a second, told by Damage.
//
// Peers: keystroke to changed pixels and widening with history for mirvo-app, xterm and alacritty
// (those installed) in five interleaved rounds on the same server, one window at a time, with the
// application's ratios to each (peers_latency).
//
// Sixteen printing panes: a 4 × 4 grid in a 1920 × 1080 window, each pane's program printing
// coloured lines without end. The frame time is what the window takes to make one frame, from
// the start of its draw to the end of its present, as the framework's frame-duration switch
// (DOZ_IRAROVAVIROZ) writes it on the application's standard error; it bounds how many frames the
// window could make. Output redraws are batched while nobody types, so the time between frames
// reaching the screen (told by Damage) is kept beside it but cannot go under that batching.
// Target: frame time p95 at most 16.7 ms on llvmpipe.
//
// Control throughput: small requests (`status`) from 8 clients at once over the control socket,
// one connection each as the command line makes them, while a pane prints without end. Counted:
// answers per second, requests refused as busy, and the resident memory gained per request from
// the first measured round to the last. Targets: at least 5,000 answers per second; no growth of
// memory per request.
//
// Resize storm: for 60 s the window is resized to another size every 16 ms (a drag's pace) through
// the X server, with three panes whose shells printed 10,000 lines each, while a control client
// asks `status` every 100 ms. Each second's slowest answer and its p95, and the resident memory
// before the storm, at its peak and settled after it. Targets: every answer within 100 ms; memory
// after the storm within 10 % of before.
//
// Spaces closed: the resident memory before 500 spaces are made (each a shell in the core), with
// them, and once they are closed again. Target: after within 20 MB of before.
//
// Start to prompt: a cold start (no core running) with a space asked for from the command line at
// once, until the shell's first output reaches the window, by the application's own log of its
// start-up steps; five rounds, the median counts.
//
// Kitty flood: a terminal no pane shows writes 512 MiB of chunks of a kitty graphics transfer
// that never ends; the core's peak resident memory. Target: within its image limit of a screen
// (128 MiB) and 30 MB.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/app/payload.h"
#include "bench/common/smoke.h"
#include "src/control/socket_io.h"
#include "src/mrc/core.h"
#include "src/mrc/stream.h"
#include "src/update/version.h"
#include "support/json.h"
#include "support/process.h"
#include "tests/zoda_linux/servers.h"

// Last: Xlib defines short macros (None, Bool, Status) that other headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace mrc = mirvo_app::mrc;
namespace process = support::process;

constexpr int memory_added_panes = 8;

// Resident memory of a process, in bytes; 0 when it cannot be read.
uint64_t memory_rss(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// Resident memory once it stops growing: unchanged over a second, or after 30 s.
uint64_t memory_settled(pid_t pid) {
  uint64_t last = memory_rss(pid);
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t now = memory_rss(pid);
    if (now == last) return now;
    last = now;
  }
  return last;
}

class E2eWorld {
 public:
  // `layout` is the shipped one to show instead of terminal blocks only ("main": the main
  // layout's mods drawn around the panes).
  explicit E2eWorld(std::string_view layout = {}) {
    std::string pattern = (fs::temp_directory_path() / "mirvo-e2e-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    for (const char* folder : {"run", "state", "home", "tmp", "data", "config"}) fs::create_directories(at(folder));
    ::chmod(at("run").c_str(), 0700);
    fs::create_directories(home() + "/layouts");
    fs::copy_file(std::string(MIRVO_BENCH_FIXTURES) + "/panes.json", home() + "/layouts/panes.json");
    std::ofstream(home() + "/shared.json")
        << R"({"layout":")" << (layout.empty() ? "panes" : layout) << R"(","frame.welcomed":"skipped"})";
    // Nor this version's release notes, which the first start of a version shows.
    std::ofstream(home() + "/update-notes.json")
        << R"({"last_run": ")" << mirvo_app::update::current_version() << R"(", "presented": []})";
    // Where the window cannot present through shared memory, software GL sends each frame as one
    // PutImage of the whole window (4 MB here), which the server reads into a buffer that glibc
    // maps afresh for every request of that size and frees again: the server then page-faults
    // through every frame before it shows. Real servers keep their buffers; a high mapping
    // threshold and no trimming make Xvfb do the same. The server picks its display itself, past
    // those of servers that ended without removing their files.
    if (xvfb_.start("1920x1080x24", {},
                    {{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728"}}))
      display_ = xvfb_.name();
  }
  ~E2eWorld() {
    stop_app();
    end_marked();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  // Every process of this world: the core's server outlives the application; it is ours alone,
  // found by its environment.
  std::vector<pid_t> marked() const {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environ(entry.path() / "environ");
      std::string text((std::istreambuf_iterator<char>(environ)), {});
      if (text.find("MIRVO_E2E_BENCH=" + root_) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
  }
  void end_marked() const {
    for (pid_t pid : marked()) ::kill(pid, SIGKILL);
  }
  // The core's server of this world, once it runs.
  pid_t core_server() const {
    for (pid_t pid : marked()) {
      std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
      std::string text((std::istreambuf_iterator<char>(cmdline)), {});
      if (text.find("server") != std::string::npos) return pid;
    }
    return -1;
  }

  bool ready() const { return !display_.empty(); }
  // Writes `text` to `relative` in the home folder, making its folders.
  void home_file(const std::string& relative, std::string_view text) const {
    const fs::path path = fs::path(home()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // A program that runs mirvo-core in this world's environment: for a connection of the
  // benchmark's own to the private core.
  std::string core_program() const {
    const std::string path = at("tmp") + "/mirvo-core";
    std::ofstream script(path);
    script << "#!/bin/sh\nexec env";
    for (const auto& [name, value] : options().env) script << " '" << name << "=" << value << "'";
    script << " '" << MIRVO_CORE_EXE << "' \"$@\"\n";
    script.close();
    ::chmod(path.c_str(), 0700);
    return path;
  }
  pid_t app_pid() const { return app_; }
  const std::string& display() const { return display_; }
  // The control socket the application serves in the private runtime folder; empty before.
  std::string control_socket() const {
    std::error_code failed;
    for (fs::recursive_directory_iterator it(at("run"), failed), end; !failed && it != end; it.increment(failed))
      if (it->path().filename() == "mirvo-app.sock") return it->path().string();
    return {};
  }

  // With `frame_log`, the application times every frame it makes and writes the durations there.
  bool start_app(const std::string& frame_log = {}) {
    if (!spawn_app(frame_log.empty() ? std::vector<std::string>{MIRVO_APP_EXE}
                                     : std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", MIRVO_APP_EXE,
                                                                frame_log},
                   frame_log.empty() ? std::vector<std::pair<std::string, std::string>>{}
                                     : std::vector<std::pair<std::string, std::string>>{{"DOZ_IRAROVAVIROZ", "1"}}))
      return false;
    for (int i = 0; i < 300; ++i) {
      if (run({MIRVO_APP_EXE, "status"}).exit.success()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Starts the application with its start-up steps logged to `log`, and returns at once.
  bool start_app_logging_startup(const std::string& log) {
    // exec keeps the process id: the application is still the child stopped by pid.
    return spawn_app({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", MIRVO_APP_EXE, log},
                     {{"MIRVO_APP_LOG", "warn,startup=debug"}});
  }
  void stop_app() {
    if (app_ <= 0) return;
    (void)run({MIRVO_APP_EXE, "do", "app.quit"});
    auto ended = process::wait_for(app_, 10'000);
    if (!ended || !*ended) process::kill_and_reap(app_);
    app_ = -1;
  }
  // The terminal a `do` command made, or nothing.
  std::optional<std::string> made(std::vector<std::string> args) const {
    auto reply = json::parse(act(std::move(args)));
    if (!reply || !reply->find("terminal") || !reply->find("terminal")->as_string()) return std::nullopt;
    return *reply->find("terminal")->as_string();
  }
  // A `do` command's reply.
  std::string act(std::vector<std::string> args) const {
    args.insert(args.begin(), {MIRVO_APP_EXE, "do"});
    return run(args).out;
  }
  void type(const std::string& terminal, const std::string& line) const {
    (void)run({MIRVO_CORE_EXE, "send", terminal, line, "--enter"});
  }
  // A terminal of the core alone, running `line` in sh.
  std::optional<std::string> background(const std::string& line) const {
    auto reply = json::parse(run({MIRVO_CORE_EXE, "run", "--bg", "--json", "--", "sh", "-c", line}).out);
    if (!reply || !reply->find("address") || !reply->find("address")->as_string()) return std::nullopt;
    return *reply->find("address")->as_string();
  }
  std::string file(const char* name) const { return at("tmp") + "/" + name; }
  // A command-line run of the core in this world: its output.
  process::Output core_cli(std::vector<std::string> args) const {
    args.insert(args.begin(), MIRVO_CORE_EXE);
    return run(args);
  }

 private:
  bool spawn_app(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
    process::Options o = options();
    o.out = process::Stdio::Null;
    o.err = process::Stdio::Null;
    o.env.insert(o.env.end(), env.begin(), env.end());
    auto child = process::spawn(argv, o);
    if (!child) return false;
    app_ = child->pid;
    return true;
  }
  std::string at(const char* folder) const { return root_ + "/" + folder; }
  std::string home() const { return at("home") + "/app"; }
  process::Options options() const {
    process::Options o;
    o.env = {{"DISPLAY", display_},
             {"XDG_RUNTIME_DIR", at("run")},
             {"XDG_STATE_HOME", at("state")},
             {"XDG_DATA_HOME", at("data")},
             {"XDG_CONFIG_HOME", at("config")},
             {"HOME", at("home")},
             {"TMPDIR", at("tmp")},
             {"MIRVO_APP_HOME", home()},
             {"MIRVO_CORE_DIRS", fs::path(MIRVO_CORE_EXE).parent_path().string()},
             {"SHELL", "/bin/sh"},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"MIRVO_E2E_BENCH", root_}};
    return o;
  }
  process::Output run(const std::vector<std::string>& argv) const {
    auto out = process::run(argv, options(), size_t(1) << 20, 30'000);
    return out ? *out : process::Output{};
  }

  std::string root_;
  std::string display_;
  zoda_linux_test::Xvfb xvfb_;
  pid_t app_ = -1;
};

// The world's server and application are up; otherwise the benchmark is skipped, saying so.
bool e2e_started(E2eWorld& world, benchmark::State& state) {
  if (world.ready() && world.start_app()) return true;
  state.SkipWithError("no private X server or no mirvo-app window");
  return false;
}

// One pane, then eight more whose shells print 10,000 lines; then the application again over
// the same core, attaching the nine terminals with the history the core keeps for a new viewer.
void app_memory_per_pane(benchmark::State& state) {
  E2eWorld world;
  if (!e2e_started(world, state)) return;
  std::vector<std::string> terminals;
  double full = 0, attached = 0;
  for (auto _ : state) {
    auto first = world.made({"space.new"});
    if (!first) {
      state.SkipWithError("space.new made no terminal");
      return;
    }
    const uint64_t one_pane = memory_settled(world.app_pid());
    for (int i = 0; i < memory_added_panes; ++i) {
      auto pane = world.made({"pane.split", "--direction", i % 2 ? "down" : "right"});
      if (!pane) break;
      terminals.push_back(*pane);
    }
    const std::string print = "seq -f 'line %g of a history as long as the target asks for, with some words' 1 10000";
    for (const std::string& terminal : terminals) world.type(terminal, print);
    const uint64_t printed = memory_settled(world.app_pid());
    full = (double(printed) - double(one_pane)) / double(terminals.size());

    // Attached again: the terminals printed before this window existed.
    world.stop_app();
    if (!world.start_app()) {
      state.SkipWithError("mirvo-app did not start again");
      return;
    }
    const uint64_t reattached = memory_settled(world.app_pid());
    attached = (double(reattached) - double(one_pane)) / double(terminals.size());
    state.SetIterationTime(1);
  }
  state.counters["panes_added"] = double(terminals.size());
  state.counters["MB_per_pane_full_10000"] = full / 1e6;
  state.counters["MB_per_pane_attach_2000"] = attached / 1e6;
}

// The delivery payload's last line: a background colour no other line has, to the end of the
// line, so that the screen tells when the pane shows it.
constexpr uint32_t delivery_mark_rgb = 0x123456;
// The terminal turns its line feed into a carriage return and a line feed, so the views look
// for the line without it.
constexpr std::string_view delivery_last_line = "\x1b[48;2;18;52;86mthe last line of the payload\x1b[K\x1b[0m";

// 64 MiB of lines of 80 characters in the eight colours; then, when `marked`, the last line.
void delivery_write_payload(const std::string& path, bool marked = false) {
  std::ofstream out(path, std::ios::binary);
  write_coloured_lines(out);
  if (marked) out << delivery_last_line << "\r\n";
}

// Nearest-rank percentile of samples, in their unit; 0 without samples.
double e2e_percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::ranges::sort(samples);
  const size_t rank = size_t(std::ceil(fraction * double(samples.size())));
  return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

double e2e_ms_since(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The private X server as a person at it: the application's window, its pixels, keys typed.
class E2eScreen {
 public:
  explicit E2eScreen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) return;
    // The application's window: the largest viewable child of the root (no window manager here).
    Window root_back = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_back, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (attributes.width * attributes.height <= width_ * height_) continue;
      window_ = children[i];
      width_ = attributes.width;
      height_ = attributes.height;
    }
    if (children) XFree(children);
    if (window_) XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~E2eScreen() {
    if (damage_) XDamageDestroy(display_, damage_);
    if (display_) XCloseDisplay(display_);
  }
  E2eScreen(const E2eScreen&) = delete;
  E2eScreen& operator=(const E2eScreen&) = delete;

  bool ready() const { return window_ != 0; }
  int width() const { return width_; }
  int height() const { return height_; }

  void resize(int width, int height) {
    XMoveResizeWindow(display_, window_, 0, 0, unsigned(width), unsigned(height));
    XSync(display_, False);
    width_ = width;
    height_ = height;
  }
  void key(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XFlush(display_);
  }
  // The window's pixels in rows [top, bottom), one 32-bit value each.
  std::vector<uint32_t> rows(int top, int bottom) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display_, window_, 0, top, unsigned(width_), unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(size_t(width_) * size_t(bottom - top));
    for (int y = 0; y < bottom - top; ++y)
      for (int x = 0; x < width_; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return pixels;
  }
  // The window's pixels in columns [left, left + count), top to bottom, row by row.
  std::vector<uint32_t> columns(int left, int count) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display_, window_, left, 0, unsigned(count), unsigned(height_), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(size_t(count) * size_t(height_));
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < count; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return pixels;
  }
  // Starts telling frames: each time the window's contents change after the last `frame` call.
  bool watch_frames() {
    int error_base = 0;
    if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) return false;
    damage_ = XDamageCreate(display_, window_, XDamageReportNonEmpty);
    XSync(display_, False);
    return damage_ != 0;
  }
  // After a change the caller made: the time from `since` to the last change of the window's
  // contents before they stayed unchanged for `quiet_ms`, in ms (0 when nothing changed), or
  // none when they kept changing for `limit_ms`. Needs watch_frames.
  std::optional<double> settled(std::chrono::steady_clock::time_point since, int quiet_ms, int limit_ms) {
    double last = 0;
    while (frame(quiet_ms)) {
      last = e2e_ms_since(since);
      if (last > limit_ms) return std::nullopt;
    }
    return last;
  }
  // Drops the changes told so far.
  void forget_frames() {
    while (frame(0)) {
    }
  }
  // Waits for the next change of the window's contents, up to `limit_ms`; true when one came.
  bool frame(int limit_ms) {
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != damage_event_ + XDamageNotify) continue;
        XDamageSubtract(display_, damage_, 0, 0);
        XFlush(display_);
        return true;
      }
      if (e2e_ms_since(since) > limit_ms) return false;
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&ready, 1, 5);
    }
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  int width_ = 0, height_ = 0;
  Damage damage_ = 0;
  int damage_event_ = 0;
};

// The first row and the row past the last where two images of the same rows differ; {0, 0}
// when they are the same.
std::pair<int, int> e2e_changed_rows(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
  int first = -1, last = -1;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    const int row = int(i / size_t(width));
    if (first < 0) first = row;
    last = row;
  }
  return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

// A view of the core's, as the core benchmark's output case has it: it takes each chunk on its
// own thread and acknowledges it at once, and notes when the payload's last line went by. Given
// no size, it only watches: the terminal keeps the size and the answers of the pane that shows it.
class DeliveryViewer {
 public:
  DeliveryViewer(std::shared_ptr<mrc::Core> core, mrc::Attached attached)
      : core_(std::move(core)), channel_(attached.channel) {
    reader_ = std::thread([this, receiver = std::move(attached.receiver)]() mutable { read(receiver); });
  }
  ~DeliveryViewer() {
    stop_ = true;
    reader_.join();
    core_->detach(channel_);
  }
  DeliveryViewer(const DeliveryViewer&) = delete;
  DeliveryViewer& operator=(const DeliveryViewer&) = delete;

  void input(std::string_view bytes) const { core_->input(channel_, bytes); }
  // When the `count`-th last line came by, waiting for it up to `limit_seconds`.
  std::optional<std::chrono::steady_clock::time_point> last_line(size_t count, int limit_seconds) {
    std::unique_lock lock(mutex_);
    seen_.wait_for(lock, std::chrono::seconds(limit_seconds), [&] { return ended_ || last_lines_.size() >= count; });
    if (last_lines_.size() < count) return std::nullopt;
    return last_lines_[count - 1];
  }

 private:
  void read(support::Receiver<mrc::Stream>& receiver) {
    // The end of the previous chunk, where a last line may have begun.
    std::string carried;
    while (!stop_) {
      std::optional<mrc::Stream> item = receiver.recv_timeout(100);
      if (!item) continue;
      const auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item);
      if (!bytes) break;
      const auto now = std::chrono::steady_clock::now();
      core_->acknowledge(channel_, static_cast<uint32_t>(bytes->data.size()));
      carried += bytes->data;
      size_t found = 0;
      for (size_t at = 0; (at = carried.find(delivery_last_line, at)) != std::string::npos; at += delivery_last_line.size())
        ++found;
      if (found > 0) {
        std::lock_guard lock(mutex_);
        last_lines_.insert(last_lines_.end(), found, now);
        seen_.notify_all();
      }
      carried.erase(0, carried.size() - std::min(carried.size(), delivery_last_line.size() - 1));
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    seen_.notify_all();
  }

  std::shared_ptr<mrc::Core> core_;
  uint32_t channel_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<std::chrono::steady_clock::time_point> last_lines_;
  bool ended_ = false;
  std::thread reader_;
};

// Whether the column's pixels show the last line's background colour.
bool delivery_shows_mark(const std::vector<uint32_t>& column) {
  return std::ranges::any_of(column, [](uint32_t pixel) { return (pixel & 0xFFFFFF) == delivery_mark_rgb; });
}

// `cat` of the payload, started by a line of input the benchmark sends: in the window's pane, and
// in a terminal of the core with the output case's view. Each terminal also has a watching view,
// and each rate runs from that input to the arrival of the payload's last line at the watching
// view; the core sends it to the pane's window and to the watching view together. The last
// frame: from that arrival until the screen shows the line.
void cat_delivery_in(benchmark::State& state, std::string_view layout) {
  E2eWorld world(layout);
  if (!e2e_started(world, state)) return;
  const std::string payload = world.file("payload");
  delivery_write_payload(payload, true);
  const double mib = double(fs::file_size(payload)) / double(1 << 20);
  auto pane = world.made({"space.new"});
  auto core = mrc::Core::connect_program(world.core_program());
  E2eScreen screen(world.display());
  if (!pane || !core || !screen.ready()) {
    state.SkipWithError("no pane, no connection to the core or no window on the screen");
    return;
  }
  auto watching = (*core)->attach(*pane, 0, 0, json::Value());
  if (!watching) {
    state.SkipWithError(watching.error().detailed().c_str());
    return;
  }
  DeliveryViewer pane_view(*core, std::move(*watching));
  const int column = screen.width() / 2;
  std::this_thread::sleep_for(std::chrono::seconds(1));

  double shown = 0, alone = 0;
  std::vector<double> last_frames;
  size_t round = 0;
  for (auto _ : state) {
    ++round;
    // The pane: its screen cleared, its shell waiting for the line that starts `cat`.
    world.type(*pane, "printf '\\033[H\\033[2J\\033[3J'; read x; cat " + payload);
    const auto cleared = std::chrono::steady_clock::now();
    while (delivery_shows_mark(screen.columns(column, 1))) {
      if (std::chrono::steady_clock::now() - cleared > std::chrono::seconds(30)) {
        state.SkipWithError("the pane did not clear");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto since = std::chrono::steady_clock::now();
    pane_view.input("\n");
    const auto in_pane = pane_view.last_line(round, 300);
    if (!in_pane) {
      state.SkipWithError("the pane's cat did not finish within 5 minutes");
      return;
    }
    // The screen is read from the last line's arrival on; a frame that shows it already bounds
    // the time by the first look.
    while (!delivery_shows_mark(screen.columns(column, 1))) {
      if (std::chrono::steady_clock::now() - *in_pane > std::chrono::seconds(10)) {
        state.SkipWithError("the pane did not show the last line within 10 s");
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    last_frames.push_back(e2e_ms_since(*in_pane));
    const double pane_seconds = std::chrono::duration<double>(*in_pane - since).count();

    // The core's output case: the same cat in a terminal of the pane's size, whose only view
    // acknowledges each chunk as it comes.
    auto address = (*core)->run({"sh", "-c", "read x; cat " + payload}, std::nullopt, json::Value::object(),
                                std::nullopt, mrc::TerminalSize{120, 40}, json::Value());
    auto attached = address ? (*core)->attach(*address, 120, 40, json::Value())
                            : std::expected<mrc::Attached, support::Error>(std::unexpected(address.error()));
    if (!attached) {
      state.SkipWithError("the core did not start or attach the reference terminal");
      return;
    }
    DeliveryViewer alone_view(*core, std::move(*attached));
    // A watching view as the pane's terminal has one: the core sends each chunk twice in both.
    auto watching_alone = (*core)->attach(*address, 0, 0, json::Value());
    if (!watching_alone) {
      state.SkipWithError(watching_alone.error().detailed().c_str());
      return;
    }
    DeliveryViewer alone_watch(*core, std::move(*watching_alone));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    since = std::chrono::steady_clock::now();
    alone_view.input("\n");
    const auto in_core = alone_watch.last_line(1, 300);
    if (!in_core) {
      state.SkipWithError("the core's cat did not finish within 5 minutes");
      return;
    }
    const double core_seconds = std::chrono::duration<double>(*in_core - since).count();

    shown += mib / pane_seconds;
    alone += mib / core_seconds;
    state.SetIterationTime(pane_seconds);
  }
  state.counters["pane_MiB_per_s"] = shown / double(round);
  state.counters["core_MiB_per_s"] = alone / double(round);
  state.counters["pane_over_core"] = shown / alone;
  state.counters["last_frame_ms_p50"] = e2e_percentile(last_frames, 0.5);
  state.counters["last_frame_ms_max"] = e2e_percentile(last_frames, 1.0);
}

// The rows of a window whose program is `cat` at the bottom of its screen that one typed key
// changes (an `x`, then a backspace taking it away); none when the key showed nothing.
std::optional<std::pair<int, int>> echo_rows(E2eScreen& screen) {
  const std::vector<uint32_t> before = screen.rows(0, screen.height());
  screen.key(XK_x);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto [top, bottom] = e2e_changed_rows(before, screen.rows(0, screen.height()), screen.width());
  screen.key(XK_BackSpace);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (top == bottom) return std::nullopt;
  return std::pair{top, bottom};
}

// Keystroke to changed pixels on those rows: `count` samples, `x` and a backspace in turn, each
// from the XTest request to the first change; none when a key did not show within 2 s.
std::optional<std::vector<double>> key_samples(E2eScreen& screen, std::pair<int, int> rows, int count) {
  const auto [top, bottom] = rows;
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint32_t> line = screen.rows(top, bottom);
    const auto since = std::chrono::steady_clock::now();
    screen.key(i % 2 ? XK_BackSpace : XK_x);
    while (screen.rows(top, bottom) == line) {
      if (e2e_ms_since(since) > 2000) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    samples.push_back(e2e_ms_since(since));
    // A person's pace, not in step with the frame clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + samples.size() % 7 * 3));
  }
  return samples;
}

// A pane running `cat`: each sample is one key, `x` or a backspace taking it away again, from the
// XTest request to the first change of the echo's line on the screen.
void keystroke_to_frame_in(benchmark::State& state, E2eWorld& world) {
  if (!e2e_started(world, state)) return;
  auto pane = world.made({"space.new"});
  if (!pane) {
    state.SkipWithError("space.new made no terminal");
    return;
  }
  world.type(*pane, "exec cat");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  E2eScreen screen(world.display());
  if (!screen.ready()) {
    state.SkipWithError("the application's window is not on the screen");
    return;
  }
  const std::optional<std::pair<int, int>> rows = echo_rows(screen);
  if (!rows) {
    state.SkipWithError("a typed key changed nothing on the screen");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const std::optional<std::vector<double>> pair = key_samples(screen, *rows, 2);
    if (!pair) {
      state.SkipWithError("a typed key did not show within 2 s");
      return;
    }
    samples.insert(samples.end(), pair->begin(), pair->end());
    state.SetIterationTime(((*pair)[0] + (*pair)[1]) / 1e3);
  }
  state.counters["p50_ms"] = e2e_percentile(samples, 0.5);
  state.counters["p95_ms"] = e2e_percentile(samples, 0.95);
  state.counters["max_ms"] = e2e_percentile(samples, 1.0);
}

void keystroke_to_frame_in(benchmark::State& state, std::string_view layout) {
  E2eWorld world(layout);
  keystroke_to_frame_in(state, world);
}

void app_keystroke_to_frame(benchmark::State& state) { keystroke_to_frame_in(state, {}); }
void app_cat_delivery(benchmark::State& state) { cat_delivery_in(state, {}); }
// The same pane with the main layout's mods drawn around it. Targets: keystroke to frame p50 at
// most 1.2 times, the cat's time at most 1.1 times the terminals-only layout's in the same run.
void app_keystroke_to_frame_main_layout(benchmark::State& state) { keystroke_to_frame_in(state, "main"); }
void app_cat_delivery_main_layout(benchmark::State& state) { cat_delivery_in(state, "main"); }

// A pane running `cat` in the main layout beside a mod that keeps busy within its budgets,
// against the same beside a mod that does nothing, in the same run: 0 the idle mod, 1 one
// writing a value of almost 1 MiB (its limit) to its storage every 5 ms, 2 one whose 1 ms timer
// burns 40 ms each time. Target: keystroke to frame p50 at most twice the idle mod's.
void app_keystroke_with_busy_mod(benchmark::State& state) {
  static const char* const bodies[] = {
      "",
      "init(props, cx) {\n"
      "    const v = \"x\".repeat((1 << 20) - 16); let n = 0;\n"
      "    cx.timer.every(5, () => localStorage.setItem(\"n\", v + n++));\n  }",
      "init(props, cx) { cx.timer.every(1, () => { const end = Date.now() + 40; while (Date.now() < end) {} }); }",
  };
  const int64_t kind = state.range(0);
  E2eWorld world("busy");
  world.home_file("mods/busy/main.js", std::string("import { View, div } from \"zoda\";\n"
                                                   "export default class Busy extends View {\n  ") +
                                           bodies[kind] + "\n  render() { return div().child(\"busy\"); }\n}\n");
  // The main layout with the mod's block at its right.
  std::ifstream shipped(std::string(MIRVO_SHIPPED_LAYOUTS) + "/main.json");
  auto tree = json::parse(std::string((std::istreambuf_iterator<char>(shipped)), {}));
  if (!tree || !tree->find("children")) {
    state.SkipWithError("no shipped main layout");
    return;
  }
  json::Value block = json::Value::object();
  block.set("id", "busy");
  block.set("type", "block");
  json::Value content = json::Value::object();
  content.set("type", "mod");
  content.set("mod", "busy");
  block.set("content", std::move(content));
  json::Value size = json::Value::object();
  size.set("px", 200);
  block.set("size", std::move(size));
  tree->find("children")->push_back(std::move(block));
  world.home_file("layouts/busy.json", json::to_string(*tree));
  keystroke_to_frame_in(state, world);
}

// ---- Widening with history, and the same figures for other terminals in the same run

constexpr int widen_narrow = 640, widen_wide = 1280, widen_height = 800;
// Lines that wrap at the narrow width and fit the wide one, then `cat` so that nothing else
// writes. The shell waits for `go` to exist, so that the lines are printed at the narrow width.
std::string widen_command(const std::string& go) {
  return "while [ ! -e '" + go + "' ]; do sleep 0.05; done; seq -f 'line %g of a history that wraps in a narrow "
         "window and fits a wide one, with some words' 1 10000; exec cat";
}

struct WidenTimes {
  double at_once_ms = 0;  // narrow to wide in one step, until the window's contents settle
  double drag_ms = 0;     // through 16 sizes 40 px apart at 60 Hz, from the last one on
};

// The window narrow, the history printed, then widened at once and, after narrowing it back,
// dragged wide: each time until no change for a second. None when it did not settle.
std::optional<WidenTimes> widen_window(E2eScreen& screen, const std::string& go) {
  screen.resize(widen_narrow, widen_height);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (!screen.watch_frames()) return std::nullopt;
  std::ofstream(go).put('\n');
  if (!screen.settled(std::chrono::steady_clock::now(), 1000, 60'000)) return std::nullopt;
  WidenTimes times;
  auto since = std::chrono::steady_clock::now();
  screen.resize(widen_wide, widen_height);
  auto at_once = screen.settled(since, 1000, 30'000);
  screen.resize(widen_narrow, widen_height);
  if (!at_once || !screen.settled(std::chrono::steady_clock::now(), 1000, 30'000)) return std::nullopt;
  for (int width = widen_narrow + 40; width <= widen_wide; width += 40) {
    screen.resize(width, widen_height);
    std::this_thread::sleep_for(std::chrono::microseconds(16'667));
  }
  since = std::chrono::steady_clock::now();
  auto drag = screen.settled(since, 1000, 30'000);
  if (!drag) return std::nullopt;
  times.at_once_ms = *at_once;
  times.drag_ms = *drag;
  return times;
}

// The window of the only program on the display, once it is mapped (up to 20 s).
std::unique_ptr<E2eScreen> e2e_window(const std::string& display) {
  for (int i = 0; i < 200; ++i) {
    auto screen = std::make_unique<E2eScreen>(display);
    if (screen->ready()) return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

// The application's one pane with 10,000 lines printed at 640 px, widened to 1280 px at once and
// by a drag.
void app_widen_with_history(benchmark::State& state) {
  E2eWorld world;
  if (!e2e_started(world, state)) return;
  std::vector<double> at_once, drag;
  for (auto _ : state) {
    const std::string go = world.file(("go" + std::to_string(at_once.size())).c_str());
    auto pane = world.made({"space.new"});
    auto screen = e2e_window(world.display());
    if (!pane || !screen) {
      state.SkipWithError("no pane or no window on the screen");
      return;
    }
    world.type(*pane, widen_command(go));
    auto times = widen_window(*screen, go);
    if (!times) {
      state.SkipWithError("the window did not settle");
      return;
    }
    at_once.push_back(times->at_once_ms);
    drag.push_back(times->drag_ms);
    state.SetIterationTime(times->at_once_ms / 1e3);
    (void)world.act({"space.close"});
  }
  state.counters["widen_ms_p50"] = e2e_percentile(at_once, 0.5);
  state.counters["widen_ms_max"] = e2e_percentile(at_once, 1.0);
  state.counters["drag_ms_p50"] = e2e_percentile(drag, 0.5);
}

// The terminals measured side by side: each starts with `command` run by sh in a window of its
// own on the private X server; xterm and alacritty only when they are installed.
struct E2ePeer {
  std::string name;
  std::vector<std::string> argv;  // before the command
};

std::vector<E2ePeer> e2e_peers() {
  std::vector<E2ePeer> peers;
  const auto installed = [](const char* program) {
    return process::run({"sh", "-c", std::string("command -v ") + program}, {}, 4096, 5000).value_or(process::Output{})
        .exit.success();
  };
  // A 14 px font in each (10.5 points at 96 dpi).
  if (installed("xterm")) peers.push_back({"xterm", {"xterm", "-fa", "monospace", "-fs", "10.5", "-e", "sh", "-c"}});
  if (installed("alacritty"))
    peers.push_back({"alacritty", {"alacritty", "-o", "font.size=10.5", "-e", "sh", "-c"}});
  return peers;
}

struct PeerFigures {
  std::vector<double> keys, widen, drag;
};

// One round of one terminal: started, widened with history, keys typed into its `cat`, stopped.
// `start` answers the command's runner: the terminal's process id, or -1.
bool peer_round(E2eWorld& world, PeerFigures& figures, const std::function<pid_t(const std::string&)>& start,
                const std::function<void(pid_t)>& stop, int round) {
  const std::string go = world.file(("peer-go-" + std::to_string(round) + "-" + std::to_string(::getpid())).c_str());
  const pid_t pid = start(widen_command(go));
  if (pid < 0) return false;
  auto screen = e2e_window(world.display());
  bool ok = false;
  if (screen) {
    std::optional<WidenTimes> widened = widen_window(*screen, go);
    // The keyboard goes to the window the screen focused when it found it.
    const std::optional<std::pair<int, int>> rows = widened ? echo_rows(*screen) : std::nullopt;
    std::optional<std::vector<double>> keys = rows ? key_samples(*screen, *rows, 40) : std::nullopt;
    if (keys) {
      figures.widen.push_back(widened->at_once_ms);
      figures.drag.push_back(widened->drag_ms);
      figures.keys.insert(figures.keys.end(), keys->begin(), keys->end());
      ok = true;
    }
  }
  screen.reset();
  stop(pid);
  std::error_code ignored;
  fs::remove(go, ignored);
  return ok;
}

// mirvo-app, xterm and alacritty in interleaved rounds on one private X server (one window at a
// time): keystroke to changed pixels (p50, p95), widening 640 to 1280 px with 10,000 lines of
// history at once and by a drag; the application's ratios to each peer.
void peers_latency(benchmark::State& state) {
  E2eWorld world;
  if (!world.ready()) {
    state.SkipWithError("no private X server");
    return;
  }
  std::vector<E2ePeer> peers = e2e_peers();
  std::vector<PeerFigures> figures(peers.size() + 1);  // the application's last
  int round = 0;
  for (auto _ : state) {
    const auto since = std::chrono::steady_clock::now();
    for (size_t i = 0; i < peers.size(); ++i) {
      const E2ePeer& peer = peers[i];
      const bool ok = peer_round(
          world, figures[i],
          [&](const std::string& command) -> pid_t {
            process::Options o;
            o.env = {{"DISPLAY", world.display()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"SHELL", "/bin/sh"}};
            o.out = process::Stdio::Null;
            std::vector<std::string> argv = peer.argv;
            argv.push_back(command);
            auto child = process::spawn(argv, o);
            return child ? child->pid : -1;
          },
          [](pid_t pid) { process::kill_and_reap(pid); }, round);
      if (!ok) {
        state.SkipWithError((peer.name + " did not start, settle or echo").c_str());
        return;
      }
    }
    const bool ok = peer_round(
        world, figures.back(),
        [&](const std::string& command) -> pid_t {
          if (!world.start_app()) return -1;
          auto pane = world.made({"space.new"});
          if (!pane) return -1;
          world.type(*pane, command);
          return world.app_pid();
        },
        [&](pid_t) {
          (void)world.act({"space.close"});
          world.stop_app();
        },
        round);
    if (!ok) {
      state.SkipWithError("mirvo-app did not start, settle or echo");
      return;
    }
    ++round;
    state.SetIterationTime(e2e_ms_since(since) / 1e3);
  }
  const auto report = [&](const std::string& name, const PeerFigures& f) {
    state.counters[name + "_key_p50_ms"] = e2e_percentile(f.keys, 0.5);
    state.counters[name + "_key_p95_ms"] = e2e_percentile(f.keys, 0.95);
    state.counters[name + "_widen_ms"] = e2e_percentile(f.widen, 0.5);
    state.counters[name + "_drag_ms"] = e2e_percentile(f.drag, 0.5);
  };
  report("app", figures.back());
  for (size_t i = 0; i < peers.size(); ++i) {
    const PeerFigures& peer = figures[i];
    const PeerFigures& app = figures.back();
    report(peers[i].name, peer);
    state.counters["app_over_" + peers[i].name + "_key_p50"] =
        e2e_percentile(app.keys, 0.5) / e2e_percentile(peer.keys, 0.5);
    state.counters["app_minus_" + peers[i].name + "_key_p95_ms"] =
        e2e_percentile(app.keys, 0.95) - e2e_percentile(peer.keys, 0.95);
    state.counters["app_over_" + peers[i].name + "_widen"] =
        e2e_percentile(app.widen, 0.5) / e2e_percentile(peer.widen, 0.5);
  }
}

// A duration as the framework's frame-duration switch writes it: "12.5ms", "830µs", "1.2s", "950ns".
std::optional<double> e2e_parse_ms(std::string_view text) {
  static constexpr std::pair<std::string_view, double> units[] = {{"ns", 1e-6}, {"µs", 1e-3}, {"ms", 1.0}, {"s", 1e3}};
  for (const auto& [suffix, scale] : units) {
    if (!text.ends_with(suffix)) continue;
    const std::string number(text.substr(0, text.size() - suffix.size()));
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size()) return std::nullopt;
    return value * scale;
  }
  return std::nullopt;
}

// The frame durations, in ms, of the "frame duration: ..." lines of `log` from byte `from` on,
// appended to `out`; answers the offset after the last whole line read.
size_t e2e_frame_durations(const std::string& log, size_t from, std::vector<double>& out) {
  std::ifstream in(log, std::ios::binary);
  in.seekg(std::streamoff(from));
  constexpr std::string_view prefix = "frame duration: ";
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // a line still being written
    from += line.size() + 1;
    if (!line.starts_with(prefix)) continue;
    if (auto ms = e2e_parse_ms(std::string_view(line).substr(prefix.size()))) out.push_back(*ms);
  }
  return from;
}

// Sixteen panes in a 4 × 4 grid, every one printing coloured lines without end, over five seconds
// an iteration: the time each frame takes to make, and the time between frames reaching the screen.
void app_sixteen_printing_panes(benchmark::State& state) {
  E2eWorld world;
  const std::string frame_log = world.file("frames.log");
  if (!world.ready() || !world.start_app(frame_log)) {
    state.SkipWithError("no private X server or no mirvo-app window");
    return;
  }
  E2eScreen screen(world.display());
  if (!screen.ready() || !screen.watch_frames()) {
    state.SkipWithError("the application's window is not on the screen, or no Damage");
    return;
  }
  screen.resize(1920, 1080);
  auto first = world.made({"space.new"});
  if (!first) {
    state.SkipWithError("space.new made no terminal");
    return;
  }
  // Splitting a pane in two halves it: split the first twice and the new right one once for four
  // equal columns, then each column the same way downwards.
  const auto split = [&](const std::string& terminal, const char* direction) {
    (void)world.act({"pane.focus", "--terminal", terminal});
    return world.made({"pane.split", "--direction", direction});
  };
  const auto quarters = [&](const std::string& terminal, const char* direction) -> std::vector<std::string> {
    auto far = split(terminal, direction);
    auto near = split(terminal, direction);
    auto last = far ? split(*far, direction) : std::nullopt;
    if (!far || !near || !last) return {};
    return {terminal, *near, *far, *last};
  };
  std::vector<std::string> panes;
  for (const std::string& column : quarters(*first, "right"))
    for (const std::string& pane : quarters(column, "down")) panes.push_back(pane);
  if (panes.size() != 16) {
    state.SkipWithError("the window did not split into sixteen panes");
    return;
  }
  const std::string payload = world.file("payload");
  delivery_write_payload(payload);
  // Lines typed before a new shell set its terminal up are flushed away with it.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (const std::string& pane : panes) world.type(pane, "while :; do cat " + payload + "; done");
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::vector<double> intervals, frame_times;
  // The frames of the start, the splits and the first output are not counted.
  size_t log_read = e2e_frame_durations(frame_log, 0, frame_times);
  frame_times.clear();
  for (auto _ : state) {
    (void)screen.frame(1000);
    auto last = std::chrono::steady_clock::now();
    const auto since = last;
    while (e2e_ms_since(since) < 5000) {
      if (!screen.frame(1000)) {
        state.SkipWithError("no frame reached the screen within a second");
        return;
      }
      const auto now = std::chrono::steady_clock::now();
      intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    state.SetIterationTime(e2e_ms_since(since) / 1e3);
  }
  (void)e2e_frame_durations(frame_log, log_read, frame_times);
  if (frame_times.empty()) {
    state.SkipWithError("the application wrote no frame durations");
    return;
  }
  state.counters["frames"] = double(frame_times.size());
  state.counters["frame_p50_ms"] = e2e_percentile(frame_times, 0.5);
  state.counters["frame_p95_ms"] = e2e_percentile(frame_times, 0.95);
  state.counters["frame_max_ms"] = e2e_percentile(frame_times, 1.0);
  state.counters["interval_p50_ms"] = e2e_percentile(intervals, 0.5);
  state.counters["interval_p95_ms"] = e2e_percentile(intervals, 0.95);
}

// One round: `clients` threads each asking `status` `each` times, one connection a request.
struct ControlRound {
  uint64_t answered = 0, busy = 0, failed = 0;
  double seconds = 0;
};

ControlRound control_round(const std::string& socket, int clients, int each) {
  namespace control = mirvo_app::control;
  std::atomic<uint64_t> answered = 0, busy = 0, failed = 0;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        auto fd = control::io::connect_unix(socket);
        if (!fd || !control::io::write_all(fd->get(), "{\"status\":true}\n")) {
          ++failed;
          continue;
        }
        auto line = control::io::read_line(fd->get(), size_t(1) << 20, 30'000);
        if (line && line->starts_with("{\"error\":\"busy")) ++busy;
        else if (line && line->find("\"zoom\"") != std::string::npos) ++answered;
        else ++failed;
      }
    });
  for (std::thread& thread : threads) thread.join();
  return {answered, busy, failed, e2e_ms_since(start) / 1000};
}

void app_control_throughput(benchmark::State& state) {
  constexpr int clients = 8, each = 1'000;
  E2eWorld world;
  if (!e2e_started(world, state)) return;
  auto printing = world.made({"space.new"});
  const std::string socket = world.control_socket();
  if (!printing || socket.empty()) {
    state.SkipWithError("no pane or no control socket");
    return;
  }
  world.type(*printing, "yes 'a pane printing without end while the control socket is asked'");
  (void)control_round(socket, clients, each);  // warm: the allocator's pools, the threads' stacks
  const uint64_t before = memory_settled(world.app_pid());
  ControlRound total;
  for (auto _ : state) {
    const ControlRound round = control_round(socket, clients, each);
    total.answered += round.answered;
    total.busy += round.busy;
    total.failed += round.failed;
    total.seconds += round.seconds;
    state.SetIterationTime(round.seconds);
  }
  const uint64_t after = memory_settled(world.app_pid());
  const uint64_t requests = total.answered + total.busy + total.failed;
  state.counters["answers_per_s"] = total.seconds > 0 ? double(total.answered) / total.seconds : 0;
  state.counters["busy"] = double(total.busy);
  state.counters["failed"] = double(total.failed);
  state.counters["bytes_per_request"] = requests ? (double(after) - double(before)) / double(requests) : 0;
  state.counters["rss_MB"] = double(after) / 1e6;
}

// One request line on a connection of its own, until its answer line: the milliseconds it took, or
// nothing when no answer came within 10 s.
std::optional<double> storm_round_trip(const std::string& socket_path, std::string_view request) {
  namespace control = mirvo_app::control;
  const auto since = std::chrono::steady_clock::now();
  auto fd = control::io::connect_unix(socket_path);
  if (!fd || !control::io::write_all(fd->get(), std::string(request) + "\n")) return std::nullopt;
  if (!control::io::read_line(fd->get(), size_t(1) << 20, 10'000)) return std::nullopt;
  return e2e_ms_since(since);
}

void app_resize_storm(benchmark::State& state) {
  const int seconds = bench_common::smoke_run() ? 1 : int(state.range(0));  // one second of storm in a smoke run
  E2eWorld world;
  if (!e2e_started(world, state)) return;
  std::vector<std::string> terminals;
  if (auto first = world.made({"space.new"})) terminals.push_back(*first);
  for (const char* direction : {"right", "down"})
    if (auto pane = world.made({"pane.split", "--direction", direction})) terminals.push_back(*pane);
  if (terminals.size() != 3) {
    state.SkipWithError("the three panes were not made");
    return;
  }
  for (const std::string& terminal : terminals) world.type(terminal, "seq -f 'line %g of the history, with some words' 1 10000");
  const std::string socket_path = world.control_socket();
  const pid_t app = world.app_pid();
  uint64_t before = 0, peak = 0, after = 0;
  std::vector<double> all;
  std::atomic<int> resizes{0};
  int unanswered = 0;
  double worst_second_max = 0, worst_second_p95 = 0;
  for (auto _ : state) {
    before = memory_settled(app);
    peak = before;
    std::atomic<bool> stop{false};
    std::thread storm([&] {
      E2eScreen screen(world.display());
      for (uint32_t i = 0; screen.ready() && !stop; ++i) {
        screen.resize(640 + int(i * 97 % 1200), 400 + int(i * 61 % 660));
        ++resizes;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
      if (screen.ready()) screen.resize(1280, 820);
    });
    std::printf("second  answers  max_ms  p95_ms  rss_MB\n");
    const auto start = std::chrono::steady_clock::now();
    for (int second = 0; second < seconds; ++second) {
      std::vector<double> latencies;
      while (e2e_ms_since(start) < (second + 1) * 1000.0) {
        if (std::optional<double> ms = storm_round_trip(socket_path, R"({"status":true})")) latencies.push_back(*ms);
        else ++unanswered;
        peak = std::max(peak, memory_rss(app));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      const double max = e2e_percentile(latencies, 1.0), p95 = e2e_percentile(latencies, 0.95);
      worst_second_max = std::max(worst_second_max, max);
      worst_second_p95 = std::max(worst_second_p95, p95);
      all.insert(all.end(), latencies.begin(), latencies.end());
      std::printf("%6d  %7zu  %6.1f  %6.1f  %6.1f\n", second, latencies.size(), max, p95, double(memory_rss(app)) / 1e6);
    }
    stop = true;
    storm.join();
    // The memory the storm freed goes back a second after its last resize.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    after = memory_settled(app);
    state.SetIterationTime(double(seconds));
  }
  state.counters["resizes"] = double(resizes);
  state.counters["status_answered"] = double(all.size());
  state.counters["status_unanswered"] = double(unanswered);
  state.counters["status_p95_ms"] = e2e_percentile(all, 0.95);
  state.counters["status_max_ms"] = e2e_percentile(all, 1.0);
  state.counters["worst_second_p95_ms"] = worst_second_p95;
  state.counters["rss_before_MB"] = double(before) / 1e6;
  state.counters["rss_peak_MB"] = double(peak) / 1e6;
  state.counters["rss_after_MB"] = double(after) / 1e6;
  state.counters["rss_after_over_before_pct"] = before ? (double(after) / double(before) - 1) * 100 : 0;
}

// Resident memory with 500 spaces opened and closed again: each `space.new` starts a shell in the
// core, each `space.close` closes it and its terminal; measured settled before, with the 500,
// and after. Target: after within 20 MB of before.
void app_spaces_closed(benchmark::State& state) {
  const int spaces = int(state.range(0));
  E2eWorld world;
  if (!e2e_started(world, state)) return;
  uint64_t before = 0, with = 0, after = 0, lingered = 0;
  for (auto _ : state) {
    // One space opened and closed first: what the first of anything costs is no leak.
    if (auto first = json::parse(world.act({"space.new"})); first && first->find("space"))
      (void)world.act({"space.close", "--id", *first->find("space")->as_string(), "--confirmed", "true"});
    before = memory_settled(world.app_pid());
    std::vector<std::string> ids;
    for (int i = 0; i < spaces; ++i)
      if (auto made = json::parse(world.act({"space.new"})); made && made->find("space"))
        ids.push_back(*made->find("space")->as_string());
    if (int(ids.size()) != spaces) {
      state.SkipWithError("space.new did not make every space");
      return;
    }
    with = memory_settled(world.app_pid());
    for (const std::string& id : ids) (void)world.act({"space.close", "--id", id, "--confirmed", "true"});
    after = memory_settled(world.app_pid());
    // The core lists a finished terminal for a minute more, and the window keeps its record
    // until then.
    for (int i = 0; i < 120; ++i) {
      auto listed = json::parse(world.core_cli({"ls", "--json"}).out);
      const json::Value* terminals = listed && listed->is_object() ? listed->find("terminals") : nullptr;
      if (terminals && terminals->is_array() && terminals->as_array()->size() <= 1) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    lingered = memory_settled(world.app_pid());
    state.SetIterationTime(1);
  }
  state.counters["rss_before_MB"] = double(before) / 1e6;
  state.counters["rss_with_spaces_MB"] = double(with) / 1e6;
  state.counters["rss_after_MB"] = double(after) / 1e6;
  state.counters["kept_MB"] = (double(after) - double(before)) / 1e6;
  state.counters["kept_once_unlisted_MB"] = (double(lingered) - double(before)) / 1e6;
}

// The milliseconds since the process began that a start-up step logged, or nothing.
std::optional<double> startup_step_ms(const std::string& log, std::string_view step) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" ms: " + std::string(step));
    if (at == std::string::npos) continue;
    size_t from = at;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(line[from - 1]))) --from;
    if (from < at) return std::stod(line.substr(from, at - from));
  }
  return std::nullopt;
}

// Start-up, cold: no core running, a space asked for from the command line as soon as the
// application runs, until the shell's first output reached the window, in milliseconds since the
// process began (its own log of start-up steps). Each round is a new application and core.
void app_start_to_prompt(benchmark::State& state) {
  E2eWorld world;
  if (!world.ready()) {
    state.SkipWithError("no private X server");
    return;
  }
  std::vector<double> samples;
  int round = 0;
  for (auto _ : state) {
    world.stop_app();
    world.end_marked();
    const std::string log = world.file(("startup-" + std::to_string(round++) + ".log").c_str());
    if (!world.start_app_logging_startup(log)) {
      state.SkipWithError("mirvo-app did not start");
      return;
    }
    // As a script does: the command at once, again while no window answers.
    bool made = false;
    for (int i = 0; i < 3000 && !made; ++i) {
      made = world.made({"space.new"}).has_value();
      if (!made) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::optional<double> ms;
    for (int i = 0; i < 3000 && made && !ms; ++i) {
      ms = startup_step_ms(log, "first terminal output arrived");
      if (!ms) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ms) {
      state.SkipWithError("no shell output reached the window");
      return;
    }
    samples.push_back(*ms);
    state.SetIterationTime(*ms / 1000);
  }
  world.stop_app();
  state.counters["prompt_ms_median"] = e2e_percentile(samples, 0.5);
  state.counters["prompt_ms_max"] = e2e_percentile(samples, 1.0);
}

// Peak resident memory of a process (VmHWM), in bytes; 0 when it cannot be read.
uint64_t memory_peak(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// The core fed 512 MiB of kitty graphics chunks of a transfer that never ends, by a terminal no
// pane shows: the core's peak resident memory beside its image limit per screen (128 MiB).
// Target: within the limit and 30 MB.
void core_kitty_flood(benchmark::State& state) {
  E2eWorld world;
  if (!e2e_started(world, state)) return;
  const std::string chunk = world.file("chunk");
  {
    std::ofstream out(chunk, std::ios::binary);
    out << "\x1b_Gm=1,q=2;" << std::string(4096, 'A') << "\x1b\\";
  }
  const pid_t core = world.core_server();
  if (core <= 0) {
    state.SkipWithError("no core server");
    return;
  }
  uint64_t before = 0, peak = 0;
  for (auto _ : state) {
    before = memory_settled(core);
    const std::string line = "printf '\\033_Ga=t,f=32,s=10000,v=10000,i=9,q=2,m=1;AAAA\\033\\\\'; yes \"$(cat '" + chunk +
                             "')\" | head -c 536870912; printf '\\033\\\\'; echo flood-done";
    auto terminal = world.background(line);
    if (!terminal) {
      state.SkipWithError("the flood's terminal did not start");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    while (!done && e2e_ms_since(start) < 600'000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      done = world.core_cli({"read", *terminal, "--lines", "3"}).out.find("flood-done") != std::string::npos;
    }
    peak = memory_peak(core);
    state.SetIterationTime(e2e_ms_since(start) / 1000);
  }
  state.counters["rss_before_MB"] = double(before) / 1e6;
  state.counters["rss_peak_MB"] = double(peak) / 1e6;
  state.counters["limit_MB"] = 134'217'728 / 1e6;
}

}  // namespace

BENCHMARK(app_spaces_closed)->Arg(100)->Arg(500)->UseManualTime()->Iterations(bench_common::rounds(1))->Unit(benchmark::kSecond);
BENCHMARK(app_start_to_prompt)->UseManualTime()->Iterations(bench_common::rounds(5))->Unit(benchmark::kMillisecond);
BENCHMARK(core_kitty_flood)->UseManualTime()->Iterations(bench_common::rounds(1))->Unit(benchmark::kSecond);
BENCHMARK(app_resize_storm)->Arg(60)->UseManualTime()->Iterations(bench_common::rounds(1))->Unit(benchmark::kSecond);
BENCHMARK(app_keystroke_to_frame)->UseManualTime()->Iterations(bench_common::rounds(100))->Unit(benchmark::kMillisecond);
BENCHMARK(app_keystroke_to_frame_main_layout)->UseManualTime()->Iterations(bench_common::rounds(100))->Unit(benchmark::kMillisecond);
BENCHMARK(app_keystroke_with_busy_mod)->DenseRange(0, 2)->UseManualTime()->Iterations(bench_common::rounds(100))->Unit(benchmark::kMillisecond);
BENCHMARK(app_sixteen_printing_panes)->UseManualTime()->Iterations(bench_common::rounds(3))->Unit(benchmark::kSecond);
// Three rounds even in a smoke run: one round ends in a free of a bad pointer, not yet understood.
BENCHMARK(app_cat_delivery)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(app_cat_delivery_main_layout)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(app_control_throughput)->UseManualTime()->Iterations(bench_common::rounds(3))->Unit(benchmark::kSecond);
BENCHMARK(app_widen_with_history)->UseManualTime()->Iterations(bench_common::rounds(3))->Unit(benchmark::kMillisecond);
BENCHMARK(peers_latency)->UseManualTime()->Iterations(bench_common::rounds(5))->Unit(benchmark::kSecond);
BENCHMARK(app_memory_per_pane)->UseManualTime()->Iterations(bench_common::rounds(1))->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
