// A stream handler that records every action as a line of text. Text is kept as one run
// however the stream split it (print and print_slice alike), and so are APC bytes, so that
// the same input gives the same record whatever the write boundaries.
#pragma once

#include <string>
#include <vector>

#include "terminal/stream/stream.h"

namespace terminal_test {

std::string utf8(std::u32string_view text);
std::string escape_bytes(std::string_view bytes);

namespace act = terminal::stream::action;

// An overload has to be declared above Recorder. Its generic vt() is a template, and
// argument-dependent lookup searches the namespace of the action's type, not this one, so a
// describe() added here further down would not be found. print, print_slice and apc_put have no
// overload because Recorder gathers them itself.
std::string describe(const act::print_repeat& a);
std::string describe(const act::enquiry&);
std::string describe(const act::bell&);
std::string describe(const act::backspace&);
std::string describe(const act::horizontal_tab& a);
std::string describe(const act::horizontal_tab_back& a);
std::string describe(const act::linefeed&);
std::string describe(const act::carriage_return&);
std::string describe(const act::invoke_charset& a);
std::string describe(const act::configure_charset& a);
std::string describe(const act::save_cursor&);
std::string describe(const act::restore_cursor&);
std::string describe(const act::decaln&);
std::string describe(const act::index&);
std::string describe(const act::next_line&);
std::string describe(const act::reverse_index&);
std::string describe(const act::tab_set&);
std::string describe(const act::tab_clear_current&);
std::string describe(const act::tab_clear_all&);
std::string describe(const act::tab_reset&);
std::string describe(const act::full_reset&);
std::string describe(const act::device_attributes& a);
std::string describe(const act::protected_mode& a);
std::string describe(const act::cursor_up& a);
std::string describe(const act::cursor_down& a);
std::string describe(const act::cursor_right& a);
std::string describe(const act::cursor_left& a);
std::string describe(const act::cursor_col& a);
std::string describe(const act::cursor_col_relative& a);
std::string describe(const act::cursor_row& a);
std::string describe(const act::cursor_row_relative& a);
std::string describe(const act::cursor_pos& a);
std::string describe(const act::erase_display& a);
std::string describe(const act::erase_line& a);
std::string describe(const act::insert_blanks& a);
std::string describe(const act::insert_lines& a);
std::string describe(const act::delete_lines& a);
std::string describe(const act::delete_chars& a);
std::string describe(const act::erase_chars& a);
std::string describe(const act::scroll_up& a);
std::string describe(const act::scroll_down& a);
std::string describe(const act::set_mode& a);
std::string describe(const act::reset_mode& a);
std::string describe(const act::save_mode& a);
std::string describe(const act::restore_mode& a);
std::string describe(const act::request_mode& a);
std::string describe(const act::request_mode_unknown& a);
std::string describe(const act::top_and_bottom_margin& a);
std::string describe(const act::left_and_right_margin& a);
std::string describe(const act::left_and_right_margin_ambiguous&);
std::string describe(const act::set_attribute& a);
std::string describe(const act::modify_key_format& a);
std::string describe(const act::mouse_shift_capture& a);
std::string describe(const act::cursor_style& a);
std::string describe(const act::decstr&);
std::string describe(const act::active_status_display& a);
std::string describe(const act::device_status& a);
std::string describe(const act::xtversion&);
std::string describe(const act::size_report& a);
std::string describe(const act::resize_window& a);
std::string describe(const act::kitty_keyboard_query&);
std::string describe(const act::kitty_keyboard_push& a);
std::string describe(const act::kitty_keyboard_pop& a);
std::string describe(const act::kitty_keyboard_set& a);
std::string describe(const act::kitty_keyboard_set_or& a);
std::string describe(const act::kitty_keyboard_set_not& a);
std::string describe(const act::checksum_rect& a);
std::string describe(const act::checksum_extension& a);
std::string describe(const act::dcs_hook& a);
// Unlike apc_put, this goes through the generic vt(), so each dcs_put action makes a line of its
// own and is not merged with its neighbours.
std::string describe(const act::dcs_put& a);
std::string describe(const act::dcs_unhook&);
std::string describe(const act::window_title& a);
std::string describe(const act::osc_command& a);
// Every field of an OSC command that its kind uses, on one line.
std::string describe(const terminal::osc::Command& c);
std::string describe(const act::apc_start&);
std::string describe(const act::apc_end& a);
std::string describe(const terminal::sgr::Attribute& a);

// Collects finished lines in `lines` and the run still being gathered in `text` or `apc`. At most
// one of those two is non-empty between calls, because each overload that adds to one first
// flushes the other; that keeps the lines in the order the actions came. For example, print 'a',
// print_slice "bc" and then bell give "text abc" followed by the line for bell.
struct Recorder {
  std::vector<std::string> lines;
  std::u32string text;
  std::string apc;

  // Turns the pending run into one line. With nothing pending it adds no line, so it may be called
  // at any time. Since only one of the two runs can be non-empty, the order of the two checks does
  // not affect the record.
  void flush() {
    if (!text.empty()) lines.push_back("text " + utf8(text));
    if (!apc.empty()) lines.push_back("apc_put " + escape_bytes(apc));
    text.clear();
    apc.clear();
  }
  // The non-template overloads win over the template for their exact types, which is what keeps
  // text and APC bytes out of describe().
  void vt(const act::print& a) {
    if (!apc.empty()) flush();
    text += a.code_point;
  }
  // Appends to the same run as print. An empty slice adds no text, yet it still ends a pending APC
  // run.
  void vt(const act::print_slice& a) {
    if (!apc.empty()) flush();
    text.append(a.text.begin(), a.text.end());
  }
  // Mirror of the text overloads: it closes a text run, then gathers bytes until some other kind
  // of action arrives.
  void vt(const act::apc_put& a) {
    if (!text.empty()) flush();
    apc.append(a.bytes.begin(), a.bytes.end());
  }
  // Any other action ends the current run. The flush has to come before the push, or the action
  // would be listed ahead of the text that preceded it.
  template <class A>
  void vt(const A& a) {
    flush();
    lines.push_back(describe(a));
  }
  // Flushes first so that a run at the very end of the input is not lost. The exchange leaves
  // `lines` empty, so the same recorder can go on and the next take() returns only what came after
  // this one.
  std::vector<std::string> take() {
    flush();
    return std::exchange(lines, {});
  }
};

using RecordingStream = terminal::stream::Stream<Recorder>;

// Feeds `input` in one write and returns the record.
std::vector<std::string> run(std::string_view input);

}  // namespace terminal_test
