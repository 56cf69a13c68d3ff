// The allowance of one conversion of a script value into host data: values visited and bytes of
// text made. A shared reference counts each time the walk reaches it, so a few small arrays
// that refer to each other cannot expand into unbounded host memory and time. The walk asks the
// watchdog as it goes, so a conversion inside a render stops at the render's budget.
#pragma once

#include <quickjs.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs {

struct ConversionBudget {
  size_t value_limit = 0;
  size_t byte_limit = 0;
  size_t values = 0;
  size_t bytes = 0;

  // Counts one value; false once past the limit.
  bool take_value() { return ++values <= value_limit; }
  // Counts `n` bytes of text; false once past the limit.
  bool take_bytes(size_t n) {
    if (n > bytes_left()) {
      bytes = byte_limit + 1;
      return false;
    }
    bytes += n;
    return true;
  }
  size_t bytes_left() const { return bytes < byte_limit ? byte_limit - bytes : 0; }
};

// Every walk asks the watchdog every this many values.
inline constexpr size_t watchdog_poll_interval = 256;

// Asks the watchdog of the context's runtime whether the script has run past its budget; when
// it has, the engine's uncatchable "interrupted" error is thrown and false comes back.
bool poll_watchdog(JSContext* ctx);
// The watchdog's count of interruptions, to tell after a failed step whether the call was
// stopped (an interruption must reach the caller, never be turned into a value).
uint64_t interruptions(JSContext* ctx);

// The UTF-16 length of a string value.
size_t string_length(JSContext* ctx, JSValueConst string);
// The text of a string value when its UTF-8 form takes at most `max_bytes`; nothing, and no copy
// of it, when it is longer. Lone surrogates become U+FFFD, as `value_text` writes them.
EngineResult<std::optional<std::string>> text_within(JSContext* ctx, JSValueConst string, size_t max_bytes);

// The text of a string value, or as much of it as `max_bytes` bytes of UTF-8 hold (whole
// characters) with `cut` set; of a longer string only that much is copied. Lone surrogates
// become U+FFFD, as `value_text` writes them.
struct TextPrefix {
  std::string text;
  bool cut = false;
};
EngineResult<TextPrefix> text_prefix(JSContext* ctx, JSValueConst string, size_t max_bytes);

}  // namespace rizi_vivuz::engine::quickjs
