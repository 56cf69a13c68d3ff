/*
 * Turns the key table of a kitty graphics command into the typed record of its action, and in a
 * later step decodes the payload. Command::build picks the action from key a, then kgc_control
 * calls the matching parse function and puts its record into the Control variant. One letter can
 * mean different things in different records, so each parse function reads the table by its own
 * rules, with absent keys reading as 0. decode_payload overwrites the base64 text that build took
 * over, so it must run once, after build.
 */
#include "terminal/stream/kitty_graphics_command.h"

#include <utility>

#include "terminal/lib/log.h"
#include "terminal/simd/codepoint.h"

namespace terminal::kitty {

namespace {

// A key whose value names a choice by a character: the character, or none (0) for a value
// that cannot be one.
uint8_t kgc_letter(const KeyTable& keys, char key) {
  const uint32_t v = keys.get(key);
  // Cutting a larger value to a byte could turn it into a valid letter: 372 would become 116,
  // which is 't'. The 0 returned instead matches no letter, so the callers refuse it.
  return v <= 0xFF ? static_cast<uint8_t>(v) : 0;
}

// Lifts a record into the Control variant, or passes its error on unchanged, for the parse
// functions that can fail.
template <class R>
Result<Control> kgc_wrap(Result<R> record) {
  if (!record) return Unexpected(record.error());
  return Control(std::move(*record));
}

}  // namespace

Result<Transmission> Transmission::parse(const KeyTable& keys) {
  Transmission t;
  // An absent f reads as 0 and so means the same as 32. An unknown format is only flagged, unlike
  // an unknown medium below, and the remaining keys are still read.
  switch (keys.get('f')) {
    case 0:
    case 32: t.format = Format::rgba; break;
    case 24: t.format = Format::rgb; break;
    case 100: t.format = Format::png; break;
    default: t.unsupported_format = true; break;  // the load answers for it
  }
  // has keeps an absent t apart from t=0: the first leaves the default medium, the second matches
  // no case and is an error.
  if (keys.has('t')) {
    switch (kgc_letter(keys, 't')) {
      case 'd': t.medium = Medium::direct; break;
      case 'f': t.medium = Medium::file; break;
      case 't': t.medium = Medium::temporary_file; break;
      case 's': t.medium = Medium::shared_memory; break;
      default: return Unexpected(Error::InvalidFormat);
    }
  }
  if (keys.has('o')) {
    if (kgc_letter(keys, 'o') != 'z') return Unexpected(Error::InvalidFormat);
    t.compressed = true;
  }
  t.width = keys.get('s');
  t.height = keys.get('v');
  t.size = keys.get('S');
  t.offset = keys.get('O');
  t.image_id = keys.get('i');
  t.image_number = keys.get('I');
  t.placement_id = keys.get('p');
  t.evict_first = keys.get('N');
  // Only data sent inside the commands comes in chunks; a file or shared memory is read whole.
  t.more_chunks = keys.get('m') != 0 && t.medium == Medium::direct;
  return t;
}

// Cannot fail, as it takes every value as it stands. C counts only when it is exactly 1, while any
// non-zero U sets virtual_.
Display Display::parse(const KeyTable& keys) {
  return Display{
      .image_id = keys.get('i'),
      .image_number = keys.get('I'),
      .placement_id = keys.get('p'),
      .source_x = keys.get('x'),
      .source_y = keys.get('y'),
      .source_width = keys.get('w'),
      .source_height = keys.get('h'),
      .x_offset = keys.get('X'),
      .y_offset = keys.get('Y'),
      .columns = keys.get('c'),
      .rows = keys.get('r'),
      .parent_image_id = keys.get('P'),
      .parent_placement_id = keys.get('Q'),
      .parent_x_offset = keys.get_signed('H'),
      .parent_y_offset = keys.get_signed('V'),
      .z = keys.get_signed('z'),
      .no_cursor_movement = keys.get('C') == 1,
      .virtual_ = keys.get('U') != 0,
  };
}

// The letter in d carries two choices: its case decides delete_images, the letter itself the
// specifier. 'I' (0x49) sets delete_images and, with bit 0x20 added, becomes 'i' (0x69), so by_id.
// An absent d acts as 'a'.
Result<Delete> Delete::parse(const KeyTable& keys) {
  const uint8_t letter = keys.has('d') ? kgc_letter(keys, 'd') : 'a';
  const bool upper = letter >= 'A' && letter <= 'Z';
  if (!upper && !(letter >= 'a' && letter <= 'z')) return Unexpected(Error::InvalidFormat);
  const uint8_t lower = upper ? static_cast<uint8_t>(letter | 0x20) : letter;
  Delete d;
  d.delete_images = upper;
  using S = Specifier;
  switch (lower) {
    case 'a': d.specifier = S::all_visible; break;
    case 'i':
      d.specifier = S::by_id;
      d.image_id = keys.get('i');
      d.placement_id = keys.get('p');
      break;
    case 'n':
      d.specifier = S::by_number;
      d.image_number = keys.get('I');
      d.placement_id = keys.get('p');
      break;
    case 'c': d.specifier = S::at_cursor; break;
    case 'f':
      d.specifier = S::frames;
      d.image_id = keys.get('i');
      d.image_number = keys.get('I');
      d.frame = keys.get('r');
      break;
    case 'p':
    case 'q':
      // 'q' selects as 'p' does but also by z, so the two share the cell and only 'q' reads the z
      // key.
      d.specifier = lower == 'p' ? S::at_cell : S::at_cell_z;
      d.column = keys.get('x');
      d.row = keys.get('y');
      if (d.specifier == S::at_cell_z) d.z = keys.get_signed('z');
      break;
    case 'r':
      // x and y are the bounds of an id range here, not a cell as under 'p' and 'q'.
      d.specifier = S::id_range;
      d.first_id = keys.get('x');
      d.last_id = keys.get('y');
      break;
    case 'x':
      d.specifier = S::column;
      d.column = keys.get('x');
      break;
    case 'y':
      d.specifier = S::row;
      d.row = keys.get('y');
      break;
    case 'z':
      d.specifier = S::z_index;
      d.z = keys.get_signed('z');
      break;
    // Letters without a specifier, such as 'b', pass the letter test above and are refused here.
    default: return Unexpected(Error::InvalidFormat);
  }
  return d;
}

// A frame brings its own data, so the Transmission is read first and its error ends the record.
// The letters read here (x, y, c, r, z, X, Y) are none of those Transmission::parse reads, so both
// can use one table.
Result<AnimationFrame> AnimationFrame::parse(const KeyTable& keys) {
  Result<Transmission> t = Transmission::parse(keys);
  if (!t) return Unexpected(t.error());
  return AnimationFrame{
      .transmission = *t,
      .x = keys.get('x'),
      .y = keys.get('y'),
      .base_frame = keys.get('c'),
      .frame = keys.get('r'),
      .gap_ms = keys.get_signed('z'),
      .replace = keys.get('X') == 1,
      .background = keys.get('Y'),
  };
}

// s and v are the requested state and the loop count here, where Transmission reads them as width
// and height. An s of 0 or above 3 requests no state change rather than failing.
AnimationControl AnimationControl::parse(const KeyTable& keys) {
  using S = StateRequest;
  const uint32_t s = keys.get('s');
  return AnimationControl{
      .image_id = keys.get('i'),
      .image_number = keys.get('I'),
      .placement_id = keys.get('p'),
      .state = s == 1 ? S::stop : s == 2 ? S::loading : s == 3 ? S::run : S::none,
      .frame = keys.get('r'),
      .gap_ms = keys.get_signed('z'),
      .current_frame = keys.get('c'),
      .loops = keys.get('v'),
  };
}

// r and lowercase x, y belong to different ends: r with X, Y describes the source, c with x, y the
// destination. Any non-zero C replaces, whereas Display tests its C for exactly 1.
Compose Compose::parse(const KeyTable& keys) {
  return Compose{
      .image_id = keys.get('i'),
      .image_number = keys.get('I'),
      .placement_id = keys.get('p'),
      .source_frame = keys.get('r'),
      .destination_frame = keys.get('c'),
      .destination_x = keys.get('x'),
      .destination_y = keys.get('y'),
      .source_x = keys.get('X'),
      .source_y = keys.get('Y'),
      .width = keys.get('w'),
      .height = keys.get('h'),
      .replace = keys.get('C') != 0,
  };
}

namespace {

// The record of the action, read from the keys.
Result<Control> kgc_control(Action action, const KeyTable& keys) {
  switch (action) {
    // A query fills the same record as a transmit, so only Command::action tells the two apart.
    case Action::query:
    case Action::transmit: return kgc_wrap(Transmission::parse(keys));
    case Action::transmit_and_display: {
      Result<Transmission> t = Transmission::parse(keys);
      if (!t) return Unexpected(t.error());
      return Control(TransmitAndDisplay{*t, Display::parse(keys)});
    }
    case Action::display: return Control(Display::parse(keys));
    case Action::delete_: return kgc_wrap(Delete::parse(keys));
    case Action::animation_frame: return kgc_wrap(AnimationFrame::parse(keys));
    case Action::animation_control: return Control(AnimationControl::parse(keys));
    case Action::compose: return Control(Compose::parse(keys));
  }
  // Every enumerator returns above, so only a value outside Action gets here.
  return Unexpected(Error::InvalidFormat);
}

}  // namespace

Result<Command> Command::build(const KeyTable& keys, ByteBuffer payload) {
  Command c;
  // An absent a means transmit; a given value that matches no letter below fails the command.
  const uint8_t action = keys.has('a') ? kgc_letter(keys, 'a') : 't';
  switch (action) {
    case 'q': c.action = Action::query; break;
    case 't': c.action = Action::transmit; break;
    case 'T': c.action = Action::transmit_and_display; break;
    case 'p': c.action = Action::display; break;
    case 'd': c.action = Action::delete_; break;
    case 'f': c.action = Action::animation_frame; break;
    case 'a': c.action = Action::animation_control; break;
    case 'c': c.action = Action::compose; break;
    default: return Unexpected(Error::InvalidFormat);
  }
  const uint32_t quiet = keys.get('q');
  // Clamping before the cast matters: q=256 becomes 2, where a plain cast to a byte would make it
  // 0 and turn all replies on.
  c.quiet = quiet <= 1 ? static_cast<uint8_t>(quiet) : 2;

  Result<Control> control = kgc_control(c.action, keys);
  if (!control) return Unexpected(control.error());
  c.control = std::move(*control);
  c.payload = std::move(payload);
  return c;
}

Result<void> Command::decode_payload() {
  if (payload.size() == 0) return {};
  const auto* text = reinterpret_cast<const char*>(payload.data());
  // Decoding writes behind what it has read: the text's own buffer takes the bytes, so a
  // payload never needs a second buffer beside it. (The decoded length never exceeds the
  // text's, which is also the bound `base64_max_length` gives.)
  const ptrdiff_t n = simd::base64_decode(text, payload.size(), payload.data());
  if (n < 0) {
    lib::log::write_with(lib::log::Level::warn, "kitty_gfx", "failed to decode base64 payload data: ",
                         error_name(Error::InvalidData));
    return Unexpected(Error::InvalidData);
  }
  // n must be known not to be negative before this cast, or it would become a huge size. Four
  // characters such as "TWFu" leave 3 bytes.
  payload.shrink_to(static_cast<size_t>(n));
  return {};
}

}  // namespace terminal::kitty
