/*
 * Builds the kit's collapsible from a resolved node in two passes: the recorded slots serve the
 * warnings, and the materialized slot elements supply the content. The open state comes from the
 * script at each build and counts as closed when none is given.
 */
#include "kit/shell/materialize/components/collapsible.h"

#include <optional>
#include <string_view>
#include <utility>

#include "kit/base/display/collapsible.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components::collapsible {

namespace {
constexpr std::string_view COLLAPSIBLE_TARGET = "rizi_vivuz::materialize::components::collapsible";
}  // namespace

zoda::AnyElement collapsible(NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  // The slots as recorded, so a shut collapsible, whose content is not materialized, names them too.
  SlotList unread;
  bool took_content = false;
  for (const auto& slot : parts.resolved.slots) {
    // The first `content` counts as read and a second goes to the unread list, which matches the
    // loop below that stops at its first match. Slots recorded as content, header, content give a
    // warning list of header and content.
    if (slot.first == "content" && !took_content) took_content = true;
    else unread.push_back(slot);
  }
  warn_unread_slots(unread, "Collapsible");
  std::optional<zoda::AnyElement> content;
  for (auto& [name, element] : parts.slot_elements)
    if (name == "content") {
      content.emplace(std::move(element));
      break;
    }
  warn_unhonoured_a11y(b, "Collapsible", {});
  if (parts.resolved.states.any())
    warn(COLLAPSIBLE_TARGET, "state styles on a Collapsible are ignored; put them on the element around it");

  dedo_rive::Collapsible part;
  (void)std::move(part).open(b.open.value_or(false));
  if (content) (void)std::move(part).content(std::move(*content));
  return finish(std::move(part), parts.resolved.base, std::move(parts.children));
}

}  // namespace rizi_vivuz::materialize::components::collapsible
