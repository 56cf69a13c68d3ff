// Mode actions: setting, resetting, saving and restoring modes with their immediate effects,
// and the reports that modes ask for (DECRQM, in-band size, visibility).
#include <string>

#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"
#include "terminal/stream/stream_log.h"

namespace terminal::stream_terminal {

using Mode = modes::Mode;

// Stores the mode bit and then applies what the mode does at once. The set, reset and restore
// actions all come through here, so each of them triggers the same effects. Modes without a case
// below only have their bit stored. A failed screen switch or resize comes back in the result, and
// the calling action passes it to report_error under its own name.
Result<void> Handler::setMode(Mode mode, bool value) {
  Terminal& t = *terminal;
  if (mode == Mode::synchronized_output) {
    // The render hold is told only about real changes: setting the mode twice calls the effect
    // once.
    if (t.mode(mode) == value) return {};
    t.mode_state.set(mode, value);
    if (effects.renderHold) effects.renderHold(*this, value);
    return {};
  }

  t.mode_state.set(mode, value);
  Terminal::Flags& f = t.flags;
  // Resetting one of the mouse modes turns reporting off whichever of them was active. After
  // setting any_event_mouse, a reset of normal_mouse_tracking leaves mouse_event at none. The
  // format modes fall back to x10 in the same way.
  auto event = [&](MouseEvent on) { f.mouse_event = value ? on : MouseEvent::none; };
  auto format = [&](MouseFormat on) { f.mouse_format = value ? on : MouseFormat::x10; };
  switch (mode) {
    case Mode::x10_mouse: event(MouseEvent::x10); break;
    case Mode::normal_mouse_tracking: event(MouseEvent::normal); break;
    case Mode::button_event_mouse: event(MouseEvent::button); break;
    case Mode::any_event_mouse: event(MouseEvent::any); break;
    case Mode::utf8_mouse: format(MouseFormat::utf8); break;
    case Mode::sgr_mouse: format(MouseFormat::sgr); break;
    case Mode::urxvt_mouse: format(MouseFormat::urxvt); break;
    case Mode::sgr_pixel_mouse: format(MouseFormat::sgr_pixels); break;
    case Mode::alternate_screen_47: return t.switch_screen_mode(Terminal::ScreenMode::mode_47, value);
    case Mode::alternate_screen_1047: return t.switch_screen_mode(Terminal::ScreenMode::mode_1047, value);
    case Mode::alternate_screen_1049: return t.switch_screen_mode(Terminal::ScreenMode::mode_1049, value);
    case Mode::save_cursor_1048:
      if (value) {
        t.save_cursor();
      } else {
        t.restore_cursor();
      }
      break;
    // The new bit is already stored here, and the cursor goes home on set and on reset alike.
    case Mode::origin: cursor_home(); break;
    case Mode::left_right_margin:
      if (!value) {
        // Turning the mode off gives the region its full width back: with 80 columns, left is 0
        // and right is 79. Turning it on moves no margin.
        t.region.left = 0;
        t.region.right = static_cast<uint16_t>(t.cols - 1);
      }
      break;
    case Mode::column_132:
      // DECCOLM only acts while the program is allowed to switch (mode 40).
      if (!t.mode(Mode::allow_80_132)) {
        // The bit was stored above, so it is cleared again; otherwise a mode query would report a
        // width switch that never happened.
        t.mode_state.set(Mode::column_132, false);
        break;
      }
      return set_columns(value ? 132 : 80);
    case Mode::visibility_reports:
      if (value) sendVisibilityReport();
      break;
    case Mode::in_band_resize:
      if (value) reportMode2048();
      break;
    default: break;
  }
  return {};
}

Result<void> Handler::set_columns(uint16_t cols) {
  // The resize comes first because it can fail, and a failure must leave the display and the
  // cursor untouched.
  if (auto ok = terminal->resize(cols, terminal->rows); !ok) return ok;
  terminal->erase_display(Terminal::EraseDisplay::complete, false);
  cursor_home();
  return {};
}

void Handler::vt(const action::set_mode& a) {
  if (auto ok = setMode(a.mode, true); !ok) report_error("set_mode", ok.error());
}

void Handler::vt(const action::reset_mode& a) {
  if (auto ok = setMode(a.mode, false); !ok) report_error("reset_mode", ok.error());
}

void Handler::vt(const action::save_mode& a) { terminal->mode_state.save(a.mode); }

void Handler::vt(const action::restore_mode& a) {
  // Restoring goes through setMode rather than copying the bit, so a restored alternate screen
  // mode really switches screens.
  const bool value = modes::getPacked(terminal->mode_state.saved, a.mode);
  if (auto ok = setMode(a.mode, value); !ok) report_error("restore_mode", ok.error());
}

void Handler::vt(const action::request_mode& a) {
  const modes::Tag tag = modes::tag_of(a.mode);
  modes::Report report = terminal->mode_state.getReport(modes::number(tag), modes::is_ansi(tag));
  // The clipboard events mode means nothing without someone to read the clipboard.
  if (a.mode == Mode::kitty_clipboard_events && !effects.clipboardRead) {
    report.state = modes::Report::State::not_recognized;
  }
  sendModeReport(report);
}

void Handler::vt(const action::request_mode_unknown& a) {
  sendModeReport(terminal->mode_state.getReport(a.number, a.ansi));
}

void Handler::sendModeReport(const modes::Report& report) {
  // The extra byte holds the terminating zero written below; encode is told only about max_length.
  char buf[modes::Report::max_length + 1];
  const size_t n = report.encode(buf, modes::Report::max_length);
  if (n == 0) {
    if (stream_log::enabled()) {
      stream_log::write(stream_log::Level::warn, "stream_terminal", "error encoding mode report err=NoSpaceLeft");
    }
    return;
  }
  buf[n] = 0;
  write_reply(buf, n);
}

void Handler::reportMode2048() { write_size_report(size_report::Encoding::mode_2048); }

void Handler::sendVisibilityReport() {
  // Both literals are 9 bytes long, with the escape character counting as one, so the length must
  // change with the text.
  write_reply(terminal->flags.visibility ? "\x1b[?999;1n" : "\x1b[?999;2n", 9);
}

}  // namespace terminal::stream_terminal
