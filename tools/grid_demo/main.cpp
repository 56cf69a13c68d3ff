// mirvo-grid-demo: paints a terminal grid in a window on $DISPLAY, to look at what the grid
// painter draws: an emulator fed a fixed screen of coloured and styled text, box drawing, block
// elements, shades, braille and Powerline separators, painted by the pane's painter at the
// pane's cell size. It has no core and takes no input.
//
//   mirvo-grid-demo [--seconds N] [--unfocused]    (ends after N seconds; 0 or none: when closed)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/terminal/grid.h"
#include "src/terminal/paint_grid.h"
#include "src/vt/vt.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/ui_thread.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/canvas.h"
#include "zoda/window/window.h"
#include "zoda_linux/platform.h"

namespace {

using mirvo_app::terminal::Grid;

// Rows end in \r\n because a bare line feed moves an emulator's cursor down without returning it
// to column 0. A hex escape takes in all hex digits after it, so text that follows one has to
// start with another character, such as the space before "ab", or in a new literal. The text makes
// 13 rows and leaves the cursor at the start of the next.
constexpr std::string_view kScreen =
    "\x1b[1;38;2;120;200;255mmirvo grid\x1b[0m  \x1b[31mred \x1b[32mgreen \x1b[33myellow \x1b[34mblue "
    "\x1b[35mmagenta \x1b[36mcyan\x1b[0m  \x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munderline\x1b[0m "
    "\x1b[9mstruck\x1b[0m \x1b[2mfaint\x1b[0m \x1b[7minverse\x1b[0m\r\n"
    "\r\n"
    "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90"
    "  \xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\xa6\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97"
    "  \xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xae  \xe2\x94\x8f\xe2\x94\x81\xe2\x94\x81\xe2\x94\xb3\xe2\x94\x81\xe2\x94\x81\xe2\x94\x93\r\n"
    "\xe2\x94\x82 ab \xe2\x94\x82 cd \xe2\x94\x82  \xe2\x95\x91 x \xe2\x95\x91 y \xe2\x95\x91  \xe2\x94\x82   \xe2\x94\x82  \xe2\x94\x83  \xe2\x94\x83  \xe2\x94\x83\r\n"
    "\xe2\x94\x9c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xbc\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xa4"
    "  \xe2\x95\xa0\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\xac\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\xa3"
    "  \xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf  \xe2\x94\xa3\xe2\x94\x81\xe2\x94\x81\xe2\x95\x8b\xe2\x94\x81\xe2\x94\x81\xe2\x94\xab\r\n"
    "\xe2\x94\x82 12 \xe2\x94\x82 34 \xe2\x94\x82  \xe2\x95\x91 z \xe2\x95\x91 w \xe2\x95\x91  \xe2\x94\x84\xe2\x94\x84\xe2\x94\x84\xe2\x94\x84\xe2\x94\x84  \xe2\x94\x83  \xe2\x94\x83  \xe2\x94\x83\r\n"
    "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xb4\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98"
    "  \xe2\x95\x9a\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\xa9\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x9d"
    "  \xe2\x95\x8e\xe2\x95\x8e\xe2\x95\x8e\xe2\x95\x8e\xe2\x95\x8e  \xe2\x94\x97\xe2\x94\x81\xe2\x94\x81\xe2\x94\xbb\xe2\x94\x81\xe2\x94\x81\xe2\x94\x9b\r\n"
    "\r\n"
    "blocks \xe2\x96\x81\xe2\x96\x82\xe2\x96\x83\xe2\x96\x84\xe2\x96\x85\xe2\x96\x86\xe2\x96\x87\xe2\x96\x88\xe2\x96\x89\xe2\x96\x8a\xe2\x96\x8b\xe2\x96\x8c\xe2\x96\x8d\xe2\x96\x8e\xe2\x96\x8f"
    "  shades \xe2\x96\x91\xe2\x96\x91\xe2\x96\x92\xe2\x96\x92\xe2\x96\x93\xe2\x96\x93\xe2\x96\x88\xe2\x96\x88"
    "  quadrants \xe2\x96\x96\xe2\x96\x97\xe2\x96\x98\xe2\x96\x99\xe2\x96\x9a\xe2\x96\x9b\xe2\x96\x9c\xe2\x96\x9d\xe2\x96\x9e\xe2\x96\x9f\r\n"
    "braille \xe2\xa0\x8b\xe2\xa0\x99\xe2\xa0\xb9\xe2\xa0\xb8\xe2\xa0\xbc\xe2\xa0\xb4\xe2\xa0\xa6\xe2\xa0\xa7\xe2\xa0\x87\xe2\xa0\x8f \xe2\xa3\xbf\xe2\xa3\xbf\xe2\xa1\x87\xe2\xa2\xb8"
    "  record \xe2\x8f\xba  wide \xe6\xbc\xa2\xe5\xad\x97 ok\r\n"
    "\r\n"
    "\x1b[30;44m main \x1b[34;42m\xee\x82\xb0\x1b[30;42m src/terminal \x1b[32;45m\xee\x82\xb0\x1b[30;45m grid \x1b[35;49m\xee\x82\xb0"
    "\x1b[0m  \x1b[34m\xee\x82\xb6\x1b[30;44m rounded \x1b[34;49m\xee\x82\xb4\x1b[0m  \x1b[33m\xee\x82\xb8\xee\x82\xba\xee\x82\xbc\xee\x82\xbe\x1b[0m\r\n"
    "\r\n";

// Two rows of 64 spaces, so that the background colours alone show, then a prompt line. The first
// row steps through palette indices by 3, from 16 to 16 + 63 * 3 = 205, which stays inside the
// 256-colour range. The second uses direct RGB.
std::string colour_bars() {
  std::string out;
  for (int i = 0; i < 64; ++i) out += "\x1b[48;5;" + std::to_string(16 + i * 3) + "m ";
  out += "\x1b[0m\r\n";
  for (int i = 0; i < 64; ++i) {
    // Steps of 4 keep both channels within 0 to 255: the last cell, i = 63, has v = 252 and 255 -
    // v = 3.
    int v = i * 4;
    out += "\x1b[48;2;" + std::to_string(v) + ";" + std::to_string(255 - v) + ";128m ";
  }
  // Colours are reset before the line break so that the last background doesn't carry on into
  // later text. The final line has no break, which leaves the cursor right behind it.
  out += "\x1b[0m\r\n\r\n$ echo \x1b[1;32mdone\x1b[0m -> != == <= >= ";
  return out;
}

// The grid is shared with the canvas callbacks, which copy the pointer and the focus flag instead
// of referring to the view, so they don't depend on where the view lives when they are called.
struct DemoView {
  std::shared_ptr<Grid> grid;
  bool focused = true;
  zoda::AnyElement render(zoda::Window& window, zoda::Context<DemoView>&) {
    const mirvo_app::terminal::CellSize cell = mirvo_app::terminal::cell_size(window);
    auto c = zoda::canvas(
        [grid = grid, cell](zoda::Bounds<zoda::Pixels> bounds, zoda::Window& w, zoda::App&) {
          // The grid gets as many columns and rows as the canvas bounds hold at the current cell
          // size, so a resized window changes the grid's dimensions. The scale factor is passed
          // along with the cell size.
          auto fits = mirvo_app::terminal::grid_size(bounds.size.width.value, bounds.size.height.value, cell.width,
                                                     cell.height);
          grid->fit(fits.cols, fits.rows, cell.width, cell.height, w.scale_factor());
        },
        [grid = grid, focused = focused](zoda::Bounds<zoda::Pixels> bounds, zoda::Window& w, zoda::App& app) {
          mirvo_app::terminal::paint_grid(bounds, *grid, focused, w, app);
        });
    // Full width and height tie the canvas, and through its bounds the grid, to the space the
    // window gives it.
    c.style().size.width = zoda::Length::fraction(1.0f);
    c.style().size.height = zoda::Length::fraction(1.0f);
    return zoda::element::into_any(std::move(c));
  }
};

}  // namespace

// Exit status is 2 for a bad command line, 1 when there is no display or the window can't be
// opened, and 0 otherwise.
int main(int argc, char** argv) {
  double seconds = 0;
  bool focused = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A trailing --seconds without a value fails this test and ends in the usage message. A value
    // that is not a number reads as 0 in atof, which means no time limit.
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--unfocused") {
      focused = false;
    } else {
      std::fprintf(stderr, "usage: mirvo-grid-demo [--seconds N] [--unfocused]\n");
      return 2;
    }
  }
  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions platform_options;
  platform_options.system_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(platform_options));
  if (platform->is_headless()) {
    std::fprintf(stderr, "mirvo-grid-demo: no X display (is DISPLAY set?)\n");
    return 1;
  }
  // Set from inside the run callback, which returns nothing, and read once run has come back.
  int status = 0;
  zoda::Application::with_platform(platform).run([&](zoda::App& app) {
    // The fixed text fits this starting size without wrapping or scrolling: its first row is
    // exactly 90 cells wide, and with the colour bars and the prompt it takes 17 of the 20 rows.
    auto grid = std::make_shared<Grid>(90, 20, nullptr);
    // Written before the window opens, so the content is already there for the first frame.
    grid->vt->write(kScreen);
    grid->vt->write(colour_bars());
    zoda::WindowOptions options;
    options.window_bounds = zoda::platform::WindowBounds::windowed({{}, {zoda::px(900), zoda::px(440)}});
    options.title = "mirvo-grid-demo";
    options.app_id = "mirvo-grid-demo";
    auto opened = app.open_window<DemoView>(std::move(options), [&](zoda::Window&, zoda::App& inner) {
      return inner.new_entity<DemoView>([&](zoda::Context<DemoView>&) { return DemoView{grid, focused}; });
    });
    // Without a window there is nothing for the user to close, so the application is told to quit
    // here.
    if (!opened) {
      std::fprintf(stderr, "mirvo-grid-demo: %s\n", opened.error().to_string().c_str());
      status = 1;
      app.quit();
      return;
    }
    if (seconds > 0) {
      // The coroutine gets the app handle and the seconds as parameters, not captures: parameters
      // are copied or moved into its frame, while the lambda object is gone by the end of this
      // statement, long before the timer fires. Detaching lets the task run on with no one holding
      // it.
      app.foreground_executor()
          .spawn([](zoda::app::AsyncApp cx, double s) -> zoda::Async<void> {
            // Fractions count down to a millisecond: 2.5 becomes 2500.
            co_await cx.background_executor().timer(zoda::Duration::milliseconds(int64_t(s * 1000)));
            (void)cx.update([](zoda::App& a) { a.quit(); });
          }(app.to_async(), seconds))
          .detach();
    }
  });
  return status;
}
