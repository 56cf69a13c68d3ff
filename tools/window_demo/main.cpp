// mirvo-window-demo [--core PROGRAM] [COMMAND...]
//
// Connects to the core program (the one in use, or PROGRAM) and opens the main window on
// $DISPLAY, then runs each COMMAND ("tab.new", "pane.split:right", or a name followed by its
// arguments as JSON: 'tab.new{"argv": ["top"]}') in turn, each a second after the one before has answered.
// The person counts as welcomed: the welcome screen does not open.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/mods/request.h"
#include "src/mrc/core.h"
#include "src/terminal/fonts.h"
#include "src/window/join.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/async/ui_thread.h"
#include "zoda/text_system/text_system.h"
#include "zoda_linux/platform.h"

namespace {

// Runs the commands from `next` on, one a second.
// Each command runs a second after the one before has answered (a pane made by "tab.new" exists
// before "pane.split" runs, however busy the machine); a failure is printed and the rest still run.
void run_from(std::weak_ptr<mirvo_app::window::AppWindow> weak, std::shared_ptr<std::vector<std::string>> commands,
              size_t next) {
  auto window = weak.lock();
  if (!window || next >= commands->size()) return;
  window->ports.executor->after(1000, [weak, commands, next] {
    auto alive = weak.lock();
    if (!alive) return;
    const std::string& text = (*commands)[next];
    std::fprintf(stderr, "mirvo-window-demo: %s\n", text.c_str());
    std::string name = text;
    support::json::Value args = support::json::Value::object();
    // "name{...}": the arguments as JSON; "name:value": the command's direction.
    if (const size_t brace = text.find('{'); brace != std::string::npos) {
      name = text.substr(0, brace);
      auto parsed = support::json::parse(std::string_view(text).substr(brace));
      if (!parsed) {
        std::fprintf(stderr, "mirvo-window-demo: arguments of %s: %s\n", text.c_str(), parsed.error().to_string().c_str());
        return run_from(weak, commands, next + 1);
      }
      args = std::move(*parsed);
    } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
      name = text.substr(0, colon);
      args.set("direction", text.substr(colon + 1));
    }
    alive->run_as(name, std::move(args), true, [weak, commands, next, text](support::json::Value reply) {
      if (const support::json::Value* error = reply.find("error"); error && error->is_string())
        std::fprintf(stderr, "mirvo-window-demo: %s failed: %s\n", text.c_str(), error->as_string()->c_str());
      run_from(weak, commands, next + 1);
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> core_program;
  auto commands = std::make_shared<std::vector<std::string>>();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--core" && i + 1 < argc) core_program = argv[++i];
    else commands->emplace_back(arg);
  }
  auto core = core_program ? mirvo_app::mrc::Core::connect_program(*core_program) : mirvo_app::mrc::Core::connect();
  if (!core) {
    std::fprintf(stderr, "mirvo-window-demo: %s\n", core.error().detailed().c_str());
    return 1;
  }
  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions platform_options;
  platform_options.system_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(platform_options));
  if (platform->is_headless()) {
    std::fprintf(stderr, "mirvo-window-demo: no X display (is DISPLAY set?)\n");
    return 1;
  }
  zoda::Application::with_platform(platform).run([&](zoda::App& app) {
    if (auto added = mirvo_app::terminal::add_embedded_fonts(*app.text_system()); !added)
      std::fprintf(stderr, "mirvo-window-demo: %s\n", added.error().to_string().c_str());
    auto [sender, receiver] = mirvo_app::mods::request_channel();
    static std::optional<mirvo_app::mods::RequestSender> kept;
    kept.emplace(std::move(sender));
    auto shared = std::make_shared<mirvo_app::mods::SharedStore>();
    shared->set("frame.welcomed", support::json::Value(true));
    auto window = mirvo_app::window::open_main(*core, std::move(receiver), app, std::move(shared));
    run_from(window, commands, 0);
  });
  return 0;
}
