/*
 * Lays out, places and paints a paragraph that mixes text, images and objects. `request_layout`
 * measures the items and registers a callback that picks a layout for the width on offer;
 * `prepaint` turns the fragments of the layout picked last into child elements, and `paint` draws
 * them. The three must run in that order, handing results on through `LayoutState` and the child
 * list. The frame state, kept under the element's global id, carries the layout key and the state
 * of the text pieces from frame to frame.
 */
#include "kit/base/text/inline_flow_element.h"

#include <algorithm>

#include "kit/base/text/inline_element.h"
#include "kit/base/text/inline_object.h"
#include "kit/base/text/view_stack.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/theme/theme.h"
#include "zoda/app/app.h"
#include "zoda/elements/img.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::inline_flow_element {

using inline_flow_layout::PositionedImage;
using inline_flow_layout::PositionedObject;
using inline_flow_layout::PositionedText;
using zoda::App;
using zoda::Point;
using zoda::Window;
using zoda::layout_engine::AvailableSpace;
using zoda::layout_engine::MeasureCallback;

namespace {

// Space a chip leaves on either side of its text.
constexpr float kChipInset = 4;

// A highlight with a size, whatever its value, marks a piece the layout widened by 8 px;
// `prepaint` insets such a piece by 4 px on either side.
bool has_size_factor(const std::vector<inline_text::HighlightRange>& highlights) {
  return std::any_of(highlights.begin(), highlights.end(), [](const inline_text::HighlightRange& h) { return h.second.size.has_value(); });
}

// A linked image: a primary or auxiliary click ends any selection drag and opens the link.
template <class I>
I link_image(I image, const LinkMark& link, const LinkClickFn& on_link_click) {
  // The handler holds its own copies of the url and the callback, since it runs on a later click,
  // when the item it came from may be gone.
  auto open = [url = link.url, on_link_click](const zoda::ClickEvent& click, Window& w, App& a) {
    TextSelection::end(w, a);
    a.stop_propagation();
    handle_link_click(on_link_click, url.view(), click, w, a);
  };
  return std::move(image).on_click(open).on_aux_click(open);
}

}  // namespace

InlineFlow::InlineFlow(zoda::ElementId id, std::vector<InlineFlowItem> items, LinkClickFn on_link_click)
    : id_(std::move(id)), items_(std::move(items)), on_link_click_(std::move(on_link_click)) {}

// Items are measured once here, while line breaking waits for the callback, which the layout
// engine may call with several widths.
std::pair<zoda::LayoutId, InlineFlow::RequestLayoutState> InlineFlow::request_layout(
    const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  zoda::Rc<zoda::RefCell<InlineFlowFrameState>> frame = window.with_element_state<FlowFrameCell>(
      *global_id, [](std::optional<FlowFrameCell> kept, Window&) {
        // The first frame starts from a fresh cell. The handle is copied out before the cell is
        // moved back, so the element and the kept state share one object.
        FlowFrameCell cell = kept ? std::move(*kept) : FlowFrameCell{};
        auto handle = cell.cell;
        return std::pair{std::move(handle), std::move(cell)};
      });
  const zoda::TextStyle text_style = window.text_style();
  const Pixels rem_size = window.rem_size();
  inline_flow::MeasuredFlow measured = inline_flow::measure_flow(items_, window, app);
  // The key has to be in place before the callback runs, because the callback gets its layout
  // through this same frame state.
  frame->borrow_mut()->set_key(FlowLayoutKey{text_style, std::move(measured.items), std::move(measured.image_sizes)});

  // Starts out null and is overwritten by each measuring call, so `prepaint` sees the layout of
  // the last one.
  auto chosen = zoda::make_rc<zoda::RefCell<std::shared_ptr<const InlineFlowLayout>>>();
  auto objects = std::make_shared<const std::vector<std::optional<MeasuredInlineObject>>>(std::move(measured.objects));
  MeasureCallback measure([text_style, objects, frame, chosen, rem_size](MeasureCallback::Known known,
                                                                         MeasureCallback::Available available,
                                                                         Window& w, App&) {
    const std::optional<Pixels> wrap = inline_flow_state::flow_wrap_width(text_style, known, available);
    std::shared_ptr<const InlineFlowLayout> layout =
        inline_flow_state::measure_flow_layout(*frame->borrow_mut(), *objects, text_style, rem_size, wrap, w);
    *chosen->borrow_mut() = layout;
    return layout->size;
  });
  const zoda::LayoutId id = window.request_measured_layout(zoda::Style{}, std::move(measure), app);
  return {id, LayoutState{text_style, rem_size, std::move(frame), std::move(chosen)}};
}

InlineFlow::PrepaintState InlineFlow::prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                               Bounds<Pixels> bounds, RequestLayoutState& state, Window& window,
                                               App& app) {
  PrepaintState children;
  std::shared_ptr<const InlineFlowLayout> layout = *state.chosen->borrow();
  // Null when the callback was never called; there is then nothing to place.
  if (!layout) return children;
  const Point<Pixels> o = bounds.origin;
  const std::optional<inline_flow_state::RevealPiece> reveal = inline_flow_state::reveal_piece(*layout, items_);
  // Widens a piece's line box to the whole row: with the flow at (10, 20) and 300 wide, a box at y
  // 24 and 18 high gives (10, 44), 300 by 18.
  auto row_of = [&](Bounds<Pixels> line_box) {
    return Bounds<Pixels>{{o.x, o.y + line_box.origin.y}, {bounds.size.width, line_box.size.height}};
  };
  // Counts text fragments only, so a text piece keeps its state slot when an image or object
  // before it comes or goes.
  size_t pieces = 0;
  children.reserve(layout->fragments.size());
  for (size_t i = 0; i < layout->fragments.size(); ++i) {
    const auto& kind = layout->fragments[i].kind;
    const size_t child = children.size();
    if (const auto* object = std::get_if<PositionedObject>(&kind)) {
      // Fragment indexes are item indexes: `std::get` throws if the measured items don't line up
      // with `items_` in order and kind.
      const auto& item = std::get<InlineFlowItem::Object>(items_[object->index].kind);
      Bounds<Pixels> line_box = object->line_box;
      line_box.origin = {o.x + line_box.origin.x, o.y + line_box.origin.y};
      zoda::AnyElement element = zoda::element::into_any(
          InlineObject(zoda::ElementId::named_integer(zoda::SharedString::from_static("inline-object"), item.id),
                       item.text, item.label, object->object, item.selected, line_box, row_of(object->line_box))
              .link(item.link, on_link_click_));
      (void)element.prepaint_as_root(
          {o.x + object->origin.x, o.y + object->origin.y},
          {AvailableSpace::definite(object->object.width), AvailableSpace::definite(object->object.height)}, window, app);
      children.push_back({std::move(element), std::nullopt});
    } else if (const auto* image = std::get_if<PositionedImage>(&kind)) {
      const auto& item = std::get<InlineFlowItem::Image>(items_[image->index].kind);
      zoda::element::img::Img element = zoda::element::img::img(item.source);
      element.style().size.width = zoda::Length(image->bounds.size.width);
      element.style().size.height = zoda::Length(image->bounds.size.height);
      element.style().max_size.width = zoda::relative(1.0f);
      if (item.link) element.style().mouse_cursor = zoda::style::CursorStyle::Pointer;
      // Every fragment adds one child, so this number is unique within the flow.
      auto identified = std::move(element).id(zoda::ElementId::integer(child));
      zoda::AnyElement any = item.link ? zoda::element::into_any(link_image(std::move(identified), *item.link, on_link_click_))
                                       : zoda::element::into_any(std::move(identified));
      (void)any.prepaint_as_root(
          {o.x + image->bounds.origin.x, o.y + image->bounds.origin.y},
          {AvailableSpace::definite(image->bounds.size.width), AvailableSpace::definite(image->bounds.size.height)},
          window, app);
      children.push_back({std::move(any), std::nullopt});
    } else {
      const auto& piece = std::get<PositionedText>(kind);
      const auto& item = std::get<InlineFlowItem::Text>(items_[piece.index].kind);
      // Taken in its own statement so that the mutable borrow is released before the piece is
      // prepainted.
      const SharedCell<InlineState> piece_state = state.frame->borrow_mut()->piece_state(pieces++);
      piece_state.with([&](InlineState& s) { s.text = piece.text; });
      // The layout's width includes the chip: a 58 px piece puts 50 px of text 4 px in from its
      // left edge.
      const Pixels inset(has_size_factor(piece.highlights) ? kChipInset : 0.0f);
      zoda::TextStyle style = state.text_style;
      // Font size and height come from the layout, already scaled. Wrapping is off because the
      // rows are already broken; a second wrap here would contradict the reserved boxes.
      style.font_size = zoda::AbsoluteLength(piece.font_size);
      style.line_height = zoda::DefiniteLength(piece.size.height);
      style.white_space = zoda::style::WhiteSpace::Nowrap;
      const Point<Pixels> at{o.x + piece.origin.x + inset, o.y + piece.origin.y};
      // The piece gets the state of its whole item along with its byte range in it, so the pieces
      // of an item broken over several rows share one selection state.
      Inline text(piece_state, piece.links, piece.highlights, on_link_click_);
      (void)std::move(text)
                 .selection_union({item.state, piece.range})
                 .range_highlights(inline_flow::slice_ranges(item.range_highlights, piece.range.start, piece.range.end))
                 .line_box(row_of(piece.line_box))
                 .origin(at)
                 .text_style(style);
      if (reveal && reveal->fragment == i && item.reveal)
        (void)std::move(text).reveal(range_highlight::RevealAt{item.reveal->shared, reveal->offset});
      zoda::AnyElement element = zoda::element::into_any(std::move(text));
      const zoda::style::TextStyleRefinement refinement = inline_flow::text_style_refinement(style);
      // Prepaints under the rem size of `request_layout` and the piece's own style, so the text is
      // shaped as it was measured.
      window.with_rem_size(state.rem_size, [&](Window& w) {
        w.with_text_style(&refinement, [&](Window& styled) {
          (void)element.prepaint_as_root(at,
                                         {AvailableSpace::definite(std::max(piece.size.width - inset * 2.0f, Pixels(0))),
                                          AvailableSpace::definite(piece.size.height)},
                                         styled, app);
        });
      });
      std::optional<std::pair<Bounds<Pixels>, zoda::Hsla>> chip;
      if (piece.chip) {
        Bounds<Pixels> b = piece.chip->first;
        b.origin = {o.x + b.origin.x, o.y + b.origin.y};
        chip.emplace(b, piece.chip->second);
      }
      children.push_back({std::move(element), chip});
    }
  }
  {
    auto frame = state.frame->borrow_mut();
    // Drops the slots of pieces that no longer exist, which can only be done once the loop has
    // counted them.
    if (frame->inline_states.size() > pieces) frame->inline_states.resize(pieces);
  }
  return children;
}

void InlineFlow::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
                       RequestLayoutState&, PrepaintState& children, Window& window, App& app) {
  std::optional<zoda::Entity<state::TextViewState>> view = view_stack::current_text_view(app);
  // With no current view, or one whose selection isn't frozen, the items' selections are cleared
  // before any child paints; a frozen selection is left as it is.
  if (!view || !view->read(app).selection_frozen) {
    for (const InlineFlowItem& item : items_)
      if (const auto* text = std::get_if<InlineFlowItem::Text>(&item.kind))
        text->state.with([](InlineState& s) { s.selection.reset(); });
  }
  const Pixels radius = theme::Theme::global(app).tokens.radius.sm;
  for (Child& child : children) {
    if (child.chip) {
      zoda::QuadParams quad;
      quad.bounds = child.chip->first;
      quad.corner_radii = zoda::Corners<Pixels>::all(radius);
      quad.background = zoda::Background::from(child.chip->second);
      window.paint_quad(quad);
    }
    child.element.paint(window, app);
  }
}

}  // namespace dedo_rive::text::inline_flow_element
