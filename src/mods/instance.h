// What one live copy of a mod is: the mod's name and the props it was given. Two copies are the
// same instance when both are equal (props as JSON values, member order aside).
#pragma once

#include <string>

#include "support/json.h"

namespace mirvo_app::mods {

struct Instance {
  std::string name;
  support::json::Value props;
  friend bool operator==(const Instance&, const Instance&) = default;
};

}  // namespace mirvo_app::mods
