// dededoz_terminal_get: the one reader of a terminal handle. Every value is worked out first
// and copied to the caller only on success, so a failing key writes nothing.
#include <cstddef>
#include <cstring>

#include "terminal/c/terminal.h"
#include "terminal/c/enum_value.h"

namespace terminal::c {
namespace {

template <class T>
dededoz_result queries_put(void* out, const T& value) {
  std::memcpy(out, &value, sizeof(T));
  return DEDEDOZ_OK;
}

dededoz_result queries_rgb(void* out, const std::optional<color::RGB>& rgb) {
  if (!rgb) return DEDEDOZ_NO_VALUE;
  return queries_put(out, dededoz_rgb{rgb->r, rgb->g, rgb->b});
}

dededoz_result queries_palette(void* out, const color::Palette& palette) {
  dededoz_rgb entries[256];
  for (size_t i = 0; i < palette.size(); ++i) entries[i] = dededoz_rgb{palette[i].r, palette[i].g, palette[i].b};
  std::memcpy(out, entries, sizeof(entries));
  return DEDEDOZ_OK;
}

dededoz_result queries_string(void* out, std::string_view text) {
  static const uint8_t queries_empty = 0;
  const dededoz_string s{text.empty() ? &queries_empty : reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  return queries_put(out, s);
}

// The effective colour: the program's override, else the caller's default.
std::optional<color::RGB> queries_effective(const color::DynamicRGB& c) {
  return c.override_ ? c.override_ : c.default_;
}

dededoz_terminal_scrollbar queries_scrollbar(const Terminal& model) {
  const Screen& screen = model.screen();
  const uint64_t rows = model.rows;
  if (screen.scrollback_off) return {rows, 0, rows};
  PageList& pages = const_cast<PageList&>(screen.pages);
  const uint64_t total = pages.total_rows;
  uint64_t offset = 0;
  switch (pages.viewport) {
    case PageList::Viewport::active: offset = total > rows ? total - rows : 0; break;
    case PageList::Viewport::top: offset = 0; break;
    case PageList::Viewport::pin: {
      if (!pages.viewport_pin_row_offset) {
        // Count from the end: the viewport is usually near the active area.
        const PageList::Node* pinned = pages.viewport_pin->node;
        uint64_t below = 0;
        for (const PageList::Node* n = pages.last; n && n != pinned; n = n->prev) below += n->page.size.rows;
        const uint64_t from_end = below + pinned->page.size.rows - pages.viewport_pin->y;
        pages.viewport_pin_row_offset = total >= from_end ? total - from_end : 0;
      }
      offset = *pages.viewport_pin_row_offset;
      break;
    }
  }
  return {total, offset, rows};
}

bool queries_at_prompt(const Terminal& model) {
  if (model.screens.active_key == ScreenSet::Key::alternate) return false;
  const Screen::Cursor& cursor = model.screen().cursor;
  if (cursor.row_ref && cursor.row_ref->semantic_prompt() != page::SemanticPrompt::none) return true;
  return cursor.content_kind != page::SemanticContent::output;
}

struct ScreenMemory {
  uint64_t pages = 0;
  uint64_t pool_bytes = 0;
  uint64_t page_bytes = 0;
  uint64_t compressed_pages = 0;
  uint64_t compressed_bytes = 0;
  uint64_t image_bytes = 0;
};

ScreenMemory queries_screen_memory(const Screen* screen) {
  ScreenMemory m;
  if (!screen) return m;
  const PageList& pages = screen->pages;
  m.pool_bytes = uint64_t{pages.pool.pages.made()} * page::std_size +
                 uint64_t{pages.pool.nodes.made()} * pages.pool.nodes.item_size() + pages.pool.large.bytes();
  for (const PageList::Node* n = pages.first; n; n = n->next) {
    ++m.pages;
    m.page_bytes += n->nonstandard ? n->page.memory_len : page::std_size;
  }
  m.image_bytes = screen->image_storage.total_bytes;
  return m;
}

dededoz_result queries_memory(const Terminal& model, void* out) {
  uint64_t size;
  std::memcpy(&size, out, sizeof(size));
  if (size < sizeof(dededoz_terminal_memory)) return DEDEDOZ_INVALID_VALUE;
  const ScreenMemory p = queries_screen_memory(model.screens.primary.get());
  const ScreenMemory a = queries_screen_memory(model.screens.alternate.get());
  const uint64_t fields[] = {1,
                             p.pages, p.pool_bytes, p.page_bytes, p.compressed_pages, p.compressed_bytes, p.image_bytes,
                             a.pages, a.pool_bytes, a.page_bytes, a.compressed_pages, a.compressed_bytes, a.image_bytes};
  // The caller owns `size`: everything after it, and only the fields this version knows.
  std::memcpy(static_cast<uint8_t*>(out) + sizeof(uint64_t), fields, sizeof(fields));
  return DEDEDOZ_OK;
}

std::string_view queries_temp_dir(const kitty::ImageStorage& storage) {
  return storage.media.temp_dir ? std::string_view(*storage.media.temp_dir) : std::string_view{};
}

}  // namespace
}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_terminal_get(dededoz_terminal terminal, dededoz_terminal_data key, void* value) {
  using namespace terminal::c;  // NOLINT: the query helpers of this file
  using terminal::modes::Mode;
  if (!value || !terminal) return DEDEDOZ_INVALID_VALUE;
  const terminal::Terminal& model = *terminal->model;
  const terminal::Screen& screen = model.screen();
  const terminal::PageList& pages = screen.pages;
  const terminal::stream_terminal::Stream& stream = terminal->stream;

  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_TERMINAL_DATA_COLUMNS: return queries_put<uint16_t>(value, model.cols);
    case DEDEDOZ_TERMINAL_DATA_ROWS: return queries_put<uint16_t>(value, model.rows);
    case DEDEDOZ_TERMINAL_DATA_CURSOR_X: return queries_put<uint16_t>(value, screen.cursor.x);
    case DEDEDOZ_TERMINAL_DATA_CURSOR_Y: return queries_put<uint16_t>(value, screen.cursor.y);
    case DEDEDOZ_TERMINAL_DATA_CURSOR_PENDING_WRAP: return queries_put<bool>(value, screen.cursor.pending_wrap);
    case DEDEDOZ_TERMINAL_DATA_ACTIVE_SCREEN:
      return queries_put<uint32_t>(value, static_cast<uint32_t>(model.screens.active_key));
    case DEDEDOZ_TERMINAL_DATA_CURSOR_VISIBLE: return queries_put<bool>(value, model.mode(Mode::cursor_visible));
    case DEDEDOZ_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS: return queries_put<uint8_t>(value, screen.kitty_keyboard.current());
    case DEDEDOZ_TERMINAL_DATA_SCROLLBAR: return queries_put(value, queries_scrollbar(model));
    case DEDEDOZ_TERMINAL_DATA_CURSOR_STYLE: return queries_put(value, style_record(screen.cursor.style));
    case DEDEDOZ_TERMINAL_DATA_MOUSE_TRACKING:
      return queries_put<bool>(value, model.mode(Mode::x10_mouse) || model.mode(Mode::normal_mouse_tracking) ||
                                          model.mode(Mode::button_event_mouse) || model.mode(Mode::any_event_mouse));
    case DEDEDOZ_TERMINAL_DATA_TITLE: return queries_string(value, model.title_text);
    case DEDEDOZ_TERMINAL_DATA_PWD: return queries_string(value, model.working_dir);
    case DEDEDOZ_TERMINAL_DATA_TOTAL_ROWS: return queries_put<uint64_t>(value, pages.total_rows);
    case DEDEDOZ_TERMINAL_DATA_SCROLLBACK_ROWS:
      return queries_put<uint64_t>(value, pages.total_rows > pages.rows ? pages.total_rows - pages.rows : 0);
    case DEDEDOZ_TERMINAL_DATA_WIDTH_PX: return queries_put<uint32_t>(value, model.width_px);
    case DEDEDOZ_TERMINAL_DATA_HEIGHT_PX: return queries_put<uint32_t>(value, model.height_px);
    case DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND: return queries_rgb(value, queries_effective(model.colors.foreground));
    case DEDEDOZ_TERMINAL_DATA_COLOR_BACKGROUND: return queries_rgb(value, queries_effective(model.colors.background));
    case DEDEDOZ_TERMINAL_DATA_COLOR_CURSOR: return queries_rgb(value, queries_effective(model.colors.cursor));
    case DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE: return queries_palette(value, model.colors.palette.current);
    case DEDEDOZ_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT: return queries_rgb(value, model.colors.foreground.default_);
    case DEDEDOZ_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT: return queries_rgb(value, model.colors.background.default_);
    case DEDEDOZ_TERMINAL_DATA_COLOR_CURSOR_DEFAULT: return queries_rgb(value, model.colors.cursor.default_);
    case DEDEDOZ_TERMINAL_DATA_COLOR_PALETTE_DEFAULT: return queries_palette(value, model.colors.palette.original);
    case DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_LIMIT: return queries_put<uint64_t>(value, screen.image_storage.limit);
    case DEDEDOZ_TERMINAL_DATA_KITTY_MEDIUM_FILE:
      return queries_put<bool>(value, screen.image_storage.media.file_allowed);
    case DEDEDOZ_TERMINAL_DATA_KITTY_TEMP_DIR: return queries_string(value, queries_temp_dir(screen.image_storage));
    case DEDEDOZ_TERMINAL_DATA_KITTY_MEDIUM_SHARED:
      return queries_put<bool>(value, screen.image_storage.media.shared_memory_allowed);
    case DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE:
      return queries_put<const void*>(value, &screen.image_storage);
    case DEDEDOZ_TERMINAL_DATA_SELECTION: {
      std::optional<terminal::Selection> sel = screen.current_selection();
      if (!sel) return DEDEDOZ_NO_VALUE;
      return queries_put(value, record_from_selection(*sel));
    }
    case DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM:
      return queries_put<bool>(value, pages.viewport == terminal::PageList::Viewport::active);
    case DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_BYTES: {
      const terminal::PageList& primary = model.screens.primary->pages;
      if (primary.limits.max_bytes == SIZE_MAX) return DEDEDOZ_NO_VALUE;
      return queries_put<uint64_t>(value, primary.limits.max_bytes);
    }
    case DEDEDOZ_TERMINAL_DATA_MAX_SCROLLBACK_LINES: {
      const terminal::PageList& primary = model.screens.primary->pages;
      if (primary.limits.max_lines == SIZE_MAX) return DEDEDOZ_NO_VALUE;
      return queries_put<uint64_t>(value, primary.limits.max_lines);
    }
    case DEDEDOZ_TERMINAL_DATA_MODE: {
      dededoz_mode_value mv;
      std::memcpy(&mv, value, sizeof(mv));
      std::optional<Mode> mode = terminal::modes::modeFromTag(mv.mode);
      if (!mode) return DEDEDOZ_INVALID_VALUE;
      return queries_put<bool>(static_cast<uint8_t*>(value) + offsetof(dededoz_mode_value, value), model.mode(*mode));
    }
    case DEDEDOZ_TERMINAL_DATA_HAD_ERROR: return queries_put<bool>(value, stream.handler.had_error);
    case DEDEDOZ_TERMINAL_DATA_CONTINUATION_MAX_BYTES:
      return queries_put<uint64_t>(value, stream.continuation.max_bytes());
    case DEDEDOZ_TERMINAL_DATA_PARSER_IDLE:
      return queries_put<bool>(value, stream.parser.state == terminal::Parser::State::ground && stream.utf8.at_rest());
    case DEDEDOZ_TERMINAL_DATA_KITTY_CLIPBOARD_BUDGET:
      return queries_put<uint64_t>(value, stream.handler.kitty_clipboard.budget);
    case DEDEDOZ_TERMINAL_DATA_CURSOR_AT_PROMPT: return queries_put<bool>(value, queries_at_prompt(model));
    case DEDEDOZ_TERMINAL_DATA_MOUSE_SHAPE: return queries_put<uint32_t>(value, model.pointer_shape);
    case DEDEDOZ_TERMINAL_DATA_MEMORY: return queries_memory(model, value);
    default: break;
  }
  return DEDEDOZ_INVALID_VALUE;
}

}  // extern "C"
