/* The terminal library's vector text routines, and the processor targets its dispatch uses. */
#ifndef DEDEDOZ_SIMD_H
#define DEDEDOZ_SIMD_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "dededoz/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes UTF-8 up to the first ESC (or the end, holding back an incomplete sequence at the
   end) into `output`, which holds at least `length` code points. Returns the bytes consumed and
   stores the number of code points in `output_length`. */
DEDEDOZ_API size_t dededoz_simd_decode_utf8_until_control_seq(const uint8_t* input, size_t length, uint32_t* output,
                                                              size_t* output_length);

/* The largest number of bytes decoding this base64 text can produce. */
DEDEDOZ_API size_t dededoz_simd_base64_max_length(const uint8_t* text, size_t length);

/* Decodes base64 text into `output`; the number of bytes written, or -1 when it is invalid. */
DEDEDOZ_API ssize_t dededoz_simd_base64_decode(const uint8_t* text, size_t length, uint8_t* output);

/* The bit set of vector instruction targets this processor supports, as the decoder's run-time
   dispatch numbers them. Called by that dispatch; applications have no need for it. */
DEDEDOZ_API int64_t dededoz_hwy_detect_targets(void);

#ifdef __cplusplus
}
#endif

#endif
