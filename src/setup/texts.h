// What the setup says about each reason the core cannot be used: the words of the setup window,
// which a start without a window prints as they stand.
#pragma once

#include <string>

#include "src/setup/need.h"

namespace mirvo_app::setup {

struct Texts {
  std::string title;
  std::string body;
  std::string detail;
};

Texts texts(const Need& need);

// What fixes the reason: installing the core, updating it, or nothing this application can do.
enum class Remedy { Install, Update, None };
Remedy remedy(const Need& need);

// "curl -fsSL <release server>/core/install.sh | sh", and the same for the application.
std::string core_installer_line();
std::string app_installer_line();

}  // namespace mirvo_app::setup
