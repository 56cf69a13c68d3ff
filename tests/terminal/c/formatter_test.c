/* Selection formatting from a C caller's side: the options record, argument checks, the out
 * values on every failure, allocation failures and freeing the result. */
#include <stddef.h>
#include <string.h>

#include "check.h"

_Static_assert(sizeof(dededoz_selection_format_options) == 24, "options size");
_Static_assert(offsetof(dededoz_selection_format_options, format) == 8, "format offset");
_Static_assert(offsetof(dededoz_selection_format_options, unwrap) == 12, "unwrap offset");
_Static_assert(offsetof(dededoz_selection_format_options, trim) == 13, "trim offset");
_Static_assert(offsetof(dededoz_selection_format_options, selection) == 16, "selection offset");

static dededoz_grid_ref format_ref(dededoz_terminal t, uint16_t x, uint32_t y) {
  dededoz_point p;
  memset(&p, 0, sizeof(p));
  p.tag = DEDEDOZ_POINT_TAG_ACTIVE;
  p.x = x;
  p.y = y;
  dededoz_grid_ref r;
  memset(&r, 0, sizeof(r));
  CHECK_EQ(dededoz_terminal_grid_ref(t, &p, &r), DEDEDOZ_OK);
  return r;
}

static dededoz_selection format_selection(dededoz_terminal t) {
  dededoz_selection s;
  memset(&s, 0, sizeof(s));
  s.size = sizeof(s);
  s.start = format_ref(t, 0, 0);
  s.end = format_ref(t, 9, 2);
  return s;
}

static dededoz_selection_format_options format_options(uint32_t format, const dededoz_selection* selection) {
  dededoz_selection_format_options o;
  memset(&o, 0, sizeof(o));
  o.size = sizeof(o);
  o.format = format;
  o.unwrap = true;
  o.trim = true;
  o.selection = selection;
  return o;
}

/* Calls the function with out values that hold garbage first. */
static uint8_t format_garbage;

static dededoz_result format_call(dededoz_terminal t, const dededoz_allocator* a,
                                  const dededoz_selection_format_options* o, uint8_t** ptr, uint64_t* len) {
  *ptr = &format_garbage;
  *len = 12345;
  return dededoz_terminal_selection_format_alloc(t, a, o, ptr, len);
}

static void test_format_arguments(dededoz_terminal t, dededoz_terminal other) {
  dededoz_selection sel = format_selection(t);
  dededoz_selection_format_options o = format_options(DEDEDOZ_FORMAT_PLAIN, &sel);
  uint8_t* ptr;
  uint64_t len;

  CHECK_EQ(format_call(NULL, NULL, &o, &ptr, &len), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL && len == 0);
  CHECK_EQ(format_call(t, NULL, NULL, &ptr, &len), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL && len == 0);
  CHECK_EQ(dededoz_terminal_selection_format_alloc(t, NULL, &o, NULL, &len), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(len, 0u);
  CHECK_EQ(dededoz_terminal_selection_format_alloc(t, NULL, &o, &ptr, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL);

  /* The record: at least 24 bytes, a known format; larger records are accepted. */
  o.size = 23;
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL && len == 0);
  o.size = 24;
  o.format = 3;
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL && len == 0);
  o.size = 64;
  o.format = DEDEDOZ_FORMAT_PLAIN;
  /* Only empty cells: nothing to write, no buffer. */
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_OK);
  CHECK(ptr == NULL && len == 0);

  /* Selection records: a missing end, another terminal's cells, a row past its page. */
  dededoz_selection bad = sel;
  bad.end.node = NULL;
  o.selection = &bad;
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL && len == 0);
  bad = sel;
  bad.start = format_ref(other, 0, 0);
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL && len == 0);
  bad = sel;
  bad.end.y = 40000;
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_INVALID_VALUE);
  CHECK(ptr == NULL && len == 0);

  /* No record and no current selection. */
  o.selection = NULL;
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_NO_VALUE);
  CHECK(ptr == NULL && len == 0);
  /* The current selection is used when no record is given. */
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &sel), DEDEDOZ_OK);
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_OK);
  CHECK(ptr == NULL && len == 0);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, NULL), DEDEDOZ_OK);
}

static void test_format_buffers(dededoz_terminal t) {
  dededoz_selection sel = format_selection(t);
  dededoz_selection_format_options o = format_options(DEDEDOZ_FORMAT_VT, &sel);
  uint8_t* ptr;
  uint64_t len;

  /* VT always carries the palette and the pen: a buffer of exactly its length. */
  counting_allocator state = {0};
  dededoz_allocator a = counting_allocator_table(&state);
  CHECK_EQ(format_call(t, &a, &o, &ptr, &len), DEDEDOZ_OK);
  CHECK(ptr != NULL && len > 256 * 20);
  CHECK_EQ(state.live_blocks, 1u);
  CHECK_EQ(state.live_bytes, len);
  CHECK(memcmp(ptr, "\x1b]4;0;rgb:", 10) == 0);
  CHECK(memcmp(ptr + len - 4, "\x1b[0m", 4) == 0);
  dededoz_free(&a, ptr, len);
  CHECK_EQ(state.live_blocks, 0u);

  /* Any allocation that fails, while growing or while shrinking to size, fails the call and
   * leaves nothing allocated. */
  size_t needed = state.allocations;
  for (size_t fail = 1; fail <= needed; ++fail) {
    counting_allocator failing = {0};
    failing.fail_at = fail;
    dededoz_allocator fa = counting_allocator_table(&failing);
    CHECK_EQ(format_call(t, &fa, &o, &ptr, &len), DEDEDOZ_OUT_OF_MEMORY);
    CHECK(ptr == NULL && len == 0);
    CHECK_EQ(failing.live_blocks, 0u);
  }

  /* HTML with the built-in allocator. */
  o.format = DEDEDOZ_FORMAT_HTML;
  CHECK_EQ(format_call(t, NULL, &o, &ptr, &len), DEDEDOZ_OK);
  CHECK(ptr != NULL && len > 0);
  CHECK(memcmp(ptr, "<style>:root{", 13) == 0);
  dededoz_free(NULL, ptr, len);
}

void test_formatter(void) {
  dededoz_terminal t = NULL, other = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 10, 3), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_new(NULL, &other, 10, 3), DEDEDOZ_OK);
  test_format_arguments(t, other);
  test_format_buffers(t);
  dededoz_terminal_free(other);
  dededoz_terminal_free(t);
}
