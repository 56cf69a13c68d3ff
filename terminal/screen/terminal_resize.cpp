// Giving a terminal and its screens a new grid size.
#include <algorithm>
#include <utility>

#include "terminal/lib/log.h"
#include "terminal/screen/terminal.h"

namespace terminal {
namespace {

// The OSC 133 setting under which the shell redraws nothing.
constexpr uint8_t resize_prompt_not_redrawn = 1;

uint32_t resize_pixels(uint16_t cells, uint32_t cell_px) {
  uint64_t px = uint64_t{cells} * cell_px;
  return px > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(px);
}

}  // namespace

Result<void> Screen::resize(uint16_t new_cols, uint16_t new_rows, bool reflow, uint8_t prompt_redraw,
                            bool anchor_bottom, const kitty::GridGeometry& grid) {
  // The saved cursor follows its content while it lies in the active area.
  PageList::Pin* saved_pin = nullptr;
  if (saved) {
    if (std::optional<PageList::Pin> at = pages.pin(point::Point::active(saved->x, saved->y))) {
      auto tracked = pages.track_pin(*at);
      if (!tracked) return Unexpected(tracked.error());
      saved_pin = *tracked;
    }
  }

  // The cursor's style and hyperlink are interned in a page the resize may replace: give
  // them back now and intern them again wherever the cursor ends up.
  const style::Style kept_style = cursor.style;
  cursor.style = {};
  (void)manual_style_update();  // the default style: only gives the reference back
  std::optional<hyperlink::Hyperlink> kept_link = std::move(cursor.link);
  cursor.link.reset();
  if (cursor.link_id != 0) {
    page::Page& p = cursor_page();
    p.hyperlink_set.release(p.memory, cursor.link_id);
    cursor.link_id = 0;
  }

  PageList::ResizeRequest request;
  request.cursor_pin = cursor.pin;
  request.cursor = PageList::ResizeRequest::Cursor{cursor.x, cursor.y};
  request.cols = new_cols;
  request.rows = new_rows;
  request.reflow = reflow;
  request.anchor_bottom = anchor_bottom;
  auto resized = pages.resize(request);
  if (!resized) {
    // The list may have changed before it failed: follow the cursor's pin, then put the
    // style and the same hyperlink back on the cursor.
    cursor_reload();
    cursor.style = kept_style;
    if (!manual_style_update()) {
      cursor.style = {};
      cursor.style_id = 0;
    }
    if (kept_link && !start_hyperlink_once(*kept_link)) {
      lib::log::write(lib::log::Level::err, "screen", "failed to restore the hyperlink after a failed resize");
    }
    pages.untrack_pin(saved_pin);
    return resized;
  }

  image_storage.dirty = true;
  if (scrollback_off) erase_history(grid);
  cursor_reload();

  // A wrap that waited at the old last column no longer has to happen.
  if (cursor.pending_wrap && cursor.x + 1u != cols()) {
    cursor.pending_wrap = false;
    cursor_horizontal_absolute(static_cast<uint16_t>(cursor.x + 1));
  }

  clear_prompt_for_redraw(prompt_redraw);

  cursor.style = kept_style;
  if (auto ok = manual_style_update(); !ok) {
    lib::log::write_with(lib::log::Level::err, "screen", "failed to update style on cursor reload err=",
                         error_name(ok.error()));
    cursor.style = {};
    cursor.style_id = 0;
  }

  if (saved_pin) {
    if (std::optional<point::Coordinate> at = pages.point_from_pin(point::Tag::active, *saved_pin)) {
      saved->x = at->x;
      saved->y = static_cast<uint16_t>(at->y);
      if (saved->pending_wrap && saved->x + 1u != cols()) {
        saved->pending_wrap = false;
        ++saved->x;
      }
    } else {
      saved->x = 0;
      saved->y = 0;
      saved->pending_wrap = false;
    }
  }

  if (kept_link) {
    std::optional<std::string_view> id;
    if (kept_link->id_kind == hyperlink::IdKind::explicit_) id = kept_link->explicit_id;
    if (auto ok = start_hyperlink(kept_link->uri, id); !ok) {
      lib::log::write_with(lib::log::Level::err, "screen", "failed to update hyperlink on resize err=",
                           error_name(ok.error()));
    }
  }

  pages.untrack_pin(saved_pin);
  return {};
}

Result<void> Terminal::resize(const Size& size) {
  if (size.cols == 0 || size.rows == 0) return Unexpected(Error::InvalidValue);

  const uint32_t old_width_px = width_px;
  const uint32_t old_height_px = height_px;
  const bool old_synchronized = mode(modes::Mode::synchronized_output);
  auto undo_step = [&] {
    width_px = old_width_px;
    height_px = old_height_px;
    mode_state.set(modes::Mode::synchronized_output, old_synchronized);
  };
  if (size.has_cell_size) {
    width_px = resize_pixels(size.cols, size.cell_width_px);
    height_px = resize_pixels(size.rows, size.cell_height_px);
  }
  // A resize ends synchronized output: the program has to draw for the new size anyway.
  mode_state.set(modes::Mode::synchronized_output, false);
  if (size.cols == cols && size.rows == rows) return {};

  std::optional<Tabstops> new_tabs;
  if (size.cols != cols) {
    auto made = Tabstops::init(size.cols);
    if (!made) {
      undo_step();
      return Unexpected(Error::OutOfMemory);
    }
    new_tabs = std::move(*made);
  }

  Screen& primary = *screens.primary;
  const kitty::GridGeometry grid{size.cols, size.rows, width_px, height_px};
  Result<void> result = primary.resize(size.cols, size.rows, mode(modes::Mode::autowrap), flags.prompt_redraw,
                                       flags.anchor_bottom, grid);
  uint16_t to_cols = size.cols;
  uint16_t to_rows = size.rows;
  if (!result) {
    if (primary.cols() == cols && primary.rows() == rows) {
      undo_step();
      return result;
    }
    // The rewrap failed part way, after the primary screen took the new width: every part
    // of the terminal follows it onto the size it has now.
    to_cols = primary.cols();
    to_rows = primary.rows();
    if (to_cols == cols) new_tabs.reset();
  }

  if (screens.alternate) {
    if (auto ok = screens.alternate->resize(to_cols, to_rows, false, resize_prompt_not_redrawn, flags.anchor_bottom,
                                            kitty::GridGeometry{to_cols, to_rows, width_px, height_px});
        !ok) {
      lib::log::write_with(lib::log::Level::err, "terminal", "alternate screen resize failed, replacing it err=",
                           error_name(ok.error()));
      if (screens.active_key != ScreenSet::Key::alternate) {
        screens.alternate.reset();
        ++screens.generation;
      } else {
        const charsets::State charset = screens.alternate->charset;
        // The new screen keeps the image limit and media of the one it replaces.
        const uint64_t image_limit = screens.alternate->image_storage.limit;
        const kitty::MediaSettings image_media = screens.alternate->image_storage.media;
        screens.active = screens.primary.get();
        screens.active_key = ScreenSet::Key::primary;
        screens.alternate.reset();
        ++screens.generation;
        if (auto made = make_alternate_screen(to_cols, to_rows, image_limit, image_media)) {
          screens.alternate = std::move(*made);
          screens.alternate->charset = charset;
          screens.active = screens.alternate.get();
          screens.active_key = ScreenSet::Key::alternate;
        } else {
          lib::log::write_with(lib::log::Level::err, "terminal",
                               "alternate screen replacement failed, falling back to primary err=",
                               error_name(made.error()));
        }
      }
    }
  }

  if (new_tabs) tab_stops = std::move(*new_tabs);
  if (to_cols != cols || to_rows != rows) screens.retired.reset();  // laid out for the old size
  flags.screen_changed = true;
  cols = to_cols;
  rows = to_rows;
  region = Region{0, static_cast<uint16_t>(rows - 1), 0, static_cast<uint16_t>(cols - 1)};
  return result;
}

}  // namespace terminal
