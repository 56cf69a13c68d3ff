#include "core/cli/keys.h"

#include "src/keys/keymap.h"
#include "terminal/input/key.h"

namespace mirvo_core::cli {

namespace {

namespace ti = terminal::input;

struct KeysNamed {
  std::string_view name;
  ti::Key key;
};

constexpr KeysNamed keys_named[] = {
    {"enter", ti::Key::enter},         {"return", ti::Key::enter},       {"tab", ti::Key::tab},
    {"escape", ti::Key::escape},       {"esc", ti::Key::escape},         {"backspace", ti::Key::backspace},
    {"space", ti::Key::space},         {"delete", ti::Key::delete_},     {"del", ti::Key::delete_},
    {"insert", ti::Key::insert},       {"home", ti::Key::home},          {"end", ti::Key::end},
    {"pageup", ti::Key::page_up},      {"pagedown", ti::Key::page_down}, {"up", ti::Key::arrow_up},
    {"down", ti::Key::arrow_down},     {"left", ti::Key::arrow_left},    {"right", ti::Key::arrow_right},
};

// The key that types `c` without modifiers (US layout), or none.
ti::Key keys_with_character(uint32_t c) {
  for (uint32_t k = 1; k < ti::key_count; ++k)
    if (ti::own_character(static_cast<ti::Key>(k)) == c) return static_cast<ti::Key>(k);
  return ti::Key::unidentified;
}

}  // namespace

std::expected<std::string, std::string> encode_keys(std::span<const std::string> names,
                                                    const ti::key_encode::Options& options) {
  std::string out;
  for (const std::string& name : names) {
    auto stroke = mirvo_app::keys::Keystroke::parse(name);
    if (!stroke || stroke->key.empty()) return std::unexpected("unknown key `" + name + "`");
    ti::KeyEvent event;
    event.mods.bits = static_cast<uint16_t>((stroke->modifiers.shift ? ti::Mods::shift : 0) |
                                            (stroke->modifiers.control ? ti::Mods::ctrl : 0) |
                                            (stroke->modifiers.alt ? ti::Mods::alt : 0) |
                                            (stroke->modifiers.platform ? ti::Mods::super : 0));
    std::string text;
    const std::string& key = stroke->key;
    for (const KeysNamed& k : keys_named)
      if (k.name == key) event.key = k.key;
    if (event.key == ti::Key::space) text = " ";
    if (key.size() > 1 && key[0] == 'f' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
      const int n = std::stoi(key.substr(1));
      if (n >= 1 && n <= 25) event.key = ti::function_key(static_cast<unsigned>(n));
    }
    if (event.key == ti::Key::unidentified) {
      // One character: the key that types it, with the text it types (shift: upper case).
      size_t characters = 0;
      for (const char ch : key) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      if (characters != 1) return std::unexpected("unknown key `" + name + "`");
      const auto c = static_cast<unsigned char>(key[0]);
      event.key = key.size() == 1 ? keys_with_character(c) : ti::Key::unidentified;
      event.unshifted_codepoint = key.size() == 1 ? c : 0;
      text = key;
      if (stroke->modifiers.shift && c >= 'a' && c <= 'z') {
        text[0] = static_cast<char>(c - 'a' + 'A');
        event.consumed_mods.bits = ti::Mods::shift;
      }
    }
    event.text = text;
    uint8_t bytes[128];
    const size_t n = ti::key_encode::encode(event, options, bytes, sizeof bytes);
    if (n > sizeof bytes) return std::unexpected("the key `" + name + "` does not fit");
    out.append(reinterpret_cast<const char*>(bytes), n);
  }
  return out;
}

std::optional<DetachKey> parse_detach_key(std::string_view name) {
  auto stroke = mirvo_app::keys::Keystroke::parse(name);
  if (!stroke || !stroke->modifiers.control || stroke->modifiers.alt || stroke->modifiers.shift ||
      stroke->modifiers.platform || stroke->key.size() != 1)
    return std::nullopt;
  const unsigned char c = static_cast<unsigned char>(stroke->key[0]);
  // The characters ctrl turns into a control byte: @, a to z, [ \ ] ^ _.
  const unsigned char upper = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  if (upper < '@' || upper > '_') return std::nullopt;
  DetachKey key;
  key.byte = static_cast<char>(upper & 0x1F);
  key.kitty = "\x1b[" + std::to_string(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) + ";5u";
  return key;
}

}  // namespace mirvo_core::cli
