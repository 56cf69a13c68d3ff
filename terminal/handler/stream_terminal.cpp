// The handler's actions on text, controls, the cursor, editing, tab stops, attributes and
// resets, and the string actions that need no reply.
#include "terminal/handler/stream_terminal.h"

#include <algorithm>
#include <new>
#include <string>

#include "terminal/handler/stream_terminal_reply.h"
#include "terminal/screen/terminal.h"
#include "terminal/stream/stream_log.h"

namespace terminal::stream_terminal {

using Mode = modes::Mode;

namespace {

// A title is kept to this many bytes; longer ones are cut at a character boundary.
constexpr size_t handler_max_title = 1024;

// How far the cursor moves forward from `at` for a count: up to the margin `edge` when it is at
// or before it, else up to the last of `size` columns or rows.
uint16_t handler_steps(uint16_t count, uint16_t at, uint16_t edge, uint16_t size) {
  // With `at` 5, `edge` 9 and `size` 24 the room is 4, so a count of 10 gives 4. From 20, already
  // past the edge, the room is 3. A count of 0 is taken as 1, and a cursor with no room gets 0.
  const int room = at <= edge ? edge - at : size - 1 - at;
  return static_cast<uint16_t>(std::min<int>(std::max<uint16_t>(count, 1), room));
}

style::Color handler_palette(uint8_t index) { return style::Color::palette(index); }
style::Color handler_rgb(const color::RGB& c) { return style::Color::rgb(c.r, c.g, c.b); }

// Applies one SGR attribute to a style, field by field.
void handler_apply_sgr(style::Style& s, const sgr::Attribute& a) {
  using K = sgr::Attribute::Kind;
  namespace f = style::flag;
  // The bit operations are done in int, so the result is cast back to the 16 bits of the flags.
  auto set = [&](uint16_t bits, bool on) { s.flags = static_cast<uint16_t>(on ? s.flags | bits : s.flags & ~bits); };
  switch (a.kind) {
    // Replaces the whole style, colors and underline included, not only the flags.
    case K::unset: s = style::Style{}; return;
    case K::unknown: break;
    case K::bold: set(f::bold, true); break;
    // Bold and faint have one common reset in SGR, so both bits go together.
    case K::reset_bold: set(f::bold | f::faint, false); break;
    case K::italic: set(f::italic, true); break;
    case K::reset_italic: set(f::italic, false); break;
    case K::faint: set(f::faint, true); break;
    // The underline has several kinds and is not a single on/off bit, so it goes through its own
    // setter. The cast relies on the attribute's numbering matching style::Underline.
    case K::underline: s.set_underline(static_cast<style::Underline>(a.underline)); break;
    case K::underline_color: s.underline_color = handler_rgb(a.rgb); break;
    case K::underline_color_256: s.underline_color = handler_palette(a.index); break;
    case K::reset_underline_color: s.underline_color = {}; break;
    case K::overline: set(f::overline, true); break;
    case K::reset_overline: set(f::overline, false); break;
    case K::blink: set(f::blink, true); break;
    case K::reset_blink: set(f::blink, false); break;
    case K::inverse: set(f::inverse, true); break;
    case K::reset_inverse: set(f::inverse, false); break;
    case K::invisible: set(f::invisible, true); break;
    case K::reset_invisible: set(f::invisible, false); break;
    case K::strikethrough: set(f::strikethrough, true); break;
    case K::reset_strikethrough: set(f::strikethrough, false); break;
    case K::direct_color_fg: s.fg_color = handler_rgb(a.rgb); break;
    case K::direct_color_bg: s.bg_color = handler_rgb(a.rgb); break;
    // The index is stored as it comes for all three forms, so a bright color must already carry
    // its final palette index here.
    case K::fg_8:
    case K::bright_fg_8:
    case K::fg_256: s.fg_color = handler_palette(a.index); break;
    case K::bg_8:
    case K::bright_bg_8:
    case K::bg_256: s.bg_color = handler_palette(a.index); break;
    case K::reset_fg: s.fg_color = {}; break;
    case K::reset_bg: s.bg_color = {}; break;
  }
}

}  // namespace

// Without a writePty callback the reply is dropped silently.
void Handler::write_reply(const char* bytes, size_t length) {
  if (effects.writePty) effects.writePty(*this, reinterpret_cast<const uint8_t*>(bytes), length);
}

// The flag is set before the log check, so a failure is recorded even when logging is off.
void Handler::report_error(const char* action_name, Error error) {
  had_error = true;
  if (!stream_log::enabled()) return;
  std::string text = "error handling VT action action=";
  text += action_name;
  text += " err=error.";
  text += error_name(error);
  stream_log::write(stream_log::Level::warn, "stream_terminal", text);
}

// Position 1, 1 is counted as CUP counts it, so in origin mode this is the corner of the margins.
void Handler::cursor_home() { terminal->set_cursor_pos(1, 1); }

// Text ------------------------------------------------------------------------------------

void Handler::vt(const action::print& a) {
  if (auto ok = terminal->print(a.code_point); !ok) report_error("print", ok.error());
}

void Handler::vt(const action::print_slice& a) {
  if (auto ok = terminal->print_slice(a.text); !ok) report_error("print_slice", ok.error());
}

void Handler::vt(const action::print_repeat& a) {
  // There is nothing to repeat until a character has been printed.
  if (!terminal->last_printed) return;
  constexpr size_t run_max = 4096;
  const auto cp = static_cast<char32_t>(*terminal->last_printed);
  // Counts of 0 and 1 both print once. Longer runs go out in blocks: 10000 is printed as 4096,
  // 4096 and 1808, which bounds the stack buffer whatever the count.
  size_t left = a.count <= 1 ? 1 : a.count;
  char32_t run[run_max];
  // Only the part that the first block uses is filled; later blocks are never longer than the
  // first.
  std::fill_n(run, std::min(left, run_max), cp);
  while (left > 0) {
    const size_t n = std::min(left, run_max);
    if (auto ok = terminal->print_slice(std::span<const char32_t>(run, n)); !ok) {
      // The first failure ends the run, and blocks printed before it stay on the screen.
      return report_error("print_repeat", ok.error());
    }
    left -= n;
  }
}

// Controls --------------------------------------------------------------------------------

void Handler::vt(const action::bell&) {
  if (effects.bell) effects.bell(*this);
}

void Handler::vt(const action::backspace&) { terminal->cursor_left(1); }

void Handler::vt(const action::horizontal_tab& a) {
  Screen& s = terminal->screen();
  const uint16_t right = terminal->region.right;
  // Each count goes to the next stop, or to the right margin if no stop comes before it. With
  // stops at 8 and 16, a right margin of 12 and the cursor at 3, a count of 2 goes to 8 and then
  // 12.
  for (uint16_t i = 0; i < a.count; ++i) {
    uint16_t x = s.cursor.x;
    while (x < right) {
      ++x;
      if (terminal->tab_stops.get(x)) break;
    }
    // The cursor is at the right margin or beyond it, so the remaining counts could not move it
    // either; this also ends a huge count early.
    if (x == s.cursor.x) return;
    s.cursor_horizontal_absolute(x);
  }
}

void Handler::vt(const action::horizontal_tab_back& a) {
  Screen& s = terminal->screen();
  // Only origin mode makes the left margin a barrier; otherwise tabbing back can reach column 0.
  const uint16_t limit = terminal->mode(Mode::origin) ? terminal->region.left : 0;
  for (uint16_t i = 0; i < a.count; ++i) {
    uint16_t x = s.cursor.x;
    while (x > limit) {
      --x;
      if (terminal->tab_stops.get(x)) break;
    }
    // At or left of the limit no further count can move the cursor.
    if (x == s.cursor.x) return;
    s.cursor_horizontal_absolute(x);
  }
}

void Handler::vt(const action::linefeed&) {
  // A failed index returns at once, so the carriage return of newline mode is skipped as well.
  if (auto ok = terminal->index(); !ok) return report_error("linefeed", ok.error());
  if (terminal->mode(Mode::linefeed_newline)) terminal->carriage_return();
}

void Handler::vt(const action::carriage_return&) { terminal->carriage_return(); }

void Handler::vt(const action::invoke_charset& a) {
  charsets::State& cs = terminal->screen().charset;
  const auto slot = static_cast<charsets::Slot>(a.slot);
  // A single shift is kept apart from `gl` and `gr`, so the lasting choice of slots is not
  // disturbed by it.
  if (a.single_shift) {
    cs.single_shift = slot;
  } else if (a.bank == action::Bank::gl) {
    cs.gl = slot;
  } else {
    cs.gr = slot;
  }
}

void Handler::vt(const action::configure_charset& a) {
  // Changes what a slot holds, not which slot `gl` or `gr` selects.
  terminal->screen().charset.slots[static_cast<uint8_t>(a.slot)] = static_cast<charsets::Charset>(a.charset);
}

void Handler::vt(const action::protected_mode& a) {
  Screen& s = terminal->screen();
  switch (a.mode) {
    // Only the cursor's own flag is cleared. The screen keeps its last protected mode, which
    // erase_chars still consults for cells written earlier.
    case action::ProtectedMode::off: s.cursor.protected_ = false; break;
    case action::ProtectedMode::iso:
      s.cursor.protected_ = true;
      s.protected_mode = Screen::ProtectedMode::iso;
      break;
    case action::ProtectedMode::dec:
      s.cursor.protected_ = true;
      s.protected_mode = Screen::ProtectedMode::dec;
      break;
  }
}

void Handler::vt(const action::save_cursor&) { terminal->save_cursor(); }
void Handler::vt(const action::restore_cursor&) { terminal->restore_cursor(); }

void Handler::vt(const action::index&) {
  if (auto ok = terminal->index(); !ok) report_error("index", ok.error());
}

void Handler::vt(const action::next_line&) {
  // The cursor returns to the start of the line only if the index succeeded.
  if (auto ok = terminal->index(); !ok) return report_error("next_line", ok.error());
  terminal->carriage_return();
}

void Handler::vt(const action::reverse_index&) {
  const Screen& s = terminal->screen();
  const Terminal::Region& r = terminal->region;
  // Scrolling needs the cursor on the top margin row and between the side margins; anywhere else
  // the content stays and only the cursor moves.
  if (s.cursor.y == r.top && s.cursor.x >= r.left && s.cursor.x <= r.right) {
    terminal->scroll_down(1);
  } else {
    terminal->cursor_up(1);
  }
}

// Cursor motion ---------------------------------------------------------------------------

void Handler::vt(const action::cursor_up& a) {
  terminal->cursor_up(a.count);
  if (a.carriage_return) terminal->carriage_return();
}

void Handler::vt(const action::cursor_down& a) {
  Screen& s = terminal->screen();
  // The pending wrap is dropped even when there is no room to move.
  s.cursor.pending_wrap = false;
  const uint16_t n = handler_steps(a.count, s.cursor.y, terminal->region.bottom, terminal->rows);
  if (n > 0) s.cursor_down(n);
}

void Handler::vt(const action::cursor_right& a) {
  Screen& s = terminal->screen();
  s.cursor.pending_wrap = false;
  const uint16_t n = handler_steps(a.count, s.cursor.x, terminal->region.right, terminal->cols);
  // The step count is already limited to the margin or the last column, so the sum stays on the
  // row.
  s.cursor_horizontal_absolute(static_cast<uint16_t>(s.cursor.x + n));
}

void Handler::vt(const action::cursor_left& a) { terminal->cursor_left(a.count); }

// The single-coordinate forms keep the other coordinate where it is, counted as CUP counts
// it: from the margins in origin mode.
void Handler::vt(const action::cursor_col& a) { terminal->set_cursor_pos(terminal->origin_row(), a.col); }

void Handler::vt(const action::cursor_col_relative& a) {
  // The sum is made in 32 bits and capped, because 65530 + 10 would wrap to 4 in 16 bits and send
  // the cursor backwards.
  const uint16_t col = static_cast<uint16_t>(std::min<uint32_t>(terminal->origin_col() + uint32_t{a.delta}, 65535));
  terminal->set_cursor_pos(terminal->origin_row(), col);
}

void Handler::vt(const action::cursor_row& a) { terminal->set_cursor_pos(a.row, terminal->origin_col()); }

void Handler::vt(const action::cursor_row_relative& a) {
  // Capped for the same reason as the relative column, so a huge delta ends at the bottom and not
  // near the top.
  const uint16_t row = static_cast<uint16_t>(std::min<uint32_t>(terminal->origin_row() + uint32_t{a.delta}, 65535));
  terminal->set_cursor_pos(row, terminal->origin_col());
}

void Handler::vt(const action::cursor_pos& a) { terminal->set_cursor_pos(a.row, a.col); }

// Editing ---------------------------------------------------------------------------------

void Handler::vt(const action::erase_display& a) {
  // The cast relies on the action and the terminal numbering their erase modes alike.
  terminal->erase_display(static_cast<Terminal::EraseDisplay>(a.mode), a.protected_only);
}

void Handler::vt(const action::erase_line& a) {
  terminal->erase_line(static_cast<Terminal::EraseLine>(a.mode), a.protected_only);
}

void Handler::vt(const action::insert_blanks& a) { terminal->insert_blanks(a.count); }
void Handler::vt(const action::insert_lines& a) { terminal->insert_lines(a.count); }
void Handler::vt(const action::delete_lines& a) { terminal->delete_lines(a.count); }
void Handler::vt(const action::scroll_down& a) { terminal->scroll_down(a.count); }

void Handler::vt(const action::scroll_up& a) {
  if (auto ok = terminal->scroll_up(a.count); !ok) report_error("scroll_up", ok.error());
}

void Handler::vt(const action::delete_chars& a) {
  Screen& s = terminal->screen();
  const uint16_t x = s.cursor.x, left = terminal->region.left, right = terminal->region.right;
  // Outside the side margins the row is left untouched, and unlike in erase_chars a count of 0
  // does nothing.
  if (a.count == 0 || x < left || x > right) return;
  // With the cursor at 10 and the right margin at 79 the span is 70 cells, so a count of 100
  // deletes 70.
  const uint32_t span = right - x + 1u;
  const auto m = static_cast<uint16_t>(std::min<uint32_t>(a.count, span));
  // The row is about to be cut at the cursor, after the deleted cells and after the right margin.
  // A wide character lying across any of these cuts would be torn in half by the move, so the
  // splits must come first.
  s.split_cell_boundary(x);
  s.split_cell_boundary(static_cast<uint16_t>(x + m));
  s.split_cell_boundary(static_cast<uint16_t>(right + 1));

  page::Page& p = s.cursor_page();
  page::Row& row = *s.cursor.row_ref;
  if (m < span) {
    // Shift the kept cells left in blocks of at most `m`, so a block never overlaps the cells
    // it lands on; graphemes and hyperlinks follow their cells.
    const uint32_t kept_end = right - m + 1u;
    // With x 2, right 9 and m 3, kept_end is 7: cells 5 to 7 move to 2 to 4, then 8 and 9 move to
    // 5 and 6. Cells 7 to 9 are left over and are cleared below.
    for (uint32_t dst = x; dst < kept_end; dst += m) {
      const uint32_t len = std::min<uint32_t>(m, kept_end - dst);
      p.move_cells(row, static_cast<uint16_t>(dst + m), row, static_cast<uint16_t>(dst), static_cast<uint16_t>(len));
    }
    s.clear_cells(p, row, static_cast<uint16_t>(kept_end), m);
  } else {
    // The deletion reaches the right margin, so nothing is kept and the span is only cleared.
    s.clear_cells(p, row, x, m);
  }
  s.cursor_reset_wrap();
  row.set_dirty(true);
}

void Handler::vt(const action::erase_chars& a) {
  Screen& s = terminal->screen();
  const uint16_t x = s.cursor.x;
  // Erasing runs to the last column of the screen and pays no heed to the side margins.
  const uint32_t remaining = terminal->cols - x;
  // A count of 0 erases one cell, and a larger count stops at the end of the row.
  uint32_t e = std::min<uint32_t>(std::max<uint16_t>(a.count, 1), remaining);
  page::Page& p = s.cursor_page();
  page::Row& row = *s.cursor.row_ref;
  const page::Cell* cells = p.get_cells(row);
  // Erasing the first half of a wide character erases its second half too.
  if (e < remaining && cells[x + e - 1].wide() == page::Wide::wide) ++e;
  // Both ends of the range are split before clearing, so that no half of a wide character is left
  // next to it.
  s.split_cell_boundary(x);
  s.split_cell_boundary(static_cast<uint16_t>(x + e));
  s.cursor_reset_wrap();
  row.set_dirty(true);

  // Protected cells are spared only in iso mode; in the other modes the whole range is cleared in
  // one call.
  if (s.protected_mode != Screen::ProtectedMode::iso) return s.clear_cells(p, row, x, static_cast<uint16_t>(e));
  const uint32_t end = x + e;
  uint32_t at = x;
  // Alternates between skipping protected cells and clearing the run after them. For cells 0 to 5
  // with 2 and 3 protected it clears 0 and 1, then 4 and 5. When the range ends in protected cells
  // the last run has length 0.
  while (at < end) {
    while (at < end && cells[at].protected_()) ++at;
    const uint32_t run = at;
    while (at < end && !cells[at].protected_()) ++at;
    s.clear_cells(p, row, static_cast<uint16_t>(run), static_cast<uint16_t>(at - run));
  }
}

// Tab stops and margins ---------------------------------------------------------------------

void Handler::vt(const action::tab_set&) { terminal->tab_stops.set(terminal->screen().cursor.x); }
void Handler::vt(const action::tab_clear_current&) { terminal->tab_stops.unset(terminal->screen().cursor.x); }
void Handler::vt(const action::tab_clear_all&) { terminal->tab_stops.clear(); }
void Handler::vt(const action::tab_reset&) { terminal->tab_stops.reset(); }

void Handler::vt(const action::top_and_bottom_margin& a) {
  const uint16_t rows = terminal->rows;
  // Parameters are 1-based and 0 means the default. On 24 rows, top 5 and bottom 0 give the
  // 0-based region 4 to 23.
  const uint16_t t = a.top <= 1 ? 1 : a.top;
  const uint16_t b = a.bottom == 0 ? rows : std::min(a.bottom, rows);
  // A region needs at least two rows. A top below the screen also ends here, since the bottom is
  // never more than the row count. Margins and cursor then stay as they were.
  if (b <= t) return;
  terminal->region.top = static_cast<uint16_t>(t - 1);
  terminal->region.bottom = static_cast<uint16_t>(b - 1);
  // Comes after the region is stored, because in origin mode home is counted from the new margins.
  cursor_home();
}

void Handler::vt(const action::left_and_right_margin& a) { terminal->set_left_and_right_margin(a.left, a.right); }

void Handler::vt(const action::left_and_right_margin_ambiguous&) {
  // The same request can mean resetting the side margins or saving the cursor; the margin mode
  // decides which.
  if (terminal->mode(Mode::left_right_margin)) return terminal->set_left_and_right_margin(0, 0);
  terminal->save_cursor();
}

// Attributes and the cursor's look ----------------------------------------------------------

// The attributes change the cursor's style in place: a style that was just written field by
// field is not copied as a whole before it is interned.
void Handler::vt(const action::set_attribute& a) {
  style::Style& style = terminal->screen().cursor.style;
  // Must be a copy: the reference is changed in place, and style_changed needs the former value to
  // compare with and to fall back on.
  const style::Style old = style;
  handler_apply_sgr(style, a.attribute);
  style_changed(old, "set_attribute");
}

void Handler::vt(const action::set_attributes& a) {
  style::Style& style = terminal->screen().cursor.style;
  const style::Style old = style;
  // Reading advances the parser, so a copy is used and the action itself stays unchanged.
  sgr::Parser attributes = a.attributes;
  while (std::optional<sgr::Attribute> attribute = attributes.next()) handler_apply_sgr(style, *attribute);
  // Called once after the last attribute, so a sequence that sets several of them interns only the
  // final style.
  style_changed(old, "set_attribute");
}

void Handler::style_changed(const style::Style& old, const char* action_name) {
  Screen& s = terminal->screen();
  // An unchanged style is already interned, so there is nothing to update.
  if (s.cursor.style.eql(old)) return;
  auto ok = s.manual_style_update();
  if (ok) return;
  // On failure the cursor's style must again match what is interned. The old style is tried first,
  // and if that fails too the cursor falls back to the default style.
  s.cursor.style = old;
  if (!s.manual_style_update()) {
    if (stream_log::enabled()) {
      stream_log::write(stream_log::Level::warn, "screen", "setAttribute error restoring old style after failure");
    }
    s.cursor.style = {};
    (void)s.manual_style_update();
  }
  // Reports the first failure, whichever fallback was used.
  report_error(action_name, ok.error());
}

void Handler::vt(const action::cursor_style& a) {
  Terminal& t = *terminal;
  Screen& s = t.screen();
  t.shape_is_default = a.style == 0;
  switch (a.style) {
    case 1: case 2: s.cursor.shape = CursorShape::block; break;
    case 3: case 4: s.cursor.shape = CursorShape::underline; break;
    case 5: case 6: s.cursor.shape = CursorShape::bar; break;
    default:
      // Without a configured blink setting the default cursor blinks.
      t.mode_state.set(Mode::blinking_cursor, t.blink_setting.value_or(true));
      s.cursor.shape = t.default_shape;
      return;
  }
  // Odd numbers blink and even ones are steady: 3 is a blinking underline, 4 a steady one.
  t.mode_state.set(Mode::blinking_cursor, a.style % 2 == 1);
}

void Handler::vt(const action::decaln&) {
  Terminal& t = *terminal;
  Screen& s = t.screen();
  Screen::Cursor& c = s.cursor;
  // The pattern keeps the cursor's colors but not its flags or underline color. The full style is
  // kept so that a failed update can put it back, before margins, modes or cells have been
  // touched.
  const style::Style kept = c.style;
  c.style.underline_color = {};
  c.style.flags = 0;
  if (auto ok = s.manual_style_update(); !ok) {
    c.style = kept;
    (void)s.manual_style_update();
    return report_error("decaln", ok.error());
  }

  // Margins and origin mode are reset before the cursor moves, so the fill covers the whole
  // screen.
  t.region = Terminal::Region{0, static_cast<uint16_t>(t.rows - 1), 0, static_cast<uint16_t>(t.cols - 1)};
  t.mode_state.set(Mode::origin, false);
  c.pending_wrap = false;
  s.cursor_absolute(0, 0);
  // The fill below writes over cells directly, so their old contents are cleared through the
  // screen first.
  s.clear_rows(point::Point::active(0, 0), std::nullopt, false);

  for (uint16_t y = 0; y < t.rows; ++y) {
    // Moving the cursor row by row keeps its style interned in the page of each row.
    if (y > 0) s.cursor_down(1);
    // Page, row and style id are read again for each row, since the next row may lie in another
    // page where the style has a different id.
    page::Page& p = s.cursor_page();
    page::Row& row = *c.row_ref;
    page::Cell e = page::Cell::init('E');
    e.set_style_id(c.style_id);
    std::fill_n(p.get_cells(row), p.size.cols, e);
    if (c.style_id != 0) {
      // The cells were given the style id directly, so its uses are counted here by hand: one for
      // each column, 80 on a page of 80 columns. Id 0 is not counted.
      p.styles.use_many(p.memory, c.style_id, p.size.cols);
      row.set_styled(true);
    }
    row.set_dirty(true);
  }
  // The loop left the cursor on the last row, so it is taken home again.
  s.cursor_absolute(0, 0);
}

// Resets ----------------------------------------------------------------------------------

void Handler::vt(const action::decstr&) {
  Terminal& t = *terminal;
  Screen& s = t.screen();
  static constexpr Mode soft_reset_modes[] = {
      Mode::keyboard_action, Mode::insert, Mode::cursor_key_application, Mode::origin, Mode::autowrap,
      Mode::cursor_visible, Mode::reverse_wraparound, Mode::numeric_keypad_application, Mode::left_right_margin,
      Mode::extended_reverse_wraparound,
  };
  // Each listed mode goes back to its configured default, which need not be off. Modes outside the
  // list keep their value.
  for (Mode m : soft_reset_modes) t.mode_state.set(m, modes::getPacked(t.mode_state.defaults, m));

  // The margins open to the full screen, but the cursor stays where it is and no text is erased.
  t.region = Terminal::Region{0, static_cast<uint16_t>(t.rows - 1), 0, static_cast<uint16_t>(t.cols - 1)};
  s.cursor.style = {};
  (void)s.manual_style_update();
  s.cursor.protected_ = false;
  s.protected_mode = Screen::ProtectedMode::off;
  s.charset = {};
  // Drops the saved cursor, so a later restore does not bring back state from before the reset.
  s.saved.reset();

  t.status_line_active = 0;
  t.flags.modify_other_keys = false;
  t.flags.checksum_extension = t.checksum_default;

  // The same state as cursor style 0: default shape, with the configured blinking.
  t.shape_is_default = true;
  t.mode_state.set(Mode::blinking_cursor, t.blink_setting.value_or(true));
  s.cursor.shape = t.default_shape;

  color::DynamicPalette& palette = t.colors.palette;
  // The change flag is raised only if some palette entry had been overridden.
  if (palette.mask.any()) {
    palette.reset();
    t.flags.palette_changed = true;
  }
}

void Handler::vt(const action::full_reset&) {
  // Read before the reset, which may clear the mode; afterwards it would be unknown whether a hold
  // has to be released.
  const bool held = terminal->mode(Mode::synchronized_output);
  terminal->full_reset();
  if (held && effects.renderHold) effects.renderHold(*this, false);
  kitty_clipboard.free_grants();
  // Progress and program status are held by the embedder, so it is told to clear them. The reset
  // callback comes last, when the terminal has already been reset.
  if (effects.progressReport) effects.progressReport(*this, ProgressReport{0, std::nullopt});
  if (effects.programStatus) effects.programStatus(*this, ProgramStatusReport{{}, ProgramState::clear});
  if (effects.reset) effects.reset(*this);
}

// Keyboard and mouse options ----------------------------------------------------------------

void Handler::vt(const action::modify_key_format& a) { terminal->flags.modify_other_keys = a.other_keys; }
void Handler::vt(const action::mouse_shift_capture& a) { terminal->flags.mouse_shift_capture = a.capture; }
void Handler::vt(const action::active_status_display& a) { terminal->status_line_active = a.display; }

void Handler::vt(const action::kitty_keyboard_push& a) { terminal->screen().kitty_keyboard.push(a.flags); }

void Handler::vt(const action::kitty_keyboard_pop& a) {
  KittyKeyboardFlags& k = terminal->screen().kitty_keyboard;
  // More entries than the stack holds empties it.
  if (a.count > k.stack.size() - 1) return k.clear();
  // The count is now below the number of entries in the stack.
  k.pop(a.count);
}

void Handler::vt(const action::kitty_keyboard_set& a) {
  KittyKeyboardFlags& k = terminal->screen().kitty_keyboard;
  // Overwrites the current entry without pushing a new one; 31 keeps the five low bits.
  k.stack[k.index] = a.flags & 31;
}

void Handler::vt(const action::kitty_keyboard_set_or& a) {
  KittyKeyboardFlags& k = terminal->screen().kitty_keyboard;
  // Adds flags to the current entry: 1 with 4 gives 5.
  k.stack[k.index] = static_cast<uint8_t>((k.stack[k.index] | a.flags) & 31);
}

void Handler::vt(const action::kitty_keyboard_set_not& a) {
  KittyKeyboardFlags& k = terminal->screen().kitty_keyboard;
  // Removes flags from the current entry: 5 without 1 gives 4. The mask also drops the high bits
  // that the complement sets.
  k.stack[k.index] = static_cast<uint8_t>(k.stack[k.index] & ~a.flags & 31);
}

void Handler::vt(const action::checksum_extension& a) {
  // The request is ignored without an error when checksum reports are not allowed; otherwise its
  // five low bits are kept.
  if (checksum_report_allowed) terminal->flags.checksum_extension = a.extension & 0x1F;
}

void Handler::vt(const action::resize_window& a) {
  if (!effects.resizeWindow) return;
  // A program may ask for any size; the embedder gets one it can afford.
  effects.resizeWindow(*this, WindowSize{std::min(a.rows, max_window_rows), std::min(a.cols, max_window_cols)});
}

// Strings ---------------------------------------------------------------------------------

void Handler::vt(const action::window_title& a) {
  // If 1023 bytes are followed by a two-byte character, the title keeps 1023 bytes and not half a
  // character.
  const std::string_view title = utf8_prefix(a.title, handler_max_title);
  if (auto ok = terminal->set_title(title); !ok) return report_error("window_title", ok.error());
  // The callback gets only the handler, so the title must already be stored when it runs; a failed
  // store does not announce a change.
  if (effects.titleChanged) effects.titleChanged(*this);
}

}  // namespace terminal::stream_terminal
