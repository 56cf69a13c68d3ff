// APC strings: collected by `ApcState`, run here once they end.

#include "terminal/handler/glyph_exec.h"
#include "terminal/handler/kitty_graphics_exec.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"

namespace terminal::stream_terminal {

void Handler::vt(const action::apc_start&) { apc.start(); }

void Handler::vt(const action::apc_put& a) { apc.feed(a.bytes); }

void Handler::vt(const action::apc_end& a) {
  ApcCommand command = apc.finish();
  switch (command.kind) {
    case ApcCommand::Kind::kitty_graphics: run_kitty_graphics(*command.kitty); break;
    case ApcCommand::Kind::unknown:
      // Only a string ended by ESC or ST reaches the embedder, never a cancelled one.
      if (a.terminated && unknownSequence) {
        unknownSequence(*this, UnknownSequence{command.unknown, command.unknown_truncated, false,
                                               UnknownSequence::Kind::apc});
      }
      break;
    case ApcCommand::Kind::glyph: glyph::run(*this, command.glyph_text.bytes()); break;
    case ApcCommand::Kind::none: break;
  }
}

void Handler::run_kitty_graphics(kitty::Command& command) {
  // A screen whose image limit is 0 has kitty graphics switched off.
  if (terminal->screen().image_storage.limit == 0) return;
  const kitty::Reply reply = kitty::execute(*terminal, command);
  kitty::log_reply(reply);
  char bytes[kitty::max_reply_bytes + 1];
  if (const size_t n = kitty::encode_reply(reply, command.quiet, bytes)) write_reply(bytes, n);
}

}  // namespace terminal::stream_terminal
