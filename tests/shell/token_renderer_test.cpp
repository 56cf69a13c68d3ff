// A field's token chips drawn by the script's `token` renderer, in a single-line input and in a
// text area: the renderer's element with the chip's context, the label when it answers null or
// throws (the second logged), the handlers of its element answering while its frames show, and
// the refusal while another recording is open.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/base/input/base/state.h"
#include "kit/base/input/base/token_events.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/window/window.h"

namespace token_renderer_test {

using shell_test::ScriptWindow;

struct Field {
  const char* name;  // the element and its state class: Input and InputState, Textarea and TextareaState
};
const Field kFields[] = {{"Input"}, {"Textarea"}};

// The state natives are the interaction layer's: installed before the window's runtime is made.
struct Page {
  rizi_vivuz::engine::quickjs::InteractionLayer layer;
  ScriptWindow w;
  std::string field;

  Page(const Field& f, std::string_view renderer) : field(f.name) {
    w.open(std::string(R"(import { View, div } from "zoda";
import { )") + field + ", " + field + R"(State } from "dedo-rive";
globalThis.seen = [];
globalThis.clicks = [];
export default class Page extends View {
  init() {
    globalThis.st = )" + field + R"(State.new({value: "Ask @ada now"});
    st.replace_range_with_token({start: 4, end: 8}, {id: "ada", text: "@ada", label: "Ada"});
  }
  render(cx) {
    return div().w(300).h(200).child()" + field + ".new(st).token(" + std::string(renderer) + R"());
  }
}
)");
    w.draw();
  }

  // Calls f(state) with the field's state, whichever its kind.
  template <class F>
  void with_state(zoda::App& app, F&& f) {
    const uint64_t handle = std::stoull(w.eval("st.__handle"));
    if (field == "Input") {
      auto s = w.rt->entity_store().input(handle);
      ASSERT_TRUE(s);
      f(*s);
    } else {
      auto s = w.rt->entity_store().textarea(handle);
      ASSERT_TRUE(s);
      f(*s);
    }
  }
  std::optional<zoda::Bounds<zoda::Pixels>> chip() {
    std::optional<zoda::Bounds<zoda::Pixels>> out;
    w.in_window([&](zoda::Window&, zoda::App& app) {
      with_state(app, [&](const auto& state) {
        const auto& chips = state.read(app).token_chips;
        if (!chips.empty()) out = chips.entries().front().bounds;
      });
    });
    return out;
  }
  // Glyphs drawn inside the chip.
  size_t glyphs_in(const zoda::Bounds<zoda::Pixels>& b) {
    size_t n = 0;
    w.in_window([&](zoda::Window& window, zoda::App&) {
      for (const auto& s : window.rendered_frame().scene.monochrome_sprites()) {
        const float x = s.bounds.origin.x.value + s.bounds.size.width.value / 2;
        const float y = s.bounds.origin.y.value + s.bounds.size.height.value / 2;
        if (x >= b.origin.x.value && x <= b.origin.x.value + b.size.width.value && y >= b.origin.y.value &&
            y <= b.origin.y.value + b.size.height.value)
          ++n;
      }
    });
    return n;
  }
};

float cx_of(const zoda::Bounds<zoda::Pixels>& b) { return b.origin.x.value + b.size.width.value / 2; }
float cy_of(const zoda::Bounds<zoda::Pixels>& b) { return b.origin.y.value + b.size.height.value / 2; }

TEST(TokenRenderer, TheChipIsTheRenderersElementOrTheLabelWhenItAnswersNullOrThrows) {
  struct Case {
    const char* renderer;
    bool drawn;            // the renderer's green box, no text
    const char* failure;   // the logged failure, or none
  };
  const Case cases[] = {
      {"(c, cx) => { seen.push([c, cx.phase()]); return div().w(40).h(12).bg(\"#00ff00\"); }", true, nullptr},
      {"(c) => null", false, nullptr},
      {"(c) => { throw new Error(\"no chip\"); }", false, "inline token renderer failed: no chip"},
  };
  for (const Field& f : kFields) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + " " + c.renderer);
      shell_test::LogLines log;
      Page p(f, c.renderer);
      std::optional<zoda::Bounds<zoda::Pixels>> chip = p.chip();
      ASSERT_TRUE(chip) << "the token was laid out as a chip";
      if (c.drawn) {
        EXPECT_EQ(p.w.color_at(cx_of(*chip), cy_of(*chip)), 0x00ff00u);
        EXPECT_EQ(p.glyphs_in(*chip), 0u);
      } else {
        EXPECT_EQ(p.glyphs_in(*chip), 3u) << "the label Ada";
      }
      EXPECT_EQ(log.contains("inline token renderer failed"), c.failure != nullptr);
      if (c.failure) EXPECT_TRUE(log.contains(c.failure));
    }
  }
  // The context the renderer was called with, and the phase of its call.
  Page p(kFields[0], cases[0].renderer);
  const std::string seen = p.w.eval("JSON.stringify(seen[0])");
  EXPECT_NE(seen.find(R"([{\"token\":{\"id\":\"ada\",\"text\":\"@ada\",\"label\":\"Ada\"},\"range\":{\"start\":4,\"end\":8},)"
                      R"(\"selected\":false,\"disabled\":false,\"readonly\":false,\"line_height\":)"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find(R"(\"available_width\":)"), std::string::npos) << seen;
  EXPECT_NE(seen.find(R"(},\"layout\"])"), std::string::npos) << seen;
}

// The handler the chip's element registers is called for a click frames after it was drawn: each
// frame draws the chip again and keeps its handlers while the frame shows.
TEST(TokenRenderer, TheChipsOwnHandlerAnswersAClickWhileItsFramesShow) {
  for (const Field& f : kFields) {
    SCOPED_TRACE(f.name);
    Page p(f, "(c) => div().w(40).h(12).bg(\"#00ff00\").on_click(() => clicks.push(c.token.id))");
    p.w.draw();
    p.w.draw();
    std::optional<zoda::Bounds<zoda::Pixels>> chip = p.chip();
    ASSERT_TRUE(chip);
    p.w.click(cx_of(*chip), cy_of(*chip));
    EXPECT_EQ(p.w.eval("JSON.stringify(clicks)"), R"("[\"ada\"]")");
  }
}

// A chip asked for while another recording is open (a build in progress) is refused, logged, and
// drawn as its label; the open recording keeps what it holds.
TEST(TokenRenderer, ARendererCalledInsideAnotherRecordingIsRefusedAndDrawsTheLabel) {
  for (const Field& f : kFields) {
    SCOPED_TRACE(f.name);
    Page p(f, "(c) => { seen.push(c.token.id); return div().w(40).h(12); }");
    const std::string before = p.w.eval("seen.length");
    shell_test::LogLines log;
    p.w.in_window([&](zoda::Window& window, zoda::App& app) {
      p.with_state(app, [&](const auto& state) {
        dedo_rive::input::TokenRenderer renderer = state.read(app).token_presentation.renderer;
        ASSERT_TRUE(renderer);
        {
          auto arena = p.w.rt->callbacks().borrow_mut();
          (void)arena->begin();
        }
        dedo_rive::input::InlineTokenContext context{dedo_rive::input::InlineToken::make("ada", "@ada"), {4, 8}, 16, 100};
        (void)(*renderer)(context, window, app);
        p.w.rt->callbacks().borrow_mut()->abort();
      });
    });
    EXPECT_TRUE(log.contains("inline token renderer failed: inline renderer cannot nest callback recording"));
    EXPECT_EQ(p.w.eval("seen.length"), before) << "the script was not called";
  }
}

}  // namespace token_renderer_test
