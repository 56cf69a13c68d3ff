#pragma once
// The byte buffer lives with the platform layer now, where every layer may use it.
#include "terminal/lib/byte_buffer.h"
