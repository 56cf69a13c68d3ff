// A one-word spin lock, for state held a few instructions at a time (a task's awaiter slot, a
// one-shot channel). The compiler's atomic builtins keep <atomic> out of this header.
#pragma once

#include <cstdint>

namespace zoda::spin_guard {

class SpinGuard {
 public:
  explicit SpinGuard(uint32_t& word) : word_(word) {
    while (__atomic_exchange_n(&word_, 1u, __ATOMIC_ACQUIRE))
      while (__atomic_load_n(&word_, __ATOMIC_RELAXED)) {
      }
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
