// The DCS strings the terminal answers: XTGETTCAP (DCS + q, capability names in hexadecimal)
// and DECRQSS (DCS $ q, the name of a setting). Every other DCS string is consumed and dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/lib/byte_buffer.h"

namespace terminal::dcs {

enum class Kind : uint8_t { inactive = 0, ignore = 1, xtgettcap = 2, decrqss = 3 };

inline constexpr size_t xtgettcap_initial_capacity = 128;

// The handler's DCS state: which string is open and what it asked for so far.
struct State {
  Kind kind = Kind::inactive;
  ByteBuffer xtgettcap;  // the request, from 128 bytes
  uint8_t decrqss[2] = {};
  uint8_t decrqss_count = 0;
};

// The longest capability reply, with room for the NUL that follows it.
inline constexpr size_t capability_reply_room = 256;

// Writes the reply to one capability name (upper-case hexadecimal of its letters) into `out`
// (`capability_reply_room` bytes) and returns its length; 0 for a name the table does not have.
size_t capability_reply(std::string_view hex_name, char* out);

// The number of entries in the capability table.
size_t capability_count();

}  // namespace terminal::dcs
