/* The C interface to the terminal library's vector text routines lives with the public headers. */
#ifndef DEDEDOZ_INTERNAL_SIMD_H
#define DEDEDOZ_INTERNAL_SIMD_H

#include "dededoz/simd.h"

#endif
