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

// The texts change only once their memory is there: a part refused for want of memory leaves
// the state as it was.
bool DropState::register_part(std::string_view payload, bool further, bool more) {
  if (!further) {
    if (payload.size() > max_text) {
      registration.clear();
      return false;
    }
    registration.assign(payload);
    return !more;
  }
  return dnd_append(registration, payload) && !more;
}

bool DropState::accept_part(uint8_t operation, std::string_view payload, bool more) {
  const size_t end = more ? 0 : 1;  // room for the last NUL
  if (!accept_collecting) {
    std::string fresh;
    if (payload.size() <= max_text) {
      fresh.reserve(payload.size() + end);
      fresh.assign(payload);
    }
    accept.swap(fresh);
    accept_operation = operation;
    accept_present = true;
    accept_collecting = true;
    if (payload.size() > max_text) return false;
  } else {
    if (payload.size() > max_text - accept.size()) return false;
    accept.reserve(accept.size() + payload.size() + end);
    accept.append(payload);
  }
  if (more) return false;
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
