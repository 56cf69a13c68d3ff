// The window core's ports over the framework: the drawing side as the core sees it (redraws,
// focus, the window's size and state), and terminal views as framework entities on the shared
// core connection. Core code may call a port while an update holds the application; whatever
// needs the application then runs as soon as that update ends.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "src/settings/fonts.h"
#include "src/window/platform_hooks.h"
#include "src/window/ports.h"
#include "zoda/app/async_app.h"
#include "zoda/app/entity_map.h"
#include "zoda/platform/values.h"
#include "zoda/view.h"
#include "zoda/window/handle.h"
#include "zoda/window/input/focus.h"

namespace mirvo_app::mrc {
class Core;
}
namespace zoda::text_system {
class TextSystem;
}
namespace mirvo_app::vt {
class Vt;
}
namespace mirvo_app::mods {
class ModHost;
}
namespace rizi_vivuz::root {
class ShellRoot;
}

namespace mirvo_app::window {

class AppWindow;
struct MainWindow;

// What the main window's view and the ports share: the framework objects behind the core's
// focus ids and terminal views, and the window's state as of the last frame.
struct Joined {
  std::optional<zoda::AnyWindowHandle> window;  // the main window, once it opened
  std::map<FocusId, zoda::FocusHandle> focus_handles;
  std::map<const TerminalView*, zoda::AnyView> terminal_views;
  FocusId focused = 0;
  // The element the core gave the keyboard to while an update held the application, until the
  // framework has moved it there.
  FocusId focusing = 0;
  bool active = true;
  bool dark = false;
  bool maximized = false;
  bool fullscreen = false;
  float width = 0;
  float height = 0;
  float scale = 1;
  // The terminal font's cell in the window, as of the last frame.
  float cell_width = 8;
  float cell_height = 16;
  // The connection terminal views attach through: replaced when the window reconnects, so that
  // views made or reattached from then on use the new one.
  std::shared_ptr<mrc::Core> core;
  // The script runtime of the window's mod copies; none when it could not start.
  std::shared_ptr<mods::ModHost> mods;
};

// Gives the window's keyboard to the framework element behind a core focus id, now (from inside
// an update of the window); false when no element has that id.
bool focus_element(const Joined& joined, FocusId target, zoda::Window& window, zoda::App& app);

// The drawing side's port.
class FrameworkUi final : public Ui {
 public:
  FrameworkUi(zoda::AsyncApp app, std::shared_ptr<zoda::window::FocusMap> focus_map, std::shared_ptr<Joined> joined)
      : app_(std::move(app)), focus_map_(std::move(focus_map)), joined_(std::move(joined)) {}
  // Set once the window and its view exist.
  void bind(zoda::AnyWindowHandle window, zoda::WeakEntity<MainWindow> view, std::weak_ptr<AppWindow> core);

  void redraw() override;
  FocusId new_focus() override;
  void focus(FocusId target) override;
  FocusId focused() const override { return joined_->focused; }
  bool active() const override { return joined_->active; }
  bool dark() const override { return joined_->dark; }
  float content_width() const override { return joined_->width; }
  float content_height() const override { return joined_->height; }
  float scale() const override { return joined_->scale; }
  void window_command(std::string_view name) override;
  // Terminal sizes from the last frame's geometry and cell.
  std::optional<GridSize> initial_size(const layout::Node& tree, std::string_view pane) const override;
  std::optional<std::pair<float, float>> context_area() const override;
  std::pair<float, float> cell_size() const override { return {joined_->cell_width, joined_->cell_height}; }
  std::optional<GridSize> displayed_size(const layout::Node& shown, size_t panes, std::string_view pane,
                                         const std::set<std::string>& focus_path) const override;
  support::json::Value describe() const override;
  // The image loaded from the file, its cache entry and its rasterised icons go, so that the next
  // frame reads the file anew.
  void forget_file(std::string_view path) override;
  void raise() override;
  void open_urls(std::vector<std::string> urls) override;
  std::expected<void, std::string> shot(std::string_view path) override;

 private:
  zoda::AsyncApp app_;
  std::shared_ptr<zoda::window::FocusMap> focus_map_;
  std::shared_ptr<Joined> joined_;
  std::optional<zoda::AnyWindowHandle> window_;
  zoda::WeakEntity<MainWindow> view_;
  std::weak_ptr<AppWindow> core_;
};

// Terminal views as framework entities attached through the shared core connection.
class FrameworkTerminals final : public TerminalViews {
 public:
  FrameworkTerminals(zoda::AsyncApp app, std::shared_ptr<mrc::Core> core,
                     std::shared_ptr<zoda::window::FocusMap> focus_map, std::shared_ptr<Joined> joined);
  ~FrameworkTerminals() override;
  std::unique_ptr<TerminalView> attach(std::string_view address, uint16_t cols, uint16_t rows,
                                       std::function<void(const TerminalEvent&)> events) override;
  bool reserve(std::string_view address, uint16_t cols, uint16_t rows) override;
  void drop_reserved() override;
  // The theme and the cell the window drew its last frame with.
  support::json::Value initial_display() const override;
  void use_core(std::shared_ptr<const CoreLink> core) override;

 private:
  zoda::AsyncApp app_;
  std::shared_ptr<zoda::window::FocusMap> focus_map_;
  std::shared_ptr<Joined> joined_;
  // Screens made for terminals about to be attached, by address.
  std::map<std::string, std::unique_ptr<vt::Vt>, std::less<>> reserved_;
};

// The framework's text system as the settings see it: home fonts registered, font names listed.
class FrameworkFonts final : public settings::TextSystem {
 public:
  explicit FrameworkFonts(zoda::text_system::TextSystem& fonts) : fonts_(fonts) {}
  std::expected<void, std::string> add_fonts(std::vector<std::vector<uint8_t>> files) override;
  std::vector<std::string> all_font_names() override;

 private:
  zoda::text_system::TextSystem& fonts_;
};

// Whether an appearance is one of the dark ones, for which themes show their dark variant.
bool dark_appearance(zoda::platform::WindowAppearance look);

// The main window's application id (its X11 WM_CLASS): MIRVO_APP_ID when it is set, valid UTF-8
// and not empty, else "mirvo-app".
std::string main_app_id();

// The main window's root view: the script shell's root around the main window's view, so that the
// mods' script views find the window's tooltip overlay, focus traps, text selection and toasts.
using MainRoot = rizi_vivuz::root::ShellRoot;
using MainWindowHandle = zoda::WindowHandle<MainRoot>;

// The main window's view under a window's root view (a MainRoot around it, or the view itself):
// every look at the main window through its root goes through here. None for a window that shows
// another view.
std::optional<zoda::Entity<MainWindow>> main_view(const zoda::AnyView& root, const zoda::App& app);

// The root view of a window showing `view`: a MainRoot around it.
zoda::Entity<MainRoot> main_root(zoda::Entity<MainWindow> view, zoda::Window& window, zoda::App& app);

// Opens the main window before its core has answered, where and as the stored placement says,
// titled "Mirvo" with the application id above; until a core joins it, it draws the theme's
// background. A window that cannot open is fatal ("cannot open the Mirvo window: ...").
MainWindowHandle open_main_window(zoda::App& app);

// Builds the window core in `window` (from open_main_window) with every port joined over a
// connected core, sharing `shared` with the mods (a fresh store in memory when none); a window
// that is gone by now is opened anew. Its hooks play alert sounds, register new home fonts and
// hand how Alt acts to the platform (`platform`). Answers the window core.
std::shared_ptr<AppWindow> join_main(MainWindowHandle window, std::shared_ptr<mrc::Core> core,
                                     std::optional<mods::RequestReceiver> requests, zoda::App& app,
                                     std::shared_ptr<mods::SharedStore> shared = nullptr,
                                     const PlatformHooks& platform = {});

// Opens the main window over a connected core at once: open_main_window, then join_main.
std::shared_ptr<AppWindow> open_main(std::shared_ptr<mrc::Core> core, std::optional<mods::RequestReceiver> requests,
                                     zoda::App& app, std::shared_ptr<mods::SharedStore> shared = nullptr,
                                     const PlatformHooks& platform = {});

}  // namespace mirvo_app::window
