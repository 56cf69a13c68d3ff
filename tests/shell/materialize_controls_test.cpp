// The kit controls a description names: clicks and changes reach the script, a disabled button
// stays silent, a link opens its address and calls its handler, and misused operations (a
// Switch's state styles among them) are reported once per description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "tests/shell/description_window.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_controls_test {

using shell_test::ScriptWindow;

TEST(MaterializeControls, ClicksAndChangesReachTheScriptAndADisabledButtonStaysSilent) {
  ScriptWindow w;
  w.open(R"(import { View } from "zoda";
import { Button, Checkbox, Switch, h_flex } from "dedo-rive";
globalThis.seen = [];
export default class Controls extends View {
  init() { this.on = false; this.flip = false; }
  render(cx) {
    return h_flex()
      .child(Button.new("go").w(50).h(40).on_click(() => seen.push("go")))
      .child(Button.new("off").w(50).h(40).disabled().on_click(() => seen.push("off")))
      .child(Checkbox.new("c").w(50).h(40).checked(this.on).on_change((v, cx) => { seen.push("c " + v); this.on = v; cx.notify(); }))
      .child(Switch.new("s").w(50).h(40).checked(this.flip).on_change((v, cx) => { seen.push("s " + v); this.flip = v; cx.notify(); }));
  }
}
)");
  w.click(25, 20);
  w.click(75, 20);
  w.click(125, 20);
  w.click(125, 20);
  w.click(175, 20);
  EXPECT_EQ(w.eval("seen"), R"(["go","c true","c false","s true"])");
}

// A checkbox's handler gets the bare boolean; once its application has closed, a click on what
// the last frame drew reaches nothing and fails nothing.
TEST(MaterializeControls, ACheckboxReportsABareBooleanAndNothingOnceItsApplicationClosed) {
  shell_test::LogLines log{"warn"};
  ScriptWindow w;
  w.open(R"(import { View } from "zoda";
import { Checkbox } from "dedo-rive";
globalThis.seen = [];
export default class Box extends View {
  render(cx) {
    return Checkbox.new("c").w(50).h(40).on_change((v, cx) => {
      seen.push(typeof v, v);
      cx.open_url("https://example.com/" + v);
    });
  }
}
)");
  w.click(25, 20);
  EXPECT_EQ(w.eval("seen"), R"(["boolean",true])");
  const std::vector<std::string>& opened = w.t.platform().opened_urls();
  ASSERT_EQ(opened.size(), 1u);
  // The application closes: its generation is retired, its last frame is still on screen.
  w.in_window([&](zoda::Window&, zoda::App& app) { w.view->read(app).application_generation->retire(); });
  w.press(25, 20);
  w.release(25, 20);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(w.eval("seen.length"), "2");
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A press on a button, a link or a tab reaches `on_click` with the click's count and the
// modifiers held, then `cx`.
TEST(MaterializeControls, AClickOnAButtonALinkOrATabCarriesItsCountAndModifiers) {
  ScriptWindow w;
  w.open(R"(import { View } from "zoda";
import { Button, Link, Tabs, Tab, h_flex } from "dedo-rive";
globalThis.seen = [];
const record = (name) => (e, cx) => seen.push([name, e, typeof cx]);
export default class Controls extends View {
  render(cx) {
    return h_flex()
      .child(Button.new("b").w(50).h(40).on_click(record("button")))
      .child(Link.new("l").w(50).h(40).on_click(record("link")))
      .child(Tabs.new("t").child(Tab.new("t1").w(50).h(40).on_click(record("tab"))));
  }
}
)");
  zoda::Modifiers shift;
  shift.shift = true;
  for (float x : {25.0f, 75.0f, 125.0f}) {
    w.move(x, 20);
    w.input(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(20)}, shift, 1});
    w.input(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(20)}, shift, 1});
  }
  const std::string payload =
      R"({"click_count":1,"modifiers":{"shift":true,"control":false,"alt":false,"platform":false,"function":false}},"object"])";
  EXPECT_EQ(w.eval("seen"), R"([["button",)" + payload + R"(,["link",)" + payload + R"(,["tab",)" + payload + "]");
}

TEST(MaterializeControls, ALinkOpensItsAddressAndCallsItsHandler) {
  ScriptWindow w;
  w.open(R"(import { View } from "zoda";
import { Link, h_flex } from "dedo-rive";
globalThis.seen = [];
export default class Links extends View {
  render(cx) {
    return h_flex()
      .child(Link.new("plain").w(50).h(40).href("https://example.com/a"))
      .child(Link.new("both").w(50).h(40).href("https://example.com/b").on_click(() => seen.push("b")));
  }
}
)");
  const std::vector<std::string>& opened = w.t.platform().opened_urls();
  w.click(25, 20);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a"}));
  EXPECT_EQ(w.eval("seen.length"), "0");
  w.click(75, 20);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a", "https://example.com/b"}));
  EXPECT_EQ(w.eval("seen"), R"(["b"])");
}

// A Link opens only an address the shell hands to the platform, whatever text its description
// holds: the recording refuses others, and a template cannot fill `href` at all.
TEST(MaterializeControls, ALinkOpensOnlyAnOpenableAddressWhateverItsDescriptionHolds) {
  for (const char* target : {"https://example.com/t", "file:///etc/passwd"}) {
    shell_test::DescriptionWindow w;
    w.root = w.node(shell_test::spec::Kind::Link);
    w.param(w.root, "w", rizi_vivuz::value::Bridged::number(50));
    w.param(w.root, "h", rizi_vivuz::value::Bridged::number(40));
    w.behavior(w.root, "href", {rizi_vivuz::value::Bridged::string(target)});
    w.draw();
    w.click(25, 20);
    const std::vector<std::string> expected =
        std::string_view(target).starts_with("https") ? std::vector<std::string>{target} : std::vector<std::string>{};
    EXPECT_EQ(w.t.platform().opened_urls(), expected) << target;
  }
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
import { Link } from "dedo-rive";
const link = __template((url) => Link.new("l").href(url));
export default class Links extends View {
  render(cx) {
    try { return link("https://example.com/"); } catch (e) { globalThis.refused = String(e); return div(); }
  }
}
)");
  EXPECT_EQ(w.eval("refused"), "\"TypeError: `href` cannot take a template argument: a template fills text children, "
                               "style arguments and handlers. Compute the value where the template is called and pass "
                               "the result\"");
}

TEST(MaterializeControls, MisusedOperationsAreReportedAndTheControlIsStillDrawn) {
  shell_test::LogLines log{"warn"};
  rizi_vivuz::engine::quickjs::InteractionLayer handles;  // the focus handle's natives
  ScriptWindow w;
  w.open(R"(import { View } from "zoda";
import { Button, Link, Switch, v_flex } from "dedo-rive";
export default class Misuse extends View {
  init(props, cx) { this.focus = cx.focus_handle(); }
  render(cx) {
    return v_flex()
      .child(Button.new("b").id("other").w(40).h(20))
      .child(Link.new("l").w(40).h(20).role("button").track_focus(this.focus))
      .child(Switch.new("s").w(40).h(20).hover((s) => s.bg("#ff0000")));
  }
}
)");
  w.move(20, 50);
  EXPECT_EQ(log.count("state styles on a Switch are ignored; style the row around it instead"), 1u);
  EXPECT_NE(w.color_at(20, 50), 0xff0000u) << "the hovered Switch keeps its own look";
  EXPECT_EQ(log.count("Button"), 1u) << "the ignored id";
  EXPECT_EQ(log.count("`role` is not wired on a Link"), 1u);
  EXPECT_EQ(log.count("`track_focus` is not wired on a Link"), 1u);
  EXPECT_EQ(log.count("Link"), 2u);
  // Once per description: a new render writes them again.
  w.rerender();
  EXPECT_EQ(log.count("state styles on a Switch are ignored"), 2u);
}

// The visible bar is the script's track and indicator; an identity or state styles on either
// are reported once per description, and the bar is still drawn.
TEST(MaterializeControls, AProgressBarIsDrawnFromItsTrackAndIndicator) {
  shell_test::LogLines log{"warn"};
  ScriptWindow w;
  w.open(R"(import { View } from "zoda";
import { Progress, ProgressTrack, ProgressIndicator } from "dedo-rive";
export default class Bar extends View {
  render(cx) {
    return Progress.new("p").value(150).accessibility_label("Upload").w(200).h(20)
      .child(ProgressTrack.new().id("t").w(200).h(20).bg("#0000ff")
        .child(ProgressIndicator.new().w(50).h(20).bg("#00ff00").hover((s) => s.bg("#ff0000"))));
  }
}
)");
  w.draw();
  EXPECT_EQ(w.color_at(20, 10), 0x00ff00u);
  EXPECT_EQ(w.color_at(120, 10), 0x0000ffu);
  EXPECT_EQ(log.count("id(\"t\") is ignored on a ProgressTrack: it is not interactive, so it has no state for an "
                         "identity to keep"),
            1u);
  EXPECT_EQ(log.count("state styles on a ProgressIndicator are ignored; put them on the Progress around it"), 1u);
  EXPECT_EQ(log.count("is not in this build"), 0u);
}

}  // namespace materialize_controls_test
