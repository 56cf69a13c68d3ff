// Anchored surfaces and tooltips drawn from scripts: a controlled popover waits for the script, a
// popup shows while its content is given, a hover card opens after its rest time, tooltips show
// and hide on the virtual clock through the shell root's overlay, and misuse is one warning each.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kit/base/tooltip/tooltip_overlay.h"
#include "kit/shell/root/shell_root.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_surfaces_test {

using shell_test::ScriptWindow;

// Opens small script pages around one floating surface or tooltip and checks them by pixel colour,
// by logged lines and by what the script's handlers pushed to `seen`. The helpers here build the
// page source: a surface expression with placeholders is filled in, then wrapped in a view that
// exposes itself as `page` with `open` and `filled` flags. A test that changes a flag from outside
// has to rerender and then draw before it reads a colour. Delays run on a virtual clock that the
// tests advance by hand, stopping just before and just after each limit.
std::string page(std::string_view imports, std::string_view body) {
  return std::string("import { View, div } from \"zoda\";\nimport { ") + std::string(imports) +
         " } from \"dedo-rive\";\nglobalThis.seen = [];\nexport default class Page extends View {\n"
         "  init() { globalThis.page = this; this.open = false; this.filled = false; }\n"
         "  render(cx) {\n    return div().size_full().child(" +
         std::string(body) + ");\n  }\n}\n";
}

// A trigger at the top left (red, 100 by 40) and content (green, 100 by 40) pinned below it.
constexpr const char* kTrigger = R"(div().id("t").w(100).h(40).bg("#ff0000"))";
// With the 40 px high trigger above it, the content is sampled at y 60 and the trigger at y 20.
constexpr const char* kContent = R"(div().w(100).h(40).bg("#00ff00"))";

// Replaces each placeholder wherever it occurs. The search starts from the beginning after every
// replacement, so the inserted text must not contain its own placeholder, or the loop would not
// end. The placeholders are upper case, which leaves the method names `trigger` and `content`
// alone.
std::string with_parts(std::string surface) {
  for (auto [from, to] : {std::pair<std::string, std::string>{"TRIGGER", kTrigger}, {"CONTENT", kContent}})
    for (size_t at = surface.find(from); at != std::string::npos; at = surface.find(from))
      surface.replace(at, from.size(), to);
  return surface;
}

TEST(MaterializeSurfaces, AControlledPopoverAsksAndStaysShutUntilTheScriptOpensIt) {
  ScriptWindow w;
  w.open(page("Popover", with_parts(R"(Popover.new("p").trigger(TRIGGER).content(CONTENT).open(this.open)
      .on_open_change((open, cx) => seen.push(open)))")));
  EXPECT_EQ(w.color_at(50, 20), 0xff0000u);
  EXPECT_NE(w.color_at(50, 60), 0x00ff00u);
  w.click(50, 20);
  // The click is reported as a wish to open, while `this.open` is still false and the content
  // stays hidden.
  EXPECT_EQ(w.eval("seen"), "[true]");
  EXPECT_NE(w.color_at(50, 60), 0x00ff00u) << "the script decides";
  (void)w.eval("page.open = true");
  // Setting the flag does not redraw by itself here: rerender runs the script's render again, and
  // draw puts the result on screen.
  w.rerender();
  w.draw();
  EXPECT_EQ(w.color_at(50, 60), 0x00ff00u);
}

TEST(MaterializeSurfaces, AnUncontrolledPopoverStartsFromDefaultOpenAndClosesItself) {
  ScriptWindow w;
  w.open(page("Popover", with_parts(R"(Popover.new("p").trigger(TRIGGER).content(CONTENT).default_open(true))")));
  w.draw();
  EXPECT_EQ(w.color_at(50, 60), 0x00ff00u);
  // Without `open` and a handler, a click on the trigger is enough to close the popover.
  w.click(50, 20);
  w.draw();
  EXPECT_NE(w.color_at(50, 60), 0x00ff00u);
}

TEST(MaterializeSurfaces, APopupShowsItsContentWhileTheSlotIsFilled) {
  shell_test::LogLines log;
  ScriptWindow w;
  // The arrow function keeps `this` bound to the view, so the expression can read `filled` and
  // leave the content slot empty until it is set.
  w.open(page("Popup", with_parts(R"((() => { const p = Popup.new("p", TRIGGER).role("list").disabled(true);
      return this.filled ? p.content(CONTENT) : p; })())")));
  EXPECT_EQ(w.color_at(50, 20), 0xff0000u);
  EXPECT_NE(w.color_at(50, 60), 0x00ff00u);
  EXPECT_EQ(log.count("`disabled` is not a Popup method"), 1u);
  (void)w.eval("page.filled = true");
  w.rerender();
  w.draw();
  EXPECT_EQ(w.color_at(50, 60), 0x00ff00u);
}

// Every surface draws in a layer of its own above its trigger: popups nested past the depth the
// framework allows leave out the deepest ones, once said, and the window draws on.
TEST(MaterializeSurfaces, PopupsNestedTooDeepLeaveOutTheDeepestOnesAndTheWindowDraws) {
  shell_test::LogLines log;
  ScriptWindow w;
  // The loop wraps from the inside out: p0 holds the green box and p11 ends up outermost. With 12
  // levels and a limit of 4, the outer trigger must still be drawn.
  w.open(page("Popup", R"((() => {
      let inner = div().w(10).h(10).bg("#00ff00");
      for (let i = 0; i < 12; i++) inner = Popup.new("p" + i, div().w(100).h(40).bg("#ff0000")).content(inner);
      return inner; })())"));
  w.draw();
  EXPECT_EQ(w.color_at(50, 20), 0xff0000u);
  EXPECT_EQ(log.count("floating surfaces nest at most 4 deep"), 1u);
}

TEST(MaterializeSurfaces, AHoverCardOpensAfterItsRestTimeInsideItsContentWrapper) {
  for (bool own_delay : {false, true}) {
    ScriptWindow w;
    w.open(page("HoverCard", with_parts(std::string(R"(HoverCard.new("h").trigger(TRIGGER).content(CONTENT))") +
                                        (own_delay ? ".open_delay(100)" : ""))));
    w.move(50, 20);
    // By default the card is still shut at 590 ms and open at 610 ms, after the further 20 ms
    // below. With its own delay of 100 ms it is already open at the first check, so comparing with
    // own_delay covers both cases.
    w.t.advance_clock(zoda::Duration::milliseconds(own_delay ? 100 : 590));
    w.draw();
    // The trigger's box spans the page, and the card is centred below it.
    EXPECT_EQ(w.color_at(200, 60) == 0x00ff00u, own_delay) << own_delay;
    w.t.advance_clock(zoda::Duration::milliseconds(20));
    w.draw();
    EXPECT_EQ(w.color_at(200, 60), 0x00ff00u) << own_delay;
  }
}

// Misuse of the surfaces, each said once.
TEST(MaterializeSurfaces, WhatASurfaceCannotHonourIsSaidOnce) {
  struct Case {
    const char* imports;
    const char* surface;
    // Fragments of the expected lines; each has to appear in exactly one logged line.
    std::vector<std::string> lines;
  };
  // Numbers in the texts follow from the script: two child() calls give "the 2 ordinary children",
  // one gives "the 1 ordinary children".
  const Case cases[] = {
      {"Popover", R"(Popover.new("p").content(CONTENT))",
       {"a Popover with no `trigger` renders nothing: the trigger is the whole of what is on screen while the surface "
        "is closed"}},
      {"Popover",
       R"(Popover.new("p").trigger(TRIGGER).w(100).hover(s => s.bg("#0000ff")).child(div()).child(div()).open_delay(5))",
       {"styles on a Popover are ignored: it has no box of its own",
        "state styles on a Popover are ignored; put them on the element you gave to `trigger`",
        "a Popover renders its `trigger` and `content` slots and nothing else, so the 2 ordinary children",
        "`open_delay` is not a Popover method"}},
      {"HoverCard", R"(HoverCard.new("h").content(CONTENT).default_open(true))",
       {"a HoverCard with no `trigger` renders nothing, and there is nothing to hover",
        "`default_open` is not a HoverCard method"}},
      {"Popup", R"(Popup.new("p", TRIGGER).child(div()).open_delay(5))",
       {"a Popup renders its trigger and its `content` slot and nothing else, so the 1 ordinary children",
        "`open_delay` is not a Popup method"}},
  };
  for (const Case& c : cases) {
    // Listening starts before the page opens, since the warnings can come from the very first
    // render.
    shell_test::LogLines log;
    ScriptWindow w;
    w.open(page(c.imports, with_parts(c.surface)));
    w.draw();
    for (const std::string& line : c.lines) EXPECT_EQ(log.count(line), 1u) << c.surface << "\n" << line;
  }
}

// The overlay's delays: shown 500 ms after the pointer came to rest, hidden 300 ms after it left
// or at once by a left press; the node's own hover handler still hears the hover.
TEST(MaterializeSurfaces, ATooltipShowsAndHidesOnTheOverlaysClock) {
  ScriptWindow w;
  w.open(page("Button", R"(div().id("tip").w(100).h(40).bg("#ff0000").tooltip("Saves the file")
      .on_hover((hovered, cx) => seen.push(hovered)))"));
  // The ASSERT leaves just the inner lambda. If there is no overlay, the failure is recorded and
  // `shown` stays false.
  auto showing = [&] {
    bool shown = false;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto overlay = rizi_vivuz::root::ShellRoot::tooltip_overlay(window, app);
      ASSERT_TRUE(overlay);
      shown = overlay->read(app).current().has_value();
    });
    return shown;
  };
  w.move(50, 20);
  // 490 ms is just short of the 500 ms delay; the next step brings the total to 510 ms.
  w.t.advance_clock(zoda::Duration::milliseconds(490));
  w.draw();
  EXPECT_FALSE(showing());
  w.t.advance_clock(zoda::Duration::milliseconds(20));
  w.draw();
  EXPECT_TRUE(showing());
  w.press(50, 20);
  EXPECT_FALSE(showing()) << "a press hides at once";
  w.release(50, 20);

  // The press has hidden the tooltip, so the pointer leaves the node and comes back to begin a new
  // hover, which has to wait out the full delay again.
  w.move(60, 20);
  w.move(200, 200);
  w.move(50, 20);
  w.t.advance_clock(zoda::Duration::milliseconds(510));
  w.draw();
  EXPECT_TRUE(showing());
  w.move(200, 200);
  // Leaving starts the 300 ms hide delay: still shown at 290 ms, gone at 310 ms.
  w.t.advance_clock(zoda::Duration::milliseconds(290));
  w.draw();
  EXPECT_TRUE(showing());
  w.t.advance_clock(zoda::Duration::milliseconds(20));
  w.draw();
  EXPECT_FALSE(showing());
  // Later hovers add more entries, so the check takes just the first enter and leave.
  EXPECT_EQ(w.eval("seen.slice(0, 2)"), "[true,false]");
}

TEST(MaterializeSurfaces, AButtonsTooltipGoesThroughTheOverlayAndKeepsTheButtonsHoverHandler) {
  ScriptWindow w;
  w.open(page("Button", R"(Button.new("b").w(100).h(40).bg("#ff0000").tooltip("Saves the file")
      .on_hover((hovered, cx) => seen.push(hovered)))"));
  w.move(50, 20);
  w.t.advance_clock(zoda::Duration::milliseconds(510));
  w.draw();
  bool shown = false;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto overlay = rizi_vivuz::root::ShellRoot::tooltip_overlay(window, app);
    ASSERT_TRUE(overlay);
    shown = overlay->read(app).current().has_value();
  });
  EXPECT_TRUE(shown);
  // The pointer does not leave the button in this test, so the whole list is one entry.
  EXPECT_EQ(w.eval("seen"), "[true]");
}

TEST(MaterializeSurfaces, ATooltipOnACheckboxIsSaidToBeUnwired) {
  shell_test::LogLines log;
  ScriptWindow w;
  // No pointer movement is needed: the line is logged from drawing the checkbox.
  w.open(page("Checkbox", R"(Checkbox.new("c").tooltip("never shown"))"));
  EXPECT_EQ(log.count("`tooltip` is not wired on a Checkbox"), 1u);
}

}  // namespace materialize_surfaces_test
