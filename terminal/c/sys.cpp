/*
 * Connects the library to the services its host supplies: memory, log output, PNG decoding and
 * secure random bytes. The hooks sit in one process-wide set of atomic slots, which
 * dededoz_sys_set writes and which is read anew at each use, and an empty slot makes its service
 * report failure or stay silent. Allocators are translated in both directions: adapt puts a
 * caller's table behind the library's interface, and a second table lends the library's allocator
 * to the host's PNG decoder. Where the caller gives no allocator, the C heap serves instead.
 */
#include "terminal/c/sys.h"
#include "terminal/c/enum_value.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "terminal/lib/log.h"
#include "terminal/screen/kitty/decode.h"
#include "terminal/stream/stream_log.h"

namespace terminal::c::sys {
namespace {

// The hook slots. Each is one atomic word, so hooks may be swapped while other threads call
// into the library: a call sees either the old or the new hook, never a torn one.
struct SysSlots {
  // One pointer shared by the three hooks below, each of which receives it as its first argument.
  std::atomic<void*> user_data{nullptr};
  std::atomic<dededoz_sys_decode_png_fn> decode_png{nullptr};
  std::atomic<dededoz_sys_log_fn> log{nullptr};
  std::atomic<dededoz_sys_random_secure_fn> random_secure{nullptr};
};

// Built on first use, which C++ makes thread-safe, so the slots are ready even for a call made
// during static initialisation.
SysSlots& sys_slots() {
  static SysSlots slots;
  return slots;
}

// C heap ------------------------------------------------------------------------------------

constexpr size_t sys_heap_min_align = 8;

// The alignment is an exponent, masked to 63 so that the shift stays defined. Exponents 0 to 3 (1
// to 8 bytes) go to malloc, while 4 asks for 16 bytes and takes the posix_memalign path.
void* sys_heap_alloc(void*, size_t len, uint8_t alignment, uintptr_t) {
  const size_t align = size_t{1} << (alignment & 63);
  if (align <= sys_heap_min_align) return std::malloc(len);
  void* block = nullptr;
  if (posix_memalign(&block, align, len) != 0) return nullptr;
  return block;
}

// Never moves the block. Shrinking always succeeds, and growing succeeds only into room the heap
// already gave: 20 bytes in a block with 24 usable can grow to 24 but not to 25.
bool sys_heap_resize(void*, void* memory, size_t len, uint8_t, size_t new_len, uintptr_t) {
  return new_len <= len || malloc_usable_size(memory) >= new_len;
}

// Unlike resize, this may move the block, so the caller must go on with the returned pointer. On
// null the old block is still valid and still has to be freed.
void* sys_heap_remap(void*, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t) {
  if (new_len <= len || malloc_usable_size(memory) >= new_len) return memory;
  // realloc does not promise to keep an alignment above the ordinary one, so such blocks are
  // refused rather than moved.
  if ((size_t{1} << (alignment & 63)) > sys_heap_min_align) return nullptr;
  return std::realloc(memory, std::max(new_len, sys_heap_min_align));
}

// One free serves both allocation paths, because posix_memalign blocks are also released with
// free.
void sys_heap_free(void*, void* memory, size_t, uint8_t, uintptr_t) { std::free(memory); }

constexpr dededoz_allocator_vtable sys_heap_vtable{sys_heap_alloc, sys_heap_resize, sys_heap_remap, sys_heap_free};
constexpr dededoz_allocator sys_heap{nullptr, &sys_heap_vtable};

// The caller's table behind the library's allocator interface ------------------------------

const dededoz_allocator* sys_table(void* ctx) { return static_cast<const dededoz_allocator*>(ctx); }

// Two contexts are involved: ctx is the caller's table itself, and a->ctx is the pointer that the
// caller's functions expect. Only the table's address is kept, so the table must outlive each
// allocator made from it and the memory still to be freed through it.
void* sys_adapted_alloc(void* ctx, size_t len, uint8_t alignment, uintptr_t ret) {
  const dededoz_allocator* a = sys_table(ctx);
  return a->vtable->alloc(a->ctx, len, alignment & 63, ret);
}

bool sys_adapted_resize(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t ret) {
  const dededoz_allocator* a = sys_table(ctx);
  return a->vtable->resize(a->ctx, memory, len, alignment & 63, new_len, ret);
}

void* sys_adapted_remap(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t ret) {
  const dededoz_allocator* a = sys_table(ctx);
  return a->vtable->remap(a->ctx, memory, len, alignment & 63, new_len, ret);
}

void sys_adapted_free(void* ctx, void* memory, size_t len, uint8_t alignment, uintptr_t ret) {
  const dededoz_allocator* a = sys_table(ctx);
  a->vtable->free(a->ctx, memory, len, alignment & 63, ret);
}

constexpr lib::Allocator::VTable sys_adapted_vtable{sys_adapted_alloc, sys_adapted_resize, sys_adapted_remap,
                                                    sys_adapted_free};

// Library log output ------------------------------------------------------------------------

uint32_t sys_level(int level) {
  // The hook knows three levels; the library's debug messages go out as info.
  return static_cast<uint32_t>(std::min(level, static_cast<int>(DEDEDOZ_LOG_INFO)));
}

void sys_forward(uint32_t level, std::string_view scope, std::string_view message) {
  // Loaded once, so the pointer that was tested is the one that gets called even if the hook is
  // swapped meanwhile.
  dededoz_sys_log_fn hook = sys_slots().log.load(std::memory_order_acquire);
  if (!hook) return;
  LogEmitter emitter{hook, sys_slots().user_data.load(std::memory_order_acquire), level, scope};
  emitter.write(message);
  emitter.flush();
}

void sys_forward_lib(void*, lib::log::Level level, std::string_view scope, std::string_view message) {
  sys_forward(sys_level(static_cast<int>(level)), scope, message);
}

void sys_forward_stream(stream_log::Level level, std::string_view scope, std::string_view message) {
  sys_forward(sys_level(static_cast<int>(level)), scope, message);
}

// The library's own log calls format only while a hook listens, so the forwarders are
// installed only while the caller has a log hook.
void sys_install_log(dededoz_sys_log_fn hook) {
  // The slot changes before the forwarders do. When the hook is removed, a forwarder that is still
  // running finds the slot empty and returns.
  sys_slots().log.store(hook, std::memory_order_release);
  lib::log::set_hook(hook ? sys_forward_lib : nullptr, nullptr);
  stream_log::set_hook(hook ? sys_forward_stream : nullptr);
}

}  // namespace

// Copies into a fixed buffer and drains it only when it is full and more text is waiting. A text
// one byte longer than the buffer causes one hook call here and leaves one byte behind, so the
// writer has to finish with flush.
void LogEmitter::write(std::string_view text) {
  while (!text.empty()) {
    if (len == buffer_size) drain();
    const size_t n = std::min(text.size(), buffer_size - len);
    std::memcpy(buffer + len, text.data(), n);
    len += n;
    text.remove_prefix(n);
  }
}

// The hook gets pointers with lengths, not terminated strings. The buffer is reused right after
// the call, so a hook that wants to keep the text must copy it.
void LogEmitter::drain() {
  hook(user_data, level, reinterpret_cast<const uint8_t*>(scope.data()), scope.size(), buffer, len);
  len = 0;
}

void log(dededoz_log_level level, std::string_view scope, std::string_view message) {
  sys_forward(static_cast<uint32_t>(level), scope, message);
}

// There is no fallback source: without a hook the result is false and buf is left unfilled, so
// callers must check the result before using the bytes.
bool random_secure(uint8_t* buf, size_t len) {
  dededoz_sys_random_secure_fn hook = sys_slots().random_secure.load(std::memory_order_acquire);
  if (!hook) return false;
  return hook(sys_slots().user_data.load(std::memory_order_acquire), buf, len);
}

// On success the pixels belong to the caller, who releases them through free_image with the same
// image_alloc. Without a hook the result is unsupported and out is not touched.
PngResult decode_png(const dededoz_allocator* image_alloc, const uint8_t* png, size_t len, dededoz_sys_image& out) {
  dededoz_sys_decode_png_fn hook = sys_slots().decode_png.load(std::memory_order_acquire);
  if (!hook) return PngResult::unsupported;
  static const uint8_t sys_no_bytes = 0;
  out = dededoz_sys_image{};
  // Empty input is passed with the address of a real byte, so the hook does not get a null pointer
  // just because len is 0.
  const bool ok = hook(sys_slots().user_data.load(std::memory_order_acquire), image_alloc, len ? png : &sys_no_bytes,
                       len, &out);
  if (!ok || !out.data) {
    // A hook that reports failure frees its own buffer; one that claims success without
    // pixels must not leave us holding anything.
    out = dededoz_sys_image{};
    return PngResult::invalid;
  }
  return PngResult::ok;
}

// The record is cleared after the free, so a second call finds null data and does nothing.
void free_image(const dededoz_allocator* image_alloc, dededoz_sys_image& image) {
  dededoz_free(image_alloc, image.data, image.data_len);
  image = dededoz_sys_image{};
}

namespace {

// The library's allocator handed to the host's decoder as an allocator table: `ctx` points at
// the library's allocator.
const lib::Allocator& sys_lib(void* ctx) { return *static_cast<const lib::Allocator*>(ctx); }

// The mirror image of the adapted functions above: here the host calls in and the library's
// allocator does the work. The return address is dropped because the library's calls take none.
void* sys_lib_alloc(void* ctx, size_t len, uint8_t alignment, uintptr_t) {
  return sys_lib(ctx).alloc(len, alignment);
}
bool sys_lib_resize(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t) {
  return sys_lib(ctx).resize(memory, len, alignment, new_len);
}
void* sys_lib_remap(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t) {
  return sys_lib(ctx).remap(memory, len, alignment, new_len);
}
void sys_lib_free(void* ctx, void* memory, size_t len, uint8_t alignment, uintptr_t) {
  sys_lib(ctx).free(memory, len, alignment);
}

constexpr dededoz_allocator_vtable sys_lib_vtable{sys_lib_alloc, sys_lib_resize, sys_lib_remap, sys_lib_free};

// Kitty images are decoded through the host's hook.
bool sys_kitty_png(const lib::Allocator& alloc, std::span<const uint8_t> png, kitty::DecodedPng& out) {
  // This table lives on the stack and is valid only during the decode call. The pixels come from
  // alloc behind it, so they can still be freed through alloc after the table is gone.
  const dededoz_allocator table{const_cast<lib::Allocator*>(&alloc), &sys_lib_vtable};
  dededoz_sys_image image{};
  if (decode_png(&table, png.data(), png.size(), image) != PngResult::ok) return false;
  out = kitty::DecodedPng{image.data, image.data_len, image.width, image.height};
  return true;
}

}  // namespace

const dededoz_allocator* builtin_allocator() { return &sys_heap; }

// A null allocator selects the C heap. The const is cast away only to fit the context pointer, and
// sys_table puts it back before the table is read.
lib::Allocator adapt(const dededoz_allocator* allocator) {
  return lib::Allocator{const_cast<dededoz_allocator*>(allocator ? allocator : &sys_heap), &sys_adapted_vtable};
}

}  // namespace terminal::c::sys

extern "C" {

// A length of 0 gives null without asking the allocator, so null means failure only for a nonzero
// length. The exponent 0 asks for no alignment beyond one byte.
DEDEDOZ_API uint8_t* dededoz_alloc(const dededoz_allocator* allocator, size_t len) {
  if (len == 0) return nullptr;
  return static_cast<uint8_t*>(terminal::c::sys::adapt(allocator).alloc(len, 0));
}

// Needs the allocator and length used for the allocation, since both are passed on to the caller's
// table. Null or a length of 0 is ignored, matching what dededoz_alloc returns for 0.
DEDEDOZ_API void dededoz_free(const dededoz_allocator* allocator, uint8_t* ptr, size_t len) {
  if (!ptr || len == 0) return;
  terminal::c::sys::adapt(allocator).free(ptr, len, 0);
}

// The value is the function pointer or user pointer itself, not the address of one. Null removes
// the hook, and an unknown key changes nothing.
DEDEDOZ_API dededoz_result dededoz_sys_set(dededoz_sys_option key, const void* value) {
  auto& slots = terminal::c::sys::sys_slots();
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_SYS_OPT_USER_DATA:
      slots.user_data.store(const_cast<void*>(value), std::memory_order_release);
      return DEDEDOZ_OK;
    case DEDEDOZ_SYS_OPT_DECODE_PNG:
      // The slot is filled before the kitty decoder is installed, so that decoder finds the hook
      // from its first call. Passing null uninstalls both.
      slots.decode_png.store(reinterpret_cast<dededoz_sys_decode_png_fn>(const_cast<void*>(value)),
                             std::memory_order_release);
      (void)terminal::kitty::set_png_decoder(value ? terminal::c::sys::sys_kitty_png : nullptr);
      return DEDEDOZ_OK;
    case DEDEDOZ_SYS_OPT_LOG:
      terminal::c::sys::sys_install_log(reinterpret_cast<dededoz_sys_log_fn>(const_cast<void*>(value)));
      return DEDEDOZ_OK;
    case DEDEDOZ_SYS_OPT_RANDOM_SECURE:
      // Replaces only this slot. Later random_secure calls pick up the new hook, or return false
      // once it is null.
      slots.random_secure.store(reinterpret_cast<dededoz_sys_random_secure_fn>(const_cast<void*>(value)),
                                std::memory_order_release);
      return DEDEDOZ_OK;
  }
  return DEDEDOZ_INVALID_VALUE;
}

}  // extern "C"
