/* Feeding bytes, resizing, and what a program's sequences make the callbacks see, from a C
 * caller's side. A recorder is the user data of every callback: replies are joined into one
 * text and every other callback adds one line to an event log. */
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"

/* Shared state between a test and its callbacks. The tests compare replies and events with strcmp,
   so both buffers must stay zero-terminated; neither length counts the terminator. An all-zero
   recorder is a valid start: both logs are empty texts, and the callbacks with an ok flag decline
   to answer. */
typedef struct {
  char replies[8192];
  size_t replies_len;
  char events[2048];
  size_t events_len;
  /* What the answering callbacks give. */
  dededoz_string enquiry;
  dededoz_string version;
  /* Both the switch that fills the out parameter and the value the callback returns. While it is
     false the size beside it is ignored; scheme_ok and da_ok work the same way. */
  bool size_ok;
  dededoz_size_report size;
  bool scheme_ok;
  uint32_t scheme;
  bool da_ok;
  dededoz_device_attributes da;
} recorder;

/* Appends one formatted entry to the event log, with '|' between entries, so a test can check a
   whole run of callbacks and their order with one strcmp. Text past 255 characters is cut, and an
   entry that does not fit in the log is dropped whole. */
static void rec_event(recorder* r, const char* fmt, ...) {
  char line[256];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  if (n < 0) return;
  /* Measured from the buffer because vsnprintf returns the length the full text would have had,
     which is more than the buffer holds when the text was cut. */
  size_t len = strlen(line);
  /* The 2 covers the separator and the terminator. With "bell" in the log (4) and "reset" to add
     (5), the result "bell|reset" takes 10 characters and a zero byte, which is 4 + 5 + 2 = 11
     bytes. */
  if (r->events_len + len + 2 > sizeof(r->events)) return;
  if (r->events_len != 0) r->events[r->events_len++] = '|';
  /* Copies the terminator as well, but events_len stops in front of it, so the next entry's '|'
     overwrites it. */
  memcpy(r->events + r->events_len, line, len + 1);
  r->events_len += len;
}

/* Joins replies with no separator, so two answers to one input are compared as a single text, as
   in the "attributes declined" case. */
static void on_write_pty(dededoz_terminal t, void* user, const uint8_t* data, size_t len) {
  (void)t;
  recorder* r = (recorder*)user;
  /* With >= one byte stays free for the terminator, so at most 8191 bytes are kept. A reply that
     does not fit is left out completely, not cut. */
  if (r->replies_len + len >= sizeof(r->replies)) return;
  memcpy(r->replies + r->replies_len, data, len);
  r->replies_len += len;
  r->replies[r->replies_len] = 0;
}

static void on_bell(dededoz_terminal t, void* user) {
  (void)t;
  rec_event((recorder*)user, "bell");
}

/* Hands back the pointer and length held by the recorder, so the bytes behind them must still
   exist when input is written. The setups use string literals or a static buffer for that reason. */
static dededoz_string on_enquiry(dededoz_terminal t, void* user) {
  (void)t;
  return ((recorder*)user)->enquiry;
}

/* An untouched recorder returns a null pointer with length 0 here; the "xtversion empty" case
   expects the built-in name as the answer to that. */
static dededoz_string on_xtversion(dededoz_terminal t, void* user) {
  (void)t;
  return ((recorder*)user)->version;
}

/* Reads the terminal from inside its own callback, as an embedder does. */
static void on_title_changed(dededoz_terminal t, void* user) {
  dededoz_string title = {NULL, 0};
  uint16_t x = 0;
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_TITLE, &title), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CURSOR_X, &x), DEDEDOZ_OK);
  /* The precision bounds the print to the title's length, since the string carries a length and
     need not end in a zero byte. The cursor column shows when the callback ran: "title vim at 3"
     means the text before the sequence had already been printed. */
  rec_event((recorder*)user, "title %.*s at %u", (int)title.len, (const char*)title.ptr, x);
}

/* Leaves the out record alone when declining, so the return value is the only sign of whether it
   was filled. */
static bool on_window_size(dededoz_terminal t, void* user, dededoz_size_report* out) {
  (void)t;
  recorder* r = (recorder*)user;
  if (r->size_ok) *out = r->size;
  return r->size_ok;
}

static bool on_color_scheme(dededoz_terminal t, void* user, uint32_t* out) {
  (void)t;
  recorder* r = (recorder*)user;
  if (r->scheme_ok) *out = r->scheme;
  return r->scheme_ok;
}

static bool on_device_attributes(dededoz_terminal t, void* user, dededoz_device_attributes* out) {
  (void)t;
  recorder* r = (recorder*)user;
  /* The library hands over a zeroed record. */
  const uint8_t* bytes = (const uint8_t*)out;
  /* Has to run before the record is filled below, or it would test the recorder's own values. It
     goes through the bytes, so padding is covered too, and each byte counts as one check. */
  for (size_t i = 0; i < sizeof(*out); ++i) CHECK_EQ(bytes[i], 0);
  if (r->da_ok) *out = r->da;
  return r->da_ok;
}

static void on_render_hold(dededoz_terminal t, void* user, bool hold) {
  (void)t;
  rec_event((recorder*)user, "hold %d", hold ? 1 : 0);
}

static void on_progress(dededoz_terminal t, void* user, const dededoz_progress_report* report) {
  (void)t;
  /* The record carries its own size; a mismatch would mean that the library and this C caller
     disagree on its layout. */
  CHECK_EQ(report->size, sizeof(dededoz_progress_report));
  rec_event((recorder*)user, "progress %u %u", report->state, report->progress);
}

static void on_program_status(dededoz_terminal t, void* user, const dededoz_program_status* s) {
  (void)t;
  CHECK_EQ(s->size, sizeof(dededoz_program_status));
  /* A field without text must still have a non-null pointer: a full reset reports four strings of
     length 0, and this check runs for them too. */
  CHECK(s->id.ptr != NULL && s->app.ptr != NULL && s->title.ptr != NULL && s->message.ptr != NULL);
  /* Only the lengths of the four strings are logged, not their bytes, so the reset entry reads
     "status 5 0 255 0 0 0 0". */
  rec_event((recorder*)user, "status %u %u %u %zu %zu %zu %zu", s->state, s->kind, s->progress, s->id.len, s->app.len,
            s->title.len, s->message.len);
}

static void on_reset(dededoz_terminal t, void* user) {
  (void)t;
  rec_event((recorder*)user, "reset");
}

/* Rows are logged before columns, as in the sequence itself. A parameter left out arrives as 0:
   ESC [8;;100t gives "resize 0 0 100". */
static void on_resize_window(dededoz_terminal t, void* user, const dededoz_resize_window* w) {
  (void)t;
  rec_event((recorder*)user, "resize %u %u %u", w->kind, w->rows, w->columns);
}

/* Calls back into the terminal that is in the middle of handling input. The user data goes unused
   and nothing is logged. The resize call takes columns first, the reverse of the order in the
   sequence. */
static void on_resize_window_resizing(dededoz_terminal t, void* user, const dededoz_resize_window* w) {
  (void)user;
  CHECK_EQ(dededoz_terminal_resize(t, w->columns, w->rows, 8, 16), DEDEDOZ_OK);
}

static void on_unknown(dededoz_terminal t, void* user, const dededoz_unknown_sequence* s) {
  (void)t;
  rec_event((recorder*)user, "unknown %u %d %.*s %u", s->kind, s->value.osc.truncated ? 1 : 0,
            (int)s->value.osc.data.len, (const char*)s->value.osc.data.ptr, s->value.osc.bel_terminated);
}

/* Does nothing when called. Its being installed is what matters, since that alone changes the
   answer to the query for mode 5522. */
static void on_clipboard_read(dededoz_terminal t, void* user, const dededoz_clipboard_read* request) {
  (void)t, (void)user, (void)request;
}

/* The length comes from strlen, so this cannot send a NUL byte; tests that need one call the write
   function directly with a length. */
static void write_str(dededoz_terminal t, const char* s) { dededoz_terminal_vt_write(t, (const uint8_t*)s, strlen(s)); }

/* Borrows the text without copying it and leaves the terminator out of the length, so the source
   must outlive the result. */
static dededoz_string str_of(const char* s) {
  dededoz_string out = {(const uint8_t*)s, strlen(s)};
  return out;
}

/* A terminal with every callback of this file installed and `r` as user data. */
static dededoz_terminal recorded_terminal(recorder* r, uint16_t cols, uint16_t rows) {
  /* Clears the recorder before a callback can see it, and wipes any answers set earlier, so a test
     must fill those in after this call. The terminal keeps using the recorder as user data, so it
     must stay in place until the caller frees the terminal. */
  memset(r, 0, sizeof(*r));
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, cols, rows), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_USER_DATA, r), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_WRITE_PTY, FN(on_write_pty)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_BELL, FN(on_bell)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_ENQUIRY, FN(on_enquiry)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_XTVERSION, FN(on_xtversion)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TITLE_CHANGED, FN(on_title_changed)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_WINDOW_SIZE, FN(on_window_size)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_COLOR_SCHEME, FN(on_color_scheme)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_DEVICE_ATTRIBUTES, FN(on_device_attributes)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_RENDER_HOLD, FN(on_render_hold)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_PROGRESS_REPORT, FN(on_progress)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_PROGRAM_STATUS, FN(on_program_status)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_RESET, FN(on_reset)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_RESIZE_WINDOW, FN(on_resize_window)), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE, FN(on_unknown)), DEDEDOZ_OK);
  return t;
}

/* The cell at a point of the given space, as its 64-bit record; 0 when there is none. */
static uint64_t cell_at(dededoz_terminal t, uint32_t tag, uint16_t x, uint32_t y) {
  const dededoz_point p = point(tag, x, y);
  dededoz_grid_ref ref;
  uint64_t raw = 0;
  /* Failed lookups return 0 without a CHECK, so asking for a cell that is not there counts as no
     failure here; the caller's comparison decides. */
  if (dededoz_terminal_grid_ref(t, &p, &ref) != DEDEDOZ_OK) return 0;
  if (dededoz_grid_ref_cell(&ref, &raw) != DEDEDOZ_OK) return 0;
  return raw;
}

/* Takes a position in the active area, with row 0 at its top. A cell without a character reads as
   0, which is how the tests recognise erased or unwritten cells. */
static uint32_t codepoint_at(dededoz_terminal t, uint16_t x, uint32_t y) {
  uint32_t cp = 0;
  CHECK_EQ(dededoz_cell_get(cell_at(t, DEDEDOZ_POINT_TAG_ACTIVE, x, y), DEDEDOZ_CELL_DATA_CODEPOINT, &cp), DEDEDOZ_OK);
  return cp;
}

/* Idle means that no partial character or escape sequence is waiting for more bytes. The tests use
   it between writes to see where input was cut. */
static bool parser_idle(dededoz_terminal t) {
  bool idle = false;
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_PARSER_IDLE, &idle), DEDEDOZ_OK);
  return idle;
}

static uint16_t cursor_x(dededoz_terminal t) {
  uint16_t x = 0;
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CURSOR_X, &x), DEDEDOZ_OK);
  return x;
}

/* Two terminals hold the same screen: every cell of every row, and the cursor. */
static bool same_screen(dededoz_terminal a, dededoz_terminal b, uint16_t cols) {
  uint64_t rows_a = 0, rows_b = 0;
  CHECK_EQ(dededoz_terminal_get(a, DEDEDOZ_TERMINAL_DATA_TOTAL_ROWS, &rows_a), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_get(b, DEDEDOZ_TERMINAL_DATA_TOTAL_ROWS, &rows_b), DEDEDOZ_OK);
  /* The loop below is bounded by the first terminal's row count alone, so without this test extra
     rows in the second one would go unnoticed. */
  if (rows_a != rows_b) return false;
  for (uint32_t y = 0; y < rows_a; ++y) {
    for (uint16_t x = 0; x < cols; ++x) {
      /* Compares the whole 64-bit records, so whatever else a record holds besides the codepoint
         must match as well. */
      if (cell_at(a, DEDEDOZ_POINT_TAG_SCREEN, x, y) != cell_at(b, DEDEDOZ_POINT_TAG_SCREEN, x, y)) return false;
    }
  }
  uint16_t ya = 0, yb = 0;
  CHECK_EQ(dededoz_terminal_get(a, DEDEDOZ_TERMINAL_DATA_CURSOR_Y, &ya), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_get(b, DEDEDOZ_TERMINAL_DATA_CURSOR_Y, &yb), DEDEDOZ_OK);
  return ya == yb && cursor_x(a) == cursor_x(b);
}

/* Counts the messages of the stream scope, including those that were not stored. The log callback
   is set for the library and not for one terminal, so this lives outside the recorder. */
static int stream_log_count;
static char stream_log_text[4][128];

static void record_stream_log(void* user, uint32_t level, const uint8_t* scope, size_t scope_len, const uint8_t* msg,
                       size_t len) {
  (void)user, (void)level;
  /* The length is tested first, so memcmp never reads past a shorter scope name. Messages from
     other scopes are ignored and do not disturb the count. */
  if (scope_len != 6 || memcmp(scope, "stream", 6) != 0) return;
  /* Only the first four messages are stored, and only if they leave room for the terminator. The
     count goes up regardless, so an unexpected extra message still fails the test. */
  if (stream_log_count < 4 && len < sizeof(stream_log_text[0])) {
    memcpy(stream_log_text[stream_log_count], msg, len);
    stream_log_text[stream_log_count][len] = 0;
  }
  ++stream_log_count;
}

/* The first part uses one terminal throughout, so its steps depend on each other: the expected
   cursor columns and the event log include what earlier writes left behind. Later parts create
   terminals of their own. */
void test_terminal_write(void) {
  recorder r;
  dededoz_terminal t = recorded_terminal(&r, 80, 24);

  /* Null arguments are ignored. */
  dededoz_terminal_vt_write(NULL, (const uint8_t*)"a", 1);
  /* A null pointer with a non-zero length must be ignored too, without a read; the cursor staying
     in column 0 shows that nothing was printed. */
  dededoz_terminal_vt_write(t, NULL, 5);
  dededoz_terminal_vt_write(t, NULL, 0);
  CHECK_EQ(cursor_x(t), 0);

  /* A three-byte character cut over three writes prints once; the parser is busy meanwhile. */
  CHECK(parser_idle(t));
  dededoz_terminal_vt_write(t, (const uint8_t*)"\xE2", 1);
  CHECK(!parser_idle(t));
  dededoz_terminal_vt_write(t, (const uint8_t*)"\x82", 1);
  CHECK(!parser_idle(t));
  dededoz_terminal_vt_write(t, (const uint8_t*)"\xAC", 1);
  CHECK(parser_idle(t));
  /* The three bytes carry the bits of 2, 2 and 0x2C: 0x2000 + 0x80 + 0x2C = 0x20AC. */
  CHECK_EQ(codepoint_at(t, 0, 0), 0x20ACu);
  CHECK_EQ(cursor_x(t), 1);

  /* An escape sequence cut after its ESC acts once and prints nothing. */
  write_str(t, "abc\x1b");
  CHECK(!parser_idle(t));
  /* Erases the display without moving the cursor, which stays in column 4 after the earlier
     character and "abc". */
  write_str(t, "[2J");
  CHECK(parser_idle(t));
  CHECK_EQ(codepoint_at(t, 0, 0), 0u);
  CHECK_EQ(codepoint_at(t, 3, 0), 0u);
  /* Column 4 is where a '[' would have landed if the split had made the parser treat the rest as
     text. */
  CHECK_EQ(codepoint_at(t, 4, 0), 0u);
  CHECK_EQ(cursor_x(t), 4);

  /* An invalid byte is one replacement character; the text after it is unchanged. */
  write_str(t, "\r\n\nx\xFFy");
  /* The carriage return and two line feeds lead to column 0 of row 2. The three characters leave
     the cursor in column 3, which the title event below relies on. */
  CHECK_EQ(codepoint_at(t, 0, 2), (uint32_t)'x');
  CHECK_EQ(codepoint_at(t, 1, 2), 0xFFFDu);
  CHECK_EQ(codepoint_at(t, 2, 2), (uint32_t)'y');
  CHECK_EQ(codepoint_at(t, 3, 2), 0u);

  /* A title from the program reads back as its bytes, and the getter works inside the
   * title callback. */
  write_str(t, "\x1b]2;vim\x07");
  dededoz_string title;
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_TITLE, &title) == DEDEDOZ_OK && title.len == 3 &&
        memcmp(title.ptr, "vim", 3) == 0);
  /* An exact match on the whole log, so it also shows that none of the earlier writes caused an
     event. */
  CHECK(strcmp(r.events, "title vim at 3") == 0);

  /* Modes and the handler's state read back. */
  dededoz_mode_value mv = {2004, true};
  /* The value starts as true, so this passes only if the getter really writes false; the error
     flag below starts as true for the same reason. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv) == DEDEDOZ_OK && !mv.value);
  write_str(t, "\x1b[?2004h");
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv) == DEDEDOZ_OK && mv.value);
  bool failed = true;
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_HAD_ERROR, &failed) == DEDEDOZ_OK && !failed);
  /* A two-byte character's first byte leaves the decoder busy. */
  dededoz_terminal_vt_write(t, (const uint8_t*)"\xC3", 1);
  CHECK(!parser_idle(t));
  dededoz_terminal_vt_write(t, (const uint8_t*)"\xA9", 1);
  CHECK(parser_idle(t));
  dededoz_terminal_free(t);

  /* Input longer than one piece acts as if it came in pieces of 4,096 bytes, whatever the
   * cuts: characters and sequences straddle the piece boundaries. */
  static uint8_t input[10000];
  size_t n = 0;
  /* The margin of 16 is larger than the longest part, which has 7 bytes, so the copy cannot
     overrun. The loop ends with n between 9984 and 9990: two full pieces of 4,096 and a shorter
     third. */
  while (n + 16 < sizeof(input)) {
    static const char* parts[] = {"ab", "\xC3\xA9", "\xE2\x82\xAC", "\x1b[1;31m", "\x1b[0m", "\r\n", "x\x1b]2;t\x07",
                                  "\xF0\x9F\x98\x80", "\x1b[2C", "\xFF"};
    /* Picks parts in a fixed but irregular order, the same in every run: n = 0 gives part 0, n = 2
       gives 14 % 10 = 4 and n = 6 gives 42 % 10 = 2. No part contains a zero byte, so strlen sees
       all of it. */
    const char* part = parts[(n * 7 + n / 13) % 10];
    memcpy(input + n, part, strlen(part));
    n += strlen(part);
  }
  dededoz_terminal whole = NULL, pieces = NULL, crumbs = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &whole, 40, 10), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_new(NULL, &pieces, 40, 10), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_new(NULL, &crumbs, 40, 10), DEDEDOZ_OK);
  dededoz_terminal_vt_write(whole, input, n);
  for (size_t at = 0; at < n; at += 4096) dededoz_terminal_vt_write(pieces, input + at, n - at < 4096 ? n - at : 4096);
  /* Cuts of 7 bytes fall inside many characters and sequences, far more often than the two cuts at
     4,096 do. The last write takes only what is left. */
  for (size_t at = 0; at < n; at += 7) dededoz_terminal_vt_write(crumbs, input + at, n - at < 7 ? n - at : 7);
  CHECK(same_screen(whole, pieces, 40));
  CHECK(same_screen(whole, crumbs, 40));
  dededoz_terminal_free(whole);
  dededoz_terminal_free(pieces);
  dededoz_terminal_free(crumbs);

  /* Unexpected controls are reported once per process: each C0 code on its own, the C1
   * controls as one. */
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, FN(record_stream_log)), DEDEDOZ_OK);
  /* Two terminals are needed to show that "once" holds across the process and not per terminal. */
  dededoz_terminal a = NULL, b = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &a, 10, 3), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_new(NULL, &b, 10, 3), DEDEDOZ_OK);
  write_str(a, "\x03x\x03\xC2\x85");
  write_str(b, "\x03\xC2\x86\x04");
  /* The first terminal causes two messages, for 0x03 and for the C1 control 0x85. The second
     repeats 0x03 and sends another C1 control, both silent by now, and adds only 0x04. */
  CHECK_EQ(stream_log_count, 3);
  CHECK(strcmp(stream_log_text[0], "invalid C0 character, ignoring: 0x3") == 0);
  CHECK(strcmp(stream_log_text[1], "ignoring UTF-8-decoded C1 controls, first: 0x85") == 0);
  CHECK(strcmp(stream_log_text[2], "invalid C0 character, ignoring: 0x4") == 0);
  /* NUL, SOH and STX pass silently. */
  dededoz_terminal_vt_write(a, (const uint8_t*)"\x00\x01\x02", 3);
  CHECK_EQ(stream_log_count, 3);
  /* The callback belongs to the library and not to a terminal, so freeing the terminals would
     leave it installed. */
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, NULL), DEDEDOZ_OK);
  dededoz_terminal_free(a);
  dededoz_terminal_free(b);
}

/* Runs one terminal through a chain of resizes. Sizes, modes and both logs carry over from step to
   step, so moving a step changes what the later ones should expect. */
void test_terminal_resize(void) {
  recorder r;
  dededoz_terminal t = recorded_terminal(&r, 80, 24);
  uint16_t u16 = 0;
  uint32_t u32 = 0;

  CHECK_EQ(dededoz_terminal_resize(NULL, 100, 30, 8, 16), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_resize(t, 0, 30, 8, 16), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_resize(t, 100, 0, 8, 16), DEDEDOZ_INVALID_VALUE);
  /* The refused calls must leave the old size in place. The pixel width is still 0 because no
     accepted call has given a cell size yet. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLUMNS, &u16) == DEDEDOZ_OK && u16 == 80);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_WIDTH_PX, &u32) == DEDEDOZ_OK && u32 == 0);

  CHECK_EQ(dededoz_terminal_resize(t, 100, 30, 8, 16), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLUMNS, &u16) == DEDEDOZ_OK && u16 == 100);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_ROWS, &u16) == DEDEDOZ_OK && u16 == 30);
  /* 100 columns of 8 pixels give 800, and 30 rows of 16 give 480. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_WIDTH_PX, &u32) == DEDEDOZ_OK && u32 == 800);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_HEIGHT_PX, &u32) == DEDEDOZ_OK && u32 == 480);
  /* The pixel size follows the cell size also when the grid stays, saturating. */
  CHECK_EQ(dededoz_terminal_resize(t, 100, 30, 10, UINT32_MAX), DEDEDOZ_OK);
  /* The width is an ordinary 100 * 10, while 30 times the largest 32-bit height would overflow and
     is held at the maximum instead of wrapping round. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_WIDTH_PX, &u32) == DEDEDOZ_OK && u32 == 1000);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_HEIGHT_PX, &u32) == DEDEDOZ_OK && u32 == UINT32_MAX);
  /* With neither synchronized output nor size reports turned on, a resize is silent towards the
     program and the callbacks. */
  CHECK(r.events_len == 0 && r.replies_len == 0);

  /* A resize ends synchronized output, and says so once. */
  write_str(t, "\x1b[?2026h");
  CHECK(strcmp(r.events, "hold 1") == 0);
  CHECK_EQ(dededoz_terminal_resize(t, 90, 30, 8, 16), DEDEDOZ_OK);
  CHECK(strcmp(r.events, "hold 1|hold 0") == 0);
  dededoz_mode_value mv = {2026, true};
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv) == DEDEDOZ_OK && !mv.value);
  /* The mode is off by now, so another real change of size must add no second "hold 0". */
  CHECK_EQ(dededoz_terminal_resize(t, 91, 30, 8, 16), DEDEDOZ_OK);
  CHECK(strcmp(r.events, "hold 1|hold 0") == 0);

  /* In-band size reports: one report per resize while the mode is on, from the call's sizes
   * (no window-size answer is given here); none once it is off. */
  write_str(t, "\x1b[?2048h");
  /* Turning the mode on sends nothing here because the recorder declines the window-size question.
     With an answer, the "in-band size report on" case expects a report at once. */
  CHECK_EQ(r.replies_len, 0u);
  CHECK_EQ(dededoz_terminal_resize(t, 100, 30, 8, 16), DEDEDOZ_OK);
  /* The order is rows, columns, height and width in pixels: 30 * 16 = 480 and 100 * 8 = 800. */
  CHECK(strcmp(r.replies, "\x1b[48;30;100;480;800t") == 0);
  /* Both resets are needed: the length decides where the next reply is written, and the first byte
     makes the text empty for strcmp. */
  r.replies_len = 0;
  r.replies[0] = 0;
  write_str(t, "\x1b[?2048l");
  CHECK_EQ(dededoz_terminal_resize(t, 120, 40, 8, 16), DEDEDOZ_OK);
  CHECK_EQ(r.replies_len, 0u);

  /* A resize from inside the resize-window callback, as that request invites. */
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_RESIZE_WINDOW, FN(on_resize_window_resizing)), DEDEDOZ_OK);
  /* The sequence asks for 20 rows and 60 columns. The text behind it is in the same write, so the
     parser must carry on after the terminal was resized under it; the five letters then bring the
     cursor to column 5. */
  write_str(t, "\x1b[8;20;60tafter");
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_COLUMNS, &u16) == DEDEDOZ_OK && u16 == 60);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_ROWS, &u16) == DEDEDOZ_OK && u16 == 20);
  CHECK_EQ(cursor_x(t), 5);
  dededoz_terminal_free(t);
}

/* One program request and what reaches the program and the callbacks. */
typedef struct {
  const char* name;
  /* Runs once the terminal has its callbacks and before the input is written; null leaves the
     recorder declining and the options untouched. */
  void (*setup)(dededoz_terminal t, recorder* r);
  const char* input;
  /* The exact bytes expected, with an empty text for silence. An unexpected reply therefore fails
     a case as surely as a missing one. */
  const char* replies;
  const char* events;
} effect_case;

static void set_enquiry_two(dededoz_terminal t, recorder* r) {
  (void)t;
  r->enquiry = str_of("ok");
}
static void set_enquiry_long(dededoz_terminal t, recorder* r) {
  (void)t;
  /* Static because the recorder keeps only a pointer, which is read after this function has
     returned. The text has no terminator; its length alone bounds it. */
  static char text[256];
  memset(text, 'a', sizeof(text));
  r->enquiry.ptr = (const uint8_t*)text;
  r->enquiry.len = sizeof(text);
}
static void set_enquiry_null(dededoz_terminal t, recorder* r) {
  (void)t;
  /* A length with no bytes behind it must count as no answer, without the pointer being followed. */
  r->enquiry.ptr = NULL;
  r->enquiry.len = 3;
}
/* Gives an answer as well as removing the callback, so the silence expected can only come from the
   removal. */
static void drop_enquiry(dededoz_terminal t, recorder* r) {
  r->enquiry = str_of("ok");
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_ENQUIRY, NULL), DEDEDOZ_OK);
}
static void set_version(dededoz_terminal t, recorder* r) {
  (void)t;
  r->version = str_of("mirvo 1.2");
}
static void drop_xtversion(dededoz_terminal t, recorder* r) {
  /* The recorder's version is set although nothing will ask for it: the reply must be the built-in
     name, not this one. */
  r->version = str_of("mirvo 1.2");
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_XTVERSION, NULL), DEDEDOZ_OK);
}
/* One record serves three queries: the level and the features give ?65;1;4, the type and firmware
   give 41;380;0, and the unit id is sent as eight hex digits, 00ABCDEF. */
static void set_unit_id(dededoz_terminal t, recorder* r) {
  (void)t;
  r->da_ok = true;
  r->da.conformance_level = 65;
  r->da.feature_count = 2;
  r->da.features[0] = 1;
  r->da.features[1] = 4;
  r->da.device_type = 41;
  r->da.firmware_version = 380;
  r->da.unit_id = 0xABCDEF;
}
static void set_da_declines(dededoz_terminal t, recorder* r) {
  set_unit_id(t, r);
  /* The record stays filled while the callback returns false, so the case shows that the values of
     a declined answer are not used. */
  r->da_ok = false;
}
static void set_scheme_light(dededoz_terminal t, recorder* r) {
  (void)t;
  r->scheme_ok = true;
  /* The callback's numbers are not those of the reply: 0 for light is sent as 2, and 1 for dark is
     sent as 1. */
  r->scheme = 0;
}
static void set_scheme_dark(dededoz_terminal t, recorder* r) {
  (void)t;
  r->scheme_ok = true;
  r->scheme = 1;
}
/* Gives the size replies their numbers: 24 * 16 = 384 pixels high and 80 * 8 = 640 wide, with the
   height sent first. */
static void set_size(dededoz_terminal t, recorder* r) {
  (void)t;
  r->size_ok = true;
  r->size.rows = 24;
  r->size.columns = 80;
  r->size.cell_width = 8;
  r->size.cell_height = 16;
}
static void allow_title_report(dededoz_terminal t, recorder* r) {
  (void)r;
  bool on = true;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TITLE_REPORT, &on), DEDEDOZ_OK);
}
static void capture_four(dededoz_terminal t, recorder* r) {
  (void)r;
  /* Small enough to cut one case and not the other: of "1234;abcdef" only "1234" is kept, while
     the three bytes of "77;" fit whole. */
  uint64_t four = 4;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES, &four), DEDEDOZ_OK);
}
static void capture_without_callback(dededoz_terminal t, recorder* r) {
  /* Capture is turned on first, so the missing event is due to the missing callback and not to a
     limit that was never set. */
  capture_four(t, r);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE, NULL), DEDEDOZ_OK);
}
static void drop_write_pty(dededoz_terminal t, recorder* r) {
  /* Makes the pixel-size query answerable, so that the missing write callback is what keeps it
     silent. */
  set_size(t, r);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_WRITE_PTY, NULL), DEDEDOZ_OK);
}
static void drop_program_status(dededoz_terminal t, recorder* r) {
  (void)r;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_PROGRAM_STATUS, NULL), DEDEDOZ_OK);
}
static void set_clipboard_read(dededoz_terminal t, recorder* r) {
  (void)r;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_CLIPBOARD_READ, FN(on_clipboard_read)), DEDEDOZ_OK);
}
static void set_terminal_name(dededoz_terminal t, recorder* r) {
  (void)r;
  /* The expected reply carries this name as upper-case hex, 6D6972766F, and repeats the requested
     key 544e in upper case as well. */
  dededoz_string name = str_of("mirvo");
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TERMINAL_NAME, &name), DEDEDOZ_OK);
}
static void allow_checksum(dededoz_terminal t, recorder* r) {
  (void)r;
  bool on = true;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_CHECKSUM_REPORT, &on), DEDEDOZ_OK);
}

/* Rows give the name, setup, input, expected replies and expected events. Some inputs are split
   into two literals, such as "\x1b" "c", because a hex escape takes in all the hex digits that
   follow and 'c' is one. */
static const effect_case effect_cases[] = {
    {"enquiry answer", set_enquiry_two, "\x05", "ok", ""},
    {"enquiry of 256 bytes", set_enquiry_long, "\x05", "", ""},
    {"enquiry empty", NULL, "\x05", "", ""},
    {"enquiry without bytes", set_enquiry_null, "\x05", "", ""},
    {"enquiry without callback", drop_enquiry, "\x05", "", ""},
    {"xtversion default", drop_xtversion, "\x1b[>q", "\x1bP>|zivozizava\x1b\\", ""},
    {"xtversion empty", NULL, "\x1b[>q", "\x1bP>|zivozizava\x1b\\", ""},
    {"xtversion named", set_version, "\x1b[>q", "\x1bP>|mirvo 1.2\x1b\\", ""},
    {"primary attributes default", NULL, "\x1b[c", "\x1b[?62;22c", ""},
    {"secondary attributes default", NULL, "\x1b[>c", "\x1b[>1;0;0c", ""},
    {"tertiary attributes default", NULL, "\x1b[=c", "\x1bP!|00000000\x1b\\", ""},
    {"primary attributes", set_unit_id, "\x1b[c", "\x1b[?65;1;4c", ""},
    {"secondary attributes", set_unit_id, "\x1b[>c", "\x1b[>41;380;0c", ""},
    {"tertiary attributes", set_unit_id, "\x1b[=c", "\x1bP!|00ABCDEF\x1b\\", ""},
    {"attributes declined", set_da_declines, "\x1b[c\x1b[=c", "\x1b[?62;22c\x1bP!|00000000\x1b\\", ""},
    {"operating status", NULL, "\x1b[5n", "\x1b[0n", ""},
    {"light scheme", set_scheme_light, "\x1b[?996n", "\x1b[?997;2n", ""},
    {"dark scheme", set_scheme_dark, "\x1b[?996n", "\x1b[?997;1n", ""},
    {"scheme declined", NULL, "\x1b[?996n", "", ""},
    {"text area pixels unanswered", NULL, "\x1b[14t", "", ""},
    {"text area pixels", set_size, "\x1b[14t", "\x1b[4;384;640t", ""},
    {"cell pixels", set_size, "\x1b[16t", "\x1b[6;16;8t", ""},
    {"text area cells", set_size, "\x1b[18t", "\x1b[8;24;80t", ""},
    {"screen cells", set_size, "\x1b[19t", "\x1b[9;24;80t", ""},
    {"in-band size report on", set_size, "\x1b[?2048h", "\x1b[48;24;80;384;640t", ""},
    {"title report refused", NULL, "\x1b]2;vim\x1b\\\x1b[21t", "", "title vim at 0"},
    {"title report", allow_title_report, "\x1b]0;vim\x07\x1b[21t", "\x1b]lvim\x1b\\", "title vim at 0"},
    {"bell", NULL, "a\x07" "b", "", "bell"},
    {"BEL ending a string is no bell", NULL, "\x1b]2;x\x07", "", "title x at 0"},
    {"reset", NULL, "\x1b" "c", "", "progress 0 255|status 5 0 255 0 0 0 0|reset"},
    {"reset while holding", NULL, "\x1b[?2026h\x1b" "c", "",
     "hold 1|hold 0|progress 0 255|status 5 0 255 0 0 0 0|reset"},
    {"reset without program status", drop_program_status, "\x1b" "c", "", "progress 0 255|reset"},
    {"synchronized output", NULL, "\x1b[?2026h\x1b[?2026h\x1b[?2026l", "", "hold 1|hold 0"},
    {"resize window", NULL, "\x1b[8;30;100t", "", "resize 0 30 100"},
    {"resize window, rows left out", NULL, "\x1b[8;;100t", "", "resize 0 0 100"},
    {"unknown OSC cut", capture_four, "\x1b]1234;abcdef\x07", "", "unknown 1 1 1234 1"},
    {"unknown OSC whole", capture_four, "\x1b]77;\x1b\\", "", "unknown 1 0 77; 0"},
    {"unknown OSC not kept", NULL, "\x1b]1234;abcdef\x07", "", ""},
    {"unknown OSC without callback", capture_without_callback, "\x1b]1234;abcdef\x07", "", ""},
    {"no write_pty", drop_write_pty, "\x1b[c\x1b[5n\x1b[14t\x1b[>q", "", ""},
    {"clipboard events unknown without a reader", NULL, "\x1b[?5522$p", "\x1b[?5522;0$y", ""},
    {"clipboard events known with a reader", set_clipboard_read, "\x1b[?5522$p", "\x1b[?5522;2$y", ""},
    {"terminal name", set_terminal_name, "\x1bP+q544e\x1b\\", "\x1bP1+r544E=6D6972766F\x1b\\", ""},
    {"no terminal name", NULL, "\x1bP+q544e\x1b\\", "", ""},
    {"checksum refused", NULL, "\x1b[1;1;1;1;1;1*y", "", ""},
    {"checksum", allow_checksum, "\x1b[7;1;1;1;1;1*y", "\x1bP7!~0000\x1b\\", ""},
};

/* Starts a new terminal and recorder for each table row, so rows cannot affect one another and may
   be reordered. The checks after the loop need more steps than a row can express. */
void test_effects(void) {
  for (size_t i = 0; i < sizeof(effect_cases) / sizeof(effect_cases[0]); ++i) {
    const effect_case* c = &effect_cases[i];
    recorder r;
    dededoz_terminal t = recorded_terminal(&r, 80, 24);
    /* Must follow the creation of the terminal, which clears the recorder and installs the
       callbacks that some setups remove. */
    if (c->setup) c->setup(t, &r);
    write_str(t, c->input);
    /* Counts by hand instead of using CHECK, so that the message can name the case and show what
       was received; CHECK would print the same source line for all rows. */
    if (strcmp(r.replies, c->replies) != 0 || strcmp(r.events, c->events) != 0) {
      fprintf(stderr, "effect case \"%s\": replies \"%s\", events \"%s\"\n", c->name, r.replies, r.events);
      ++check_failures;
    } else {
      ++check_passes;
    }
    dededoz_terminal_free(t);
  }

  /* Only the first 64 feature codes are sent. */
  recorder r;
  dededoz_terminal t = recorded_terminal(&r, 80, 24);
  r.da_ok = true;
  r.da.conformance_level = 62;
  /* The count claims 70 while only 64 codes are filled in, so the reply must stop after the 64th. */
  r.da.feature_count = 70;
  for (int i = 0; i < 64; ++i) r.da.features[i] = (uint16_t)(i + 1);
  write_str(t, "\x1b[c");
  char want[512] = "\x1b[?62";
  /* Appends at the current end of the text, with the space left as the limit, giving "?62;1;2" and
     so on up to ";64" before the final 'c'. */
  for (int i = 1; i <= 64; ++i) snprintf(want + strlen(want), sizeof(want) - strlen(want), ";%d", i);
  strcat(want, "c");
  CHECK(strcmp(r.replies, want) == 0);

  /* Titles set through the option do not fire the callback. */
  dededoz_string title = str_of("set");
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TITLE, &title), DEDEDOZ_OK);
  /* Had the callback run, the log would hold "title set at 0". */
  CHECK_EQ(r.events_len, 0u);

  /* Ending synchronized output with option 34 says nothing to the render-hold callback. */
  write_str(t, "\x1b[?2026h");
  CHECK(strcmp(r.events, "hold 1") == 0);
  dededoz_mode_value mv = {2026, false};
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MODE, &mv), DEDEDOZ_OK);
  /* The log must not grow, unlike on a resize, which ends the same mode and does report "hold 0". */
  CHECK(strcmp(r.events, "hold 1") == 0);
  /* Set to true again so that the getter has to overwrite it for the next check to pass. */
  mv.value = true;
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_MODE, &mv) == DEDEDOZ_OK && !mv.value);
  dededoz_terminal_free(t);
}

/* The options that reach the sequence handler, read back where a key shows them. */
void test_handler_options(void) {
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);
  uint64_t u64 = 1;

  /* Every option takes null (its "no value" meaning) except the two mode options, which need
   * a mode; the terminal keeps working after all of them. */
  for (int option = 0; option <= 47; ++option) {
    const bool needs_value = option == DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT || option == DEDEDOZ_TERMINAL_OPT_MODE;
    /* Goes through the options by number, so callbacks, user data and plain settings are all given
       null in turn. */
    CHECK_EQ(dededoz_terminal_set(t, (dededoz_terminal_option)option, NULL),
             needs_value ? DEDEDOZ_INVALID_VALUE : DEDEDOZ_OK);
  }
  /* Exercises queries, a title, synchronized output, a reset, an enquiry and a bell with no
     callback installed. The reset puts the cursor back in column 0, so "text" ends in column 4. */
  write_str(t, "\x1b[c\x1b]2;x\x07\x1b[14t\x1b[?2026h\x1b" "c\x05\x07" "text");
  CHECK_EQ(cursor_x(t), 4);

  /* Continuation tracking: off at first, the maximum while on, 0 again when off. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CONTINUATION_MAX_BYTES, &u64) == DEDEDOZ_OK && u64 == 0);
  uint64_t max = 16;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_CONTINUATION_MAX_BYTES, &max), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CONTINUATION_MAX_BYTES, &u64) == DEDEDOZ_OK && u64 == 16);
  /* These 23 bytes are more than the 16 allowed and the title is left open, so tracking is
     switched off in the middle of a sequence. */
  write_str(t, "\x1b]2;an unfinished title");
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_CONTINUATION_MAX_BYTES, NULL), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_CONTINUATION_MAX_BYTES, &u64) == DEDEDOZ_OK && u64 == 0);

  /* The kitty clipboard budget: set, and back to its default with null. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_CLIPBOARD_BUDGET, &u64) == DEDEDOZ_OK && u64 == 67108864u);
  /* One mebibyte, clearly different from the default of 64 * 1048576 = 67108864, so the read-back
     shows that the setting took effect. */
  uint64_t budget = 1048576;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_KITTY_CLIPBOARD_BUDGET, &budget), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_CLIPBOARD_BUDGET, &u64) == DEDEDOZ_OK && u64 == 1048576u);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_KITTY_CLIPBOARD_BUDGET, NULL), DEDEDOZ_OK);
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_CLIPBOARD_BUDGET, &u64) == DEDEDOZ_OK && u64 == 67108864u);

  /* The terminal name: at most 128 bytes; a string without bytes behind it is refused. */
  uint8_t name[129];
  memset(name, 'n', sizeof(name));
  dededoz_string s = {name, 129};
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TERMINAL_NAME, &s), DEDEDOZ_INVALID_VALUE);
  /* The limit itself is accepted: 128 bytes pass where 129 were refused just above. */
  s.len = 128;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TERMINAL_NAME, &s), DEDEDOZ_OK);
  /* From here on the string has a length of 128 and no bytes. It is refused as a malformed value,
     whereas passing null for the value itself is accepted; the other string options below reuse
     it. */
  s.ptr = NULL;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TERMINAL_NAME, &s), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TERMINAL_NAME, NULL), DEDEDOZ_OK);
  /* The same holds for the other string options. */
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_TITLE, &s), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_PWD, &s), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_KITTY_TEMP_DIR, &s), DEDEDOZ_INVALID_VALUE);

  /* Settings without a key of their own take any value and null. */
  const int plain[] = {DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES, DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES_KITTY,
                       DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL, DEDEDOZ_TERMINAL_OPT_TITLE_REPORT,
                       DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES, DEDEDOZ_TERMINAL_OPT_CHECKSUM_REPORT};
  /* A 64-bit zero suits all the options in the list: elsewhere in these tests some of them are
     given a bool and others a 64-bit number, and zero bytes read as false or 0 either way. */
  uint64_t number = 0;
  for (size_t i = 0; i < sizeof(plain) / sizeof(plain[0]); ++i) {
    CHECK_EQ(dededoz_terminal_set(t, (dededoz_terminal_option)plain[i], &number), DEDEDOZ_OK);
    CHECK_EQ(dededoz_terminal_set(t, (dededoz_terminal_option)plain[i], NULL), DEDEDOZ_OK);
  }
  dededoz_terminal_free(t);
}
