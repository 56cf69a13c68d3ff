// The emulator handle's input side: key and mouse encodings, pasted bytes, viewport scrolling,
// the selection gesture and copying the selection.
#include <chrono>
#include <cmath>
#include <string>

#include "src/vt/vt.h"
#include "support/text.h"

namespace mirvo_app::vt {

namespace {

// On Linux Alt always acts as Alt: both Alt keys are reported as such to the program.
constexpr uint32_t input_option_as_alt = DEDEDOZ_OPTION_AS_ALT_BOTH;
constexpr std::string_view input_paste_start = "\x1b[200~";
constexpr std::string_view input_paste_end = "\x1b[201~";

// Testing single bytes is enough in UTF-8: values below 0x20 and 0x7F do not occur inside a
// multi-byte character, and C2 occurs only as a first byte. So "\x03" is a control, while "é" (C3
// A9) and the no-break space (C2 A0) are not.
bool input_has_control(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = s[i];
    if (b < 0x20 || b == 0x7F) return true;
    // U+0080..U+009F: C2 80 .. C2 9F.
    if (b == 0xC2 && i + 1 < text.size() && s[i + 1] >= 0x80 && s[i + 1] <= 0x9F) return true;
  }
  return false;
}

// Rounds to a whole pixel count from 1 to 65535: 8.4 gives 8 and 0.3 gives 1. The negated
// comparison also sends NaN to 1, which must happen before the cast, since converting NaN to an
// integer is undefined.
uint32_t input_round_px(float v) {
  float r = std::round(v);
  if (!(r >= 1)) return 1;
  if (r > 65535.0f) return 65535;
  return static_cast<uint32_t>(r);
}

}  // namespace

// The key event object is reused from call to call, so every property is set again each time,
// including the empty ones; otherwise a value from the previous key would leak into this one. The
// encoder options are taken from the terminal first because the program can change its keyboard
// modes between two keys.
std::string Vt::encode_key(uint16_t code, uint16_t mods, uint16_t consumed, std::optional<std::string_view> text,
                           uint32_t unshifted) {
  dededoz_key_encoder_setopt_from_terminal(key_encoder, terminal);
  dededoz_key_encoder_setopt(key_encoder, DEDEDOZ_KEY_ENCODER_OPT_OPTION_AS_ALT, &input_option_as_alt);
  dededoz_key_event_set_action(key_event, DEDEDOZ_KEY_ACTION_PRESS);
  dededoz_key_event_set_key(key_event, static_cast<dededoz_key>(code));
  dededoz_key_event_set_mods(key_event, mods);
  // Text that is missing, empty or holds a control character is not passed on; the encoder then
  // works from the key code and modifiers. The consumed modifiers are zeroed with it, as they
  // describe how that text was produced.
  if (!text || text->empty() || input_has_control(*text)) {
    dededoz_key_event_set_utf8(key_event, nullptr, 0);
    dededoz_key_event_set_consumed_mods(key_event, 0);
  } else {
    dededoz_key_event_set_utf8(key_event, reinterpret_cast<const uint8_t*>(text->data()), text->size());
    dededoz_key_event_set_consumed_mods(key_event, consumed);
  }
  dededoz_key_event_set_unshifted_codepoint(key_event, unshifted);
  uint8_t buffer[128];
  size_t length = 0;
  dededoz_result result = dededoz_key_encoder_encode(key_encoder, key_event, buffer, sizeof buffer, &length);
  // The event points at `text`, which dies with the caller: forget it now.
  dededoz_key_event_set_utf8(key_event, nullptr, 0);
  // A failed encoding and a key that produces nothing look the same to the caller: an empty
  // string.
  if (result != DEDEDOZ_OK || length == 0) return {};
  return std::string(reinterpret_cast<const char*>(buffer), length);
}

// Returns the bytes to send for one pointer event, or an empty string when there is nothing to
// report, the encoding fails, or a motion repeats the last report. The cell size and position may
// be fractional, but the encoder takes whole cells, so both are converted to one rounded grid
// first.
std::string Vt::encode_mouse(dededoz_mouse_action action, std::optional<dededoz_mouse_button> button, uint16_t mods,
                             float cell_width, float cell_height, bool any_pressed, float x, float y) {
  uint32_t cw = input_round_px(cell_width);
  uint32_t ch = input_round_px(cell_height);
  // Rounding the cell keeps the pointer in the same cell.
  float sx = float(cw) / std::max(cell_width, 1.0f);
  // With a cell width of 8.4, cw is 8 and x = 83 becomes about 79.05. Both 83 / 8.4 and 79.05 / 8
  // are about 9.88, so the pointer stays in column 9.
  float sy = float(ch) / std::max(cell_height, 1.0f);
  dededoz_mouse_encoder_setopt_from_terminal(mouse_encoder, terminal);
  dededoz_mouse_encoder_size size{};
  size.size = sizeof size;
  // The surface is built from the rounded cells, not from the real window size, so that it matches
  // the scaled position set below.
  size.surface_width = uint32_t(cols) * cw;
  size.surface_height = uint32_t(rows) * ch;
  size.cell_width = cw;
  size.cell_height = ch;
  dededoz_mouse_encoder_setopt(mouse_encoder, DEDEDOZ_MOUSE_ENCODER_OPT_SIZE, &size);
  dededoz_mouse_encoder_setopt(mouse_encoder, DEDEDOZ_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED, &any_pressed);
  dededoz_mouse_event_set_action(mouse_event, action);
  // The event is reused, so a missing button has to be cleared explicitly or the one from the
  // previous event would remain.
  if (button)
    dededoz_mouse_event_set_button(mouse_event, *button);
  else
    dededoz_mouse_event_clear_button(mouse_event);
  dededoz_mouse_event_set_mods(mouse_event, mods);
  dededoz_mouse_event_set_position(mouse_event, x * sx, y * sy);
  uint8_t buffer[64];
  size_t length = 0;
  if (dededoz_mouse_encoder_encode(mouse_encoder, mouse_event, buffer, sizeof buffer, &length) != DEDEDOZ_OK ||
      length == 0)
    return {};
  std::string report(reinterpret_cast<const char*>(buffer), length);
  // Hovering over a tracking program must not flood the core with the same report.
  if (action == DEDEDOZ_MOUSE_ACTION_MOTION && report == last_mouse_report) return {};
  // Presses and releases are remembered too, so a motion is compared with the latest report of
  // whatever kind. Calls that returned empty above leave the remembered report as it was.
  last_mouse_report = report;
  return report;
}

// A mode that cannot be read counts as off, so paste_bytes sends a plain paste in that case.
bool Vt::mode(uint16_t number) const {
  dededoz_mode_value value{number, false};
  if (dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_MODE, &value) != DEDEDOZ_OK) return false;
  return value.value;
}

bool Vt::mouse_tracking() const {
  bool tracking = false;
  (void)dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_MOUSE_TRACKING, &tracking);
  return tracking;
}

bool Vt::alternate_screen() const {
  uint32_t screen = 0;
  (void)dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_ACTIVE_SCREEN, &screen);
  return screen == 1;
}

uint8_t Vt::kitty_keyboard_flags() const {
  uint8_t flags = 0;
  (void)dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS, &flags);
  return flags;
}

std::optional<dededoz_terminal_scrollbar> Vt::scrollbar() const {
  dededoz_terminal_scrollbar bar{};
  if (dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar) != DEDEDOZ_OK) return std::nullopt;
  return bar;
}

// In bracketed paste mode (2004) the text goes between the start and end markers with its line
// breaks untouched. Otherwise the line breaks become carriage returns, which is what the Enter key
// sends.
std::string Vt::paste_bytes(std::string_view text) const {
  std::string out;
  if (mode(2004)) {
    // A pasted end marker would end the paste early and run the rest as typed commands. Removing
    // one can join its neighbours into a new marker, so repeat until none is left.
    std::string body(text);
    // For example, "\x1b[20", a whole end marker and "1~" in a row leave "\x1b[201~" after the
    // first pass, a new marker that the second pass removes. Each pass that removes something
    // shortens the body, so the loop ends.
    for (;;) {
      std::string cleaned;
      cleaned.reserve(body.size());
      size_t from = 0;
      bool removed = false;
      for (size_t at = body.find(input_paste_end); at != std::string::npos; at = body.find(input_paste_end, from)) {
        cleaned.append(body, from, at - from);
        from = at + input_paste_end.size();
        removed = true;
      }
      if (!removed) break;
      // Appends what follows the last marker; the search loop copies only the pieces in front of
      // each one.
      cleaned.append(body, from);
      body = std::move(cleaned);
    }
    out.reserve(body.size() + input_paste_start.size() + input_paste_end.size());
    out.append(input_paste_start).append(body).append(input_paste_end);
    return out;
  }
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A CR LF pair yields a single CR, so "a\r\nb\nc" becomes "a\rb\rc". A CR on its own falls
    // through to the last branch and is kept.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back('\r');
      ++i;
    } else if (c == '\n') {
      out.push_back('\r');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// As in the other three scroll methods, the cached placements are dropped because they belong to
// the viewport before the move, and the search is refreshed only after it, so that it sees the new
// position.
void Vt::scroll_to_row(uint64_t row) {
  dededoz_scroll_viewport request{};
  request.tag = DEDEDOZ_SCROLL_VIEWPORT_ROW;
  request.value.row = row;
  placements_cache.reset();
  dededoz_terminal_scroll_viewport(terminal, &request);
  refresh_search();
}

void Vt::scroll_to_top() {
  dededoz_scroll_viewport request{};
  request.tag = DEDEDOZ_SCROLL_VIEWPORT_TOP;
  placements_cache.reset();
  dededoz_terminal_scroll_viewport(terminal, &request);
  refresh_search();
}

void Vt::scroll_viewport(int64_t delta) {
  dededoz_scroll_viewport request{};
  request.tag = DEDEDOZ_SCROLL_VIEWPORT_DELTA;
  request.value.delta = delta;
  placements_cache.reset();
  dededoz_terminal_scroll_viewport(terminal, &request);
  refresh_search();
}

void Vt::scroll_to_bottom() {
  dededoz_scroll_viewport request{};
  request.tag = DEDEDOZ_SCROLL_VIEWPORT_BOTTOM;
  placements_cache.reset();
  dededoz_terminal_scroll_viewport(terminal, &request);
  refresh_search();
}

// Feeds one press, drag or release to the gesture object, which keeps the state between calls, and
// stores the resulting selection in the terminal. A cell that cannot be resolved, or another kind
// of action, leaves gesture and selection untouched.
void Vt::select(dededoz_selection_gesture_kind action, uint16_t col, uint16_t row, float x, float y, float cell_width,
                float grid_height) {
  uint16_t last_col = cols ? cols - 1 : 0;
  uint16_t last_row = rows ? rows - 1 : 0;
  dededoz_point point{};
  point.tag = DEDEDOZ_POINT_TAG_VIEWPORT;
  // A pointer dragged outside the grid is held to the edge cell: in 80 columns, column 95 becomes
  // 79. Only the cell is clamped; the position below keeps the real x and y.
  point.x = std::min(col, last_col);
  point.y = std::min(row, last_row);
  dededoz_grid_ref ref{};
  ref.size = sizeof ref;
  if (dededoz_terminal_grid_ref(terminal, &point, &ref) != DEDEDOZ_OK) return;
  // Positions are passed in 64ths of a pixel, so x = 10.5 becomes 672. The drag geometry uses the
  // same factor, and the two must change together.
  dededoz_selection_gesture_position position{double(x) * 64.0, double(y) * 64.0};
  dededoz_selection_gesture_event_handle event = nullptr;
  switch (action) {
    case DEDEDOZ_SELECTION_GESTURE_PRESS: {
      event = press_event;
      auto since = std::chrono::system_clock::now().time_since_epoch();
      int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
      uint64_t time = ns > 0 ? uint64_t(ns) : 0;
      uint64_t interval = 500'000'000;
      double distance = 256.0;
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &ref);
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &position);
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_TIME, &time);
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_INTERVAL, &interval);
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_MAX_DISTANCE, &distance);
      break;
    }
    case DEDEDOZ_SELECTION_GESTURE_DRAG: {
      event = drag_event;
      dededoz_selection_gesture_geometry geometry{};
      // Columns, cell width and height are kept at 1 or more, so the geometry has no zero in it
      // even before the grid has a size.
      geometry.columns = cols ? cols : 1;
      geometry.cell_width = uint32_t(std::lround(std::max(cell_width, 1.0f) * 64.0f));
      geometry.left = 0;
      geometry.height = uint32_t(std::lround(std::max(grid_height, 1.0f) * 64.0f));
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &ref);
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &position);
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY, &geometry);
      break;
    }
    case DEDEDOZ_SELECTION_GESTURE_RELEASE:
      event = release_event;
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &ref);
      (void)dededoz_selection_gesture_event_set(event, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &position);
      break;
    default:
      return;
  }
  dededoz_selection selection{};
  selection.size = sizeof selection;
  dededoz_result result = dededoz_selection_gesture_event(gesture, terminal, event, &selection);
  // A press that yields no selection removes the old one, while a drag or release that yields none
  // leaves the current selection in place.
  if (result == DEDEDOZ_OK) {
    (void)dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_SELECTION, &selection);
  } else if (action == DEDEDOZ_SELECTION_GESTURE_PRESS) {
    clear_selection();
  }
}

void Vt::clear_selection() { (void)dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_SELECTION, nullptr); }

// Returns the selected text as valid UTF-8, with soft-wrapped rows unwrapped and trimming on. No
// selection, a failed read and an empty result all give nullopt, so a returned string is never
// empty.
std::optional<std::string> Vt::selection_text() const {
  dededoz_selection_format_options options{};
  options.size = sizeof options;
  options.format = DEDEDOZ_FORMAT_PLAIN;
  options.unwrap = true;
  options.trim = true;
  options.selection = nullptr;
  uint8_t* data = nullptr;
  size_t length = 0;
  if (dededoz_terminal_selection_format_alloc(terminal, nullptr, &options, &data, &length) != DEDEDOZ_OK) {
    return std::nullopt;
  }
  std::string text;
  if (data && length) text = support::text::from_utf8_lossy(std::string_view(reinterpret_cast<char*>(data), length));
  // The text has been copied by now. The buffer goes back with the same null allocator it was
  // requested with, and with its exact length.
  dededoz_free(nullptr, data, length);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace mirvo_app::vt
