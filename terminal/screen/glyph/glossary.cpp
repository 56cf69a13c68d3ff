/*
 * Stores glyph outlines in two parallel vectors, searched from the front and appended at the back,
 * so index 0 is the oldest. Each change must touch both vectors alike.
 */
#include "terminal/screen/glyph/glossary.h"

#include <algorithm>
#include <new>
#include <utility>

namespace terminal::glyph {

// The sizes passed to the allocator are rebuilt from the counts, so these must match the allocated
// blocks. Clearing the fields makes a second call harmless.
void Outline::release() {
  if (ends_) alloc_.free(ends_, contours_ * sizeof(uint16_t), 1);
  if (points_) alloc_.free(points_, count_ * sizeof(Point), 2);
  ends_ = nullptr;
  points_ = nullptr;
  contours_ = count_ = 0;
}

void Outline::swap(Outline& o) noexcept {
  std::swap(alloc_, o.alloc_);
  std::swap(ends_, o.ends_);
  std::swap(contours_, o.contours_);
  std::swap(points_, o.points_);
  std::swap(count_, o.count_);
}

namespace {

// Room for one more, doubling; the table holds one over its bound for a moment.
template <class T>
void grow(std::vector<T>& v) {
  // Capacity is requested as 8, 16 and so on up to 1024, then 1025 instead of 2048.
  if (v.size() < v.capacity()) return;
  v.reserve(std::min(Glossary::max_entries + 1, std::max<size_t>(8, v.capacity() * 2)));
}

}  // namespace

size_t Glossary::index_of(uint32_t cp) const {
  return static_cast<size_t>(std::find(cps_.begin(), cps_.end(), cp) - cps_.begin());
}

// The pointer holds only until the glossary next changes, since entries move within the vector.
const Entry* Glossary::find(uint32_t cp) const {
  const size_t i = index_of(cp);
  return i < cps_.size() ? &entries_[i] : nullptr;
}

void Glossary::erase_at(size_t i) {
  cps_.erase(cps_.begin() + static_cast<ptrdiff_t>(i));
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
}

bool Glossary::insert(uint32_t cp, Entry&& entry) {
  if (const size_t i = index_of(cp); i < cps_.size()) {
    // Erasing leaves room at the end: the append below cannot fail.
    erase_at(i);
    cps_.push_back(cp);
    entries_.push_back(std::move(entry));
    return true;
  }
  // Both vectors get room before either is appended to, so a failed allocation cannot leave their
  // lengths different.
  try {
    grow(cps_);
    grow(entries_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  cps_.push_back(cp);
  entries_.push_back(std::move(entry));
  if (cps_.size() > max_entries) erase_at(0);
  return true;
}

void Glossary::remove(uint32_t cp) {
  if (const size_t i = index_of(cp); i < cps_.size()) erase_at(i);
}

void Glossary::clear_and_free() {
  // Swapping with an empty vector also gives up the capacity, which clear() would keep.
  std::vector<uint32_t>().swap(cps_);
  std::vector<Entry>().swap(entries_);
}

size_t Glossary::bytes() const {
  size_t total = cps_.capacity() * sizeof(uint32_t) + entries_.capacity() * sizeof(Entry);
  for (const Entry& e : entries_) total += e.outline.bytes();
  return total;
}

}  // namespace terminal::glyph
