// mirvo-pane-demo [--core PROGRAM] [--size WxH] [--find] [--] [COMMAND ARG...]
//
// Connects to the core program (the one in use, or PROGRAM), starts COMMAND in it (the login
// shell when none is given) and shows it in one window on $DISPLAY through a terminal pane view;
// with --find, the find bar is open from the start.
// Keys, the mouse, the wheel, pastes and drops reach the program.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/mrc/core.h"
#include "src/terminal/fonts.h"
#include "src/terminal/terminal_view.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/ui_thread.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_linux/platform.h"

namespace {

using mirvo_app::terminal::TerminalView;

struct Options {
  std::optional<std::string> core;
  float width = 720;
  float height = 420;
  std::vector<std::string> command;
  bool find = false;
};

// No value means a bad command line, which main answers with the usage text. Options are
// recognised up to the first plain word or "--"; what follows belongs to the command.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--core" && i + 1 < argc) {
      o.core = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      // Both numbers must be read: "800x600" gives 2 and is taken, "800" gives 1 and is refused.
      if (std::sscanf(argv[++i], "%fx%f", &o.width, &o.height) != 2) return std::nullopt;
    } else if (arg == "--find") {
      o.find = true;
    } else if (arg == "--") {
      // Steps past the "--" itself, then takes the rest unread, dashes included. The inner loop
      // leaves i at argc, which ends the outer one too.
      for (++i; i < argc; ++i) o.command.emplace_back(argv[i]);
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      // Starts at the current word, as that is the program's name: "ls --all" becomes the command
      // {"ls", "--all"}, and --all isn't checked as an option of the demo.
      for (; i < argc; ++i) o.command.emplace_back(argv[i]);
    }
  }
  if (o.command.empty()) {
    // An empty SHELL counts as unset, and both fall back to /bin/sh.
    const char* shell = std::getenv("SHELL");
    o.command = {shell && *shell ? shell : "/bin/sh", "-l"};
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: mirvo-pane-demo [--core PROGRAM] [--size WxH] [--find] [--] [COMMAND ARG...]\n");
    return 2;
  }
  // The core is reached before any platform is set up, so a failure here ends with status 1 and no
  // window.
  auto core = options->core ? mirvo_app::mrc::Core::connect_program(*options->core) : mirvo_app::mrc::Core::connect();
  if (!core) {
    std::fprintf(stderr, "mirvo-pane-demo: %s\n", core.error().detailed().c_str());
    return 1;
  }

  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions platform_options;
  platform_options.system_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(platform_options));
  if (platform->is_headless()) {
    std::fprintf(stderr, "mirvo-pane-demo: no X display (is DISPLAY set?)\n");
    return 1;
  }
  int status = 0;
  zoda::Application::with_platform(platform).run([&](zoda::App& app) {
    // Failing to add the fonts is reported but doesn't stop the demo or change its exit status.
    if (auto added = mirvo_app::terminal::add_embedded_fonts(*app.text_system()); !added)
      std::fprintf(stderr, "mirvo-pane-demo: %s\n", added.error().to_string().c_str());
    zoda::WindowOptions window_options;
    window_options.window_bounds =
        zoda::platform::WindowBounds::windowed({{}, {zoda::px(options->width), zoda::px(options->height)}});
    window_options.title = "mirvo-pane-demo";
    window_options.app_id = "mirvo-pane-demo";
    auto opened = app.open_window<TerminalView>(std::move(window_options), [&](zoda::Window& window, zoda::App& inner) {
      // The requested window size is turned into columns and rows first, so that the program
      // starts with the same terminal size the view is attached with.
      const auto size = mirvo_app::terminal::grid_size(options->width, options->height,
                                                       mirvo_app::terminal::cell_size(window).width,
                                                       mirvo_app::terminal::cell_size(window).height);
      auto address = (*core)->run(options->command, std::nullopt, support::json::Value::object(), std::nullopt,
                                  mirvo_app::mrc::TerminalSize{size.cols, size.rows},
                                  mirvo_app::terminal::initial_display(window));
      // The window builder has to return a view even when the command could not be started. The
      // failure is kept in the exit status, and the view is attached under the placeholder address
      // "none".
      if (!address) {
        std::fprintf(stderr, "mirvo-pane-demo: %s\n", address.error().detailed().c_str());
        status = 1;
      }
      return inner.new_entity<TerminalView>([&](TerminalView::Context& cx) {
        TerminalView view =
            TerminalView::attach(*core, address ? *address : std::string("none"), size.cols, size.rows, cx);
        // Focus goes to the view's handle while the view is still at hand, so keys reach it
        // without a click first.
        window.focus(view.focus);
        return view;
      });
    });
    // The find bar needs a view and its window, so it is opened through the handle once
    // open_window has succeeded.
    if (opened && options->find)
      (void)opened->update(app, [](TerminalView& view, zoda::Window& window, TerminalView::Context& cx) {
        view.open_search(window, cx);
      });
    if (!opened) {
      std::fprintf(stderr, "mirvo-pane-demo: %s\n", opened.error().to_string().c_str());
      status = 1;
      app.quit();
    }
  });
  return status;
}
