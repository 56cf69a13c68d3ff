// The main window's drawing on the headless test platform: node sizes from the recorded bounds,
// stacks and their tab strips, the hints and the load-error box in the painted text, where a
// popup opens, the title strip, the window description for scripts and closing the window.
#include <cmath>
#include <string>
#include <vector>

#include "src/place/place.h"
#include "support/json.h"
#include "src/settings/effective.h"
#include "src/window/look.h"
#include "src/window/main_window.h"
#include "tests/app/window/main_window_fixture.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace window_test {
namespace {

using DrawTest = MainWindowFixture;

TEST_F(DrawTest, RowsShareWhatFixedChildrenLeaveByWeight) {
  // The system title strip takes 28 px at the top.
  show(R"({"id":"root","type":"row","children":[
    {"id":"a","type":"block","content":{"mod":"m"},"size":{"px":240}},
    {"id":"b","type":"block","content":{"mod":"m"}},
    {"id":"c","type":"block","content":{"mod":"m"},"size":{"weight":2}}]})");
  EXPECT_FLOAT_EQ(bounds("root").y, 28);
  EXPECT_FLOAT_EQ(bounds("root").height, 572);
  EXPECT_FLOAT_EQ(bounds("a").width, 240);
  // a takes its 240 px first and leaves 660 of 900. b has no size and counts as weight 1 beside
  // c's 2, so they get 220 and 440, and c starts at 240 + 220 = 460.
  EXPECT_NEAR(bounds("b").width, 220, 0.5);
  EXPECT_NEAR(bounds("c").width, 440, 0.5);
  EXPECT_NEAR(bounds("c").x, 460, 0.5);
}

TEST_F(DrawTest, AllFixedRowsKeepTheirWidthsAndHiddenChildrenTakeNoPlace) {
  show(R"({"id":"root","type":"row","titlebar":"none","gap":10,"children":[
    {"id":"a","type":"block","content":{"mod":"m"},"size":{"px":100}},
    {"id":"h","type":"block","content":{"mod":"m"},"hidden":true},
    {"id":"b","type":"block","content":{"mod":"m"},"size":{"px":200}}]})");
  EXPECT_FLOAT_EQ(bounds("root").y, 0) << "no title strip";
  EXPECT_FLOAT_EQ(bounds("a").width, 100);
  EXPECT_FLOAT_EQ(bounds("b").width, 200);
  // 100 + 10; a gap kept for the hidden child would put b at 120. The 590 px left over go to
  // neither visible child, because both are fixed.
  EXPECT_FLOAT_EQ(bounds("b").x, 110) << "one gap between the two visible children";
  // bounds reports -1 for a node that the frame did not draw.
  EXPECT_FLOAT_EQ(bounds("h").width, -1) << "a hidden child is not drawn";
}

TEST_F(DrawTest, ZoomScalesFixedSizesAndMinimums) {
  settings::Settings zoomed = *settings::get();
  zoomed.zoom = 1.2f;
  settings::install(zoomed);
  show(R"({"id":"root","type":"column","titlebar":"none","children":[
    {"id":"a","type":"block","content":{"mod":"m"},"size":{"px":100},"min":80},
    {"id":"b","type":"block","content":{"mod":"m"},"min":400},
    {"id":"c","type":"block","content":{"mod":"m"}}]})");
  // a is 100 x 1.2 = 120, above its scaled minimum of 96. The 480 px left would give b and c 240
  // each, but b's minimum of 480 takes the lot and c shrinks to nothing.
  EXPECT_NEAR(bounds("a").height, 120, 0.01);
  EXPECT_NEAR(bounds("b").height, 480, 0.5) << "its minimum 400 x 1.2 wins over an even share";
  EXPECT_NEAR(bounds("c").height, 0, 0.5);
  EXPECT_NEAR(bounds("a").width, 900, 0.01);
}

TEST_F(DrawTest, AStackShowsItsActiveVisibleChildAndItsStripListsEveryChild) {
  show(R"({"id":"root","type":"stack","titlebar":"none","active":"two","header":{"content":"tabs","height":36},
    "children":[
      {"id":"one","type":"block","content":{"mod":"m"},"title":"First"},
      {"id":"two","type":"block","content":{"mod":"m"},"hidden":true},
      {"id":"three","type":"block","content":{"mod":"m"}}]})");
  EXPECT_FLOAT_EQ(bounds("one").y, 36) << "the active child is hidden: the first visible one shows";
  EXPECT_FLOAT_EQ(bounds("one").height, 564);
  EXPECT_FLOAT_EQ(bounds("three").width, -1);
  const std::string text = painted_text();
  EXPECT_NE(text.find("First"), std::string::npos);
  // Numbers follow the place among all children, hidden ones included: two is the second and shows
  // as 2, and three shows as 3 although just two children are visible.
  EXPECT_NE(text.find("2"), std::string::npos) << "an unnamed child is numbered";
  EXPECT_NE(text.find("3"), std::string::npos);
}

TEST_F(DrawTest, ABottomHeaderSitsUnderTheBody) {
  show(R"({"id":"root","type":"stack","titlebar":"none","header":{"content":"tabs","position":"bottom"},
    "children":[{"id":"one","type":"block","content":{"mod":"m"}}]})");
  // A header at the bottom moves the body up to 0 and takes its height from the end: 600 - 30 =
  // 570.
  EXPECT_FLOAT_EQ(bounds("one").y, 0);
  EXPECT_FLOAT_EQ(bounds("one").height, 570) << "30 px header by default";
}

TEST_F(DrawTest, HintsSayWhatIsMissing) {
  show(R"({"id":"root","type":"row","titlebar":"none","children":[
    {"id":"t","type":"block","content":{"tab":"active"}},
    {"id":"g","type":"block","content":{"agent":"active"}}]})");
  // An unread document and one without spaces look alike in the model, so loaded decides between
  // saying nothing and saying that no space is open.
  EXPECT_EQ(painted_text().find("No space open"), std::string::npos) << "nothing while the document is awaited";
  // The local document has been read: no space is open.
  core_window->documents[""].loaded = true;
  draw();
  const std::string text = painted_text();
  EXPECT_NE(text.find("No space open. Make one"), std::string::npos) << text;
  EXPECT_NE(text.find("no agents yet. start claude, codex or pi in a terminal"), std::string::npos) << text;
}

// Needs no window: both functions build their text from their arguments. Without a binding the
// brackets go too, and without an error a question mark takes its place, so the rest of the
// message keeps its shape.
TEST(DrawTexts, TheNoSpaceHintNamesTheBindingWhenThereIsOne) {
  EXPECT_EQ(window::no_space_hint("ctrl-shift-n"), "No space open. Make one (ctrl-shift-n).");
  EXPECT_EQ(window::no_space_hint(std::nullopt), "No space open. Make one.");
  EXPECT_EQ(window::load_error_text("clock", std::string("bad json")),
            "clock did not load:\n\nbad json\n\nFix the files; Mirvo retries on save.");
  EXPECT_EQ(window::load_error_text("clock", std::nullopt),
            "clock did not load:\n\n?\n\nFix the files; Mirvo retries on save.");
}

TEST_F(DrawTest, AModCopyShowsWhyItDidNotLoad) {
  show(R"({"id":"root","type":"row","titlebar":"none","children":[
    {"id":"side","type":"block","content":{"mod":"clock"}}]})");
  // A block's mod copy is kept under the node's id. Setting its name and error here gives the
  // state of a failed load without running one.
  window::Copy& copy = core_window->copies["side"];
  copy.instance.name = "clock";
  copy.error = "no mod folder";
  draw();
  const std::string text = painted_text();
  EXPECT_NE(text.find("clock did not load:"), std::string::npos) << text;
  EXPECT_NE(text.find("no mod folder"), std::string::npos) << text;
}

TEST_F(DrawTest, APopupOpenedWithoutAPlaceOpensWhereThePointerPressed) {
  show(R"({"id":"root","type":"row","titlebar":"none","children":[
    {"id":"side","type":"block","content":{"mod":"clock"}}]})");
  // The popup below names no place, so it takes the last press as its anchor. The release does not
  // clear that point.
  press(120, 80);
  release(120, 80);
  core_window->open_overlay("o1", *support::json::parse(R"({"mod":"menu","kind":"popup","width":200})"));
  ASSERT_FALSE(core_window->overlays.empty());
  EXPECT_EQ(core_window->overlays.back().anchor.x, 120);
  EXPECT_EQ(core_window->overlays.back().anchor.y, 80);
}

TEST_F(DrawTest, AHeaderShowsWhyItsModDidNotLoadOnOneLine) {
  show(R"({"id":"root","type":"stack","titlebar":"none","header":{"content":{"mod":"tabs"}},
    "children":[{"id":"one","type":"block","content":{"mod":"clock"}}]})");
  // A header's copy has a key of its own, the node's id with #header added, so it stays apart from
  // the copies of blocks.
  window::Copy& copy = core_window->copies["root#header"];
  copy.instance.name = "tabs";
  copy.error = "mods are off:\nno runtime";
  draw();
  // The error's line break and the blank lines of the box text become single spaces, so the
  // message fits the header's one line. A break left anywhere inside the text would make this
  // search fail.
  EXPECT_NE(painted_text().find("tabs did not load: mods are off: no runtime Fix the files; Mirvo retries on save.\n"),
            std::string::npos)
      << painted_text();
}

TEST_F(DrawTest, TheWindowTellsScriptsItsTitleBar) {
  show(R"({"id":"root","type":"row","children":[]})");
  Value described = window::window_json(*core_window, false, false);
  EXPECT_EQ(described, parse_json(R"({"platform":"linux","titlebar":"system","buttons":false,)"
                                  R"("maximized":false,"fullscreen":false,"active":true})"));
  show(R"({"id":"root","type":"row","titlebar":"none","children":[]})");
  EXPECT_EQ(*window::window_json(*core_window, true, false).find("titlebar"), Value("none"));
  // Drawing fills window_slot, so after a change of layout the slot is right once the next frame
  // is drawn, and show draws one.
  EXPECT_EQ(core_window->window_slot, window::window_json(*core_window, false, false))
      << "the drawn frame published it";
}

// "window.close" quits as "app.quit" does: the application's quit, whose handler closes down each
// main window while it is still open (the view keeps the window's place and quitting the window
// core writes it). This machine's layout holds an edit the core has not seen yet.
class WindowClose : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The current place is held outside any window, so it is cleared before and after the test;
    // otherwise one test's place could reach the next.
    place::forget_current();
    auto keeper = std::make_shared<place::Keeper>();
    t.update([&](zoda::App& app) {
      (void)update_main(app, [&](MainWindow& view, zoda::Window&, MainWindow::Context&) { view.placement = keeper; });
    });
    // The step notes how many writes and mod closes came before it, so a single string proves the
    // order of all three; the real save still runs afterwards.
    core_window->ports.hooks.save_placement = [this, keeper] {
      steps.push_back("place after " + std::to_string(core->exchanges.size()) + " document(s) and " +
                      std::to_string(runtime->final_closes.size()) + " mod close(s)");
      keeper->save();
    };
    runtime->on_final_close = [this] { steps.push_back("mods after " + std::to_string(core->exchanges.size()) + " document(s)"); };

    mirror::SharedTab tab{"tb1", "", layout::Node("tb1", layout::Kind::row())};
    const mirror::Document first{{mirror::SharedSpace{"sp1", "first", "/w", {tab}}}};
    core_window->documents_ready = true;
    core_window->document_arrived(core_window->generation, mirror_sync::Outcome::with_copy(
                                                               mirror_sync::Outcome::Kind::Loaded, mirror_sync::Copy{first, 3}));
    ASSERT_EQ(core_window->model.spaces.size(), 1u);
    core_window->model.spaces[0].name = "last edit";
    core->outcomes.push_back(mirror_sync::Outcome::with_copy(mirror_sync::Outcome::Kind::Saved, mirror_sync::Copy{{}, 4}));
  }
  void TearDown() override {
    place::forget_current();
    MainWindowFixture::TearDown();
  }
  // A person runs the command; the application quits, and its quit handler closes the window down.
  void close() {
    // Any command handed to the platform's window would be noted here. The expected steps hold
    // none, which shows that window.close goes through the quit hook.
    ui->on_window_command = [this](std::string_view name) { steps.push_back("window command " + std::string(name)); };
    core_window->ports.hooks.quit = [this] {
      steps.push_back("quit");
      t.update([&](zoda::App& app) {
        (void)update_main(app, [&](MainWindow& view, zoda::Window& window, MainWindow::Context& cx) {
          window::close_down(view, window, cx.app());
        });
      });
    };
    core_window->run("window.close", Value());
    t.run_until_parked();
  }
  void expect_place_written() {
    const std::optional<place::Place> written = place::load();
    ASSERT_TRUE(written) << "window.json";
    EXPECT_EQ(written->state, place::State::Windowed);
    // The tests tell the keeper of no move or resize, so these bounds must come from the window at
    // the time of closing.
    EXPECT_EQ(written->bounds, (std::array<float, 4>{0, 0, 900, 600})) << "where the window is now, never moved before";
  }
  std::vector<std::string> steps;
};

TEST_F(WindowClose, QuitsThenSavesTheLayoutClosesTheModsAndWritesThePlace) {
  core_window->ports.runtime = runtime;
  close();
  EXPECT_EQ(steps, (std::vector<std::string>{"quit", "mods after 1 document(s)",
                                             "place after 1 document(s) and 1 mod close(s)"}));
  ASSERT_EQ(core->exchanges.size(), 1u);
  ASSERT_TRUE(core->exchanges[0].document);
  EXPECT_EQ(core->exchanges[0].document->spaces.at(0).name, "last edit");
  ASSERT_EQ(runtime->final_closes.size(), 1u);
  EXPECT_EQ(runtime->final_closes[0], executor->now + 250);
  expect_place_written();
}

TEST_F(WindowClose, WithoutModsStillSavesAndWritesThePlace) {
  close();
  EXPECT_EQ(steps, (std::vector<std::string>{"quit", "place after 1 document(s) and 0 mod close(s)"}));
  expect_place_written();
}

// A terminal view's stand-in: an opaque box over all it is given, as a terminal paints.
struct OpaqueTerminal {
  zoda::AnyElement render(zoda::Window&, zoda::Context<OpaqueTerminal>&) {
    zoda::Div box = zoda::div();
    box.style().size.width = zoda::Length(zoda::relative(1.0f));
    box.style().size.height = zoda::Length(zoda::relative(1.0f));
    box.style().background = zoda::style::Fill{zoda::Background::from(zoda::color::rgb(0x101010).to_hsla())};
    return zoda::element::into_any(std::move(box));
  }
};

// The window's background, the layout's and the panes' frame backgrounds are left out where
// opaque terminals paint over them, and shaded everywhere else: the window's padding, the gaps
// between the panes and the ring under each pane's border. Terminals seen through keep them whole
// under them.
TEST_F(DrawTest, BackgroundsAreLeftOutUnderOpaqueTerminals) {
  model::Tab tab = model::Tab::with_terminal("tb", "", "p1", "t/1");
  tab.root.children().push_back(
      layout::Node("p2", layout::Kind::block(layout::Content{layout::Content::Terminal{"t/2"}})));
  core_window->model = model::Model();
  core_window->model.add_space("sp", "", "/", std::move(tab));
  for (const char* pane : {"p1", "p2"}) {
    auto view = std::make_unique<FakeView>(std::string("t/") + pane, 80, 24, 7, 1);
    // The address is taken before the view moves into terms; moving a unique_ptr leaves the object
    // where it is, so the pointer still works as the key in terminal_views.
    window::TerminalView* shown = view.get();
    core_window->terms[pane] = window::Term{std::move(view), std::string("t/") + pane};
    t.update([&](zoda::App& app) {
      EXPECT_TRUE(update_main(app, [&](MainWindow& main, zoda::Window&, MainWindow::Context& cx) {
        main.joined->terminal_views.insert_or_assign(
            shown, cx.app().new_entity<OpaqueTerminal>([](zoda::Context<OpaqueTerminal>&) { return OpaqueTerminal{}; }));
      }));
    });
  }
  const zoda::Hsla frame_color = zoda::color::rgb(0x00ff00).to_hsla();
  // Where each quad of that colour may shade: its bounds within its clip.
  const auto shaded_in = [&](zoda::Hsla color) {
    std::vector<zoda::Bounds<zoda::ScaledPixels>> areas;
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& window, zoda::App&) {
        // The test of the top border leaves out quads that draw an outline. A fill counts just
        // where its clip lets it paint, since its bounds alone could cover a terminal that the
        // clip cuts out.
        for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads())
          if (q.background.solid == color && q.border_widths.top.value == 0)
            areas.push_back(q.bounds.intersect(q.content_mask.bounds));
      });
    });
    return areas;
  };
  // The left and top edges belong to an area and the right and bottom do not, so a point where two
  // areas meet side by side is in one of them.
  const auto shades = [](const std::vector<zoda::Bounds<zoda::ScaledPixels>>& areas, float x, float y) {
    for (const auto& a : areas)
      if (x >= a.origin.x.value && x < a.right().value && y >= a.origin.y.value && y < a.bottom().value) return true;
    return false;
  };
  // The box drawn for a terminal is opaque in both rounds; the terminal_opacity setting decides
  // whether the backgrounds beneath are left out.
  for (float opacity : {1.0f, 0.8f}) {
    SCOPED_TRACE(opacity);
    settings::Settings set;
    set.terminal_opacity = opacity;
    settings::install(set);
    show(R"({"id":"root","type":"row","titlebar":"none","padding":10,"background":"#0000ff","children":[
      {"id":"tabs","type":"block","content":{"tab":"active","pane":{"background":"#00ff00",
       "border":{"width":1,"color":"#333333"},"radius":8,"gap":8}}}]})");
    draw();
    const zoda::Hsla window_color = window::color_of("background");
    ASSERT_NE(window_color, frame_color);
    // Two panes of 436 x 580 at x 10 and 454, each inside a 1 px border.
    const Rect left = bounds("p1"), right = bounds("p2");
    // Padding of 10 at both sides leaves 880 of 900 px; minus the gap of 8, two panes get 436
    // each, and the second starts at 10 + 436 + 8 = 454.
    ASSERT_FLOAT_EQ(left.x, 10);
    ASSERT_FLOAT_EQ(right.x, 454);
    const auto window_shaded = shaded_in(window_color), frame_shaded = shaded_in(frame_color);
    const auto layout_shaded = shaded_in(zoda::color::rgb(0x0000ff).to_hsla());
    // The gap runs from x 446 to 454, so 450.5, 300.5 is in it; the other points lie in the 10 px
    // of padding. No terminal covers these places, so they are shaded at both opacities.
    for (auto [x, y] : {std::pair{5.5f, 300.5f}, {450.5f, 300.5f}, {895.5f, 595.5f}, {450.5f, 5.5f}}) {
      EXPECT_TRUE(shades(window_shaded, x, y)) << "the padding and the gap: " << x << "," << y;
      EXPECT_TRUE(shades(layout_shaded, x, y)) << "the padding and the gap: " << x << "," << y;
    }
    // Points on the 1 px border of a pane: the left pane covers x 10 to 446 and y 10 to 590, so
    // 10.5, 445.5 and 589.5 are on its outermost pixels.
    for (auto [x, y] : {std::pair{10.5f, 300.5f}, {445.5f, 300.5f}, {454.5f, 300.5f}, {200.5f, 10.5f}, {200.5f, 589.5f}})
      EXPECT_TRUE(shades(frame_shaded, x, y)) << "under the border: " << x << "," << y;
    // Points under the terminals. 11.5, 11.5 is the first pixel inside the border at a corner with
    // radius 8, where the rounding must not bring a background back. All three colours are
    // expected here at 0.8 and none at 1.
    for (auto [x, y] : {std::pair{200.5f, 300.5f}, {11.5f, 11.5f}, {700.5f, 300.5f}}) {
      EXPECT_EQ(shades(window_shaded, x, y), opacity < 1) << x << "," << y;
      EXPECT_EQ(shades(frame_shaded, x, y), opacity < 1) << x << "," << y;
      EXPECT_EQ(shades(layout_shaded, x, y), opacity < 1) << x << "," << y;
    }
  }
  // The settings are global and the last round left the opacity at 0.8, so the defaults are put
  // back.
  settings::install(settings::Settings{});
}

}  // namespace
}  // namespace window_test
