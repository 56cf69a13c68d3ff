/*
 * Collects one APC sequence at a time and turns it into a command. The variant `state` drives
 * everything: start() enters Identify, feed() uses the first bytes to choose the kitty parser, a
 * glyph request, a raw capture or Ignore, and finish() extracts the result and returns to
 * Inactive. Input may be split anywhere between feed() calls, because the prefix is kept in the
 * state.
 */
#include "terminal/handler/apc.h"

#include <algorithm>
#include <new>
#include <utility>

#include "terminal/lib/log.h"

namespace terminal::stream_terminal {

void ApcState::set_limits(std::optional<uint64_t> limit) {
  if (!limit) {
    kitty_limit = 0;
    glyph_limit = 0;
    overrides = 0;
    return;
  }
  // A limit of 0 still sets the override bits, which is what distinguishes it from no limit.
  kitty_limit = *limit;
  glyph_limit = *limit;
  overrides = kitty_graphics | glyph;
}

void ApcState::set_kitty_limit(std::optional<uint64_t> limit) {
  if (!limit) {
    // Only the kitty bit is dropped; a glyph override stays in force.
    overrides = static_cast<uint8_t>(overrides & ~kitty_graphics);
    return;
  }
  kitty_limit = *limit;
  overrides |= kitty_graphics;
}

void ApcState::start() { state.emplace<Identify>(); }

void ApcState::begin_unknown(const Identify& id, std::string_view more) {
  if (unknown_limit == 0) {
    state.emplace<Ignore>();
    return;
  }
  // The prefix lives in the state being replaced.
  const Identify prefix = id;
  Unknown& u = state.emplace<Unknown>();
  u.limit = unknown_limit;
  append_unknown(u, std::string_view(prefix.prefix, prefix.len));
  append_unknown(u, more);
}

void ApcState::identify(std::span<const uint8_t> bytes, size_t& i) {
  while (i < bytes.size()) {
    Identify& id = std::get<Identify>(state);
    const char c = static_cast<char>(bytes[i++]);
    // Only a leading G selects kitty graphics. It is consumed here, so the parser starts with the
    // byte after it.
    if (id.len == 0 && c == 'G') {
      if (is_enabled(kitty_graphics)) {
        state.emplace<kitty::Parser>(kitty_limit_in_force());
      } else {
        state.emplace<Ignore>();
      }
      return;
    }
    if (c == ';') {
      if (std::string_view(id.prefix, id.len) == glyph_prefix) {
        if (is_enabled(glyph)) {
          state.emplace<GlyphRequest>().limit = glyph_limit_in_force();
        } else {
          state.emplace<Ignore>();
        }
      } else {
        begin_unknown(id, ";");
      }
      return;
    }
    // The prefix is full, so this byte is passed along separately to keep the capture complete.
    if (id.len == sizeof id.prefix) {
      begin_unknown(id, std::string_view(&c, 1));
      return;
    }
    const bool glyph_like = c == glyph_prefix[id.len];
    // Stored before the test below, so that a mismatching byte is part of the captured prefix.
    id.prefix[id.len++] = c;
    // Without a capture the prefix waits for its fifth byte, which ends it in `Ignore`.
    if (unknown_limit != 0 && !glyph_like) {
      begin_unknown(id, {});
      return;
    }
  }
}

void ApcState::feed(std::span<const uint8_t> bytes) {
  size_t i = 0;
  if (std::holds_alternative<Identify>(state)) identify(bytes, i);
  // The prefix used up the input; whichever state was chosen waits for the next call.
  if (i == bytes.size()) return;
  const std::span<const uint8_t> rest = bytes.subspan(i);
  if (auto* parser = std::get_if<kitty::Parser>(&state)) {
    if (Result<void> r = parser->feed(rest); !r) {
      kitty::log_dropped_command(r.error());
      state.emplace<Ignore>();
    }
  } else if (auto* g = std::get_if<GlyphRequest>(&state)) {
    // The min keeps the subtraction from wrapping. With a limit of 10 and 8 bytes held, 3 more are
    // refused and the whole request is dropped, unlike an unknown sequence, which is cut short.
    const bool within = rest.size() <= g->limit - std::min<uint64_t>(g->limit, g->text.size());
    const size_t ceiling = g->limit < SIZE_MAX ? static_cast<size_t>(g->limit) : SIZE_MAX;
    if (!within || !g->text.append(rest, ceiling)) {
      lib::log::write_with(lib::log::Level::warn, "terminal_apc", "glyph protocol error: error.",
                           error_name(Error::OutOfMemory));
      state.emplace<Ignore>();
    }
  } else if (auto* u = std::get_if<Unknown>(&state)) {
    append_unknown(*u, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
  }
}

ApcCommand ApcState::finish() {
  ApcCommand out;
  if (auto* parser = std::get_if<kitty::Parser>(&state)) {
    if (Result<kitty::Command> c = parser->complete(); c) {
      out.value = std::move(*c);
    } else {
      kitty::log_dropped_command(c.error());
    }
  } else if (auto* g = std::get_if<GlyphRequest>(&state)) {
    out.value = ApcCommand::Glyph{std::move(g->text)};
  } else if (auto* u = std::get_if<Unknown>(&state)) {
    out.value = ApcCommand::Unknown{std::move(u->bytes), u->truncated};
  }
  // Must follow the moves above, since it destroys the state they take from. A sequence still in
  // Identify or Ignore returns `out` as constructed.
  state.emplace<Inactive>();
  return out;
}

void append_unknown(ApcState::Unknown& u, std::string_view bytes) {
  const uint64_t room = u.limit > u.bytes.size() ? u.limit - u.bytes.size() : 0;
  if (bytes.size() > room) {
    u.truncated = true;
    // With a limit of 8 and 6 bytes held, 4 more are cut to 2 and the capture is marked truncated.
    bytes = bytes.substr(0, room);
  }
  if (bytes.empty()) return;
  try {
    if (u.bytes.capacity() < u.bytes.size() + bytes.size()) {
      const uint64_t doubled = std::max<uint64_t>(uint64_t{u.bytes.capacity()} * 2, u.bytes.size() + bytes.size());
      // Doubling is capped at the limit, which still covers this append because `bytes` was
      // already cut to the room left.
      u.bytes.reserve(static_cast<size_t>(std::min(doubled, u.limit)));
    }
    u.bytes.append(bytes);
  } catch (const std::bad_alloc&) {
    u.truncated = true;
  }
}

}  // namespace terminal::stream_terminal
