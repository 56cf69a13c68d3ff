#pragma once
// A kitty graphics command as read from an APC `G` string: its action, how quiet the program
// wants the replies, the record of the action built from the control keys, and the payload
// (decoded from base64 once the string has ended). Building a record applies the defaults and
// ranges of every key; a command whose action, medium, compression or delete specifier is not
// one the protocol knows is `InvalidFormat` and never runs.
#include <array>
#include <cstdint>
#include <variant>

#include "terminal/error.h"
#include "terminal/screen/kitty/records.h"
#include "terminal/lib/byte_buffer.h"

namespace terminal::kitty {

// The control keys of one command: one 32-bit slot per letter (`a` to `z` in slots 0 to 25,
// `A` to `Z` in 26 to 51) and a bit per slot telling whether the program gave it. The signed
// keys `H`, `V` and `z` hold their value's two's-complement bits.
struct KeyTable {
  static constexpr size_t slot_count = 52;

  uint64_t present = 0;
  std::array<uint32_t, slot_count> values{};

  // The slot of a key letter; none (`slot_count`) for any other character.
  static constexpr size_t slot_of(uint8_t key) {
    if (key >= 'a' && key <= 'z') return key - 'a';
    if (key >= 'A' && key <= 'Z') return 26 + (key - 'A');
    return slot_count;
  }
  static constexpr bool is_signed(uint8_t key) { return key == 'H' || key == 'V' || key == 'z'; }

  bool has(char key) const { return present >> slot_of(static_cast<uint8_t>(key)) & 1; }
  // The key's value; 0 when absent.
  uint32_t get(char key) const { return values[slot_of(static_cast<uint8_t>(key))]; }
  int32_t get_signed(char key) const { return static_cast<int32_t>(get(key)); }
  void set(uint8_t key, uint32_t value) {
    const size_t slot = slot_of(key);
    if (slot == slot_count) return;
    values[slot] = value;
    present |= uint64_t{1} << slot;
  }
};

enum class Action : uint8_t {
  query,
  transmit,
  transmit_and_display,
  display,
  delete_,
  animation_frame,
  animation_control,
  compose,
};

struct TransmitAndDisplay {
  Transmission transmission;
  Display display;
};

// What a delete selects. Lowercase letters remove placements; uppercase ones also free the
// images left without placements (`delete_images`). Only the fields the specifier reads are
// filled; cells, columns and rows are 1-based as the program gives them.
struct Delete {
  enum class Specifier : uint8_t {
    all_visible,   // a
    by_id,         // i: image_id, placement_id
    by_number,     // n: image_number, placement_id
    at_cursor,     // c
    frames,        // f: image_id, image_number, frame
    at_cell,       // p: column, row
    at_cell_z,     // q: column, row, z
    id_range,      // r: first_id, last_id
    column,        // x: column
    row,           // y: row
    z_index,       // z: z
  };

  Specifier specifier = Specifier::all_visible;
  bool delete_images = false;
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  uint32_t frame = 0;
  uint32_t column = 0;
  uint32_t row = 0;
  int32_t z = 0;
  uint32_t first_id = 0;
  uint32_t last_id = 0;

  static Result<Delete> parse(const KeyTable& keys);
};

struct AnimationControl {
  enum class StateRequest : uint8_t { none, stop, loading, run };

  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  StateRequest state = StateRequest::none;
  uint32_t frame = 0;  // whose gap is set
  int32_t gap_ms = 0;
  uint32_t current_frame = 0;
  uint32_t loops = 0;  // 0 leaves them as they are

  static AnimationControl parse(const KeyTable& keys);
};

struct Compose {
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  uint32_t source_frame = 0;
  uint32_t destination_frame = 0;
  uint32_t destination_x = 0;
  uint32_t destination_y = 0;
  uint32_t source_x = 0;
  uint32_t source_y = 0;
  uint32_t width = 0;  // 0: the image's width
  uint32_t height = 0;
  bool replace = false;

  static Compose parse(const KeyTable& keys);
};

using Control = std::variant<Transmission, TransmitAndDisplay, Display, Delete, AnimationFrame, AnimationControl, Compose>;

struct Command {
  Action action = Action::transmit;
  uint8_t quiet = 0;  // 0 every reply, 1 only failures, 2 none
  Control control;
  ByteBuffer payload;

  // The command the keys describe, owning `payload` (still base64 text).
  static Result<Command> build(const KeyTable& keys, ByteBuffer payload);
  // Decodes the base64 payload in its own buffer; `InvalidData` when it is not base64.
  Result<void> decode_payload();
};

}  // namespace terminal::kitty
