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
  kitty_limit = *limit;
  glyph_limit = *limit;
  overrides = kitty_graphics | glyph;
}

void ApcState::set_kitty_limit(std::optional<uint64_t> limit) {
  if (!limit) {
    overrides = static_cast<uint8_t>(overrides & ~kitty_graphics);
    return;
  }
  kitty_limit = *limit;
  overrides |= kitty_graphics;
}

void ApcState::become(Kind next) {
  switch (kind) {
    case Kind::kitty_graphics: parser.reset(); break;
    case Kind::glyph: glyph_text.release(); break;
    case Kind::unknown:
      std::string().swap(unknown);
      unknown_truncated = false;
      break;
    case Kind::identify: prefix_len = 0; break;
    case Kind::inactive:
    case Kind::ignore: break;
  }
  kind = next;
}

void ApcState::start() { become(Kind::identify); }

void ApcState::begin_unknown(std::string_view more) {
  if (unknown_limit == 0) {
    become(Kind::ignore);
    return;
  }
  const std::string_view buffered(prefix, prefix_len);
  kind = Kind::unknown;  // the prefix stays readable until it is copied
  unknown_kept_limit = unknown_limit;
  unknown_truncated = false;
  append_unknown(buffered);
  append_unknown(more);
  prefix_len = 0;
}

void ApcState::identify(std::span<const uint8_t> bytes, size_t& i) {
  while (i < bytes.size()) {
    const char c = static_cast<char>(bytes[i++]);
    if (prefix_len == 0 && c == 'G') {
      if (is_enabled(kitty_graphics)) {
        become(Kind::kitty_graphics);
        parser.emplace(kitty_limit_in_force());
      } else {
        become(Kind::ignore);
      }
      return;
    }
    if (c == ';') {
      if (std::string_view(prefix, prefix_len) == glyph_prefix) {
        if (is_enabled(glyph)) {
          become(Kind::glyph);
          glyph_text_limit = glyph_limit_in_force();
        } else {
          become(Kind::ignore);
        }
      } else {
        begin_unknown(";");
      }
      return;
    }
    if (prefix_len == sizeof prefix) {
      begin_unknown(std::string_view(&c, 1));
      return;
    }
    const bool glyph_like = c == glyph_prefix[prefix_len];
    prefix[prefix_len++] = c;
    // Without a capture the prefix waits for its fifth byte, which ends it in `ignore`.
    if (unknown_limit != 0 && !glyph_like) {
      begin_unknown({});
      return;
    }
  }
}

void ApcState::feed(std::span<const uint8_t> bytes) {
  size_t i = 0;
  if (kind == Kind::identify) identify(bytes, i);
  if (i == bytes.size()) return;
  const std::span<const uint8_t> rest = bytes.subspan(i);
  switch (kind) {
    case Kind::kitty_graphics:
      if (Result<void> r = parser->feed(rest); !r) {
        kitty::log_dropped_command(r.error());
        become(Kind::ignore);
      }
      break;
    case Kind::glyph: {
      const bool within = rest.size() <= glyph_text_limit - std::min<uint64_t>(glyph_text_limit, glyph_text.size());
      const size_t ceiling = glyph_text_limit < SIZE_MAX ? static_cast<size_t>(glyph_text_limit) : SIZE_MAX;
      if (!within || !glyph_text.append(rest, ceiling)) {
        lib::log::write_with(lib::log::Level::warn, "terminal_apc", "glyph protocol error: error.",
                             error_name(Error::OutOfMemory));
        become(Kind::ignore);
      }
      break;
    }
    case Kind::unknown:
      append_unknown(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
      break;
    case Kind::inactive:
    case Kind::ignore:
    case Kind::identify: break;
  }
}

ApcCommand ApcState::finish() {
  ApcCommand out;
  switch (kind) {
    case Kind::kitty_graphics:
      if (Result<kitty::Command> c = parser->complete(); c) {
        out.kind = ApcCommand::Kind::kitty_graphics;
        out.kitty.emplace(std::move(*c));
      } else {
        kitty::log_dropped_command(c.error());
      }
      break;
    case Kind::glyph:
      out.kind = ApcCommand::Kind::glyph;
      out.glyph_text = std::move(glyph_text);
      break;
    case Kind::unknown:
      out.kind = ApcCommand::Kind::unknown;
      out.unknown = std::move(unknown);
      out.unknown_truncated = unknown_truncated;
      break;
    case Kind::inactive:
    case Kind::ignore:
    case Kind::identify: break;
  }
  become(Kind::inactive);
  return out;
}

void ApcState::append_unknown(std::string_view bytes) {
  const uint64_t room = unknown_kept_limit > unknown.size() ? unknown_kept_limit - unknown.size() : 0;
  if (bytes.size() > room) {
    unknown_truncated = true;
    bytes = bytes.substr(0, room);
  }
  if (bytes.empty()) return;
  try {
    if (unknown.capacity() < unknown.size() + bytes.size()) {
      const uint64_t doubled =
          std::max<uint64_t>(uint64_t{unknown.capacity()} * 2, unknown.size() + bytes.size());
      unknown.reserve(static_cast<size_t>(std::min(doubled, unknown_kept_limit)));
    }
    unknown.append(bytes);
  } catch (const std::bad_alloc&) {
    unknown_truncated = true;
  }
}

}  // namespace terminal::stream_terminal
