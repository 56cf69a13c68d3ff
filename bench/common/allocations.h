// The heap allocations counted by a benchmark executable's operator new (allocations.cpp, linked
// into the executables that report them), so that benchmarks can show which paths make none.
#pragma once

#include <cstdint>

uint64_t bench_allocations();
