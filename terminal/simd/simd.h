/* C interface to the terminal library's vector text routines. */
#ifndef DEDEDOZ_SIMD_H
#define DEDEDOZ_SIMD_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes UTF-8 up to the first ESC (or the end, holding back an incomplete sequence at the
   end) into `output`, which holds at least `length` code points. Returns the bytes consumed and
   stores the number of code points in `output_length`. */
size_t dededoz_simd_decode_utf8_until_control_seq(const uint8_t* input, size_t length, uint32_t* output,
                                                  size_t* output_length);

/* The largest number of bytes decoding this base64 text can produce. */
size_t dededoz_simd_base64_max_length(const uint8_t* text, size_t length);

/* Decodes base64 text into `output`; the number of bytes written, or -1 when it is invalid. */
ssize_t dededoz_simd_base64_decode(const uint8_t* text, size_t length, uint8_t* output);

#ifdef __cplusplus
}
#endif

#endif
