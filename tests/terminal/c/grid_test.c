/* Points, grid references, raw records and selection records from a C caller's side. */
#include <string.h>

#include "check.h"


/* Turns a coordinate into a grid reference for the tests below and checks the lookup itself. The
   record is zeroed first, so its node stays null unless the lookup fills it in. The result belongs
   to the terminal it came from and is refused once that terminal is freed. */
static dededoz_grid_ref ref_at(dededoz_terminal t, uint32_t tag, uint16_t x, uint32_t y) {
  dededoz_grid_ref ref;
  memset(&ref, 0, sizeof(ref));
  dededoz_point p = point(tag, x, y);
  CHECK_EQ(dededoz_terminal_grid_ref(t, &p, &ref), DEDEDOZ_OK);
  return ref;
}

/* Reads hand-built 64-bit words through the row and cell getters, so no terminal is needed. Most
   row entries set one bit and expect its key to find it. The prompt field is wider: 2 shifted by
   37 sets bit 38 and must come back as 2. The last entry sets every bit except 32 and expects 0,
   which shows that neighbouring bits don't leak into the wrap flag. */
static void test_row_and_cell_keys(void) {
  struct {
    uint64_t row;
    uint32_t key;
    uint32_t want;
  } rows[] = {
      {1ull << 32, DEDEDOZ_ROW_DATA_WRAP, 1},
      {1ull << 33, DEDEDOZ_ROW_DATA_WRAP_CONTINUATION, 1},
      {1ull << 34, DEDEDOZ_ROW_DATA_GRAPHEME, 1},
      {1ull << 35, DEDEDOZ_ROW_DATA_STYLED, 1},
      {1ull << 36, DEDEDOZ_ROW_DATA_HYPERLINK, 1},
      {2ull << 37, DEDEDOZ_ROW_DATA_SEMANTIC_PROMPT, 2},
      {1ull << 39, DEDEDOZ_ROW_DATA_KITTY_VIRTUAL_PLACEHOLDER, 1},
      {1ull << 40, DEDEDOZ_ROW_DATA_DIRTY, 1},
      {~(1ull << 32), DEDEDOZ_ROW_DATA_WRAP, 0},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    /* Four bytes hold the widest result, the 32-bit prompt value. Filling them with the sentinel
       makes a write that is too wide show up for the one-byte flags. */
    uint8_t out[4];
    memset(out, SENTINEL_BYTE, sizeof(out));
    CHECK_EQ(dededoz_row_get(rows[i].row, rows[i].key, out), DEDEDOZ_OK);
    if (rows[i].key == DEDEDOZ_ROW_DATA_SEMANTIC_PROMPT) {
      uint32_t v;
      /* Copied rather than read through a cast pointer, because a byte array need not be aligned
         for a 32-bit read. */
      memcpy(&v, out, 4);
      CHECK_EQ(v, rows[i].want);
    } else {
      CHECK_EQ(out[0], rows[i].want);
      /* A flag key may write a single byte. A caller passing the address of a bool would otherwise
         have its neighbouring memory overwritten. */
      CHECK(check_untouched(out + 1, 3));
    }
  }
  uint32_t u32 = 0;
  CHECK_EQ(dededoz_row_get(0, DEDEDOZ_ROW_DATA_INVALID, &u32), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_row_get(0, 9, &u32), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_row_get(0, DEDEDOZ_ROW_DATA_WRAP, NULL), DEDEDOZ_INVALID_VALUE);

  /* A background-only cell (tag 2, palette 0x7B) and a text cell 'A' with style 5, wide,
   * protected, hyperlinked and of prompt content. */
  const uint64_t bg = 2ull | (0x7Bull << 2);
  /* The content tag takes bits 0 and 1, so the code point starts at bit 2: 'A' is 0x41 and is
     stored as 0x104. The style number starts at bit 26, the width at 42, two flags sit at 44 and
     45, and the semantic content starts at 46. Each field is non-zero except the tag, so a getter
     using a wrong shift is likely to return a wrong value. */
  const uint64_t text = 0ull | ((uint64_t)'A' << 2) | (5ull << 26) | (1ull << 42) | (1ull << 44) | (1ull << 45) |
                        (2ull << 46);
  uint32_t v32;
  uint16_t v16;
  uint8_t v8;
  bool b;
  dededoz_rgb rgb;
  /* The content bits hold 0x7B here, yet the code point must read as 0: this key looks at the tag
     before it trusts the content. */
  CHECK(dededoz_cell_get(bg, DEDEDOZ_CELL_DATA_CODEPOINT, &v32) == DEDEDOZ_OK && v32 == 0);
  CHECK(dededoz_cell_get(bg, DEDEDOZ_CELL_DATA_CONTENT_TAG, &v32) == DEDEDOZ_OK && v32 == 2);
  CHECK(dededoz_cell_get(bg, DEDEDOZ_CELL_DATA_HAS_TEXT, &b) == DEDEDOZ_OK && !b);
  CHECK(dededoz_cell_get(bg, DEDEDOZ_CELL_DATA_COLOR_PALETTE, &v8) == DEDEDOZ_OK && v8 == 0x7B);
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_CODEPOINT, &v32) == DEDEDOZ_OK && v32 == 'A');
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_HAS_TEXT, &b) == DEDEDOZ_OK && b);
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_STYLE_ID, &v16) == DEDEDOZ_OK && v16 == 5);
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_HAS_STYLING, &b) == DEDEDOZ_OK && b);
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_WIDE, &v32) == DEDEDOZ_OK && v32 == 1);
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_PROTECTED, &b) == DEDEDOZ_OK && b);
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_HAS_HYPERLINK, &b) == DEDEDOZ_OK && b);
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_SEMANTIC_CONTENT, &v32) == DEDEDOZ_OK && v32 == 2);
  /* Colour keys read the content bits whatever the tag: bytes of the code point here. */
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_COLOR_PALETTE, &v8) == DEDEDOZ_OK && v8 == 'A');
  /* Red is the lowest byte of the content, 0x41 for 'A', and green is the byte above it, which is
     0 for so small a code point. */
  CHECK(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_COLOR_RGB, &rgb) == DEDEDOZ_OK && rgb.r == 'A' && rgb.g == 0);
  CHECK_EQ(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_INVALID, &v32), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_cell_get(text, 12, &v32), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_cell_get(text, DEDEDOZ_CELL_DATA_CODEPOINT, NULL), DEDEDOZ_INVALID_VALUE);
}

static void test_points(void) {
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);

  /* Coordinates count from zero, so on an 80 by 24 grid the last cell is 79, 23. Column 80 and row
     24 are each one step too far. */
  dededoz_point inside = point(DEDEDOZ_POINT_TAG_ACTIVE, 79, 23), outside = point(DEDEDOZ_POINT_TAG_ACTIVE, 80, 0),
                below = point(DEDEDOZ_POINT_TAG_ACTIVE, 0, 24);
  dededoz_grid_ref ref;
  /* The sentinel fill lets one check after the two failed lookups prove that neither wrote to the
     record. */
  memset(&ref, SENTINEL_BYTE, sizeof(ref));
  CHECK_EQ(dededoz_terminal_grid_ref(t, &outside, &ref), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_grid_ref(t, &below, &ref), DEDEDOZ_INVALID_VALUE);
  CHECK(check_untouched(&ref, sizeof(ref)));
  CHECK_EQ(dededoz_terminal_grid_ref(t, &outside, NULL), DEDEDOZ_INVALID_VALUE);
  /* The out pointer is optional: a null one still gives the verdict on the point, success here and
     a refusal for the outside point above. */
  CHECK_EQ(dededoz_terminal_grid_ref(t, &inside, NULL), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_grid_ref(NULL, &inside, &ref), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_grid_ref(t, NULL, &ref), DEDEDOZ_INVALID_VALUE);
  /* The rest of the test depends on this reference to the bottom right cell, so it has to be
     filled before the conversions below. */
  CHECK_EQ(dededoz_terminal_grid_ref(t, &inside, &ref), DEDEDOZ_OK);
  CHECK(ref.size == 24 && ref.node != NULL && ref.x == 79);

  /* Without scrollback, every space names the same cells. */
  for (uint32_t tag = 0; tag <= 3; ++tag) {
    /* Starting from 9, 9 means that the expected 79, 23 can only come from the call. */
    dededoz_point_coordinate c = {9, 9};
    CHECK_EQ(dededoz_terminal_point_from_grid_ref(t, &ref, tag, &c), DEDEDOZ_OK);
    CHECK(c.x == 79 && c.y == 23);
    CHECK_EQ(dededoz_terminal_point_from_grid_ref(t, &ref, tag, NULL), DEDEDOZ_OK);
  }
  dededoz_grid_ref a = ref_at(t, DEDEDOZ_POINT_TAG_ACTIVE, 3, 4), v = ref_at(t, DEDEDOZ_POINT_TAG_VIEWPORT, 3, 4),
                   s = ref_at(t, DEDEDOZ_POINT_TAG_SCREEN, 3, 4), h = ref_at(t, DEDEDOZ_POINT_TAG_HISTORY, 3, 4);
  /* Equal node and row in all four spaces mean that they resolve to the same place, not merely to
     equal coordinates. */
  CHECK(a.node == v.node && a.y == v.y && s.node == h.node && s.y == h.y && a.node == s.node && a.y == s.y);

  /* Null arguments and a reference without a page are refused. */
  dededoz_grid_ref none;
  /* A zeroed record has a null node, which is what makes it a reference without a page. */
  memset(&none, 0, sizeof(none));
  dededoz_point_coordinate c;
  CHECK_EQ(dededoz_terminal_point_from_grid_ref(NULL, &ref, 0, &c), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_point_from_grid_ref(t, NULL, 0, &c), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_point_from_grid_ref(t, &none, 0, &c), DEDEDOZ_INVALID_VALUE);

  /* The non-zero start values of this and of the length make the zeros expected for an empty cell
     visible as real writes. */
  uint64_t raw = 1;
  dededoz_style style;
  uint32_t cps[4];
  uint8_t uri[8];
  size_t len = 99;
  CHECK_EQ(dededoz_grid_ref_cell(&none, &raw), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_cell(NULL, &raw), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_row(NULL, &raw), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_style(NULL, &style), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_graphemes(NULL, cps, 4, &len), DEDEDOZ_INVALID_VALUE);
  /* The length is required even when a buffer is given, since it is the only way to learn how much
     was written. */
  CHECK_EQ(dededoz_grid_ref_graphemes(&ref, cps, 4, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_hyperlink_uri(NULL, uri, 8, &len), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_hyperlink_uri(&ref, uri, 8, NULL), DEDEDOZ_INVALID_VALUE);

  /* An empty cell: nothing to read, everything zero. */
  CHECK_EQ(dededoz_grid_ref_cell(&ref, NULL), DEDEDOZ_OK);
  CHECK(dededoz_grid_ref_cell(&ref, &raw) == DEDEDOZ_OK && raw == 0);
  memset(&style, SENTINEL_BYTE, sizeof(style));
  CHECK_EQ(dededoz_grid_ref_style(&ref, &style), DEDEDOZ_OK);
  dededoz_style zero;
  memset(&zero, 0, sizeof(zero));
  zero.size = 72;
  /* The whole record is compared, padding included, so the call must set the size to 72 and clear
     every other byte of the sentinel fill. */
  CHECK(memcmp(&style, &zero, sizeof(style)) == 0);
  CHECK(dededoz_grid_ref_graphemes(&ref, cps, 4, &len) == DEDEDOZ_OK && len == 0);
  /* A null buffer is accepted with a capacity of 0, so a caller can ask for the length first. */
  CHECK(dededoz_grid_ref_hyperlink_uri(&ref, NULL, 0, &len) == DEDEDOZ_OK && len == 0);

  /* A reference outside its page, or to a terminal that is gone, is refused. */
  dededoz_grid_ref bad = ref;
  bad.x = 500;
  CHECK_EQ(dededoz_grid_ref_cell(&bad, &raw), DEDEDOZ_INVALID_VALUE);
  bad = ref;
  bad.y = 60000;
  CHECK_EQ(dededoz_grid_ref_row(&bad, &raw), DEDEDOZ_INVALID_VALUE);
  /* The terminal is freed before the last checks on purpose. The reference still holds its old
     node, and these calls take no terminal handle, so the refusal has to come from the reference
     alone. Nothing after this point may use the terminal. */
  dededoz_terminal_free(t);
  raw = 7;
  CHECK_EQ(dededoz_grid_ref_cell(&ref, &raw), DEDEDOZ_INVALID_VALUE);
  /* The 7 stored just before the call must survive: a refused read leaves the out value alone. */
  CHECK_EQ(raw, 7u);
  CHECK_EQ(dededoz_grid_ref_style(&ref, &style), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_graphemes(&ref, cps, 4, &len), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_grid_ref_hyperlink_uri(&ref, uri, 8, &len), DEDEDOZ_INVALID_VALUE);
}

void test_grid_refs(void) {
  test_row_and_cell_keys();
  test_points();
}

/* Builds one good selection and derives the other records from it, mostly by changing a single
   part, so each refusal or difference has one cause. Equality is tested first, then storing a
   selection in the terminal. */
void test_selection(void) {
  dededoz_terminal t = NULL, other = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);
  CHECK_EQ(dededoz_terminal_new(NULL, &other, 80, 24), DEDEDOZ_OK);

  dededoz_selection a;
  memset(&a, 0, sizeof(a));
  a.size = sizeof(a);
  a.start = ref_at(t, DEDEDOZ_POINT_TAG_ACTIVE, 2, 1);
  a.end = ref_at(t, DEDEDOZ_POINT_TAG_ACTIVE, 10, 3);

  /* Equality ignores sizes, padding and the high bits of the rectangle byte. */
  dededoz_selection b = a;
  b.size = 9999;
  b.start.size = 1;
  b.end._padding = 0xFFFFFFFF;
  b._padding[3] = 0x55;
  bool eq = false;
  CHECK(dededoz_terminal_selection_equal(t, &a, &b, &eq) == DEDEDOZ_OK && eq);
  /* Assigning 0xFE to a bool would turn it into 1, so the raw byte is copied in. Its lowest bit is
     clear and it counts as false, equal to the first record; 0x01 has that bit set and makes the
     two differ. */
  memcpy(&b.rectangle, &(uint8_t){0xFE}, 1);
  CHECK(dededoz_terminal_selection_equal(t, &a, &b, &eq) == DEDEDOZ_OK && eq);
  memcpy(&b.rectangle, &(uint8_t){0x01}, 1);
  CHECK(dededoz_terminal_selection_equal(t, &a, &b, &eq) == DEDEDOZ_OK && !eq);

  /* Start is compared with start: a swapped copy differs. */
  dededoz_selection swapped = a;
  swapped.start = a.end;
  swapped.end = a.start;
  CHECK(dededoz_terminal_selection_equal(t, &a, &swapped, &eq) == DEDEDOZ_OK && !eq);

  /* Each missing argument is refused without writing the answer. */
  dededoz_selection no_start = a, no_end = a;
  no_start.start.node = NULL;
  no_end.end.node = NULL;
  /* A plain byte stands in for the bool because it can hold the sentinel. It is checked once,
     after all the refused calls, so a write by one of them would show. */
  uint8_t answer = SENTINEL_BYTE;
  CHECK_EQ(dededoz_terminal_selection_equal(NULL, &a, &a, (bool*)&answer), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_selection_equal(t, NULL, &a, (bool*)&answer), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_selection_equal(t, &no_start, &a, (bool*)&answer), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_selection_equal(t, &a, &no_end, (bool*)&answer), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_selection_equal(t, &a, NULL, (bool*)&answer), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_selection_equal(t, &a, &a, NULL), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(answer, SENTINEL_BYTE);

  /* The terminal's selection: set, read back whole, refused when bad, cleared by null. */
  dededoz_selection got;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &a), DEDEDOZ_OK);
  memset(&got, SENTINEL_BYTE, sizeof(got));
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_SELECTION, &got), DEDEDOZ_OK);
  /* The sizes come back as 64 and 24 although the record was filled with the sentinel, so the
     getter sets them itself and the caller need not. */
  CHECK(got.size == 64 && got.start.size == 24 && got.end.size == 24 && got.rectangle == 0);
  CHECK(got.start.node == a.start.node && got.start.x == 2 && got.end.x == 10);
  CHECK(dededoz_terminal_selection_equal(t, &a, &got, &eq) == DEDEDOZ_OK && eq);

  /* A record with a missing end, one from another terminal, and one pointing past its page
   * are refused; the old selection stays. */
  dededoz_selection foreign = a;
  /* Only the end comes from the other terminal, so checking the start alone would not be enough to
     refuse this record. */
  foreign.end = ref_at(other, DEDEDOZ_POINT_TAG_ACTIVE, 0, 0);
  dededoz_selection outside = a;
  outside.end.y = 40000;
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &no_end), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &foreign), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &outside), DEDEDOZ_INVALID_VALUE);
  /* Column 10 is the end of the selection stored earlier, whereas the foreign record ends in
     column 0. */
  CHECK(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_SELECTION, &got) == DEDEDOZ_OK && got.end.x == 10);

  /* A record whose terminal is gone names freed pages: refused, not followed. */
  dededoz_selection stale = a;
  /* The reference must be taken while the other terminal still exists. Freeing that terminal next
     is what makes the record stale, which is why it is not released at the end with the first one. */
  stale.start = ref_at(other, DEDEDOZ_POINT_TAG_ACTIVE, 0, 0);
  stale.end = stale.start;
  dededoz_terminal_free(other);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &stale), DEDEDOZ_INVALID_VALUE);

  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, NULL), DEDEDOZ_OK);
  /* With the selection cleared, the getter reports that there is no value, which a caller can tell
     apart from a bad argument. */
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_SELECTION, &got), DEDEDOZ_NO_VALUE);
  dededoz_terminal_free(t);
}
