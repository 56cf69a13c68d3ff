#include "zoda_linux/keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <string>

#include "zoda/base/utf8.h"

namespace zoda_linux::keyboard {

namespace {

std::string keysym_utf8(xkb_keysym_t sym) {
  std::array<char, 16> buffer{};
  int written = xkb_keysym_to_utf8(sym, buffer.data(), buffer.size());
  if (written <= 1) return {};
  std::string text(buffer.data(), static_cast<size_t>(written - 1));
  // Control characters are no key names.
  if (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f)) return {};
  return text;
}

// What a dead key is named by: the accent it puts on the next letter, as a character of its own
// (the spacing form where Unicode has one, else the combining mark). A dead key types nothing
// by itself, so xkbcommon gives it no text.
std::optional<std::string_view> dead_key_char(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_dead_grave: return "`";
    case XKB_KEY_dead_acute: return "\u00b4";
    case XKB_KEY_dead_circumflex: return "^";
    case XKB_KEY_dead_tilde: return "~";
    case XKB_KEY_dead_macron: return "\u00af";
    case XKB_KEY_dead_breve: return "\u02d8";
    case XKB_KEY_dead_abovedot: return "\u02d9";
    case XKB_KEY_dead_diaeresis: return "\u00a8";
    case XKB_KEY_dead_abovering: return "\u02da";
    case XKB_KEY_dead_doubleacute: return "\u02dd";
    case XKB_KEY_dead_caron: return "\u02c7";
    case XKB_KEY_dead_cedilla: return "\u00b8";
    case XKB_KEY_dead_ogonek: return "\u02db";
    case XKB_KEY_dead_iota: return "\u037a";
    case XKB_KEY_dead_voiced_sound: return "\u309b";
    case XKB_KEY_dead_semivoiced_sound: return "\u309c";
    case XKB_KEY_dead_belowdot: return "\u0323";
    case XKB_KEY_dead_hook: return "\u0309";
    case XKB_KEY_dead_horn: return "\u031b";
    case XKB_KEY_dead_stroke: return "/";
    case XKB_KEY_dead_abovecomma: return "\u1fbf";
    case XKB_KEY_dead_abovereversedcomma: return "\u1ffe";
    case XKB_KEY_dead_doublegrave: return "\u02f5";
    case XKB_KEY_dead_belowring: return "\u02f3";
    case XKB_KEY_dead_belowmacron: return "\u02cd";
    case XKB_KEY_dead_belowcircumflex: return "\u032d";
    case XKB_KEY_dead_belowtilde: return "\u02f7";
    case XKB_KEY_dead_belowbreve: return "\u032e";
    case XKB_KEY_dead_belowdiaeresis: return "\u0324";
    case XKB_KEY_dead_invertedbreve: return "\u0311";
    case XKB_KEY_dead_belowcomma: return ",";
    case XKB_KEY_dead_currency: return "\u00a4";
    case XKB_KEY_dead_lowline: return "_";
    case XKB_KEY_dead_aboveverticalline: return "\u02c8";
    case XKB_KEY_dead_belowverticalline: return "\u02cc";
    case XKB_KEY_dead_longsolidusoverlay: return "\u0338";
    case XKB_KEY_dead_a: return "a";
    case XKB_KEY_dead_A: return "A";
    case XKB_KEY_dead_e: return "e";
    case XKB_KEY_dead_E: return "E";
    case XKB_KEY_dead_i: return "i";
    case XKB_KEY_dead_I: return "I";
    case XKB_KEY_dead_o: return "o";
    case XKB_KEY_dead_O: return "O";
    case XKB_KEY_dead_u: return "u";
    case XKB_KEY_dead_U: return "U";
    case XKB_KEY_dead_small_schwa: return "\u0259";
    case XKB_KEY_dead_capital_schwa: return "\u018f";
    case XKB_KEY_dead_greek: return "\u00b5";
    default: return std::nullopt;
  }
}

// The character a key is named by: what it types, or the accent of a dead key.
std::string key_text(xkb_keysym_t sym) {
  if (std::optional<std::string_view> dead = dead_key_char(sym)) return std::string(*dead);
  return keysym_utf8(sym);
}

bool is_ascii(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The symbol a key gives on a layout at a shift level, or none.
xkb_keysym_t level_sym(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t layout, xkb_level_index_t level) {
  const xkb_keysym_t* syms = nullptr;
  int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms);
  return count == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

// Whether a layout of the keymap is Latin: its A key (the one at the place of A on a US
// keyboard) types an ASCII letter. A keymap without such a key counts as Latin.
bool is_latin_layout(xkb_keymap* keymap, xkb_layout_index_t layout) {
  xkb_keycode_t probe = xkb_keymap_key_by_name(keymap, "AC01");
  if (probe == XKB_KEYCODE_INVALID) return true;
  std::string text = keysym_utf8(level_sym(keymap, probe, layout, 0));
  return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

bool mod_active(xkb_state* state, const char* name) {
  return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

zoda::Result<std::unique_ptr<Keyboard>> no_keymap(std::string what) {
  return zoda::err(zoda::Errc::platform, std::move(what));
}

}  // namespace

std::optional<NamedKey> named_key(uint32_t keysym) {
  switch (keysym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return NamedKey{"enter", "\n"};
    case XKB_KEY_Tab: return NamedKey{"tab", "\t"};
    case XKB_KEY_ISO_Left_Tab: return NamedKey{"tab", std::nullopt};
    case XKB_KEY_Escape: return NamedKey{"escape", std::nullopt};
    case XKB_KEY_space:
    case XKB_KEY_KP_Space: return NamedKey{"space", " "};
    case XKB_KEY_BackSpace: return NamedKey{"backspace", std::nullopt};
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return NamedKey{"up", std::nullopt};
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return NamedKey{"down", std::nullopt};
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return NamedKey{"left", std::nullopt};
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return NamedKey{"right", std::nullopt};
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return NamedKey{"delete", std::nullopt};
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return NamedKey{"home", std::nullopt};
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return NamedKey{"end", std::nullopt};
    case XKB_KEY_Prior:
    case XKB_KEY_KP_Prior: return NamedKey{"pageup", std::nullopt};
    case XKB_KEY_Next:
    case XKB_KEY_KP_Next: return NamedKey{"pagedown", std::nullopt};
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert: return NamedKey{"insert", std::nullopt};
    default: break;
  }
  static constexpr std::array<std::string_view, 35> function_keys = {
      "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
      "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24",
      "f25", "f26", "f27", "f28", "f29", "f30", "f31", "f32", "f33", "f34", "f35"};
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) return NamedKey{function_keys[keysym - XKB_KEY_F1], std::nullopt};
  return std::nullopt;
}

zoda::Result<std::unique_ptr<Keyboard>> Keyboard::from_names(std::string_view layout, std::string_view variant) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return no_keymap("xkbcommon has no context");
  std::string layout_text(layout);
  std::string variant_text(variant);
  xkb_rule_names names{};
  names.layout = layout_text.c_str();
  names.variant = variant_text.empty() ? nullptr : variant_text.c_str();
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) {
    xkb_context_unref(context);
    return no_keymap("no keymap for the layout \"" + layout_text + "\"");
  }
  return std::unique_ptr<Keyboard>(new Keyboard(context, keymap, xkb_state_new(keymap)));
}

zoda::Result<std::unique_ptr<Keyboard>> Keyboard::from_x11(xcb_connection_t* connection, int32_t device_id) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return no_keymap("xkbcommon has no context");
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, connection, device_id, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) {
    xkb_context_unref(context);
    return no_keymap("the X server's keymap could not be read");
  }
  xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, device_id);
  return std::unique_ptr<Keyboard>(new Keyboard(context, keymap, state ? state : xkb_state_new(keymap)));
}

Keyboard::~Keyboard() {
  if (latin_keymap_) xkb_keymap_unref(latin_keymap_);
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

void Keyboard::update_mask(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t base_group,
                           uint32_t latched_group, uint32_t locked_group) {
  xkb_state_update_mask(state_, depressed, latched, locked, base_group, latched_group, locked_group);
}

void Keyboard::update_key(uint32_t keycode, bool down) {
  xkb_state_update_key(state_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

void Keyboard::keep_state_of(const Keyboard& replaced) {
  // Shift, Lock, Control and Mod1 to Mod5 have the same bits in every keymap; virtual
  // modifiers follow from them in the new one.
  constexpr xkb_mod_mask_t real_mods = 0xff;
  xkb_state* old = replaced.state_;
  xkb_state_update_mask(state_, xkb_state_serialize_mods(old, XKB_STATE_MODS_DEPRESSED) & real_mods,
                        xkb_state_serialize_mods(old, XKB_STATE_MODS_LATCHED) & real_mods,
                        xkb_state_serialize_mods(old, XKB_STATE_MODS_LOCKED) & real_mods,
                        xkb_state_serialize_layout(old, XKB_STATE_LAYOUT_DEPRESSED),
                        xkb_state_serialize_layout(old, XKB_STATE_LAYOUT_LATCHED),
                        xkb_state_serialize_layout(old, XKB_STATE_LAYOUT_LOCKED));
}

Modifiers Keyboard::modifiers() const {
  return Modifiers{.control = mod_active(state_, XKB_MOD_NAME_CTRL),
                   .alt = mod_active(state_, XKB_MOD_NAME_ALT),
                   .shift = mod_active(state_, XKB_MOD_NAME_SHIFT),
                   .platform = mod_active(state_, XKB_MOD_NAME_LOGO),
                   .function = false};
}

bool Keyboard::capslock() const { return mod_active(state_, XKB_MOD_NAME_CAPS); }

uint32_t Keyboard::keysym(uint32_t keycode) const { return xkb_state_key_get_one_sym(state_, keycode); }

bool Keyboard::is_modifier_key(uint32_t keycode) const {
  switch (level_sym(keymap_, keycode, 0, 0)) {
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: case XKB_KEY_Control_L: case XKB_KEY_Control_R:
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: case XKB_KEY_Meta_L: case XKB_KEY_Meta_R:
    case XKB_KEY_Super_L: case XKB_KEY_Super_R: case XKB_KEY_Hyper_L: case XKB_KEY_Hyper_R:
    case XKB_KEY_Caps_Lock: case XKB_KEY_Shift_Lock: case XKB_KEY_Num_Lock:
    case XKB_KEY_ISO_Level3_Shift: case XKB_KEY_ISO_Level5_Shift: case XKB_KEY_Mode_switch:
    case XKB_KEY_ISO_Next_Group: case XKB_KEY_ISO_Prev_Group:
      return true;
    default: return false;
  }
}

xkb_keymap* Keyboard::latin_keymap() const {
  if (!latin_keymap_tried_) {
    latin_keymap_tried_ = true;
    xkb_rule_names names{};
    names.layout = "us";
    latin_keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  return latin_keymap_;
}

std::string Keyboard::layout_name() const {
  xkb_layout_index_t active = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
  const char* name = xkb_keymap_layout_get_name(keymap_, active);
  return name ? name : "";
}

std::optional<uint32_t> Keyboard::keycode_for(uint32_t keysym) const {
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_); ++code) {
    if (level_sym(keymap_, code, 0, 0) == keysym) return code;
  }
  return std::nullopt;
}

Keystroke Keyboard::keystroke(uint32_t keycode) const {
  Keystroke keystroke;
  keystroke.modifiers = modifiers();
  xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
  if (std::optional<NamedKey> named = named_key(sym)) {
    keystroke.key = named->key;
    if (named->key_char) keystroke.key_char = std::string(*named->key_char);
    return keystroke;
  }

  // The key as it reads without modifiers, and with Shift. A layout that is not Latin (its A key
  // types no ASCII letter) names its keys from the first Latin layout of the keymap, so that
  // bindings written with Latin letters work; a Latin layout names its own keys (ä, a dead key's
  // accent), like any key that reads as nothing on the Latin layout.
  xkb_layout_index_t layout = xkb_state_key_get_layout(state_, keycode);
  std::string key = key_text(level_sym(keymap_, keycode, layout, 0));
  xkb_keymap* naming = keymap_;
  if (!key.empty() && !is_ascii(key) && !is_latin_layout(keymap_, layout)) {
    bool found = false;
    for (xkb_layout_index_t latin = 0; latin < xkb_keymap_num_layouts_for_key(keymap_, keycode); ++latin) {
      std::string candidate = key_text(level_sym(keymap_, keycode, latin, 0));
      if (!is_ascii(candidate)) continue;
      key = std::move(candidate);
      layout = latin;
      found = true;
      break;
    }
    // A keymap without a Latin layout: the key's name on the US layout at the same place.
    if (!found && latin_keymap()) {
      std::string candidate = key_text(level_sym(latin_keymap(), keycode, 0, 0));
      if (is_ascii(candidate)) {
        key = std::move(candidate);
        naming = latin_keymap();
        layout = 0;
      }
    }
  }
  std::string shifted = key_text(level_sym(naming, keycode, layout, 1));
  if (key.empty()) {
    // A key that types nothing (a media key): its keysym's name.
    std::array<char, 64> name{};
    if (xkb_keysym_get_name(sym, name.data(), name.size()) > 0) key = lower_ascii(name.data());
  }

  if (!keystroke.modifiers.control && !keystroke.modifiers.platform) {
    std::array<char, 64> typed{};
    int written = xkb_state_key_get_utf8(state_, keycode, typed.data(), typed.size());
    std::string text(typed.data(), written > 0 ? std::min<size_t>(static_cast<size_t>(written), typed.size() - 1) : 0);
    // A keymap may carry anything: text that is not UTF-8, or a control character, types nothing.
    bool control = text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f);
    if (!text.empty() && !control && zoda::utf8::is_valid(text)) keystroke.key_char = std::move(text);
  }

  // Shift folds into keys that are not plain letters: Shift-1 reads "!", Shift-A stays a with Shift.
  bool letters_only = !key.empty() && std::ranges::all_of(key, [](char c) { return c >= 'a' && c <= 'z'; });
  if (keystroke.modifiers.shift && !letters_only && !shifted.empty()) {
    keystroke.unshifted_key = key;
    key = shifted;
    keystroke.modifiers.shift = false;
  }
  keystroke.key = std::move(key);
  return keystroke;
}

}  // namespace zoda_linux::keyboard
