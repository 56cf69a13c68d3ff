// Lists drawn from scripts: the script is asked only for the items the list lays out, presses
// report the item's key, a dead scroll handle falls back to the list's own position, a renderer's
// failure costs only its own items, and misuse is said once, naming the kind.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_lists_test {

using shell_test::ScriptWindow;

// Rows of 20 px, four colours in turn, keyed "k{index}"; `globalThis.cap` limits how many
// elements a range gets back.
constexpr const char* kRows = R"(import { View, div } from "zoda";
import { v_virtual_list, VirtualListScrollHandle } from "dedo-rive";
globalThis.ranges = [];
globalThis.clicks = [];
globalThis.secondary = [];
const colors = ["#ff0000", "#00ff00", "#0000ff", "#ffff00"];
export default class Page extends View {
  init() {
    globalThis.page = this;
    if (globalThis.tracked) this.scroll = VirtualListScrollHandle.new();
  }
  render(cx) {
    let rows = v_virtual_list("rows", 10000, 20, i => "k" + i, (range, cx) => {
      ranges.push([range.start, range.end]);
      const out = [];
      for (let i = range.start; i < range.end; i++) out.push(div().h(20).w(200).bg(colors[i % 4]));
      return globalThis.cap === undefined ? out : out.slice(0, globalThis.cap);
    }).w(200).h(globalThis.height || 40);
    const h = globalThis.handlers === true ? "both" : globalThis.handlers || "";
    if (h === "both" || h === "click") rows = rows.on_item_click((key, cx) => clicks.push(key));
    if (h === "both" || h === "secondary") rows = rows.on_item_secondary_click((key, e, cx) => secondary.push({key, e}));
    if (this.scroll) rows = rows.track_scroll(this.scroll);
    return div().size_full().child(rows);
  }
}
)";

std::string rows_app(std::string_view setup) { return std::string(setup) + "\n" + kRows; }

TEST(MaterializeLists, AVirtualListAsksOnlyForTheMeasuredAndVisibleItems) {
  ScriptWindow w;
  w.open(rows_app(""));
  EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
  EXPECT_EQ(w.color_at(50, 30), 0x00ff00u);
  EXPECT_EQ(w.color_at(50, 50), std::nullopt) << "the list is 40 px high";
  // Two rows show, and the one touching the bottom edge; the list asks for one more and measures
  // the first.
  EXPECT_EQ(w.eval("Math.max(...ranges.map(r => r[1]))"), "4") << w.eval("ranges");
  EXPECT_EQ(w.eval("ranges.every(r => (r[0] === 0 && r[1] === 1) || (r[0] === 0 && r[1] === 4))"), "true")
      << w.eval("ranges");
}

TEST(MaterializeLists, FewerElementsThanItemsAreShownAndSaidOnce) {
  shell_test::LogLines log;
  ScriptWindow w;
  w.open(rows_app("globalThis.cap = 3; globalThis.height = 80;"));
  w.draw();
  EXPECT_EQ(log.count("a virtual list's item renderer returned 3 elements for items 0..6; it is called once per "
                      "visible range and must return one element per item in it"),
            1u);
  EXPECT_EQ(w.color_at(50, 50), 0x0000ffu);
  EXPECT_EQ(w.color_at(50, 70), std::nullopt);
}

TEST(MaterializeLists, PressesReportTheItemKeyAndTheSecondaryPressTheRowGeometry) {
  ScriptWindow w;
  w.open(rows_app("globalThis.handlers = true;"));
  // The wrapper fills the row, so the row's colour still shows.
  EXPECT_EQ(w.color_at(50, 30), 0x00ff00u);
  w.click(50, 30);
  EXPECT_EQ(w.eval("clicks"), R"(["k1"])");
  EXPECT_EQ(w.eval("secondary.length"), "0");
  w.click(60, 35, zoda::MouseButton::Right);
  EXPECT_EQ(w.eval("clicks.length"), "1") << "a secondary press is not a click";
  EXPECT_EQ(w.eval("secondary[0].key"), R"("k1")");
  EXPECT_EQ(w.eval("[secondary[0].e.position.x, secondary[0].e.position.y]"), "[60,35]");
  EXPECT_EQ(w.eval("[secondary[0].e.local_position.x, secondary[0].e.local_position.y]"), "[60,15]");
  EXPECT_EQ(w.eval("secondary[0].e.bounds"), R"({"x":0,"y":20,"width":200,"height":20})");
}

// Either handler wraps every row, which then reports only the presses the list has handlers
// for; with neither the rows are drawn bare. Every row shows either way.
TEST(MaterializeLists, RowsAreWrappedForTheItemHandlersTheListHas) {
  struct Case {
    const char* handlers;
    const char* clicks;
    const char* secondary;
  } cases[] = {
      {"", "[]", "[]"},
      {"click", R"(["k1","k0"])", "[]"},
      {"secondary", "[]", R"(["k1"])"},
      {"both", R"(["k1","k0"])", R"(["k1"])"},
  };
  for (const Case& c : cases) {
    ScriptWindow w;
    w.open(rows_app(std::string("globalThis.handlers = '") + c.handlers + "';"));
    EXPECT_EQ(w.color_at(50, 10), 0xff0000u) << c.handlers;
    EXPECT_EQ(w.color_at(50, 30), 0x00ff00u) << c.handlers;
    w.click(50, 30);
    w.click(60, 35, zoda::MouseButton::Right);
    w.click(10, 5);
    EXPECT_EQ(w.eval("clicks"), c.clicks) << c.handlers;
    EXPECT_EQ(w.eval("secondary.map(s => s.key)"), c.secondary) << c.handlers;
  }
}

TEST(MaterializeLists, AReleasedScrollHandleIsSaidAndTheListScrollsOnItsOwnPosition) {
  shell_test::LogLines log;
  rizi_vivuz::engine::quickjs::InteractionLayer handles;
  ScriptWindow w;
  w.open(rows_app("globalThis.tracked = true;"));
  const std::string dead = "virtual list scroll handle " + w.eval("page.scroll.__handle") + " is no longer live";
  (void)w.eval("page.scroll.release()");
  w.rerender();
  EXPECT_EQ(log.count(dead), 1u) << dead;
  EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
  w.input(zoda::ScrollWheelEvent{{zoda::px(50), zoda::px(20)}, zoda::ScrollDelta::pixels(0, -40), {}});
  // Two rows down: row 2 (blue) at the top.
  EXPECT_EQ(w.color_at(50, 10), 0x0000ffu);
  w.rerender();
  EXPECT_EQ(w.color_at(50, 10), 0x0000ffu) << "the keyed position lasts from frame to frame";
}

// `list` is asked once per item; an item whose renderer throws is an empty element, and the rest
// are drawn.
TEST(MaterializeLists, AListItemThatThrowsLeavesOnlyItsOwnPlaceEmpty) {
  shell_test::LogLines log;
  ScriptWindow w;
  w.open(R"(import { View, div, list } from "zoda";
const colors = ["#ff0000", "#00ff00", "#0000ff", "#ffff00", "#ff00ff"];
export default class Page extends View {
  render(cx) {
    return div().size_full().child(list("l", 5, i => "k" + i, (i, cx) => {
      if (i === 2) throw new Error("no row two");
      return div().h(20).w(200).bg(colors[i]);
    }).w(200).h(200));
  }
}
)");
  EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
  EXPECT_EQ(w.color_at(50, 30), 0x00ff00u);
  // Row two is empty and takes no room.
  EXPECT_EQ(w.color_at(50, 50), 0xffff00u);
  EXPECT_EQ(w.color_at(50, 70), 0xff00ffu);
  EXPECT_TRUE(log.contains("no row two"));
}

// The press wrapper takes its row's own size, in a list that measures every row too.
TEST(MaterializeLists, AListsRowsKeepTheirSizesInsideTheirPressWrappers) {
  ScriptWindow w;
  w.open(R"(import { View, div, list } from "zoda";
globalThis.clicks = [];
const colors = ["#ff0000", "#00ff00", "#0000ff"];
export default class Page extends View {
  render(cx) {
    return div().size_full().child(list("l", 3, i => "k" + i, (i, cx) => div().h(20 + i * 10).w(200).bg(colors[i]))
      .on_item_click((key, cx) => clicks.push(key)).w(200).h(200));
  }
}
)");
  EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
  EXPECT_EQ(w.color_at(50, 30), 0x00ff00u);
  EXPECT_EQ(w.color_at(50, 60), 0x0000ffu);
  EXPECT_EQ(w.color_at(50, 110), std::nullopt);
  w.click(50, 60);
  EXPECT_EQ(w.eval("clicks"), R"(["k2"])");
}

TEST(MaterializeLists, AUniformListIsDrawnFromItsMeasuredItem) {
  for (bool measure_last : {false, true}) {
    ScriptWindow w;
    w.open(std::string("globalThis.measure_last = ") + (measure_last ? "true" : "false") +
           R"(;
import { View, div, uniform_list } from "zoda";
const colors = ["#ff0000", "#00ff00", "#0000ff", "#ffff00"];
export default class Page extends View {
  render(cx) {
    let l = uniform_list("u", 4, i => "k" + i, (range, cx) => {
      const out = [];
      for (let i = range.start; i < range.end; i++) out.push(div().h(i === 3 ? 40 : 20).w(200).bg(colors[i]));
      return out;
    }).w(200).h(200);
    if (globalThis.measure_last) l = l.with_item_to_measure_index(3);
    return div().size_full().child(l);
  }
}
)");
    EXPECT_EQ(w.color_at(50, 10), 0xff0000u) << measure_last;
    // Every slot takes the measured item's height: 20 px, or the last item's 40.
    EXPECT_EQ(w.color_at(50, 30), measure_last ? std::nullopt : std::optional<uint32_t>(0x00ff00u)) << measure_last;
    EXPECT_EQ(w.color_at(50, 45), measure_last ? 0x00ff00u : 0x0000ffu) << measure_last;
  }
}

// Misuse of the four kinds: each says which kind and what happens instead, once.
TEST(MaterializeLists, MisuseIsSaidOnceNamingTheKind) {
  struct Case {
    const char* list;
    const char* kind;
  };
  const Case cases[] = {
      {R"(v_virtual_list("a", 3, 20, i => "k" + i, r => [div(), div(), div()].slice(0, r.end - r.start)))",
       "v_virtual_list"},
      {R"(h_virtual_list("a", 3, 20, i => "k" + i, r => [div(), div(), div()].slice(0, r.end - r.start)))",
       "h_virtual_list"},
      {R"(list("a", 3, i => "k" + i, i => div()))", "list"},
      {R"(uniform_list("a", 3, i => "k" + i, r => [div(), div(), div()].slice(0, r.end - r.start)))",
       "uniform_list"},
  };
  for (const Case& c : cases) {
    shell_test::LogLines log;
    ScriptWindow w;
    w.open(std::string(R"(import { View, div, list, uniform_list } from "zoda";
import { v_virtual_list, h_virtual_list } from "dedo-rive";
export default class Page extends View {
  render(cx) {
    return div().size_full().child()") +
           c.list + R"(.h(100).child(div()).hover(s => s.bg("#ff0000")).with_item_to_measure_index(1));
  }
}
)");
    const std::string kind = c.kind;
    EXPECT_EQ(log.count("children are dropped on a " + kind + ": its contents are whatever the item renderer returns"),
              1u)
        << kind;
    EXPECT_EQ(log.count("state styles are ignored on a " + kind + ": it has no interactive state of its own"), 1u)
        << kind;
    EXPECT_EQ(log.count("with_item_to_measure_index is ignored on a list"), kind == "list" ? 1u : 0u) << kind;
  }
}

TEST(MaterializeLists, TrackScrollOnALazyListIsSaidAndNotUsed) {
  shell_test::LogLines log;
  rizi_vivuz::engine::quickjs::InteractionLayer handles;
  ScriptWindow w;
  w.open(R"(import { View, div, uniform_list } from "zoda";
import { VirtualListScrollHandle } from "dedo-rive";
export default class Page extends View {
  init() { this.scroll = VirtualListScrollHandle.new(); }
  render(cx) {
    return div().size_full().child(uniform_list("u", 3, i => "k" + i, r => [div().h(20)]).h(100).track_scroll(this.scroll));
  }
}
)");
  EXPECT_EQ(log.count("track_scroll is ignored on a uniform_list: its scroll position is ZODA's own, filed under the "
                      "id it was built with, which is where a Scrollbar of that name finds it"),
            1u);
}

// The rows a list measured stay measured from frame to frame (a trailing row already measured is
// not asked for again), until the item count changes: then every row is asked for anew.
TEST(MaterializeLists, ACountChangeDropsTheListsMeasurements) {
  ScriptWindow w;
  w.open(R"(import { View, div, list } from "zoda";
globalThis.count = 5;
globalThis.asked = [];
export default class Page extends View {
  render(cx) {
    return div().size_full().child(list("l", count, i => "k" + i, (i, cx) => {
      asked.push(i);
      return div().h(20).w(200).bg("#ff0000");
    }).w(200).h(40));
  }
}
)");
  auto asked_on_render = [&] {
    (void)w.eval("asked.length = 0");
    w.rerender();
    return w.eval("[...new Set(asked)].sort((a, b) => a - b)");
  };
  EXPECT_EQ(asked_on_render(), "[0,1]") << "the two visible rows; the measured rest are not asked for";
  (void)w.eval("count = 6");
  EXPECT_EQ(asked_on_render(), "[0,1,2,3,4,5]") << "every row measured again for the new count";
  EXPECT_EQ(asked_on_render(), "[0,1]");
}

// A Scrollbar of the list's name drives the virtual list: its thumb drags the list, and a press on
// its track jumps there.
TEST(MaterializeLists, AScrollbarDrivesAVirtualListOfItsName) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
import { v_virtual_list, Scrollbar } from "dedo-rive";
globalThis.first = 0;
const colors = ["#ff0000", "#00ff00", "#0000ff", "#ffff00"];
export default class Page extends View {
  render(cx) {
    return div().size_full().child(div().relative().w(200).h(100)
      .child(v_virtual_list("rows", 100000, 20, i => "k" + i, (range, cx) => {
        globalThis.first = range.start;
        const out = [];
        for (let i = range.start; i < range.end; i++) out.push(div().h(20).w(200).bg(colors[i % 4]));
        return out;
      }).size_full())
      .child(Scrollbar.vertical("rows").mode("always")));
  }
}
)");
  w.draw();
  ASSERT_EQ(w.eval("first"), "0");
  // The thumb paints over the rows where it sits, at the bar's right edge.
  auto thumb_at = [&](float y) { return w.color_at(192, y) != w.color_at(100, y); };
  EXPECT_TRUE(thumb_at(20));
  EXPECT_FALSE(thumb_at(70));
  // The thumb (48 px, the least length) at the top of the 100 px track, taken inside its hit band
  // (which stops short of the bar's outer edge) and dragged down by half its 52 px of travel.
  w.move(192, 20);
  w.press(192, 20);
  for (float y : {30.0f, 40.0f, 46.0f}) {
    w.t.advance_clock(zoda::Duration::milliseconds(20));  // past the drag's redraw rate
    w.input(zoda::MouseMoveEvent{{zoda::px(192), zoda::px(y)}, zoda::MouseButton::Left, {}});
  }
  w.release(192, 46);
  w.draw();
  const int dragged = std::stoi(w.eval("first"));
  EXPECT_GT(dragged, 45000) << "the drag moved the list";
  EXPECT_LT(dragged, 55000);
  EXPECT_TRUE(thumb_at(50)) << "the thumb follows";
  // A press on the track below the thumb jumps its centre there: the end of the list.
  w.click(196, 97);
  w.draw();
  EXPECT_GT(std::stoi(w.eval("first")), 99000);
}

}  // namespace materialize_lists_test
