// Reading the clipboard from another client under a private Xvfb: xclip owns it with 10 MiB of
// text (an incremental transfer) or with 1 KiB, and the Linux platform reads it.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/process.h"
#include "tests/zoda_linux/servers.h"
#include "zoda/async/ui_thread.h"
#include "zoda_linux/platform.h"

namespace {

// Xvfb with xclip owning its clipboard with `text`, and a platform connected to it.
class ClipboardOnXvfb {
 public:
  // Returns nothing on success, or a message naming the step that failed. The order matters: the
  // server comes first, then the selection's owner, then the platform that will read from it. A
  // failed start may leave later members unset, which the destructor allows for.
  std::optional<std::string> start(const std::string& text) {
    if (!server_.start("640x480x24")) return "Xvfb did not start";
    keeper_ = xcb_connect(server_.name().c_str(), nullptr);
    // X clients find their server through DISPLAY, so it is set before xclip is spawned and the
    // platform is made.
    display_.emplace("DISPLAY", server_.name());
    support::process::Options options;
    options.in = support::process::Stdio::Pipe;
    options.out = support::process::Stdio::Null;
    auto child = support::process::spawn({"xclip", "-selection", "clipboard", "-quiet", "-i"}, options);
    if (!child) return "xclip did not start";
    xclip_ = child->pid;
    // A pipe holds far less than 10 MiB, so one write may take only part of the text; `at`
    // advances by what was accepted.
    for (size_t at = 0; at < text.size();) {
      ssize_t n = write(child->in, text.data() + at, text.size() - at);
      if (n <= 0) return "xclip did not take its input";
      at += size_t(n);
    }
    // xclip reads its input to the end before it claims the selection, so the pipe has to be
    // closed before the wait below.
    support::process::close_pipes(*child);
    auto atom = xcb_intern_atom_reply(keeper_, xcb_intern_atom(keeper_, 0, 9, "CLIPBOARD"), nullptr);
    uint32_t clipboard = atom ? atom->atom : 0;
    free(atom);
    // Spawning does not wait for ownership, so the owner is polled every 10 ms, up to 1000 times
    // (about 10 s).
    for (int i = 0; i < 1000; ++i) {
      auto owner = xcb_get_selection_owner_reply(keeper_, xcb_get_selection_owner(keeper_, clipboard), nullptr);
      bool owned = owner && owner->owner;
      free(owner);
      if (owned) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    zoda::ui_thread::mark_ui_thread(true);
    zoda_linux::PlatformOptions platform_options;
    platform_options.system_bus = false;
    platform_ = std::make_unique<zoda_linux::LinuxPlatform>(std::move(platform_options));
    if (platform_->is_headless()) return "the platform did not connect";
    return std::nullopt;
  }
  // The platform goes first, while its server still runs. Members are destroyed in reverse order
  // after this body, so `display_` goes before `server_`.
  ~ClipboardOnXvfb() {
    platform_.reset();
    zoda::ui_thread::mark_ui_thread(false);
    if (xclip_ > 0) support::process::kill_and_reap(xclip_);
    if (keeper_) xcb_disconnect(keeper_);
  }
  zoda_linux::LinuxPlatform& platform() { return *platform_; }

 private:
  zoda_linux_test::Xvfb server_;
  xcb_connection_t* keeper_ = nullptr;
  std::optional<zoda_linux_test::EnvScope> display_;
  pid_t xclip_ = -1;
  std::unique_ptr<zoda_linux::LinuxPlatform> platform_;
};

void read_clipboard(benchmark::State& state, size_t size) {
  std::string text(size, 'x');
  ClipboardOnXvfb setup;
  if (std::optional<std::string> problem = setup.start(text)) {
    state.SkipWithError(problem->c_str());
    return;
  }
  for (auto _ : state) {
    std::optional<zoda::ClipboardItem> item = setup.platform().read_from_clipboard();
    if (!item || item->text()->size() != size) {
      state.SkipWithError("the clipboard did not read back");
      return;
    }
  }
}

void clipboard_read_10mb(benchmark::State& state) { read_clipboard(state, size_t(10) << 20); }
void clipboard_read_small(benchmark::State& state) { read_clipboard(state, 1024); }

// Reading waits on another process, which CPU time would leave out, so wall-clock time is
// measured.
BENCHMARK(clipboard_read_10mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(clipboard_read_small)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
