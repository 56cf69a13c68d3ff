// The processor targets the vector routines dispatch on, looked up on the first call (the first
// decode). The vector toolkit's packaged run-time library also measures its timer whenever it is
// loaded, which cost every program linking this library milliseconds at each start; its two
// functions that dispatch needs live here instead, and the library is not linked.
#include <cpuid.h>

#include <hwy/targets.h>

namespace {

// The features each target is compiled to use (the toolkit's own grouping), and whether the
// system saves the vector registers AVX needs.
int64_t targets_detect() {
  int64_t targets = HWY_SCALAR | HWY_EMU128;
#if HWY_ARCH_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return targets;
  const auto has = [](unsigned reg, int bit) { return (reg >> bit) & 1u; };
  const bool sse4 = has(d, 25) && has(d, 26) && has(c, 0) && has(c, 9) && has(c, 19) && has(c, 20) &&
                    has(c, 1) /* carry-less multiply */ && has(c, 25) /* AES */;
  if (!sse4) return targets;
  targets |= HWY_SSSE3 | HWY_SSE4;
  const bool avx_saved = has(c, 27) && has(c, 28) && [] {
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6u) == 6u;
  }();
  const bool fma_f16c = has(c, 12) && has(c, 29);
  unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
  unsigned ax = 0, bx = 0, cx = 0, dx = 0;
  const bool leaf7 = __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7);
  const bool lzcnt = __get_cpuid(0x80000001u, &ax, &bx, &cx, &dx) && has(cx, 5);
  if (avx_saved && fma_f16c && leaf7 && has(b7, 3) && has(b7, 5) && has(b7, 8) && lzcnt) targets |= HWY_AVX2;
#endif
  return targets;
}

}  // namespace

namespace hwy {

int64_t SupportedTargets() {
  static const int64_t targets = targets_detect();
  return targets;
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

}  // namespace hwy
