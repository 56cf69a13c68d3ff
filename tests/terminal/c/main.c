/* The C interface test program: compiled as C11 against the shared library and run once per
 * test group, so each group starts from a fresh process. */
#include <stdlib.h>
#include <string.h>

#include "check.h"

/* Both counters are shared by every group run in one process; main reads them once the last group
   has returned, and check_failures alone picks between exit status 0 and 1. */
int check_failures = 0;
int check_passes = 0;

/* An empty range counts as untouched, because the loop then compares nothing. */
bool check_untouched(const void* p, size_t len) {
  const uint8_t* b = (const uint8_t*)p;
  for (size_t i = 0; i < len; ++i) {
    if (b[i] != SENTINEL_BYTE) return false;
  }
  return true;
}

static void* counting_alloc(void* ctx, size_t len, uint8_t alignment, uintptr_t ret) {
  (void)ret;
  counting_allocator* s = (counting_allocator*)ctx;
  ++s->allocations;
  /* The counter has already been raised, so fail_at is 1-based and 0 turns refusal off. With
     fail_at 3 the third request gets NULL and the fourth is served again; the refused one counts
     in allocations but not in the live totals. */
  if (s->fail_at != 0 && s->allocations == s->fail_at) {
    s->failed = true;
    return NULL;
  }
  /* The alignment arrives as a power-of-two exponent: 4 means 16 bytes. An exponent of 0 gives 1,
     which posix_memalign rejects, hence the raise to pointer size. */
  size_t align = (size_t)1 << alignment;
  void* p = NULL;
  if (align < sizeof(void*)) align = sizeof(void*);
  /* A zero-length request still asks for one byte, as posix_memalign may return NULL for size 0;
     live_bytes grows by the requested 0. */
  if (posix_memalign(&p, align, len ? len : 1) != 0) return NULL;
  ++s->live_blocks;
  s->live_bytes += len;
  return p;
}

/* Declining every resize and remap leaves counting_alloc and counting_free as the only places
   where the totals change. */
static bool counting_resize(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t ret) {
  (void)ctx, (void)memory, (void)len, (void)alignment, (void)new_len, (void)ret;
  return false;
}

static void* counting_remap(void* ctx, void* memory, size_t len, uint8_t alignment, size_t new_len, uintptr_t ret) {
  (void)ctx, (void)memory, (void)len, (void)alignment, (void)new_len, (void)ret;
  return NULL;
}

static void counting_free(void* ctx, void* memory, size_t len, uint8_t alignment, uintptr_t ret) {
  (void)alignment, (void)ret;
  counting_allocator* s = (counting_allocator*)ctx;
  --s->live_blocks;
  /* The length comes from the caller, so live_bytes returns to zero only if blocks are freed with
     the lengths they were requested with. */
  s->live_bytes -= len;
  free(memory);
}

static const dededoz_allocator_vtable counting_vtable = {counting_alloc, counting_resize, counting_remap,
                                                         counting_free};

/* The table is returned by value but points at the caller's state, which must outlive every use of
   it. */
dededoz_allocator counting_allocator_table(counting_allocator* state) {
  dededoz_allocator a = {state, &counting_vtable};
  return a;
}

typedef struct {
  const char* name;
  void (*run)(void);
} test_group;

static const test_group groups[] = {
    {"records", test_records},
    {"alloc", test_alloc},
    {"sys", test_sys},
    {"terminal_lifecycle", test_terminal_lifecycle},
    {"terminal_queries", test_terminal_queries},
    {"terminal_options", test_terminal_options},
    {"grid_refs", test_grid_refs},
    {"selection", test_selection},
    {"terminal_write", test_terminal_write},
    {"terminal_resize", test_terminal_resize},
    {"effects", test_effects},
    {"handler_options", test_handler_options},
    {"key_encoder", test_key_encoder},
    {"mouse_encoder", test_mouse_encoder},
    {"formatter", test_formatter},
    {"render", test_render},
    {"selection_gesture", test_selection_gesture},
};

int main(int argc, char** argv) {
  int ran = 0;
  for (size_t i = 0; i < sizeof(groups) / sizeof(groups[0]); ++i) {
    if (argc > 1 && strcmp(argv[1], groups[i].name) != 0) continue;
    groups[i].run();
    ++ran;
  }
  /* A misspelt group name gets its own status, 2; otherwise zero failures would look like a pass. */
  if (ran == 0) {
    fprintf(stderr, "no test group named %s\n", argc > 1 ? argv[1] : "");
    return 2;
  }
  printf("%d passed, %d failed\n", check_passes, check_failures);
  return check_failures == 0 ? 0 : 1;
}
