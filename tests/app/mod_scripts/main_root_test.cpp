// A copy shown in the main window finds the window's shell root through the window's root view:
// its toasts go to the root around the main window, its window queries answer, and the main
// window's view is still found through that root.
#include <optional>
#include <string>
#include <vector>

#include "kit/shell/root/shell_root.h"
#include "src/window/join.h"
#include "src/window/main_window.h"
#include "tests/app/mod_scripts/mod_harness.h"

namespace {

using mod_harness::ModHarness;
using rizi_vivuz::root::ShellRoot;

class MainRootCopy : public ModHarness {
 protected:
  MainRootCopy() {
    main = t.open_window<ShellRoot>([](zoda::Window& w, zoda::App& app) {
      zoda::Entity<mirvo_app::window::MainWindow> view = app.new_entity<mirvo_app::window::MainWindow>(
          [](mirvo_app::window::MainWindow::Context& cx) {
            return mirvo_app::window::MainWindow{nullptr, cx.app().focus_handle()};
          });
      return mirvo_app::window::main_root(std::move(view), w, app);
    });
    host->bind(*main, [this](uint64_t, std::string error) { load_error = std::move(error); });
  }

  // The toast ids the main window's root shows; none when the root is not a shell root.
  std::optional<std::vector<std::string>> toast_ids() {
    std::optional<std::vector<std::string>> ids;
    t.in_window(*main, [&](zoda::Window& w, zoda::App& app) {
      auto found = ShellRoot::update(w, app, [](ShellRoot& root, zoda::Window&, ShellRoot::Context&) {
        std::vector<std::string> out;
        for (const auto& toast : root.toasts().toasts) out.emplace_back(std::string_view(toast.key));
        return out;
      });
      if (found) ids = std::move(*found);
    });
    return ids;
  }

  std::optional<zoda::WindowHandle<ShellRoot>> main;
};

TEST_F(MainRootCopy, AScriptInTheMainWindowReachesItsRootsToastsAndQueries) {
  write("mods/toaster/main.js",
        "import { View, div } from 'zoda';\n"
        "export default class Toaster extends View {\n"
        "  init() {\n"
        "    this.dialog = window.has_active_dialog();\n"
        "    window.push_toast({ title: 'from the mod', id: 'mod-toast' });\n"
        "  }\n"
        "  render() { return div().child('dialog ' + this.dialog); }\n"
        "}\n");
  ASSERT_TRUE(load_from(path("mods/toaster"), "toaster")) << load_error.value_or("no view");
  const std::optional<std::vector<std::string>> ids = toast_ids();
  ASSERT_TRUE(ids) << "the main window's root is a shell root";
  EXPECT_EQ(*ids, std::vector<std::string>{"mod-toast"});

  bool overlay = false, main_view = false;
  t.in_window(*main, [&](zoda::Window& w, zoda::App& app) {
    overlay = ShellRoot::tooltip_overlay(w, app).has_value();
    main_view = w.root() && mirvo_app::window::main_view(*w.root(), app).has_value();
  });
  EXPECT_TRUE(overlay) << "script tooltips have the root's overlay to show in";
  EXPECT_TRUE(main_view) << "the main window's view is found through its root";
}

}  // namespace
