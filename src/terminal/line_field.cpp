/*
 * Keeps one line of UTF-8 text with a selection given by two byte offsets, anchor_ and caret_, and
 * draws it as a row of coloured pieces with a blinking caret. Keys arrive through key_down and
 * typed or composed text through the input-method methods, which speak UTF-16 and are converted to
 * bytes at the edge. Every change of text_ ends in replace_selection, which cleans the text, moves
 * the caret and reports through changed and emit. A composition stays apart in marked_ until it is
 * committed. render records focus in was_focused_, which the blink loop reads to decide whether to
 * go on.
 */
#include "src/terminal/line_field.h"

#include <algorithm>
#include <utility>

#include "src/settings/effective.h"
#include "src/terminal/utf16.h"
#include "zoda/elements/canvas.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

namespace {

constexpr zoda::Duration line_field_blink = zoda::Duration::milliseconds(500);

zoda::Hsla line_field_hsla(const settings::Hsla& c) { return zoda::Hsla{c.h, c.s, c.l, c.a}; }

// The start of the character before byte `at`, and the end of the one at it.
size_t line_field_previous(std::string_view text, size_t at) {
  // Offset 0 has nothing before it, and at - 1 would wrap around in size_t.
  if (at == 0) return 0;
  // Steps back over UTF-8 continuation bytes (binary 10xxxxxx) to the lead byte. For "aé", bytes
  // 61 C3 A9, at = 3 starts at byte 2, a continuation, and ends at 1.
  size_t i = at - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}
size_t line_field_next(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  // Skips the lead byte without checking it, then its continuation bytes: in "éa", at = 0 gives 2.
  // A step is one code point, so a letter and a separate combining mark take two steps.
  size_t i = at + 1;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// One line only: line ends and other control characters of pasted text become spaces.
std::string line_field_single_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' && out.ends_with(' ')) continue;
    // The cast matters where char is signed: bytes of 0x80 and up would be negative, compare below
    // 0x20 and turn every non-ASCII letter into spaces.
    out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
  }
  return out;
}

// A piece of the shown text with its own colours.
zoda::AnyElement line_field_piece(std::string text, zoda::Hsla color, std::optional<zoda::Hsla> background,
                                  bool underline) {
  // Pieces neither shrink nor wrap, so text too long for the field is cut off by the row's hidden
  // overflow instead of breaking into lines.
  auto piece = zoda::div().flex_none().whitespace_nowrap();
  piece.style().text.color = color;
  if (background) piece.style().background = zoda::style::Fill{zoda::Background::from(*background)};
  if (underline) piece.style().text.underline = zoda::style::UnderlineStyle{zoda::px(1), color, false};
  return zoda::element::into_any(std::move(piece).child(zoda::SharedString(std::move(text))));
}

// The find bar's field: the view entity behind the find bar's interface.
class LineFindField final : public FindField {
 public:
  explicit LineFindField(zoda::Entity<LineField> field, zoda::App& app) : field_(std::move(field)), app_(&app) {}
  std::string text() const override { return field_.read(*app_).text(); }
  void select_all() override {
    app_->update_entity(field_, [](LineField& f, LineField::Context& cx) { f.select_all(cx); });
  }
  const zoda::FocusHandle& focus_handle() const override { return field_.read(*app_).focus(); }
  void restart_blink() override {
    app_->update_entity(field_, [](LineField& f, LineField::Context& cx) { f.restart_blink(cx); });
  }
  void copy(zoda::App& app) override { field_.read(app).copy(app); }
  void paste(zoda::App& app) override {
    app.update_entity(field_, [](LineField& f, LineField::Context& cx) { f.paste(cx); });
  }
  // Hands over a copy of the entity handle, so field_ stays usable for later calls and later
  // renders.
  zoda::AnyElement element(zoda::Window&, zoda::App&) override { return zoda::element::into_any_element(zoda::Entity<LineField>(field_)); }

 private:
  zoda::Entity<LineField> field_;
  // The field lives in the one application of the UI thread, as does its owner.
  zoda::App* app_;
};

}  // namespace

// The callback sits behind a shared pointer so that a deferred event can hold its own reference to
// it.
LineField::LineField(zoda::FocusHandle focus, std::string placeholder, OnEvent on_event)
    : focus_(std::move(focus)),
      placeholder_(std::move(placeholder)),
      on_event_(std::make_shared<OnEvent>(std::move(on_event))) {}

void LineField::emit(FindFieldEvent event, Context& cx) {
  // Captures the shared callback and not `this`: the closure runs later, when the field may
  // already be gone.
  cx.app().defer([on_event = on_event_, event](zoda::App& app) { (*on_event)(event, app); });
}

void LineField::changed(Context& cx) {
  // A change makes the caret visible at once, even in the dark half of a blink; the running timer
  // is not restarted.
  caret_shown_ = true;
  cx.notify();
  emit(FindFieldEvent{FindFieldEvent::TextChanged{}}, cx);
}

void LineField::replace_selection(std::string_view text, Context& cx) {
  const std::string line = line_field_single_line(text);
  // Both offsets must lie within text_ and on character boundaries. The order of anchor and caret
  // does not matter: with "hello", anchor 4 and caret 1, inserting "XY" replaces bytes 1 to 4 and
  // gives "hXYo" with the caret at 3.
  const size_t start = selection_start();
  text_.replace(start, selection_end() - start, line);
  // Counts the cleaned line, which is what went into text_, and sets both offsets so that no
  // selection remains.
  anchor_ = caret_ = start + line.size();
  changed(cx);
}

void LineField::insert(std::string_view text, Context& cx) { replace_selection(text, cx); }

void LineField::erase_backward(Context& cx) {
  // Without a selection, the character before the caret is selected first, so one path does both
  // kinds of deletion. At the start of the text it returns with no change and no event.
  if (anchor_ == caret_) {
    if (caret_ == 0) return;
    anchor_ = line_field_previous(text_, caret_);
  }
  replace_selection({}, cx);
}

void LineField::erase_forward(Context& cx) {
  // Mirrors erase_backward: the anchor moves past the next character, and the replacement brings
  // both offsets back to the old caret.
  if (anchor_ == caret_) {
    if (caret_ >= text_.size()) return;
    anchor_ = line_field_next(text_, caret_);
  }
  replace_selection({}, cx);
}

void LineField::move_to(size_t to, bool extend, Context& cx) {
  // Clamps to the end of the text but does not look for a character boundary, so callers must pass
  // one. With anchor 2 and caret 2, moving to 5 with `extend` selects bytes 2 to 5; without it
  // both become 5.
  caret_ = std::min(to, text_.size());
  if (!extend) anchor_ = caret_;
  caret_shown_ = true;
  cx.notify();
}

void LineField::select_all(Context& cx) {
  // The caret goes to the end, so a following Shift+Left shortens the selection from the right.
  // The text is unchanged, so no event is sent.
  anchor_ = 0;
  caret_ = text_.size();
  cx.notify();
}

void LineField::copy(zoda::App& app) const {
  // An empty selection leaves the clipboard as it was.
  if (anchor_ == caret_) return;
  app.write_to_clipboard(
      zoda::platform::ClipboardItem::new_string(text_.substr(selection_start(), selection_end() - selection_start())));
}

void LineField::cut(Context& cx) {
  if (anchor_ == caret_) return;
  // Must come before the replacement, which removes the selected bytes and collapses the
  // selection.
  copy(cx.app());
  replace_selection({}, cx);
}

void LineField::paste(Context& cx) {
  std::optional<zoda::platform::ClipboardItem> item = cx.app().read_from_clipboard();
  if (!item) return;
  std::string text;
  // Joins the text entries in order and passes over entries of other kinds.
  for (const zoda::platform::ClipboardEntry& entry : item->entries)
    if (const auto* s = std::get_if<zoda::platform::ClipboardString>(&entry)) text += s->text;
  // Inserting an empty string would delete the selection, so a clipboard without text changes
  // nothing.
  if (!text.empty()) insert(text, cx);
}

void LineField::restart_blink(Context& cx) {
  caret_shown_ = true;
  cx.notify();
  // The lambda captures nothing: its parameters live in the coroutine's frame, while captures
  // would live in the closure object, which may go before the loop ends. The weak handle keeps the
  // loop from holding the field alive.
  blink_ = cx.spawn([](zoda::WeakEntity<LineField> self, zoda::AsyncApp acx) -> zoda::Async<void> {
    for (;;) {
      zoda::Task<void> pause = acx.background_executor().timer(line_field_blink);
      co_await pause;
      auto again = self.update(acx, [](LineField& field, Context& fcx) {
        // Blinks only while focused; focusing the field again starts it anew.
        if (!field.was_focused_) {
          // Left visible so that the caret does not start hidden when focus returns.
          field.caret_shown_ = true;
          return false;
        }
        field.caret_shown_ = !field.caret_shown_;
        fcx.notify();
        return true;
      });
      // Ends the loop when the update gave no result or the field has lost focus.
      if (!again || !*again) co_return;
    }
  });
}

void LineField::key_down(const zoda::KeyDownEvent& event, zoda::Window&, Context& cx) {
  const zoda::Keystroke& k = event.keystroke;
  const zoda::Modifiers& m = k.modifiers;
  // Shift is left out on purpose: it extends the selection for the movement keys, and
  // Shift+Backspace still deletes.
  const bool plain = !m.control && !m.alt && !m.platform;
  const bool shift = m.shift;
  // Stays true for a recognised key even if it changes nothing, such as Backspace at the start, so
  // that key does not reach outer listeners. With bytes 1 to 4 selected, a plain Left collapses to
  // 1 and a plain Right to 4 instead of moving one character further.
  bool handled = true;
  if (plain && k.key == "backspace")
    erase_backward(cx);
  else if (plain && k.key == "delete")
    erase_forward(cx);
  else if (plain && k.key == "left")
    move_to(anchor_ != caret_ && !shift ? selection_start() : line_field_previous(text_, caret_), shift, cx);
  else if (plain && k.key == "right")
    move_to(anchor_ != caret_ && !shift ? selection_end() : line_field_next(text_, caret_), shift, cx);
  else if (plain && k.key == "home")
    move_to(0, shift, cx);
  else if (plain && k.key == "end")
    move_to(text_.size(), shift, cx);
  else if (!m.control && !m.alt && !m.platform && k.key == "enter")
    emit(FindFieldEvent{FindFieldEvent::Submit{shift}}, cx);
  else if (m.control && !m.alt && !m.platform && !shift && k.key == "a")
    select_all(cx);
  else if (m.control && !m.alt && !m.platform && !shift && k.key == "c")
    copy(cx.app());
  else if (m.control && !m.alt && !m.platform && !shift && k.key == "x")
    cut(cx);
  else if (m.control && !m.alt && !m.platform && !shift && k.key == "v")
    paste(cx);
  else
    handled = false;
  // Printable keys arrive as text through the input handler; Escape belongs to the find bar.
  if (handled) cx.app().stop_propagation();
}

std::optional<zoda::window::input_handler::SelectedRangeUtf16> LineField::selected_text_range(bool, zoda::Window&,
                                                                                              Context&) {
  // Counts the UTF-16 units before each byte offset. In "éab", bytes 2 to 4 become units 1 to 3,
  // since é takes two bytes but one unit. The flag beside the range is true when the caret is at
  // its front.
  const size_t start = utf16_length(std::string_view(text_).substr(0, selection_start()));
  const size_t end = utf16_length(std::string_view(text_).substr(0, selection_end()));
  return zoda::window::input_handler::SelectedRangeUtf16{{start, end}, caret_ < anchor_};
}

std::optional<LineField::Utf16Range> LineField::marked_text_range(zoda::Window&, Context&) {
  // An empty composition counts as none.
  if (!marked_ || marked_->empty()) return std::nullopt;
  const size_t start = utf16_length(std::string_view(text_).substr(0, selection_start()));
  // The composition is not in text_, so its range is built from its own length: with "ab", the
  // caret at 2 and "ni" marked, the result is 2 to 4.
  return Utf16Range{start, start + utf16_length(*marked_)};
}

std::optional<std::string> LineField::text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                                     zoda::Window&, Context&) {
  Utf16Slice slice = utf16_slice(text_, range.start, range.end);
  // Reports the range the slice really covers, which may differ from the one asked for.
  adjusted = Utf16Range{slice.start, slice.end};
  // A member of a local object is not moved on return by itself, so the move avoids a copy.
  return std::move(slice.text);
}

void LineField::replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, zoda::Window&,
                                      Context& cx) {
  // Cleared first, so that the composition is not drawn beside the text that replaces it.
  marked_.reset();
  if (range) {
    // A given range becomes the selection, and insert then replaces it; without one, the current
    // selection is replaced. In "éab", units 1 to 2 are bytes 2 to 3, so "x" gives "éxb".
    anchor_ = utf16_to_byte(text_, range->start);
    // The max turns a range whose end precedes its start into an empty one at the start.
    caret_ = utf16_to_byte(text_, std::max(range->start, range->end));
  }
  insert(text, cx);
}

void LineField::replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                               std::optional<Utf16Range>, zoda::Window&, Context& cx) {
  // The composition shows at the caret until the input method commits it.
  set_composition(marked_, text);
  // text_ and the selection stay as they are, so a redraw is enough and the owner gets no text
  // event.
  cx.notify();
}

void LineField::unmark_text(zoda::Window&, Context& cx) {
  marked_.reset();
  cx.notify();
}

std::optional<zoda::Bounds<zoda::Pixels>> LineField::bounds_for_range(Utf16Range, zoda::Bounds<zoda::Pixels> element,
                                                                      zoda::Window&, Context&) {
  // The candidate window goes below the field.
  return element;
}

std::optional<size_t> LineField::character_index_for_point(zoda::Point<zoda::Pixels>, zoda::Window&, Context&) {
  return std::nullopt;
}

zoda::AnyElement LineField::render(zoda::Window& window, Context& cx) {
  const bool focused = window.focused_id() == focus_.id();
  // The blink loop has no window to ask, so it relies on this value from the latest render.
  was_focused_ = focused;
  // Read on each render, so the next redraw uses whatever colours are set by then.
  const settings::FindFieldColors colors = settings::find_field_colors();
  const zoda::Hsla text_color = line_field_hsla(colors.text);

  auto row = zoda::div()
                 .id(zoda::SharedString("line-field"))
                 .flex()
                 .flex_row()
                 .items_center()
                 .size_full()
                 .overflow_hidden()
                 .text_sm();
  auto caret = zoda::div().flex_none().h_4();
  // The caret keeps its one-pixel width when hidden and loses just its background, so the text
  // after it does not shift with each blink.
  caret.style().size.width = zoda::Length(zoda::px(1));
  if (focused && caret_shown_)
    caret.style().background = zoda::style::Fill{zoda::Background::from(line_field_hsla(colors.cursor))};

  auto tree = std::move(row)
                  .track_focus(focus_)
                  .key_context("FindField")
                  .on_key_down(cx.listener<zoda::KeyDownEvent>(
                      [](LineField& field, const zoda::KeyDownEvent& event, zoda::Window& w, Context& fcx) {
                        field.key_down(event, w, fcx);
                      }))
                  .on_mouse_down(zoda::MouseButton::Left,
                                 cx.listener<zoda::MouseDownEvent>(
                                     [](LineField& field, const zoda::MouseDownEvent&, zoda::Window& w, Context& fcx) {
                                       // A click takes focus but does not move the caret. The
                                       // render that follows sets was_focused_, which the new
                                       // blink loop first checks after its 500 ms pause.
                                       w.focus(field.focus_);
                                       field.restart_blink(fcx);
                                       field.emit(FindFieldEvent{FindFieldEvent::Focused{}}, fcx);
                                       fcx.app().stop_propagation();
                                     }));
  // The input handler goes to the window while the field paints.
  std::move(tree).child(zoda::canvas([](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {},
                                     [field = cx.entity(), focus = focus_](zoda::Bounds<zoda::Pixels> bounds,
                                                                           zoda::Window& w, zoda::App& app) {
                                       // Registered on each paint, with the bounds of that paint.
                                       // The canvas is absolute and full size, so it spans the
                                       // field without taking room in the row.
                                       w.handle_input(focus,
                                                      zoda::window::input_handler::ElementInputHandler<LineField>(
                                                          bounds, field),
                                                      app);
                                     })
                            .absolute()
                            .size_full());

  // A composition in an empty field takes the normal path below, so the placeholder gives way to
  // it.
  if (text_.empty() && !marked_) {
    std::move(tree).child(std::move(caret));
    std::move(tree).child(line_field_piece(placeholder_, line_field_hsla(colors.placeholder), std::nullopt, false));
    return zoda::element::into_any(std::move(tree));
  }
  const size_t start = selection_start(), end = selection_end();
  auto piece = [&](size_t from, size_t to, std::optional<zoda::Hsla> background) {
    // Empty pieces are skipped, so without a selection no highlighted box appears.
    if (to > from) std::move(tree).child(line_field_piece(text_.substr(from, to - from), text_color, background, false));
  };
  // Also true without a selection, when both ends equal the caret. The two branches below exclude
  // each other, so the caret element is moved into the tree once. For "hello" with anchor 1 and
  // caret 4 the row is "h", highlighted "ell", caret, "o".
  const bool caret_first = caret_ == start;
  piece(0, start, std::nullopt);
  if (caret_first) {
    if (marked_) std::move(tree).child(line_field_piece(*marked_, text_color, std::nullopt, true));
    std::move(tree).child(std::move(caret));
  }
  piece(start, end, line_field_hsla(colors.selection));
  if (!caret_first) {
    if (marked_) std::move(tree).child(line_field_piece(*marked_, text_color, std::nullopt, true));
    std::move(tree).child(std::move(caret));
  }
  piece(end, text_.size(), std::nullopt);
  return zoda::element::into_any(std::move(tree));
}

std::unique_ptr<FindField> make_line_find_field(zoda::Window&, zoda::App& app,
                                                zoda::Callback<void(const FindFieldEvent&, zoda::App&)> on_event) {
  zoda::FocusHandle focus = app.focus_handle();
  // The builder captures by reference and moves on_event out, so it can serve for one construction
  // within this call.
  zoda::Entity<LineField> field = app.new_entity<LineField>([&](LineField::Context&) {
    return LineField(focus, "Find in terminal", std::move(on_event));
  });
  return std::make_unique<LineFindField>(std::move(field), app);
}

}  // namespace mirvo_app::terminal
