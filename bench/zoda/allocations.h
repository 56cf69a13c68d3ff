// The heap allocations counted by zoda_bench's operator new (foundation_bench.cpp), so that
// benchmarks can show which paths make none.
#pragma once

#include <cstdint>

uint64_t zoda_bench_allocations();
