#pragma once
// Executing glyph-protocol requests: support, query, register and clear against the
// terminal's glossary, with their replies (ESC _ "25a1;" body ESC \).
#include <cstdint>
#include <span>
#include <string_view>

#include "terminal/expected.h"
#include "terminal/lib/allocator.h"
#include "terminal/screen/glyph/glossary.h"
#include "terminal/stream/glyph_request.h"

namespace terminal::stream_terminal {
struct Handler;
}

namespace terminal::glyph {

inline constexpr size_t max_reply_bytes = 1024;
inline constexpr size_t max_payload_bytes = 65'536;  // decoded

enum class RegisterError : uint8_t {
  MalformedPayload,
  InvalidOptions,
  UnsupportedFormat,
  PayloadTooLarge,
  CompositeUnsupported,
  HintingUnsupported,
  OutOfNamespace,
  OutOfMemory,
};

// The reason a failed register or clear reply gives.
std::string_view reason(RegisterError error);

// U+E000 to U+F8FF, U+F0000 to U+FFFFD and U+100000 to U+10FFFD.
bool in_private_use(uint32_t cp);

// Checks a register request in order (code point, format and metrics, the other options, the
// format's support, the payload, the outline, the namespace) and registers the glyph; the
// code point, or the first error. Any failure leaves the glossary as it was.
Expected<uint32_t, RegisterError> register_fallible(Glossary& glossary, lib::Allocator alloc,
                                                    const glyph_request::Request& request);

// Runs one collected request (the APC body after "25a1;") and writes its reply, if any.
void run(stream_terminal::Handler& handler, std::span<const uint8_t> text);

}  // namespace terminal::glyph
