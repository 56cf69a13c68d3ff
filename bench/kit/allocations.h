// The heap allocations counted by kit_bench's operator new (allocations.cpp), so that benchmarks
// can show which paths make none.
#pragma once

#include <cstdint>

uint64_t kit_bench_allocations();
