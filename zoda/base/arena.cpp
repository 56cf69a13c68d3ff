#include "zoda/base/arena.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "support/log.h"
#include "zoda/base/error.h"

namespace zoda::arena {

void stale_arena_ref() { fatal("attempted to dereference an ArenaRef after its Arena was cleared"); }

void arena_downcast_mismatch(std::string_view held, std::string_view wanted) {
  fatal("cannot downcast an ArenaRef of " + std::string(held) + " to " + std::string(wanted));
}

std::byte* Chunk::allocate(size_t align, size_t size) {
  if (align == 0 || (align & (align - 1)) != 0) fatal("align_offset: align is not a power-of-two");
  uintptr_t at = reinterpret_cast<uintptr_t>(offset);
  uintptr_t aligned = (at + (align - 1)) & ~uintptr_t(align - 1);
  if (aligned < at) return nullptr;  // wrapped around the address space
  uintptr_t block_end = aligned + size;
  if (block_end < aligned || block_end > reinterpret_cast<uintptr_t>(end)) return nullptr;
  offset = start + (block_end - reinterpret_cast<uintptr_t>(start));
  return start + (aligned - reinterpret_cast<uintptr_t>(start));
}

namespace {
Chunk new_chunk(size_t size) {
  auto* start = new std::byte[size];
  return Chunk{start, start + size, start};
}
}  // namespace

Arena::Arena(size_t chunk_size) : generation_(make_rc<Generation>()), chunk_size_(chunk_size) {
  if (chunk_size == 0 || chunk_size > size_t{INT64_MAX})
    fatal("Arena chunk_size must be between 1 and 9223372036854775807 bytes, not " + std::to_string(chunk_size));
  chunks_.push_back(new_chunk(chunk_size_));
}

Arena::~Arena() {
  force_clear();
  for (Chunk& chunk : chunks_) delete[] chunk.start;
}

std::byte* Arena::allocate_block(size_t align, size_t size) {
  if (dropping_) fatal("cannot store a value in an Arena while it is clearing");
  if (std::byte* block = chunks_[current_chunk_].allocate(align, size)) return block;
  return allocate_next_chunk(align, size);
}

std::byte* Arena::allocate_next_chunk(size_t align, size_t size) {
  ++current_chunk_;
  if (current_chunk_ == chunks_.size()) {
    chunks_.push_back(new_chunk(chunk_size_));
    MIRVO_TRACE("zoda::arena", "increased element arena capacity to {}kb", chunks_.size() * chunk_size_ / 1024);
  }
  std::byte* block = chunks_[current_chunk_].allocate(align, size);
  if (!block)
    fatal("Arena chunk_size of " + std::to_string(chunk_size_) + " is too small to allocate " + std::to_string(size) +
          " bytes");
  return block;
}

void Arena::push_drop(void* value, void (*drop)(void*)) { elements_.push_back({value, drop}); }

void Arena::clear() {
  if (scope_depth_ > 0) {
    MIRVO_DEBUG("zoda::arena", "deferring arena clear; {} enclosing scope(s) still active", scope_depth_);
    return;
  }
  force_clear();
}

void Arena::force_clear() {
  ++generation_->current;  // every handle made before now is stale
  // The list is taken out before any drop routine runs: one that clears this arena again finds
  // it empty, so no value is destroyed twice.
  std::vector<Element> dropping;
  dropping.swap(elements_);
  // A drop routine that fails does not stop the others; the first failure continues afterwards.
  std::exception_ptr failure;
  bool was_dropping = std::exchange(dropping_, true);
  for (const Element& e : dropping) {
    try {
      e.drop(e.value);
    } catch (const FatalError&) {
      if (!failure) failure = std::current_exception();
    }
  }
  dropping_ = was_dropping;
  dropping.clear();
  if (elements_.empty()) elements_.swap(dropping);  // keeps the capacity for the next frame
  if (failure) std::rethrow_exception(failure);  // the chunks are rewound by the next clear
  for (size_t i = 0; i <= current_chunk_; ++i) chunks_[i].offset = chunks_[i].start;
  current_chunk_ = 0;
}

void Arena::end_scope() {
  if (scope_depth_ == 0) fatal("Arena::end_scope called without a matching begin_scope");
  --scope_depth_;
}

}  // namespace zoda::arena
