/*
 * Turns key names into the bytes a terminal would send for them. Each name is first split into
 * modifiers and a lower-case key; encode_keys then finds the key by name, by function number or by
 * the character it types, and passes an event to the terminal library's encoder. parse_detach_key
 * shares the same split but works out its two byte forms itself, because it has to recognise input
 * and not produce it.
 */
#include "core/cli/keys.h"

#include "terminal/input/key.h"

namespace mirvo_core::cli {

namespace {

namespace ti = terminal::input;

struct KeysNamed {
  std::string_view name;
  ti::Key key;
};

// Looked up after keys_stroke has lowered the name, so the entries must be lower case and free of
// dashes.
constexpr KeysNamed keys_named[] = {
    {"enter", ti::Key::enter},         {"return", ti::Key::enter},       {"tab", ti::Key::tab},
    {"escape", ti::Key::escape},       {"esc", ti::Key::escape},         {"backspace", ti::Key::backspace},
    {"space", ti::Key::space},         {"delete", ti::Key::delete_},     {"del", ti::Key::delete_},
    {"insert", ti::Key::insert},       {"home", ti::Key::home},          {"end", ti::Key::end},
    {"pageup", ti::Key::page_up},      {"pagedown", ti::Key::page_down}, {"up", ti::Key::arrow_up},
    {"down", ti::Key::arrow_down},     {"left", ti::Key::arrow_left},    {"right", ti::Key::arrow_right},
};

// "ctrl-shift-a": the modifiers and the key (lower case; an upper-case letter is shift and the
// letter; "ctrl--" is the minus key). The key file's own parser is not used: it would bring a
// Unicode library into every start of this program.
struct KeysStroke {
  ti::Mods mods;
  std::string key;
};

std::optional<KeysStroke> keys_stroke(std::string_view text) {
  KeysStroke out;
  for (;;) {
    const size_t dash = text.find('-');
    // A dash at the start or the end belongs to the key, not to a modifier: "ctrl--" loses "ctrl-"
    // and leaves "-", which stops here.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == text.size()) break;
    std::string word(text.substr(0, dash));
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const uint16_t bit = word == "ctrl"                                     ? ti::Mods::ctrl
                         : word == "alt"                                    ? ti::Mods::alt
                         : word == "shift"                                  ? ti::Mods::shift
                         : word == "super" || word == "cmd" || word == "win" ? ti::Mods::super
                                                                            : 0;
    // What stands before a dash has to be a modifier, so "page-up" is refused while "pageup" is a
    // key.
    if (bit == 0) return std::nullopt;
    out.mods.bits |= bit;
    text.remove_prefix(dash + 1);
  }
  // Refuses an empty name and one with a dangling dash, such as "ctrl-"; a single "-" passes as
  // the minus key.
  if (text.empty() || (text.size() > 1 && text.back() == '-')) return std::nullopt;
  out.key = text;
  // "A" becomes "a" with shift, the same stroke as "shift-a". Longer names are only lowered and
  // gain no shift.
  if (out.key.size() == 1 && out.key[0] >= 'A' && out.key[0] <= 'Z') {
    out.key[0] = static_cast<char>(out.key[0] - 'A' + 'a');
    out.mods.bits |= ti::Mods::shift;
  } else if (out.key.size() > 1) {
    for (char& c : out.key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

// The key that types `c` without modifiers (US layout), or none.
ti::Key keys_with_character(uint32_t c) {
  // A linear search; if two keys had the same character, the lower number would win.
  for (uint32_t k = 1; k < ti::key_count; ++k)
    if (ti::own_character(static_cast<ti::Key>(k)) == c) return static_cast<ti::Key>(k);
  return ti::Key::unidentified;
}

}  // namespace

std::expected<std::string, std::string> encode_keys(std::span<const std::string> names,
                                                    const ti::key_encode::Options& options) {
  std::string out;
  for (const std::string& name : names) {
    const std::optional<KeysStroke> stroke = keys_stroke(name);
    // One bad name fails the whole call, so a caller never gets the bytes of only the first few
    // keys.
    if (!stroke) return std::unexpected("unknown key `" + name + "`");
    ti::KeyEvent event;
    event.mods = stroke->mods;
    std::string text;
    const std::string& key = stroke->key;
    for (const KeysNamed& k : keys_named)
      if (k.name == key) event.key = k.key;
    // Space is the one named key that also types text.
    if (event.key == ti::Key::space) text = " ";
    // "f" alone is the letter, hence the length check. "f5" becomes function key 5; "f26" stays
    // unidentified and is refused below as more than one character.
    if (key.size() > 1 && key[0] == 'f' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
      const int n = std::stoi(key.substr(1));
      if (n >= 1 && n <= 25) event.key = ti::function_key(static_cast<unsigned>(n));
    }
    if (event.key == ti::Key::unidentified) {
      // One character: the key that types it, with the text it types (shift: upper case).
      size_t characters = 0;
      // Counts the bytes that start a UTF-8 character: "é" is two bytes but one character.
      for (const char ch : key) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      if (characters != 1) return std::unexpected("unknown key `" + name + "`");
      const auto c = static_cast<unsigned char>(key[0]);
      // Only a one-byte character is looked up as a key; a longer one goes to the encoder as text
      // alone.
      event.key = key.size() == 1 ? keys_with_character(c) : ti::Key::unidentified;
      event.unshifted_codepoint = key.size() == 1 ? c : 0;
      text = key;
      // For shift-a the text is "A" and shift is marked as consumed, since it went into making
      // that text.
      if (stroke->mods.has(ti::Mods::shift) && c >= 'a' && c <= 'z') {
        text[0] = static_cast<char>(c - 'a' + 'A');
        event.consumed_mods.bits = ti::Mods::shift;
      }
    }
    event.text = text;
    uint8_t bytes[128];
    const size_t n = ti::key_encode::encode(event, options, bytes, sizeof bytes);
    // The encoder's result may exceed the buffer; appending that many bytes would read past its
    // end.
    if (n > sizeof bytes) return std::unexpected("the key `" + name + "` does not fit");
    out.append(reinterpret_cast<const char*>(bytes), n);
  }
  return out;
}

std::optional<DetachKey> parse_detach_key(std::string_view name) {
  const std::optional<KeysStroke> stroke = keys_stroke(name);
  // Ctrl has to be the only modifier, so "ctrl-A" is refused: its capital adds shift.
  if (!stroke || stroke->mods.bits != ti::Mods::ctrl || stroke->key.size() != 1) return std::nullopt;
  const unsigned char c = static_cast<unsigned char>(stroke->key[0]);
  // The characters ctrl turns into a control byte: @, a to z, [ \ ] ^ _.
  const unsigned char upper = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  if (upper < '@' || upper > '_') return std::nullopt;
  DetachKey key;
  // Keeps the low five bits: "\" is 0x5C and gives 0x1C, and "c" goes through "C", 0x43, to 0x03.
  key.byte = static_cast<char>(upper & 0x1F);
  // Here the code is that of the unshifted character, so ctrl-c is "ESC [ 99 ; 5 u".
  key.kitty = "\x1b[" + std::to_string(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) + ";5u";
  return key;
}

}  // namespace mirvo_core::cli
