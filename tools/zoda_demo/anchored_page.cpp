#include "tools/zoda_demo/anchored_page.h"

#include <utility>

#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/anchored.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::anchored_page {

namespace {

using zoda::App;
using zoda::Context;
using zoda::Div;
using zoda::px;
using zoda::Window;

Div sized(float w, float h, uint32_t background) {
  Div d = zoda::div();
  d.style().size.width = px(w);
  d.style().size.height = px(h);
  d.style().background = fill(background);
  return d;
}

Div menu_row(const char* label, bool highlighted) {
  Div d = sized(140, 24, highlighted ? 0x0078ff : 0xfafafa);
  zoda::style::TextStyleRefinement text;
  text.font_family = zoda::SharedString("DejaVu Sans Mono");
  text.font_size = zoda::AbsoluteLength(px(13));
  text.line_height = zoda::DefiniteLength(px(24));
  text.color = zoda::color::rgb(highlighted ? 0xffffff : 0x202020).to_hsla();
  d.style().text = text;
  return std::move(d).child(zoda::SharedString(label));
}

struct AnchoredView {
  zoda::AnyElement render(Window&, Context<AnchoredView>&) {
    Div page = sized(400, 300, 0xe8e8e8);
    Div trigger = sized(60, 24, 0x404040);
    trigger.style().position = zoda::style::Position::Absolute;
    trigger.style().inset.left = px(330);
    trigger.style().inset.top = px(20);

    Div frame = sized(140, 96, 0xfafafa);
    frame.style().flex_direction = zoda::style::FlexDirection::Column;
    Div menu = std::move(frame)
               .child(menu_row(" New tab", false))
               .child(menu_row(" Split right", true))
               .child(menu_row(" Split down", false))
               .child(menu_row(" Close", false));
    // Top-left at the trigger's bottom-left: too close to the right edge, so it flips.
    return zoda::element::into_any(std::move(page).child(std::move(trigger)).child(
        zoda::anchored().position({px(330), px(44)}).anchor(zoda::Anchor::TopLeft).child(std::move(menu))));
  }
};

}  // namespace

int run(const Options& o) { return run_view_page("anchored", {px(400), px(300)}, o.position, AnchoredView{}); }

}  // namespace zoda_demo::anchored_page
