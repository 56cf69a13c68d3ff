#pragma once
// A program's drop target (kitty drag and drop, OSC 72): what it registered, the accept status
// it reports, and what a host offered in a drop. At most one per terminal, held by the terminal
// from the first registration until the program unregisters or the terminal ends. The texts
// are bounded, so a program cannot make the terminal hold more than two of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal::kitty {

// The keys of one drag-and-drop command. Absent keys are 0, `type` 0 when not given.
struct DndKeys {
  char type = 0;  // `t`
  uint32_t id = 0;         // `i`
  uint32_t operation = 0;  // `o`, as given
  uint32_t more = 0;       // `m`: non-zero while further parts follow
  int32_t x = 0;
  int32_t y = 0;
  int32_t X = 0;
  int32_t Y = 0;

  // The operation as the protocol counts it: 1 or 2, anything else 0.
  uint8_t effective_operation() const { return operation == 1 || operation == 2 ? static_cast<uint8_t>(operation) : 0; }
};

struct DropState {
  static constexpr size_t max_text = 1'048'576;

  // One item of a drop: its type and the bytes a data request sends.
  struct Item {
    std::string type;
    std::string data;
  };

  std::string registration;
  // The accept status's type names; once complete, each ends with a NUL.
  std::string accept;
  uint8_t accept_operation = 0;
  bool accept_present = false;
  bool accept_collecting = false;
  // What a host offered: the drag data and the items of a drop.
  std::vector<std::string> drag_data;
  std::vector<Item> items;
  uint32_t id = 0;
  bool drop_in_progress = false;
  // The first part of a command in several parts, which its further parts stand for.
  DndKeys saved;
  bool continuing = false;

  // One part of a registration: a first part replaces the text. True when the registration is
  // complete (its last part was taken); a part that would pass the bound is dropped whole.
  bool register_part(std::string_view payload, bool further, bool more);
  // One part of an accept status. True when the status is complete: its type names are then
  // split at the spaces.
  bool accept_part(uint8_t operation, std::string_view payload, bool more);
  // The end of a drop: the offered data and the accept status go.
  void end_drop();
  // A full reset forgets only a command in several parts.
  void forget_parts() {
    saved = DndKeys{};
    continuing = false;
  }
};

}  // namespace terminal::kitty
