/* What every function of the dededoz terminal library shares: result codes, the allocator
 * table, byte strings and the two free-standing buffer functions.
 *
 * Conventions:
 * - Every fallible function returns a dededoz_result.
 * - A creating function takes the allocator first (null: the C heap) and a pointer to the handle
 *   to fill second; it stores the handle on DEDEDOZ_OK and null on any failure.
 * - A freeing function accepts null and frees through the allocator the object was made with.
 * - Records that may grow begin with a `size` field. Records the library fills on the caller's
 *   behalf are filled only as far as the caller's `size` allows.
 * - Booleans in records and out-parameters are one byte.
 * - Strings the library hands out stay valid until the next call that may change the object
 *   they came from; an empty one carries a pointer that must not be read. */
#ifndef DEDEDOZ_COMMON_H
#define DEDEDOZ_COMMON_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(DEDEDOZ_BUILDING)
#define DEDEDOZ_API __attribute__((visibility("default")))
#else
#define DEDEDOZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  DEDEDOZ_OK = 0,
  /* An allocation failed; nothing was changed unless the function says otherwise. */
  DEDEDOZ_OUT_OF_MEMORY = -1,
  /* A required handle or pointer is null, a key or option is unknown, or a value is out of
   * range, or a grid reference no longer names a cell of a live terminal. */
  DEDEDOZ_INVALID_VALUE = -2,
  /* A caller's buffer is too small; the needed size is reported through the length out-param. */
  DEDEDOZ_OUT_OF_SPACE = -3,
  /* The requested value is absent. */
  DEDEDOZ_NO_VALUE = -4,
} dededoz_result;

/* The functions of an allocator table. Alignments are base-2 logarithms (0 = byte-aligned);
 * the return address is informational. Lengths and alignments given to resize, remap and free
 * are those the block was obtained with or last resized to. */
typedef struct {
  void* (*alloc)(void* ctx, size_t len, uint8_t alignment, uintptr_t ret_addr);
  /* True when the block was resized in place; false leaves it unchanged. */
  bool (*resize)(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t ret_addr);
  /* The block at its new length (it may have moved), or null when it is unchanged. */
  void* (*remap)(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t ret_addr);
  void (*free)(void* ctx, void* memory, size_t len, uint8_t alignment, uintptr_t ret_addr);
} dededoz_allocator_vtable;

/* The library keeps the address of this table, never a copy: it must outlive every object
 * made with it. */
typedef struct {
  void* ctx;
  const dededoz_allocator_vtable* vtable;
} dededoz_allocator;

/* Borrowed bytes, not NUL-terminated unless said otherwise. */
typedef struct {
  const uint8_t* ptr;
  size_t len;
} dededoz_string;

/* `len` bytes (byte-aligned) from `allocator`, or the C heap when it is null; null when `len`
 * is 0 or the allocation fails. For buffers the library will own, such as decoded pixels. */
DEDEDOZ_API uint8_t* dededoz_alloc(const dededoz_allocator* allocator, size_t len);

/* Frees a buffer the library handed out, or one made with dededoz_alloc; `len` is its length.
 * Does nothing for a null pointer or a zero length. */
DEDEDOZ_API void dededoz_free(const dededoz_allocator* allocator, uint8_t* ptr, size_t len);

#ifdef __cplusplus
}
#endif

#endif
