// dededoz_terminal_set: the one setter of a terminal handle. A failing option leaves the
// previous value in place.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "terminal/c/terminal.h"
#include "terminal/c/enum_value.h"

namespace terminal::c {
namespace {

// Turns one option number and an untyped pointer into a change of the handle, its model or its
// handler. For callbacks and user data the pointer itself is stored; the other options read a
// value of a type fixed by the option through it, and null has a meaning chosen per option, such
// as a default, off, or a refusal. Image settings go to both screens where the second exists,
// while the scrollback limits act on the primary screen and then reload its cursor and drop images
// whose rows are gone.
constexpr size_t options_temp_dir_max = 1024;

// Copied as bytes because the caller's pointer need not be aligned for T; it must not be null and
// must reach sizeof(T) readable bytes.
template <class T>
T options_read(const void* value) {
  T out;
  std::memcpy(&out, value, sizeof(T));
  return out;
}

// Reads one byte and counts its lowest bit: 1 and 3 are true, 2 is false.
bool options_bool(const void* value) { return (options_read<uint8_t>(value) & 1) != 0; }

// The bytes of a string option; none when it claims bytes but has no pointer to them.
std::optional<std::string_view> options_string(const void* value) {
  // Null and length 0 both give an empty text, which is a value, unlike nullopt, which callers
  // refuse. Other texts still lie in the caller's memory and have to be copied to outlast the
  // call.
  if (!value) return std::string_view{};
  const auto s = options_read<dededoz_string>(value);
  if (s.len == 0) return std::string_view{};
  if (!s.ptr) return std::nullopt;
  return std::string_view{reinterpret_cast<const char*>(s.ptr), s.len};
}

// Modes whose change needs more than a flag: their escape sequences switch screens, move the
// mouse state or hold rendering, which a default cannot do.
bool options_mode_needs_action(modes::Tag tag) {
  switch (tag) {
    case 3: case 6: case 9: case 12: case 47: case 69: case 1000: case 1002: case 1003: case 1005:
    case 1006: case 1015: case 1016: case 1047: case 1048: case 1049: case 2026: case 2033:
      return true;
    default: return false;
  }
}

// Null removes the default instead of setting a colour. Both cases raise the flag that a palette
// change raises, even when the colour stays the same.
dededoz_result options_color(std::optional<color::RGB>& slot, Terminal& model, const void* value) {
  if (value) {
    const auto rgb = options_read<dededoz_rgb>(value);
    slot = color::RGB{rgb.r, rgb.g, rgb.b};
  } else {
    slot.reset();
  }
  model.flags.palette_changed = true;
  return DEDEDOZ_OK;
}

// Starts from the built-in palette, so null restores it. Otherwise value must point to a full
// table of palette.size() entries, as a shorter one would be read past its end.
dededoz_result options_palette(Terminal& model, const void* value) {
  color::Palette palette = color::default_palette();
  if (value) {
    const auto* entries = static_cast<const dededoz_rgb*>(value);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = color::RGB{entries[i].r, entries[i].g, entries[i].b};
  }
  model.colors.palette.change_default(palette);
  model.flags.palette_changed = true;
  return DEDEDOZ_OK;
}

// Applies `fn` to each screen that exists.
template <class Fn>
void options_each_storage(Terminal& model, Fn fn) {
  fn(*model.screens.primary);
  if (model.screens.alternate) fn(*model.screens.alternate);
}

dededoz_result options_temp_dir(dededoz_terminal t, const void* value) {
  const std::optional<std::string_view> given = options_string(value);
  if (!given) return DEDEDOZ_INVALID_VALUE;
  const std::string_view dir = *given;
  // A path of 1,024 bytes is accepted; one of 1,025 is reported as out of memory, before anything
  // is allocated.
  if (dir.size() > options_temp_dir_max) return DEDEDOZ_OUT_OF_MEMORY;
  OwnedBytes copy;
  if (!dir.empty()) {
    // The copy is made before anything in the terminal changes, so a failed allocation leaves the
    // old folder in use.
    copy.ptr = static_cast<uint8_t*>(t->alloc.alloc(dir.size(), 0));
    if (!copy.ptr) return DEDEDOZ_OUT_OF_MEMORY;
    std::memcpy(copy.ptr, dir.data(), dir.size());
    copy.len = dir.size();
  }
  // An empty folder would contain every path: it counts as none.
  std::optional<std::string> folder;
  if (!dir.empty()) folder.emplace(dir);
  options_each_storage(*t->model, [&](Screen& s) { s.image_storage.media.temp_dir = folder; });
  // The old bytes are freed after the copy: a caller's text that points into them was still
  // readable while it was copied.
  t->alloc.free(t->kitty_temp_dir.ptr, t->kitty_temp_dir.len, 0);
  t->kitty_temp_dir = copy;
  return DEDEDOZ_OK;
}

dededoz_result options_selection(dededoz_terminal t, const void* value) {
  Screen& screen = t->screen();
  if (!value) {
    // Clearing where nothing is selected changes nothing shown: the next render stays partial
    // (a view clears the selection at every key it sends).
    if (screen.selection) screen.selection_dropped = true;
    screen.clear_selection();
    return DEDEDOZ_OK;
  }
  const auto record = options_read<dededoz_selection>(value);
  if (!record.start.node || !record.end.node) return DEDEDOZ_INVALID_VALUE;
  // Both ends must name cells of this screen now: a stale or foreign page is refused before
  // anything follows its address.
  std::optional<PageList::Pin> start = pin_from_ref(record.start);
  std::optional<PageList::Pin> end = pin_from_ref(record.end);
  // pin_from_ref proves that a page is alive, not whose it is; list_holds ties it to the current
  // screen, so a page of another terminal or of the screen not shown is refused.
  if (!start || !end || !list_holds(screen.pages, start->node) || !list_holds(screen.pages, end->node)) {
    return DEDEDOZ_INVALID_VALUE;
  }
  if (!screen.select(Selection{*start, *end, rectangle_bit(record)})) {
    return DEDEDOZ_OUT_OF_MEMORY;
  }
  screen.selection_dropped = true;
  return DEDEDOZ_OK;
}

// A new cursor default applies at once while the program has not chosen a style of its own.
void options_apply_cursor_defaults(Terminal& model) {
  if (!model.shape_is_default) return;
  model.screen().cursor.shape = model.default_shape;
  // An unset blink setting counts as blinking; once the blink option has been set, even with null,
  // it holds a value.
  model.mode_state.set(modes::Mode::blinking_cursor, model.blink_setting.value_or(true));
}

// Null means no limit. Zero is more than a small limit: it erases the history at once and marks
// scrollback as off, and a later nonzero limit or null clears that mark.
dededoz_result options_scrollback_bytes(Terminal& model, const void* value) {
  Screen& primary = *model.screens.primary;
  PageList& pages = primary.pages;
  const uint64_t limit = value ? options_read<uint64_t>(value) : UINT64_MAX;
  pages.limits.max_bytes = limit > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(limit);
  if (limit == 0) {
    // The order matters: the erase takes history away, the cursor is then reloaded from what
    // remains, and the viewport returns to the active area because the rows it may have shown are
    // gone.
    primary.erase_history(terminal::kitty::GridGeometry::of(model));
    primary.cursor_reload();
    pages.scroll(PageList::Scroll::to_active());
    primary.scrollback_off = true;
  } else {
    primary.scrollback_off = false;
  }
  pages.enforce_limit(PageList::LimitKind::bytes);
  primary.cursor_reload();
  model.remove_discarded_placements();
  return DEDEDOZ_OK;
}

// Unlike the byte limit, zero has no path of its own here: nothing is erased beyond what enforcing
// the limit drops, and scrollback_off keeps its value.
dededoz_result options_scrollback_lines(Terminal& model, const void* value) {
  Screen& primary = *model.screens.primary;
  const uint64_t limit = value ? options_read<uint64_t>(value) : UINT64_MAX;
  primary.pages.limits.max_lines = limit > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(limit);
  primary.pages.enforce_limit(PageList::LimitKind::lines);
  primary.cursor_reload();
  model.remove_discarded_placements();
  return DEDEDOZ_OK;
}

dededoz_result options_mode(Terminal& model, const void* value, bool with_default) {
  if (!value) return DEDEDOZ_INVALID_VALUE;
  // The number sits at the start of the record; the flag is read as a byte at its own offset, so
  // its value need not be a valid bool.
  const auto number = options_read<uint16_t>(value);
  std::optional<modes::Mode> mode = modes::modeFromTag(number);
  if (!mode) return DEDEDOZ_INVALID_VALUE;
  const bool on = options_bool(static_cast<const uint8_t*>(value) + offsetof(dededoz_mode_value, value));
  if (with_default) {
    // Refused before either write, so a default for mode 1049 changes nothing. Without
    // with_default this test is skipped and the flag is set without the mode's action.
    if (options_mode_needs_action(number)) return DEDEDOZ_INVALID_VALUE;
    modes::setPacked(model.mode_state.defaults, *mode, on);
  }
  // Runs for both options: a new default also becomes the current state.
  model.mode_state.set(*mode, on);
  return DEDEDOZ_OK;
}

dededoz_result options_terminal_name(dededoz_terminal t, const void* value) {
  const std::optional<std::string_view> name = options_string(value);
  // A name of exactly max_terminal_name bytes fits, since the buffer holds no terminating zero.
  if (!name || name->size() > max_terminal_name) return DEDEDOZ_INVALID_VALUE;
  if (!name->empty()) std::memcpy(t->terminal_name, name->data(), name->size());
  // The length lives in this view alone, so it is rebuilt at each change; it points into the
  // handle, not at the caller's text, and an empty name gives a view of length 0.
  t->handler().terminal_name = std::string_view(reinterpret_cast<const char*>(t->terminal_name), name->size());
  return DEDEDOZ_OK;
}

uint64_t options_u64(const void* value, uint64_t fallback) { return value ? options_read<uint64_t>(value) : fallback; }

}  // namespace
}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_terminal_set(dededoz_terminal terminal, dededoz_terminal_option option,
                                                const void* value) {
  using namespace terminal::c;  // NOLINT: the option helpers of this file
  if (!terminal) return DEDEDOZ_INVALID_VALUE;
  terminal::Terminal& model = *terminal->model;
  terminal::stream_terminal::Handler& handler = terminal->handler();
  Callbacks& cb = terminal->callbacks;
  // Here value is the callback itself, not a pointer to one, and null clears the slot.
  auto set_cb = [&](auto& slot) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(const_cast<void*>(value));
    return DEDEDOZ_OK;
  };
  // A callback whose adapter the handler holds only while the callback is set.
  auto set_cb_with = [&](auto& slot, auto& effect, auto adapter) {
    set_cb(slot);
    effect = slot ? adapter : nullptr;
    return DEDEDOZ_OK;
  };

  switch (terminal::c::enum_value(option)) {
    case DEDEDOZ_TERMINAL_OPT_USER_DATA: terminal->user_data = const_cast<void*>(value); return DEDEDOZ_OK;
    case DEDEDOZ_TERMINAL_OPT_WRITE_PTY: return set_cb(cb.write_pty);
    case DEDEDOZ_TERMINAL_OPT_BELL: return set_cb(cb.bell);
    case DEDEDOZ_TERMINAL_OPT_ENQUIRY: return set_cb(cb.enquiry);
    case DEDEDOZ_TERMINAL_OPT_XTVERSION: return set_cb(cb.xtversion);
    case DEDEDOZ_TERMINAL_OPT_TITLE_CHANGED: return set_cb(cb.title_changed);
    case DEDEDOZ_TERMINAL_OPT_WINDOW_SIZE: return set_cb(cb.window_size);
    case DEDEDOZ_TERMINAL_OPT_COLOR_SCHEME: return set_cb(cb.color_scheme);
    case DEDEDOZ_TERMINAL_OPT_DEVICE_ATTRIBUTES: return set_cb(cb.device_attributes);
    case DEDEDOZ_TERMINAL_OPT_PWD_CHANGED: return set_cb(cb.pwd_changed);
    case DEDEDOZ_TERMINAL_OPT_DESKTOP_NOTIFICATION: return set_cb(cb.desktop_notification);
    case DEDEDOZ_TERMINAL_OPT_PROGRESS_REPORT: return set_cb(cb.progress_report);
    case DEDEDOZ_TERMINAL_OPT_RENDER_HOLD: return set_cb(cb.render_hold);
    case DEDEDOZ_TERMINAL_OPT_SEMANTIC_PROMPT: return set_cb(cb.semantic_prompt);
    case DEDEDOZ_TERMINAL_OPT_RESET: return set_cb(cb.reset);
    case DEDEDOZ_TERMINAL_OPT_RESIZE_WINDOW: return set_cb(cb.resize_window);
    case DEDEDOZ_TERMINAL_OPT_PROGRAM_STATUS:
      return set_cb_with(cb.program_status, handler.effects.programStatus, &Effects::programStatusTrampoline);
    case DEDEDOZ_TERMINAL_OPT_CLIPBOARD_WRITE:
      return set_cb_with(cb.clipboard_write, handler.effects.clipboardWrite, &Effects::clipboardWriteTrampoline);
    case DEDEDOZ_TERMINAL_OPT_CLIPBOARD_READ:
      return set_cb_with(cb.clipboard_read, handler.effects.clipboardRead, &Effects::clipboardReadTrampoline);
    case DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE:
      set_cb_with(cb.unknown_sequence, handler.unknownSequence, &Effects::unknownSequenceTrampoline);
      apply_unknown_capture(terminal);
      return DEDEDOZ_OK;
    case DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES:
      // Kept even while no callback is set; the number takes effect when one arrives.
      terminal->unknown_capture_bytes = options_u64(value, 0);
      apply_unknown_capture(terminal);
      return DEDEDOZ_OK;

    case DEDEDOZ_TERMINAL_OPT_TITLE:
    case DEDEDOZ_TERMINAL_OPT_PWD: {
      const std::optional<std::string_view> text = options_string(value);
      if (!text) return DEDEDOZ_INVALID_VALUE;
      auto ok = option == DEDEDOZ_TERMINAL_OPT_TITLE ? model.set_title(*text) : model.set_pwd(*text);
      return ok ? DEDEDOZ_OK : DEDEDOZ_OUT_OF_MEMORY;
    }
    case DEDEDOZ_TERMINAL_OPT_COLOR_FOREGROUND: return options_color(model.colors.foreground.default_, model, value);
    case DEDEDOZ_TERMINAL_OPT_COLOR_BACKGROUND: return options_color(model.colors.background.default_, model, value);
    case DEDEDOZ_TERMINAL_OPT_COLOR_CURSOR: return options_color(model.colors.cursor.default_, model, value);
    case DEDEDOZ_TERMINAL_OPT_COLOR_PALETTE: return options_palette(model, value);

    case DEDEDOZ_TERMINAL_OPT_KITTY_IMAGE_LIMIT: {
      // Null is a limit of 0 here, not the limit given at creation.
      const uint64_t limit = value ? options_read<uint64_t>(value) : 0;
      options_each_storage(model, [&](terminal::Screen& s) { s.image_storage.set_limit(s.pages, limit); });
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_TERMINAL_OPT_KITTY_MEDIUM_FILE:
    case DEDEDOZ_TERMINAL_OPT_KITTY_MEDIUM_SHARED: {
      // Null leaves both media settings as they are and still succeeds.
      if (!value) return DEDEDOZ_OK;
      const bool file = option == DEDEDOZ_TERMINAL_OPT_KITTY_MEDIUM_FILE;
      const bool on = options_bool(value);
      options_each_storage(model, [&](terminal::Screen& s) {
        (file ? s.image_storage.media.file_allowed : s.image_storage.media.shared_memory_allowed) = on;
      });
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_TERMINAL_OPT_KITTY_TEMP_DIR: return options_temp_dir(terminal, value);

    case DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES:
      // Null is passed on as nullopt rather than 0, so the handler can tell no value from a limit
      // of zero bytes.
      handler.apc.set_limits(value ? std::optional(options_read<uint64_t>(value)) : std::nullopt);
      return DEDEDOZ_OK;
    case DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES_KITTY:
      handler.apc.set_kitty_limit(value ? std::optional(options_read<uint64_t>(value)) : std::nullopt);
      return DEDEDOZ_OK;
    case DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL: {
      // Null counts as off. Off also forgets every registered glyph: turned on again, the
      // protocol starts from an empty glossary.
      const bool on = value && options_bool(value);
      handler.apc.set_enabled(terminal::stream_terminal::ApcState::glyph, on);
      if (!on) model.glyphs.clear_and_free();
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_TERMINAL_OPT_KITTY_CLIPBOARD_BUDGET:
      handler.kitty_clipboard.budget = options_u64(value, terminal::stream_terminal::KittyClipboard::default_budget);
      return DEDEDOZ_OK;

    case DEDEDOZ_TERMINAL_OPT_SELECTION: return options_selection(terminal, value);

    case DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_STYLE: {
      const uint32_t style = value ? options_read<uint32_t>(value) : 1;
      // Checked before the cast, so 0 to 3 are the values that can reach default_shape from here;
      // null stands for 1.
      if (style > 3) return DEDEDOZ_INVALID_VALUE;
      model.default_shape = static_cast<terminal::CursorShape>(style);
      options_apply_cursor_defaults(model);
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_BLINK:
      model.blink_setting = value ? options_bool(value) : false;
      options_apply_cursor_defaults(model);
      return DEDEDOZ_OK;

    case DEDEDOZ_TERMINAL_OPT_CONTINUATION_MAX_BYTES:
      setContinuationMaxBytes(terminal, options_u64(value, 0));
      return DEDEDOZ_OK;
    case DEDEDOZ_TERMINAL_OPT_TITLE_REPORT:
      handler.title_report_allowed = value && options_bool(value);
      return DEDEDOZ_OK;
    case DEDEDOZ_TERMINAL_OPT_TERMINAL_NAME: return options_terminal_name(terminal, value);
    case DEDEDOZ_TERMINAL_OPT_CHECKSUM_REPORT:
      handler.checksum_report_allowed = value && options_bool(value);
      return DEDEDOZ_OK;

    case DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES: return options_scrollback_bytes(model, value);
    case DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES: return options_scrollback_lines(model, value);

    case DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT: return options_mode(model, value, true);
    case DEDEDOZ_TERMINAL_OPT_MODE: return options_mode(model, value, false);

    case DEDEDOZ_TERMINAL_OPT_RESIZE_ANCHOR_BOTTOM:
      // Null turns the anchor on, unlike the two report switches above, which take null as off.
      model.flags.anchor_bottom = value ? options_bool(value) : true;
      return DEDEDOZ_OK;

    case DEDEDOZ_TERMINAL_OPT_CHECKSUM_EXTENSION: {
      const uint8_t flags = value ? options_read<uint8_t>(value) : 0;
      // 31 is the largest value of five bits, so a sixth bit is refused before anything is stored;
      // an accepted value replaces both the current flags and the default.
      if (flags > 31) return DEDEDOZ_INVALID_VALUE;
      model.flags.checksum_extension = flags;
      model.checksum_default = flags;
      return DEDEDOZ_OK;
    }

    default: break;
  }
  // Reached by option numbers without a case above.
  return DEDEDOZ_INVALID_VALUE;
}

}  // extern "C"
