/* The layout of every record that crosses the interface, as callers compiled against these
 * headers see it. A change here breaks every caller built earlier. */
#include <stddef.h>

#include "check.h"

/* The record name is pasted into the message, so a mismatch stops the build with text such as
   "dededoz_string size". */
#define SIZE_IS(type, n) _Static_assert(sizeof(type) == (n), #type " size")
/* The field may be a nested path such as value.osc.data; offsetof then counts from the start of
   the outer record. */
#define AT(type, field, n) _Static_assert(offsetof(type, field) == (n), #type "." #field " offset")

_Static_assert(sizeof(dededoz_result) == 4, "results are 32-bit");
/* Flags placed next to each other rely on this, such as granted at 48 and has_password at 49 in
   dededoz_clipboard_write. */
_Static_assert(sizeof(bool) == 1, "booleans are one byte");

/* Two pointers in 16 bytes: these numbers hold only where pointers are 8 bytes wide, so a 32-bit
   build stops here. */
SIZE_IS(dededoz_allocator, 16);
AT(dededoz_allocator, ctx, 0);
AT(dededoz_allocator, vtable, 8);
/* The slots are plain function pointers, so swapping two would keep the size at 32 and only the
   offsets below would catch it. */
SIZE_IS(dededoz_allocator_vtable, 32);
AT(dededoz_allocator_vtable, alloc, 0);
AT(dededoz_allocator_vtable, resize, 8);
AT(dededoz_allocator_vtable, remap, 16);
AT(dededoz_allocator_vtable, free, 24);

SIZE_IS(dededoz_string, 16);
AT(dededoz_string, ptr, 0);
AT(dededoz_string, len, 8);

SIZE_IS(dededoz_sys_image, 24);
AT(dededoz_sys_image, width, 0);
AT(dededoz_sys_image, height, 4);
AT(dededoz_sys_image, data, 8);
AT(dededoz_sys_image, data_len, 16);

/* Three bytes with no padding let colours sit back to back in an array: 256 palette entries take
   768 bytes. */
SIZE_IS(dededoz_rgb, 3);
SIZE_IS(dededoz_mode_value, 4);
AT(dededoz_mode_value, mode, 0);
AT(dededoz_mode_value, value, 2);

SIZE_IS(dededoz_scroll_viewport, 16);
AT(dededoz_scroll_viewport, tag, 0);
AT(dededoz_scroll_viewport, value, 8);

/* 2 + 2 + 4 + 4 bytes fill the record exactly, with no padding. */
SIZE_IS(dededoz_size_report, 12);
AT(dededoz_size_report, rows, 0);
AT(dededoz_size_report, columns, 2);
AT(dededoz_size_report, cell_width, 4);
AT(dededoz_size_report, cell_height, 8);

SIZE_IS(dededoz_terminal_scrollbar, 24);
AT(dededoz_terminal_scrollbar, total, 0);
AT(dededoz_terminal_scrollbar, offset, 8);
AT(dededoz_terminal_scrollbar, len, 16);

/* Six 8-byte slots for the primary screen start at 16 and the same six for the alternate at 64, so
   each alternate field lies 48 bytes after its primary twin. 16 + 12 × 8 gives 112. */
SIZE_IS(dededoz_terminal_memory, 112);
AT(dededoz_terminal_memory, valid, 8);
AT(dededoz_terminal_memory, primary_pages, 16);
AT(dededoz_terminal_memory, primary_pool_bytes, 24);
AT(dededoz_terminal_memory, primary_page_bytes, 32);
AT(dededoz_terminal_memory, primary_compressed_pages, 40);
AT(dededoz_terminal_memory, primary_compressed_bytes, 48);
AT(dededoz_terminal_memory, primary_image_bytes, 56);
AT(dededoz_terminal_memory, alternate_pages, 64);
AT(dededoz_terminal_memory, alternate_pool_bytes, 72);
AT(dededoz_terminal_memory, alternate_page_bytes, 80);
AT(dededoz_terminal_memory, alternate_compressed_pages, 88);
AT(dededoz_terminal_memory, alternate_compressed_bytes, 96);
AT(dededoz_terminal_memory, alternate_image_bytes, 104);

SIZE_IS(dededoz_device_attributes, 160);
AT(dededoz_device_attributes, conformance_level, 0);
/* The space for features ends before feature_count at 136; enlarging it past that point would move
   every later field. */
AT(dededoz_device_attributes, features, 2);
AT(dededoz_device_attributes, feature_count, 136);
AT(dededoz_device_attributes, device_type, 144);
AT(dededoz_device_attributes, firmware_version, 146);
AT(dededoz_device_attributes, rom_cartridge, 148);
AT(dededoz_device_attributes, unit_id, 152);

SIZE_IS(dededoz_desktop_notification, 40);
AT(dededoz_desktop_notification, title, 8);
AT(dededoz_desktop_notification, body, 24);

SIZE_IS(dededoz_progress_report, 16);
AT(dededoz_progress_report, state, 8);
AT(dededoz_progress_report, progress, 12);

SIZE_IS(dededoz_semantic_prompt, 56);
AT(dededoz_semantic_prompt, event, 8);
AT(dededoz_semantic_prompt, prompt_kind, 12);
AT(dededoz_semantic_prompt, has_exit_code, 16);
AT(dededoz_semantic_prompt, exit_code, 20);
AT(dededoz_semantic_prompt, command_line, 24);
AT(dededoz_semantic_prompt, error, 40);

AT(dededoz_resize_window, kind, 0);
AT(dededoz_resize_window, rows, 8);
AT(dededoz_resize_window, columns, 10);

/* The apc and osc arms overlay each other from offset 8, and kind tells them apart. The union has
   128 bytes, well beyond the last osc field checked here, at 32. */
SIZE_IS(dededoz_unknown_sequence, 136);
AT(dededoz_unknown_sequence, kind, 0);
AT(dededoz_unknown_sequence, value, 8);
AT(dededoz_unknown_sequence, value.apc.truncated, 8);
AT(dededoz_unknown_sequence, value.apc.data, 16);
AT(dededoz_unknown_sequence, value.osc.truncated, 8);
AT(dededoz_unknown_sequence, value.osc.data, 16);
AT(dededoz_unknown_sequence, value.osc.bel_terminated, 32);

/* The four fields from id onwards are 16 bytes apart, the size of a dededoz_string, and the last
   ends at 72 + 16 = 88. */
SIZE_IS(dededoz_program_status, 88);
AT(dededoz_program_status, state, 8);
AT(dededoz_program_status, kind, 12);
AT(dededoz_program_status, progress, 16);
AT(dededoz_program_status, id, 24);
AT(dededoz_program_status, app, 40);
AT(dededoz_program_status, title, 56);
AT(dededoz_program_status, message, 72);

SIZE_IS(dededoz_clipboard_item, 32);
AT(dededoz_clipboard_item, mime, 0);
AT(dededoz_clipboard_item, data, 16);

SIZE_IS(dededoz_clipboard_write, 72);
AT(dededoz_clipboard_write, location, 8);
AT(dededoz_clipboard_write, items, 16);
AT(dededoz_clipboard_write, item_count, 24);
AT(dededoz_clipboard_write, name, 32);
AT(dededoz_clipboard_write, granted, 48);
AT(dededoz_clipboard_write, has_password, 49);
AT(dededoz_clipboard_write, reply_context, 56);
AT(dededoz_clipboard_write, reply, 64);

/* The fields checked end before 16, and the total is a multiple of 8, so records in an array stay
   aligned. */
SIZE_IS(dededoz_clipboard_write_reply, 16);
AT(dededoz_clipboard_write_reply, status, 8);
AT(dededoz_clipboard_write_reply, remember, 12);

SIZE_IS(dededoz_clipboard_read, 80);
AT(dededoz_clipboard_read, location, 8);
AT(dededoz_clipboard_read, mime_types, 16);
AT(dededoz_clipboard_read, mime_type_count, 24);
AT(dededoz_clipboard_read, list_types, 32);
AT(dededoz_clipboard_read, name, 40);
AT(dededoz_clipboard_read, granted, 56);
AT(dededoz_clipboard_read, has_password, 57);
AT(dededoz_clipboard_read, reply_context, 64);
AT(dededoz_clipboard_read, reply, 72);

SIZE_IS(dededoz_clipboard_read_reply, 56);
AT(dededoz_clipboard_read_reply, status, 8);
AT(dededoz_clipboard_read_reply, items, 16);
AT(dededoz_clipboard_read_reply, item_count, 24);
AT(dededoz_clipboard_read_reply, mime_types, 32);
AT(dededoz_clipboard_read_reply, mime_type_count, 40);
AT(dededoz_clipboard_read_reply, remember, 48);

/* The coordinates keep the 4-byte spacing of dededoz_point_coordinate, but start at 8, after the
   tag. */
SIZE_IS(dededoz_point, 16);
AT(dededoz_point, tag, 0);
AT(dededoz_point, x, 8);
AT(dededoz_point, y, 12);
SIZE_IS(dededoz_point_coordinate, 8);
AT(dededoz_point_coordinate, x, 0);
AT(dededoz_point_coordinate, y, 4);

/* This record is embedded by value in dededoz_selection, so any growth here also moves that
   record's end and rectangle. */
SIZE_IS(dededoz_grid_ref, 24);
AT(dededoz_grid_ref, size, 0);
AT(dededoz_grid_ref, node, 8);
AT(dededoz_grid_ref, x, 16);
AT(dededoz_grid_ref, y, 18);

/* Each colour takes 16 bytes, at 8, 24 and 40, with its value 8 bytes in: fg_color at 8 puts
   _padding at 12 and value at 16. The eight one-byte flags then fill 56 to 63, which leaves
   underline aligned at 64. */
SIZE_IS(dededoz_style, 72);
AT(dededoz_style, fg_color, 8);
AT(dededoz_style, fg_color._padding, 12);
AT(dededoz_style, fg_color.value, 16);
AT(dededoz_style, bg_color, 24);
AT(dededoz_style, bg_color.value, 32);
AT(dededoz_style, underline_color, 40);
AT(dededoz_style, underline_color.value, 48);
AT(dededoz_style, bold, 56);
AT(dededoz_style, italic, 57);
AT(dededoz_style, faint, 58);
AT(dededoz_style, blink, 59);
AT(dededoz_style, inverse, 60);
AT(dededoz_style, invisible, 61);
AT(dededoz_style, strikethrough, 62);
AT(dededoz_style, overline, 63);
AT(dededoz_style, underline, 64);

/* 8 bytes, then two 24-byte grid references, put rectangle at 8 + 24 + 24 = 56; the remaining
   bytes up to 64 keep the size a multiple of the 8-byte alignment. */
SIZE_IS(dededoz_selection, 64);
AT(dededoz_selection, start, 8);
AT(dededoz_selection, end, 32);
AT(dededoz_selection, rectangle, 56);
_Static_assert(_Alignof(dededoz_selection) == 8, "selection records are 8-byte aligned");

/* Every enumeration value that a caller may pass as a number. */
_Static_assert(DEDEDOZ_OK == 0 && DEDEDOZ_OUT_OF_MEMORY == -1 && DEDEDOZ_INVALID_VALUE == -2 &&
                   DEDEDOZ_OUT_OF_SPACE == -3 && DEDEDOZ_NO_VALUE == -4,
               "result codes");
/* Callers built earlier hold these numbers as constants, so a new option or key must leave the
   existing values as they are. The lines here sample two values from each enumeration. */
_Static_assert(DEDEDOZ_TERMINAL_OPT_SELECTION == 21 && DEDEDOZ_TERMINAL_OPT_RESIZE_WINDOW == 47, "option numbers");
_Static_assert(DEDEDOZ_TERMINAL_DATA_SELECTION == 31 && DEDEDOZ_TERMINAL_DATA_MEMORY == 42, "data keys");
_Static_assert(DEDEDOZ_ROW_DATA_DIRTY == 8 && DEDEDOZ_CELL_DATA_COLOR_RGB == 11, "row and cell keys");

void test_records(void) {
  /* Everything above is checked by the compiler; at run time only that the union members share
   * their first fields, which the layout asserts cannot express. */
  dededoz_unknown_sequence seq;
  /* Only addresses are formed and nothing is read, so seq can stay uninitialised. */
  CHECK((void*)&seq.value.apc.data == (void*)&seq.value.osc.data);
}
