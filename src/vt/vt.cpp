// The emulator handle: creation, feeding, resizing, theme, title and the library's callbacks.
#include "src/vt/vt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "src/settings/effective.h"
#include "support/text.h"

namespace mirvo_app::vt {

namespace {

// Library objects the pane cannot work without; failing to make one is a programming error.
[[noreturn]] void vt_library_refused(const char* what, dededoz_result code) {
  // stderr is unbuffered by default and abort() flushes no stdio buffers, so the message has to be
  // written there, and before the abort.
  std::fprintf(stderr, "%s failed: %d\n", what, static_cast<int>(code));
  std::abort();
}


// The cast is valid only because build() registers exactly a Shared pointer as the terminal's user
// data.
Shared& shared_of(void* user_data) { return *static_cast<Shared*>(user_data); }

// Every callback's name in the library's option list, with the function's own type: a mismatch
// is a compile error rather than a call through the wrong signature.
constexpr dededoz_terminal_write_pty_fn vt_write_pty_hook = on_write_pty;
constexpr dededoz_terminal_render_hold_fn vt_render_hold_hook = on_render_hold;
constexpr dededoz_terminal_title_changed_fn vt_title_hook = on_title;
constexpr dededoz_terminal_window_size_fn vt_size_hook = on_size;
constexpr dededoz_terminal_clipboard_write_fn vt_clipboard_write_hook = on_clipboard_write;

// For options whose refusal the handle can live with: the result is dropped. Settings that must
// hold, such as the scrollback limits in build(), call the library directly and check the code.
void vt_set_option(dededoz_terminal terminal, dededoz_terminal_option option, const void* value) {
  (void)dededoz_terminal_set(terminal, option, value);
}

// Clipboard writes larger than this are refused: a program cannot flood the clipboard.
constexpr size_t vt_clipboard_limit = 1'048'576;
constexpr std::string_view vt_plain_text_mime = "text/plain";

}  // namespace

// Exact comparison of each themed value, with no tolerance on the contrast. set_theme() relies on
// it to skip work when nothing differs.
bool TerminalTheme::same_as(const TerminalTheme& other) const {
  return minimum_contrast == other.minimum_contrast && foreground == other.foreground &&
         background == other.background && cursor == other.cursor && selection == other.selection &&
         ansi == other.ansi;
}

TerminalTheme theme() {
  std::shared_ptr<const settings::ColorMap> colors = settings::colors();
  std::shared_ptr<const settings::Settings> current = settings::get();
  // Panes ask on every frame; installed settings and colours are never changed in place, so
  // the theme made from the same two stays right. Held here, neither can be freed and its
  // address reused by newer ones.
  struct Made {
    std::shared_ptr<const settings::ColorMap> colors;
    std::shared_ptr<const settings::Settings> settings;
    TerminalTheme theme;
  };
  // One cached theme per thread, so no lock is needed. An entry keeps its colour map and settings
  // alive until that thread asks again after either has been replaced.
  thread_local std::optional<Made> made;
  if (made && made->colors == colors && made->settings == current) return made->theme;
  auto lookup = [&](const std::string& name) {
    // A missing map or an unknown name gives magenta instead of failing.
    settings::Rgb value = settings::magenta;
    if (colors) {
      auto it = colors->find(name);
      if (it != colors->end()) value = settings::rgb(it->second);
    }
    // The value is packed as red, green, blue from the high byte down, and each cast keeps the low
    // eight bits: 0x123456 becomes 0x12, 0x34, 0x56.
    return Rgb{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  };
  TerminalTheme t;
  for (size_t i = 0; i < t.ansi.size(); ++i) t.ansi[i] = lookup("ansi" + std::to_string(i));
  t.foreground = lookup("terminal_foreground");
  t.background = lookup("background");
  t.cursor = lookup("cursor");
  t.selection = lookup("selection");
  t.minimum_contrast = current->minimum_contrast;
  // This has to come last: lookup() reads colors by reference and the contrast is read from
  // current, and both are moved from here.
  made = Made{std::move(colors), std::move(current), t};
  return t;
}

size_t RowIdentityHash::operator()(const RowIdentity& id) const noexcept {
  // Serials and rows are small counters: mix them so neighbours spread over the buckets.
  uint64_t h = id.serial * 0x9E3779B97F4A7C15ULL ^ (id.row + 0x632BE59BD9B4E019ULL);
  // Multiplication carries differences only towards higher bits, so the shifts fold the high bits
  // back down, where a bucket index is usually taken from.
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return size_t(h ^ (h >> 32));
}

// For callers that cannot go on without a terminal: a refusal ends the process. make() runs the
// same build() but reports a refusal as null.
Vt::Vt(uint16_t cols_in, uint16_t rows_in) : cols(cols_in), rows(rows_in) {
  if (Refusal refused = build(); refused.what) vt_library_refused(refused.what, refused.code);
}

// Makes no library object, so build() must succeed before the handle is used.
Vt::Vt(Fallible, uint16_t cols_in, uint16_t rows_in) : cols(cols_in), rows(rows_in) {}

std::unique_ptr<Vt> Vt::make(uint16_t cols, uint16_t rows) {
  std::unique_ptr<Vt> made(new Vt(Fallible{}, cols, rows));
  // What was made before the refusal is freed with the handle.
  if (made->build().what) return nullptr;
  return made;
}

Vt::Refusal Vt::build() {
  // The first library object refused, with its code; nothing after it is made.
  Refusal refused;
  // Returns true on success. On failure it records which object was refused, so the caller can
  // return at once; the names passed in are string literals and outlive the call.
  auto made = [&](dededoz_result code, const char* what) {
    if (code != DEDEDOZ_OK) refused = {what, code};
    return code == DEDEDOZ_OK;
  };
  // The library is given at least one column and one row, while cols and rows keep what was asked
  // for: a 0 by 0 handle runs a 1 by 1 terminal until the first resize.
  uint16_t lib_cols = cols ? cols : 1;
  uint16_t lib_rows = rows ? rows : 1;
  if (!made(dededoz_terminal_new(nullptr, &terminal, lib_cols, lib_rows), "terminal_new")) return refused;
  // Grapheme clustering on, also after a reset.
  dededoz_mode_value graphemes{2027, true};
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT, &graphemes);

  // Kept on the heap because the terminal holds its address as user data: moving the Vt moves only
  // the owning pointer, and the callbacks still find the same object.
  shared = std::make_unique<Shared>();
  if (!made(dededoz_render_state_new(nullptr, &shared->render_state), "render_state_new")) return refused;
  shared->rows = lib_rows;
  shared->cols = lib_cols;
  if (!made(dededoz_render_state_row_iterator_new(nullptr, &row_iterator), "row_iterator_new")) return refused;
  if (!made(dededoz_render_state_row_cells_new(nullptr, &row_cells), "row_cells_new")) return refused;
  if (!made(dededoz_key_encoder_new(nullptr, &key_encoder), "key_encoder_new")) return refused;
  if (!made(dededoz_key_event_new(nullptr, &key_event), "key_event_new")) return refused;
  if (!made(dededoz_mouse_encoder_new(nullptr, &mouse_encoder), "mouse_encoder_new")) return refused;
  if (!made(dededoz_mouse_event_new(nullptr, &mouse_event), "mouse_event_new")) return refused;

  install_png_decoder();

  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_USER_DATA, shared.get());
  // The option call takes an untyped pointer, so a wrong signature would go unnoticed here. Pass
  // the typed hook constants, not the functions themselves.
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_RENDER_HOLD, reinterpret_cast<const void*>(vt_render_hold_hook));
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_TITLE_CHANGED, reinterpret_cast<const void*>(vt_title_hook));
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_WINDOW_SIZE, reinterpret_cast<const void*>(vt_size_hook));
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(vt_write_pty_hook));
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_CLIPBOARD_WRITE,
                reinterpret_cast<const void*>(vt_clipboard_write_hook));
  // Kitty clipboard writes may buffer 1 MiB, not the library's 64.
  uint64_t clipboard_budget = 1'048'576;
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_KITTY_CLIPBOARD_BUDGET, &clipboard_budget);
  uint64_t image_limit = 134'217'728;
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_KITTY_IMAGE_LIMIT, &image_limit);

  // Asked of the terminal itself: a snapshot would copy every row of a screen that the first
  // frame may well show at another size.
  std::array<dededoz_rgb, 256> palette{};
  // Must come before apply_theme(), which sends base_palette back for the entries the theme does
  // not name.
  if (dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE, palette.data()) == DEDEDOZ_OK)
    for (size_t i = 0; i < base_palette.size(); ++i) base_palette[i] = {palette[i].r, palette[i].g, palette[i].b};

  uint64_t scrollback_bytes = 10'000'000;
  // Unlike the options above, a refused scrollback limit fails the whole build.
  if (!made(dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES, &scrollback_bytes), "scrollback_max_bytes")) return refused;
  uint64_t scrollback_lines = 10'000;
  if (!made(dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES, &scrollback_lines), "scrollback_max_lines")) return refused;

  if (!made(dededoz_selection_gesture_new(nullptr, &gesture), "selection_gesture_new")) return refused;
  if (!made(dededoz_selection_gesture_event_new(nullptr, &press_event, DEDEDOZ_SELECTION_GESTURE_PRESS), "gesture_event_new")) return refused;
  if (!made(dededoz_selection_gesture_event_new(nullptr, &drag_event, DEDEDOZ_SELECTION_GESTURE_DRAG), "gesture_event_new")) return refused;
  if (!made(dededoz_selection_gesture_event_new(nullptr, &release_event, DEDEDOZ_SELECTION_GESTURE_RELEASE), "gesture_event_new")) return refused;

  // Assigned directly instead of through set_theme(), which returns early when the themes match
  // and would then never send the colours to the new terminal.
  theme = vt::theme();
  apply_theme();
  // An empty Refusal, with no name in it, is what both callers take as success.
  return {};
}

// The assignment starts with release(), so it relies on the members' initial values being ones
// that release() can run on.
Vt::Vt(Vt&& other) noexcept { *this = std::move(other); }

Vt& Vt::operator=(Vt&& other) noexcept {
  // Without this test, release() would free the very objects about to be taken over.
  if (this == &other) return *this;
  release();
  search = std::exchange(other.search, nullptr);
  search_total = other.search_total;
  search_selected = other.search_selected;
  search_done = other.search_done;
  search_spans = std::move(other.search_spans);
  last_mouse_report = std::move(other.last_mouse_report);
  win32_input = std::move(other.win32_input);
  drawn = other.drawn;
  shared = std::move(other.shared);
  rows_cache = std::move(other.rows_cache);
  // Handles are exchanged for null, not copied, so that the other object's destructor does not
  // free what this one now owns.
  terminal = std::exchange(other.terminal, nullptr);
  row_iterator = std::exchange(other.row_iterator, nullptr);
  row_cells = std::exchange(other.row_cells, nullptr);
  key_encoder = std::exchange(other.key_encoder, nullptr);
  key_event = std::exchange(other.key_event, nullptr);
  mouse_encoder = std::exchange(other.mouse_encoder, nullptr);
  mouse_event = std::exchange(other.mouse_event, nullptr);
  theme = other.theme;
  base_palette = other.base_palette;
  gesture = std::exchange(other.gesture, nullptr);
  press_event = std::exchange(other.press_event, nullptr);
  drag_event = std::exchange(other.drag_event, nullptr);
  release_event = std::exchange(other.release_event, nullptr);
  // Moves along with the row cache and the render state: a differing width or colour hash would
  // make the next frame() rebuild every row.
  frame_cols = other.frame_cols;
  frame_colors = other.frame_colors;
  frames = other.frames;
  placements_cache = std::move(other.placements_cache);
  cols = other.cols;
  rows = other.rows;
  search_live = other.search_live;
  return *this;
}

Vt::~Vt() { release(); }

// Also runs on handles that are moved from or only partly built, where some or all of the pointers
// are still null.
void Vt::release() {
  dededoz_search_free(search);
  dededoz_selection_gesture_event_free(press_event);
  dededoz_selection_gesture_event_free(drag_event);
  dededoz_selection_gesture_event_free(release_event);
  // Needs the terminal as an argument, so the gesture goes before the terminal is freed.
  dededoz_selection_gesture_free(gesture, terminal);
  dededoz_mouse_event_free(mouse_event);
  dededoz_mouse_encoder_free(mouse_encoder);
  dededoz_key_event_free(key_event);
  dededoz_key_encoder_free(key_encoder);
  dededoz_render_state_row_cells_free(row_cells);
  dededoz_render_state_row_iterator_free(row_iterator);
  dededoz_terminal_free(terminal);
  // Shared is absent after a move, or when build() stopped at the terminal. The render state must
  // be freed before shared.reset() drops the only pointer to it.
  if (shared) dededoz_render_state_free(shared->render_state);
  // Cleared because release() can run twice on one object, in an assignment and again in the
  // destructor.
  search = nullptr;
  press_event = drag_event = release_event = nullptr;
  gesture = nullptr;
  mouse_event = nullptr;
  mouse_encoder = nullptr;
  key_event = nullptr;
  key_encoder = nullptr;
  row_cells = nullptr;
  row_iterator = nullptr;
  terminal = nullptr;
  shared.reset();
  rows_cache.clear();
}

void Vt::write(std::string_view bytes) {
  // New output can move or replace images, so placements worked out earlier no longer hold.
  placements_cache.reset();
  win32_input.watch(bytes);
  dededoz_terminal_vt_write(terminal, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Runs after the terminal has taken the bytes, so a live search sees the new content.
  refresh_search();
}

void Vt::resize(uint16_t new_cols, uint16_t new_rows, uint32_t cell_width, uint32_t cell_height) {
  // A zero dimension is ignored entirely and the former size stays in force.
  if (new_cols == 0 || new_rows == 0) return;
  placements_cache.reset();
  // frame() compares this with the width of the last frame, so a new column count makes it rebuild
  // every row.
  cols = new_cols;
  rows = new_rows;
  // At least one pixel each way, so that after any resize on_size() has a cell size to report.
  cell_width = cell_width ? cell_width : 1;
  cell_height = cell_height ? cell_height : 1;
  // Stored before the terminal is resized, so a size query answered during that call already gets
  // the new numbers.
  shared->rows = new_rows;
  shared->cols = new_cols;
  shared->cell_width = cell_width;
  shared->cell_height = cell_height;
  (void)dededoz_terminal_resize(terminal, new_cols, new_rows, cell_width, cell_height);
  refresh_search();
}

void Vt::refresh_search() {
  if (!search || !search_live) return;
  // If feeding fails, the earlier matches and counts stay as they are.
  if (dededoz_search_feed(search) != DEDEDOZ_OK) return;
  uint32_t progress = DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
  // Progress that cannot be read counts as complete, so the results are still read.
  if (dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_PROGRESS, &progress) != DEDEDOZ_OK)
    progress = DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
  read_search_data(progress);
}

void Vt::set_theme(const TerminalTheme& next) {
  if (next.same_as(theme)) return;
  theme = next;
  apply_theme();
  // The selection colour and minimum contrast are baked into cached cells but are not in the
  // colour hash frame() compares. Without this, clean rows would keep the old ones.
  rows_cache.clear();
}

void Vt::apply_theme() {
  auto lib = [](Rgb c) { return dededoz_rgb{c.r, c.g, c.b}; };
  dededoz_rgb fg = lib(theme.foreground), bg = lib(theme.background), cursor = lib(theme.cursor);
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_COLOR_FOREGROUND, &fg);
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_COLOR_BACKGROUND, &bg);
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_COLOR_CURSOR, &cursor);
  std::array<dededoz_rgb, 256> palette;
  // The theme replaces the first entries and the library's own colours fill the rest up to 256.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = lib(i < theme.ansi.size() ? theme.ansi[i] : base_palette[i]);
  vt_set_option(terminal, DEDEDOZ_TERMINAL_OPT_COLOR_PALETTE, palette.data());
}

std::optional<std::string> Vt::take_title() {
  // No value means no change since the last call; an empty string means the title changed and
  // there is now none to show.
  if (!shared->title_changed) return std::nullopt;
  // Cleared before the read, so a failed read yields one empty title and is not tried again until
  // the next change.
  shared->title_changed = false;
  dededoz_string title{};
  if (dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_TITLE, &title) != DEDEDOZ_OK || !title.ptr ||
      title.len == 0)
    return std::string();
  return support::text::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(title.ptr), title.len));
}

bool Vt::shows_change() {
  // During a hold the render state must not be updated, or the half-finished picture would replace
  // the kept one. Answering true keeps frames coming, and frame() is what ends a hold of over one
  // second, through held().
  if (shared->hold_since) return true;
  (void)dededoz_render_state_update(shared->render_state, terminal);
  // Starts as fully dirty, so a failed read leads to a repaint and not to a missed one.
  uint32_t dirty = DEDEDOZ_RENDER_STATE_DIRTY_FULL;
  (void)dededoz_render_state_get(shared->render_state, DEDEDOZ_RENDER_STATE_DATA_DIRTY, &dirty);
  if (dirty != DEDEDOZ_RENDER_STATE_DIRTY_NONE) return true;
  // With no dirty rows, the cursor, the images or the colours may still differ from what the last
  // frame() recorded.
  return drawable() != drawn;
}

void on_write_pty(dededoz_terminal, void* user_data, const uint8_t* data, size_t len) {
  if (!data || len == 0) return;
  // Replies are only queued here, in order; nothing is sent from inside the callback.
  shared_of(user_data).replies.append(reinterpret_cast<const char*>(data), len);
}

// Only a flag: take_title() reads the title itself later, so several changes in between are
// reported once, with the latest text.
void on_title(dededoz_terminal, void* user_data) { shared_of(user_data).title_changed = true; }

bool on_size(dededoz_terminal, void* user_data, dededoz_size_report* out) {
  const Shared& shared = shared_of(user_data);
  // Until a resize has supplied a cell size there may be nothing true to report, so the query is
  // declined.
  if (shared.cell_width == 0 || shared.cell_height == 0) return false;
  *out = {shared.rows, shared.cols, shared.cell_width, shared.cell_height};
  return true;
}

void on_render_hold(dededoz_terminal terminal, void* user_data, bool hold) {
  Shared& shared = shared_of(user_data);
  if (!hold) {
    shared.hold_since.reset();
    return;
  }
  // Painting keeps the picture from just before the held updates.
  (void)dededoz_render_state_update(shared.render_state, terminal);
  // Set only after the update above, since a set value stops frame() from updating. A further hold
  // request takes a newer picture and restarts the one-second limit.
  shared.hold_since = shared.now();
}

void on_clipboard_write(dededoz_terminal, void* user_data, const dededoz_clipboard_write* request) {
  Shared& shared = shared_of(user_data);
  // The size is checked before any other field of the request is read.
  if (!shared.allow_clipboard_write || !request || request->size < 72) return;
  if (request->location != DEDEDOZ_CLIPBOARD_STANDARD) return;
  std::string text;
  // More than one item is refused outright. A request with none passes with empty text, and so
  // stores an empty string.
  if (request->item_count > 1) return;
  if (request->item_count == 1) {
    if (!request->items) return;
    const dededoz_clipboard_item& item = request->items[0];
    // A null type pointer is given length zero, so it fails the comparison below and the write is
    // refused.
    std::string_view mime(reinterpret_cast<const char*>(item.mime.ptr), item.mime.ptr ? item.mime.len : 0);
    // The match is exact: a type with parameters, such as text/plain;charset=utf-8, is refused.
    if (mime != vt_plain_text_mime) return;
    // Exactly 1,048,576 bytes still passes and one more does not. A null pointer is accepted only
    // with length zero.
    if (item.data.len > vt_clipboard_limit || (item.data.len && !item.data.ptr)) return;
    std::string_view data(reinterpret_cast<const char*>(item.data.ptr), item.data.len);
    if (!support::text::is_utf8(data)) return;
    text.assign(data);
  }
  // Replaces any earlier write still stored here; only the latest is kept.
  shared.clipboard = std::move(text);
  // Reached only once the text is stored. Each refusal above returns earlier and sends no reply
  // from here.
  if (request->reply) {
    dededoz_clipboard_write_reply reply{};
    reply.size = 16;
    reply.status = DEDEDOZ_CLIPBOARD_WRITE_DONE;
    reply.remember = false;
    request->reply(request, &reply);
  }
}

}  // namespace mirvo_app::vt
