/* A small harness for the C interface tests: checks count failures and report where they are,
 * and a test group is one function run by name from the command line. */
#ifndef DEDEDOZ_C_TEST_CHECK_H
#define DEDEDOZ_C_TEST_CHECK_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dededoz/dededoz.h"

extern int check_failures;
extern int check_passes;

#define CHECK(cond)                                                          \
  do {                                                                       \
    if (cond) {                                                              \
      ++check_passes;                                                        \
    } else {                                                                 \
      ++check_failures;                                                      \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                        \
  } while (0)

#define CHECK_EQ(a, b) CHECK((a) == (b))

/* Bytes that no call may touch: filled with one value and tested for it afterwards. */
#define SENTINEL_BYTE 0xA5
bool check_untouched(const void* p, size_t len);

/* A function pointer as the pointer-sized value the setters take. */
typedef void (*any_fn)(void);
static inline const void* fn_value(any_fn f) {
  union {
    any_fn f;
    const void* p;
  } u;
  u.f = f;
  return u.p;
}
#define FN(f) fn_value((any_fn)(f))

/* A point of a coordinate space, padding zeroed. */
static inline dededoz_point point(uint32_t tag, uint16_t x, uint32_t y) {
  dededoz_point p;
  memset(&p, 0, sizeof(p));
  p.tag = tag;
  p.x = x;
  p.y = y;
  return p;
}

/* Test groups. */
void test_records(void);
void test_alloc(void);
void test_sys(void);
void test_terminal_lifecycle(void);
void test_terminal_queries(void);
void test_terminal_options(void);
void test_grid_refs(void);
void test_selection(void);
void test_terminal_write(void);
void test_terminal_resize(void);
void test_effects(void);
void test_handler_options(void);
void test_key_encoder(void);
void test_mouse_encoder(void);
void test_formatter(void);
void test_render(void);
void test_selection_gesture(void);

/* An allocator table that counts blocks and can fail the n-th allocation. */
typedef struct {
  size_t allocations;  /* allocations asked for so far */
  size_t fail_at;      /* 1-based; 0 never fails */
  size_t live_blocks;
  size_t live_bytes;
  bool failed;         /* an allocation was refused */
} counting_allocator;

dededoz_allocator counting_allocator_table(counting_allocator* state);

#endif
