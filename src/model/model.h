// The window's world: spaces, tabs and panes across machines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvo_app::model {

class Model {
 public:
  // A fresh identifier: the prefix ("sp" space, "tb" tab, "p" pane, "s" split, "n" layout node)
  // followed by 32 lower-case hexadecimal digits from two random 64-bit numbers.
  static std::string fresh_id(std::string_view prefix);
  // The same, qualified as "<machine>/<id>" when the item belongs to another machine.
  static std::string fresh_id_on(std::string_view prefix, std::optional<std::string_view> machine);
};

}  // namespace mirvo_app::model
