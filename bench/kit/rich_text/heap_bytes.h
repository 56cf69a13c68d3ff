// Bytes live on the heap of this benchmark program, counted by its operator new and delete.
#pragma once

#include <cstdint>

int64_t heap_bytes_live();
