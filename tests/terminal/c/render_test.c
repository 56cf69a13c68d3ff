/* Render states and selection gestures from a C caller's side: record layouts, the walk of a
 * terminal's screen, partial records against sentinel bytes, unknown keys, stale walkers and
 * allocation failures that must leak nothing. */
#include <stddef.h>
#include <string.h>

#include "check.h"

/* SIZE_IS and AT turn a layout change into a build failure, and the stringised type and field name
   the record that moved. A C caller compiled against the header depends on these offsets, so a
   moved field would be read from the wrong bytes without any warning at run time. */
#define SIZE_IS(type, n) _Static_assert(sizeof(type) == (n), #type " size")
#define AT(type, field, n) _Static_assert(offsetof(type, field) == (n), #type "." #field " offset")

SIZE_IS(dededoz_render_state_cursor, 24);
/* The size field takes bytes 0 to 7, so the first real field starts at 8. The offsets from 14 to
   17 also matter below: a caller size of 16 ends exactly between visible at 15 and blinking at 16. */
AT(dededoz_render_state_cursor, in_viewport, 8);
AT(dededoz_render_state_cursor, viewport_x, 10);
AT(dededoz_render_state_cursor, viewport_y, 12);
AT(dededoz_render_state_cursor, on_wide_tail, 14);
AT(dededoz_render_state_cursor, visible, 15);
AT(dededoz_render_state_cursor, blinking, 16);
AT(dededoz_render_state_cursor, further_flag, 17);
AT(dededoz_render_state_cursor, visual_style, 20);

/* 786 bytes of fields; the compiler rounds the whole up to the size field's alignment. */
AT(dededoz_render_state_colors, background, 8);
/* Each colour is three packed bytes: background at 8, foreground at 11, cursor at 14, then the
   flag at 17 and the palette at 18 with no gap. */
AT(dededoz_render_state_colors, foreground, 11);
AT(dededoz_render_state_colors, cursor, 14);
AT(dededoz_render_state_colors, cursor_has_value, 17);
AT(dededoz_render_state_colors, palette, 18);
/* 768 is 256 palette entries of 3 bytes, so 18 + 768 = 786. There is no SIZE_IS for this record
   because sizeof also counts the rounding after the last entry. */
_Static_assert(offsetof(dededoz_render_state_colors, palette) + 768 == 786, "colours end at byte 786");

/* start and end take two bytes each, so the fields end at 12 and the remaining four bytes are
   padding. */
SIZE_IS(dededoz_render_state_row_selection, 16);
AT(dededoz_render_state_row_selection, start, 8);
AT(dededoz_render_state_row_selection, end, 10);

SIZE_IS(dededoz_render_state_row_raw_cells, 16);
SIZE_IS(dededoz_render_state_row_identity, 16);
SIZE_IS(dededoz_render_state_cell_text, 24);
AT(dededoz_render_state_cell_text, cap, 8);
AT(dededoz_render_state_cell_text, len, 16);
SIZE_IS(dededoz_render_state_cell_codepoints, 24);

SIZE_IS(dededoz_selection_gesture_position, 16);
SIZE_IS(dededoz_selection_gesture_boundaries, 16);
SIZE_IS(dededoz_selection_gesture_geometry, 16);
AT(dededoz_selection_gesture_geometry, cell_width, 4);
AT(dededoz_selection_gesture_geometry, left, 8);
AT(dededoz_selection_gesture_geometry, height, 12);

/* The numbers themselves are pinned because compiled callers pass them as plain integers. 21 is
   also the bound used by test_render_records, which tries keys 0 to 21 with null arguments and
   treats 22 as the first unknown one. */
_Static_assert(DEDEDOZ_RENDER_STATE_DATA_EXTRA_ROWS_REQUESTED == 21 && DEDEDOZ_RENDER_STATE_ROW_DATA_IDENTITY == 7 &&
                   DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT == 9,
               "render keys");
_Static_assert(DEDEDOZ_SELECTION_GESTURE_SELECT_WORD == 4 && DEDEDOZ_SELECTION_GESTURE_EVENT_VIEWPORT_CELL == 9,
               "gesture kinds and keys");

/* Resolves a viewport cell to a grid reference. The point and the reference are zeroed first, so
   no field that is left unset here holds stack garbage. */
static dededoz_grid_ref viewport_ref(dededoz_terminal t, uint16_t x, uint32_t y) {
  dededoz_point p;
  memset(&p, 0, sizeof(p));
  p.tag = DEDEDOZ_POINT_TAG_VIEWPORT;
  p.x = x;
  p.y = y;
  dededoz_grid_ref ref;
  memset(&ref, 0, sizeof(ref));
  CHECK_EQ(dededoz_terminal_grid_ref(t, &p, &ref), DEDEDOZ_OK);
  return ref;
}

static void test_render_lifecycle(void) {
  /* The handle starts as its own address, a non-null value, so the later null check proves that
     the failed call wrote to it. */
  dededoz_render_state s = (dededoz_render_state)&s;
  CHECK_EQ(dededoz_render_state_new(NULL, NULL), DEDEDOZ_INVALID_VALUE);
  dededoz_render_state_free(NULL);
  dededoz_render_state_row_iterator_free(NULL);
  dededoz_render_state_row_cells_free(NULL);

  /* A refused allocation leaves a null handle and nothing allocated. */
  counting_allocator state = {0};
  dededoz_allocator a = counting_allocator_table(&state);
  /* fail_at names the allocation to refuse, counted from 1, and 0 refuses none. The later calls
     use allocations + 1 to refuse whichever comes next. */
  state.fail_at = 1;
  CHECK_EQ(dededoz_render_state_new(&a, &s), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(s == NULL);
  dededoz_render_state_row_iterator it = (dededoz_render_state_row_iterator)&it;
  state.fail_at = state.allocations + 1;
  CHECK_EQ(dededoz_render_state_row_iterator_new(&a, &it), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(it == NULL);
  dededoz_render_state_row_cells cells = (dededoz_render_state_row_cells)&cells;
  state.fail_at = state.allocations + 1;
  CHECK_EQ(dededoz_render_state_row_cells_new(&a, &cells), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(cells == NULL);
  CHECK_EQ(state.live_blocks, 0u);

  /* An update that runs out of memory at any point fails cleanly, the next one succeeds, and
   * freeing returns every block. */
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);
  /* Each round refuses an allocation one step later within the update. If an update made three
     allocations, rounds 1 to 3 would fail and round 4 would run through unrefused and leave the
     loop. */
  for (size_t n = 1; n < 256; ++n) {
    /* Clearing the counters is sound only because the previous round freed everything; the same
       allocator table keeps serving the cleared struct. */
    memset(&state, 0, sizeof(state));
    CHECK_EQ(dededoz_render_state_new(&a, &s), DEDEDOZ_OK);
    /* Counting from the current total skips the allocations made by creating the state, so the
       refusal lands inside the update. */
    state.fail_at = state.allocations + n;
    dededoz_result r = dededoz_render_state_update(s, t);
    /* Disarmed before the retry below, which must not meet the same refusal. */
    state.fail_at = 0;
    if (!state.failed) {
      CHECK_EQ(r, DEDEDOZ_OK);
      /* Leaving in round 1 would mean that the update allocated nothing and no failure had been
         exercised. */
      CHECK(n > 1);
      dededoz_render_state_free(s);
      CHECK_EQ(state.live_blocks, 0u);
      break;
    }
    CHECK_EQ(r, DEDEDOZ_OUT_OF_MEMORY);
    /* The retry uses the very state whose update failed, and the row count then shows that it
       holds a complete screen. */
    CHECK_EQ(dededoz_render_state_update(s, t), DEDEDOZ_OK);
    uint16_t rows = 0;
    CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_ROWS, &rows), DEDEDOZ_OK);
    CHECK_EQ(rows, 24);
    dededoz_render_state_free(s);
    CHECK_EQ(state.live_blocks, 0u);
    CHECK_EQ(state.live_bytes, 0u);
  }
  dededoz_terminal_free(t);
}

/* Selects columns 3 to 5 of row 2, then walks 24 rows of 80 cells and compares what the row and
   cell queries report. The state is filled by an update, the iterator is aimed from the state, and
   the cells are aimed from the iterator's current row. */
static void test_render_walk(void) {
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);
  dededoz_selection sel;
  memset(&sel, 0, sizeof(sel));
  sel.size = sizeof(sel);
  sel.start = viewport_ref(t, 3, 2);
  sel.end = viewport_ref(t, 5, 2);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &sel), DEDEDOZ_OK);

  dededoz_render_state s = NULL;
  dededoz_render_state_row_iterator it = NULL;
  dededoz_render_state_row_cells cells = NULL;
  CHECK_EQ(dededoz_render_state_new(NULL, &s), DEDEDOZ_OK);
  CHECK_EQ(dededoz_render_state_row_iterator_new(NULL, &it), DEDEDOZ_OK);
  CHECK_EQ(dededoz_render_state_row_cells_new(NULL, &cells), DEDEDOZ_OK);
  /* The update comes after the selection is set, since the render state shows the terminal as it
     was at its last update. */
  CHECK_EQ(dededoz_render_state_update(s, t), DEDEDOZ_OK);

  uint32_t dirty = 9;
  CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_DIRTY, &dirty), DEDEDOZ_OK);
  CHECK_EQ(dirty, DEDEDOZ_RENDER_STATE_DIRTY_FULL);
  /* This aims the iterator created above at the state's rows. It then stands before the first row,
     so next must be called before anything is read. */
  CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &it), DEDEDOZ_OK);
  int32_t rows = 0;
  while (dededoz_render_state_row_iterator_next(it)) {
    int32_t number = -1;
    bool row_dirty = false;
    CHECK_EQ(dededoz_render_state_row_get(it, DEDEDOZ_RENDER_STATE_ROW_DATA_NUMBER, &number), DEDEDOZ_OK);
    CHECK_EQ(number, rows);
    CHECK_EQ(dededoz_render_state_row_get(it, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &row_dirty), DEDEDOZ_OK);
    CHECK(row_dirty);
    dededoz_render_state_row_raw_cells raw = {NULL, 0};
    CHECK_EQ(dededoz_render_state_row_get(it, DEDEDOZ_RENDER_STATE_ROW_DATA_RAW_CELLS, &raw), DEDEDOZ_OK);
    CHECK_EQ(raw.len, 80u);
    dededoz_render_state_row_selection rs;
    /* The sentinel fill comes before the size is set, so a row without a selection can be shown to
       leave the output alone. */
    memset(&rs, SENTINEL_BYTE, sizeof(rs));
    rs.size = sizeof(rs);
    dededoz_result sel_result = dededoz_render_state_row_get(it, DEDEDOZ_RENDER_STATE_ROW_DATA_SELECTION, &rs);
    if (rows == 2) {
      CHECK_EQ(sel_result, DEDEDOZ_OK);
      CHECK_EQ(rs.start, 3);
      CHECK_EQ(rs.end, 5);
    } else {
      CHECK_EQ(sel_result, DEDEDOZ_NO_VALUE);
      /* Eight bytes from start cover start, end and the padding, that is, everything after the
         size field. */
      CHECK(check_untouched(&rs.start, 8));
    }
    /* One cells object serves all the rows and is aimed afresh at each. */
    CHECK_EQ(dededoz_render_state_row_get(it, DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS, &cells), DEDEDOZ_OK);
    uint32_t n = 0;
    uint32_t selected = 0;
    while (dededoz_render_state_row_cells_next(cells)) {
      bool on = false;
      CHECK_EQ(dededoz_render_state_row_cells_get(cells, DEDEDOZ_RENDER_STATE_CELL_DATA_SELECTED, &on), DEDEDOZ_OK);
      selected += on;
      /* No buffer and zero capacity are enough for an empty cell. len begins at 99, so reading 0
         proves that it was written. */
      dededoz_render_state_cell_text text = {NULL, 0, 99};
      CHECK_EQ(dededoz_render_state_row_cells_get(cells, DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT, &text), DEDEDOZ_OK);
      CHECK_EQ(text.len, 0u);
      ++n;
    }
    CHECK_EQ(n, 80u);
    /* Both ends of a selection are included: columns 3, 4 and 5 give three cells on row 2. */
    CHECK_EQ(selected, rows == 2 ? 3u : 0u);
    ++rows;
  }
  CHECK_EQ(rows, 24);

  /* After an update the iterator must be aimed again. */
  CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &it), DEDEDOZ_OK);
  CHECK(dededoz_render_state_row_iterator_next(it));
  CHECK_EQ(dededoz_render_state_update(s, t), DEDEDOZ_OK);
  bool row_dirty = false;
  /* The iterator stood on a valid row before the update; now reading is refused and next returns
     false. */
  CHECK_EQ(dededoz_render_state_row_get(it, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &row_dirty), DEDEDOZ_INVALID_VALUE);
  CHECK(!dededoz_render_state_row_iterator_next(it));

  dededoz_render_state_row_cells_free(cells);
  dededoz_render_state_row_iterator_free(it);
  dededoz_render_state_free(s);
  dededoz_terminal_free(t);
}

static void test_render_records(void) {
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);
  dededoz_rgb cursor_colour = {7, 8, 9};
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_COLOR_CURSOR, &cursor_colour), DEDEDOZ_OK);
  dededoz_render_state s = NULL;
  CHECK_EQ(dededoz_render_state_new(NULL, &s), DEDEDOZ_OK);
  CHECK_EQ(dededoz_render_state_update(s, t), DEDEDOZ_OK);

  /* A cursor record of 16 bytes: nothing from byte 16 on. */
  dededoz_render_state_cursor cursor;
  memset(&cursor, SENTINEL_BYTE, sizeof(cursor));
  /* The caller's size limits what is written: blinking, further_flag and visual_style lie at 16 or
     beyond and must keep their sentinel bytes. */
  cursor.size = 16;
  CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_CURSOR, &cursor), DEDEDOZ_OK);
  CHECK_EQ(cursor.size, 16u);
  CHECK(cursor.in_viewport);
  CHECK_EQ(cursor.viewport_x, 0);
  CHECK_EQ(cursor.viewport_y, 0);
  CHECK(cursor.visible);
  CHECK(check_untouched((const uint8_t*)&cursor + 16, sizeof(cursor) - 16));

  /* A colours record of 18 + 3 x 16 bytes: the colours and 16 palette entries. */
  dededoz_render_state_colors colors;
  memset(&colors, SENTINEL_BYTE, sizeof(colors));
  /* 18 + 48 = 66 bytes, which ends right after palette entry 15. */
  colors.size = 18 + 3 * 16;
  CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_COLORS, &colors), DEDEDOZ_OK);
  CHECK(colors.cursor.r == 7 && colors.cursor.g == 8 && colors.cursor.b == 9);
  CHECK(colors.cursor_has_value);
  CHECK(colors.palette[1].r == 0xcc && colors.palette[1].g == 0x66 && colors.palette[1].b == 0x66);
  CHECK(check_untouched(&colors.palette[16], sizeof(colors) - offsetof(dededoz_render_state_colors, palette[16])));

  /* Too small: refused and untouched. */
  memset(&colors, SENTINEL_BYTE, sizeof(colors));
  /* Seven bytes cannot hold even the size field. */
  colors.size = 7;
  CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_COLORS, &colors), DEDEDOZ_INVALID_VALUE);
  /* The check starts at byte 8 because the size field before it was written by the test. */
  CHECK(check_untouched(&colors.background, sizeof(colors) - 8));

  /* Unknown keys and null outputs write nothing. */
  uint8_t buf[800];
  const uint32_t bad_keys[] = {0, 22, 23, 100, 0xFFFFFFFFu};
  for (size_t i = 0; i < sizeof(bad_keys) / sizeof(bad_keys[0]); ++i) {
    memset(buf, SENTINEL_BYTE, sizeof(buf));
    CHECK_EQ(dededoz_render_state_get(s, (dededoz_render_state_data)bad_keys[i], buf), DEDEDOZ_INVALID_VALUE);
    CHECK(check_untouched(buf, sizeof(buf)));
  }
  for (uint32_t key = 0; key <= 21; ++key) {
    CHECK_EQ(dededoz_render_state_get(s, (dededoz_render_state_data)key, NULL), DEDEDOZ_INVALID_VALUE);
    CHECK_EQ(dededoz_render_state_get(NULL, (dededoz_render_state_data)key, buf), DEDEDOZ_INVALID_VALUE);
  }
  /* The cursor has no position outside the viewport, the colour none when unset. */
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_COLOR_CURSOR, NULL), DEDEDOZ_OK);
  /* Without this update the state would still report the old cursor colour. */
  CHECK_EQ(dededoz_render_state_update(s, t), DEDEDOZ_OK);
  memset(buf, SENTINEL_BYTE, sizeof(buf));
  /* An unset colour gives DEDEDOZ_INVALID_VALUE, whereas a row without a selection gives
     DEDEDOZ_NO_VALUE. */
  CHECK_EQ(dededoz_render_state_get(s, DEDEDOZ_RENDER_STATE_DATA_COLOR_CURSOR, buf), DEDEDOZ_INVALID_VALUE);
  CHECK(check_untouched(buf, 3));

  dededoz_render_state_free(s);
  dededoz_terminal_free(t);
}

void test_render(void) {
  test_render_lifecycle();
  test_render_walk();
  test_render_records();
}

void test_selection_gesture(void) {
  dededoz_selection_gesture g = (dededoz_selection_gesture)&g;
  CHECK_EQ(dededoz_selection_gesture_new(NULL, NULL), DEDEDOZ_INVALID_VALUE);
  counting_allocator state = {0};
  dededoz_allocator a = counting_allocator_table(&state);
  state.fail_at = 1;
  CHECK_EQ(dededoz_selection_gesture_new(&a, &g), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(g == NULL);
  dededoz_selection_gesture_event_handle e = (dededoz_selection_gesture_event_handle)&e;
  CHECK_EQ(dededoz_selection_gesture_event_new(NULL, &e, 5), DEDEDOZ_INVALID_VALUE);
  /* An unknown event kind leaves the handle as it was, while a refused allocation sets it to null. */
  CHECK(e == (dededoz_selection_gesture_event_handle)&e);
  state.fail_at = state.allocations + 1;
  CHECK_EQ(dededoz_selection_gesture_event_new(&a, &e, DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(e == NULL);

  /* The boundary list is copied; a copy that cannot be made changes nothing. */
  state.fail_at = 0;
  CHECK_EQ(dededoz_selection_gesture_event_new(&a, &e, DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_OK);
  uint32_t space = ' ';
  dededoz_selection_gesture_boundaries list = {&space, 1};
  state.fail_at = state.allocations + 1;
  CHECK_EQ(dededoz_selection_gesture_event_set(e, DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES, &list),
           DEDEDOZ_OUT_OF_MEMORY);
  state.fail_at = 0;
  /* The same event accepts the list after the failed attempt, so that failure left it usable. */
  CHECK_EQ(dededoz_selection_gesture_event_set(e, DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES, &list), DEDEDOZ_OK);
  space = 'x'; /* the event holds its own copy */
  dededoz_selection_gesture_event_free(e);
  /* Zero live blocks means that freeing the event also released its copied list. */
  CHECK_EQ(state.live_blocks, 0u);

  /* A press and a drag across two cells, installed as the terminal's selection. */
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 20, 5), DEDEDOZ_OK);
  CHECK_EQ(dededoz_selection_gesture_new(&a, &g), DEDEDOZ_OK);
  dededoz_selection_gesture_event_handle press = NULL;
  dededoz_selection_gesture_event_handle drag = NULL;
  CHECK_EQ(dededoz_selection_gesture_event_new(&a, &press, DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_OK);
  CHECK_EQ(dededoz_selection_gesture_event_new(&a, &drag, DEDEDOZ_SELECTION_GESTURE_DRAG), DEDEDOZ_OK);
  dededoz_selection out;
  memset(&out, SENTINEL_BYTE, sizeof(out));
  CHECK_EQ(dededoz_selection_gesture_event(g, t, press, &out), DEDEDOZ_INVALID_VALUE); /* no cell */
  dededoz_grid_ref cell = viewport_ref(t, 2, 1);
  /* With the geometry set below, cells are 10 wide from a left edge of 0, so x = 21 falls just
     inside column 2 and the drag's x = 39 near the far edge of column 3. The drag therefore covers
     both cells. */
  dededoz_selection_gesture_position pos = {21, 25};
  CHECK_EQ(dededoz_selection_gesture_event_set(press, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &cell), DEDEDOZ_OK);
  CHECK_EQ(dededoz_selection_gesture_event_set(press, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &pos), DEDEDOZ_OK);
  /* A single press is accepted but selects nothing, so out keeps its sentinel bytes. */
  CHECK_EQ(dededoz_selection_gesture_event(g, t, press, &out), DEDEDOZ_NO_VALUE);
  CHECK(check_untouched(&out, sizeof(out)));

  cell = viewport_ref(t, 3, 1);
  pos.x = 39;
  CHECK_EQ(dededoz_selection_gesture_event_set(drag, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &cell), DEDEDOZ_OK);
  CHECK_EQ(dededoz_selection_gesture_event_set(drag, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &pos), DEDEDOZ_OK);
  CHECK_EQ(dededoz_selection_gesture_event(g, t, drag, &out), DEDEDOZ_INVALID_VALUE); /* no geometry */
  dededoz_selection_gesture_geometry geometry = {20, 10, 0, 100};
  CHECK_EQ(dededoz_selection_gesture_event_set(drag, DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY, &geometry), DEDEDOZ_OK);
  /* The same drag event succeeds once it has a geometry, without a new press, so the refused
     attempt did not end the gesture. */
  CHECK_EQ(dededoz_selection_gesture_event(g, t, drag, &out), DEDEDOZ_OK);
  /* The size was never set by the test, so the library fills it in, which lets out be installed
     directly below. */
  CHECK_EQ(out.size, sizeof(out));
  CHECK_EQ(out.start.size, sizeof(dededoz_grid_ref));
  CHECK_EQ(out.start.x, 2);
  CHECK_EQ(out.end.x, 3);
  CHECK(!out.rectangle);
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_SELECTION, &out), DEDEDOZ_OK);
  dededoz_selection current;
  memset(&current, 0, sizeof(current));
  CHECK_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_SELECTION, &current), DEDEDOZ_OK);
  bool equal = false;
  /* The call's status and its answer are separate: equal carries the result and starts as false. */
  CHECK_EQ(dededoz_terminal_selection_equal(t, &current, &out, &equal), DEDEDOZ_OK);
  CHECK(equal);

  dededoz_selection_gesture_event_free(drag);
  dededoz_selection_gesture_event_free(press);
  /* Freeing the gesture takes the terminal, so the terminal must still be alive here. It was made
     with a null allocator, so its own blocks do not appear in the count checked next. */
  dededoz_selection_gesture_free(g, t);
  CHECK_EQ(state.live_blocks, 0u);
  dededoz_terminal_free(t);
}
