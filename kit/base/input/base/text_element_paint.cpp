// The text element's paint: what prepaint laid out, in a fixed order of layers (later layers
// cover earlier ones), then the frame's layout handed back to the state.
#include <algorithm>
#include <utility>

#include "kit/base/global_state.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/base/text_element.h"
#include "zoda/app/app.h"
#include "zoda/style/style.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

namespace {

using zoda::Hsla;
using zoda::Point;

// The fill sets bounds and background and leaves the quad's other parameters at their defaults.
// The gutter, caret, active line and completion plates are painted through it.
void paint_fill(zoda::Window& window, FieldBounds bounds, Hsla color) {
  zoda::QuadParams quad;
  quad.bounds = bounds;
  quad.background = zoda::Background::from(color);
  window.paint_quad(quad);
}

// The colour comes in by value, so the style's own colour stays as it was. An alpha of 0.8 with k
// 0.5 gives 0.4; hue, saturation and lightness do not change.
Hsla alpha_times(Hsla c, float k) {
  c.a *= k;
  return c;
}

// The y of each visible line's top, with the inline completion's rows after the caret's line.
std::vector<float> line_tops(const PrepaintState& p, size_t count) {
  // The result holds count entries, indexed like visible_lines. While completion lines exist,
  // visible_lines must hold at least count entries, since the loop then reads it for every i.
  const LastLayout& layout = p.last_layout;
  const float h = layout.line_height.value;
  std::vector<float> tops;
  tops.reserve(count);
  float y = p.bounds.origin.y.value + layout.visible_top.value;
  for (size_t i = 0; i < count; ++i) {
    tops.push_back(y);
    // The count can run past the laid-out lines when there are more line numbers than shaped
    // lines; such a line, like one without rows, takes one row. With h 20 and row counts 3 and 1
    // the tops are y, y + 60 and y + 80.
    const size_t rows = i < layout.laid_out_count() ? std::max<size_t>((*layout.lines)[i].rows.size(), 1) : 1;
    y += h * float(rows);
    // The completion's height is added after the caret line's top is stored, so that line stays
    // put and the ones below move down. A one-row caret line at 100, with h 20 and a completion 40
    // high, puts the next top at 160.
    if (!p.completion_lines.empty() && p.cursor_line == layout.visible_lines[i]) y += p.completion_height.value;
  }
  return tops;
}

}  // namespace

template <class M>
void TextElement<M>::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, FieldBounds box,
                           zoda::element::NoState&, PrepaintState& p, zoda::Window& window, zoda::App& app) {
  // 1. What paint reads of the state.
  const State& read = state_.read(app);
  // These are copies, not references into the state: style, pad and the flags are still used after
  // chips are painted and after step 14 has updated the state.
  const InputEditorStyle style = read.editor_style;
  const TextPadding pad = read.text_padding;
  const bool disabled = read.disabled;
  const zoda::FocusHandle focus = read.focus_handle;
  const Selection primary = read.selections.active();
  const bool blink_shown = read.blink_cursor.read(app).caret_shown();
  const bool focused = window.focused_id() == focus.id();
  const bool window_active = window.is_window_active();
  // All four must hold. The completion in step 16 tests focus alone, so it does not vanish each
  // time the caret blinks off.
  const bool caret_shown = focused && !disabled && blink_shown && window_active;

  // A reference into p.last_layout, which step 14 moves away. Whatever later layers need (h,
  // align, tops, caret_line) is therefore taken out as a value beforehand, and no line after step
  // 14 may read through layout.
  const LastLayout& layout = p.last_layout;
  const float h = layout.line_height.value;
  const float text_x = p.bounds.origin.x.value + layout.gutter_width.value;
  const TextAlign align = layout.alignment;
  const std::optional<Pixels> align_width = layout.bounds_width;
  const size_t text_lines = layout.laid_out_count();
  // The loops over line numbers use one index for visible_lines and line_numbers alike, so the
  // count stops at the shorter of the two.
  const size_t number_lines =
      p.line_numbers ? std::min(layout.visible_lines.size(), p.line_numbers->size()) : size_t(0);
  // Text and gutter share these tops, so the list has to cover whichever of them has more lines.
  const std::vector<float> tops = line_tops(p, std::max(text_lines, number_lines));
  const std::optional<Hsla> active_line =
      style.active_line_background ? std::optional<Hsla>(alpha_times(*style.active_line_background, disabled ? 0.5f : 1.0f))
                                   : std::nullopt;
  // Uses the same one-row minimum as line_tops, so a band's height agrees with the distance to the
  // next line's top.
  const auto rows_of = [&](size_t i) {
    return i < text_lines ? std::max<size_t>((*layout.lines)[i].rows.size(), 1) : size_t(1);
  };

  // The caret's line among the painted ones (the layout goes to the state before the last layers).
  std::optional<size_t> caret_line;
  for (size_t i = 0; i < text_lines && p.cursor_line; ++i)
    if (layout.visible_lines[i] == *p.cursor_line) caret_line = i;

  // 2. The field's text input, registered at every paint.
  window.handle_input(focus, zoda::ElementInputHandler<State>(p.bounds, state_), app);

  // 3. The active line's band over the text.
  if (p.line_numbers && active_line && p.cursor_line) {
    for (size_t i = 0; i < number_lines; ++i) {
      if (layout.visible_lines[i] != *p.cursor_line) continue;
      // The band starts at the element's left edge and takes in all the wrapped rows of the line.
      // The gutter's fill in step 12 covers its left part, which is why the gutter paints the band
      // again.
      paint_fill(window, {{box.origin.x, Pixels(tops[i])}, {p.bounds.size.width, Pixels(h * float(rows_of(i)))}},
                 *active_line);
    }
  }

  // 4. Run backgrounds.
  for (size_t i = 0; i < text_lines; ++i) {
    const LineLayout& line = (*layout.lines)[i];
    if (!line.has_background) continue;
    // Backgrounds get a loop of their own before the guides, selections and glyphs, so those later
    // layers stay visible over them.
    for (size_t r = 0; r < line.rows.size(); ++r) {
      // Rows after the first are shifted by the line's wrap indent. With text_x 50, an indent of
      // 16, a top of 100 and h 20, row 0 lies at (50, 100) and row 2 at (66, 140).
      const Point<Pixels> at{Pixels(text_x + (r >= 1 ? line.wrap_indent.value : 0.0f)), Pixels(tops[i] + h * float(r))};
      (void)line.rows[r].paint_pass(at, Pixels(h), align, align_width, true, window, app);
    }
  }

  // 5. Indent guides.
  if (p.indent_guides) window.paint_path(std::move(*p.indent_guides), alpha_times(style.indent_guide_color, 0.85f));

  // 6. Decorations.
  for (ColoredPath& d : p.decoration_background_paths) window.paint_path(std::move(d.path), d.color);
  // Frames come in a second loop, after all the backgrounds, so one decoration's background cannot
  // hide another's frame.
  for (ColoredPath& d : p.decoration_frame_paths) window.paint_path(std::move(d.path), d.color);

  // 7. Search matches, selections and the hover range, only in the active window.
  if (window_active) {
    // The muted colour keeps the selection colour's hue, lightness and alpha and drops its
    // saturation to 0.1. It serves the matches and the hover range.
    Hsla match = style.selection_color;
    match.s = 0.1f;
    for (MatchPath& m : p.match_paths) {
      if (m.is_current) {
        // The current match is painted twice, muted first and then in the selection colour on top.
        // The path is copied beforehand because the first call moves it away.
        zoda::Path<Pixels> again = m.path;
        window.paint_path(std::move(m.path), match);
        window.paint_path(std::move(again), style.selection_color);
      } else {
        window.paint_path(std::move(m.path), match);
      }
    }
    for (zoda::Path<Pixels>& path : p.selection_paths) window.paint_path(std::move(path), style.selection_color);
    if (p.hover_range_path) window.paint_path(std::move(*p.hover_range_path), match);
  }

  // 8. Document colour swatches.
  for (ColoredPath& d : p.document_color_paths)
    window.paint_path(std::move(d.path), alpha_times(d.color, disabled ? 0.5f : 1.0f));

  // 9. Text, and the inline completion's further lines after the caret's line.
  const Hsla plate = alpha_times(style.gutter_background, disabled ? 0.5f : 1.0f);
  for (size_t i = 0; i < text_lines; ++i) {
    (*layout.lines)[i].paint({Pixels(text_x), Pixels(tops[i])}, Pixels(h), align, align_width, window, app);
    if (p.completion_lines.empty() || p.cursor_line != layout.visible_lines[i]) continue;
    // The further lines begin under the last wrapped row of the caret's line, in the space
    // line_tops left open. With a top of 100, h 20 and 2 rows they lie at 140, 160 and so on.
    const float bottom = tops[i] + h * float(rows_of(i));
    for (size_t k = 0; k < p.completion_lines.size(); ++k) {
      const float y = bottom + h * float(k);
      // The gutter's width is taken off because text_x already lies past the gutter: bounds 500
      // wide with a gutter of 40 leave a plate of 460, ending at the right edge of the bounds.
      paint_fill(window, {{Pixels(text_x), Pixels(y)}, {Pixels(p.bounds.size.width.value - layout.gutter_width.value), Pixels(h)}},
                 plate);
      (void)p.completion_lines[k].paint({Pixels(text_x), Pixels(y)}, Pixels(h), align, align_width, window, app);
    }
  }

  // 10. Inline token chips.
  for (zoda::AnyElement& chip : p.token_elements) chip.paint(window, app);

  // 11. Carets.
  if (caret_shown) {
    for (const CursorShape& c : p.cursors) {
      FieldBounds at = c.bounds;
      // The vertical scroll is added to the caret here, on a copy: a caret at 50 with an offset of
      // -30 is painted at 20. The shapes in p.cursors keep their values for step 16.
      at.origin.y = Pixels(at.origin.y.value + p.scroll_offset.y.value);
      paint_fill(window, at, style.cursor_color);
    }
  }

  // 12. The gutter, over the text scrolled beneath it.
  if (p.line_numbers) {
    // An override colour is used exactly as given, also in a disabled field; only the ordinary
    // gutter colour is dimmed.
    const Hsla fill = style.gutter_background_override
                          ? *style.gutter_background_override
                          : alpha_times(style.gutter_background, disabled ? 0.5f : 1.0f);
    // The fill reaches out into the left, top and bottom padding, so text scrolled there is
    // covered too. A box 200 high with paddings of 4 and 4 and a completion of 40 gives a fill 248
    // high.
    paint_fill(window,
               {{Pixels(box.origin.x.value - pad.left), Pixels(box.origin.y.value - pad.top)},
                {Pixels(pad.left + layout.gutter_width.value),
                 Pixels(box.size.height.value + pad.top + pad.bottom + p.completion_height.value)}},
               fill);
    for (size_t i = 0; i < number_lines; ++i) {
      if (active_line && p.cursor_line == layout.visible_lines[i]) {
        paint_fill(window,
                   {{Pixels(box.origin.x.value - pad.left), Pixels(tops[i])},
                    {Pixels(pad.left + layout.gutter_width.value), Pixels(h * float(rows_of(i)))}},
                   *active_line);
      }
      const LineNumberRows& numbers = (*p.line_numbers)[i];
      for (size_t r = 0; r < numbers.size(); ++r) {
        if (!numbers[r].layout) continue;  // a continuation row shows no number
        (void)numbers[r].paint({box.origin.x, Pixels(tops[i] + h * float(r))}, Pixels(h), TextAlign::Left,
                               std::nullopt, window, app);
      }
    }
  }

  // 13. Fold chevrons: all while the pointer is over the gutter, else the folded ones and the
  // caret line's.
  if (!p.fold_icons.empty()) {
    // The hover at paint time decides which icons are drawn, and the listener keeps it for
    // comparison.
    const bool hovered = p.gutter_hitbox.is_hovered(window);
    window.on_mouse_event<zoda::MouseMoveEvent>(
        [hitbox = p.gutter_hitbox, hovered, weak = state_.downgrade()](const zoda::MouseMoveEvent&,
                                                                       zoda::DispatchPhase phase, zoda::Window& w,
                                                                       zoda::App& a) {
          // The state is notified only when the pointer's being over the gutter differs from what
          // was painted, not on each move. The weak handle keeps this listener from holding the
          // state alive.
          if (phase != zoda::DispatchPhase::Bubble || hitbox.is_hovered(w) == hovered) return;
          (void)weak.update(a, [](State&, typename State::Context& cx) { cx.notify(); });
        });
    for (FoldIconLayout& icon : p.fold_icons) {
      if (hovered || icon.folded || p.cursor_line == icon.line) icon.icon.paint(window, app);
    }
  }

  // 14. The frame's layout goes back to the state.
  state_.update(app, [&](State& s, typename State::Context& cx) {
    // The layout is moved, not copied. The selection passed along is the one read at the start of
    // paint, even if the state has changed since.
    s.commit_layout(LayoutCommit{p.bounds, box, std::move(p.last_layout), p.content_size, p.scroll_offset, primary}, cx);
  });

  // 16. The inline completion's first line, right of the caret, over the text beneath it.
  if (focused && p.completion_first_line && p.completion_first_line->layout && !p.cursors.empty() && p.cursor_line) {
    // Only the primary caret gets the completion, and only if its line was among the painted ones;
    // other carets show nothing.
    const auto primary_caret = std::find_if(p.cursors.begin(), p.cursors.end(), [](const CursorShape& c) { return c.primary; });
    if (primary_caret != p.cursors.end() && caret_line) {
      const float x = primary_caret->bounds.origin.x.value + primary_caret->bounds.size.width.value;
      const float y = tops[*caret_line];
      const ShapedLine& first = *p.completion_first_line;
      // The plate starts at the caret's right edge and is 4 wider than the text: a caret at 120
      // that is 2 wide, with text 60 wide, gives a plate from 122 to 186.
      paint_fill(window, {{Pixels(x), Pixels(y)}, {Pixels(first.layout->width.value + 4.0f), Pixels(h)}}, plate);
      (void)first.paint({Pixels(x), Pixels(y)}, Pixels(h), align, std::nullopt, window, app);
    }
  }

  // The definition link under the pointer shows the pointing hand.
  if (p.definition_hitbox) window.set_cursor_style(zoda::style::CursorStyle::Pointer, *p.definition_hitbox);

  // 17. Pointer listeners for the whole window.
  paint_mouse_listeners(p.field_hitbox, window);
}

template <class M>
void TextElement<M>::paint_mouse_listeners(const zoda::Hitbox& field_hitbox, zoda::Window& window) {
  using Cx = typename State::Context;
  global_state::note_touches(window);

  // A long press taken when it begins over the field stays with it until it ends.
  window.on_mouse_event<zoda::LongPressEvent>([hitbox = field_hitbox, state = state_](
                                                   const zoda::LongPressEvent& event, zoda::DispatchPhase phase,
                                                   zoda::Window& w, zoda::App& app) {
    if (phase != zoda::DispatchPhase::Bubble) return;
    const zoda::EntityId self = state.entity_id();
    const auto run = [&] { return state.update(app, [&](State& s, Cx& cx) { return s.on_long_press(event, w, cx); }); };
    if (event.phase == zoda::TouchPhase::Started) {
      // The order matters: the state is asked last, so it does not see a press that was already
      // claimed or that began elsewhere. Each of these returns leaves the event free for other
      // listeners.
      if (w.default_prevented() || !hitbox.is_hovered(w) || !run()) return;
      w.set_long_press_owner(self);
    } else {
      // Later phases look at the owner, not at the pointer's place, so a press may leave the field
      // and still reach its end here.
      if (w.long_press_owner() != self) return;
      (void)run();
    }
    w.prevent_default();
    app.stop_propagation();
  });

  window.on_mouse_event<zoda::MouseMoveEvent>(
      [state = state_](const zoda::MouseMoveEvent& event, zoda::DispatchPhase phase, zoda::Window& w, zoda::App& app) {
        // There is no hitbox test, so dragging goes on when the pointer leaves the field. Moves
        // without the left button held are ignored.
        if (phase != zoda::DispatchPhase::Bubble || event.pressed_button != zoda::MouseButton::Left) return;
        state.update(app, [&](State& s, Cx& cx) { s.on_drag_move(event.position, w, cx); });
      });

  window.on_mouse_event<zoda::MouseUpEvent>(
      [state = state_](const zoda::MouseUpEvent&, zoda::DispatchPhase phase, zoda::Window&, zoda::App& app) {
        // A release of any button, anywhere in the window, ends the drag; one limited to the field
        // would miss a release outside it.
        if (phase != zoda::DispatchPhase::Bubble) return;
        state.update(app, [](State& s, Cx& cx) { s.on_drag_end(cx); });
      });
}

// The template bodies live in this .cpp file, so other files can link only to the modes
// instantiated here. A new mode needs its own line below; paint_mouse_listeners is instantiated
// along with paint, which calls it.
#define DEDO_RIVE_TEXT_ELEMENT_PAINT(M)                                                                    \
  template void TextElement<M>::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, \
                                      FieldBounds, zoda::element::NoState&, PrepaintState&, zoda::Window&,      \
                                      zoda::App&);
DEDO_RIVE_TEXT_ELEMENT_PAINT(InputMode)
DEDO_RIVE_TEXT_ELEMENT_PAINT(TextareaMode)
DEDO_RIVE_TEXT_ELEMENT_PAINT(EditorMode)
#undef DEDO_RIVE_TEXT_ELEMENT_PAINT

}  // namespace dedo_rive::input
