// The mouse encoder on arbitrary geometry, modes and event series: it must never crash or
// write past its buffer, and a report that does not fit must leave the encoder as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "terminal/input/mouse_encode.h"

namespace {

// Sets up one encoder from the head of the input and feeds it a series of mouse events. Each event
// is encoded with no buffer to learn its length, then with one too short, then with one that fits
// exactly. The encoder lives through the whole series, so the last cell left by one event is the
// starting state of the next.
void mouse_fuzz_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "mouse encoder: %s\n", what);
  std::abort();
}

// Copied with memcpy because the input pointer need not be aligned for a wider type.
uint32_t mouse_fuzz_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Takes the bits as they come, so NaN and infinite coordinates occur.
float mouse_fuzz_f32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Input: 36 bytes of encoder settings, then events of 12 bytes each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t head = 36;
  constexpr size_t event_size = 12;
  if (size < head) return 0;
  using terminal::input::mouse_encode::Format;
  using terminal::input::mouse_encode::Tracking;
  terminal::input::mouse_encode::Encoder enc;
  enc.set_tracking(static_cast<Tracking>(data[0] % 6));  // 5 lies outside the table
  enc.set_format(static_cast<Format>(data[1] % 6));
  enc.any_button_pressed = data[2] & 1;
  enc.set_cell_tracking(data[2] & 2);
  terminal::renderer::size::Geometry g;
  g.surface_width = mouse_fuzz_u32(data + 4);
  g.surface_height = mouse_fuzz_u32(data + 8);
  g.cell_width = mouse_fuzz_u32(data + 12);
  g.cell_height = mouse_fuzz_u32(data + 16);
  g.padding = {mouse_fuzz_u32(data + 20), mouse_fuzz_u32(data + 24), mouse_fuzz_u32(data + 28),
               mouse_fuzz_u32(data + 32)};
  enc.set_geometry(g);

  // A tail shorter than one event is ignored.
  for (size_t at = head; at + event_size <= size; at += event_size) {
    const uint8_t* p = data + at;
    terminal::input::MouseEvent e;
    e.action = static_cast<terminal::input::MouseAction>(p[0] % 4);
    // The high bit says whether there is a button, the low seven bits which one; a number can be
    // set without the flag.
    e.has_button = p[1] & 0x80;
    e.button = p[1] & 0x7F;
    e.mods.bits = static_cast<uint16_t>(p[2] | p[3] << 8);
    e.x = mouse_fuzz_f32(p + 4);
    e.y = mouse_fuzz_f32(p + 8);

    const auto before = enc.last_cell;
    // With no room at all, the call still returns the length the report needs.
    const size_t full = terminal::input::mouse_encode::encode(enc, e, nullptr, 0);
    if (full > 0) {
      mouse_fuzz_expect(enc.last_cell == before, "a report that did not fit changed the last cell");
      // Always shorter than the report: with full 9 and a first byte of 35, 35 % 9 gives 8 bytes.
      // The test for full above zero also keeps this remainder from dividing by zero.
      std::vector<uint8_t> small(p[0] % full);
      terminal::input::mouse_encode::encode(enc, e, small.data(), small.size());
      mouse_fuzz_expect(enc.last_cell == before, "a short buffer changed the last cell");
    }
    // Sized to the exact length, so a write one byte too far leaves the allocation, where a memory
    // checker can see it. This call comes last because a report that fits may change the last
    // cell.
    std::vector<uint8_t> room(full);
    mouse_fuzz_expect(terminal::input::mouse_encode::encode(enc, e, room.data(), room.size()) == full,
                      "the length with room differs from the measured one");
    mouse_fuzz_expect(full <= terminal::input::mouse_encode::max_report, "a report longer than the longest");
  }
  return 0;
}
