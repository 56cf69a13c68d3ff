// Advice to the kernel about memory the program is about to fill.
#pragma once

#include <cstddef>

namespace support::memory {

// Blocks at least this large are worth one system call of advice.
inline constexpr size_t huge_page_threshold = size_t{4} << 20;

// For a fresh block about to be written whole: asks for huge pages, so filling it takes one fault
// per 2 MiB instead of one per 4 KiB (those faults cost more than the copy into a fresh 64 MiB
// buffer). Only advice: smaller blocks, and systems without transparent huge pages, stay as they are.
void prefer_huge_pages(void* data, size_t size);

}  // namespace support::memory
