// The terminal record: creation, full reset, the alternate screen, saving the cursor,
// title and working directory, semantic prompt marks and the viewport.
#include "terminal/screen/terminal.h"

#include <algorithm>
#include <new>
#include <string>

#include "terminal/lib/log.h"

namespace terminal {
namespace {


// Replaces a text buffer's contents; the old text stays when memory runs out.
Result<void> terminal_set_text(std::string& buffer, std::string_view text) {
  // Text that fits the present capacity needs no allocation, so this path cannot run out of
  // memory.
  if (text.size() <= buffer.capacity()) {
    buffer.assign(text);
    return {};
  }
  try {
    std::string fresh;
    // Leaves room to grow: 100 bytes reserve at least 278, so later texts up to that size take the
    // path above. The buffer is swapped only after the copy succeeded.
    fresh.reserve(text.size() + text.size() / 2 + 128);
    fresh.assign(text);
    buffer.swap(fresh);
  } catch (const std::bad_alloc&) {
    return Unexpected(Error::OutOfMemory);
  }
  return {};
}

// The value of `key` in an option text of `;`-separated key=value pairs.
std::optional<std::string_view> terminal_option(std::string_view options, std::string_view key) {
  while (!options.empty()) {
    size_t end = options.find(';');
    std::string_view pair = options.substr(0, end);
    options = end == std::string_view::npos ? std::string_view{} : options.substr(end + 1);
    size_t eq = pair.find('=');
    // The first match wins and a pair without `=` is skipped. "k=s;redraw=0" asked for "redraw"
    // gives "0", and "k=" gives an empty value rather than none. The result points into the
    // caller's text.
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<Terminal>> Terminal::init(const Options& options) {
  std::unique_ptr<Terminal> t(new (std::nothrow) Terminal());
  if (!t) return Unexpected(Error::OutOfMemory);
  if (auto ok = t->setup(options); !ok) return Unexpected(ok.error());
  return t;
}

Result<void> Terminal::setup(const Options& options) {
  Terminal* t = this;
  Screen::Options so;
  so.max_scrollback_bytes = options.max_scrollback_bytes;
  so.max_scrollback_lines = options.max_scrollback_lines;
  so.image_limit = options.image_limit;
  so.image_media = options.image_media;
  so.cols = options.cols;
  so.rows = options.rows;
  so.page_alloc = options.page_alloc;
  auto primary = Screen::init(so);
  if (!primary) return Unexpected(primary.error());
  t->screens.primary = std::move(*primary);
  // `active` does not own the screen; `screen()` dereferences it unchecked, so it must be set
  // before anything uses the terminal.
  t->screens.active = t->screens.primary.get();
  auto tabs = Tabstops::init(options.cols);
  if (!tabs) return Unexpected(tabs.error());
  t->tab_stops = std::move(*tabs);

  t->colors = options.colors;
  t->mode_state.defaults = options.default_modes;
  t->mode_state.values = options.default_modes;
  t->mode_state.saved = modes::builtin_defaults();
  // Follows the assignment of `values`, so the cursor option overrides the blink bit in the
  // default modes; left unset, it means blinking.
  t->mode_state.set(modes::Mode::blinking_cursor, options.cursor_blink.value_or(true));
  t->rows = options.rows;
  t->cols = options.cols;
  // The bounds are 0-based and inclusive: 80 by 24 gives right 79 and bottom 23. Both counts must
  // be at least 1, or the subtraction wraps to 65535.
  t->region = Region{0, static_cast<uint16_t>(options.rows - 1), 0, static_cast<uint16_t>(options.cols - 1)};
  t->default_shape = options.cursor_shape;
  t->blink_setting = options.cursor_blink;
  // Keeps the low five bits, the range 0 to 31.
  t->checksum_default = static_cast<uint8_t>(options.checksum_extension & 31);
  t->flags.checksum_extension = t->checksum_default;
  t->page_alloc = options.page_alloc;
  t->screens.primary->cursor.shape = options.cursor_shape;
  return {};
}

void Terminal::full_reset() {
  // The primary screen becomes active first, so `active` does not point at the alternate screen
  // while that is put aside.
  screens.active_key = ScreenSet::Key::primary;
  screens.active = screens.primary.get();
  if (screens.alternate) {
    // Put aside rather than freed: the next switch lays it out again.
    Screen& alt = *screens.alternate;
    alt.clear_selection();
    alt.end_hyperlink();
    alt.image_storage.clear_all(alt.pages);
    screens.retired = std::move(screens.alternate);
    // Invalidates whatever remembered the old alternate screen by its generation, as a selection
    // gesture's anchor does.
    ++screens.generation;
  }

  Screen& s = *screens.primary;
  s.reset();
  Screen::Cursor& c = s.cursor;

  // Only the fields copied back below survive; the rest, mouse reporting included, return to their
  // defaults. The checksum setting comes from the configured default, not from the value in use.
  Flags kept = flags;
  flags = Flags{};
  flags.visibility = kept.visibility;
  flags.anchor_bottom = kept.anchor_bottom;
  flags.palette_changed = kept.palette_changed;
  flags.checksum_extension = checksum_default;

  mode_state.values = mode_state.defaults;
  mode_state.saved = modes::builtin_defaults();
  mode_state.set(modes::Mode::blinking_cursor, blink_setting.value_or(true));
  tab_stops.reset();
  glyphs.clear_and_free();
  last_printed.reset();
  working_dir.clear();
  title_text.clear();
  status_line_active = 0;
  region = Region{0, static_cast<uint16_t>(rows - 1), 0, static_cast<uint16_t>(cols - 1)};
  shape_is_default = true;
  c.shape = default_shape;
  colors.palette.reset();
  if (drop) drop->forget_parts();
  // Set after the flags were replaced above, which would have wiped it.
  flags.screen_changed = true;
}

Result<void> Terminal::switch_screen_mode(ScreenMode variant, bool to_alternate) {
  const bool is_1049 = variant == ScreenMode::mode_1049;
  // Saves on the screen being left, so it must run before `active` changes. It happens even when
  // the alternate screen is already active.
  if (is_1049 && to_alternate) save_cursor();
  if (variant == ScreenMode::mode_1047 && !to_alternate && screens.active_key == ScreenSet::Key::alternate) {
    // Mode 1047 wipes the alternate screen on the way out, while it is still the one
    // `erase_display` works on.
    erase_display(EraseDisplay::complete, false);
  }
  const ScreenSet::Key target = to_alternate ? ScreenSet::Key::alternate : ScreenSet::Key::primary;
  // Already there: mode 1049 still clears or restores, but no cursor state is carried over.
  if (screens.active_key == target) {
    if (is_1049 && to_alternate) erase_display(EraseDisplay::complete, false);
    if (is_1049 && !to_alternate) restore_cursor();
    return {};
  }

  Screen& from = *screens.active;
  from.end_hyperlink();
  Screen* to = screens.get(target);
  // A screen put aside by `full_reset` is used again only if it still has the terminal's size. The
  // image limit and media are taken from the screen being left, since they may have changed
  // meanwhile.
  if (!to && screens.retired && screens.retired->cols() == cols && screens.retired->rows() == rows) {
    screens.alternate = std::move(screens.retired);
    to = screens.alternate.get();
    to->reset();
    to->image_storage.set_limit(to->pages, from.image_storage.limit);
    to->image_storage.media = from.image_storage.media;
  }
  if (!to) {
    // A put-aside screen of another size is dropped before a new one is allocated. If that
    // allocation fails, the active screen stays as it was.
    screens.retired.reset();
    auto made = make_alternate_screen(cols, rows, from.image_storage.limit, from.image_storage.media);
    if (!made) return Unexpected(made.error());
    screens.alternate = std::move(*made);
    to = screens.alternate.get();
  }

  to->charset = from.charset;
  to->clear_selection();
  to->image_storage.dirty = true;
  flags.screen_changed = true;
  // The pointer and the key must change together: `screen()` follows one, while the gesture's
  // anchor check reads the other.
  screens.active = to;
  screens.active_key = target;

  // Runs after the switch, so it restores the cursor saved on the primary screen. Returning here
  // keeps the alternate screen's cursor from overwriting it.
  if (is_1049 && !to_alternate) {
    restore_cursor();
    return {};
  }
  // Also needs the switch done first, as it clears the alternate screen and not the one just left.
  if (is_1049) erase_display(EraseDisplay::complete, false);

  // The cursor carries over: position, style and state, but no hyperlink.
  to->end_hyperlink();
  Screen::Cursor& tc = to->cursor;
  const Screen::Cursor& fc = from.cursor;
  // Holds what the style update's failure path puts back. The style is not among it, because its
  // reference is gone by then.
  Screen::Cursor before;
  before.shape = tc.shape;
  before.pending_wrap = tc.pending_wrap;
  before.protected_ = tc.protected_;
  before.content_kind = tc.content_kind;
  before.content_kind_resets_at_eol = tc.content_kind_resets_at_eol;
  before.next_implicit_link_id = tc.next_implicit_link_id;

  tc.style = fc.style;
  tc.next_implicit_link_id = fc.next_implicit_link_id;
  tc.shape = fc.shape;
  tc.pending_wrap = fc.pending_wrap;
  tc.protected_ = fc.protected_;
  tc.content_kind = fc.content_kind;
  tc.content_kind_resets_at_eol = fc.content_kind_resets_at_eol;
  // The style has to be in the cursor before this call, which takes it from there. A failure is
  // only logged: the switch stands and still reports success.
  if (auto ok = to->manual_style_update(); !ok) {
    lib::log::write_with(lib::log::Level::warn, "terminal", "failed to carry the cursor style to the other screen, err=",
                         error_name(ok.error()));
    tc.shape = before.shape;
    tc.pending_wrap = before.pending_wrap;
    tc.protected_ = before.protected_;
    tc.content_kind = before.content_kind;
    tc.content_kind_resets_at_eol = before.content_kind_resets_at_eol;
    tc.next_implicit_link_id = before.next_implicit_link_id;
    tc.style = {};  // the failed update already gave back the previous style's reference
    tc.style_id = 0;
    // Leaves before the position is copied, so the cursor stays where this screen had it.
    return {};
  }
  to->cursor_absolute(std::min<uint16_t>(fc.x, static_cast<uint16_t>(cols - 1)),
                      std::min<uint16_t>(fc.y, static_cast<uint16_t>(rows - 1)));
  return {};
}

Result<std::unique_ptr<Screen>> Terminal::make_alternate_screen(uint16_t alt_cols, uint16_t alt_rows,
                                                               uint64_t image_limit,
                                                               const kitty::MediaSettings& image_media) const {
  Screen::Options so;
  // No scrollback for the alternate screen, unlike the primary one, which takes its limits from
  // the options.
  so.max_scrollback_bytes = 0;
  so.cols = alt_cols;
  so.rows = alt_rows;
  so.image_limit = image_limit;
  so.image_media = image_media;
  so.page_alloc = page_alloc;
  return Screen::init(so);
}

void Terminal::save_cursor() {
  Screen& s = screen();
  const Screen::Cursor& c = s.cursor;
  // Stored per screen, so the primary and alternate screens each keep their own. Origin mode
  // belongs to the whole terminal but is saved along with it.
  s.saved = Screen::SavedCursor{c.x, c.y, c.style, c.protected_, c.pending_wrap, mode(modes::Mode::origin), s.charset};
}

void Terminal::restore_cursor() {
  Screen& s = screen();
  // With nothing saved, a default record is restored. The saved one is not used up, so it can be
  // restored again.
  Screen::SavedCursor saved = s.saved.value_or(Screen::SavedCursor{});
  s.cursor.style = saved.style;
  if (auto ok = s.manual_style_update(); !ok) {
    lib::log::write_with(lib::log::Level::err, "terminal", "restoreCursor error updating style err=",
                         error_name(ok.error()));
    // Falls back to the default style so that the cursor does not keep one that could not be
    // registered; the rest of the restore goes on.
    s.cursor.style = {};
    (void)s.manual_style_update();
  }
  s.charset = saved.charset;
  mode_state.set(modes::Mode::origin, saved.origin);
  s.cursor.pending_wrap = saved.pending_wrap;
  s.cursor.protected_ = saved.protected_;
  // The terminal may have shrunk since the save: a saved column 119 in 80 columns becomes 79.
  s.cursor_absolute(std::min<uint16_t>(saved.x, static_cast<uint16_t>(cols - 1)),
                    std::min<uint16_t>(saved.y, static_cast<uint16_t>(rows - 1)));
}

Result<void> Terminal::set_title(std::string_view text) { return terminal_set_text(title_text, text); }

Result<void> Terminal::set_pwd(std::string_view text) { return terminal_set_text(working_dir, text); }

void Terminal::carriage_return() {
  Screen& s = screen();
  // With the left margin at 5, a cursor in column 9 goes to 5 and one in column 3 to 0, or to 5 in
  // origin mode.
  uint16_t x = mode(modes::Mode::origin) || s.cursor.x >= region.left ? region.left : 0;
  // Otherwise the next character would still wrap to a new row instead of printing at the line's
  // start.
  s.cursor.pending_wrap = false;
  s.cursor_horizontal_absolute(x);
}

Result<void> Terminal::semantic_prompt(const SemanticPromptCommand& command) {
  using Kind = SemanticPromptCommand::Kind;
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;

  auto fresh_line = [&]() -> Result<void> {
    uint16_t start = c.x >= region.left ? region.left : 0;
    // At the start of the line nothing moves, so repeated marks add no blank rows.
    if (c.x == start) return {};
    carriage_return();
    return index();
  };
  auto mark_prompt = [&] {
    c.content_kind = page::SemanticContent::prompt;
    c.content_kind_resets_at_eol = false;
    s.prompt_seen = true;
    std::optional<std::string_view> k = terminal_option(command.options, "k");
    // Other values of `k`, or none, mark an ordinary prompt.
    bool continuation = k && (*k == "c" || *k == "s");
    c.row_ref->set_semantic_prompt(continuation ? page::SemanticPrompt::prompt_continuation
                                                : page::SemanticPrompt::prompt);
  };

  switch (command.kind) {
    case Kind::fresh_line: return fresh_line();
    case Kind::fresh_line_new_prompt:
    case Kind::new_command: {
      // The cursor must reach its new row first, because `mark_prompt` marks the row it is on.
      if (auto ok = fresh_line(); !ok) return ok;
      mark_prompt();
      if (std::optional<std::string_view> redraw = terminal_option(command.options, "redraw")) {
        // The stored number is inverted against the option: "1" stores 0 and "0" stores 1. An
        // unknown value leaves the flag as it was.
        if (*redraw == "1") flags.prompt_redraw = 0;
        if (*redraw == "0") flags.prompt_redraw = 1;
        if (*redraw == "last") flags.prompt_redraw = 2;
      }
      std::optional<std::string_view> click = terminal_option(command.options, "click_events");
      // A valid `click_events` wins over `cl`; with any other value `cl` is still tried.
      if (click && (*click == "1" || *click == "2")) {
        s.prompt_click = PromptClick{PromptClick::Kind::click_events, *click == "1" ? 0u : 1u};
      } else if (std::optional<std::string_view> cl = terminal_option(command.options, "cl")) {
        constexpr std::string_view kinds[] = {"line", "m", "v", "w"};
        for (uint32_t i = 0; i < 4; ++i) {
          // Stores the position in the list, so "v" gives 2; an unknown name keeps the earlier
          // setting.
          if (*cl == kinds[i]) s.prompt_click = PromptClick{PromptClick::Kind::cursor_move, i};
        }
      }
      return {};
    }
    // Marks the row where the cursor stands, without moving to a fresh line.
    case Kind::prompt_start: mark_prompt(); return {};
    case Kind::end_prompt_start_input:
      c.content_kind = page::SemanticContent::input;
      c.content_kind_resets_at_eol = false;
      return {};
    case Kind::end_prompt_start_input_terminate_eol:
      c.content_kind = page::SemanticContent::input;
      c.content_kind_resets_at_eol = true;
      return {};
    case Kind::end_input_start_output:
      c.content_kind = page::SemanticContent::output;
      c.content_kind_resets_at_eol = false;
      // Output that begins in column 0 takes over the row, so its prompt mark goes. Further right,
      // the row still holds the prompt or input before it and keeps the mark.
      if (c.x == 0 && c.row_ref->semantic_prompt() != page::SemanticPrompt::none) {
        c.row_ref->set_semantic_prompt(page::SemanticPrompt::none);
      }
      return {};
    case Kind::end_command:
      c.content_kind = page::SemanticContent::output;
      c.content_kind_resets_at_eol = false;
      return {};
  }
  return {};
}

void Terminal::scroll_viewport(const ViewportScroll& request) {
  Screen& s = screen();
  // Images are placed relative to the rows on view, so any viewport request marks them for the
  // renderer.
  s.image_storage.dirty = true;
  switch (request.kind) {
    case ViewportScroll::Kind::top: s.pages.scroll(PageList::Scroll::to_top()); break;
    case ViewportScroll::Kind::bottom: s.pages.scroll(PageList::Scroll::to_active()); break;
    case ViewportScroll::Kind::delta: s.pages.scroll(PageList::Scroll::delta_rows(request.value)); break;
    case ViewportScroll::Kind::row:
      // A negative row becomes 0 before the cast, which would turn -1 into the largest unsigned
      // value.
      s.pages.scroll(PageList::Scroll::to_row(static_cast<uint64_t>(std::max<int64_t>(request.value, 0))));
      break;
    case ViewportScroll::Kind::delta_prompt: s.pages.scroll(PageList::Scroll::delta_prompts(request.value)); break;
  }
}

}  // namespace terminal
