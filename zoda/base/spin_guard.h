// A one-word spin lock, for state held a few instructions at a time (a task's awaiter slot, a
// one-shot channel). The compiler's atomic builtins keep <atomic> out of this header.
#pragma once

#include <cstdint>

namespace zoda::spin_guard {

// Tells the processor the thread is spinning on a lock, so it yields to the holder's hyperthread
// and saves power.
inline void spin_wait_hint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class SpinGuard {
 public:
  explicit SpinGuard(uint32_t& word) : word_(word) {
    while (__atomic_exchange_n(&word_, 1u, __ATOMIC_ACQUIRE))
      while (__atomic_load_n(&word_, __ATOMIC_RELAXED)) spin_wait_hint();
  }
  ~SpinGuard() { __atomic_store_n(&word_, 0u, __ATOMIC_RELEASE); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  uint32_t& word_;
};

}  // namespace zoda::spin_guard

namespace zoda {
using spin_guard::SpinGuard;
}
