// APC strings: collected by `ApcState`, run here once they end.
#include <variant>

#include "terminal/handler/glyph_exec.h"
#include "terminal/handler/kitty_graphics_exec.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"

namespace terminal::stream_terminal {

void Handler::vt(const action::apc_start&) { apc.start(); }

void Handler::vt(const action::apc_put& a) { apc.feed(a.bytes); }

void Handler::vt(const action::apc_end& a) {
  ApcCommand command = apc.finish();
  if (auto* kitty = std::get_if<kitty::Command>(&command.value)) {
    run_kitty_graphics(*kitty);
  } else if (auto* unknown = std::get_if<ApcCommand::Unknown>(&command.value)) {
    // Only a string ended by ESC or ST reaches the embedder, never a cancelled one.
    if (a.terminated && unknownSequence) {
      unknownSequence(*this, UnknownSequence{unknown->bytes, unknown->truncated, false, UnknownSequence::Kind::apc});
    }
  } else if (auto* glyph = std::get_if<ApcCommand::Glyph>(&command.value)) {
    glyph::run(*this, glyph->text.bytes());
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
