/* One emulated terminal: created, fed the bytes its program writes, resized, scrolled, set
 * through one setter and read through one getter. Everything a program asks of its host (replies,
 * title changes, the clipboard, window size) reaches the caller through effect callbacks, which
 * run synchronously inside the call that caused them, on the caller's thread. A callback may read
 * the terminal but must not free it or feed it bytes. */
#ifndef DEDEDOZ_TERMINAL_H
#define DEDEDOZ_TERMINAL_H

#include "dededoz/common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dededoz_terminal_impl* dededoz_terminal;

typedef struct {
  uint8_t r;
  uint8_t g;
  uint8_t b;
} dededoz_rgb;

/* A mode: the DEC private mode number, or 0x8000 plus the number of an ANSI mode. */
typedef struct {
  uint16_t mode;
  bool value;
} dededoz_mode_value;

typedef enum {
  DEDEDOZ_SCROLL_VIEWPORT_TOP = 0,
  DEDEDOZ_SCROLL_VIEWPORT_BOTTOM = 1,
  DEDEDOZ_SCROLL_VIEWPORT_DELTA = 2,
  DEDEDOZ_SCROLL_VIEWPORT_ROW = 3,
  DEDEDOZ_SCROLL_VIEWPORT_DELTA_PROMPT = 4, /* larger tags act as this one */
} dededoz_scroll_viewport_tag;

typedef struct {
  uint32_t tag; /* dededoz_scroll_viewport_tag */
  union {
    int64_t delta;        /* rows; negative goes towards older output */
    uint64_t row;         /* row index counted from the first scrollback row */
    int64_t delta_prompt; /* shell prompts */
  } value;
} dededoz_scroll_viewport;

/* The grid and cell size (not sized). */
typedef struct {
  uint16_t rows;
  uint16_t columns;
  uint32_t cell_width;  /* pixels */
  uint32_t cell_height; /* pixels */
} dededoz_size_report;

typedef struct {
  uint64_t total;  /* rows of the active screen, scrollback included */
  uint64_t offset; /* the viewport's top row, counted from the first scrollback row */
  uint64_t len;    /* rows visible */
} dededoz_terminal_scrollbar;

/* Memory use (sized: set `size` to at least 112 before the call). */
typedef struct {
  uint64_t size;
  uint64_t valid;
  uint64_t primary_pages;
  uint64_t primary_pool_bytes;
  uint64_t primary_page_bytes;
  uint64_t primary_compressed_pages;
  uint64_t primary_compressed_bytes;
  uint64_t primary_image_bytes;
  uint64_t alternate_pages;
  uint64_t alternate_pool_bytes;
  uint64_t alternate_page_bytes;
  uint64_t alternate_compressed_pages;
  uint64_t alternate_compressed_bytes;
  uint64_t alternate_image_bytes;
} dededoz_terminal_memory;

/* Effect records --------------------------------------------------------------------------- */

/* Filled by the device_attributes callback; zeroed by the library before the call. */
typedef struct {
  uint16_t conformance_level;
  uint16_t features[64];
  size_t feature_count; /* values above 64 count as 64 */
  uint16_t device_type;
  uint16_t firmware_version;
  uint16_t rom_cartridge;
  uint32_t unit_id;
} dededoz_device_attributes;

typedef struct {
  size_t size; /* 40 */
  dededoz_string title;
  dededoz_string body;
} dededoz_desktop_notification;

typedef struct {
  size_t size;      /* 16 */
  uint32_t state;   /* 0 remove, 1 set, 2 error, 3 indeterminate, 4 paused */
  uint8_t progress; /* 0 to 100, or 255 when not given */
} dededoz_progress_report;

typedef enum {
  DEDEDOZ_SEMANTIC_PROMPT_PROMPT_START = 1,
  DEDEDOZ_SEMANTIC_PROMPT_INPUT_START = 2,
  DEDEDOZ_SEMANTIC_PROMPT_OUTPUT_START = 3,
  DEDEDOZ_SEMANTIC_PROMPT_COMMAND_END = 4,
} dededoz_semantic_prompt_event;

typedef struct {
  size_t size;          /* 56 */
  uint32_t event;       /* dededoz_semantic_prompt_event */
  uint32_t prompt_kind; /* prompt start: 0 initial, 1 right, 2 continuation, 3 secondary */
  bool has_exit_code;
  int32_t exit_code;
  dededoz_string command_line; /* output start */
  dededoz_string error;        /* command end */
} dededoz_semantic_prompt;

typedef struct {
  uint32_t kind; /* always 0: a size in character cells */
  uint32_t _padding;
  uint16_t rows;    /* 0 when the sequence left it out */
  uint16_t columns; /* 0 when the sequence left it out */
} dededoz_resize_window;

typedef enum {
  DEDEDOZ_UNKNOWN_SEQUENCE_APC = 0,
  DEDEDOZ_UNKNOWN_SEQUENCE_OSC = 1,
} dededoz_unknown_sequence_kind;

typedef struct {
  uint32_t kind; /* dededoz_unknown_sequence_kind */
  union {
    struct {
      bool truncated;      /* the capture stopped at its limit */
      dededoz_string data; /* the body, without introducer and terminator */
    } apc;
    struct {
      bool truncated;
      dededoz_string data; /* begins with the OSC number */
      uint32_t bel_terminated;
    } osc;
    uint8_t _reserved[128];
  } value;
} dededoz_unknown_sequence;

typedef struct {
  size_t size;      /* 88 */
  uint32_t state;   /* 0 idle, 1 working, 2 done, 3 blocked, 4 error, 5 clear */
  uint32_t kind;    /* when blocked: 1 permission, 2 question, 3 auth; else 0 */
  uint8_t progress; /* 0 to 100, or 255 */
  dededoz_string id;
  dededoz_string app;
  dededoz_string title;
  dededoz_string message;
} dededoz_program_status;

/* Clipboard requests and replies ------------------------------------------------------------ */

typedef enum {
  DEDEDOZ_CLIPBOARD_STANDARD = 0,
  DEDEDOZ_CLIPBOARD_SELECTION = 1,
  DEDEDOZ_CLIPBOARD_PRIMARY = 2,
} dededoz_clipboard_location;

typedef struct {
  dededoz_string mime;
  dededoz_string data;
} dededoz_clipboard_item;

typedef enum {
  DEDEDOZ_CLIPBOARD_WRITE_DONE = 0,
  DEDEDOZ_CLIPBOARD_WRITE_PERMISSION_DENIED = 1,
  DEDEDOZ_CLIPBOARD_WRITE_NOT_SUPPORTED = 2,
  DEDEDOZ_CLIPBOARD_WRITE_BUSY = 3,
  DEDEDOZ_CLIPBOARD_WRITE_INVALID = 4,
  DEDEDOZ_CLIPBOARD_WRITE_IO_ERROR = 5,
} dededoz_clipboard_write_status;

typedef struct {
  size_t size;     /* 16 */
  uint32_t status; /* dededoz_clipboard_write_status; unknown values count as not supported */
  bool remember;   /* remember the permission for the request's name and password */
} dededoz_clipboard_write_reply;

typedef struct dededoz_clipboard_write dededoz_clipboard_write;
struct dededoz_clipboard_write {
  size_t size;       /* 72 */
  uint32_t location; /* dededoz_clipboard_location */
  const dededoz_clipboard_item* items;
  size_t item_count; /* 0 asks to clear the clipboard */
  dededoz_string name;
  bool granted;
  bool has_password;
  void* reply_context;
  /* Answers the request; only while the callback runs, once. */
  void (*reply)(const dededoz_clipboard_write* request, const dededoz_clipboard_write_reply* reply);
};

typedef enum {
  DEDEDOZ_CLIPBOARD_READ_DATA = 0,
  DEDEDOZ_CLIPBOARD_READ_PERMISSION_DENIED = 1,
  DEDEDOZ_CLIPBOARD_READ_NOT_SUPPORTED = 2,
  DEDEDOZ_CLIPBOARD_READ_BUSY = 3,
  DEDEDOZ_CLIPBOARD_READ_IO_ERROR = 4,
} dededoz_clipboard_read_status;

typedef struct {
  size_t size;     /* 56 */
  uint32_t status; /* dededoz_clipboard_read_status; unknown values count as not supported */
  const dededoz_clipboard_item* items;
  size_t item_count;
  const dededoz_string* mime_types; /* answers list_types */
  size_t mime_type_count;
  bool remember;
} dededoz_clipboard_read_reply;

typedef struct dededoz_clipboard_read dededoz_clipboard_read;
struct dededoz_clipboard_read {
  size_t size;       /* 80 */
  uint32_t location; /* dededoz_clipboard_location */
  const dededoz_string* mime_types;
  size_t mime_type_count;
  bool list_types;
  dededoz_string name;
  bool granted;
  bool has_password;
  void* reply_context;
  void (*reply)(const dededoz_clipboard_read* request, const dededoz_clipboard_read_reply* reply);
};

/* Callbacks: the terminal and the user data (option 0) come first. */
typedef void (*dededoz_terminal_write_pty_fn)(dededoz_terminal, void* user_data, const uint8_t* data, size_t len);
typedef void (*dededoz_terminal_bell_fn)(dededoz_terminal, void* user_data);
typedef dededoz_string (*dededoz_terminal_enquiry_fn)(dededoz_terminal, void* user_data);
typedef dededoz_string (*dededoz_terminal_xtversion_fn)(dededoz_terminal, void* user_data);
typedef void (*dededoz_terminal_title_changed_fn)(dededoz_terminal, void* user_data);
typedef bool (*dededoz_terminal_window_size_fn)(dededoz_terminal, void* user_data, dededoz_size_report* out);
typedef bool (*dededoz_terminal_color_scheme_fn)(dededoz_terminal, void* user_data, uint32_t* out);
typedef bool (*dededoz_terminal_device_attributes_fn)(dededoz_terminal, void* user_data,
                                                      dededoz_device_attributes* out);
typedef void (*dededoz_terminal_pwd_changed_fn)(dededoz_terminal, void* user_data);
typedef void (*dededoz_terminal_clipboard_write_fn)(dededoz_terminal, void* user_data,
                                                    const dededoz_clipboard_write* request);
typedef void (*dededoz_terminal_desktop_notification_fn)(dededoz_terminal, void* user_data,
                                                         const dededoz_desktop_notification* notification);
typedef void (*dededoz_terminal_progress_report_fn)(dededoz_terminal, void* user_data,
                                                    const dededoz_progress_report* report);
typedef void (*dededoz_terminal_unknown_sequence_fn)(dededoz_terminal, void* user_data,
                                                     const dededoz_unknown_sequence* sequence);
typedef void (*dededoz_terminal_clipboard_read_fn)(dededoz_terminal, void* user_data,
                                                   const dededoz_clipboard_read* request);
typedef void (*dededoz_terminal_render_hold_fn)(dededoz_terminal, void* user_data, bool hold);
typedef void (*dededoz_terminal_semantic_prompt_fn)(dededoz_terminal, void* user_data,
                                                    const dededoz_semantic_prompt* event);
typedef void (*dededoz_terminal_reset_fn)(dededoz_terminal, void* user_data);
typedef void (*dededoz_terminal_program_status_fn)(dededoz_terminal, void* user_data,
                                                   const dededoz_program_status* status);
typedef void (*dededoz_terminal_resize_window_fn)(dededoz_terminal, void* user_data,
                                                  const dededoz_resize_window* request);

/* Options of dededoz_terminal_set. The value is the pointer itself for user data and callbacks
 * (null removes a callback); for every other option it points to the value, and null gives the
 * option's "no value" meaning. */
typedef enum {
  DEDEDOZ_TERMINAL_OPT_USER_DATA = 0,
  DEDEDOZ_TERMINAL_OPT_WRITE_PTY = 1,
  DEDEDOZ_TERMINAL_OPT_BELL = 2,
  DEDEDOZ_TERMINAL_OPT_ENQUIRY = 3,
  DEDEDOZ_TERMINAL_OPT_XTVERSION = 4,
  DEDEDOZ_TERMINAL_OPT_TITLE_CHANGED = 5,
  DEDEDOZ_TERMINAL_OPT_WINDOW_SIZE = 6,
  DEDEDOZ_TERMINAL_OPT_COLOR_SCHEME = 7,
  DEDEDOZ_TERMINAL_OPT_DEVICE_ATTRIBUTES = 8,
  DEDEDOZ_TERMINAL_OPT_TITLE = 9,                   /* dededoz_string; null: empty */
  DEDEDOZ_TERMINAL_OPT_PWD = 10,                    /* dededoz_string; null: empty */
  DEDEDOZ_TERMINAL_OPT_COLOR_FOREGROUND = 11,       /* dededoz_rgb; null: unset */
  DEDEDOZ_TERMINAL_OPT_COLOR_BACKGROUND = 12,       /* dededoz_rgb; null: unset */
  DEDEDOZ_TERMINAL_OPT_COLOR_CURSOR = 13,           /* dededoz_rgb; null: unset */
  DEDEDOZ_TERMINAL_OPT_COLOR_PALETTE = 14,          /* dededoz_rgb[256]; null: built-in */
  DEDEDOZ_TERMINAL_OPT_KITTY_IMAGE_LIMIT = 15,      /* uint64_t; null: 0 */
  DEDEDOZ_TERMINAL_OPT_KITTY_MEDIUM_FILE = 16,      /* bool */
  DEDEDOZ_TERMINAL_OPT_KITTY_TEMP_DIR = 17,         /* dededoz_string, at most 1,024 bytes */
  DEDEDOZ_TERMINAL_OPT_KITTY_MEDIUM_SHARED = 18,    /* bool */
  DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES = 19,          /* uint64_t; null: defaults */
  DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES_KITTY = 20,    /* uint64_t; null: default */
  DEDEDOZ_TERMINAL_OPT_SELECTION = 21,              /* dededoz_selection; null: clear */
  DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_STYLE = 22,   /* uint32_t 0 to 3; null: 1 */
  DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_BLINK = 23,   /* bool; null: false */
  DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL = 24,         /* bool; off or null: also forgets the glyphs */
  DEDEDOZ_TERMINAL_OPT_PWD_CHANGED = 25,
  DEDEDOZ_TERMINAL_OPT_CLIPBOARD_WRITE = 26,
  DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES = 27,   /* uint64_t; null: unlimited; 0: none */
  DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES = 28,   /* uint64_t; null: unlimited */
  DEDEDOZ_TERMINAL_OPT_DESKTOP_NOTIFICATION = 29,
  DEDEDOZ_TERMINAL_OPT_PROGRESS_REPORT = 30,
  DEDEDOZ_TERMINAL_OPT_CONTINUATION_MAX_BYTES = 31, /* uint64_t; 0 or null: off */
  DEDEDOZ_TERMINAL_OPT_TITLE_REPORT = 32,           /* bool; null: false */
  DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT = 33,           /* dededoz_mode_value: value and reset default */
  DEDEDOZ_TERMINAL_OPT_MODE = 34,                   /* dededoz_mode_value: value only */
  DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE = 35,
  DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES = 36,  /* uint64_t; null: 0 */
  DEDEDOZ_TERMINAL_OPT_TERMINAL_NAME = 37,          /* dededoz_string, at most 128 bytes */
  DEDEDOZ_TERMINAL_OPT_CLIPBOARD_READ = 38,
  DEDEDOZ_TERMINAL_OPT_KITTY_CLIPBOARD_BUDGET = 39, /* uint64_t; null: 67,108,864 */
  DEDEDOZ_TERMINAL_OPT_RESIZE_ANCHOR_BOTTOM = 40,   /* bool; null: true */
  DEDEDOZ_TERMINAL_OPT_RENDER_HOLD = 41,
  DEDEDOZ_TERMINAL_OPT_SEMANTIC_PROMPT = 42,
  DEDEDOZ_TERMINAL_OPT_RESET = 43,
  DEDEDOZ_TERMINAL_OPT_CHECKSUM_REPORT = 44,        /* bool; null: false */
  DEDEDOZ_TERMINAL_OPT_CHECKSUM_EXTENSION = 45,     /* uint8_t 0 to 31; null: 0 */
  DEDEDOZ_TERMINAL_OPT_PROGRAM_STATUS = 46,
  DEDEDOZ_TERMINAL_OPT_RESIZE_WINDOW = 47,
} dededoz_terminal_option;

/* Keys of dededoz_terminal_get, with the type the value pointer points to. */
typedef enum {
  DEDEDOZ_TERMINAL_DATA_INVALID = 0,
  DEDEDOZ_TERMINAL_DATA_COLUMNS = 1,                  /* uint16_t */
  DEDEDOZ_TERMINAL_DATA_ROWS = 2,                     /* uint16_t */
  DEDEDOZ_TERMINAL_DATA_CURSOR_X = 3,                 /* uint16_t */
  DEDEDOZ_TERMINAL_DATA_CURSOR_Y = 4,                 /* uint16_t */
  DEDEDOZ_TERMINAL_DATA_CURSOR_PENDING_WRAP = 5,      /* bool */
  DEDEDOZ_TERMINAL_DATA_ACTIVE_SCREEN = 6,            /* uint32_t: 0 primary, 1 alternate */
  DEDEDOZ_TERMINAL_DATA_CURSOR_VISIBLE = 7,           /* bool */
  DEDEDOZ_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS = 8,     /* uint8_t */
  DEDEDOZ_TERMINAL_DATA_SCROLLBAR = 9,                /* dededoz_terminal_scrollbar */
  DEDEDOZ_TERMINAL_DATA_CURSOR_STYLE = 10,            /* dededoz_style (grid_ref.h), written whole */
  DEDEDOZ_TERMINAL_DATA_MOUSE_TRACKING = 11,          /* bool */
  DEDEDOZ_TERMINAL_DATA_TITLE = 12,                   /* dededoz_string */
  DEDEDOZ_TERMINAL_DATA_PWD = 13,                     /* dededoz_string */
  DEDEDOZ_TERMINAL_DATA_TOTAL_ROWS = 14,              /* uint64_t */
  DEDEDOZ_TERMINAL_DATA_SCROLLBACK_ROWS = 15,         /* uint64_t */
  DEDEDOZ_TERMINAL_DATA_WIDTH_PX = 16,                /* uint32_t */
  DEDEDOZ_TERMINAL_DATA_HEIGHT_PX = 17,               /* uint32_t */
  DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND = 18,        /* dededoz_rgb */
  DEDEDOZ_TERMINAL_DATA_COLOR_BACKGROUND = 19,        /* dededoz_rgb */
  DEDEDOZ_TERMINAL_DATA_COLOR_CURSOR = 20,            /* dededoz_rgb */
  DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE = 21,           /* dededoz_rgb[256] */
  DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT = 22, /* dededoz_rgb */
  DEDEDOZ_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT = 23, /* dededoz_rgb */
  DEDEDOZ_TERMINAL_DATA_COLOR_CURSOR_DEFAULT = 24,    /* dededoz_rgb */
  DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE_DEFAULT = 25,   /* dededoz_rgb[256] */
  DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_LIMIT = 26,       /* uint64_t */
  DEDEDOZ_TERMINAL_DATA_KITTY_MEDIUM_FILE = 27,       /* bool */
  DEDEDOZ_TERMINAL_DATA_KITTY_TEMP_DIR = 28,          /* dededoz_string */
  DEDEDOZ_TERMINAL_DATA_KITTY_MEDIUM_SHARED = 29,     /* bool */
  DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE = 30,     /* void*, borrowed */
  DEDEDOZ_TERMINAL_DATA_SELECTION = 31,               /* dededoz_selection (selection.h), written whole */
  DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM = 32,      /* bool */
  DEDEDOZ_TERMINAL_DATA_HAD_ERROR = 33,               /* bool */
  DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_BYTES = 34,    /* uint64_t */
  DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_LINES = 35,    /* uint64_t */
  DEDEDOZ_TERMINAL_DATA_CONTINUATION_MAX_BYTES = 36,  /* uint64_t */
  DEDEDOZ_TERMINAL_DATA_MODE = 37,                    /* dededoz_mode_value, mode set by the caller */
  DEDEDOZ_TERMINAL_DATA_PARSER_IDLE = 38,             /* bool */
  DEDEDOZ_TERMINAL_DATA_CURSOR_AT_PROMPT = 39,        /* bool */
  DEDEDOZ_TERMINAL_DATA_KITTY_CLIPBOARD_BUDGET = 40,  /* uint64_t */
  DEDEDOZ_TERMINAL_DATA_MOUSE_SHAPE = 41,             /* uint32_t */
  DEDEDOZ_TERMINAL_DATA_MEMORY = 42,                  /* dededoz_terminal_memory, size set by the caller */
} dededoz_terminal_data;

/* A terminal of `cols` x `rows` cells; DEDEDOZ_INVALID_VALUE for a zero size. */
DEDEDOZ_API dededoz_result dededoz_terminal_new(const dededoz_allocator* allocator, dededoz_terminal* out,
                                                uint16_t cols, uint16_t rows);

DEDEDOZ_API void dededoz_terminal_free(dededoz_terminal terminal);

/* Feeds the bytes the terminal's program wrote. The input may be cut anywhere, also inside a
 * character or an escape sequence; malformed input never stops the stream. Effects fire inside
 * this call, in the order the bytes cause them. Does nothing for a null terminal. */
DEDEDOZ_API void dededoz_terminal_vt_write(dededoz_terminal terminal, const uint8_t* data, size_t len);

/* A new grid size and cell size in pixels. Ends synchronized output (the render_hold callback
 * hears "released" when it was on) and, while the program asked for in-band size reports,
 * sends one through write_pty. DEDEDOZ_INVALID_VALUE for a null terminal or a zero size,
 * DEDEDOZ_OUT_OF_MEMORY when the screens could not be resized. */
DEDEDOZ_API dededoz_result dededoz_terminal_resize(dededoz_terminal terminal, uint16_t cols, uint16_t rows,
                                                   uint32_t cell_width_px, uint32_t cell_height_px);

DEDEDOZ_API void dededoz_terminal_scroll_viewport(dededoz_terminal terminal, const dededoz_scroll_viewport* request);

DEDEDOZ_API dededoz_result dededoz_terminal_set(dededoz_terminal terminal, dededoz_terminal_option option,
                                                const void* value);

/* Reads one value; nothing is written unless the result is DEDEDOZ_OK. */
DEDEDOZ_API dededoz_result dededoz_terminal_get(dededoz_terminal terminal, dededoz_terminal_data key, void* value);

#ifdef __cplusplus
}
#endif

#endif
