#include "terminal/handler/kitty_graphics_exec.h"

#include <variant>

#include "terminal/screen/terminal.h"

namespace terminal::kitty {

namespace {

constexpr std::string_view kge_exclusive = "EINVAL: image ID and number are mutually exclusive";

// The image id, number and placement id of the record an action reads.
struct Named {
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
};

Named kge_named(const Control& control) {
  return std::visit(
      [](const auto& r) -> Named {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, TransmitAndDisplay>) {
          return {r.transmission.image_id, r.transmission.image_number, r.transmission.placement_id};
        } else if constexpr (std::is_same_v<R, AnimationFrame>) {
          return {r.transmission.image_id, r.transmission.image_number, r.transmission.placement_id};
        } else {
          return {r.image_id, r.image_number, r.placement_id};
        }
      },
      control);
}

}  // namespace

Reply execute(Terminal& terminal, Command& command) {
  (void)terminal;
  const Named named = kge_named(command.control);
  if (named.image_id != 0 && named.image_number != 0) {
    return Reply{kge_exclusive, named.image_id, named.image_number, named.placement_id};
  }
  return Reply{};
}

}  // namespace terminal::kitty
