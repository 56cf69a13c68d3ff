/*
 * Builds the elements of framed panes and divider strips, and runs the drag that a strip's grip
 * starts. The drawing half turns layout values, which are in px before zoom, into zoomed styles. A
 * press on a grip records the divider in the window's `divider_drag`. Pointer moves then carry
 * that drag on, and a release, or a move without the button held, ends it with a save and a
 * publish. A pending window move shares the same pointer functions.
 */
#include "src/window/frames.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

#include "src/settings/effective.h"
#include "src/window/internal.h"
#include "src/window/look.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"

namespace mirvo_app::window {

namespace {

// The element builders change the element in place; a builder's result is never assigned back to
// the element it came from, which would move the element into itself.
using zoda::px;

// The thinnest grip a divider gets, so that a divider without a line or a gap can still be
// grabbed: it overhangs both neighbours.
constexpr float least_grip = 6;
// The width of the window-button area that a divider's top is cut beside.
constexpr float window_buttons_width = 64;

void set_border(zoda::StyleRefinement& s, const layout::Line& line, float zoom) {
  const zoda::AbsoluteLength width = px(line.width * zoom);
  s.border_widths = {width, width, width, width};
  s.border_color = color_of(line.color);
}

void fill_parent(zoda::StyleRefinement& s) {
  s.size.width = zoda::Length(zoda::relative(1));
  s.size.height = zoda::Length(zoda::relative(1));
}

// How far from the top a divider of a row leaves out its line, so that it stops below the
// window-drag headers beside the window buttons; 0 when it runs the full height.
float divider_cut(const layout::Node& row, size_t index, float zoom) {
  // Only a row that has a divider and window buttons but no title bar can need a cut.
  if (!row.divider || row.titlebar != layout::Titlebar::None || !row.traffic_lights) return 0;
  std::vector<const layout::Node*> shown;
  for (const layout::Node& child : row.children())
    if (!child.hidden) shown.push_back(&child);
  // The last shown child has no divider after it. A result above 0 therefore also promises the
  // caller that `index` is valid among the shown children.
  if (index + 1 >= shown.size()) return 0;
  const float gap = row.gap.value_or(0);
  float position = row.padding ? row.padding->horizontal : 0;
  // Adds the strips before this one, then the widths of the children up to it. With no padding or
  // gap, a 1 px divider and children of 200 and 300 px, divider 1 lies at 1 + 200 + 300 = 501.
  position += (gap + row.divider->width) * float(index);
  for (size_t i = 0; i <= index; ++i) {
    // A child sized other than in px makes the position unknown here, so the line runs the full
    // height.
    if (!shown[i]->size || !shown[i]->size->is_px()) return 0;
    position += shown[i]->size->value;
  }
  const float buttons = (*row.traffic_lights)[0];
  // With the buttons at 12, a divider is cut only when its zoomed position is from 12 to 76.
  if (zoom * position < buttons || zoom * position > buttons + window_buttons_width) return 0;
  std::optional<float> height;
  // Looks at the first visible child on each side of the divider and takes the lower height of
  // those that are window-drag headers. Headers of 40 and 30 px at zoom 1.5 cut 45 px; without
  // such a header nothing is cut.
  for (size_t i : {index, index + 1}) {
    auto first = std::find_if(shown[i]->children().begin(), shown[i]->children().end(),
                              [](const layout::Node& c) { return !c.hidden; });
    if (first == shown[i]->children().end() || !first->window_drag || !first->size || !first->size->is_px()) continue;
    height = std::min(height.value_or(first->size->value), first->size->value);
  }
  return height ? zoom * *height : 0;
}

// Clears both marks of the drag before saving and publishing, so neither sees a drag still going
// on.
void end_divider_drag(AppWindow& window) {
  window.divider_drag.reset();
  window.dividing = false;
  window.save();
  window.publish();
}

}  // namespace

// The result points into the window's layout and must not be kept past a layout change. Null means
// that panes are drawn without a frame.
const layout::PaneFrame* pane_frame(const AppWindow& window) {
  const layout::Node* block = first_visible_block(window.layout, [](const layout::Node& n) {
    const layout::Content::Context* tab = block_tab(n);
    return tab && tab->pane;
  });
  if (!block) return nullptr;
  // The search accepted only a tab block with a pane frame, so both pointers can be followed
  // unchecked.
  const layout::PaneFrame* frame = &*block_tab(*block)->pane;
  const model::Tab* tab = window.model.active_tab();
  if (!tab) return nullptr;
  if (frame->lone || tab->root.panes().size() >= 2) return frame;
  return nullptr;
}

zoda::AnyElement frame_pane(const layout::Node& pane, const layout::PaneFrame& frame, bool focused,
                            zoda::AnyElement content, std::optional<zoda::AnyElement> header, bool content_opaque) {
  const float zoom = settings::zoom();
  // The group name ties the hover over the whole pane to its header strip; it carries the pane's
  // id so that panes don't react to each other.
  const std::string group = "pane-" + pane.id;
  const layout::Line* line = frame.border ? &*frame.border : nullptr;
  // A focused pane takes the focus line if the frame has one, and otherwise keeps its normal
  // border.
  if (focused && frame.focus) line = &*frame.focus;
  // Content that paints over the whole body hides the frame's plain background except under the
  // border: that background is painted around it instead, beneath the frame.
  const auto* plain = frame.background ? std::get_if<layout::Background::Color>(&frame.background->value) : nullptr;
  if (content_opaque && plain && !frame.header && !frame.shadow) {
    // The copy without a background goes through this function once more. It can't come back to
    // this branch, because the branch needs a plain background.
    layout::PaneFrame bare = frame;
    bare.background.reset();
    zoda::Div stack = zoda::div();
    zoda::StyleRefinement& s = stack.style();
    s.position = zoda::style::Position::Relative;
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    fill_parent(s);
    const float radius = frame.radius ? *frame.radius * zoom : 0;
    const float border = line ? line->width * zoom : 0;
    return zoda::element::into_any_element(
        std::move(stack)
            .child(background_around(color_of(plain->color), radius,
                                     [border](const zoda::Bounds<zoda::Pixels>& bounds) {
                                       // The content's box, inside the border.
                                       return std::vector{zoda::Bounds<zoda::Pixels>{
                                           {bounds.origin.x + px(border), bounds.origin.y + px(border)},
                                           {bounds.size.width - px(2 * border), bounds.size.height - px(2 * border)}}};
                                     }))
            .child(frame_pane(pane, bare, focused, std::move(content), std::nullopt, false)));
  }

  zoda::Div outer = zoda::div().group(zoda::SharedString(group));
  {
    zoda::StyleRefinement& s = outer.style();
    s.position = zoda::style::Position::Relative;
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    fill_parent(s);
    s.overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
    if (frame.radius) {
      const zoda::AbsoluteLength radius = px(*frame.radius * zoom);
      s.corner_radii = {radius, radius, radius, radius};
    }
  }
  if (frame.background) outer = paint(std::move(outer), *frame.background);
  if (line) set_border(outer.style(), *line, zoom);
  outer = shadow(std::move(outer), frame.shadow);

  zoda::Div body = column_body();
  std::move(body).child(std::move(content));
  if (!frame.header) return zoda::element::into_any_element(std::move(outer).child(std::move(body)));

  const layout::Header& spec = *frame.header;
  const bool bottom = spec.position.value_or("") == "bottom";
  // A header without a height gets 30 px before zoom.
  zoda::Div strip = column_strip(spec.height.value_or(30) * zoom);
  strip.style().display = zoda::style::Display::Flex;
  if (header) std::move(strip).child(std::move(*header));
  if (spec.reveal.value_or("") == "hover") {
    zoda::StyleRefinement& s = strip.style();
    // Taken out of the flow, the strip lies over the body, so showing it doesn't change the size
    // of the content.
    s.position = zoda::style::Position::Absolute;
    s.inset.left = zoda::Length(px(0));
    s.inset.right = zoda::Length(px(0));
    if (bottom) s.inset.bottom = zoda::Length(px(0));
    else s.inset.top = zoda::Length(px(0));
    // The strip is laid out all the time and only its opacity changes on hover.
    s.opacity = 0.0f;
    std::move(strip).group_hover(zoda::SharedString(group), [](zoda::StyleRefinement r) {
      r.opacity = 1.0f;
      return r;
    });
    return zoda::element::into_any_element(std::move(outer).child(std::move(body)).child(std::move(strip)));
  }
  // The column draws its children in order, so a bottom header has to be added after the body.
  if (bottom) return zoda::element::into_any_element(std::move(outer).child(std::move(body)).child(std::move(strip)));
  return zoda::element::into_any_element(std::move(outer).child(std::move(strip)).child(std::move(body)));
}

zoda::AnyElement separator(AppWindow& window, const layout::Node& container, bool column, size_t index, float gap) {
  const float zoom = settings::zoom();
  const float line_width = container.divider ? container.divider->width : 0;
  // The strip takes up the gap as well as the line: a gap of 4 and a line of 1 at zoom 1.5 give
  // 7.5 px.
  const float thickness = zoom * (gap + line_width);

  zoda::Div strip = zoda::div();
  {
    zoda::StyleRefinement& s = strip.style();
    s.flex_grow = 0;
    // Without this a crowded row or column could squeeze the strip, and the line with it.
    s.flex_shrink = 0;
    s.flex_basis = zoda::Length::auto_();
    s.position = zoda::style::Position::Relative;
    s.display = zoda::style::Display::Flex;
    s.align_items = zoda::style::AlignItems::Center;
    s.justify_content = zoda::style::JustifyContent::Center;
    if (column) {
      s.size.width = zoda::Length(zoda::relative(1));
      s.size.height = zoda::Length(px(thickness));
    } else {
      s.size.width = zoda::Length(px(thickness));
      s.size.height = zoda::Length(zoda::relative(1));
    }
  }

  if (container.divider) {
    zoda::Div line = zoda::div();
    zoda::StyleRefinement& s = line.style();
    s.background = zoda::style::Fill{zoda::Background::from(color_of(container.divider->color))};
    // Only the upright dividers of a row can run beside the window buttons, so a column's are
    // never cut.
    const float cut = column ? 0 : divider_cut(container, index, zoom);
    if (column) {
      s.size.width = zoda::Length(zoda::relative(1));
      s.size.height = zoda::Length(px(zoom * line_width));
    } else if (cut > 0) {
      // Beside the window buttons the strip shows the neighbour's own colour above the line.
      std::vector<const layout::Node*> shown;
      for (const layout::Node& child : container.children())
        if (!child.hidden) shown.push_back(&child);
      // `index` is within range here, since a cut above 0 was found for it.
      if (const layout::Node* before = shown[index]; before->background)
        if (const auto* plain = std::get_if<layout::Background::Color>(&before->background->value))
          strip.style().background = zoda::style::Fill{zoda::Background::from(color_of(plain->color))};
      // Pinned from the cut down to the bottom edge, the line needs no height of its own.
      s.position = zoda::style::Position::Absolute;
      s.inset.top = zoda::Length(px(cut));
      s.inset.bottom = zoda::Length(px(0));
      s.size.width = zoda::Length(px(zoom * line_width));
    } else {
      s.size.width = zoda::Length(px(zoom * line_width));
      s.size.height = zoda::Length(zoda::relative(1));
    }
    std::move(strip).child(std::move(line));
  }

  if (container.resizable.value_or(true)) {
    const float grip_size = std::max(thickness, least_grip);
    // Centres the grip on the strip. A 1 px strip gets a 6 px grip at -2.5, so it reaches 2.5 px
    // into each neighbour; a strip of 6 px or more is its own grip.
    const float offset = (thickness - grip_size) / 2;
    zoda::Div grip = zoda::div();
    zoda::StyleRefinement& s = grip.style();
    s.position = zoda::style::Position::Absolute;
    if (column) {
      s.inset.left = zoda::Length(px(0));
      s.inset.right = zoda::Length(px(0));
      s.inset.top = zoda::Length(px(offset));
      s.size.height = zoda::Length(px(grip_size));
      s.mouse_cursor = zoda::style::CursorStyle::RowResize;
    } else {
      s.inset.top = zoda::Length(px(0));
      s.inset.bottom = zoda::Length(px(0));
      s.inset.left = zoda::Length(px(offset));
      s.size.width = zoda::Length(px(grip_size));
      s.mouse_cursor = zoda::style::CursorStyle::ColResize;
    }
    // The handler can outlive this call and the layout node, so it holds the window weakly and
    // copies the container's id. The press is used up only when a drag began.
    std::move(grip).on_mouse_down(
        zoda::platform::MouseButton::Left,
        [target = window.weak_from_this(), id = container.id, index, column](const zoda::platform::MouseDownEvent&,
                                                                              zoda::Window&, zoda::App& app) {
          std::shared_ptr<AppWindow> owner = target.lock();
          if (owner && grip_pressed(*owner, id, index, column)) app.stop_propagation();
        });
    std::move(strip).child(std::move(grip));
  }
  return zoda::element::into_any_element(std::move(strip));
}

// A container that belongs to no space needs no machine document and can always be dragged.
bool grip_pressed(AppWindow& window, const std::string& container, size_t index, bool column) {
  if (const model::Space* space = window.model.space_of(container)) {
    std::optional<std::string_view> machine;
    if (space->machine) machine = *space->machine;
    if (window.require_document(machine)) return false;
  }
  // The container's id, the index and the direction are kept rather than pointers, so a layout
  // rebuilt during the drag leaves nothing dangling.
  window.divider_drag = DividerDrag{container, index, column};
  window.dividing = true;
  return true;
}

bool pointer_moved(AppWindow& window, Point at, bool left_held) {
  bool start_move = false;
  if (window.window_move) {
    // Copied first, because the stored press is cleared before the function is done.
    const Point press = *window.window_move;
    // The button is no longer held, so it went up without this press being ended; the pending move
    // is dropped.
    if (!left_held) {
      window.window_move.reset();
    } else if (std::abs(at.x - press.x) > 4 || std::abs(at.y - press.y) > 4) {
      // More than 4 px on either axis makes it a move: from 10, a pointer at 14 still waits and
      // one at 15 starts. Clearing the press makes the answer true just once per press.
      window.window_move.reset();
      start_move = true;
    }
  }
  if (window.divider_drag) {
    // The drag follows the pointer while the button is down and ends at the first move without it.
    if (left_held) {
      window.drag_to(at.x, at.y);
      if (window.ports.ui) window.ports.ui->redraw();
    } else {
      end_divider_drag(window);
    }
  }
  return start_move;
}

void pointer_released(AppWindow& window) {
  window.window_move.reset();
  // A release with no divider drag changes nothing but the pending move, so an ordinary click
  // causes no save.
  if (!window.divider_drag) return;
  end_divider_drag(window);
  // Comes after the drag has ended and been saved, so that what is flushed includes the divider's
  // final place.
  window.flush_documents(false);
}

}  // namespace mirvo_app::window
