// The kitty drag-and-drop protocol (OSC 72): a program registers as a drop target, reports
// which types it accepts, asks for the data of a dropped item and ends a drop. The state lives
// in the terminal; this side answers queries, refuses drag out (this terminal is never a drag
// source) and sends the data a host offered. Every message of one command goes out in one
// write, after the command completed; then the event, if any, reaches the embedder.
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/handler/stream_terminal.h"
#include "terminal/handler/stream_terminal_reply.h"
#include "terminal/screen/terminal.h"
#include "terminal/simd/codepoint.h"
#include "terminal/stream/kitty_dnd_command.h"
#include "terminal/stream/stream_log.h"

namespace terminal::stream_terminal {
namespace {

using DndReply = ReplyBufferOf<512>;
using kitty::DndKeys;
using kitty::DropState;

enum class DndError : uint8_t { ok, eperm, enoent, eio, einval, emfile, enomem, efbig, eisdir, enospc, eunknown };
constexpr std::string_view dnd_error_names[] = {"OK",     "EPERM",  "ENOENT", "EIO",    "EINVAL",  "EMFILE",
                                                "ENOMEM", "EFBIG",  "EISDIR", "ENOSPC", "EUNKNOWN"};

constexpr size_t dnd_base64_piece = 3072;  // bytes per message, 4,096 characters once encoded
constexpr size_t dnd_text_piece = 4096;

struct DndMessage {
  std::string_view metadata;
  uint32_t id = 0;
  bool bel = false;

  void start(DndReply& r) const {
    r.add("\x1b]72;");
    r.add(metadata);
    if (id != 0) {
      r.add(":i=");
      r.add_number(id);
    }
  }
  void end(DndReply& r) const { r.add(bel ? "\x07" : "\x1b\\"); }

  // One message, or one per piece of `payload` with the flag telling whether more follow.
  // Every message ends with the command's terminator, a message without payload too: the
  // program's parser would otherwise stay inside the string.
  void encode(DndReply& r, std::string_view payload, bool as_base64) const {
    if (payload.empty()) {
      start(r);
      return end(r);
    }
    const size_t piece = as_base64 ? dnd_base64_piece : dnd_text_piece;
    for (size_t at = 0; at < payload.size(); at += piece) {
      const std::string_view part = payload.substr(at, piece);
      start(r);
      r.add(at + piece < payload.size() ? ":m=1;" : ":m=0;");
      if (!as_base64) {
        r.add(part);
      } else if (char* out = r.extend(simd::base64_encoded_length(part.size()))) {
        simd::base64_encode(reinterpret_cast<const uint8_t*>(part.data()), part.size(), out);
      }
      end(r);
    }
  }
};

void dnd_add_selector(DndReply& r, std::string_view key, int32_t value) {
  if (value == 0) return;
  r.add(key);
  if (value < 0) r.add('-');
  r.add_number(value < 0 ? -static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value));
}

// An error reply of kind `E` or `R`: its selectors in the metadata, the code's name and the
// message as the payload.
void dnd_error(DndReply& r, char kind, int32_t x, int32_t y, int32_t Y, uint32_t id, DndError code,
               std::string_view message, bool bel) {
  DndReply metadata;
  metadata.add("t=");
  metadata.add(kind);
  dnd_add_selector(metadata, ":x=", x);
  dnd_add_selector(metadata, ":y=", y);
  dnd_add_selector(metadata, ":Y=", Y);
  std::string payload(dnd_error_names[static_cast<size_t>(code)]);
  payload += ':';
  payload += message;
  DndMessage{metadata.view(), id, bel}.encode(r, payload, false);
}

// One command's work: its messages gathered in `reply`, and the event it raises.
struct DndCommand {
  Handler& h;
  std::string_view payload;
  bool bel = false;
  DndReply reply;
  std::optional<DragAndDropEvent> event;

  void run(std::string_view metadata) {
    std::optional<DndKeys> parsed = kitty::parse_dnd_metadata(metadata);
    if (!parsed) return;
    DndKeys keys = *parsed;
    std::unique_ptr<DropState>& state = h.terminal->drop;
    bool further = false;
    if (state && state->continuing) {
      // A further part stands for the command's first part.
      further = true;
      const uint32_t more = keys.more;
      keys = state->saved;
      keys.more = more;
      state->continuing = more != 0;
    } else if (state && keys.more != 0) {
      state->saved = keys;
      state->continuing = true;
    }
    switch (keys.type) {
      case 'o':
        if (keys.x != 0) return;
        [[fallthrough]];
      case 'P':
      case 'p':
        return dnd_error(reply, 'E', 0, 0, 0, keys.id, DndError::eperm, "drag out is not supported by this terminal", bel);
      case 'q': return DndMessage{"t=q", keys.id, bel}.encode(reply, {}, false);
      case 'a': return register_target(keys, further);
      case 'A':
        if (!state) return;
        state.reset();
        event = DragAndDropEvent{DragAndDropEvent::Kind::registration_changed};
        return;
      case 'm':
        if (!state) return;
        if (state->accept_part(keys.effective_operation(), payload, keys.more != 0)) {
          event = DragAndDropEvent{DragAndDropEvent::Kind::accept_status_changed};
        }
        return;
      case 'r': return data_request(keys);
      default: return;  // E, M, R, e, k, and no type at all
    }
  }

  void register_target(const DndKeys& keys, bool further) {
    if (keys.x == 1) return;
    // A new state joins the terminal only once its first part is in.
    std::unique_ptr<DropState>& state = h.terminal->drop;
    std::unique_ptr<DropState> created;
    DropState* target = state.get();
    if (!target) {
      created = std::make_unique<DropState>();
      target = created.get();
      if (keys.more != 0) {
        target->saved = keys;
        target->continuing = true;
      }
    }
    const bool complete = target->register_part(payload, further, keys.more != 0);
    target->id = keys.id;
    if (created) state = std::move(created);
    if (complete) event = DragAndDropEvent{DragAndDropEvent::Kind::registration_changed};
  }

  void data_request(const DndKeys& keys) {
    DropState* state = h.terminal->drop.get();
    const uint32_t id = state ? state->id : 0;
    if (keys.Y != 0 || keys.y != 0) {
      const int32_t y = keys.Y != 0 ? 0 : keys.y;
      return dnd_error(reply, 'R', keys.x, y, keys.Y, id, DndError::einval, "remote drop data is not supported", bel);
    }
    if (keys.x == 0) {
      if (!state) return;
      const bool in_progress = state->drop_in_progress;
      state->end_drop();
      if (in_progress) event = DragAndDropEvent{DragAndDropEvent::Kind::drop_ended, keys.effective_operation()};
      return;
    }
    if (!state || state->items.empty()) {
      return dnd_error(reply, 'R', keys.x, 0, 0, id, DndError::enoent, "no drop data available", bel);
    }
    if (keys.x < 1 || static_cast<uint64_t>(keys.x) > state->items.size()) {
      return dnd_error(reply, 'R', keys.x, 0, 0, id, DndError::enoent, "drop data request index out of bounds", bel);
    }
    DndReply metadata;
    metadata.add("t=r");
    dnd_add_selector(metadata, ":x=", keys.x);
    const DndMessage message{metadata.view(), id, bel};
    message.encode(reply, state->items[static_cast<size_t>(keys.x) - 1].data, true);
    message.encode(reply, {}, false);
  }
};

void dnd_log_out_of_memory() {
  if (stream_log::enabled()) {
    stream_log::write(stream_log::Level::warn, "stream_terminal", "error handling kitty dnd err=error.OutOfMemory");
  }
}

}  // namespace

void Handler::kitty_dnd_command(const osc::Command& command) {
  DndCommand c{*this, command.kitty.payload.value_or(std::string_view()), command.terminated_by_bel, {}, {}};
  try {
    c.run(command.kitty.metadata);
  } catch (const std::bad_alloc&) {
    return dnd_log_out_of_memory();
  }
  if (c.reply.failed()) return dnd_log_out_of_memory();
  if (c.reply.size() != 0) c.reply.send(*this);
  if (c.event && effects.dragAndDrop) effects.dragAndDrop(*this, *c.event);
}

}  // namespace terminal::stream_terminal
