// The failure surface and the error banner, read from the scenes they paint: the accent strip,
// the card's width, the copy buttons and their separate flags, the detail's highlights, the
// kit's colours without a theme, the path shortening, and a script view drawing them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/init.h"
#include "kit/base/text/text_view.h"
#include "kit/base/text_selection/layer.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/theme/theme.h"
#include "kit/shell/app/application.h"
#include "kit/shell/failure/failure_surface.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/element/view_element.h"
#include "tests/app/restore.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"
#include "zoda_test/text_system.h"

namespace failure_surface_test {

namespace failure = rizi_vivuz::failure;
namespace qjs = rizi_vivuz::engine::quickjs;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::Window;
using zoda::px;

// Calls the builder through a pointer on each render, so a test can change what the window shows
// by assigning a new function. The function must stay at the same address for as long as the
// window can draw.
struct Page {
  std::function<AnyElement(Window&, App&)>* build;
  AnyElement render(Window& window, zoda::Context<Page>& cx) {
    zoda::Div root = zoda::div();
    root.style().size.width = zoda::Length::fraction(1.0f);
    root.style().size.height = zoda::Length::fraction(1.0f);
    root.style().position = zoda::style::Position::Relative;
    return zoda::element::into_any_element(
        std::move(root).child(dedo_rive::TextSelectionLayer()).child((*build)(window, cx.app())));
  }
};

// Tests set content, draw, and then read the painted scene back. The page holds the address of
// content, so replacing its value takes effect at the next draw without reopening the window.
struct FailureSurface : testing::Test {
  static constexpr float kWidth = 1000, kHeight = 600;
  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  std::function<AnyElement(Window&, App&)> content = [](Window&, App&) { return zoda::element::into_any_element(zoda::div()); };
  std::optional<zoda::WindowHandle<Page>> handle;

  // With themed false the kit is never initialised, so drawing happens without a theme installed.
  void open(bool themed = true) {
    if (themed) t.update([](App& app) { dedo_rive::init(app); });
    handle = t.open_window<Page>([&](Window&, App& app) {
      return app.new_entity<Page>([&](zoda::Context<Page>&) { return Page{&content}; });
    });
    // The scale is 1, so logical pixels and scene units are equal and the tests can compare
    // painted bounds with plain layout sums.
    t.platform_window(*handle).simulate_resize({px(kWidth), px(kHeight)}, 1.0f);
    t.run_until_parked();
  }
  // Runs after the test body's locals are gone, so content that might refer to them is replaced
  // before anything is drawn. The extra draw then replaces the last frame while the application
  // still exists.
  void TearDown() override {
    content = [](Window&, App&) { return zoda::element::into_any_element(zoda::div()); };
    if (handle) draw();
    t.run_until_parked();
  }
  void draw() {
    ASSERT_TRUE(t.in_window(*handle, [](Window& w, App& app) {
      // Assigning content notifies nobody, so the window has to be marked for redraw by hand or
      // the new content could go unseen.
      w.refresh();
      w.draw(app).clear(app);
    }));
    t.run_until_parked();
  }
  void surface(std::string title, std::string detail, std::string hint = "H") {
    // Captures by value, because the function runs again on later draws, when the parameters of
    // this call are gone. The banner does the same.
    content = [=](Window& w, App& app) { return failure::failure_surface(title, detail, hint, w, app); };
    draw();
  }
  void banner(std::string detail) {
    content = [=](Window& w, App& app) { return failure::error_banner(detail, w, app); };
    draw();
  }
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    // Pending work runs and a new frame is drawn after each event, so the next event and the next
    // look at the scene meet the state this one left.
    t.run_until_parked();
    draw();
  }
  void drag(Point<Pixels> from, Point<Pixels> to) {
    // Moves there without a button first, so the pointer is already over the start when the press
    // comes. The second move reports the left button as held, which makes it a drag and not a
    // hover.
    send(zoda::MouseMoveEvent{from, std::nullopt, {}});
    send(zoda::MouseDownEvent{zoda::MouseButton::Left, from, {}, 1, false});
    send(zoda::MouseMoveEvent{to, zoda::MouseButton::Left, {}});
    send(zoda::MouseUpEvent{zoda::MouseButton::Left, to, {}, 1});
  }
  void click(Point<Pixels> at) {
    send(zoda::MouseMoveEvent{at, std::nullopt, {}});
    send(zoda::MouseDownEvent{zoda::MouseButton::Left, at, {}, 1, false});
    send(zoda::MouseUpEvent{zoda::MouseButton::Left, at, {}, 1});
  }

  std::vector<zoda::scene::Quad> quads() {
    // Copies the quads out, since the next draw replaces the scene they come from.
    std::vector<zoda::scene::Quad> out;
    (void)t.in_window(*handle, [&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) out.push_back(q);
    });
    return out;
  }
  std::vector<zoda::scene::Quad> filled(zoda::Hsla color) {
    std::vector<zoda::scene::Quad> out;
    // Colours are compared exactly, so a caller must work out the same value that was painted,
    // alpha included.
    for (const zoda::scene::Quad& q : quads())
      if (q.background.solid == color) out.push_back(q);
    return out;
  }
  // Glyph rectangles in paint order.
  std::vector<Bounds<float>> glyphs() {
    std::vector<Bounds<float>> out;
    (void)t.in_window(*handle, [&](Window& window, App&) {
      for (const auto& s : window.rendered_frame().scene.monochrome_sprites())
        out.push_back({{s.bounds.origin.x.value, s.bounds.origin.y.value}, {s.bounds.size.width.value, s.bounds.size.height.value}});
    });
    return out;
  }
  std::optional<std::string> clipboard() {
    std::optional<zoda::ClipboardItem> item = t.platform().read_from_clipboard();
    return item ? item->text() : std::nullopt;
  }
  // The copy button: the quad with its 1 px border that is 1.625 rem tall.
  std::optional<Bounds<float>> button() {
    // At 16 px to the rem the height is 1.625 * 16 = 26. The first match in scene order wins, and
    // the result is empty if no such quad was painted.
    for (const zoda::scene::Quad& q : quads())
      if (q.bounds.size.height.value == 26 && q.border_widths.top.value == 1)
        return Bounds<float>{{q.bounds.origin.x.value, q.bounds.origin.y.value},
                             {q.bounds.size.width.value, q.bounds.size.height.value}};
    return std::nullopt;
  }
  Point<Pixels> centre(Bounds<float> b) { return {px(b.origin.x + b.size.width / 2), px(b.origin.y + b.size.height / 2)}; }
};

// Default-built tokens are the colours expected when no theme is installed.
dedo_rive::theme_tokens::ColorTokens kit_colors() { return dedo_rive::theme_tokens::ColorTokens(); }

TEST_F(FailureSurface, CardStripAndTheme) {
  open(/*themed=*/false);
  surface("T", "detail");
  // Without a theme: the kit's colours. The strip is 2 px tall across the 42 rem card.
  std::vector<zoda::scene::Quad> strips = filled(kit_colors().destructive);
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips[0].bounds.size.height.value, 2);
  // The card is 42 * 16 = 672 px wide, so the strip measures 670.
  EXPECT_EQ(strips[0].bounds.size.width.value, 42 * 16 - 2);  // inside the card's 1 px border
  // The card: its surface, and its 1 px border in `border` over it.
  std::optional<zoda::scene::Quad> card, card_border;
  // The card's fill and its border are separate quads of the same width, so they are told apart by
  // background and by border colour.
  for (const zoda::scene::Quad& q : quads()) {
    if (q.bounds.size.width.value != 42 * 16) continue;
    if (q.background.solid == kit_colors().surface) card = q;
    if (q.border_widths.left.value == 1 && q.border_color == kit_colors().border) card_border = q;
  }
  ASSERT_TRUE(card && card_border);
  // (1000 - 672) / 2 = 164 px on either side.
  EXPECT_EQ(card->bounds.origin.x.value, (kWidth - 42 * 16) / 2);  // centred
  EXPECT_EQ(card_border->bounds.origin.y.value, card->bounds.origin.y.value);
  // One pixel lower than the card, because the strip starts below the top border.
  EXPECT_EQ(strips[0].bounds.origin.y.value, card->bounds.origin.y.value + 1);
  // A narrow window: the card fills it inside the 2 rem padding.
  t.platform_window(*handle).simulate_resize({px(400), px(600)}, 1.0f);
  draw();
  std::vector<zoda::scene::Quad> narrow = filled(kit_colors().destructive);
  ASSERT_EQ(narrow.size(), 1u);
  // The padding takes 32 px on each side and the border 1 px on each side: 400 - 64 - 2 = 334.
  EXPECT_EQ(narrow[0].bounds.size.width.value, 400 - 64 - 2);
}

TEST_F(FailureSurface, ThemeColours) {
  open();
  t.update([](App& app) {
    // Changes the token after the kit has set up its theme and before the surface is built, so the
    // surface has to read the current theme.
    dedo_rive::theme::Theme& theme = app.global_mut<dedo_rive::theme::Theme>();
    theme.tokens.colors.destructive = zoda::color::rgb(0x123456).to_hsla();
  });
  surface("T", "detail");
  EXPECT_EQ(filled(zoda::color::rgb(0x123456).to_hsla()).size(), 1u);
  // Without this check, a surface that painted both colours would pass.
  EXPECT_TRUE(filled(kit_colors().destructive).empty());
}

TEST_F(FailureSurface, CopyButtonsKeepSeparateFlags) {
  open();
  surface("Title", "line one\nline two");
  std::optional<Bounds<float>> first = button();
  ASSERT_TRUE(first);
  click(centre(*first));
  // The copied text is the title, an empty line and the whole detail; the hint "H" is left out.
  EXPECT_EQ(clipboard(), "Title\n\nline one\nline two");
  std::optional<Bounds<float>> copied = button();
  ASSERT_TRUE(copied);
  // The label can't be read from the scene, so the button's width stands for it.
  EXPECT_LT(copied->size.width, first->size.width);  // "Copied" is shorter than "Copy details"
  // The banner's flag is its own: it starts at "Copy details".
  banner("boom\r\nmore");
  std::optional<Bounds<float>> banner_button = button();
  ASSERT_TRUE(banner_button);
  // The same width as the surface's button before its click, so that click did not carry over to
  // the banner.
  EXPECT_EQ(banner_button->size.width, first->size.width);
  click(centre(*banner_button));
  // The copy keeps both lines and the CRLF, although the banner shows the first line alone.
  EXPECT_EQ(clipboard(), "This view could not be re-rendered\n\nboom\r\nmore");
  EXPECT_EQ(button()->size.width, copied->size.width);
}

TEST_F(FailureSurface, BannerShowsTheFirstLineOnly) {
  open();
  banner("abc\r\n");
  // Glyph rectangles serve as the fingerprint of what is shown. A carriage return or second line
  // that got painted would add or move glyphs, so all three banners must give equal lists.
  std::vector<Bounds<float>> crlf = glyphs();
  banner("abc");
  EXPECT_EQ(glyphs(), crlf);
  banner("abc\nsecond line");
  EXPECT_EQ(glyphs(), crlf);
  // The strip lies along the top edge, across the whole width.
  std::vector<zoda::scene::Quad> strips = filled(dedo_rive::theme_tokens::ColorTokens().destructive);
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips[0].bounds.origin.y.value, 0);
  EXPECT_EQ(strips[0].bounds.size.width.value, kWidth);
}

// The detail's glyphs: the rows of four glyphs of "aaaa\nbbbb\ncccc", top to bottom.
std::vector<Bounds<float>> detail_glyphs(std::vector<Bounds<float>> g) {
  // Sorts by row and then from left to right, so that the indexes used by the tests don't depend
  // on paint order.
  std::sort(g.begin(), g.end(), [](const Bounds<float>& a, const Bounds<float>& b) {
    return a.origin.y != b.origin.y ? a.origin.y < b.origin.y : a.origin.x < b.origin.x;
  });
  std::vector<Bounds<float>> out;
  for (size_t i = 0; i < g.size();) {
    size_t k = i;
    while (k < g.size() && g[k].origin.y == g[i].origin.y) ++k;
    // Keeps rows of exactly four glyphs, which drops the one-glyph "T" and "H" as well as longer
    // texts. Glyphs share a row only if their tops are equal, which is why each detail line
    // repeats a single letter. Any other text with four glyphs in a row would be taken for detail.
    if (k - i == 4) out.insert(out.end(), g.begin() + i, g.begin() + k);
    i = k;
  }
  return out;
}

TEST_F(FailureSurface, DetailHighlights) {
  open();
  zoda::Hsla highlight = t.read([](const App& app) { return dedo_rive::theme::Theme::global(app).tokens.colors.primary; });
  // The selection is painted in the primary colour at 28 percent of its alpha; filled() needs this
  // exact value to find it.
  highlight.a *= 0.28f;
  surface("T", "aaaa\nbbbb\ncccc", "H");
  std::vector<Bounds<float>> g = detail_glyphs(glyphs());
  // Three lines of four: indexes 0 to 3 are the first line, 4 to 7 the second and 8 to 11 the
  // third.
  ASSERT_EQ(g.size(), 12u);
  // A point 1 px in from the glyph's left edge and halfway down, so that it falls clearly inside
  // that glyph's line.
  auto inside = [&](size_t i) { return Point<Pixels>{px(g[i].origin.x + 1), px(g[i].origin.y + g[i].size.height / 2)}; };
  drag(inside(0), inside(2));  // within the first line
  EXPECT_EQ(filled(highlight).size(), 1u);
  // Index 10 is the third glyph of the last line (10 - 8 = 2), so the middle line is selected in
  // full.
  drag(inside(1), inside(10));  // first line to third: three rectangles
  std::vector<zoda::scene::Quad> three = filled(highlight);
  ASSERT_EQ(three.size(), 3u);
  // Each rectangle starts where the one above ends, so a selection over several lines shows no
  // gaps or overlaps, which would be visible with a translucent colour.
  EXPECT_EQ(three[1].bounds.origin.y.value, three[0].bounds.origin.y.value + three[0].bounds.size.height.value);
  EXPECT_EQ(three[2].bounds.origin.y.value, three[1].bounds.origin.y.value + three[1].bounds.size.height.value);
  // A selection that ends in another text of the window paints nothing here.
  content = [](Window& w, App& app) {
    zoda::Div top = zoda::div();
    // Gives the surface the upper 500 px and leaves the last 100 for the other text.
    top.style().size.height = zoda::Length(px(kHeight - 100));
    zoda::Div column = zoda::div().flex().flex_col();
    column.style().size.width = zoda::Length::fraction(1.0f);
    (void)std::move(top).child(failure::failure_surface("T", "aaaa\nbbbb\ncccc", "H", w, app));
    (void)std::move(column).child(std::move(top)).child(
        dedo_rive::text::TextView::markdown(zoda::SharedString("other"), zoda::SharedString("other words")));
    return zoda::element::into_any_element(std::move(column));
  };
  draw();
  // The surface is now less tall, so the glyph positions must be read again before they are used
  // as drag points.
  g = detail_glyphs(glyphs());
  ASSERT_EQ(g.size(), 12u);
  // Ends at y = 510, which is 10 px into the other text.
  drag(inside(1), {px(20), px(kHeight - 90)});
  EXPECT_TRUE(filled(highlight).empty());
  // A selection that stays inside the detail is painted again, so the drag before it left no
  // lasting effect.
  drag(inside(0), inside(2));
  EXPECT_EQ(filled(highlight).size(), 1u);
}

TEST_F(FailureSurface, CopiesTheWholeDetail) {
  shell_test::TempTree tree;
  // Declared after the tree and therefore destroyed before it, so the process has left the
  // temporary folder by the time the tree goes.
  mirvo_test::RestoreCwd cwd;
  ASSERT_EQ(::chdir(tree.path().c_str()), 0);
  open();
  const std::string detail = "at " + tree.at("main.js") + ":3 and " + tree.at("lib/a.js") + ":9";
  surface("T", detail);
  std::vector<Bounds<float>> shown = glyphs();
  surface("T", "at main.js:3 and lib/a.js:9");
  // Compares with a detail that is already short: equal glyph counts mean that both mentions of
  // the folder were cut, not just the first.
  EXPECT_EQ(glyphs().size(), shown.size());  // every mention shortened
  surface("T", detail);
  click(centre(*button()));
  // Shortening is for display alone; the clipboard gets the full paths.
  EXPECT_EQ(clipboard(), "T\n\n" + detail);  // unshortened
}

// A script view whose first render fails draws the failure surface through its port.
TEST_F(FailureSurface, ScriptViewDrawsIt) {
  shell_test::TempTree tree;
  // The error is thrown in render, so loading and constructing succeed and the failure first
  // appears when the view is drawn.
  tree.file("main.js", "import { View } from 'zoda'; export default class extends View { render() { throw new Error('nope'); } }");
  open();
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();
  zoda::Rc<rizi_vivuz::policy::Policy> policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> view;
  ASSERT_TRUE(t.in_window(*handle, [&](Window& w, App& app) {
    // Loading and constructing run inside this frame, which supplies the window, the application,
    // the runtime and the policy, so it must outlive both calls. It gets a downgraded reference to
    // the runtime; rt is what keeps the runtime alive.
    auto frame = rizi_vivuz::scope::push(&w, &app, rizi_vivuz::scope::Phase::Task, std::nullopt, rt.downgrade(), policy, {});
    auto type = qjs::load_app(*rt, tree.path(), "main.js");
    ASSERT_TRUE(type) << type.error().message();
    auto object = qjs::construct(*rt, *type);
    ASSERT_TRUE(object) << object.error().message();
    view = app.new_entity<rizi_vivuz::view::ScriptView>([&](zoda::Context<rizi_vivuz::view::ScriptView>&) {
      return rizi_vivuz::view::ScriptView::make(rt, std::move(*object), policy);
    });
  }));
  // Captures view by reference, so it has to be replaced before view is reset.
  content = [&](Window&, App&) { return zoda::element::into_any_element(zoda::AnyView(*view).into_element()); };
  draw();
  // One quad in the destructive colour is the accent strip, the sign that the failure surface was
  // drawn.
  EXPECT_EQ(filled(t.read([](const App& app) { return dedo_rive::theme::Theme::global(app).tokens.colors.destructive; })).size(),
            1u);
  // The order matters: new content first, then a draw so that the window stops showing the view,
  // then the reset. The last run lets pending work finish while the runtime still exists.
  content = [](Window&, App&) { return zoda::element::into_any_element(zoda::div()); };
  draw();
  view.reset();
  t.run_until_parked();
}

TEST(FailurePaths, CurrentFolderIsCut) {
  shell_test::TempTree tree;
  mirvo_test::RestoreCwd cwd;
  ASSERT_EQ(::chdir(tree.path().c_str()), 0);
  const std::string here = tree.path();
  // The separator goes along with the folder, so the result is relative and doesn't start with a
  // slash.
  EXPECT_EQ(failure::relative_error_paths(here + "/main.js:3"), "main.js:3");
  EXPECT_EQ(failure::relative_error_paths("at " + here + "/a.js and " + here + "/b/c.js"), "at a.js and b/c.js");
  // A neighbouring folder whose name merely begins the same way isn't inside the current one, so
  // its path stays whole.
  EXPECT_EQ(failure::relative_error_paths(here + "x/y.js"), here + "x/y.js");  // no separator after it
  // The folder by itself is also kept, since no separator follows it; cutting it would leave an
  // empty text.
  EXPECT_EQ(failure::relative_error_paths(here), here);
}

}  // namespace failure_surface_test
