// Pickers drawn from scripts: a select reports open changes, confirms and dismisses from the
// keyboard and keeps nothing itself; misuse is one warning each, and a date picker whose focus
// handle was released draws nothing and says why.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_pickers_test {

using shell_test::ScriptWindow;

// A select (or a combobox) whose trigger (red, 100 by 20) tracks the root's focus handle.
std::string select_app(bool open, std::string_view kind = "Select") {
  // The script seeds `open` from a global, once in `init`, and its handlers only append to `seen`.
  // A reported open change therefore never feeds back into the picker, and one key press can be
  // judged by its reports alone.
  std::string main = std::string("globalThis.start_open = ") + (open ? "true" : "false") + R"(;
import { View, div } from "zoda";
import { Select, Combobox } from "dedo-rive";
globalThis.seen = [];
export default class Page extends View {
  init(props, cx) { this.focus = cx.focus_handle(); this.open = globalThis.start_open; }
  render(cx) {
    return div().size_full().child(KIND.new("s").track_focus(this.focus).open(this.open)
      .on_open_change((open, cx) => seen.push("open " + open))
      .on_confirm((e, cx) => seen.push("confirm"))
      .on_dismiss((e, cx) => seen.push("dismiss"))
      .child(div().id("trigger").w(100).h(20).bg("#ff0000").track_focus(this.focus)));
  }
}
)";
  // Only the first KIND is replaced, so the script text ahead of the constructor call must not
  // contain that word. With "Combobox" the call becomes `Combobox.new("s")`; both kinds are
  // imported either way.
  main.replace(main.find("KIND"), 4, kind);
  return main;
}

TEST(MaterializePickers, TheSelectsKeysReportWhatTheScriptIsToDo) {
  struct Case {
    const char* kind;
    bool open;
    const char* key;
    const char* seen;
  };
  // The lists are compared whole, so order and absence count too: Escape on an open picker reports
  // the dismissal before the open change, and Enter on an open one confirms without reporting a
  // close.
  const Case cases[] = {
      {"Select", false, "enter", R"(["open true"])"},
      {"Select", false, "down", R"(["open true"])"},
      {"Select", true, "enter", R"(["confirm"])"},
      {"Select", true, "escape", R"(["dismiss","open false"])"},
      {"Combobox", false, "down", R"(["open true"])"},
      {"Combobox", true, "enter", R"(["confirm"])"},
      {"Combobox", true, "escape", R"(["dismiss","open false"])"},
  };
  for (const Case& c : cases) {
    rizi_vivuz::engine::quickjs::InteractionLayer handles;
    ScriptWindow w;
    w.open(select_app(c.open, c.kind));
    // (50, 10) is the middle of the 100 by 20 trigger. Finding red there shows that the click
    // below has the trigger under it.
    EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
    // The click is there to bring the keyboard to the trigger, which tracks the focus handle. It
    // may report something itself, so `seen` is emptied before the key is pressed.
    w.click(50, 10);
    (void)w.eval("seen.length = 0");
    w.key(c.key);
    EXPECT_EQ(w.eval("seen"), c.seen) << c.kind << " " << c.open << " " << c.key;
  }
}

// What a root cannot honour, per kind: each line once, and nothing of what it does honour.
TEST(MaterializePickers, WhatAPickerCannotHonourIsSaidOnce) {
  // `said` holds fragments that must be logged exactly once, `unsaid` fragments that must not
  // appear at all.
  struct Case {
    const char* root;
    std::vector<std::string> said;
    std::vector<std::string> unsaid;
  };
  // The kinds differ in what they accept: `accessibility_label` and `default_open` pass on a
  // Select but are named on a Combobox, while `open_delay` is named on a Select and passes on a
  // DatePicker.
  const Case cases[] = {
      {R"(Select.new("s").accessibility_label("Fruit").default_open(false).open_delay(5).tab_index(0)
           .hover(s => s.bg("#0000ff")))",
       {"`open_delay` is not a Select method", "state styles on a Select are ignored",
        "a Select with no `track_focus` handle never takes the keyboard", "tab_index"},
       {"`accessibility_label` is not a Select method", "`default_open` is not a Select method"}},
      {R"(Combobox.new("c").accessibility_label("City").default_open(true))",
       {"`accessibility_label` is not a Combobox method", "`default_open` is not a Combobox method",
        "a Combobox with no `track_focus` handle"},
       {}},
      {R"(DatePicker.new("d", this.focus).open_delay(5).on_confirm((e, cx) => {}).child(div().w(10).h(10)))",
       {"`on_confirm` is not a DatePicker method"},
       {"`open_delay` is not a DatePicker method", "has been released"}},
  };
  for (const Case& c : cases) {
    rizi_vivuz::engine::quickjs::InteractionLayer handles;
    // A new log for each case keeps the counts apart, and it has to exist before `open`, whose
    // drawing produces the warnings.
    shell_test::LogLines log;
    ScriptWindow w;
    // The root under test is spliced in as the argument of `child(`. The handle made in `init` is
    // used only by the DatePicker row; the other two go without one on purpose.
    w.open(std::string(R"(import { View, div } from "zoda";
import { Select, Combobox, DatePicker } from "dedo-rive";
export default class Page extends View {
  init(props, cx) { this.focus = cx.focus_handle(); }
  render(cx) { return div().size_full().child()") +
           c.root + R"(); }
}
)");
    for (const std::string& line : c.said) EXPECT_EQ(log.count(line), 1u) << c.root << "\n" << line;
    for (const std::string& line : c.unsaid) EXPECT_EQ(log.count(line), 0u) << c.root << "\n" << line;
  }
}

// A date picker holds no open state: Enter on its trigger asks to toggle, Escape to close.
TEST(MaterializePickers, ADatePickerAsksForItsOpenStateFromTheKeyboard) {
  struct Case {
    bool open;
    const char* key;
    const char* seen;
  };
  // The reported value is the state asked for, not the current one: Enter on a closed picker gives
  // true, on an open one false.
  const Case cases[] = {{false, "enter", "[true]"}, {true, "enter", "[false]"}, {true, "escape", "[false]"}};
  for (const Case& c : cases) {
    rizi_vivuz::engine::quickjs::InteractionLayer handles;
    ScriptWindow w;
    // `render` passes the global straight to `open`, and the handler leaves it alone, so the
    // picker stays as the case set it whatever it asks for.
    w.open(std::string("globalThis.start_open = ") + (c.open ? "true" : "false") + R"(;
import { View, div } from "zoda";
import { DatePicker } from "dedo-rive";
globalThis.seen = [];
export default class Page extends View {
  init(props, cx) { this.focus = cx.focus_handle(); }
  render(cx) {
    // The picker takes Enter and Escape from the bindings of a context around it.
    return div().size_full().key_context("Dialog").child(DatePicker.new("due", this.focus).open(globalThis.start_open)
      .on_open_change((open, cx) => seen.push(open))
      .child(div().w(100).h(20).bg("#ff0000").track_focus(this.focus)));
  }
}
)");
    w.click(50, 10);
    (void)w.eval("seen.length = 0");
    w.key(c.key);
    EXPECT_EQ(w.eval("seen"), c.seen) << c.open << " " << c.key;
  }
}

TEST(MaterializePickers, ADatePickerWhoseHandleWasReleasedDrawsNothing) {
  rizi_vivuz::engine::quickjs::InteractionLayer handles;
  shell_test::LogLines log;
  ScriptWindow w;
  // `init` publishes the view as `page`, which lets the test release the handle from outside while
  // the view still holds it.
  w.open(R"(import { View, div } from "zoda";
import { DatePicker } from "dedo-rive";
export default class Page extends View {
  init(props, cx) { this.focus = cx.focus_handle(); globalThis.page = this; }
  render(cx) {
    return div().size_full().child(DatePicker.new("due", this.focus).child(div().w(100).h(20).bg("#ff0000")));
  }
}
)");
  // With a live handle the trigger is drawn. Without this check, the missing red further down
  // could also come from a picker that never appeared.
  EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
  (void)w.eval("page.focus.release()");
  w.rerender();
  EXPECT_NE(w.color_at(50, 10), 0xff0000u);
  // The count covers both draws, so the one line belongs to the draw after the release. It quotes
  // the picker's id, "due".
  EXPECT_EQ(log.count("the focus handle given to DatePicker.new(\"due\", handle) has been released, so there is no "
                      "trigger left for the keyboard to reach and the picker is not rendered"),
            1u);
}

}  // namespace materialize_pickers_test
