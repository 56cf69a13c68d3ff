// The application's menu and its actions: settings, hiding and quitting, reached alike from the
// menu, from key bindings and from commands run by name.
#pragma once

#include <string_view>

#include "zoda/fwd.h"
#include "zoda/keymap/action.h"

namespace mirvo_app::app_menu {

// Registers the actions' handlers (quit, hide, settings) and installs the "Mirvo" menu.
void init(zoda::App& app);

// The framework action a command name runs as: "app.settings", "app.hide", "app.hide_others",
// "app.show_all" and "app.quit", compared whole and case-sensitively; nothing for any other name.
zoda::BoxedAction action(std::string_view command);

}  // namespace mirvo_app::app_menu
