#pragma once
// The actions `execute` dispatches to, one file each: transmit and display, delete, and the
// animation actions. Internal to the kitty graphics executor.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/handler/kitty_graphics_reply.h"
#include "terminal/screen/kitty/loading.h"
#include "terminal/stream/kitty_graphics_command.h"

namespace terminal {
struct Terminal;
namespace kitty {
struct ImageStorage;
}
}

namespace terminal::kitty {

inline constexpr std::string_view reply_out_of_memory = "ENOMEM: out of memory";
inline constexpr std::string_view reply_id_or_number_required = "EINVAL: image ID or number required";
inline constexpr std::string_view reply_image_not_found = "ENOENT: image not found";

// A reply with the ids a command gave.
inline Reply reply_with(std::string_view message, uint32_t image_id, uint32_t image_number, uint32_t placement_id) {
  return Reply{message, image_id, image_number, placement_id};
}
inline Reply reply_with(std::string_view message, const LoadReply& ids) {
  return Reply{message, ids.image_id, ids.image_number, ids.placement_id, ids.frame};
}

// Transmit and transmit-and-display (`display` set for the latter), and the chunks that continue
// a transfer in progress. `quiet` is in and out: the command's setting, then the transfer's.
Reply transmit(Terminal& t, const Transmission& tx, const Display* display, std::span<const uint8_t> payload,
               uint8_t& quiet);
// A chunk of the transfer in progress that is not an animation frame.
// Takes a chunk into the transfer under way; a chunk that cannot be taken ends the transfer,
// and its reply is returned.
std::optional<Reply> take_chunk(ImageStorage& storage, std::span<const uint8_t> payload, uint8_t& quiet);
Reply continue_transfer(Terminal& t, bool more_chunks, std::span<const uint8_t> payload, uint8_t& quiet);
Reply display(Terminal& t, const Display& d);

void delete_placements(Terminal& t, const Delete& d);

Reply transmit_animation_frame(Terminal& t, const AnimationFrame& f, std::span<const uint8_t> payload, uint8_t& quiet);
Reply animation_control(Terminal& t, const AnimationControl& c);
Reply compose(Terminal& t, const Compose& c);

}  // namespace terminal::kitty
