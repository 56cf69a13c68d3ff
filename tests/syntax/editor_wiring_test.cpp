// Code editors a script makes through the entity store: after the shell's start, one of a shipped
// language highlights with the options' `syntax` colours over the built-in palette, and one of an
// unknown language has no highlighter.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/init.h"
#include "kit/base/input/base/mode.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/init.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/runtime/application_generation.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/color.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

namespace entities = rizi_vivuz::entities;
namespace input = dedo_rive::input;

struct WiringRoot : zoda_test::DrawsNothing<WiringRoot> {};

struct Wiring : testing::Test {
  zoda_test::TestApp t;
  zoda::WindowHandle<WiringRoot> window = t.open_window<WiringRoot>(
      [](zoda::Window&, zoda::App& app) { return app.new_entity<WiringRoot>([](zoda::Context<WiringRoot>&) { return WiringRoot{}; }); });
  entities::EntityStore store{3};
  entities::Owner owner{zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>(),
                        zoda::make_rc<rizi_vivuz::policy::Policy>()};
  entities::HighlighterPort saved = entities::highlighter_port();

  Wiring() {
    t.update([](zoda::App& app) {
      dedo_rive::init(app);
      rizi_vivuz::init(app);
    });
  }
  ~Wiring() override { entities::highlighter_port() = saved; }

  // An editor from the options, refreshed as its first render refreshes it; its text styled by
  // its highlighter and its style's resolver once the reading left for later is done, none
  // without a highlighter.
  std::optional<std::vector<zoda::style::Highlight>> styled(const std::string& options) {
    std::optional<std::vector<zoda::style::Highlight>> out;
    std::optional<uint64_t> handle;
    const auto draw = [&](zoda::Window& w, zoda::App& app, bool refresh) {
      store.editor(*handle)->update(app, [&](entities::EditorState& s, entities::EditorState::Context&) {
        if (refresh)
          s.layout_mode.update_highlighter(input::HighlightUpdate{{0, 0}, &s.text, &s.text, 0, false}, true, w, app);
        input::CodeEditorLayout* layout = s.layout_mode.editor_mut();
        ASSERT_TRUE(layout);
        input::HighlighterCell::Borrow slot = layout->highlighter->borrow_mut();
        if (*slot) out = (*slot)->styles({0, s.text.len()}, *s.base_editor_style.highlight_styles);
      });
    };
    EXPECT_TRUE(t.in_window(window, [&](zoda::Window& w, zoda::App& app) {
      handle = store.create_editor(*entities::read_editor_options(options), {}, owner, w, app);
      ASSERT_TRUE(handle);
      draw(w, app, true);
    }));
    if (!handle) return out;
    t.run_until_parked();
    EXPECT_TRUE(t.in_window(window, [&](zoda::Window& w, zoda::App& app) { draw(w, app, false); }));
    return out;
  }
};

std::optional<zoda::Hsla> colour_at(const std::vector<zoda::style::Highlight>& styles, size_t offset) {
  for (const auto& [range, style] : styles)
    if (range.start <= offset && offset < range.end) return style.color;
  return std::nullopt;
}

TEST_F(Wiring, AScriptEditorHighlightsWithItsSyntaxColours) {
  const std::string value = "var s = \"x\";";
  const auto styles = styled(R"({"language": "javascript", "value": "var s = \"x\";", "syntax": {"keyword": "#ff0000"}})");
  ASSERT_TRUE(styles);
  EXPECT_EQ(colour_at(*styles, value.find("var")), zoda::color::rgb(0xff0000).to_hsla());
  EXPECT_EQ(colour_at(*styles, value.find("x\"")), zoda::color::rgb(0x98C379).to_hsla());
  // Without options' colours the built-in palette colours keywords.
  const auto plain = styled(R"({"language": "js", "value": "var s = 1;"})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(colour_at(*plain, 0), zoda::color::rgb(0xC678DD).to_hsla());
}

TEST_F(Wiring, AnEditorOfAnUnknownLanguageHasNoHighlighter) {
  EXPECT_FALSE(styled(R"({"language": "klingon", "value": "var s = 1;"})"));
}

}  // namespace
