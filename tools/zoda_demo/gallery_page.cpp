/*
 * Builds one window whose view, GalleryView, makes its whole element tree afresh in render() and
 * holds the only state that outlasts a render: the print flag and the click count. run() copies
 * the print flag from the options into the view and opens the window inside the application
 * callback. Handlers attached in render() then change the view, print a line of JSON, or create a
 * small Label view for the tooltip and the drag preview.
 */
#include "tools/zoda_demo/gallery_page.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/element/view_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::gallery_page {

namespace {

using zoda::App;
using zoda::Context;
using zoda::Hsla;
using zoda::Pixels;
using zoda::StyleRefinement;
using zoda::Window;
using zoda::px;

// Takes the style by value and replaces only its background, so whatever else the hover and
// drag-over callbacks were handed passes through unchanged.
StyleRefinement background(StyleRefinement s, uint32_t hex) {
  s.background = fill(hex);
  return s;
}

zoda::style::TextStyleRefinement page_text(uint32_t hex) {
  zoda::style::TextStyleRefinement text;
  text.font_family = zoda::SharedString("DejaVu Sans Mono");
  text.font_size = zoda::AbsoluteLength(px(14));
  text.line_height = zoda::DefiniteLength(px(20));
  text.color = color(hex);
  return text;
}

// A box of `size` with a label, for the tooltip and the drag preview.
struct Label {
  // A borrowed pointer: the characters must outlive the view. The callers below pass string
  // literals, which do.
  const char* text;
  float width, height;
  // Within Label this member hides the fill() function used elsewhere here, so a call to fill() in
  // its methods would not compile unqualified.
  uint32_t fill, ink;
  zoda::AnyElement render(Window&, Context<Label>&) {
    zoda::Div box = place(zoda::div(), 0, 0, width, height, fill);
    // Set after place(), so that Relative is the position the box keeps.
    box.style().position = zoda::style::Position::Relative;
    box.style().text = page_text(ink);
    return zoda::element::into_any(std::move(box).child(zoda::SharedString(text)));
  }
};

// The rows cycle through four colours, so a row's colour tells how far the list scrolled.
constexpr uint32_t kRowColors[4] = {0xffffff, 0xe0e0ff, 0xffffe0, 0xe0ffe0};

// The type ties the drag together: on_drag carries a Payload, and drag_over and on_drop name the
// same type, so change all three at once.
struct Payload {
  std::string name;
};

struct GalleryView {
  bool print_events = false;
  int clicks = 0;

  zoda::AnyElement render(Window&, Context<GalleryView>& cx) {
    zoda::Div page = place(zoda::div(), 0, 0, 400, 300, 0xf0f0f0);
    page.style().text = page_text(0x000000);

    auto hover_box = place(zoda::div().id("hover"), 20, 20, 120, 40, 0x3c3c3c)
                         .hover([](StyleRefinement s) { return background(std::move(s), 0x0078ff); });

    auto click_box = place(zoda::div().id("click"), 20, 80, 120, 40, 0x808080)
                         .on_click(cx.listener<zoda::ClickEvent>(
                             [](GalleryView& view, const zoda::ClickEvent&, Window&, Context<GalleryView>& inner) {
                               ++view.clicks;
                               if (view.print_events) {
                                 std::printf("{\"click\":%d}\n", view.clicks);
                                 // Stdout to a pipe is usually buffered in blocks; without the
                                 // flush a reading program would get the line late.
                                 std::fflush(stdout);
                               }
                               // The label is a string built from the count in render(), so a new
                               // count needs another render to show: the first click prints 1, and
                               // the label then reads "clicks: 1".
                               inner.notify();
                             }))
                         .child(zoda::SharedString("clicks: " + std::to_string(clicks)));

    auto tooltip_box = place(zoda::div().id("tooltip"), 20, 140, 120, 40, 0xc0c0c0)
                           .tooltip([](Window&, App& app) -> zoda::AnyView {
                             return app.new_entity<Label>(
                                 [](Context<Label>&) { return Label{"tooltip", 100, 24, 0x000000, 0xffffff}; });
                           })
                           .child(zoda::SharedString("hover me"));

    auto drag_source = place(zoda::div().id("drag"), 20, 200, 60, 40, 0xff8000)
                           .on_drag(Payload{"payload"}, [](const Payload&, zoda::Point<Pixels>, Window&, App& app) {
                             return app.new_entity<Label>(
                                 [](Context<Label>&) { return Label{"drag", 60, 40, 0xffc080, 0x000000}; });
                           });
    // The drop handler is not given the view, so it captures a copy of the flag instead of a
    // pointer to the view.
    bool print = print_events;
    zoda::Div drop_target = place(zoda::div(), 100, 200, 80, 40, 0x00a000)
                                .drag_over<Payload>([](StyleRefinement s, const Payload&, Window&, App&) {
                                  return background(std::move(s), 0x80ff80);
                                })
                                .on_drop<Payload>([print](const Payload& payload, Window&, App&) {
                                  if (!print) return;
                                  std::printf("{\"drop\":\"%s\"}\n", payload.name.c_str());
                                  std::fflush(stdout);
                                });

    auto list = place(zoda::div().id("list"), 200, 20, 150, 200, 0xffffff);
    list.style().overflow.y = zoda::style::Overflow::Scroll;
    for (int row = 0; row < 100; ++row) {
      zoda::Div item = zoda::div();
      item.style().size.height = px(20);
      // Row 5 takes index 1, 0xe0e0ff. The pattern repeats every 4 rows, or 80 px, so a colour
      // gives the scroll position only within that span.
      item.style().background = fill(kRowColors[row % 4]);
      (void)std::move(item).child(zoda::SharedString("row " + std::to_string(row)));
      (void)std::move(list).child(std::move(item));  // builders change the element in place
    }

    return zoda::element::into_any(std::move(page)
                                       .child(std::move(hover_box))
                                       .child(std::move(click_box))
                                       .child(std::move(tooltip_box))
                                       .child(std::move(drag_source))
                                       .child(std::move(drop_target))
                                       .child(std::move(list)));
  }
};

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    auto opened = app.open_window<GalleryView>(
        page_window_options("gallery", {px(400), px(300)}, o.position), [&](Window&, App& inner) {
          // The braces fill fields in declaration order: print_events comes first and clicks keeps
          // its 0. A field added ahead of print_events would take the flag instead.
          return inner.new_entity<GalleryView>([&](Context<GalleryView>&) { return GalleryView{o.print_events}; });
        });
    // A failed opening hands its error on to run_application, whose result becomes the exit
    // status.
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::gallery_page
