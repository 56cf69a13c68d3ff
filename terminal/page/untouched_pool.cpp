/*
 * Hands out the last returned item first and asks the allocator for a new one when none wait.
 * create and preheat grow the pointer list before they make an item, so destroy just stores a
 * pointer. made_ counts waiting and handed-out items alike, and the list is sized from it.
 */
#include "terminal/page/untouched_pool.h"

#include <cstring>
#include <utility>

#include "terminal/lib/panic.h"

namespace terminal {

UntouchedPool& UntouchedPool::operator=(UntouchedPool&& o) noexcept {
  if (this != &o) {
    deinit();
    alloc_ = o.alloc_;
    item_size_ = o.item_size_;
    align_log2_ = o.align_log2_;
    returned_ = std::exchange(o.returned_, nullptr);
    returned_len_ = std::exchange(o.returned_len_, 0);
    returned_cap_ = std::exchange(o.returned_cap_, 0);
    made_ = std::exchange(o.made_, 0);
  }
  return *this;
}

bool UntouchedPool::reserve_returned(size_t n) {
  if (n <= returned_cap_) return true;
  // Half as much again plus 16 keeps regrowth rare: with made_ at 10 this gives 11 + 5 + 16 = 32
  // slots.
  size_t cap = made_ + 1 + (made_ + 1) / 2 + 16;
  if (cap < n) cap = n;
  auto* grown = static_cast<void**>(alloc_.alloc(cap * sizeof(void*), 3));
  if (!grown) return false;
  if (returned_len_) std::memcpy(grown, returned_, returned_len_ * sizeof(void*));
  alloc_.free(returned_, returned_cap_ * sizeof(void*), 3);
  returned_ = grown;
  returned_cap_ = cap;
  return true;
}

void* UntouchedPool::create(bool* reused) {
  if (returned_len_ > 0) {
    if (reused) *reused = true;
    return returned_[--returned_len_];
  }
  if (reused) *reused = false;
  // Reserving first means a failed growth returns null with no item allocated that would lack a
  // slot.
  if (!reserve_returned(made_ + 1)) return nullptr;
  void* item = alloc_.alloc(item_size_, align_log2_);
  if (item) ++made_;
  return item;
}

void UntouchedPool::destroy(void* item) {
  if (returned_len_ >= returned_cap_) lib::panic("untouched pool: item returned twice");
  returned_[returned_len_++] = item;
}

void UntouchedPool::release(void* item) {
  alloc_.free(item, item_size_, align_log2_);
  --made_;
}

bool UntouchedPool::preheat(size_t n) {
  if (!reserve_returned(made_ + n)) return false;
  for (size_t i = 0; i < n; ++i) {
    void* item = alloc_.alloc(item_size_, align_log2_);
    // Items made before the failure stay counted and waiting, so create can still hand them out.
    if (!item) return false;
    ++made_;
    returned_[returned_len_++] = item;
  }
  return true;
}

void UntouchedPool::deinit() {
  for (size_t i = 0; i < returned_len_; ++i) alloc_.free(returned_[i], item_size_, align_log2_);
  // Items still handed out remain counted, so a later create reserves slots for them too.
  made_ -= returned_len_;
  if (returned_) alloc_.free(returned_, returned_cap_ * sizeof(void*), 3);
  returned_ = nullptr;
  returned_len_ = returned_cap_ = 0;
}

}  // namespace terminal
