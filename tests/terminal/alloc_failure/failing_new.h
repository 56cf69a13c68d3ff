#pragma once
// This executable replaces the global operator new (failing_new.cpp) so that a test can make
// the n-th allocation of its thread fail, once.
#include <cstdint>

namespace terminal_test_alloc {

// From now on, the allocation after `n` more fails (n = 0: the next one); -1 disarms.
void arm(int64_t n);
// Disarms; true when the failure was made since `arm`.
bool disarm();

// Runs `fn` with its n-th allocation failing; true when `fn` reached that allocation.
template <class F>
bool fail_within(int64_t n, F&& fn) {
  arm(n);
  fn();
  return disarm();
}

}  // namespace terminal_test_alloc
