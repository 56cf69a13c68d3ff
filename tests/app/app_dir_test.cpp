/*
 * Checks which environment variable decides the application folder, running each table row against
 * the real process environment.
 */
#include "src/mods/app_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using mirvo_app::mods::app_dir;

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class Env {
 public:
  void set(const char* name, const char* value) {
    // Only the first change of a name saves its value; a second save would record the test's own
    // value as the original.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A null pointer unsets a variable and "" sets it to empty. The rows expect an empty
// MIRVO_APP_HOME or XDG_CONFIG_HOME to be passed over like an unset one.
TEST(AppDir, FirstMatchWins) {
  struct Case {
    const char* app_home;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/custom/home", "/x", "/u", "/custom/home"},
      {"relative/dir", nullptr, "/u", "relative/dir"},
      {"", "/x", "/u", "/x/mirvo-app"},
      {nullptr, "/x/", "/u", "/x/mirvo-app"},
      {"", "", "/u", "/u/.config/mirvo-app"},
      {nullptr, nullptr, "/home/ada", "/home/ada/.config/mirvo-app"},
      {nullptr, nullptr, "", ".config/mirvo-app"},  // an empty HOME still counts
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each row's changes are undone before the next.
    Env env;
    env.set("MIRVO_APP_HOME", c.app_home);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(app_dir(), c.expected) << (c.app_home ? c.app_home : "(unset)") << " " << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
