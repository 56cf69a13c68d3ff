// One key press with the modifiers held: the unit key bindings are written in and typed input is
// matched in. The platform turns native key events into keystrokes; bindings are written as text
// ("ctrl-a", "cmd-shift-]", "alt-a->å") and read with `Keystroke::parse`.
//
// Binding text on Linux: `cmd`, `super` and `win` mean the Super key (the `platform` flag),
// `secondary` means Control.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zoda::platform::keystroke {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // Super on Linux
  bool function = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Which Alt key was held, when the platform reports it.
enum class AltSide : uint8_t { Left, Right, Both };

// A keystroke text that does not parse; `keystroke` is the whole text as given.
struct InvalidKeystrokeError {
  std::string keystroke;

  // Invalid keystroke "<text>". Expected a sequence of modifiers (...) followed by a key, ...
  std::string message() const;
  // InvalidKeystrokeError { keystroke: "<text>" }
  std::string debug() const;
  friend bool operator==(const InvalidKeystrokeError&, const InvalidKeystrokeError&) = default;
};

struct Keystroke {
  // Lower case for letters and named keys ("a", "enter", "f1", "-"), or a modifier's name when
  // the keystroke is a modifier alone ("shift", "control", "alt", "platform", "function").
  std::string key;
  // What the key types: set by the platform for typed input (absent while Control or Super is
  // held), by the "->" form in binding text.
  std::optional<std::string> key_char;
  // Set by the platform only, for input whose shift was folded into `key` ("@" typed as
  // shift-2): the key as it reads without shift.
  std::optional<std::string> unshifted_key;
  Modifiers modifiers;
  std::optional<AltSide> alt_side;  // takes no part in equality

  static std::expected<Keystroke, InvalidKeystrokeError> parse(std::string_view text);

  // Whether this typed keystroke triggers the binding keystroke `target`.
  bool should_match(const Keystroke& target) const;

  friend bool operator==(const Keystroke& a, const Keystroke& b) {
    return a.modifiers == b.modifiers && a.key == b.key && a.key_char == b.key_char && a.unshifted_key == b.unshifted_key;
  }
};

}  // namespace zoda::platform::keystroke

namespace zoda {
using platform::keystroke::InvalidKeystrokeError;
using platform::keystroke::Keystroke;
using platform::keystroke::Modifiers;
}  // namespace zoda
