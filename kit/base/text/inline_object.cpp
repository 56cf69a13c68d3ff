/*
 * Puts one measured object on screen as a box of fixed size and makes it act like a piece of the
 * surrounding text. The content is chosen at construction, the box is reserved in request_layout,
 * the content is placed in prepaint, and paint settles the selection, registers the mouse handlers
 * and draws. The selected cell is shared with the caller and the press handler, so a selection can
 * outlast this object. The enclosing text view, when there is one, supplies the selection state
 * and receives double and triple clicks.
 */
#include "kit/base/text/inline_object.h"

#include "kit/base/global_state.h"
#include "kit/base/text/style.h"
#include "kit/base/text/text_runs.h"
#include "kit/base/text/view_stack.h"
#include "kit/base/text_selection/participant.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::inline_object {

using state::TextViewState;
using zoda::App;
using zoda::Point;
using zoda::Window;
using zoda::layout_engine::AvailableSpace;

namespace {

// The custom element, or a chip showing the text clipped to the measured box and centred on one
// line as high as the box.
zoda::AnyElement make_element(const MeasuredInlineObject& object, bool& laid_out) {
  if (object.element) {
    // Moving from an optional leaves it engaged, so the reset below is what empties the shared
    // cell and lets a second take reach the fatal error.
    std::optional<zoda::AnyElement> taken = std::move(*(*object.element)->borrow_mut());
    (*object.element)->borrow_mut()->reset();
    if (!taken) zoda::fatal("inline element painted once per frame");
    laid_out = true;
    return std::move(*taken);
  }
  laid_out = false;
  zoda::Div chip = zoda::div();
  zoda::StyleRefinement& s = chip.style();
  s.size.width = zoda::Length(object.width);
  s.size.height = zoda::Length(object.height);
  s.overflow.x = zoda::style::Overflow::Hidden;
  s.overflow.y = zoda::style::Overflow::Hidden;
  s.text.font_size = zoda::AbsoluteLength(object.font_size);
  s.text.line_height = zoda::DefiniteLength(object.height);
  s.text.white_space = zoda::style::WhiteSpace::Nowrap;
  zoda::StyledText text(object.text);
  (void)std::move(text).with_runs({object.text_style.to_run(object.text.size())});
  return zoda::element::into_any_element(std::move(chip).child(std::move(text)));
}

}  // namespace

// The two boxes serve different gestures: line_box is tested against a dragged selection, while
// row_box is what a triple click hands to the view as its line.
InlineObject::InlineObject(zoda::ElementId id, zoda::SharedString text, zoda::SharedString, const MeasuredInlineObject& object,
                           SharedCell<bool> selected, Bounds<Pixels> line_box, Bounds<Pixels> row_box)
    : id_(std::move(id)),
      text_(std::move(text)),
      selected_(std::move(selected)),
      element_(make_element(object, laid_out_)),
      width_(object.width),
      height_(object.height),
      line_box_(line_box),
      row_box_(row_box) {}

InlineObject::InlineObject(InlineObject&&) noexcept = default;
InlineObject& InlineObject::operator=(InlineObject&&) noexcept = default;
InlineObject::~InlineObject() = default;

// Returns a reference to the same object, so when chained on a temporary the result must be moved
// into a value before the full expression ends.
InlineObject&& InlineObject::link(std::optional<LinkMark> link, LinkClickFn on_link_click) && {
  link_ = std::move(link);
  on_link_click_ = std::move(on_link_click);
  return std::move(*this);
}

// No child is passed to the layout: the content is not part of the layout tree, and its own size
// cannot change the box measured by the flow.
std::pair<zoda::LayoutId, InlineObject::RequestLayoutState> InlineObject::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  zoda::Style style;
  style.size.width = zoda::Length(width_);
  style.size.height = zoda::Length(height_);
  return {window.request_layout(style, {}, app), {}};
}

InlineObject::PrepaintState InlineObject::prepaint(const zoda::GlobalElementId*,
                                                   const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                                                   RequestLayoutState&, Window& window, App& app) {
  zoda::Hitbox hitbox = window.insert_hitbox(bounds, zoda::HitboxMode::PassThrough);
  if (laid_out_) {
    (void)element_.prepaint_at(bounds.origin, window, app);
  } else {
    (void)element_.prepaint_as_root(
        bounds.origin, {AvailableSpace::definite(bounds.size.width), AvailableSpace::definite(bounds.size.height)},
        window, app);
  }
  if (std::optional<zoda::Entity<TextViewState>> view = view_stack::current_text_view(app)) {
    const TextViewState& v = view->read(app);
    // Spans are collected just for views with a line limit. An object at y 40 and 20 high adds top
    // 40, bottom 60 and height 20, under the mutex that guards the shared list.
    if (v.max_lines) {
      std::lock_guard lock(v.line_spans->mutex);
      v.line_spans->spans.push_back({bounds.origin.y, bounds.bottom(), bounds.size.height});
    }
  }
  return hitbox;
}

// The order matters for drawing: the selection fill goes down first and the content is painted
// last, on top of it.
void InlineObject::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                         RequestLayoutState&, PrepaintState& hitbox, Window& window, App& app) {
  std::optional<zoda::Entity<TextViewState>> view = view_stack::current_text_view(app);
  const TextViewState* v = view ? &view->read(app) : nullptr;
  const bool selectable = v && v->selectable;

  bool selected = false;
  if (selectable) {
    const Point<Pixels> centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    std::optional<view_stack::WindowMultiClick> multi = view_stack::multi_click_in_window(*v);
    // The cases are tried in order of precedence: everything selected, a frozen selection, a
    // multi-click, then the dragged range. A multi-click that misses this object decides nothing,
    // so the dragged range still gets its say.
    bool decided = false;
    if (v->all_selected) {
      selected = true;
      decided = true;
    } else if (v->selection_frozen) {
      // While frozen, the answer is whatever the cell last held, from an earlier paint or from the
      // press handler below.
      selected = selected_.get();
      decided = true;
    } else if (multi) {
      // With line bounds, the object counts when its centre lies inside them, so merely touching
      // the line's edge is not enough: a box at x 100, y 10, sized 40 by 20, is tested at (120,
      // 20). Without them, the click point itself must fall in the box.
      const bool hit = multi->line_bounds ? multi->line_bounds->contains(centre) : bounds.contains(multi->point);
      if (hit) {
        selected = true;
        decided = true;
      }
    }
    if (!decided) {
      const auto& snapshot = v->selection_adapter.handle().state().read(app).snapshot;
      // Both ends of the range must be known; otherwise the object stays unselected.
      if (snapshot && snapshot->anchor_position && snapshot->focus_position) {
        selected = inline_text::point_in_text_selection(line_box_.origin.x, line_box_.origin.y, line_box_.size.width,
                                                        *snapshot->anchor_position, *snapshot->focus_position,
                                                        line_box_.size.height);
      }
    }
  }
  // Written on every paint, also when the result is false or the view is not selectable, so a
  // later frozen paint finds the latest answer.
  selected_.set(selected);

  if (selected) {
    zoda::QuadParams quad;
    quad.bounds = bounds;
    quad.background = zoda::Background::from(v->style ? v->style->selection : zoda::Hsla{});
    window.paint_quad(quad);
  }

  // Captured while painting, so the press handler can later ask for a redraw of the view this
  // object was painted in.
  const zoda::EntityId redraw = window.current_view();
  std::optional<zoda::WeakEntity<TextViewState>> weak;
  if (view) weak = view->downgrade();
  if (link_) {
    window.set_cursor_style(zoda::style::CursorStyle::Pointer, hitbox);
    window.on_mouse_event<zoda::MouseUpEvent>(
        [hitbox, weak, url = link_->url, on_click = on_link_click_](const zoda::MouseUpEvent& event,
                                                                    zoda::DispatchPhase phase, Window& w, App& a) {
          if (phase != zoda::DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
          // The handler holds a weak handle and so does not keep the view alive. If the view is
          // gone, there is no selection to ask about and the click goes through to the link.
          if (weak) {
            std::optional<zoda::Entity<TextViewState>> strong = weak->upgrade();
            if (strong && view_stack::selection_blocks_links(strong->read(a), a)) return;
          }
          // The running selection is ended before the link handler is called.
          TextSelection::end(w, a);
          a.stop_propagation();
          handle_link_click(on_click, url.view(), link_click::click_of(event), w, a);
        });
  }

  if (selectable) {
    // A link has already set the pointer cursor on this hitbox, so the text cursor is left to
    // objects without one.
    if (!link_) window.set_cursor_style(zoda::style::CursorStyle::Text, hitbox);
    const Bounds<Pixels> visible = bounds.intersect(window.content_mask().bounds);
    // The box is cut to the content mask first: an object from y 90 to 110 under a mask ending at
    // 100 registers 90 to 100, and one scrolled fully out of sight registers nothing.
    if (visible.size.width.value > 0 && visible.size.height.value > 0) v->selection_adapter.register_inline({visible});
    window.on_mouse_event<zoda::MouseDownEvent>(
        [hitbox, weak, selected = selected_, text = text_, row_box = row_box_, redraw](
            const zoda::MouseDownEvent& event, zoda::DispatchPhase phase, Window& w, App& a) {
          if (phase != zoda::DispatchPhase::Bubble || event.button != zoda::MouseButton::Left) return;
          // Single presses, and counts of four or more, are left to other handlers.
          if (event.click_count != 2 && event.click_count != 3) return;
          if (!hitbox.is_hovered(w)) return;
          a.default_global<GlobalState>().press_claimed = true;
          selected.set(true);
          if (weak) {
            if (std::optional<zoda::Entity<TextViewState>> strong = weak->upgrade()) {
              strong->update(a, [&](TextViewState& s, zoda::Context<TextViewState>& cx) {
                // A triple click selects by row; a double click passes the object's whole text
                // with the press position, starting at offset 0.
                if (event.click_count == 3) s.set_multi_click_line(row_box, cx);
                else s.set_multi_click_selection(0, std::string(text.view()), event.position.x, event.position.y, cx);
              });
            }
          }
          a.notify(redraw);
        });
  }

  element_.paint(window, app);
}

}  // namespace dedo_rive::text::inline_object
