/*
 * Turns parsed terminal actions into short lines of text, so that tests can compare a stream's
 * behaviour with plain strings. run() feeds bytes to a new RecordingStream and returns the lines
 * its handler has gathered, while the describe overloads give the wording for each action type.
 * Overloads for attributes and OSC commands are nested inside those for the actions that carry
 * them, behind "sgr " and "osc ". Text payloads pass through escape_bytes, which keeps them
 * printable. The exact words, spaces and field order form the format, so a change here also
 * changes what tests must expect.
 */
#include "tests/terminal/recorder.h"

#include <string>

namespace terminal_test {

// Encodes code points as UTF-8 but shows control characters below 0x20 and 0x7F as escapes, so
// that they are visible in a failure message. A backslash is copied as it is, unlike in
// escape_bytes, and code points 0x80 to 0x9F are encoded like other characters.
std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      // Values here are at most 0x7F, so two hex digits are enough: 0x1B becomes "\x1b".
      out += hex[(c >> 4) & 0xF];
      out += hex[c & 0xF];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, which is C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC gives E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 gives F0 9F 98 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Keeps printable ASCII and writes other bytes as \xNN. The backslash is escaped too, as \x5c, so
// a literal "\x41" in the input can't be mistaken for an escaped byte.
std::string escape_bytes(std::string_view bytes) {
  std::string out;
  // The loop variable is unsigned because a negative char would make c >> 4 a negative index into
  // the digit table.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

namespace {
std::string rec_n(const char* name, unsigned v) { return std::string(name) + " " + std::to_string(v); }
std::string rec_nn(const char* name, unsigned a, unsigned b) {
  return std::string(name) + " " + std::to_string(a) + " " + std::to_string(b);
}
// Modes outside the ANSI set get a "?" before the number, as in their escape sequences. The two
// sets reuse numbers, so without the mark ANSI mode 4 and private mode 4 would read the same.
std::string rec_mode(const char* name, terminal::modes::Mode m) {
  auto tag = terminal::modes::tag_of(m);
  return std::string(name) + " " + (terminal::modes::is_ansi(tag) ? "" : "?") + std::to_string(terminal::modes::number(tag));
}
}  // namespace

std::string describe(const act::print_repeat& a) { return rec_n("print_repeat", a.count); }
std::string describe(const act::enquiry&) { return "enquiry"; }
std::string describe(const act::bell&) { return "bell"; }
std::string describe(const act::backspace&) { return "backspace"; }
std::string describe(const act::horizontal_tab& a) { return rec_n("horizontal_tab", a.count); }
std::string describe(const act::horizontal_tab_back& a) { return rec_n("horizontal_tab_back", a.count); }
std::string describe(const act::linefeed&) { return "linefeed"; }
std::string describe(const act::carriage_return&) { return "carriage_return"; }
// The slot is printed as its enum value, for example "invoke_charset gl g1 locking".
std::string describe(const act::invoke_charset& a) {
  return std::string("invoke_charset ") + (a.bank == act::Bank::gl ? "gl" : "gr") + " g" +
         std::to_string(static_cast<int>(a.slot)) + (a.single_shift ? " single" : " locking");
}
std::string describe(const act::configure_charset& a) {
  // Indexed by the enum's value, so the names must stay in enum order and the table must grow with
  // the enum; a value past the end would read outside it. The tables for device_attributes,
  // protected_mode and device_status depend on the same rule.
  static constexpr const char* names[] = {"?", "ascii", "british", "dec_special"};
  return "configure_charset g" + std::to_string(static_cast<int>(a.slot)) + " " + names[static_cast<int>(a.charset)];
}
std::string describe(const act::save_cursor&) { return "save_cursor"; }
std::string describe(const act::restore_cursor&) { return "restore_cursor"; }
std::string describe(const act::decaln&) { return "decaln"; }
std::string describe(const act::index&) { return "index"; }
std::string describe(const act::next_line&) { return "next_line"; }
std::string describe(const act::reverse_index&) { return "reverse_index"; }
std::string describe(const act::tab_set&) { return "tab_set"; }
std::string describe(const act::tab_clear_current&) { return "tab_clear_current"; }
std::string describe(const act::tab_clear_all&) { return "tab_clear_all"; }
std::string describe(const act::tab_reset&) { return "tab_reset"; }
std::string describe(const act::full_reset&) { return "full_reset"; }
std::string describe(const act::device_attributes& a) {
  static constexpr const char* names[] = {"primary", "secondary", "tertiary"};
  return std::string("device_attributes ") + names[static_cast<int>(a.kind)];
}
std::string describe(const act::protected_mode& a) {
  static constexpr const char* names[] = {"off", "iso", "dec"};
  return std::string("protected_mode ") + names[static_cast<int>(a.mode)];
}
// The suffix separates a move that also returns to the first column from a plain one: "cursor_up 3
// cr" against "cursor_up 3".
std::string describe(const act::cursor_up& a) { return rec_n("cursor_up", a.count) + (a.carriage_return ? " cr" : ""); }
std::string describe(const act::cursor_down& a) { return rec_n("cursor_down", a.count); }
std::string describe(const act::cursor_right& a) { return rec_n("cursor_right", a.count); }
std::string describe(const act::cursor_left& a) { return rec_n("cursor_left", a.count); }
std::string describe(const act::cursor_col& a) { return rec_n("cursor_col", a.col); }
std::string describe(const act::cursor_col_relative& a) { return rec_n("cursor_col_relative", a.delta); }
std::string describe(const act::cursor_row& a) { return rec_n("cursor_row", a.row); }
std::string describe(const act::cursor_row_relative& a) { return rec_n("cursor_row_relative", a.delta); }
// Row comes before column here, and resize_window likewise puts rows before columns.
std::string describe(const act::cursor_pos& a) { return rec_nn("cursor_pos", a.row, a.col); }
// The mode appears as its enum value, so renumbering that enum changes the text. The suffix marks
// an erase limited by protection; erase_line uses the same form.
std::string describe(const act::erase_display& a) {
  return rec_n("erase_display", static_cast<unsigned>(a.mode)) + (a.protected_only ? " protected" : "");
}
std::string describe(const act::erase_line& a) {
  return rec_n("erase_line", static_cast<unsigned>(a.mode)) + (a.protected_only ? " protected" : "");
}
std::string describe(const act::insert_blanks& a) { return rec_n("insert_blanks", a.count); }
std::string describe(const act::insert_lines& a) { return rec_n("insert_lines", a.count); }
std::string describe(const act::delete_lines& a) { return rec_n("delete_lines", a.count); }
std::string describe(const act::delete_chars& a) { return rec_n("delete_chars", a.count); }
std::string describe(const act::erase_chars& a) { return rec_n("erase_chars", a.count); }
std::string describe(const act::scroll_up& a) { return rec_n("scroll_up", a.count); }
std::string describe(const act::scroll_down& a) { return rec_n("scroll_down", a.count); }
std::string describe(const act::set_mode& a) { return rec_mode("set_mode", a.mode); }
std::string describe(const act::reset_mode& a) { return rec_mode("reset_mode", a.mode); }
std::string describe(const act::save_mode& a) { return rec_mode("save_mode", a.mode); }
std::string describe(const act::restore_mode& a) { return rec_mode("restore_mode", a.mode); }
std::string describe(const act::request_mode& a) { return rec_mode("request_mode", a.mode); }
// There is no Mode value to look up for an unknown number, so the raw number and the ansi flag are
// printed, with the same "?" rule as rec_mode.
std::string describe(const act::request_mode_unknown& a) {
  return std::string("request_mode_unknown ") + (a.ansi ? "" : "?") + std::to_string(a.number);
}
std::string describe(const act::top_and_bottom_margin& a) { return rec_nn("top_and_bottom_margin", a.top, a.bottom); }
std::string describe(const act::left_and_right_margin& a) { return rec_nn("left_and_right_margin", a.left, a.right); }
std::string describe(const act::left_and_right_margin_ambiguous&) { return "left_and_right_margin_ambiguous"; }
// Starts with the kind's name and adds only the fields which that kind uses. A new kind that
// carries a value needs its own case: through the default it would print its name alone, and tests
// could not see a wrong value.
std::string describe(const terminal::sgr::Attribute& a) {
  using K = terminal::sgr::Attribute::Kind;
  std::string out = terminal::sgr::kind_name(a.kind);
  switch (a.kind) {
    case K::underline: out += " " + std::to_string(static_cast<int>(a.underline)); break;
    case K::underline_color: case K::direct_color_fg: case K::direct_color_bg:
      // Components are decimal here, for example "255 128 0", whereas colours in OSC commands are
      // written as #ff8000.
      out += " " + std::to_string(a.rgb.r) + " " + std::to_string(a.rgb.g) + " " + std::to_string(a.rgb.b);
      break;
    case K::underline_color_256: case K::bg_8: case K::fg_8: case K::bright_bg_8: case K::bright_fg_8:
    case K::bg_256: case K::fg_256:
      out += " " + std::to_string(a.index);
      break;
    case K::unknown: {
      // Lists the parameters kept for an attribute that was not recognised, as in " [38,9]". An
      // empty list still prints its brackets.
      out += " [";
      for (size_t i = 0; i < a.partial.size(); ++i) out += (i ? "," : "") + std::to_string(a.partial[i]);
      out += "]";
      break;
    }
    default: break;
  }
  return out;
}
// The inner call picks the overload for sgr::Attribute by its argument type, so this does not call
// itself.
std::string describe(const act::set_attribute& a) { return "sgr " + describe(a.attribute); }
std::string describe(const act::modify_key_format& a) { return std::string("modify_key_format ") + (a.other_keys ? "on" : "off"); }
std::string describe(const act::mouse_shift_capture& a) { return std::string("mouse_shift_capture ") + (a.capture ? "true" : "false"); }
std::string describe(const act::cursor_style& a) { return rec_n("cursor_style", a.style); }
std::string describe(const act::decstr&) { return "decstr"; }
std::string describe(const act::active_status_display& a) { return rec_n("active_status_display", a.display); }
std::string describe(const act::device_status& a) {
  // The names are the request numbers as sent, where "?" marks the private form: "6" and "?6" are
  // separate requests.
  static constexpr const char* names[] = {"5", "6", "?6", "?996", "?998"};
  return std::string("device_status ") + names[static_cast<int>(a.request)];
}
std::string describe(const act::xtversion&) { return "xtversion"; }
std::string describe(const act::size_report& a) { return rec_n("size_report", static_cast<unsigned>(a.kind)); }
std::string describe(const act::resize_window& a) { return rec_nn("resize_window", a.rows, a.cols); }
std::string describe(const act::kitty_keyboard_query&) { return "kitty_keyboard_query"; }
std::string describe(const act::kitty_keyboard_push& a) { return rec_n("kitty_keyboard_push", a.flags); }
std::string describe(const act::kitty_keyboard_pop& a) { return rec_n("kitty_keyboard_pop", a.count); }
std::string describe(const act::kitty_keyboard_set& a) { return rec_n("kitty_keyboard_set", a.flags); }
std::string describe(const act::kitty_keyboard_set_or& a) { return rec_n("kitty_keyboard_set_or", a.flags); }
std::string describe(const act::kitty_keyboard_set_not& a) { return rec_n("kitty_keyboard_set_not", a.flags); }
std::string describe(const act::checksum_rect& a) {
  std::string out = "checksum_rect";
  // Only the first a.count entries hold parameters, so the loop is bounded by the count and not by
  // the size of params.
  for (int i = 0; i < a.count; ++i) out += " " + std::to_string(a.params[i]);
  return out;
}
std::string describe(const act::checksum_extension& a) { return rec_n("checksum_extension", a.extension); }
// Joins the parts as intermediates, parameters separated by ';', then the final byte. Intermediate
// "$", parameters 1 and 2 and final 'q' give "dcs_hook $1;2q"; without parameters it is "dcs_hook
// $q".
std::string describe(const act::dcs_hook& a) {
  std::string out = "dcs_hook ";
  out.append(a.sequence.intermediates.begin(), a.sequence.intermediates.end());
  for (size_t i = 0; i < a.sequence.params.size(); ++i) out += (i ? ";" : "") + std::to_string(a.sequence.params[i]);
  out += static_cast<char>(a.sequence.final);
  return out;
}
// Each byte is wrapped in a string of length 1 to reuse the escaping, so 0x1B reads "dcs_put
// \x1b".
std::string describe(const act::dcs_put& a) { return "dcs_put " + escape_bytes(std::string(1, static_cast<char>(a.byte))); }
std::string describe(const act::dcs_unhook&) { return "dcs_unhook"; }
std::string describe(const act::window_title& a) { return "window_title " + escape_bytes(a.title); }
namespace {

// Two digits for each component, high half first: 255, 128, 0 becomes "#ff8000".
std::string recorder_hex(const terminal::color::RGB& c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    out += digits[v >> 4];
    out += digits[v & 0xF];
  }
  return out;
}

// Three states: "-" stands for a flag that was not given, which differs from one given as off.
std::string recorder_flag(const std::optional<bool>& v) { return v ? (*v ? "on" : "off") : "-"; }

// The letter keeps equal indexes of different kinds apart: palette entry 4 is "p4", special colour
// 4 is "s4", and the remaining kind gets "d".
std::string recorder_color_target(const terminal::osc::ColorTarget& t) {
  using K = terminal::osc::ColorTarget::Kind;
  const char* prefix = t.kind == K::palette ? "p" : t.kind == K::special ? "s" : "d";
  return prefix + std::to_string(t.index);
}

// A key is either a palette index or a named colour. is_index decides which of the two members is
// read.
std::string recorder_kitty_key(const terminal::osc::KittyColorKey& k) {
  return k.is_index ? std::to_string(k.index) : terminal::osc::kitty_color_name(k.name);
}

}  // namespace

// Writes the kind's name, then the members that belong to that kind, and last how the command was
// terminated. Members of other kinds are not read. Optional members are printed only when present,
// so tests can tell a missing value from an empty one.
std::string describe(const terminal::osc::Command& c) {
  namespace osc = terminal::osc;
  using K = osc::Kind;
  std::string out = osc::kind_name(c.kind);
  switch (c.kind) {
    case K::title_change: case K::icon_change: case K::working_directory: case K::pointer_shape:
    case K::message_box: case K::gui_macro: case K::run_process: case K::print_env_var: case K::console_comment:
      out += " " + escape_bytes(c.text);
      break;
    case K::unknown_command:
      out += " " + escape_bytes(c.text);
      // Marks a command whose stored text was cut short, so that a test can tell it from one that
      // was complete.
      if (c.truncated) out += " truncated";
      break;
    case K::prompt_mark:
      out += " " + std::to_string(static_cast<int>(c.prompt.action)) + " " + escape_bytes(c.prompt.options);
      break;
    case K::clipboard_data:
      // The selection is a single character. The data is shown as the command holds it, with no
      // decoding here.
      out += " " + std::string(1, static_cast<char>(c.clipboard.selection)) + " " + escape_bytes(c.clipboard.data);
      break;
    case K::link_start:
      out += " " + escape_bytes(c.link.uri);
      // A link without an id has no "id=" part, while an empty id still prints " id=".
      if (c.link.id) out += " id=" + escape_bytes(*c.link.id);
      break;
    case K::desktop_notification:
      out += " " + escape_bytes(c.notification.title) + "|" + escape_bytes(c.notification.body);
      break;
    case K::progress_report:
      out += " " + std::to_string(static_cast<int>(c.progress.state));
      if (c.progress.percentage) out += " " + std::to_string(*c.progress.percentage);
      break;
    case K::pause_request: out += " " + std::to_string(c.pause_ms); break;
    case K::tab_title:
      // A command without a title prints only its name; an empty title leaves a space after the
      // name.
      if (c.tab_title) out += " " + escape_bytes(*c.tab_title);
      break;
    case K::emulation_mode: out += " " + recorder_flag(c.emulation.first) + " " + recorder_flag(c.emulation.second); break;
    case K::text_sizing: {
      const osc::TextSizing& z = c.sizing;
      // The six values are printed in this fixed order, even when they were not set in the input,
      // so tests see the defaults too. The first entry spells out std::pair to give the list its
      // element type, which needs the six fields to share one type.
      for (auto [key, v] : {std::pair{'s', z.scale}, {'w', z.width}, {'n', z.numerator}, {'d', z.denominator},
                            {'v', z.vertical}, {'h', z.horizontal}}) {
        out += std::string(" ") + key + "=" + std::to_string(v);
      }
      out += " " + escape_bytes(z.text);
      break;
    }
    case K::kitty_clipboard: case K::kitty_dnd: case K::kitty_notification:
      out += " " + escape_bytes(c.kitty.metadata);
      // The ';' appears only with a payload, so an absent payload and an empty one give different
      // lines.
      if (c.kitty.payload) out += ";" + escape_bytes(*c.kitty.payload);
      break;
    case K::context_signal:
      out += std::string(c.context.is_end ? " end " : " start ") + escape_bytes(c.context.id) + " " +
             escape_bytes(c.context.fields);
      break;
    case K::program_status:
      // A query has no state or payload to show, so those are read only for a report.
      out += c.status.query ? std::string(" query")
                            : " " + std::to_string(static_cast<int>(c.status.state)) + " " + escape_bytes(c.status.payload);
      break;
    case K::color_operation: {
      using R = osc::ColorRequest::Kind;
      // The source number and a colon come first, then the requests in the order they were stored,
      // for example " 4: set p1 #ff0000 query p2". The colon is there even when the list is empty.
      out += " " + std::to_string(c.color.source) + ":";
      for (size_t i = 0; i < c.color.requests.size(); ++i) {
        const osc::ColorRequest& r = c.color.requests[i];
        switch (r.kind) {
          case R::set: out += " set " + recorder_color_target(r.target) + " " + recorder_hex(r.color); break;
          case R::query: out += " query " + recorder_color_target(r.target); break;
          case R::reset: out += " reset " + recorder_color_target(r.target); break;
          // The two whole-set resets have no target, so none is printed.
          case R::reset_palette: out += " reset_palette"; break;
          case R::reset_special: out += " reset_special"; break;
        }
      }
      break;
    }
    case K::kitty_color_request: {
      using R = osc::KittyColorRequest::Kind;
      // Same layout as color_operation, but there is no source number before the colon.
      out += ":";
      for (size_t i = 0; i < c.kitty_color.size(); ++i) {
        const osc::KittyColorRequest& r = c.kitty_color[i];
        switch (r.kind) {
          case R::set: out += " set " + recorder_kitty_key(r.key) + " " + recorder_hex(r.color); break;
          case R::query: out += " query " + recorder_kitty_key(r.key); break;
          case R::reset: out += " reset " + recorder_kitty_key(r.key); break;
        }
      }
      break;
    }
    // These kinds carry no data. They are listed instead of using a default label, so a compiler
    // that warns about unhandled enum values can point out a newly added kind.
    case K::no_command: case K::link_end: case K::wait_for_input: break;
  }
  // Applies to each kind: a command ended by BEL gets the suffix and one ended otherwise does not,
  // which matters where a reply should use the same terminator.
  if (c.terminated_by_bel) out += " bel";
  return out;
}

std::string describe(const act::osc_command& a) { return "osc " + describe(a.command); }
std::string describe(const act::apc_start&) { return "apc_start"; }
std::string describe(const act::apc_end& a) { return std::string("apc_end ") + (a.terminated ? "terminated" : "cancelled"); }

// Each call starts with a fresh stream, so no parser state is carried over from an earlier input.
// The input is fed as one slice, so a test of sequences split between slices has to drive a
// RecordingStream itself.
std::vector<std::string> run(std::string_view input) {
  RecordingStream stream;
  stream.feedSlice(input);
  return stream.handler.take();
}

}  // namespace terminal_test
