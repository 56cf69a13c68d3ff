/*
 * Opens a real application window, paints a fixed 480x320 page through the window's own paint
 * operations and returns the result as an image. render() starts the application and opens a
 * window whose root view builds an element that calls paint_page. The outcome of that painting
 * travels back through a pointer to a local of render(), which is read once the window is open.
 * Only a successful painting is turned into an image; otherwise the first error is returned in its
 * place.
 */
#include "tools/zoda_demo/painting.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zoda_demo/app_window.h"
#include "zoda/app/app.h"
#include "zoda/assets/assets.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"
#include "zoda/text_system/line.h"
#include "zoda/window/window.h"
#include "zoda_linux/platform.h"

namespace zoda_demo::painting {

namespace {

using namespace zoda;

// Drawn in a 16x16 view box; paint_page hands it over as bytes, so no asset file is needed.
constexpr std::string_view kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
    R"(<path d="M8 1 L15 15 L1 15 Z" fill="black"/><circle cx="8" cy="10" r="2" fill="white"/></svg>)";

Hsla rgb(uint32_t hex) { return color::rgb(hex).to_hsla(); }

Bounds<Pixels> box(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

// A 64x48 image: a blue-to-green gradient with a red diagonal, straight-alpha BGRA.
std::shared_ptr<const RenderImage> gradient_image() {
  ImageFrame frame;
  frame.width = 64;
  frame.height = 48;
  frame.pixels.resize(size_t(frame.width) * frame.height * 4);
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      uint8_t* p = &frame.pixels[(size_t(y) * frame.width + x) * 4];
      // Integer division maps the 64 columns onto the 48 rows, from (0, 0) to (63, 47). Some rows
      // get two red pixels: x = 4 and x = 5 both give y = 3.
      bool diagonal = x * 3 / 4 == y;
      // The largest x is 63, so x * 4 reaches 252 and neither channel leaves the range of a byte.
      p[0] = diagonal ? 0 : uint8_t(255 - x * 4);  // blue
      p[1] = diagonal ? 0 : uint8_t(x * 4);        // green
      p[2] = diagonal ? 255 : 0;                   // red
      p[3] = 255;
    }
  }
  return std::make_shared<const RenderImage>(RenderImage::Frames{std::move(frame)});
}

// Paints the page into the window's next scene; answers the first error of a sprite.
Result<void> paint_page(Window& window, App& app) {
  Style page;
  page.background = style::Fill{Background::from(rgb(0xf0f0f0))};
  // The last argument paints a box's content between its layers; the boxes on this page have none,
  // so it does nothing.
  page.paint(box(0, 0, 480, 320), window, app, [](Window&, App&) {});

  // A card: background, a 1 px border, rounded corners, a drop shadow and an inset one.
  Style card;
  card.background = style::Fill{Background::from(rgb(0xffffff))};
  card.border_color = rgb(0x3060c0);
  card.border_widths = Edges<AbsoluteLength>::all(px(2));
  card.corner_radii = Corners<AbsoluteLength>::all(px(10));
  card.box_shadow = {style::BoxShadow{Hsla{0, 0, 0, 0.45f}, {px(4), px(6)}, px(8), px(0), false},
                     style::BoxShadow{Hsla{0.6f, 0.8f, 0.5f, 0.35f}, {px(0), px(0)}, px(6), px(0), true}};
  card.paint(box(24, 24, 200, 120), window, app, [](Window&, App&) {});

  // A border alone: drawn as strips around a hole that shows what lies beneath.
  Style frame;
  frame.border_color = rgb(0xd04020);
  frame.border_widths = Edges<AbsoluteLength>::all(px(4));
  frame.paint(box(256, 24, 200, 120), window, app, [](Window&, App&) {});

  // An image with rounded corners, and an icon (16x16 drawn at 48x48) in orange.
  Result<void> image = window.paint_image(box(264, 32, 96, 72), box(264, 32, 96, 72),
                                          Corners<Pixels>::all(px(12)), gradient_image(), 0, false);
  // An error ends the painting here, so the icon and the text below are not drawn either.
  if (!image) return image;
  // The icon is text while paint_svg takes unsigned bytes, hence the copy, which has to live until
  // the call returns.
  std::vector<uint8_t> bytes(kIcon.begin(), kIcon.end());
  Result<void> icon = window.paint_svg(box(384, 44, 48, 48), SharedString("demo/triangle.svg"),
                                       std::span<const uint8_t>(bytes),
                                       scene::TransformationMatrix::unit(), rgb(0xe08000), app);
  if (!icon) return icon;

  // A line of text: plain, underlined and struck-through runs, centred in the page.
  std::string text = "Plain, underlined and struck text";
  Font sans = text_system::font("DejaVu Sans");
  // Run lengths count bytes and together must cover the text exactly: "Plain, " is 7, "underlined
  // and " is 15 and the last run takes the remaining 33 - 22 = 11. Changing the text means
  // recounting the first two.
  TextRun plain{7, sans, rgb(0x202020), std::nullopt, std::nullopt, std::nullopt};
  TextRun underlined{15, sans, rgb(0x2050d0), std::nullopt, text_system::UnderlineStyle{px(1), std::nullopt, false},
                     std::nullopt};
  TextRun struck{text.size() - 22, sans, rgb(0xa02020), rgb(0xfff0a0), std::nullopt,
                 text_system::StrikethroughStyle{px(1), std::nullopt}};
  std::vector<TextRun> runs{plain, underlined, struck};
  text_system::ShapedLine line = window.text_system().shape_line(SharedString(text), px(20), runs);
  // The run backgrounds go first, so that the yellow behind the struck text lies under its glyphs.
  // Origin, line height, alignment and width must be the same in both calls, or the two drift
  // apart.
  line.paint_background({px(0), px(200)}, px(28), style::TextAlign::Center, px(480), window, app);
  return line.paint({px(0), px(200)}, px(28), style::TextAlign::Center, px(480), window, app);
}

// The page as a window's root view: its element paints the page in every frame.
struct PageElement : element::ElementDefaults {
  using RequestLayoutState = element::NoState;
  using PrepaintState = element::NoState;
  // Not owned; it must outlive the window, since every paint writes to it.
  Result<void>* outcome;

  std::pair<LayoutId, RequestLayoutState> request_layout(const GlobalElementId*, const inspector::InspectorElementId*,
                                                         Window& window, App& app) {
    // Default style and no children: the layout result does not matter, because paint_page uses
    // fixed window coordinates and the bounds given to paint are ignored.
    return {window.request_layout(Style{}, {}, app), {}};
  }
  PrepaintState prepaint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels>,
                         RequestLayoutState&, Window&, App&) {
    return {};
  }
  void paint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels>, RequestLayoutState&,
             PrepaintState&, Window& window, App& app) {
    *outcome = paint_page(window, app);
  }
};

// Passes the pointer on to a new element at each render, so all frames report to the same place
// and the latest one overwrites the earlier outcome.
struct Root {
  Result<void>* outcome;
  AnyElement render(Window&, Context<Root>&) { return element::into_any(PageElement{{}, outcome}); }
};

}  // namespace

Result<RgbaImage> render() {
  zoda_linux::PlatformOptions options;
  options.system_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(options));
  if (platform->is_headless()) return err(Errc::platform, "the painting page needs an X display (is DISPLAY set?)");
  // Starts as an error, so that a run that ends without calling the callback still returns
  // something meaningful.
  Result<RgbaImage> shot = err(Errc::platform, "the application did not launch");
  // Declared before the application runs because the root view and its elements keep a pointer to
  // it.
  Result<void> painted;
  Application::with_platform(platform).run([&](App& app) {
    install_services(app);
    WindowOptions window_options;
    window_options.window_bounds = platform::WindowBounds::windowed(box(0, 0, 480, 320));
    window_options.title = "zoda-demo: painting";
    // The window draws its first frame as it opens: the page is painted then.
    auto window = app.open_window<Root>(std::move(window_options), [&](Window&, App& app) {
      return app.new_entity<Root>([&](Context<Root>&) { return Root{&painted}; });
    });
    if (!window) {
      shot = std::unexpected(std::move(window.error()));
    } else {
      // The outer result tells whether the window could still be reached, while shot receives the
      // painting's own outcome. The painting error is checked first, so a half-painted page is
      // never returned as an image.
      auto drawn = app.update_window(*window, [&](AnyView, Window& w, App&) {
        shot = painted ? w.render_to_image() : Result<RgbaImage>(std::unexpected(painted.error()));
      });
      if (!drawn) shot = err(Errc::platform, "the window closed before it was drawn");
    }
    // Reached on success and on failure alike; without it run() would keep going and shot would
    // not be returned.
    app.quit();
  });
  return shot;
}

}  // namespace zoda_demo::painting
