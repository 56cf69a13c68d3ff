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
#include <variant>

#include "terminal/lib/byte_buffer.h"
#include "terminal/stream/kitty_graphics_command.h"
#include "terminal/stream/kitty_graphics_parser.h"

namespace terminal::stream_terminal {

// A finished APC string, handed from the end of its collection to its execution.
struct ApcCommand {
  struct Glyph {
    ByteBuffer text;  // the request after "25a1;"
  };
  struct Unknown {
    std::string bytes;
    bool truncated = false;
  };
  // Nothing to run: an ignored string, or one dropped when it ended.
  std::variant<std::monostate, kitty::Command, Glyph, Unknown> value;
};

struct ApcState {
  static constexpr uint64_t default_kitty_limit = 68'157'440;
  static constexpr uint64_t default_glyph_limit = 1'048'576;
  static constexpr std::string_view glyph_prefix = "25a1";

  // Bits of `enabled` and `overrides`, one per protocol.
  enum Protocol : uint8_t { kitty_graphics = 1, glyph = 2 };

  struct Inactive {};
  struct Ignore {};
  struct Identify {
    char prefix[4] = {};
    uint8_t len = 0;
  };
  struct GlyphRequest {
    ByteBuffer text;
    uint64_t limit = 0;
  };
  struct Unknown {
    std::string bytes;
    uint64_t limit = 0;
    bool truncated = false;  // bytes were dropped
  };
  using State = std::variant<Inactive, Ignore, Identify, kitty::Parser, GlyphRequest, Unknown>;

  State state;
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
  // The string is an unknown one, beginning with the buffered prefix and `more`.
  void begin_unknown(const Identify& id, std::string_view more);
  void identify(std::span<const uint8_t> bytes, size_t& i);
};

// Appends to an unknown string's bytes up to its limit; the rest is dropped and marked.
void append_unknown(ApcState::Unknown& u, std::string_view bytes);

}  // namespace terminal::stream_terminal
