// A smoke run of the benchmarks (MIRVO_BENCH_SMOKE=1, as scripts/bench-smoke runs them) only sees
// every benchmark run to its end: the rounds a benchmark fixes itself shrink to one there.
#pragma once

#include <cstdlib>

namespace bench_common {

inline bool smoke_run() {
  static const bool smoke = std::getenv("MIRVO_BENCH_SMOKE") != nullptr;
  return smoke;
}

// `count` iterations or repetitions, or one in a smoke run.
inline int rounds(int count) { return smoke_run() ? 1 : count; }

}  // namespace bench_common
