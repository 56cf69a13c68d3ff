/*
 * Turns a reply into the escape sequence sent back, or into a log line when it is a failure.
 * `encode_reply` first decides whether to answer at all, then has the writer fill the caller's
 * buffer and checks for overflow once at the end.
 */
#include "terminal/handler/kitty_graphics_reply.h"

#include <charconv>
#include <cstring>

#include "terminal/handler/fixed_reply.h"
#include "terminal/lib/log.h"

namespace terminal::kitty {

namespace {

// The reply's fields: each left out when 0, separated by commas.
struct ReplyWriter : FixedReplyWriter {
  void field(std::string_view name, uint32_t value, bool& first) {
    if (value == 0) return;
    if (!first) add(",");
    first = false;
    add(name);
    // Ten characters hold the largest value, 4294967295; to_chars adds no NUL.
    char text[10];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    add(std::string_view(text, static_cast<size_t>(end - text)));
  }
};

}  // namespace

size_t encode_reply(const Reply& reply, uint8_t quiet, char (&out)[max_reply_bytes + 1]) {
  if (quiet >= 2 || (quiet == 1 && reply.is_ok())) return 0;
  if (reply.image_id == 0 && reply.image_number == 0) return 0;
  // The writer gets one byte less than the array holds, which leaves room for the NUL.
  ReplyWriter w{{out, max_reply_bytes}};
  w.add("\x1b_G");
  bool first = true;
  w.field("i=", reply.image_id, first);
  w.field("I=", reply.image_number, first);
  w.field("p=", reply.placement_id, first);
  w.field("r=", reply.frame, first);
  w.add(";");
  w.add(reply.message);
  w.add("\x1b\\");
  // A cut-off sequence would lack its terminator, so nothing is sent.
  if (w.overflow) return 0;
  out[w.len] = '\0';
  return w.len;
}

void log_reply(const Reply& reply) {
  if (!reply.is_ok()) lib::log::write(lib::log::Level::warn, "kitty_gfx", reply.message);
}

}  // namespace terminal::kitty
