/*
 * Draws a long virtual list, a strip that scrolls it while pressed, and a scrolling box with a
 * horizontal area inside, all from one view. The view owns a scroll handle for each scrolling
 * piece; buttons, strip and scrollbars change the list or the box through these handles, and a
 * notify brings the next render. Callbacks that run while a frame is laid out record the list's
 * range and bounds in two shared objects. The bounds feed the strip: a press there starts
 * scrolling at a speed worked out against them, moves over the page adjust it, and a release ends
 * it.
 */
#include "tools/zoda_demo/kit_scroll_page.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/auto_scroll/auto_scroll.h"
#include "kit/base/auto_scroll/horizontal_scroll_area.h"
#include "kit/base/button/button.h"
#include "kit/base/element_ext.h"
#include "kit/base/init.h"
#include "kit/base/scrollbar/scrollbar.h"
#include "kit/base/scrollbar/scrollbar_handle.h"
#include "kit/base/theme/theme.h"
#include "kit/base/virtual_list/virtual_list.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/index_range.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/elements/text.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::kit_scroll_page {

namespace {

using dedo_rive::AutoScroll;
using dedo_rive::Button;
using dedo_rive::Scrollbar;
using dedo_rive::SharedScrollbarHandle;
using dedo_rive::VirtualListScrollHandle;
using dedo_rive::theme::Theme;
using dedo_rive::virtual_list::Axis;
using dedo_rive::virtual_list::ScrollStrategy;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::Div;
using zoda::Hsla;
using zoda::IndexRange;
using zoda::Pixels;
using zoda::SharedString;
using zoda::Window;
using zoda::px;
using zoda::element::Stateful;

constexpr float kPageWidth = 960;
constexpr float kPageHeight = 640;
constexpr float kButtonTop = 16, kButtonHeight = 32;
constexpr float kRowWidth = kListWidth - kTrackSize;
constexpr float kBoxPadding = 16;
constexpr float kBlockHeight = 200;
// Counted from zero, as are the labels `row` draws, so this is the row that reads "row 500000".
// The button's caption is written out by hand and has to follow a change here.
constexpr size_t kCentredRow = 500'000;

constexpr uint32_t kButton = 0x171717;
constexpr uint32_t kButtonInk = 0xfafafa;
constexpr uint32_t kStrip = 0xe5e7eb;
constexpr uint32_t kIntroBlock = 0xfde68a;
constexpr uint32_t kBlocks[3] = {0xbfdbfe, 0xbbf7d0, 0xfbcfe8};

// Flushed line by line so that a reader on a pipe sees each range as soon as it is printed.
void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

SharedString sans(const App& app) { return Theme::global(app).tokens.typography.sans; }

// Takes the whole of its parent.
template <class E>
E fill_parent(E element) {
  element.style().size.width = zoda::Length(zoda::relative(1.0f));
  element.style().size.height = zoda::Length(zoda::relative(1.0f));
  return element;
}

// The list's rendered range, as the renderer last saw it: the list renders once for the item it
// measures (while it lays out) and then for the range in view (while it prepaints), so what the
// renderer saw last when the probe after the list prepaints is the range in view.
struct RangeLog {
  // Overwritten on every call of the renderer, the measuring one included, so it can be trusted as
  // the range in view only after the list has prepainted.
  IndexRange last;
  // Empty until something has been printed, so the first comparison differs whatever the first
  // range is.
  std::optional<IndexRange> printed;
};

// Row sizes: the list's width less the scrollbar's track across, the row's height along.
dedo_rive::ItemSizes row_sizes() {
  std::vector<zoda::Size<Pixels>> sizes(kRows);
  // `row` takes its height from the same function, and the two must agree, or drawn rows would not
  // match the places the list works out for them. The gap is not part of a size: rows 0, 1 and 2
  // are 28, 40 and 56 high and, with 4 px between them, start at 0, 32 and 76.
  for (size_t i = 0; i < kRows; ++i) sizes[i] = {px(kRowWidth), px(row_height(i))};
  return dedo_rive::make_item_sizes(std::move(sizes));
}

struct KitScrollView {
  bool print_events = false;
  // Filled once, with the view, and handed to the list on each render; filling a million entries
  // again for every frame would be slow.
  dedo_rive::ItemSizes sizes = row_sizes();
  VirtualListScrollHandle list_scroll;
  // Must stay below `list_scroll`, since members are initialised in the order they are declared
  // and this one reads it. The bar and the list thereby share one scroll position; `box_bar` and
  // `box_scroll` are paired the same way.
  SharedScrollbarHandle list_bar = dedo_rive::scrollbar_handle(list_scroll.base_handle());
  zoda::ScrollHandle box_scroll;
  SharedScrollbarHandle box_bar = dedo_rive::scrollbar_handle(box_scroll);
  zoda::ScrollHandle area_scroll;
  // Held by shared pointer because the prepaint callback in `list` keeps its own copy and writes
  // through it without going through the view.
  zoda::Rc<RangeLog> ranges = zoda::make_rc<RangeLog>();
  // Where the list lay in the last frame, for the edge speed of the auto-scroll strip.
  zoda::Rc<Bounds<Pixels>> list_bounds = zoda::make_rc<Bounds<Pixels>>();
  AutoScroll auto_scroll;
  // Set by a left press in the strip and cleared by the next release; while it is false, moves
  // over the page do nothing.
  bool strip_held = false;

  explicit KitScrollView(const Options& o) : print_events(o.print_events) {
    // Tests whether a row was given, not its number, so row 0 is a valid request. The handle is
    // already initialised when the constructor's body runs.
    if (o.scroll_to) list_scroll.scroll_to_item(*o.scroll_to, ScrollStrategy::Center);
  }

  AnyElement render(Window&, Context<KitScrollView>& cx) {
    const App& app = cx.app();
    Stateful<Div> page = fill_parent(zoda::div().id("page"));
    page.style().background = zoda::style::Fill{zoda::Background::from(Theme::global(app).tokens.colors.background)};
    page.style().text = text_style(sans(app), 13, 18, Theme::global(app).tokens.colors.foreground);
    // The strip's press is followed wherever the pointer goes until it is released.
    page = std::move(page)
               .on_mouse_move(cx.listener<zoda::MouseMoveEvent>(
                   [](KitScrollView& view, const zoda::MouseMoveEvent& event, Window&, Context<KitScrollView>& inner) {
                     if (view.strip_held) view.steer(event.position.y, inner);
                   }))
               .capture_any_mouse_up(cx.listener<zoda::MouseUpEvent>(
                   [](KitScrollView& view, const zoda::MouseUpEvent&, Window&, Context<KitScrollView>&) {
                     // Handled in the capture phase, before the elements inside the page see the
                     // release, so none of them can swallow it and leave the strip held. It runs
                     // for a release of any button, also when the strip was not pressed.
                     view.strip_held = false;
                     view.auto_scroll.stop();
                   }));
    page.children_list().emplace_back(buttons(cx));
    page.children_list().emplace_back(list(cx));
    page.children_list().emplace_back(strip(cx));
    page.children_list().emplace_back(box());
    return zoda::element::into_any_element(std::move(page));
  }

  AnyElement buttons(Context<KitScrollView>& cx) {
    // `press` is `auto` because each lambda passed in has a type of its own; the listener ties it
    // to this view.
    auto button = [&](const char* id, const char* label, float x, float width, auto press) {
      Button b = place(Button(id), x, kButtonTop, width, kButtonHeight, kButton);
      b.style().text.color = color(kButtonInk);
      return zoda::element::into_any_element(std::move(b).on_click(cx.listener<zoda::ClickEvent>(press)).child(
          SharedString(label)));
    };
    Div row = zoda::div();
    row.children_list().emplace_back(button(
        "centre-button", "row 500,000, centred", kListLeft, 200,
        [](KitScrollView& view, const zoda::ClickEvent&, Window&, Context<KitScrollView>& inner) {
          // This changes the handle alone; the notify after it asks for the render that shows the
          // new position.
          view.list_scroll.scroll_to_item(kCentredRow, ScrollStrategy::Center);
          inner.notify();
        }));
    // 24 + 212 = 236: the first button's 200 px and a space of 12 px lie to the left.
    row.children_list().emplace_back(
        button("bottom-button", "bottom", kListLeft + 212, 100,
               [](KitScrollView& view, const zoda::ClickEvent&, Window&, Context<KitScrollView>& inner) {
                 view.list_scroll.scroll_to_bottom();
                 inner.notify();
               }));
    return zoda::element::into_any_element(std::move(row));
  }

  // The list, its scrollbar over it, and the probe that reports what it rendered.
  AnyElement list(Context<KitScrollView>& cx) {
    dedo_rive::VirtualList rows =
        dedo_rive::virtual_list::virtual_list(cx.entity(), "rows", Axis::Vertical, sizes,
                                [](KitScrollView& view, IndexRange range, Window&, Context<KitScrollView>&) {
                                  // The range is half open, here as in the printed line: 10 to 13
                                  // stands for rows 10, 11 and 12.
                                  view.ranges->last = range;
                                  std::vector<Div> out;
                                  out.reserve(range.size());
                                  for (size_t i = range.start; i < range.end; ++i) out.push_back(row(i));
                                  return out;
                                })
            .track_scroll(list_scroll);
    // Set on the list because the sizes handed to it leave the gap out.
    rows.style().gap.height = zoda::DefiniteLength(px(kRowGap));
    Div frame = place(zoda::div(), kListLeft, kListTop, kListWidth, kListHeight);
    frame.children_list().emplace_back(zoda::element::into_any_element(std::move(rows)));
    // Added after the rows so that it is painted over them.
    frame.children_list().emplace_back(zoda::element::into_any_element(
        Scrollbar(list_bar).id(zoda::ElementId("list-scrollbar")).axis(dedo_rive::ScrollbarAxis::Vertical)));
    return zoda::element::into_any_element(dedo_rive::on_prepaint(
        std::move(frame), [ranges = ranges, bounds = list_bounds, print = print_events](Bounds<Pixels> b, Window&, App&) {
          *bounds = b;
          // A frame that shows the same range prints nothing: 0 to 12, 0 to 12 again and then 1 to
          // 13 give two lines.
          if (!print || ranges->printed == ranges->last) return;
          ranges->printed = ranges->last;
          print_line(R"({"rendered":[)" + std::to_string(ranges->last.start) + "," + std::to_string(ranges->last.end) +
                     "]}");
        }));
  }

  // Static, so the list's renderer can build rows from the index alone.
  static Div row(size_t index) {
    Div d = zoda::div();
    d.style().size.width = px(kRowWidth);
    d.style().size.height = px(row_height(index));
    d.style().background = fill(row_colour(index));
    d.style().padding.left = zoda::DefiniteLength(px(10));
    d.style().padding.top = zoda::DefiniteLength(px(5));
    return std::move(d).child(SharedString("row " + std::to_string(index)));
  }

  // A held press here scrolls the list at the edge speed of the pointer against it.
  AnyElement strip(Context<KitScrollView>& cx) {
    Div strip = place(zoda::div(), kStripLeft, kStripTop, kStripWidth, kStripHeight, kStrip);
    strip.style().padding.left = zoda::DefiniteLength(px(10));
    strip.style().padding.top = zoda::DefiniteLength(px(8));
    return zoda::element::into_any_element(
        std::move(strip)
            .on_mouse_down(zoda::MouseButton::Left,
                           cx.listener<zoda::MouseDownEvent>([](KitScrollView& view, const zoda::MouseDownEvent& event,
                                                                Window&, Context<KitScrollView>& inner) {
                             view.strip_held = true;
                             // Steers at once, so that a press held still scrolls without waiting
                             // for the first move.
                             view.steer(event.position.y, inner);
                           }))
            .child(SharedString("hold a press here: the list scrolls")));
  }

  // The edge speed for the pointer at `y`: none once it is back within the list's inner band.
  void steer(Pixels y, Context<KitScrollView>& cx) {
    // The list ends at 64 + 480 = 544 and the strip begins at 552, so a press in the strip lies at
    // least 8 px below the list. Each further move comes through here again and replaces the
    // speed; the bounds are those of the last frame.
    auto_scroll.set(AutoScroll::compute_delta(*list_bounds, y), cx,
                    [](KitScrollView& view, float delta, Context<KitScrollView>& inner) {
                      zoda::Point<Pixels> offset = view.list_scroll.offset();
                      const float max = view.list_scroll.base_handle().max_offset().height.value;
                      // Offsets run from 0 at the start down to -max at the end, so a positive
                      // delta, towards the end, is subtracted. With a max of 400, offset -100 and
                      // delta 8 give -108, while -396 and 8 give -404, which is held at -400. The
                      // inner `max` keeps the lower bound from rising above 0, which `std::clamp`
                      // does not allow.
                      offset.y = px(std::clamp(offset.y.value - delta, -std::max(max, 0.0f), 0.0f));
                      view.list_scroll.set_offset(offset);
                      inner.notify();
                      // Answers true also at either end, where the clamp leaves the offset as it
                      // was.
                      return true;
                    });
  }

  // The scrolling box: a block, the horizontal area, three more blocks; its scrollbar shows while
  // the pointer is over its track.
  AnyElement box() {
    Stateful<Div> content = fill_parent(zoda::div().id("box")).track_scroll(box_scroll);
    // Refers into `content`, so the styling has to be finished before `content` is moved into the
    // frame.
    zoda::StyleRefinement& s = content.style();
    s.overflow.y = zoda::style::Overflow::Scroll;
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    s.gap.height = zoda::DefiniteLength(px(kBoxPadding));
    s.padding.top = s.padding.right = s.padding.bottom = s.padding.left = zoda::DefiniteLength(px(kBoxPadding));
    // 192 - 64 - 2 * 16 = 96 px. With the padding above it and the gap below, the area then starts
    // at 64 + 16 + 96 + 16 = 192, which is `kAreaTop`; another padding, gap or order of children
    // would move it away from that constant.
    content.children_list().emplace_back(block(kAreaTop - kBoxTop - 2 * kBoxPadding, kIntroBlock));
    content.children_list().emplace_back(area());
    // With these the content is taller than its frame: 96 + 128 + 3 * 200 = 824, plus four gaps
    // and two paddings of 16, makes 920 px in 560.
    for (uint32_t colour : kBlocks) content.children_list().emplace_back(block(kBlockHeight, colour));
    Div frame = place(zoda::div(), kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight);
    frame.children_list().emplace_back(zoda::element::into_any_element(std::move(content)));
    frame.children_list().emplace_back(zoda::element::into_any_element(Scrollbar(box_bar)
                                                                           .id(zoda::ElementId("box-scrollbar"))
                                                                           .axis(dedo_rive::ScrollbarAxis::Vertical)
                                                                           .mode(dedo_rive::theme::ScrollbarMode::Hover)));
    return zoda::element::into_any_element(std::move(frame));
  }

  static AnyElement block(float height, uint32_t colour) {
    Div d = zoda::div();
    d.style().size.height = px(height);
    // Flex children shrink by default to fit their column. At 0 the block keeps its height, so the
    // content overflows and can be scrolled.
    d.style().flex_shrink = 0.0f;
    d.style().background = fill(colour);
    return zoda::element::into_any_element(std::move(d));
  }

  // The horizontal area over a strip of coloured bands.
  AnyElement area() {
    Div bands = zoda::div();
    bands.style().display = zoda::style::Display::Flex;
    // 20 * 120 = 2400 px, far wider than the 424 px the area shows; the bands must not shrink
    // either, or they would lose their 120 px.
    bands.style().size.width = px(kBandWidth * kBands);
    bands.style().size.height = px(kAreaHeight);
    for (size_t i = 0; i < kBands; ++i) {
      Div band = zoda::div();
      band.style().size.width = px(kBandWidth);
      band.style().size.height = px(kAreaHeight);
      band.style().flex_shrink = 0.0f;
      band.style().background = fill(band_colour(i));
      bands.children_list().emplace_back(zoda::element::into_any_element(std::move(band)));
    }
    zoda::StyleRefinement style;
    style.size.height = px(kAreaHeight);
    // A reference into `style`, so the corners are set before `style` is handed to the area below.
    zoda::style::CornersRefinement<zoda::AbsoluteLength>& radii = style.corner_radii;
    radii.top_left = radii.top_right = radii.bottom_right = radii.bottom_left = zoda::AbsoluteLength(px(kAreaRadius));
    Div slot = zoda::div();
    // The slot is what the box's column sizes, so it is the slot that must refuse to shrink for
    // the area to keep its 128 px.
    slot.style().flex_shrink = 0.0f;
    slot.children_list().emplace_back(dedo_rive::horizontal_scroll_area(
        zoda::ElementId("area"), area_scroll, style, zoda::element::into_any_element(std::move(bands))));
    return zoda::element::into_any_element(std::move(slot));
  }
};

}  // namespace

int run(const Options& o) {
  // Captures the options by reference, which holds because this call returns only once the
  // application has ended.
  return run_application([&](App& app) -> zoda::Result<void> {
    dedo_rive::init(app);
    auto opened = app.open_window<KitScrollView>(
        page_window_options("kit-scroll", {px(kPageWidth), px(kPageHeight)}, o.position),
        [&](Window&, App& inner) {
          return inner.new_entity<KitScrollView>([&](Context<KitScrollView>&) { return KitScrollView(o); });
        });
    // A window that cannot be opened ends the callback with that error, from which
    // `run_application` makes the exit status.
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::kit_scroll_page
