/*
 * Works out the application's folders from the environment on each call, without creating or
 * checking them.
 */
#include "src/mods/app_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace mirvo_app::mods {

namespace {

std::string join(std::string base, const char* name) {
  // An empty base gets no slash, so an empty HOME leads to the relative ".config/mirvo-app" and
  // not to a path under "/".
  if (!base.empty() && base.back() != '/') base.push_back('/');
  return base + name;
}

}  // namespace

std::string home_dir() {
  if (const char* home = std::getenv("HOME")) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string app_dir() {
  if (const char* v = std::getenv("MIRVO_APP_HOME"); v && *v) return v;
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v) return join(v, "mirvo-app");
  return join(join(home_dir(), ".config"), "mirvo-app");
}

std::string mods_dir() { return join(app_dir(), "mods"); }

}  // namespace mirvo_app::mods
