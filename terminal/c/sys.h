// The process-wide side of the C interface: the hook slots set with dededoz_sys_set, the way
// library log messages reach the log hook, and adapting a caller's allocator table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dededoz/common.h"
#include "dededoz/sys.h"
#include "terminal/lib/allocator.h"

namespace terminal::c::sys {

// Formats one message into a 2,048-byte buffer and hands it to the log hook in parts of at
// most that size: a message that fits arrives in one call, a longer one in consecutive calls
// with the same level and scope.
struct LogEmitter {
  static constexpr size_t buffer_size = 2048;

  dededoz_sys_log_fn hook;
  void* user_data;
  uint32_t level;
  std::string_view scope;
  size_t len = 0;
  uint8_t buffer[buffer_size];

  void write(std::string_view text);
  // Hands the buffered bytes to the hook and starts the buffer over.
  void drain();
  void flush() {
    if (len != 0) drain();
  }
};

// Logs one message under `scope` when a log hook is installed; costs one load otherwise.
void log(dededoz_log_level level, std::string_view scope, std::string_view message);

// Secure random bytes through the hook; false when there is no hook or it fails.
bool random_secure(uint8_t* buf, size_t len);

enum class PngResult : uint8_t { ok, unsupported, invalid };

// Decodes PNG bytes through the hook. On success `out` holds the size and pixels, allocated
// from `image_alloc`, which the caller frees with `free_image`.
PngResult decode_png(const dededoz_allocator* image_alloc, const uint8_t* png, size_t len, dededoz_sys_image& out);
void free_image(const dededoz_allocator* image_alloc, dededoz_sys_image& image);

// The C heap as the interface's built-in allocator table.
const dededoz_allocator* builtin_allocator();

// The caller's table (null: the built-in one) as the library's allocator. The caller's table is
// referenced, never copied; alignments reach it masked to their low six bits.
lib::Allocator adapt(const dededoz_allocator* allocator);

}  // namespace terminal::c::sys
