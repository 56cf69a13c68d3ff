#pragma once
// The APC string being received. Its first bytes decide what it is: `G` a kitty graphics
// command, "25a1;" a glyph-protocol request, anything else an unknown string, kept up to
// `unknown_limit` bytes for the embedder. Each kind is collected in the form its protocol
// needs, under that protocol's byte limit; a string that breaks its protocol's rules while it
// is collected is ignored to its end. At the end of the string the collection is finished into
// an `ApcCommand` and the state goes back to inactive before anything runs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/lib/byte_buffer.h"
#include "terminal/stream/kitty_graphics_command.h"
#include "terminal/stream/kitty_graphics_parser.h"

namespace terminal::stream_terminal {

// A finished APC string, handed from the end of its collection to its execution. Tagged by
// hand rather than as a std::variant, whose throwing accessors would bring the exception's
// virtual functions into a library that C programs load.
struct ApcCommand {
  // none: an ignored string, or one dropped when it ended.
  enum class Kind : uint8_t { none, kitty_graphics, glyph, unknown };
  Kind kind = Kind::none;
  std::optional<kitty::Command> kitty;  // kitty_graphics
  ByteBuffer glyph_text;                // glyph: the request after "25a1;"
  std::string unknown;                  // unknown: the bytes kept
  bool unknown_truncated = false;
};

struct ApcState {
  static constexpr uint64_t default_kitty_limit = 68'157'440;
  static constexpr uint64_t default_glyph_limit = 1'048'576;
  static constexpr std::string_view glyph_prefix = "25a1";

  // Bits of `enabled` and `overrides`, one per protocol.
  enum Protocol : uint8_t { kitty_graphics = 1, glyph = 2 };

  // What the string being received is; only the part of the state its kind names is in use.
  enum class Kind : uint8_t { inactive, ignore, identify, kitty_graphics, glyph, unknown };

  Kind kind = Kind::inactive;
  // identify: up to four bytes of the string's start.
  char prefix[4] = {};
  uint8_t prefix_len = 0;
  std::optional<kitty::Parser> parser;  // kitty_graphics
  ByteBuffer glyph_text;                // glyph, up to `glyph_text_limit` bytes
  uint64_t glyph_text_limit = 0;
  std::string unknown;                  // unknown, up to `unknown_kept_limit` bytes
  uint64_t unknown_kept_limit = 0;
  bool unknown_truncated = false;       // bytes of the unknown string were dropped

  uint64_t unknown_limit = 0;  // bytes kept of an unclaimed string; 0 keeps none
  // The embedder's limits; each counts only while its bit of `overrides` is set, else the
  // default applies.
  uint64_t kitty_limit = default_kitty_limit;  // bytes of one kitty graphics string
  uint64_t glyph_limit = default_glyph_limit;  // bytes of one glyph-protocol request
  uint8_t overrides = kitty_graphics | glyph;
  uint8_t enabled = kitty_graphics | glyph;

  bool is_enabled(Protocol p) const { return (enabled & p) != 0; }
  void set_enabled(Protocol p, bool on) { enabled = static_cast<uint8_t>(on ? enabled | p : enabled & ~p); }
  uint64_t kitty_limit_in_force() const { return overrides & kitty_graphics ? kitty_limit : default_kitty_limit; }
  uint64_t glyph_limit_in_force() const { return overrides & glyph ? glyph_limit : default_glyph_limit; }
  // One limit for both protocols; none gives both their defaults back.
  void set_limits(std::optional<uint64_t> limit);
  // The kitty graphics limit alone; none gives its default back.
  void set_kitty_limit(std::optional<uint64_t> limit);

  // A string opens: whatever the last one left is freed.
  void start();
  // Takes a run of the string's body.
  void feed(std::span<const uint8_t> bytes);
  // The string ended: its command, and the state is inactive again. A kitty graphics command
  // that cannot be completed is logged and dropped here.
  ApcCommand finish();

 private:
  // Frees what the current kind holds and moves to `next`.
  void become(Kind next);
  // The string is an unknown one, beginning with the buffered prefix and `more`.
  void begin_unknown(std::string_view more);
  void identify(std::span<const uint8_t> bytes, size_t& i);
  // Appends to the unknown string up to its limit; the rest is dropped and marked.
  void append_unknown(std::string_view bytes);
};

}  // namespace terminal::stream_terminal
