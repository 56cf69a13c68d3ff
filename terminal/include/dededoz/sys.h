/* Process-wide hooks of the terminal library: PNG decoding, logging and secure random bytes.
 * Hooks may be installed, replaced or removed at any time and from any thread; a call already
 * running sees the hook that was installed when it looked. */
#ifndef DEDEDOZ_SYS_H
#define DEDEDOZ_SYS_H

#include "dededoz/common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  DEDEDOZ_SYS_OPT_USER_DATA = 0,     /* opaque pointer passed first to every hook */
  DEDEDOZ_SYS_OPT_DECODE_PNG = 1,    /* dededoz_sys_decode_png_fn or null */
  DEDEDOZ_SYS_OPT_LOG = 2,           /* dededoz_sys_log_fn or null */
  DEDEDOZ_SYS_OPT_RANDOM_SECURE = 3, /* dededoz_sys_random_secure_fn or null */
} dededoz_sys_option;

/* What a PNG hook fills: 8-bit RGBA pixels, rows top to bottom, data_len = width * height * 4. */
typedef struct {
  uint32_t width;
  uint32_t height;
  uint8_t* data;
  size_t data_len;
} dededoz_sys_image;

typedef enum {
  DEDEDOZ_LOG_ERR = 0,
  DEDEDOZ_LOG_WARN = 1,
  DEDEDOZ_LOG_INFO = 2,
} dededoz_log_level;

/* Decodes PNG bytes into `out`, allocating `out->data` with `allocator` (dededoz_alloc does).
 * Returns true on success; a hook that fails after allocating frees what it allocated. */
typedef bool (*dededoz_sys_decode_png_fn)(void* user_data, const dededoz_allocator* allocator, const uint8_t* png,
                                          size_t len, dededoz_sys_image* out);

/* One log message, or one part of at most 2,048 bytes of a longer one. No line terminator. */
typedef void (*dededoz_sys_log_fn)(void* user_data, uint32_t level, const uint8_t* scope, size_t scope_len,
                                   const uint8_t* message, size_t message_len);

/* Fills `buf` with `len` secure random bytes; false when it cannot. */
typedef bool (*dededoz_sys_random_secure_fn)(void* user_data, uint8_t* buf, size_t len);

/* Stores `value` (a pointer, or a function pointer cast to one) in the slot of `key`; null
 * removes a hook. DEDEDOZ_INVALID_VALUE for an unknown key. */
DEDEDOZ_API dededoz_result dededoz_sys_set(dededoz_sys_option key, const void* value);

#ifdef __cplusplus
}
#endif

#endif
