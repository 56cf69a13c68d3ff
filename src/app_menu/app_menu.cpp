#include "src/app_menu/app_menu.h"

#include <optional>
#include <utility>
#include <vector>

#include "src/keys/keymap.h"
#include "src/mods/request.h"
#include "zoda/app/app.h"
#include "zoda/platform/app_menu.h"

namespace mirvo_app::app_menu {

namespace menu = keys::menu;
using zoda::platform::app_menu::Menu;
using zoda::platform::app_menu::MenuItem;

void init(zoda::App& app) {
  app.on_action<menu::Quit>([](const menu::Quit&, zoda::App& cx) { cx.quit(); });
  // X11 hides an application by iconifying its windows.
  app.on_action<menu::Hide>([](const menu::Hide&, zoda::App& cx) { cx.hide(); });
  // No X11 counterpart for hiding or showing other applications: the actions exist for bindings
  // and commands that name them, and do nothing.
  app.on_action<menu::HideOthers>([](const menu::HideOthers&, zoda::App& cx) { cx.hide_other_apps(); });
  app.on_action<menu::ShowAll>([](const menu::ShowAll&, zoda::App& cx) { cx.unhide_other_apps(); });
  // The window runs "app.settings" as any other command; the setup window does not listen.
  app.on_action<menu::Settings>([](const menu::Settings&, zoda::App&) {
    mods::request(mods::Request{mods::Request::Run{support::json::Value(), "app.settings"}});
  });

  std::vector<MenuItem> items;
  items.push_back(MenuItem::action("Settings", menu::Settings{}));
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::action("Hide Mirvo", menu::Hide{}));
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::action("Quit Mirvo", menu::Quit{}));
  std::vector<Menu> menus;
  menus.push_back(Menu{"Mirvo", std::move(items)});
  app.set_menus(std::move(menus));
}

zoda::BoxedAction action(std::string_view command) {
  std::optional<keys::MenuAction> which = keys::menu_action(command);
  return which ? keys::framework_action(*which) : nullptr;
}

}  // namespace mirvo_app::app_menu
