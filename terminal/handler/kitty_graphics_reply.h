#pragma once
// The answer of one kitty graphics command, and how it goes back to the program: a warning
// for every failure, the command's quiet setting, and the encoding
// `ESC _ G i=…,I=…,p=…,r=…;message ESC \` in a fixed buffer.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terminal::kitty {

struct Reply {
  static constexpr std::string_view ok = "OK";

  std::string_view message = ok;  // one of the fixed reply texts
  uint32_t image_id = 0;          // each number is left out when 0
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  uint32_t frame = 0;

  bool is_ok() const { return message == ok; }
};

// The largest reply sent; a longer one is not sent at all.
inline constexpr size_t max_reply_bytes = 1024;

// The bytes of `reply` under the command's quiet setting (0 every reply, 1 failures only,
// 2 none) in `out`, followed by a NUL; 0 when nothing is to be sent, which is also the case
// for a reply naming no image.
size_t encode_reply(const Reply& reply, uint8_t quiet, char (&out)[max_reply_bytes + 1]);

// Logs a reply that is not "OK" as a warning.
void log_reply(const Reply& reply);

}  // namespace terminal::kitty
