// What the person does in a terminal pane: keys and input-method text, "send:" bindings, pastes
// and drops, mouse reports, local selection with its autoscroll, the wheel and the scrollbar,
// `terminal.scroll`, and links under the pointer.
#include <algorithm>
#include <cmath>
#include <utility>

#include "src/core_bin/core_bin.h"
#include "src/mrc/core.h"
#include "src/terminal/input_keys.h"
#include "src/terminal/paste.h"
#include "src/terminal/terminal_view.h"
#include "src/terminal/utf16.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

namespace {

using zoda::Pixels;
using zoda::Point;

// Twenty ticks a second; with at most 5 rows a tick, a drag outside the pane scrolls up to 100
// rows a second.
constexpr zoda::Duration input_autoscroll_period = zoda::Duration::milliseconds(50);

// Library button codes: left 1, right 2, middle 3; navigation buttons are not identified.
dededoz_mouse_button input_button_code(zoda::MouseButton button) {
  switch (button) {
    case zoda::MouseButton::Left: return 1;
    case zoda::MouseButton::Right: return 2;
    case zoda::MouseButton::Middle: return 3;
    default: return 0;
  }
}

// Ctrl alone (Function not looked at): the link gesture on Linux.
bool input_link_modifiers(const zoda::Modifiers& m) { return m.control && !m.alt && !m.shift && !m.platform; }

// Cell (column, row) of a window position, each at most 65535.
std::pair<uint16_t, uint16_t> input_cell_at(const Grid& g, Point<Pixels> at) {
  // A cell side of zero or less is replaced by 1 so that the divisions below stay defined.
  float cw = g.cell.width > 0 ? g.cell.width : 1, ch = g.cell.height > 0 ? g.cell.height : 1;
  float x = std::max(at.x.value - g.origin.x.value, 0.0f) / cw;
  float y = std::max(at.y.value - g.origin.y.value, 0.0f) / ch;
  // The limit is applied before the cast, because converting a float beyond the range of uint16_t
  // is undefined. With the origin at x 10 and cells 9 wide, x 50 gives 40 / 9 = 4.4, so column 4.
  auto clamp = [](float v) { return uint16_t(std::min(std::floor(v), 65535.0f)); };
  return {clamp(x), clamp(y)};
}

}  // namespace

// The common way out for typed, pasted and committed text. It borrows the grid mutably itself, so
// callers end their own borrow first. Even empty input updates `last_input_at`, but it neither
// scrolls nor sends.
void TerminalView::send_typed(std::string_view bytes, zoda::App& app) {
  last_input_at = app.background_executor().now();
  auto g = grid->borrow_mut();
  if (bytes.empty()) return;
  if (!g->channel) {
    // Without a channel, input is queued only while an attach is under way; otherwise it is
    // dropped.
    if (attaching) pending_input.append(bytes);
    return;
  }
  // Typing brings the view back from the history to the live screen before the bytes leave.
  g->vt->scroll_to_bottom();
  send_input(*g->core, *g->channel, bytes);
}

void TerminalView::key_down(const zoda::KeyDownEvent& event, zoda::Window& window, Context& cx) {
  if (find_field_focused(window)) {
    if (event.keystroke.key == "escape") {
      close_search(window, cx);
      cx.app().stop_propagation();
    }
    // Other keys are left to propagate so that the find field can take them; none reaches the
    // program.
    return;
  }
  const std::string& key = event.keystroke.key;
  // Pressing a modifier by itself keeps the selection, so a shortcut such as Ctrl+Shift+C still
  // finds it. Any other key clears it, even one that yields no bytes.
  if (!key.starts_with("shift") && !key.starts_with("control") && !key.starts_with("alt"))
    grid->borrow_mut()->vt->clear_selection();
  std::optional<std::string> bytes;
  {
    // The inner scope ends this borrow before `send_typed` takes its own.
    auto g = grid->borrow_mut();
    bytes = key_bytes(*g->vt, event.keystroke);
  }
  // No value means the key is not the terminal's and goes on to other handlers. An empty string is
  // still the terminal's key: it sends nothing but stops propagation below.
  if (!bytes) return;
  send_typed(*bytes, cx.app());
  cx.app().stop_propagation();
}

// Returns whether the action was handled here. While the find field has focus, "send:" is reported
// as handled without sending, so the text typed into the field and the program's input do not mix.
bool TerminalView::shell_action(std::string_view name, zoda::Window& window, Context& cx) {
  if (find_field_focused(window)) {
    if (name.starts_with("send:")) return true;  // swallowed
    if (name == "terminal.copy" || name == "terminal.paste") return find_field_command(name, window, cx);
    return false;
  }
  if (!name.starts_with("send:")) return false;
  // Drops the 5 characters of "send:" and sends the rest unchanged: "send:abc" sends "abc".
  send_typed(name.substr(5), cx.app());
  return true;
}

std::optional<zoda::window::input_handler::SelectedRangeUtf16> TerminalView::selected_text_range(bool, zoda::Window&,
                                                                                                 Context&) {
  const auto& marked = grid->borrow()->marked_text;
  // The caret sits at the end of the composition, in UTF-16 units: "ab" gives the empty range 2 to
  // 2, and no composition gives 0 to 0.
  size_t end = marked ? utf16_length(*marked) : 0;
  return zoda::window::input_handler::SelectedRangeUtf16{{end, end}, false};
}

std::optional<TerminalView::Utf16Range> TerminalView::marked_text_range(zoda::Window&, Context&) {
  const auto& marked = grid->borrow()->marked_text;
  // An empty composition is reported as none.
  if (!marked || marked->empty()) return std::nullopt;
  return Utf16Range{0, utf16_length(*marked)};
}

std::optional<std::string> TerminalView::text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                                        zoda::Window&, Context&) {
  Utf16Slice slice = utf16_slice(grid->borrow()->marked_text.value_or(""), range.start, range.end);
  // The range reported back is the one the slice covers, not the one asked for.
  adjusted = Utf16Range{slice.start, slice.end};
  return std::move(slice.text);
}

void TerminalView::replace_text_in_range(std::optional<Utf16Range>, std::string_view text, zoda::Window& window,
                                         Context& cx) {
  // The composition is cleared before the committed text is sent, even when the find field has
  // focus and nothing goes to the program. The replacement range is ignored, since text already
  // sent can't be edited.
  grid->borrow_mut()->marked_text.reset();
  // Committed text goes to the program as it is: no key encoding, no paste brackets.
  if (!find_field_focused(window)) send_typed(text, cx.app());
  cx.notify();
}

void TerminalView::replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                                  std::optional<Utf16Range>, zoda::Window& window, Context& cx) {
  // A composition for the find field must not appear in the grid, so nothing is stored here.
  if (find_field_focused(window)) return;
  set_composition(grid->borrow_mut()->marked_text, text);
  cx.notify();
}

void TerminalView::unmark_text(zoda::Window&, Context& cx) {
  // Drops the composition without sending it.
  grid->borrow_mut()->marked_text.reset();
  cx.notify();
}

std::optional<zoda::Bounds<Pixels>> TerminalView::bounds_for_range(Utf16Range range, zoda::Bounds<Pixels>,
                                                                   zoda::Window&, Context&) {
  const ImeCell& cell = grid->borrow()->ime_cell;
  // Before the cursor cell has been painted there is no position to give.
  if (!cell.known) return std::nullopt;
  zoda::Bounds<Pixels> bounds;
  bounds.origin = cell.origin;
  // Counts one cell for each UTF-16 unit before the range: start 3 with cells 9 wide moves the
  // rectangle 27 to the right. The size stays that of one cell, whatever the range's length.
  bounds.origin.x = zoda::px(cell.origin.x.value + float(range.start) * cell.size.width.value);
  bounds.size = cell.size;
  return bounds;
}

std::optional<size_t> TerminalView::character_index_for_point(Point<Pixels>, zoda::Window&, Context&) {
  return std::nullopt;
}

void TerminalView::paste(Context& cx) { paste_item(cx.app().read_from_clipboard(), cx); }

void TerminalView::paste_primary(Context& cx) {
  std::optional<zoda::platform::ClipboardItem> primary = cx.app().read_from_primary();
  // Only non-empty text counts, so a primary selection holding an empty string or just files falls
  // back to the clipboard.
  const bool has_text = primary && std::ranges::any_of(primary->entries, [](const zoda::platform::ClipboardEntry& e) {
                          const auto* s = std::get_if<zoda::platform::ClipboardString>(&e);
                          return s && !s->text.empty();
                        });
  if (has_text)
    paste_item(std::move(primary), cx);
  else
    paste(cx);
}

void TerminalView::paste_item(std::optional<zoda::platform::ClipboardItem> item, Context& cx) {
  if (!item || item->entries.empty()) return;
  // Kinds are tried in order of preference: files, then text, then an image. The first entry with
  // paths ends the search, even when text entries stand beside it.
  for (const zoda::platform::ClipboardEntry& entry : item->entries)
    if (const auto* paths = std::get_if<zoda::platform::ExternalPaths>(&entry); paths && !paths->paths.empty()) {
      dropped(paths->paths, cx);
      return;
    }
  std::string text;
  bool has_text = false;
  for (const zoda::platform::ClipboardEntry& entry : item->entries)
    if (const auto* s = std::get_if<zoda::platform::ClipboardString>(&entry)) {
      // Text entries are joined in order with nothing between them. One text entry is enough to
      // rule out the image branch, even if it is empty.
      text += s->text;
      has_text = true;
    }
  if (has_text) {
    // The borrow ends with this statement, so `send_typed` can take its own on the next.
    std::string bytes = grid->borrow()->vt->paste_bytes(text);
    send_typed(bytes, cx.app());
    return;
  }
  for (const zoda::platform::ClipboardEntry& entry : item->entries)
    if (std::holds_alternative<zoda::image::Image>(entry)) {
      // `paste_image` reads the clipboard afresh instead of taking this entry. `paste_primary`
      // hands over only an item with text, so a primary selection does not come this far.
      paste_image(cx);
      return;
    }
}

void TerminalView::paste_image(Context& cx) {
  if (!is_remote(address)) {
    // The program runs here: it reads the image from the clipboard itself on Ctrl+V.
    auto ctrl_v = zoda::Keystroke::parse("ctrl-v");
    if (!ctrl_v) return;
    // Ctrl+V goes through the same encoding as a real key press, so it follows the input modes the
    // program has set.
    std::optional<std::string> bytes = key_bytes(*grid->borrow_mut()->vt, *ctrl_v);
    if (bytes) send_typed(*bytes, cx.app());
    return;
  }
  std::optional<zoda::platform::ClipboardItem> item = cx.app().read_from_clipboard();
  if (!item) return;
  // Only the first image is used: when it can't be converted or written, the paste ends without
  // trying later entries. The file is made on this machine first and then handed to the upload.
  for (const zoda::platform::ClipboardEntry& entry : item->entries) {
    const auto* image = std::get_if<zoda::image::Image>(&entry);
    if (!image) continue;
    std::optional<PasteImage> file = paste_image_file(*image);
    if (!file) return;
    auto path = write_paste_file(file->bytes, file->extension);
    if (!path) return;
    put_there({*path}, true, cx);
    return;
  }
}

// For a local pane the quoted paths are pasted as they are. For a remote one they would name files
// on the wrong machine, so the files are uploaded and the remote paths pasted instead.
void TerminalView::dropped(const std::vector<std::string>& paths, Context& cx) {
  if (is_remote(address)) {
    put_there(paths, false, cx);
    return;
  }
  std::string bytes = grid->borrow()->vt->paste_bytes(quote_paths(paths));
  send_typed(bytes, cx.app());
}

void TerminalView::put_there(std::vector<std::string> paths, bool image, Context& cx) {
  // Only absolute paths are handed to the tool.
  std::erase_if(paths, [](const std::string& p) { return !p.starts_with('/'); });
  if (paths.empty()) return;
  // The work outlives this call, so it holds copies of the address and program path and only a
  // weak handle to the view: a closed pane is not kept alive by an upload.
  cx.spawn([paths = std::move(paths), image, address = address, program = core_bin::path()](
               zoda::WeakEntity<TerminalView> self, zoda::AsyncApp acx) mutable -> zoda::Async<void> {
      // The upload runs on the background executor to keep the UI thread free; the paste then
      // happens back in the view through `update`.
      zoda::Task<std::vector<std::string>> job = acx.background_executor().spawn(
          [paths = std::move(paths), image, address, program]() mutable -> zoda::Async<std::vector<std::string>> {
            co_return upload_all(program, address, paths, image);
          });
      std::vector<std::string> remote = co_await job;
      // When no file arrived there, nothing is pasted.
      if (remote.empty()) co_return;
      (void)self.update(acx, [&](TerminalView& view, Context& vcx) {
        std::string bytes = view.grid->borrow()->vt->paste_bytes(quote_paths(remote));
        view.send_typed(bytes, vcx.app());
      });
    }).detach();
}

// Tracks the pressed buttons and reports the event to the program if it asked for mouse input.
// False means the event was not the program's and the caller may use it locally, for a selection
// or a paste.
bool TerminalView::mouse(dededoz_mouse_action action, std::optional<zoda::MouseButton> button,
                         zoda::Modifiers modifiers, Point<Pixels> at) {
  auto g = grid->borrow_mut();
  std::vector<uint8_t>& pressed = g->pressed_buttons;
  if (button) {
    // The list holds zoda's button values, not the library's codes; `finish_selection` erases Left
    // by the same cast. It is updated before the tracking test, so a press is remembered even when
    // the program does not hear of it.
    const auto code = static_cast<uint8_t>(*button);
    const bool known = std::find(pressed.begin(), pressed.end(), code) != pressed.end();
    if (action == DEDEDOZ_MOUSE_ACTION_PRESS) {
      if (!known) pressed.push_back(code);
    } else {
      // A release or drag of a button that was not pressed over this pane is not this pane's.
      if (!known) return false;
      // Erased before encoding, so that a release reports a button as held only if another one
      // still is.
      if (action == DEDEDOZ_MOUSE_ACTION_RELEASE) std::erase(pressed, code);
    }
  }
  // Shift keeps the mouse for local use, so text can be selected while a program tracks the mouse.
  if (!g->vt->mouse_tracking() || modifiers.shift) return false;
  const float scale = g->scale > 0 ? g->scale : 1;
  // Positions are sent in device pixels like the cell size below, and those left of or above the
  // grid become 0. With origin 10, scale 2 and cells 9 wide, x 46 gives 72, and 72 / 18 is column
  // 4.
  const float x = std::max(at.x.value - g->origin.x.value, 0.0f) * scale;
  const float y = std::max(at.y.value - g->origin.y.value, 0.0f) * scale;
  std::optional<dededoz_mouse_button> code;
  if (button) code = input_button_code(*button);
  std::string bytes = g->vt->encode_mouse(action, code, 0, g->cell.width * scale, g->cell.height * scale,
                                          !pressed.empty(), x, y);
  // Sent directly, not through `send_typed`: a report doesn't scroll the view or count as typed
  // input, and without a channel it is dropped, not queued.
  if (g->channel && !bytes.empty()) send_input(*g->core, *g->channel, bytes);
  return true;
}

void TerminalView::mouse_down(const zoda::MouseDownEvent& event, zoda::Window& window, Context& cx) {
  zoda::App& app = cx.app();
  switch (event.button) {
    case zoda::MouseButton::Left: {
      window.focus(focus);
      // A left press is offered in order to a link, the scrollbar, the program and at last the
      // selection. Ctrl with no link under the pointer goes on to the later ones.
      if (input_link_modifiers(event.modifiers)) {
        if (auto link = link_at(event.position)) {
          if (const auto* terminal = std::get_if<links::Terminal>(&link->first))
            cx.emit(TerminalEvent{TerminalEvent::Peek{terminal->address}});
          else
            links::open(link->first);
          app.stop_propagation();
          return;
        }
      }
      std::optional<Scrollbar> bar = grid->borrow()->scrollbar;
      const float y = event.position.y.value;
      if (bar && bar->track.contains(event.position)) {
        scrollbar_drag = true;
        const float thumb_top = bar->thumb.origin.y.value, thumb_h = bar->thumb.size.height.value;
        // Remembers where on the thumb it was taken, so it doesn't jump during the drag. With the
        // thumb at 100 and 40 high, a press at 110 gives 10; a press at 300 gives half the height,
        // 20, which centres the thumb on the pointer.
        scrollbar_grab = (y >= thumb_top && y < thumb_top + thumb_h) ? y - thumb_top : thumb_h / 2;
        // A press on the track beside the thumb moves the view there at once, and the drag goes on
        // from that place.
        if (!bar->thumb.contains(event.position)) {
          auto g = grid->borrow_mut();
          if (auto info = g->vt->scrollbar())
            g->vt->scroll_to_row(scrollbar_row_at(info->total, info->len, bar->track.size.height.value, g->cell.height,
                                                  y - bar->track.origin.y.value - scrollbar_grab));
        }
        cx.notify();
        app.stop_propagation();
        return;
      }
      // `mouse` has already noted Left as pressed, even when it returns false; `finish_selection`
      // takes it off again.
      if (!mouse(DEDEDOZ_MOUSE_ACTION_PRESS, event.button, event.modifiers, event.position))
        start_selection(event.position, app, cx);
      return;
    }
    case zoda::MouseButton::Right: {
      app.stop_propagation();
      bool tracking = grid->borrow()->vt->mouse_tracking();
      // The menu opens unless the setting, the program's tracking and the absence of Shift all
      // agree. On the menu path the press is not recorded, so `mouse` ignores its release later.
      if (right_click_to_program && tracking && !event.modifiers.shift) {
        (void)mouse(DEDEDOZ_MOUSE_ACTION_PRESS, event.button, event.modifiers, event.position);
        return;
      }
      cx.emit(TerminalEvent{TerminalEvent::Menu{event.position}});
      return;
    }
    case zoda::MouseButton::Middle:
      // The X11 way: the last selection when there is one, else the clipboard.
      if (!mouse(DEDEDOZ_MOUSE_ACTION_PRESS, event.button, event.modifiers, event.position)) paste_primary(cx);
      return;
    default:
      (void)mouse(DEDEDOZ_MOUSE_ACTION_PRESS, event.button, event.modifiers, event.position);
      return;
  }
}

void TerminalView::mouse_move(const zoda::MouseMoveEvent& event, zoda::Window&, Context& cx) {
  grid->borrow_mut()->pointer = event.position;
  // A frame is also asked for while a link is hovered, so that its underline goes away once Ctrl
  // is released or the pointer leaves it.
  if (input_link_modifiers(event.modifiers) || hover_link) cx.notify();
  bool none_pressed = grid->borrow()->pressed_buttons.empty();
  // Only motion without buttons is reported here; drags are reported by `window_mouse_move`, so a
  // move is not sent twice.
  if (!selecting && none_pressed && !event.pressed_button)
    (void)mouse(DEDEDOZ_MOUSE_ACTION_MOTION, std::nullopt, event.modifiers, event.position);
}

// Follows the pointer across the whole window. A scrollbar drag comes first, then a selection, and
// only then is a held button's motion reported to the program.
void TerminalView::window_mouse_move(const zoda::MouseMoveEvent& event, zoda::Window&, Context& cx) {
  zoda::App& app = cx.app();
  const bool left_held = event.pressed_button == zoda::MouseButton::Left;
  if (scrollbar_drag) {
    // Left is no longer held although no release was seen, so the drag ends without moving the
    // view again.
    if (!left_held) {
      scrollbar_drag = false;
      return;
    }
    {
      auto g = grid->borrow_mut();
      if (auto info = g->vt->scrollbar())
        g->vt->scroll_to_row(scrollbar_row_at(info->total, info->len, float(g->vt->rows) * g->cell.height,
                                              g->cell.height,
                                              event.position.y.value - g->origin.y.value - scrollbar_grab));
    }
    cx.notify();
    return;
  }
  if (selecting) {
    // Kept for `autoscroll_tick`, which goes on scrolling while the pointer rests outside the pane
    // and sends no moves.
    drag_point = event.position;
    if (left_held) {
      select(DEDEDOZ_SELECTION_GESTURE_DRAG, event.position, app, cx);
    } else {
      // The release happened outside the window: the selection ends here.
      selection_task.reset();
      finish_selection(event.position, app, cx);
    }
    return;
  }
  // Drags that began outside this pane are not reported.
  if (event.pressed_button && !grid->borrow()->pressed_buttons.empty())
    (void)mouse(DEDEDOZ_MOUSE_ACTION_MOTION, event.pressed_button, event.modifiers, event.position);
}

void TerminalView::window_mouse_up(const zoda::MouseUpEvent& event, zoda::Window&, Context& cx) {
  zoda::App& app = cx.app();
  if (scrollbar_drag) {
    if (event.button == zoda::MouseButton::Left) {
      scrollbar_drag = false;
      app.stop_propagation();
    }
    return;
  }
  // The release of a selection belongs to the selection even if Shift was let go meanwhile, so the
  // program does not get a release whose press it never saw.
  const bool ends_selection = selecting && event.button == zoda::MouseButton::Left;
  if (!ends_selection) {
    (void)mouse(DEDEDOZ_MOUSE_ACTION_RELEASE, event.button, event.modifiers, event.position);
    return;
  }
  // The autoscroll task is stopped first, so no tick follows the end of the selection.
  selection_task.reset();
  finish_selection(event.position, app, cx);
  app.stop_propagation();
}

void TerminalView::scroll(const zoda::ScrollWheelEvent& event, Context& cx) {
  cx.app().stop_propagation();
  ScrollSteps steps;
  {
    auto g = grid->borrow();
    if (!event.delta.precise()) {
      steps = line_steps(event.delta.x, event.delta.y);
    } else if (event.touch_phase == zoda::TouchPhase::Started) {
      // A new touch gesture starts with no leftover from the previous one.
      scroll_remainder = {};
      return;
    } else if (event.touch_phase == zoda::TouchPhase::Moved) {
      // Pixel deltas rarely make whole cells, so the remainder is carried from one event to the
      // next; otherwise slow scrolling would not move at all.
      ScrollRemainder remainder{scroll_remainder.x.value, scroll_remainder.y.value};
      steps = pixel_steps(event.delta.x, event.delta.y, g->cell.width, g->cell.height, g->vt->cols, g->vt->rows,
                          remainder);
      scroll_remainder = {zoda::px(remainder.x), zoda::px(remainder.y)};
    } else {
      return;
    }
  }
  if (steps.dx == 0 && steps.dy == 0) return;
  // Taken only now that the shared borrow above has ended.
  auto g = grid->borrow_mut();
  if (g->vt->mouse_tracking()) {
    const float scale = g->scale > 0 ? g->scale : 1;
    const float x = std::max(event.position.x.value - g->origin.x.value, 0.0f) * scale;
    const float y = std::max(event.position.y.value - g->origin.y.value, 0.0f) * scale;
    std::string bytes;
    auto wheel = [&](int64_t count, dededoz_mouse_button positive, dededoz_mouse_button negative) {
      // The count is capped at 1000 so that one huge delta can't build an endless string. A `dy`
      // of -3 sends three presses of button 5.
      for (int64_t i = 0; i < std::min<int64_t>(std::abs(count), 1000); ++i)
        bytes += g->vt->encode_mouse(DEDEDOZ_MOUSE_ACTION_PRESS, count > 0 ? positive : negative, 0,
                                     g->cell.width * scale, g->cell.height * scale, false, x, y);
    };
    wheel(steps.dy, 4, 5);
    wheel(steps.dx, 6, 7);
    if (g->channel && !bytes.empty()) send_input(*g->core, *g->channel, bytes);
  } else if (steps.dy == 0) {
    return;
  } else if (g->vt->alternate_screen()) {
    // The alternate screen keeps no history to scroll, so the wheel becomes arrow keys, which
    // pagers and editors understand.
    std::string bytes;
    const uint16_t arrow = steps.dy > 0 ? DEDEDOZ_KEY_ARROW_UP : DEDEDOZ_KEY_ARROW_DOWN;
    for (int64_t i = 0; i < std::min<int64_t>(std::abs(steps.dy), 1000); ++i)
      bytes += g->vt->encode_key(arrow, 0, 0, std::nullopt, 0);
    if (g->channel && !bytes.empty()) send_input(*g->core, *g->channel, bytes);
  } else {
    // The signs are opposite: positive `dy` means up, while a positive viewport step goes down
    // towards the newest rows.
    g->vt->scroll_viewport(-steps.dy);
  }
  cx.notify();
}

void TerminalView::scroll_history(const ScrollTarget& target, Context& cx) {
  {
    auto g = grid->borrow_mut();
    vt::Vt& v = *g->vt;
    // The last branch takes whatever is not lines, pages or top, so a new kind of target would
    // scroll to the bottom unless it gets a branch of its own.
    std::visit(
        [&](const auto& to) {
          using T = std::decay_t<decltype(to)>;
          if constexpr (std::is_same_v<T, ScrollTarget::Lines>)
            v.scroll_viewport(to.lines);
          else if constexpr (std::is_same_v<T, ScrollTarget::Pages>)
            v.scroll_viewport(page_rows(to.pages, v.rows));
          else if constexpr (std::is_same_v<T, ScrollTarget::Top>)
            v.scroll_to_top();
          else
            v.scroll_to_bottom();
        },
        target.to);
  }
  cx.notify();
}

void TerminalView::start_selection(Point<Pixels> at, zoda::App& app, Context& cx) {
  selecting = true;
  // Set before the first tick, so autoscroll has a position even if the pointer never moves.
  drag_point = at;
  select(DEDEDOZ_SELECTION_GESTURE_PRESS, at, app, cx);
  // The view keeps the task, and resetting `selection_task` stops the loop. The weak handle ends
  // it too once the view is gone, as `update` then gives no value.
  selection_task = cx.spawn([](zoda::WeakEntity<TerminalView> self, zoda::AsyncApp acx) -> zoda::Async<void> {
    for (;;) {
      zoda::Task<void> pause = acx.background_executor().timer(input_autoscroll_period);
      co_await pause;
      auto again = self.update(acx, [](TerminalView& view, Context& vcx) { return view.autoscroll_tick(vcx); });
      if (!again || !*again) co_return;
    }
  });
}

bool TerminalView::autoscroll_tick(Context& cx) {
  if (!selecting) return false;
  if (shown_frame != FRAME) {
    // Without a position the selection is dropped and nothing is copied. The task is not reset
    // here because this code runs inside it; returning false ends its loop.
    finish_selection(std::nullopt, cx.app(), cx);
    return false;
  }
  int64_t rows = 0;
  {
    auto g = grid->borrow_mut();
    const float ch = g->cell.height > 0 ? g->cell.height : 1;
    const float e = drag_point.y.value - g->origin.y.value;
    const float height = float(g->vt->rows) * ch;
    // The further outside the pointer is, the faster it scrolls, from 1 to 5 rows. With 24 rows 18
    // high (432 in all), 20 above the top gives ceil(1.1) = 2 rows up, and e = 470 gives ceil(39 /
    // 18) = 3 rows down.
    if (e < 0)
      rows = -std::clamp<int64_t>(int64_t(std::ceil(-e / ch)), 1, 5);
    else if (e >= height)
      rows = std::clamp<int64_t>(int64_t(std::ceil((e - height + 1) / ch)), 1, 5);
    if (rows != 0) g->vt->scroll_viewport(rows);
  }
  // The pointer stood still but other text is now under it, so the drag is repeated at the same
  // point to extend the selection.
  if (rows != 0) select(DEDEDOZ_SELECTION_GESTURE_DRAG, drag_point, cx.app(), cx);
  return true;
}

void TerminalView::select(dededoz_selection_gesture_kind action, Point<Pixels> at, zoda::App& app, Context& cx) {
  {
    auto g = grid->borrow_mut();
    // Positions above or left of the grid count as its first row or column.
    auto [col, row] = input_cell_at(*g, at);
    const float x = std::max(at.x.value - g->origin.x.value, 0.0f);
    const float y = std::max(at.y.value - g->origin.y.value, 0.0f);
    g->vt->select(action, col, row, x, y, g->cell.width, g->cell.height * float(g->vt->rows));
  }
  // Only a release copies. When it leaves no text selected, as after a plain click, both
  // clipboards keep what they had.
  if (action == DEDEDOZ_SELECTION_GESTURE_RELEASE)
    if (std::optional<std::string> text = grid->borrow()->vt->selection_text()) {
      // A finished selection goes to the clipboard and, as on X11, becomes the primary selection.
      app.write_to_clipboard(zoda::platform::ClipboardItem::new_string(*text));
      // The text may be moved only in this second write; the first still needs it whole.
      app.write_to_primary(zoda::platform::ClipboardItem::new_string(std::move(*text)));
    }
  cx.notify();
}

void TerminalView::finish_selection(std::optional<Point<Pixels>> at, zoda::App& app, Context& cx) {
  selecting = false;
  // This release does not go through `mouse`, so Left is taken off here. If it stayed,
  // `mouse_move` would take the button as held and stop reporting plain motion.
  std::erase(grid->borrow_mut()->pressed_buttons, static_cast<uint8_t>(zoda::MouseButton::Left));
  if (at) {
    select(DEDEDOZ_SELECTION_GESTURE_RELEASE, *at, app, cx);
    return;
  }
  grid->borrow_mut()->vt->clear_selection();
  cx.notify();
}

bool TerminalView::copy(zoda::App& app) {
  std::optional<std::string> text = grid->borrow()->vt->selection_text();
  // Without a selection the clipboard is left alone, and false tells the caller that nothing was
  // copied.
  if (!text) return false;
  app.write_to_clipboard(zoda::platform::ClipboardItem::new_string(std::move(*text)));
  return true;
}

std::optional<std::pair<links::LinkTarget, std::vector<LinkSpan>>> TerminalView::link_at(Point<Pixels> at) {
  auto g = grid->borrow_mut();
  auto [col, row] = input_cell_at(*g, at);
  std::optional<links::LinkTarget> target;
  vt::LinkPane pane{address, &folder, links::terminal_list()};
  // A hit may come with its target already filled in or with only its text, which is then resolved
  // against the pane's folder.
  std::optional<vt::LinkHit> hit = g->vt->link_at(col, row, pane, target);
  if (!hit) return std::nullopt;
  if (!target) {
    // A hyperlink the program wrote: only what resolves opens.
    target = links::resolve(hit->text, folder);
    if (!target) return std::nullopt;
  }
  std::vector<LinkSpan> spans;
  spans.reserve(hit->spans.size());
  for (const vt::LinkSpanCells& s : hit->spans) spans.push_back({s.row, s.first, s.last});
  return std::pair{std::move(*target), std::move(spans)};
}

void TerminalView::update_hover_link(zoda::Modifiers modifiers) {
  // Starts from no link, so when the pointer, the Ctrl key or the link is missing, the empty spans
  // stored at the end remove the old underline.
  hover_link.reset();
  // Copied out so that the borrow is over before `link_at` borrows the grid mutably.
  std::optional<Point<Pixels>> pointer = grid->borrow()->pointer;
  std::vector<LinkSpan> spans;
  if (pointer && input_link_modifiers(modifiers))
    if (auto link = link_at(*pointer)) {
      hover_link = std::move(link->first);
      spans = std::move(link->second);
    }
  grid->borrow_mut()->link_spans = std::move(spans);
}

zoda::Callback<void(const zoda::MouseDownEvent&, zoda::Window&, zoda::App&)> TerminalView::mouse_down_listener(
    Context& cx) {
  return cx.listener<zoda::MouseDownEvent>(
      [](TerminalView& view, const zoda::MouseDownEvent& event, zoda::Window& window, Context& vcx) {
        view.mouse_down(event, window, vcx);
      });
}

zoda::Callback<void(zoda::Bounds<Pixels>, zoda::Window&, zoda::App&)> TerminalView::input_hooks(Context& cx) {
  // The window's handlers hold only a weak handle, so they do not keep a closed pane alive;
  // `update` then does nothing.
  return [self = cx.weak_entity()](zoda::Bounds<Pixels> bounds, zoda::Window& window, zoda::App& app) {
    // Moves and releases anywhere in the window, before any element sees them: a selection or
    // scrollbar drag and a reported button follow the pointer out of the pane.
    window.on_mouse_event<zoda::MouseMoveEvent>(
        [self](const zoda::MouseMoveEvent& event, zoda::window::DispatchPhase phase, zoda::Window& w, zoda::App& a) {
          // A handler runs in more than one dispatch phase; without this test a single move would
          // be handled twice.
          if (phase != zoda::window::DispatchPhase::Capture) return;
          (void)self.update(a, [&](TerminalView& view, Context& vcx) { view.window_mouse_move(event, w, vcx); });
        });
    window.on_mouse_event<zoda::MouseUpEvent>(
        [self](const zoda::MouseUpEvent& event, zoda::window::DispatchPhase phase, zoda::Window& w, zoda::App& a) {
          if (phase != zoda::window::DispatchPhase::Capture) return;
          (void)self.update(a, [&](TerminalView& view, Context& vcx) { view.window_mouse_up(event, w, vcx); });
        });
    // Text input is registered with the bounds just given, and only while the view still exists.
    if (auto view = self.upgrade())
      window.handle_input(view->read(app).focus,
                          zoda::window::input_handler::ElementInputHandler<TerminalView>(bounds, *view), app);
  };
}

}  // namespace mirvo_app::terminal
