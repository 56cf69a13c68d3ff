/*
 * Shows two long scrolling lists side by side, one with rows of equal height and one with varying
 * heights. `run` opens the window on a ListsView, whose `render` places both lists and gives each
 * a callback that makes rows on demand through `row`. The view owns the scroll handle and the list
 * state, so they outlast the elements, which are rebuilt on each render.
 */
#include "tools/zoda_demo/lists_page.h"

#include <string>
#include <utility>

#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/elements/list.h"
#include "zoda/elements/text.h"
#include "zoda/elements/uniform_list.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::lists_page {

namespace {

using zoda::App;
using zoda::Context;
using zoda::Div;
using zoda::px;
using zoda::Window;

constexpr size_t kUniformRows = 100'000;
constexpr size_t kListItems = 10'000;
constexpr uint32_t kRowColors[4] = {0xffffff, 0xe0e0ff, 0xffffe0, 0xe0ffe0};

// Set once on the page, since `row` gives its rows no text style of their own.
zoda::style::TextStyleRefinement row_text() {
  zoda::style::TextStyleRefinement text;
  text.font_family = zoda::SharedString("DejaVu Sans Mono");
  text.font_size = zoda::AbsoluteLength(px(13));
  text.line_height = zoda::DefiniteLength(px(20));
  text.color = zoda::color::rgb(0x202020).to_hsla();
  return text;
}

Div row(size_t index, float height, std::string label) {
  Div d = zoda::div();
  d.style().size.height = px(height);
  // The colour depends on the index alone, so a row looks the same whenever it is rebuilt: row 5
  // takes colour 5 % 4 = 1.
  d.style().background = fill(kRowColors[index % 4]);
  return std::move(d).child(zoda::SharedString(std::move(label)));
}

struct ListsView {
  zoda::UniformListScrollHandle uniform_scroll;
  zoda::ListState items{kListItems, px(100)};

  zoda::AnyElement render(Window&, Context<ListsView>&) {
    Div page = place(zoda::div(), 0, 0, 420, 300);
    page.style().background = fill(0xd0d0d0);
    page.style().text = row_text();

    auto rows = place(zoda::uniform_list("rows", kUniformRows,
                                         [](zoda::IndexRange range, Window&, App&) {
                                           std::vector<Div> out;
                                           // Builds just the rows asked for, from `start` up to
                                           // but not including `end`, so the 100,000 rows never
                                           // exist at once on its account.
                                           out.reserve(range.size());
                                           for (size_t i = range.start; i < range.end; ++i)
                                             out.push_back(row(i, 20, "row " + std::to_string(i)));
                                           return out;
                                         })
                          .track_scroll(uniform_scroll),
                      10, 10, 190, 280);
    auto variable = place(zoda::list(items,
                                     [](size_t i, Window&, App&) {
                                       // Heights repeat every three items and colours every four,
                                       // so the pair repeats every twelve: item 5 is 40 px tall in
                                       // colour 1.
                                       float height = 20.0f + 10.0f * static_cast<float>(i % 3);
                                       return row(i, height, "item " + std::to_string(i));
                                     }),
                          220, 10, 190, 280);
    return zoda::element::into_any(std::move(page).child(std::move(rows)).child(std::move(variable)));
  }
};

}  // namespace

int run(const Options& o) { return run_view_page("lists", {px(420), px(300)}, o.position, ListsView{}); }

}  // namespace zoda_demo::lists_page
