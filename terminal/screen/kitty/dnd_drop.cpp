// The drop state's texts, appended part by part within their bound.
#include "terminal/screen/kitty/dnd_drop.h"

#include <algorithm>

namespace terminal::kitty {
namespace {

// Appends `part` unless the text would pass the bound; false when it was dropped.
bool dnd_append(std::string& text, std::string_view part) {
  if (part.size() > DropState::max_text - text.size()) return false;
  text.append(part);
  return true;
}

}  // namespace

bool DropState::register_part(std::string_view payload, bool further, bool more) {
  if (!further) registration.clear();
  return dnd_append(registration, payload) && !more;
}

bool DropState::accept_part(uint8_t operation, std::string_view payload, bool more) {
  if (!accept_collecting) {
    accept.clear();
    accept_operation = operation;
    accept_present = true;
    accept_collecting = true;
  }
  if (!dnd_append(accept, payload) || more) return false;
  accept_collecting = false;
  std::replace(accept.begin(), accept.end(), ' ', '\0');
  accept.push_back('\0');
  return true;
}

void DropState::end_drop() {
  std::vector<std::string>().swap(drag_data);
  std::vector<Item>().swap(items);
  std::string().swap(accept);
  accept_present = false;
  accept_collecting = false;
  drop_in_progress = false;
}

}  // namespace terminal::kitty
