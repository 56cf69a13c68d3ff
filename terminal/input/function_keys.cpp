/*
 * Looks up a key in a table built at compile time and writes its xterm sequence. A table entry
 * names a shape and fills in the parts that differ between keys; write switches on the shape and
 * picks the plain, modified or application form. has_sequence reads the same table, so it says yes
 * exactly for the keys that write has a form for. No state is kept between calls: modes come in
 * through the options and bytes leave through the Writer.
 */
#include "terminal/input/function_keys.h"

#include <array>

namespace terminal::input::function_keys {

namespace {

// How a key's sequences are formed; `number` and `letter` fill them in.
enum class Shape : uint8_t {
  // Must stay the default shape: table slots that are never assigned keep it, and that is how a
  // key counts as having no sequence.
  none,
  tilde,      // ESC [ n ~, with modifiers ESC [ n ; m ~
  ss3,        // ESC O X, with modifiers ESC [ 1 ; m X (F1, F2, F4)
  f3,         // ESC O R, with modifiers ESC [ 13 ; m ~
  cursor,     // ESC [ X or, in cursor-key application mode, ESC O X; with modifiers ESC [ 1 ; m X
  keypad,     // the plain character, or in keypad application mode ESC O X and ESC O m X
  escape,     // ESC
  enter,      // CR
  tab,        // TAB
  backspace,  // DEL
};

struct Entry {
  Shape shape = Shape::none;
  uint8_t number = 0;  // tilde: n
  char letter = 0;     // ss3, cursor, keypad: the final letter
  char plain = 0;      // keypad: the character outside application mode
};

constexpr std::array<Entry, key_count> function_key_table = [] {
  std::array<Entry, key_count> t{};
  auto at = [&](Key k) -> Entry& { return t[static_cast<uint32_t>(k)]; };
  auto tilde = [&](Key k, uint8_t n) { at(k) = {Shape::tilde, n, 0, 0}; };
  auto cursor = [&](Key k, char x) { at(k) = {Shape::cursor, 0, x, 0}; };
  auto keypad = [&](Key k, char x, char plain) { at(k) = {Shape::keypad, 0, x, plain}; };

  tilde(Key::insert, 2);
  tilde(Key::delete_, 3);
  tilde(Key::page_up, 5);
  tilde(Key::page_down, 6);
  tilde(Key::help, 28);
  tilde(Key::context_menu, 29);
  constexpr uint8_t f5_to_f25[] = {15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28,
                                   29, 31, 32, 33, 34, 42, 43, 44, 45, 46};
  // sizeof gives the element count only because the elements are single bytes. The numbers have
  // gaps, so they are listed, not computed: F5 is 15 but F6 is 17.
  for (unsigned i = 0; i < sizeof(f5_to_f25); ++i) tilde(function_key(5 + i), f5_to_f25[i]);
  at(function_key(1)) = {Shape::ss3, 0, 'P', 0};
  at(function_key(2)) = {Shape::ss3, 0, 'Q', 0};
  // F3 leaves the ss3 pattern once modified, because ESC [ 1 ; m R would read as a cursor position
  // report.
  at(function_key(3)) = {Shape::f3, 13, 'R', 0};
  at(function_key(4)) = {Shape::ss3, 0, 'S', 0};

  cursor(Key::arrow_up, 'A');
  cursor(Key::arrow_down, 'B');
  cursor(Key::arrow_right, 'C');
  cursor(Key::arrow_left, 'D');
  cursor(Key::home, 'H');
  cursor(Key::end, 'F');
  // The numpad's navigation keys send the same bytes as the main ones, so a program cannot tell
  // them apart in this encoding.
  cursor(Key::numpad_up, 'A');
  cursor(Key::numpad_down, 'B');
  cursor(Key::numpad_right, 'C');
  cursor(Key::numpad_left, 'D');
  cursor(Key::numpad_begin, 'E');
  cursor(Key::numpad_home, 'H');
  cursor(Key::numpad_end, 'F');
  tilde(Key::numpad_insert, 2);
  tilde(Key::numpad_delete, 3);
  tilde(Key::numpad_page_up, 5);
  tilde(Key::numpad_page_down, 6);

  // Digits 0 to 9 map to the letters p to y, so numpad 5 is ESC O u in application mode and 5
  // outside it.
  for (unsigned d = 0; d < 10; ++d) keypad(numpad_digit_key(d), static_cast<char>('p' + d), static_cast<char>('0' + d));
  keypad(Key::numpad_add, 'k', '+');
  keypad(Key::numpad_decimal, 'n', '.');
  keypad(Key::numpad_divide, 'o', '/');
  keypad(Key::numpad_enter, 'M', '\r');
  keypad(Key::numpad_multiply, 'j', '*');
  keypad(Key::numpad_subtract, 'm', '-');

  // For escape, enter and tab the number is the character code that write_modify_other reports,
  // not a tilde parameter.
  at(Key::escape) = {Shape::escape, 27, 0, 0};
  at(Key::enter) = {Shape::enter, 13, 0, 0};
  at(Key::tab) = {Shape::tab, 9, 0, 0};
  at(Key::backspace) = {Shape::backspace, 127, 0, 0};
  return t;
}();

// Key numbers at or past key_count share one static empty entry, so the returned reference stays
// valid and callers need no range check.
const Entry& function_key_entry(Key key) {
  static constexpr Entry none{};
  const auto i = static_cast<uint32_t>(key);
  return i < key_count ? function_key_table[i] : none;
}

void write_csi_modified(Writer& out, unsigned n, unsigned m, char final) {
  out.bytes("\x1b[");
  out.number(n);
  out.byte(';');
  out.number(m);
  out.byte(static_cast<uint8_t>(final));
}

// ESC [ 27 ; m ; c ~: xterm's form for keys that have no sequence of their own.
void write_modify_other(Writer& out, unsigned m, unsigned c) {
  out.bytes("\x1b[27;");
  out.number(m);
  out.byte(';');
  out.number(c);
  out.byte('~');
}

}  // namespace

bool has_sequence(Key key) { return function_key_entry(key).shape != Shape::none; }

void write(Key key, uint16_t mods, const key_encode::Options& options, Writer& out) {
  const Entry& e = function_key_entry(key);
  // Drops the lock bits and the alt side bit. With num lock left in, a plain key would take the
  // modified branches, and the equality tests on alt, shift and ctrl below would fail.
  mods &= Mods::four;
  const unsigned param = Mods{mods}.xterm_param();
  const bool state_2 = options.modify_other_keys_2;
  switch (e.shape) {
    case Shape::none:
      return;
    case Shape::tilde:
      if (mods) return write_csi_modified(out, e.number, param, '~');
      out.bytes("\x1b[");
      out.number(e.number);
      out.byte('~');
      return;
    case Shape::ss3:
      if (mods) return write_csi_modified(out, 1, param, e.letter);
      out.bytes("\x1bO");
      out.byte(static_cast<uint8_t>(e.letter));
      return;
    case Shape::f3:
      if (mods) return write_csi_modified(out, 13, param, '~');
      out.bytes("\x1bOR");
      return;
    case Shape::cursor:
      // Modifiers are tested before the mode, so ctrl+up is ESC [ 1 ; 5 A even in cursor-key
      // application mode.
      if (mods) return write_csi_modified(out, 1, param, e.letter);
      out.bytes(options.cursor_keys_application ? "\x1bO" : "\x1b[");
      out.byte(static_cast<uint8_t>(e.letter));
      return;
    case Shape::keypad:
      if (!options.keypad_is_application()) return out.byte(static_cast<uint8_t>(e.plain));
      out.bytes("\x1bO");
      // The parameter stands alone here, without the leading 1 and semicolon: shift+numpad 5 is
      // ESC O 2 u.
      if (mods) out.number(param);
      out.byte(static_cast<uint8_t>(e.letter));
      return;
    case Shape::escape:
    case Shape::enter:
    case Shape::tab: {
      const char plain = e.shape == Shape::escape ? '\x1b' : e.shape == Shape::enter ? '\r' : '\t';
      if (!mods) return out.byte(static_cast<uint8_t>(plain));
      // Equality, not a bit test: alt+enter is ESC CR, while ctrl+alt+enter goes on to ESC [ 27 ;
      // 7 ; 13 ~.
      if (mods == Mods::alt && !state_2) {
        out.byte(0x1b);
        return out.byte(static_cast<uint8_t>(plain));
      }
      if (mods == Mods::shift && e.shape == Shape::tab && !state_2) return out.bytes("\x1b[Z");
      return write_modify_other(out, param, e.number);
    }
    case Shape::backspace: {
      const uint8_t del = 0x7F;
      const uint8_t bs = 0x08;
      // Ctrl swaps the two bytes, so both stay reachable whichever one the backarrow mode makes
      // the default.
      if (!mods) return out.byte(options.backarrow_backspace ? bs : del);
      if (mods == Mods::ctrl) return out.byte(options.backarrow_backspace ? del : bs);
      if (state_2) return write_modify_other(out, param, 127);
      if (mods & Mods::alt) out.byte(0x1b);
      return out.byte((mods & Mods::ctrl) ? bs : del);
    }
  }
}

}  // namespace terminal::input::function_keys
