// The application's home folder, where every file of the application lives.
#pragma once

#include <string>

namespace mirvo_app::mods {

// MIRVO_APP_HOME when set and not empty (taken as it stands, even when relative); else
// "mirvo-app" inside XDG_CONFIG_HOME when set and not empty; else ".config/mirvo-app" inside the
// user's home folder (HOME, even when empty; else the account database; else "/").
// Computed afresh on every call; the folder need not exist.
std::string app_dir();

// The home folder's "mods" folder, where every mod lives.
std::string mods_dir();

// The user's home folder: HOME (even when empty), else the account database, else "/".
std::string home_dir();

}  // namespace mirvo_app::mods
