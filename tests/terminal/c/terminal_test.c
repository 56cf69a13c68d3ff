/* Allocation, hooks, terminal handles, the getter and the setter, from a C caller's side. */
#include <stdlib.h>
#include <string.h>

#include "check.h"

/* Drives the allocator, the process hooks and the terminal handle purely through C calls, checking
   both result codes and what was or was not written through output pointers. Tests seed outputs
   with junk or sentinel bytes first, so a missing write and an unwanted write both show up. The
   allocation tests go through a counting allocator whose counters the test reads directly, while
   the getter and setter tests take a fresh handle from new_terminal and must free it themselves.
   The setter test confirms each accepted change by reading it back through the getter. */
static dededoz_terminal new_terminal(uint16_t cols, uint16_t rows) {
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, cols, rows), DEDEDOZ_OK);
  return t;
}

void test_alloc(void) {
  counting_allocator state = {0};
  /* The table is built from the address of state, so the counters read below change as blocks come
     and go, and state has to stay in scope as long as the table is used. */
  dededoz_allocator a = counting_allocator_table(&state);

  /* Length 0 never reaches the allocator. */
  CHECK(dededoz_alloc(&a, 0) == NULL);
  CHECK_EQ(state.allocations, 0u);

  uint8_t* block = dededoz_alloc(&a, 100);
  CHECK(block != NULL);
  CHECK_EQ(state.live_blocks, 1u);
  /* A null pointer with a length and a real pointer with length 0 both release nothing, so the
     block is still live afterwards. Only the call that pairs the block with its original length of
     100 brings the count to 0. */
  dededoz_free(&a, NULL, 100);
  dededoz_free(&a, block, 0);
  CHECK_EQ(state.live_blocks, 1u);
  dededoz_free(&a, block, 100);
  CHECK_EQ(state.live_blocks, 0u);

  /* A null allocator is the C heap. */
  uint8_t* heap = dededoz_alloc(NULL, 33);
  CHECK(heap != NULL);
  /* Writing all 33 bytes shows the heap block is usable over its whole length, not merely
     non-null. */
  memset(heap, 1, 33);
  dededoz_free(NULL, heap, 33);

  /* fail_at is a 1-based position in the sequence of allocations. With one allocation counted so
     far it becomes 2, so the very next request is the one refused, and dededoz_alloc must pass
     that on as NULL. */
  state.fail_at = state.allocations + 1;
  CHECK(dededoz_alloc(&a, 8) == NULL);
}

/* State filled by record_log. It has static storage, so the address of log_calls can stay
   registered as user data after test_sys returns. */
static int log_calls;
static size_t log_lens[4];
static uint32_t log_level;
static char log_scope[32];

/* Matches the log hook's signature and copies what it needs into the statics, keeping none of the
   pointers it is given. */
static void record_log(void* user, uint32_t level, const uint8_t* scope, size_t scope_len, const uint8_t* msg,
                       size_t len) {
  (void)user, (void)msg;
  /* Only the first four lengths are kept, at indexes 0 to 3. A fifth call is still counted but
     stores no length, which keeps the write inside log_lens. */
  if (log_calls < 4) log_lens[log_calls] = len;
  ++log_calls;
  log_level = level;
  /* The scope comes with a length, so the terminator is added here. The strict comparison leaves
     room for it: 31 bytes fit with the zero at index 31, while a scope of 32 bytes or more is
     skipped and the earlier text stays. */
  if (scope_len < sizeof(log_scope)) {
    memcpy(log_scope, scope, scope_len);
    log_scope[scope_len] = 0;
  }
}

void test_sys(void) {
  /* 4 and -1 lie just outside the accepted options on either side. The casts are needed to pass
     numbers that have no enumerator. */
  CHECK_EQ(dededoz_sys_set((dededoz_sys_option)4, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_sys_set((dededoz_sys_option)-1, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_USER_DATA, &log_calls), DEDEDOZ_OK);
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, FN(record_log)), DEDEDOZ_OK);
  /* Null is a valid hook value and removes the hook. Options are set without any handle, so
     leaving record_log installed would let it run during later tests. */
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, NULL), DEDEDOZ_OK);
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, NULL), DEDEDOZ_OK);
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_RANDOM_SECURE, NULL), DEDEDOZ_OK);
}

void test_terminal_lifecycle(void) {
  /* The variable's own address serves as a non-null junk handle that is never dereferenced.
     Without it, the NULL check below could pass even if a failed creation left the output alone. */
  dededoz_terminal t = (dededoz_terminal)&t;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 0, 24), DEDEDOZ_INVALID_VALUE);
  CHECK(t == NULL);
  /* The previous call reset t to NULL, so it needs junk again before the next failure is checked. */
  t = (dededoz_terminal)&t;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 0), DEDEDOZ_INVALID_VALUE);
  CHECK(t == NULL);
  CHECK_EQ(dededoz_terminal_new(NULL, NULL, 80, 24), DEDEDOZ_INVALID_VALUE);
  dededoz_terminal_free(NULL);

  /* Every allocation that fails makes creation fail cleanly; the first run that sees no
   * failure succeeds, and freeing returns every block. */
  counting_allocator state = {0};
  dededoz_allocator a = counting_allocator_table(&state);
  /* Walks the failure point forward one allocation at a time. If creation made 5 allocations, n =
     1 to 5 would each end in out of memory, and n = 6 would meet no failure, succeed and leave the
     loop. */
  for (size_t n = 1; n < 64; ++n) {
    /* Counters from the previous round must be cleared before fail_at is set, or allocations would
       carry on from the old count and the wrong request would fail. The table stays valid because
       state keeps its address. */
    memset(&state, 0, sizeof(state));
    state.fail_at = n;
    t = (dededoz_terminal)&t;
    dededoz_result r = dededoz_terminal_new(&a, &t, 80, 24);
    if (!state.failed) {
      CHECK_EQ(r, DEDEDOZ_OK);
      CHECK(t != NULL);
      dededoz_terminal_free(t);
      CHECK_EQ(state.live_blocks, 0u);
      /* If creation bypassed the supplied allocator, n = 1 would already succeed, so this proves
         that at least one allocation went through it. */
      CHECK(n > 1);
      break;
    }
    CHECK_EQ(r, DEDEDOZ_OUT_OF_MEMORY);
    CHECK(t == NULL);
    /* Blocks obtained before the refused one must have been given back, since the caller receives
       no handle with which to free them. */
    CHECK_EQ(state.live_blocks, 0u);
    CHECK_EQ(state.live_bytes, 0u);
  }
}

/* The width each key writes. */
static size_t value_width(int key) {
  /* test_terminal_queries uses these widths to decide where untouched bytes begin. A key missing
     from the list counts as 8 bytes, which suits the 64-bit counts; a new key of another size
     needs its own case, or the check starts at the wrong offset. */
  switch (key) {
    case DEDEDOZ_TERMINAL_DATA_COLUMNS: case DEDEDOZ_TERMINAL_DATA_ROWS: case DEDEDOZ_TERMINAL_DATA_CURSOR_X:
    case DEDEDOZ_TERMINAL_DATA_CURSOR_Y: return 2;
    case DEDEDOZ_TERMINAL_DATA_CURSOR_PENDING_WRAP: case DEDEDOZ_TERMINAL_DATA_CURSOR_VISIBLE:
    case DEDEDOZ_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS: case DEDEDOZ_TERMINAL_DATA_MOUSE_TRACKING:
    case DEDEDOZ_TERMINAL_DATA_KITTY_MEDIUM_FILE: case DEDEDOZ_TERMINAL_DATA_KITTY_MEDIUM_SHARED:
    case DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM: case DEDEDOZ_TERMINAL_DATA_HAD_ERROR:
    case DEDEDOZ_TERMINAL_DATA_PARSER_IDLE: case DEDEDOZ_TERMINAL_DATA_CURSOR_AT_PROMPT: return 1;
    case DEDEDOZ_TERMINAL_DATA_ACTIVE_SCREEN: case DEDEDOZ_TERMINAL_DATA_WIDTH_PX:
    case DEDEDOZ_TERMINAL_DATA_HEIGHT_PX: case DEDEDOZ_TERMINAL_DATA_MOUSE_SHAPE: return 4;
    case DEDEDOZ_TERMINAL_DATA_SCROLLBAR: return sizeof(dededoz_terminal_scrollbar);
    case DEDEDOZ_TERMINAL_DATA_CURSOR_STYLE: return sizeof(dededoz_style);
    case DEDEDOZ_TERMINAL_DATA_TITLE: case DEDEDOZ_TERMINAL_DATA_PWD: case DEDEDOZ_TERMINAL_DATA_KITTY_TEMP_DIR:
      /* Strings are returned as a pointer and length record, so the width does not depend on how
         long the text is. */
      return sizeof(dededoz_string);
    case DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND: case DEDEDOZ_TERMINAL_DATA_COLOR_BACKGROUND:
    case DEDEDOZ_TERMINAL_DATA_COLOR_CURSOR: case DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT:
    case DEDEDOZ_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT: case DEDEDOZ_TERMINAL_DATA_COLOR_CURSOR_DEFAULT: return 3;
    /* 256 palette entries of 3 bytes each make 768. */
    case DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE: case DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE_DEFAULT: return 768;
    case DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE: return sizeof(void*);
    case DEDEDOZ_TERMINAL_DATA_SELECTION: return sizeof(dededoz_selection);
    case DEDEDOZ_TERMINAL_DATA_MODE: return sizeof(dededoz_mode_value);
    case DEDEDOZ_TERMINAL_DATA_MEMORY: return sizeof(dededoz_terminal_memory);
    default: return 8;
  }
}

void test_terminal_queries(void) {
  /* Has to be larger than the widest value so that a tail remains to check: after a 768-byte
     palette, 256 sentinel bytes are left. */
  uint8_t buf[1024];

  /* A null value pointer is refused for every key, before anything else is looked at. */
  for (int key = -1; key <= 50; ++key) {
    CHECK_EQ(dededoz_terminal_get(NULL, (dededoz_terminal_data)key, NULL), DEDEDOZ_INVALID_VALUE);
    memset(buf, SENTINEL_BYTE, sizeof(buf));
    CHECK_EQ(dededoz_terminal_get(NULL, (dededoz_terminal_data)key, buf), DEDEDOZ_INVALID_VALUE);
    CHECK(check_untouched(buf, sizeof(buf)));
  }

  dededoz_terminal t = new_terminal(80, 24);
  for (int key = -1; key <= 50; ++key) {
    CHECK_EQ(dededoz_terminal_get(t, (dededoz_terminal_data)key, NULL), DEDEDOZ_INVALID_VALUE);
    memset(buf, SENTINEL_BYTE, sizeof(buf));
    /* The mode and memory keys also read their request from the buffer, which holds only sentinel
       bytes here. They are therefore left out of the width check and tested below with real
       requests. */
    dededoz_result r = dededoz_terminal_get(t, (dededoz_terminal_data)key, buf);
    /* Valid keys run from 1 to 42, so the loop also covers -1, 0 and 43 to 50 as unknown ones. */
    if (key < 1 || key > 42) {
      CHECK_EQ(r, DEDEDOZ_INVALID_VALUE);
      CHECK(check_untouched(buf, sizeof(buf)));
    } else if (r != DEDEDOZ_OK) {
      /* Absent values and refused requests write nothing. */
      CHECK(check_untouched(buf, sizeof(buf)));
    } else if (key != DEDEDOZ_TERMINAL_DATA_MODE && key != DEDEDOZ_TERMINAL_DATA_MEMORY) {
      /* A successful read writes its own width and not a byte more. */
      CHECK(check_untouched(buf + value_width(key), sizeof(buf) - value_width(key)));
    }
  }

  /* A new 80 x 24 terminal. */
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  bool flag = false;
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLUMNS, &u16) == DEDEDOZ_OK && u16 == 80);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_ROWS, &u16) == DEDEDOZ_OK && u16 == 24);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CURSOR_X, &u16) == DEDEDOZ_OK && u16 == 0);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CURSOR_Y, &u16) == DEDEDOZ_OK && u16 == 0);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_ACTIVE_SCREEN, &u32) == DEDEDOZ_OK && u32 == 0);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CURSOR_VISIBLE, &flag) == DEDEDOZ_OK && flag);
  /* Total rows include history. With nothing scrolled off yet, the total is the 24 screen rows and
     scrollback is 0. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_TOTAL_ROWS, &u64) == DEDEDOZ_OK && u64 == 24);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_SCROLLBACK_ROWS, &u64) == DEDEDOZ_OK && u64 == 0);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_WIDTH_PX, &u32) == DEDEDOZ_OK && u32 == 0);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_HEIGHT_PX, &u32) == DEDEDOZ_OK && u32 == 0);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MOUSE_SHAPE, &u32) == DEDEDOZ_OK && u32 == 8);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM, &flag) == DEDEDOZ_OK && flag);

  dededoz_string s;
  /* An empty title is a success with length 0 and a non-null pointer, not a missing value. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_TITLE, &s) == DEDEDOZ_OK && s.len == 0 && s.ptr != NULL);

  dededoz_rgb rgb;
  /* An unset colour answers "no value", which callers can tell apart from a bad key or argument.
     Nothing is written then, so rgb must not be read. */
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND, &rgb), DEDEDOZ_NO_VALUE);
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT, &rgb), DEDEDOZ_NO_VALUE);
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_LINES, &u64), DEDEDOZ_NO_VALUE);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_BYTES, &u64) == DEDEDOZ_OK && u64 == 10000000);

  dededoz_selection sel;
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_SELECTION, &sel), DEDEDOZ_NO_VALUE);

  dededoz_terminal_scrollbar bar;
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  /* The visible length equals the total, so there is nowhere to scroll and the offset is 0. */
  CHECK(bar.total == 24 && bar.offset == 0 && bar.len == 24);

  dededoz_style style;
  /* The sentinel fill means the zero fields and the zero padding checked below must have been
     written by the call. The size field is also filled in by the library, not by the caller. */
  memset(&style, SENTINEL_BYTE, sizeof(style));
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CURSOR_STYLE, &style), DEDEDOZ_OK);
  CHECK_EQ(style.size, sizeof(dededoz_style));
  CHECK(style.fg_color.tag == 0 && style.fg_color.value._padding == 0 && !style.bold && style.underline == 0);

  /* Modes: known ones answer their value, unknown ones are refused and left as they were. */
  dededoz_mode_value mv = {2004, true};
  /* The record is both request and answer: mode selects what to read and value is overwritten.
     Starting from true shows that false was really stored. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv) == DEDEDOZ_OK && !mv.value && mv.mode == 2004);
  mv.mode = 25;
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv) == DEDEDOZ_OK && mv.value);
  mv.mode = 1234;
  mv.value = true;
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv), DEDEDOZ_INVALID_VALUE);
  CHECK(mv.mode == 1234 && mv.value);
  /* The top bit, 0x8000, marks an ANSI mode and the low bits hold its number, so 0x8004 is ANSI
     mode 4. Without the bit, the number means a DEC private mode. */
  mv.mode = 0x8004; /* ANSI insert mode */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv) == DEDEDOZ_OK && !mv.value);

  /* Memory: the caller's size decides; nothing beyond the known fields is written. */
  struct {
    /* The tail makes the record longer than the library's own, like a caller whose structure has
       extra fields at the end. */
    dededoz_terminal_memory m;
    uint8_t tail[16];
  } mem;
  memset(&mem, SENTINEL_BYTE, sizeof(mem));
  mem.m.size = 111;
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MEMORY, &mem), DEDEDOZ_INVALID_VALUE);
  /* The first 8 bytes hold the size the test itself wrote, so only the bytes after them can still
     be sentinels. */
  CHECK(check_untouched((uint8_t*)&mem + 8, sizeof(mem) - 8));
  /* A size larger than the known record is accepted and left unchanged, while the tail must stay
     untouched. */
  mem.m.size = sizeof(mem);
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MEMORY, &mem), DEDEDOZ_OK);
  CHECK_EQ(mem.m.size, sizeof(mem));
  CHECK_EQ(mem.m.valid, 1u);
  /* The byte total must cover at least 409600 bytes per page, so 2 pages would need 819200 or
     more. */
  CHECK(mem.m.primary_pages >= 1 && mem.m.primary_page_bytes >= mem.m.primary_pages * 409600u);
  CHECK(mem.m.alternate_pages == 0 && mem.m.alternate_page_bytes == 0 && mem.m.alternate_pool_bytes == 0);
  CHECK(check_untouched(mem.tail, sizeof(mem.tail)));

  dededoz_terminal_free(t);
}

void test_terminal_options(void) {
  uint8_t value[1024];
  memset(value, 0, sizeof(value));

  /* A null terminal and unknown options are refused. */
  for (int option = -1; option <= 50; ++option) {
    CHECK_EQ(dededoz_terminal_set(NULL, (dededoz_terminal_option)option, value), DEDEDOZ_INVALID_VALUE);
    CHECK_EQ(dededoz_terminal_set(NULL, (dededoz_terminal_option)option, NULL), DEDEDOZ_INVALID_VALUE);
  }
  dededoz_terminal t = new_terminal(80, 24);
  /* These run on a live terminal, so the refusal comes from the option number and not from a null
     handle. */
  CHECK_EQ(dededoz_terminal_set(t, (dededoz_terminal_option)48, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, (dededoz_terminal_option)-1, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, (dededoz_terminal_option)1000, value), DEDEDOZ_INVALID_VALUE);

  /* Colours: a default shows as default and as effective value; null unsets it again. */
  dededoz_rgb red = {200, 10, 20}, out;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_COLOR_FOREGROUND, &red), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND, &out) == DEDEDOZ_OK && out.r == 200);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT, &out) == DEDEDOZ_OK && out.b == 20);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_COLOR_FOREGROUND, NULL), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT, &out), DEDEDOZ_NO_VALUE);

  /* Palette: a new default shows in both palettes; null brings back the built-in one. */
  dededoz_rgb palette[256], builtin[256], read[256];
  /* The built-in palette has to be saved before it is replaced, as it is the reference for the
     final comparison. */
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE_DEFAULT, builtin), DEDEDOZ_OK);
  /* Each entry's red equals its index, so entry 7 must read back as 7, 1, 2 and a shifted copy
     would be noticed. */
  for (int i = 0; i < 256; ++i) palette[i] = (dededoz_rgb){(uint8_t)i, 1, 2};
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_COLOR_PALETTE, palette), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE, read) == DEDEDOZ_OK && read[7].r == 7 &&
        read[7].g == 1);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_COLOR_PALETTE, NULL), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE, read) == DEDEDOZ_OK &&
        memcmp(read, builtin, sizeof(read)) == 0);

  /* Titles set by option are read back, without the title-changed callback. */
  dededoz_string title = {(const uint8_t*)"vim", 3}, got;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TITLE, &title), DEDEDOZ_OK);
  /* The text is counted, not terminated, so the length is checked before three bytes are compared. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_TITLE, &got) == DEDEDOZ_OK && got.len == 3 &&
        memcmp(got.ptr, "vim", 3) == 0);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TITLE, NULL), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_TITLE, &got) == DEDEDOZ_OK && got.len == 0);

  /* Values out of range keep the previous setting. */
  uint32_t style = 4;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_STYLE, &style), DEDEDOZ_INVALID_VALUE);
  style = 0;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_STYLE, &style), DEDEDOZ_OK);
  /* 32 is the first value refused and 31 the highest accepted, which pins the upper limit from
     both sides. */
  uint8_t checksum = 32;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_CHECKSUM_EXTENSION, &checksum), DEDEDOZ_INVALID_VALUE);
  checksum = 31;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_CHECKSUM_EXTENSION, &checksum), DEDEDOZ_OK);

  /* Modes: option 33 refuses modes that need more than a flag; option 34 only flips the bit. */
  dededoz_mode_value mv = {1049, true};
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT, &mv), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MODE, &mv), DEDEDOZ_OK);
  /* Starting from 9 makes the 0 meaningful: the getter wrote it, and setting the flag for mode
     1049 did not switch to the alternate screen. */
  uint32_t screen = 9;
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_ACTIVE_SCREEN, &screen) == DEDEDOZ_OK && screen == 0);
  dededoz_mode_value check = {1049, false};
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &check) == DEDEDOZ_OK && check.value);
  mv.mode = 1234;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MODE, &mv), DEDEDOZ_INVALID_VALUE);
  /* Unlike colours, titles and limits, a mode has no "unset" meaning for null, because the record
     names which mode to change. */
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MODE, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT, NULL), DEDEDOZ_INVALID_VALUE);

  /* The kitty temporary directory: too long is out of memory, and the medium stays as it was. */
  uint8_t dir[1025];
  memset(dir, 'd', sizeof(dir));
  /* Both strings share one buffer and differ only in length, so 1024 is shown to be the longest
     directory accepted. */
  dededoz_string long_dir = {dir, 1025}, ok_dir = {dir, 1024};
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_KITTY_TEMP_DIR, &long_dir), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_TEMP_DIR, &got) == DEDEDOZ_OK && got.len == 0);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_KITTY_TEMP_DIR, &ok_dir), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_TEMP_DIR, &got) == DEDEDOZ_OK && got.len == 1024);
  bool on = true, flag = false;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_KITTY_MEDIUM_FILE, &on), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_MEDIUM_FILE, &flag) == DEDEDOZ_OK && flag);

  /* Scrollback limits: null means unlimited, which reads as no value. */
  uint64_t limit = 5000, got_limit = 0;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES, &limit), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_LINES, &got_limit) == DEDEDOZ_OK &&
        got_limit == 5000);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES, NULL), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_LINES, &got_limit), DEDEDOZ_NO_VALUE);
  /* A new terminal starts with a byte limit of 10000000, so null here removes a limit that was
     really in force. */
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES, NULL), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_BYTES, &got_limit), DEDEDOZ_NO_VALUE);

  /* The selection option refuses records that name no page. */
  dededoz_selection sel;
  memset(&sel, 0, sizeof(sel));
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &sel), DEDEDOZ_INVALID_VALUE);
  /* Null, in contrast to an empty record, is accepted even though no selection has been set. */
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, NULL), DEDEDOZ_OK);

  dededoz_terminal_free(t);
}
