// The application's handle on one emulator of the terminal library: it creates the emulator
// with the options the pane wants, feeds it the program's output, resizes it, gives it the
// theme's colours, and reads back what to paint. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dededoz/dededoz.h"
#include "src/vt/link_text.h"
#include "src/vt/placement.h"
#include "src/vt/snapshot.h"
#include "src/win32_keys/win32_keys.h"
#include "zoda/async/time.h"

namespace mirvo_app::vt {

// The colours given to an emulator. `selection` and `minimum_contrast` stay with the
// application: the snapshot applies them.
struct TerminalTheme {
  std::array<Rgb, 16> ansi{};
  float minimum_contrast = 1;
  Rgb foreground;
  Rgb background;
  Rgb cursor;
  Rgb selection;

  // Equal when every colour is and the contrasts compare equal as numbers (a NaN never does).
  bool same_as(const TerminalTheme& other) const;
};

// The theme of the settings in effect on this thread. Missing or unreadable colours read as
// magenta.
TerminalTheme theme();

// What the library's callbacks write. Its address stays fixed for the emulator's life: the
// library holds it as the callbacks' user data.
struct Shared {
  // Bytes the emulator wrote back (answers to queries, reports), for the pane to send.
  std::string replies;
  // Text an accepted clipboard write wants on the clipboard, for the pane to take.
  std::optional<std::string> clipboard;
  // When the program began holding the picture (synchronized output); none when not held.
  std::optional<zoda::Instant> hold_since;
  dededoz_render_state render_state = nullptr;
  // What size queries are answered with; a zero cell size answers "unknown".
  uint16_t rows = 0;
  uint16_t cols = 0;
  uint32_t cell_width = 0;
  uint32_t cell_height = 0;
  bool title_changed = false;
  // Refreshed from the settings before every output chunk.
  bool allow_clipboard_write = true;
  // The clock the hold is measured with: the dispatcher's in the pane, virtual in tests.
  std::function<zoda::Instant()> now = zoda::time::monotonic_now;
};

// A row cache key: the 16 bytes the library gives each row; stable while the row shows the
// same stored line.
struct RowIdentity {
  uint64_t serial = 0;
  uint64_t row = 0;
  friend constexpr bool operator==(const RowIdentity&, const RowIdentity&) = default;
};
struct RowIdentityHash {
  size_t operator()(const RowIdentity& id) const noexcept;
};

// A row's selected columns, inclusive.
struct RowSelection {
  uint16_t start = 0;
  uint16_t end = 0;
  friend constexpr bool operator==(const RowSelection&, const RowSelection&) = default;
};

struct CachedRow {
  Row cells;
  std::optional<RowSelection> selection;
  uint64_t shown = 0;  // the last snapshot that showed the row
};

class Vt {
 public:
  // An emulator of `cols` x `rows` cells; a zero is raised to 1 for the library while `cols` and
  // `rows` keep what was given. Ends the process when the library refuses to make it.
  Vt(uint16_t cols, uint16_t rows);
  // The same emulator, or none when the library refuses one of its objects (out of memory):
  // the caller reports that rather than ending the process.
  static std::unique_ptr<Vt> make(uint16_t cols, uint16_t rows);
  ~Vt();
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;
  // Moving keeps the library objects (and `shared` at its address); the moved-from handle owns
  // nothing.
  Vt(Vt&& other) noexcept;
  Vt& operator=(Vt&& other) noexcept;

  // Feeds output of the program. The library's callbacks run inside.
  void write(std::string_view bytes);
  // A new grid size in cells and cell size in device pixels; nothing when either count is 0.
  void resize(uint16_t cols, uint16_t rows, uint32_t cell_width, uint32_t cell_height);
  // Stores and applies `theme` when it differs from the stored one (and then rebuilds every row
  // on the next frame).
  void set_theme(const TerminalTheme& theme);
  // Pushes the stored theme into the library.
  void apply_theme();
  // The title, once after each change; not UTF-8 bytes read as U+FFFD.
  std::optional<std::string> take_title();
  // Whether painting now would show something other than the last frame.
  bool shows_change();

  // What to paint this frame. Brings the picture up to date unless the program holds it, and
  // ends a hold older than one second.
  Snapshot frame();
  // What painting now would show, condensed; changes nothing.
  DrawnState drawable() const;
  // The emulator is not shown: the rows kept only for painting (the library's and the cache
  // here) go, and the next frame builds them again. A picture the program holds stays.
  void forget_frame();

  // The images to draw, by z ascending. Computed once between changes of the terminal.
  std::vector<PlacedImage> placements();
  // A rectangle of an image's pixels as BGRA (width, height, bytes); nothing while the image is
  // missing or incomplete, or when the rectangle lies outside it.
  using Bgra = BgraPixels;
  std::optional<Bgra> image_bgra(uint32_t image, ImageRect source) const;

  dededoz_terminal library_terminal() const { return terminal; }

  // The find bar's search.
  dededoz_search search = nullptr;
  uint64_t search_total = 0;
  std::optional<uint64_t> search_selected;
  bool search_done = false;
  std::vector<SearchSpan> search_spans;
  // The last encoded mouse motion report.
  std::string last_mouse_report;
  // Watches the output for the Windows console input mode.
  win32_keys::Win32Input win32_input;
  // What the last frame showed.
  DrawnState drawn;
  std::unique_ptr<Shared> shared;
  // Rows of the last frame by identity.
  std::unordered_map<RowIdentity, CachedRow, RowIdentityHash> rows_cache;
  dededoz_terminal terminal = nullptr;
  dededoz_render_state_row_iterator row_iterator = nullptr;
  dededoz_render_state_row_cells row_cells = nullptr;
  dededoz_key_encoder key_encoder = nullptr;
  dededoz_key_event key_event = nullptr;
  dededoz_mouse_encoder mouse_encoder = nullptr;
  dededoz_mouse_event mouse_event = nullptr;
  TerminalTheme theme;
  // The library's own 256 colours, read once at creation; the theme replaces the first 16.
  std::array<Rgb, 256> base_palette{};
  dededoz_selection_gesture gesture = nullptr;
  dededoz_selection_gesture_event_handle press_event = nullptr;
  dededoz_selection_gesture_event_handle drag_event = nullptr;
  dededoz_selection_gesture_event_handle release_event = nullptr;
  // What `rows_cache` was built for.
  uint16_t frame_cols = 0;
  uint64_t frame_colors = 0;
  uint64_t frames = 0;  // snapshots taken, which mark the cached rows they show
  // The last list of placed images; emptied by output, resizes and scrolling.
  std::optional<std::vector<PlacedImage>> placements_cache;
  // The grid size as last set.
  uint16_t cols = 0;
  uint16_t rows = 0;
  bool search_live = false;

  // What the person's input becomes for the program, and how it moves the view (input.cpp).

  // One key press under the terminal's keyboard modes; empty when the encoder gives nothing.
  // A text holding control characters is dropped together with the consumed modifiers.
  std::string encode_key(uint16_t code, uint16_t mods, uint16_t consumed, std::optional<std::string_view> text,
                         uint32_t unshifted);
  // One mouse report under the terminal's mouse modes; cell sizes and position in device pixels.
  // Empty when nothing is reported, and for a motion report equal to the previous report.
  std::string encode_mouse(dededoz_mouse_action action, std::optional<dededoz_mouse_button> button, uint16_t mods,
                           float cell_width, float cell_height, bool any_pressed, float x, float y);
  // Pasted text as the program asked for it: bracketed (with any end marker inside removed), or
  // with CR LF and LF turned into CR.
  std::string paste_bytes(std::string_view text) const;
  bool mode(uint16_t mode) const;
  bool mouse_tracking() const;
  bool alternate_screen() const;
  uint8_t kitty_keyboard_flags() const;
  std::optional<dededoz_terminal_scrollbar> scrollbar() const;

  void scroll_to_row(uint64_t row);
  void scroll_to_top();
  void scroll_viewport(int64_t rows);
  void scroll_to_bottom();

  // Feeds the selection gesture one event at viewport cell (col, row), offsets from the grid's
  // corner in logical pixels; a cell that names no grid cell changes nothing.
  void select(dededoz_selection_gesture_kind action, uint16_t col, uint16_t row, float x, float y, float cell_width,
              float grid_height);
  void clear_selection();
  // The selected text, soft wraps joined and trailing blanks trimmed; none when empty.
  std::optional<std::string> selection_text() const;

  // The find bar's search (search.cpp).
  void start_search(std::string_view needle);
  void set_search_needle(std::string_view needle);
  // One step of the incremental search; true when any result changed.
  bool progress_search();
  void read_search_data(uint32_t progress);
  // Selects the next (older) or previous match and shows it; false when the library refused.
  bool select_match(bool previous);
  // Ends the live search: no needle, no results.
  void stop_search();

  // Links (links.cpp): the link through viewport cell (col, row). `target` is set for a URL, a
  // file or a terminal, and left alone for a hyperlink written by the program.
  std::optional<LinkHit> link_at(uint16_t col, uint16_t row, const LinkPane& pane,
                                 std::optional<links::LinkTarget>& target);
  // The link through spot `index` of a joined text; `top` is the screen row of the viewport's
  // first row.
  std::optional<LinkHit> link_in(const JoinedText& joined, size_t index, uint32_t top, const LinkPane& pane,
                                 std::optional<links::LinkTarget>& target, bool files_only) const;
  // Screen row `row` read for links; none when the library cannot reach it.
  std::optional<LinkRow> link_row(uint32_t row) const;

 private:
  struct Fallible {};
  // The library object that refused and its code; `what` is null when all were made.
  struct Refusal {
    const char* what = nullptr;
    dededoz_result code = DEDEDOZ_OK;
  };
  Vt(Fallible, uint16_t cols, uint16_t rows);
  Refusal build();
  // Frees every library object, in the order the library needs.
  void release();
  // Feeds the live search the terminal's new content and reads its results again.
  void refresh_search();
  // Ends a hold older than one second; true while the picture is still held.
  bool held();
  Row build_row(const std::optional<RowSelection>& selection, Rgb default_fg);
};

// The placeholder runs of every viewport row that holds placeholder cells.
std::vector<PlaceholderRun> placeholder_runs(dededoz_terminal terminal);

// The library calls these with the terminal and the Vt's `Shared` as user data.
void on_write_pty(dededoz_terminal terminal, void* shared, const uint8_t* data, size_t len);
void on_render_hold(dededoz_terminal terminal, void* shared, bool hold);
void on_title(dededoz_terminal terminal, void* shared);
bool on_size(dededoz_terminal terminal, void* shared, dededoz_size_report* out);
void on_clipboard_write(dededoz_terminal terminal, void* shared, const dededoz_clipboard_write* request);

}  // namespace mirvo_app::vt
