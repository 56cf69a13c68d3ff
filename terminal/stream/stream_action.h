// The actions the stream hands to its handler: one type per action, each carrying its payload.
// The handler receives them through `vt` overloads, so dispatch is resolved at compile time and
// costs nothing per action.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "terminal/screen/modes.h"
#include "terminal/stream/osc.h"
#include "terminal/stream/parser.h"
#include "terminal/stream/sgr.h"
#include "terminal/stream/size_report.h"

namespace terminal::stream::action {

enum class Bank : uint8_t { gl, gr };
enum class Slot : uint8_t { g0, g1, g2, g3 };
enum class Charset : uint8_t { ascii = 1, british = 2, dec_special = 3 };
enum class ProtectedMode : uint8_t { off = 0, iso = 1, dec = 2 };
enum class DeviceAttributesKind : uint8_t { primary, secondary, tertiary };
enum class EraseDisplayMode : uint8_t { below = 0, above = 1, complete = 2, scrollback = 3, scroll_complete = 22 };
enum class EraseLineMode : uint8_t { right = 0, left = 1, complete = 2 };
enum class DeviceStatusRequest : uint16_t {
  operating_status,      // CSI 5 n
  cursor_position,       // CSI 6 n
  dec_cursor_position,   // CSI ? 6 n
  color_scheme,          // CSI ? 996 n
  visibility,            // CSI ? 998 n
};

// Text.
struct print { char32_t code_point; };
struct print_slice { std::span<const char32_t> text; };
struct print_repeat { uint16_t count; };

// Control functions.
struct enquiry {};
struct bell {};
struct backspace {};
struct horizontal_tab { uint16_t count; };
struct horizontal_tab_back { uint16_t count; };
struct linefeed {};
struct carriage_return {};
struct invoke_charset { Bank bank; Slot slot; bool single_shift; };
struct configure_charset { Slot slot; Charset charset; };
struct save_cursor {};
struct restore_cursor {};
struct decaln {};
struct index {};
struct next_line {};
struct reverse_index {};
struct tab_set {};
struct tab_clear_current {};
struct tab_clear_all {};
struct tab_reset {};
struct full_reset {};
struct device_attributes { DeviceAttributesKind kind; };
struct protected_mode { ProtectedMode mode; };

// Cursor movement and editing. Counts, rows and columns are passed on as the sequence gave
// them (after the defaults), 0 included.
struct cursor_up { uint16_t count; bool carriage_return; };
struct cursor_down { uint16_t count; };
struct cursor_right { uint16_t count; };
struct cursor_left { uint16_t count; };
struct cursor_col { uint16_t col; };
struct cursor_col_relative { uint16_t delta; };
struct cursor_row { uint16_t row; };
struct cursor_row_relative { uint16_t delta; };
struct cursor_pos { uint16_t row; uint16_t col; };
struct erase_display { EraseDisplayMode mode; bool protected_only; };
struct erase_line { EraseLineMode mode; bool protected_only; };
struct insert_blanks { uint16_t count; };
struct insert_lines { uint16_t count; };
struct delete_lines { uint16_t count; };
struct delete_chars { uint16_t count; };
struct erase_chars { uint16_t count; };
struct scroll_up { uint16_t count; };
struct scroll_down { uint16_t count; };

// Modes.
struct set_mode { modes::Mode mode; };
struct reset_mode { modes::Mode mode; };
struct save_mode { modes::Mode mode; };
struct restore_mode { modes::Mode mode; };
struct request_mode { modes::Mode mode; };
struct request_mode_unknown { uint16_t number; bool ansi; };

// Margins, attributes and keyboard options.
struct top_and_bottom_margin { uint16_t top; uint16_t bottom; };
struct left_and_right_margin { uint16_t left; uint16_t right; };
struct left_and_right_margin_ambiguous {};
struct set_attribute { sgr::Attribute attribute; };
// A whole SGR sequence, for handlers that declare `batches_attributes` and apply its
// attributes at once; other handlers get one set_attribute per attribute instead.
struct set_attributes { sgr::Parser attributes; };
struct modify_key_format { bool other_keys; };
struct mouse_shift_capture { bool capture; };
struct cursor_style { uint8_t style; };
struct decstr {};
struct active_status_display { uint8_t display; };

// Reports and requests.
struct device_status { DeviceStatusRequest request; };
struct xtversion {};
struct size_report { terminal::size_report::Kind kind; };
struct resize_window { uint16_t rows; uint16_t cols; };
struct kitty_keyboard_query {};
struct kitty_keyboard_push { uint8_t flags; };
struct kitty_keyboard_pop { uint16_t count; };
struct kitty_keyboard_set { uint8_t flags; };
struct kitty_keyboard_set_or { uint8_t flags; };
struct kitty_keyboard_set_not { uint8_t flags; };
struct checksum_rect { std::array<uint16_t, 6> params; uint8_t count; };
// XTCHECKSUM: the checksum extension (5 bits), honoured only when checksum reports are allowed.
struct checksum_extension { uint8_t extension; };

// Strings.
struct dcs_hook { Parser::Sequence sequence; };
struct dcs_put { uint8_t byte; };
struct dcs_unhook {};
struct window_title { std::string_view title; };
// Every other OSC command that has an effect; which one is told by its kind.
struct osc_command { const osc::Command& command; };
struct apc_start {};
struct apc_put { std::span<const uint8_t> bytes; };
struct apc_end { bool terminated; };  // ended by ESC or ST rather than cancelled

template <class... A>
struct List {};

using All = List<
    print, print_slice, print_repeat, enquiry, bell, backspace, horizontal_tab, horizontal_tab_back, linefeed,
    carriage_return, invoke_charset, configure_charset, save_cursor, restore_cursor, decaln, index, next_line,
    reverse_index, tab_set, tab_clear_current, tab_clear_all, tab_reset, full_reset, device_attributes,
    protected_mode, cursor_up, cursor_down, cursor_right, cursor_left, cursor_col, cursor_col_relative,
    cursor_row, cursor_row_relative, cursor_pos, erase_display, erase_line, insert_blanks, insert_lines,
    delete_lines, delete_chars, erase_chars, scroll_up, scroll_down, set_mode, reset_mode, save_mode,
    restore_mode, request_mode, request_mode_unknown, top_and_bottom_margin, left_and_right_margin,
    left_and_right_margin_ambiguous, set_attribute, modify_key_format, mouse_shift_capture, cursor_style,
    decstr, active_status_display, device_status, xtversion, size_report, resize_window,
    kitty_keyboard_query, kitty_keyboard_push, kitty_keyboard_pop, kitty_keyboard_set, kitty_keyboard_set_or,
    kitty_keyboard_set_not, checksum_rect, checksum_extension, dcs_hook, dcs_put, dcs_unhook, window_title,
    osc_command, apc_start, apc_put, apc_end>;

}  // namespace terminal::stream::action

namespace terminal::stream {

template <class H, class L>
struct HandlesAll;
template <class H, class A>
concept HandlesAction = requires(H& h, const A& a) { h.vt(a); };
template <class H, class... A>
struct HandlesAll<H, action::List<A...>> {
  static constexpr bool value = (HandlesAction<H, A> && ...);
};

// A handler takes every action through a `vt` overload (or one template).
template <class H>
concept Handler = HandlesAll<H, action::All>::value;

}  // namespace terminal::stream
