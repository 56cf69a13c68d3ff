// Keystrokes from X11 key events, through xkbcommon.
//
// A `Keyboard` holds the keymap and the modifier state of one keyboard (the X server's core
// keyboard, or a keymap compiled from layout names for tests and tools). It names a key the way
// key bindings name it:
//   - keys that type no character have names ("enter", "tab", "backspace", "pageup", "f5", ...);
//   - other keys are named by what they type without modifiers, on the first Latin layout of
//     the keymap when the active one is not Latin (on the US layout when the keymap has no
//     Latin layout), so that "ctrl-c" works on a Cyrillic layout; a Latin layout names its
//     own keys ("ä" on a German one);
//   - a dead key is named by its accent as a character ("´", "^", "¨") and types nothing;
//   - Shift is folded into keys that are not letters: Shift-1 is "!" with `unshifted_key` "1";
//   - `key_char` is what the key types, absent while Control or Super is held.
// Modifiers: Control, Alt (Mod1), Shift, and Super (Mod4) as `platform`; `function` never (X11
// reports no Fn key).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/error.h"
#include "zoda/platform/platform.h"
#include "zoda/platform/keystroke.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xcb_connection_t;

namespace zoda_linux::keyboard {

using zoda::Keystroke;
using zoda::Modifiers;

// A key that types no character, or types a control character, by its keysym.
struct NamedKey {
  std::string_view key;
  std::optional<std::string_view> key_char;
};
std::optional<NamedKey> named_key(uint32_t keysym);

class Keyboard {
 public:
  // A keymap compiled from layout names ("us", "ru", "us,ru"; variant "intl"), with a state of
  // its own. Fails when the names do not compile.
  static zoda::Result<std::unique_ptr<Keyboard>> from_names(std::string_view layout, std::string_view variant = {});
  // The X server's core keyboard over an XCB connection with the XKB extension set up.
  static zoda::Result<std::unique_ptr<Keyboard>> from_x11(xcb_connection_t* connection, int32_t device_id);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // The server's state (from XKB state-notify events).
  void update_mask(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t base_group, uint32_t latched_group,
                   uint32_t locked_group);
  // A key went down or up (for a keymap without a server).
  void update_key(uint32_t keycode, bool down);
  // Takes the modifiers and layout of the keyboard this one replaces. When the server's keymap
  // is read again, the server's state is already that of events still queued behind the change;
  // the replaced keyboard's is that of the events handled so far.
  void keep_state_of(const Keyboard& replaced);

  // The keystroke of a key press with the current state.
  Keystroke keystroke(uint32_t keycode) const;
  // The key's symbol with the current state (what the compose table reads).
  uint32_t keysym(uint32_t keycode) const;
  // Whether the key is a modifier key (its press changes modifiers, it types nothing).
  bool is_modifier_key(uint32_t keycode) const;
  Modifiers modifiers() const;
  bool capslock() const;
  // The active layout's name ("English (US)"), and the id "xkb:" + that name.
  std::string layout_name() const;
  std::string layout_id() const { return "xkb:" + layout_name(); }
  // The keycode whose level-1 symbol is `keysym` on the first layout, for tests and tools.
  std::optional<uint32_t> keycode_for(uint32_t keysym) const;

  xkb_keymap* keymap() const { return keymap_; }
  xkb_state* state() const { return state_; }

 private:
  Keyboard(xkb_context* context, xkb_keymap* keymap, xkb_state* state)
      : context_(context), keymap_(keymap), state_(state) {}

  // The US layout, compiled on first use, names the keys of a keymap without a Latin layout.
  xkb_keymap* latin_keymap() const;

  xkb_context* context_;
  xkb_keymap* keymap_;
  xkb_state* state_;
  mutable xkb_keymap* latin_keymap_ = nullptr;
  mutable bool latin_keymap_tried_ = false;
};

// The layout the platform reports: id "xkb:" + the layout name.
class XkbKeyboardLayout final : public zoda::platform::PlatformKeyboardLayout {
 public:
  explicit XkbKeyboardLayout(std::string name) : name_(std::move(name)) {}
  std::string id() const override { return "xkb:" + name_; }
  std::string name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace zoda_linux::keyboard
