/*
 * Shows a fixed table of text lines as one page element. root() makes a child element from each
 * table entry, in table order; prepaint then lays the children out at their places, and paint
 * draws them over a white background. Children and table entries are matched by index, so both
 * must keep the same order and length.
 */
#include "tools/zoda_demo/text_page.h"

#include <utility>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/elements/text.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::text_page {

namespace {

using namespace zoda;

struct Line {
  Point<Pixels> at;
  const char* text;
};

const Line kLines[] = {
    {{px(10), px(10)}, "The quick brown fox jumps"},
    {{px(10), px(40)}, "emoji: \U0001F600"},
};

style::TextStyleRefinement page_text_style() {
  style::TextStyleRefinement style;
  style.font_family = SharedString("DejaVu Sans Mono");
  style.font_fallbacks = text_system::FontFallbacks({"Noto Color Emoji"});
  style.font_size = AbsoluteLength(px(14));
  style.color = color::black();
  return style;
}

// Fills its bounds with white and draws each line as a layout root of its own at its place.
struct TextPage : element::ElementDefaults {
  using RequestLayoutState = element::NoState;
  using PrepaintState = element::NoState;

  std::vector<AnyElement> lines;

  std::pair<LayoutId, element::NoState> request_layout(const GlobalElementId*, const inspector::InspectorElementId*,
                                                       Window& window, App& app) {
    // The lines are not handed over as children, so this node's layout knows nothing of them;
    // prepaint lays them out itself.
    return {window.request_layout(Style{}, {}, app), {}};
  }
  element::NoState prepaint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds,
                            element::NoState&, Window& window, App& app) {
    style::TextStyleRefinement text_style = page_text_style();
    window.with_text_style(&text_style, [&](Window& styled) {
      for (size_t i = 0; i < lines.size(); ++i) {
        // Table positions are relative to the page: with the page's origin at (5, 5), the second
        // line lands at (15, 45).
        Point<Pixels> at{bounds.origin.x + kLines[i].at.x, bounds.origin.y + kLines[i].at.y};
        (void)lines[i].prepaint_as_root(at, {AvailableSpace::max_content(), AvailableSpace::max_content()}, styled,
                                        app);
      }
    });
    return {};
  }
  void paint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds, element::NoState&,
             element::NoState&, Window& window, App& app) {
    // Painted before the lines, as it would cover them otherwise.
    window.paint_quad(QuadParams{bounds, {}, Background::from(Hsla{0, 0, 1, 1})});
    // The same style that prepaint laid the lines out with; change it in page_text_style() so that
    // the two passes agree.
    style::TextStyleRefinement text_style = page_text_style();
    window.with_text_style(&text_style, [&](Window& styled) {
      for (AnyElement& line : lines) line.paint(styled, app);
    });
  }
};

}  // namespace

AnyElement root() {
  TextPage page;
  for (const Line& line : kLines) page.lines.push_back(element::into_any_element(SharedString(line.text)));
  return element::into_any(std::move(page));
}

}  // namespace zoda_demo::text_page
