// Tabs and collapsibles drawn from a script: a press reports through the tab's handler and the
// selection is the script's; a shut collapsible draws its children and not its content.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_disclosure_test {

using shell_test::ScriptWindow;

constexpr const char* kTabs = R"(import { View, div } from "zoda";
import { Tabs, Tab, Collapsible } from "dedo-rive";
globalThis.seen = [];
export default class Page extends View {
  init() { this.selected = 0; this.open = globalThis.open_collapsible === true; }
  render(cx) {
    const tab = (i, color) => Tab.new("tab-" + i).w(100).h(50).bg(this.selected === i ? "#00ff00" : color)
      .selected(this.selected === i)
      .on_click((e, cx) => { seen.push(i); if (globalThis.follow) { this.selected = i; cx.notify(); } });
    return div().size_full()
      .child(Tabs.new("tabs").flex().flex_row().child(tab(0, "#ff0000")).child(tab(1, "#0000ff")))
      .child(Collapsible.new().open(this.open)
        .child(div().w(100).h(20).bg("#ffffff"))
        .content(div().w(100).h(20).bg("#ffff00")));
  }
}
)";

TEST(MaterializeDisclosure, ATabReportsItsPressAndTheSelectionMovesOnlyWhenTheScriptRendersIt) {
  ScriptWindow w;
  w.open(kTabs);
  EXPECT_EQ(w.color_at(50, 25), 0x00ff00u);
  EXPECT_EQ(w.color_at(150, 25), 0x0000ffu);
  w.click(150, 25);
  EXPECT_EQ(w.eval("JSON.stringify(seen)"), R"("[1]")");
  EXPECT_EQ(w.color_at(150, 25), 0x0000ffu) << "the script did not move the selection";
  (void)w.eval("globalThis.follow = true");
  w.click(150, 25);
  EXPECT_EQ(w.color_at(150, 25), 0x00ff00u);
  EXPECT_EQ(w.color_at(50, 25), 0xff0000u);
}

TEST(MaterializeDisclosure, ACollapsibleDrawsItsChildrenAlwaysAndItsContentOnlyWhileOpen) {
  for (bool open : {false, true}) {
    ScriptWindow w;
    w.open(std::string(open ? "globalThis.open_collapsible = true;\n" : "") + kTabs);
    EXPECT_EQ(w.color_at(50, 60), 0xffffffu) << open;
    EXPECT_EQ(w.color_at(50, 80) == 0xffff00u, open) << open;
  }
}

// Accordion parts written as ordinary children draw nothing and say where they belong; the group
// draws its items.
TEST(MaterializeDisclosure, AccordionPartsOutsideAnItemDrawNothingAndSayWhereTheyBelong) {
  shell_test::LogLines log;
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
import { Accordion, AccordionHeader, AccordionPanel, AccordionTrigger } from "dedo-rive";
export default class Page extends View {
  render(cx) {
    return div().size_full()
      .child(Accordion.new("group").child(div().w(100).h(20).bg("#00ff00")))
      .child(div().child(AccordionPanel.new().w(100).h(20).bg("#ff0000")))
      .child(AccordionTrigger.new("t").w(100).h(20).bg("#ff0000"))
      .child(AccordionHeader.new(AccordionTrigger.new("h")).w(100).h(20).bg("#ff0000"));
  }
}
)");
  EXPECT_EQ(w.color_at(50, 10), 0x00ff00u);
  EXPECT_NE(w.color_at(50, 30), 0xff0000u);
  // The walk builds a node's slots before its kind's builder, so the orphaned header's own
  // trigger is named too, beside the free one.
  const std::pair<const char*, size_t> lines[] = {
      {"AccordionPanel belongs in an AccordionItem's `panel` slot. Used as an ordinary child it draws nothing", 1},
      {"AccordionTrigger belongs in an AccordionHeader.new(trigger) call", 2},
      {"AccordionHeader belongs in an AccordionItem's `header` slot", 1}};
  for (const auto& [line, count] : lines) EXPECT_EQ(log.count(line), count) << line;
}

// An item's header and panel come from its slots: the trigger asks to flip the item's state, the
// script's `open` shows the panel, and a header whose trigger is not an AccordionTrigger is said.
TEST(MaterializeDisclosure, AnAccordionItemOpensThroughItsTriggerAndTheScriptsState) {
  shell_test::LogLines log;
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
import { Accordion, AccordionItem, AccordionHeader, AccordionPanel, AccordionTrigger, Button } from "dedo-rive";
globalThis.seen = [];
export default class Page extends View {
  init() { globalThis.page = this; this.open = false; }
  render(cx) {
    const item = AccordionItem.new().open(this.open)
      .header(AccordionHeader.new(AccordionTrigger.new("t").w(100).h(20).bg("#ff0000")
        .on_change((open, cx) => { seen.push(open); this.open = open; cx.notify(); })))
      .panel(AccordionPanel.new().child(div().w(100).h(20).bg("#00ff00")));
    const odd = AccordionItem.new().header(AccordionHeader.new(Button.new("b")));
    return div().size_full().child(Accordion.new("group").child(item).child(odd));
  }
}
)");
  EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
  EXPECT_NE(w.color_at(50, 30), 0x00ff00u) << "shut";
  EXPECT_EQ(log.count("an AccordionHeader's `trigger` must be an AccordionTrigger.new(id); a Button there is not "
                      "rendered at all"),
            1u);
  EXPECT_EQ(log.count("an AccordionTrigger with no `on_change` cannot open anything"), 1u);
  w.click(50, 10);
  EXPECT_EQ(w.eval("seen"), "[true]");
  EXPECT_EQ(w.color_at(50, 30), 0x00ff00u);
}

}  // namespace materialize_disclosure_test
