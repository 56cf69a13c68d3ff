// zoda-demo: a developer program that draws the framework's demo pages, in an X11 window of the
// Linux platform or off screen (--headless).
//
//   zoda-demo --page probe --shot probe.png          (a window; the shot is read from the X server)
//   zoda-demo --page probe --headless --shot probe.png
//   zoda-demo --page painting --shot painting.png    (painted through an application window)
//   zoda-demo --page hit --print-events               (two hitboxes; mouse-down listeners print JSON)
//   zoda-demo --page keys --print-events              (a focused text view; key-downs and text as JSON)
//   zoda-demo --page text-buffer --print-events       (a text area's state with its carets; each change of
//                                                     its text and selections as JSON)
//   zoda-demo --page fields --print-events           (single-line, masked and number fields, a text
//                                                     area and a code editor; their events,
//                                                     selections, searches and boxes print JSON)
//   zoda-demo --page fields --focus editor --file F  (the editor focused at start, holding file F)
//   zoda-demo --page fields --language-services     (the code editor with small in-process language
//                                                     services; its menus print as JSON)
//   zoda-demo --page fields --language NAME [--file F] (the code editor highlighted by the shell's
//                                                     grammar highlighter for NAME, a shipped language)
//   zoda-demo --page gallery --print-events           (interactive divs; clicks and drops print JSON)
//   zoda-demo --page clipboard --clipboard-write TEXT --hold-ms 5000   (owns the clipboard)
//   zoda-demo --page clipboard --clipboard-read      (prints the clipboard's entries as JSON)
//   zoda-demo --page lists                            (a uniform list and a variable-height list)
//   zoda-demo --page anchored                         (a menu anchored near the right edge)
//   zoda-demo --page images --shot images.png        (decoded images; shot once every one shows)
//   zoda-demo --page images --image-url URL           (the first cell fetched over http or https)
//   zoda-demo --page a11y --print-events              (roles for assistive clients; presses and focus as JSON)
//   zoda-demo --page notify --notify-title T --notify-body B --notify-action ID:LABEL
//                                                     (a system notification; answers print JSON)
//   zoda-demo --page kit-theme --print-events       (the kit's theme tokens, curves, a spring and a
//                                                     reveal; spring frames print JSON)
//   zoda-demo --page kit-theme --theme FILE          (the tokens of a palette file; a file that does
//                                                     not read exits with status 2)
//   zoda-demo --page kit-overlays --print-events    (the kit's dialog, sheet, popovers, hover card,
//                                                     tooltips and toasts; closes, opens and toast
//                                                     statuses print JSON)
//   zoda-demo --page kit-overlays --open dialog      (opened as the page starts: dialog, sheet,
//                                                     popover or toasts)
//   zoda-demo --page kit-controls --print-events    (the kit's buttons, check boxes, switches,
//                                                     radios, tabs, select, sliders and display
//                                                     parts; each callback prints JSON)
//   zoda-demo --page kit-inputs --month 2026-02     (a number input, a six-digit code and a date
//                                                     picker whose calendar shows that month;
//                                                     with --print-events, text changes, code
//                                                     events and chosen dates print JSON)
//   zoda-demo --page kit-scroll --print-events      (the kit's virtual list, scrollbars, horizontal
//                                                     scroll area and edge auto-scroll; the list's
//                                                     rendered range prints JSON)
//   zoda-demo --page kit-scroll --scroll-to N        (row N scrolled to the list's centre as the
//                                                     page opens)
//   zoda-demo --page kit-panels --print-events      (the centre of a saved dock layout: splits as
//                                                     resizable groups, groups as their active
//                                                     panel; the layout at start and the sizes
//                                                     after each drag print JSON)
//   zoda-demo --page kit-dock --print-events         (a dock area with docks, two centre groups, tab
//                                                     strips and buttons; each dock event prints a
//                                                     line; --dump prints the saved layout after the
//                                                     first laid-out frame, and so does the key D)
//   zoda-demo --page kit-dock --state FILE           (the layout saved in FILE)
//   zoda-demo --page kit-panels --state FILE         (the layout saved in FILE; one that does not
//                                                     read exits with status 2)
//   zoda-demo --page rich-text --file F --dump      (the Markdown file F run through a text view
//                                                     state and printed as one JSON object with its
//                                                     plain "text"; --html for an HTML file; a file
//                                                     that does not read or is not UTF-8 exits
//                                                     with status 2; --stream-chunk N [--stream-ms M]
//                                                     hands it over growing by N bytes, M virtual ms
//                                                     apart; --print-events prints each applied
//                                                     result; --select-all [--copy-as-markdown] adds
//                                                     "copied")
//   zoda-demo --page selection --print-events       (labels selectable as one window selection;
//                                                     ctrl-c copies, printing {"copied": TEXT})
//   zoda-demo --page selection --label TEXT ...       (the labels, one per --label, in order)
//   zoda-demo --page selection --file A [--file B]... (text views of the documents below the labels)
//   zoda-demo --page rich-text --file F [--html] [--scrollable] [--max-lines N] [--stream-chunk N --stream-ms M]
//             [--copy-as-markdown] [--print-events] [--shot PNG]
//                                                     (the file in a text view window; the shot once it all shows)
//   zoda-demo --page text --headless --shot text.png (an element page: drawn by a window's frame
//                                                     cycle, off screen on the test platform)
//   zoda-demo --page gallery --inspect                (the element inspector's panel, picking)
//   options: --page NAME, --size WxH, --pos X,Y, --scale S, --headless, --shot FILE.png (after the
//   first presented frame), --frames N, --hold-ms MS, --bench NAME (prints name=value lines)
//   A window ends after --frames frames (1) and --hold-ms more milliseconds (0); the pages that
//   take input run until their window is closed unless --frames or --hold-ms is given.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>
#include <thread>

#include "kit/syntax/languages.h"
#include "support/log.h"
#include "tools/zoda_demo/a11y_page.h"
#include "tools/zoda_demo/anchored_page.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/clipboard_page.h"
#include "tools/zoda_demo/fields_page.h"
#include "tools/zoda_demo/gallery_page.h"
#include "tools/zoda_demo/hit_page.h"
#include "tools/zoda_demo/images_page.h"
#include "tools/zoda_demo/keys_page.h"
#include "tools/zoda_demo/text_buffer_page.h"
#include "tools/zoda_demo/text_file.h"
#include "tools/zoda_demo/kit_controls_page.h"
#include "tools/zoda_demo/kit_inputs_page.h"
#include "tools/zoda_demo/kit_overlays_page.h"
#include "tools/zoda_demo/kit_dock_page.h"
#include "tools/zoda_demo/kit_panels_page.h"
#include "tools/zoda_demo/kit_scroll_page.h"
#include "tools/zoda_demo/selection_page.h"
#include "tools/zoda_demo/kit_theme_file.h"
#include "tools/zoda_demo/kit_theme_page.h"
#include "tools/zoda_demo/lists_page.h"
#include "tools/zoda_demo/notify_page.h"
#include "tools/zoda_demo/rich_text_page.h"
#include "tools/zoda_demo/rich_text_window.h"
#include "tools/zoda_demo/pages.h"
#include "tools/zoda_demo/painting.h"
#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"
#include "zoda/async/ui_thread.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_linux/window.h"
#include "zoda_test/app.h"

namespace zoda_demo {

namespace {

struct Options {
  std::string page = "probe";
  std::optional<zoda::Size<zoda::Pixels>> size;
  std::optional<zoda::Point<zoda::Pixels>> position;
  float scale = 1;
  bool headless = false;
  std::string shot;
  std::string image_url;
  int frames = 1;
  int hold_ms = 0;
  bool limited = false;  // --frames or --hold-ms given
  std::string bench;
  bool print_events = false;
  std::optional<std::string> clipboard_write;
  bool clipboard_read = false;
  std::optional<std::string> theme_file;  // --theme
  std::optional<std::string> open;        // --open
  std::optional<size_t> scroll_to;        // --scroll-to
  std::optional<std::string> state_file;  // --state
  bool dump = false;                      // --dump
  std::optional<std::string> focus;       // --focus
  bool language_services = false;         // --language-services
  std::optional<std::string> language;    // --language
  std::optional<std::string> file;        // --file (the last one)
  std::vector<std::string> files;         // --file, repeated (the selection page)
  bool html = false;                      // --html
  std::optional<size_t> stream_chunk;     // --stream-chunk
  std::optional<size_t> stream_ms;        // --stream-ms
  bool select_all = false;                // --select-all
  bool copy_as_markdown = false;          // --copy-as-markdown
  bool scrollable = false;                // --scrollable
  std::optional<size_t> max_lines;        // --max-lines
  std::vector<std::string> labels;        // --label, repeated
  std::optional<kit_inputs_page::Month> month;  // --month
  notify_page::Options notify;
};

[[noreturn]] void usage(std::string_view problem) {
  std::fprintf(stderr, "zoda-demo: %.*s\n", int(problem.size()), problem.data());
  std::fprintf(stderr,
               "usage: zoda-demo [--page NAME] [--size WxH] [--pos X,Y] [--scale S] [--headless] [--shot FILE.png]\n"
               "                 [--frames N] [--hold-ms MS] [--bench NAME] [--print-events] [--inspect]\n"
               "                 [--clipboard-write TEXT] [--clipboard-read] [--image-url URL] [--theme FILE]\n"
               "                 [--open dialog|sheet|popover|toasts] [--scroll-to ROW] [--state FILE]\n"
               "                 [--focus input|textarea|editor|password|number|tokens] [--file FILE]\n"
               "                 [--language NAME] [--language-services]\n"
                 "                 [--html] [--dump] [--stream-chunk N] [--stream-ms M] [--select-all]\n"
               "                 [--copy-as-markdown] [--scrollable] [--max-lines N] [--label TEXT]...\n"
               "                 [--notify-title T] [--notify-body B] [--notify-action ID:LABEL]...\n");
  std::exit(2);
}

bool parse_pair(std::string_view text, char separator, float& a, float& b) {
  std::string copy(text);
  char tail = 0;
  char format[] = "%f?%f%c";
  format[2] = separator;
  return std::sscanf(copy.c_str(), format, &a, &b, &tail) == 2;
}

int parse_int(std::string_view text, std::string_view option) {
  std::string copy(text);
  char* end = nullptr;
  long value = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || *end || value < 0 || value > 1000000) usage(std::string(option) + " wants a whole number");
  return int(value);
}

// A whole number of at least `least`; a smaller one is the usage error `wants`.
size_t parse_at_least(std::string_view text, std::string_view option, int least, std::string_view wants) {
  const int n = parse_int(text, option);
  if (n < least) usage(wants);
  return size_t(n);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) usage(std::string(arg) + " wants a value");
      return argv[++i];
    };
    if (arg == "--page") {
      o.page = value();
    } else if (arg == "--size") {
      float w, h;
      if (!parse_pair(value(), 'x', w, h) || w < 1 || h < 1) usage("--size wants WxH");
      o.size = zoda::Size<zoda::Pixels>{zoda::px(w), zoda::px(h)};
    } else if (arg == "--pos") {
      float x, y;
      if (!parse_pair(value(), ',', x, y)) usage("--pos wants X,Y");
      o.position = zoda::Point<zoda::Pixels>{zoda::px(x), zoda::px(y)};
    } else if (arg == "--scale") {
      std::string text(value());
      o.scale = std::strtof(text.c_str(), nullptr);
      if (!(o.scale >= 0.25f && o.scale <= 8)) usage("--scale wants a factor between 0.25 and 8");
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--shot") {
      o.shot = value();
    } else if (arg == "--image-url") {
      o.image_url = value();
    } else if (arg == "--frames") {
      o.frames = std::max(1, parse_int(value(), arg));
      o.limited = true;
    } else if (arg == "--hold-ms") {
      o.hold_ms = parse_int(value(), arg);
      o.limited = true;
    } else if (arg == "--bench") {
      o.bench = value();
    } else if (arg == "--print-events") {
      o.print_events = true;
    } else if (arg == "--inspect") {
      set_inspect_windows(true);
    } else if (arg == "--clipboard-write") {
      o.clipboard_write = std::string(value());
    } else if (arg == "--theme") {
      o.theme_file = std::string(value());
    } else if (arg == "--open") {
      o.open = std::string(value());
      if (!kit_overlays_page::opens(*o.open)) usage("--open wants dialog, sheet, popover or toasts");
    } else if (arg == "--scroll-to") {
      const int row = parse_int(value(), arg);
      if (size_t(row) >= kit_scroll_page::kRows) usage("--scroll-to wants a row from 0 to 999999");
      o.scroll_to = size_t(row);
    } else if (arg == "--dump") {
      o.dump = true;
    } else if (arg == "--state") {
      o.state_file = std::string(value());
    } else if (arg == "--label") {
      o.labels.emplace_back(value());
    } else if (arg == "--focus") {
      o.focus = std::string(value());
      if (!fields_page::is_field(*o.focus)) usage("--focus wants input, textarea, editor, password, number or tokens");
    } else if (arg == "--file") {
      o.file = std::string(value());
      o.files.push_back(*o.file);
    } else if (arg == "--html") {
      o.html = true;
    } else if (arg == "--stream-chunk") {
      o.stream_chunk = parse_at_least(value(), arg, 1, "--stream-chunk wants a byte count of at least 1");
    } else if (arg == "--stream-ms") {
      o.stream_ms = parse_at_least(value(), arg, 0, "--stream-ms wants milliseconds, 0 or more");
    } else if (arg == "--select-all") {
      o.select_all = true;
    } else if (arg == "--copy-as-markdown") {
      o.copy_as_markdown = true;
    } else if (arg == "--scrollable") {
      o.scrollable = true;
    } else if (arg == "--max-lines") {
      o.max_lines = parse_at_least(value(), arg, 1, "--max-lines wants a line count of at least 1");
    } else if (arg == "--month") {
      o.month = kit_inputs_page::parse_month(value());
      if (!o.month) usage("--month wants YYYY-MM");
    } else if (arg == "--language-services") {
      o.language_services = true;
    } else if (arg == "--language") {
      o.language = std::string(value());
      if (!kit_syntax::find_language(*o.language)) usage("--language: " + *o.language + " is not a shipped language");
    } else if (arg == "--clipboard-read") {
      o.clipboard_read = true;
    } else if (arg == "--notify-title") {
      o.notify.title = value();
    } else if (arg == "--notify-body") {
      o.notify.body = value();
    } else if (arg == "--notify-action") {
      std::pair<std::string, std::string> action;
      if (!notify_page::parse_action(value(), action)) usage("--notify-action wants ID:LABEL");
      o.notify.actions.push_back(std::move(action));
    } else {
      usage("unknown option " + std::string(arg));
    }
  }
  return o;
}

// An off-screen renderer for the page at the options' size and scale.
std::unique_ptr<zoda_gl::GlRenderer> off_screen_renderer(const Options& o, const pages::Page& page) {
  zoda::Size<zoda::Pixels> size = o.size.value_or(page.size);
  zoda_gl::RenderSurface surface;
  surface.size = {{int32_t(size.width.value * o.scale + 0.5f)}, {int32_t(size.height.value * o.scale + 0.5f)}};
  surface.transparent = !page.opaque;
  auto renderer = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
  if (renderer) return std::move(*renderer);
  std::fprintf(stderr, "zoda-demo: %s\n", renderer.error().to_string().c_str());
  return nullptr;
}

// Presents --frames frames drawn by `frame_of(renderer)`, shoots the first with --shot, runs the
// frame benchmark when asked and holds for --hold-ms.
template <class Frame>
int present_frames(const Options& o, zoda_gl::GlRenderer& renderer, Frame frame_of) {
  auto frame = [&]() -> bool {
    auto presented = frame_of(renderer);
    if (!presented) std::fprintf(stderr, "zoda-demo: %s\n", presented.error().to_string().c_str());
    return bool(presented);
  };
  for (int i = 0; i < o.frames; ++i) {
    if (!frame()) return 1;
    if (i == 0 && !o.shot.empty()) {
      auto image = renderer.presented_image();
      if (!image || !write_png(*image, o.shot)) return 1;
    }
  }
  if (o.bench == "frame") {
    // Paint, finish and present, read back so the GPU's work is counted.
    constexpr int runs = 100;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
      if (!frame()) return 1;
    }
    (void)renderer.presented_image();
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / runs;
    std::printf("frames=%d\nframe_mean_us=%.1f\n", runs, us);
  } else if (!o.bench.empty()) {
    std::fprintf(stderr, "zoda-demo: no benchmark named %s (there is: frame)\n", o.bench.c_str());
    return 2;
  }
  if (o.hold_ms) std::this_thread::sleep_for(std::chrono::milliseconds(o.hold_ms));
  return 0;
}

// Draws a scene page off screen.
int run_headless(const Options& o, const pages::Page& page) {
  std::unique_ptr<zoda_gl::GlRenderer> renderer = off_screen_renderer(o, page);
  if (!renderer) return 1;
  zoda::Scene scene;
  return present_frames(o, *renderer, [&](zoda_gl::GlRenderer& r) {
    scene.clear();
    page.paint(scene, *r.sprite_atlas(), o.scale);
    scene.finish();
    return r.present(scene);
  });
}

// The page as a window's root view: every frame it paints into the frame being built.
struct PageElement : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  const pages::Page* page = nullptr;
  float scale = 1;

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app) {
    return {window.request_layout(zoda::style::Style{}, {}, app), {}};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         zoda::Bounds<zoda::Pixels>, RequestLayoutState&, zoda::Window&, zoda::App&) {
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
             RequestLayoutState&, PrepaintState&, zoda::Window& window, zoda::App&) {
    page->paint(window.next_frame_scene(), *window.sprite_atlas(), window.scale_factor() * scale);
  }
};

struct PageView {
  const pages::Page* page;
  float scale;
  zoda::AnyElement render(zoda::Window&, zoda::Context<PageView>&) {
    if (page->root) return page->root();
    return zoda::element::into_any(PageElement{{}, page, scale});
  }
};

// Draws an element page off screen: its root view in a window of the headless test platform, with
// the installed fonts through the Linux text system and tiles in the off-screen renderer's atlas.
// Each frame is drawn by the window's frame cycle and the frame it rendered is presented.
int run_headless_elements(const Options& o, const pages::Page& page) {
  std::unique_ptr<zoda_gl::GlRenderer> renderer = off_screen_renderer(o, page);
  if (!renderer) return 1;
  zoda_test::TestApp test_app(std::make_shared<zoda_linux::text::LinuxTextSystem>());
  test_app.platform().set_window_atlas(renderer->sprite_atlas());
  zoda::Size<zoda::Pixels> size = o.size.value_or(page.size);
  zoda::WindowOptions options;
  options.window_bounds = zoda::platform::WindowBounds::windowed({{}, size});
  auto window = test_app.open_window<PageView>(
      [&](zoda::Window&, zoda::App& app) {
        return app.new_entity<PageView>([&](zoda::Context<PageView>&) { return PageView{&page, 1}; });
      },
      std::move(options));
  zoda_test::TestPlatformWindow& native = test_app.platform_window(window);
  native.simulate_resize(size, o.scale);
  return present_frames(o, *renderer, [&](zoda_gl::GlRenderer& r) {
    zoda::Result<void> presented = zoda::err(zoda::Errc::platform, "the window closed");
    (void)test_app.update([&](zoda::App& app) {
      return app.update_window(window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.refresh(); });
    });
    native.simulate_frame_request();
    (void)test_app.update([&](zoda::App& app) {
      return app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App&) {
        presented = r.present(w.rendered_frame().scene);
      });
    });
    return presented;
  });
}

// Before the frame after the first presented one: shoots what the X server shows with --shot.
bool shoot_first_frame(const Options& o, int& status, int frames_begun, zoda::Window& window) {
  if (frames_begun != 2 || o.shot.empty()) return true;
  auto image = static_cast<zoda_linux::X11Window&>(window.platform_window()).screen_pixels();
  if (!image) std::fprintf(stderr, "zoda-demo: %s\n", image.error().to_string().c_str());
  if (!image || !write_png(*image, o.shot)) status = 1;
  return status == 0;
}

// Opens a window on $DISPLAY whose root view paints the page; the window's frame cycle draws and
// presents it on the display's frame clock. The first presented frame is shot from the X server,
// and the program ends after --frames frames and --hold-ms more milliseconds, or when the window
// is closed.
int run_windowed(const Options& o, const pages::Page& page) {
  if (!o.bench.empty()) {
    std::fprintf(stderr, "zoda-demo: benchmarks run off screen: add --headless\n");
    return 2;
  }
  if (page.root && o.scale != 1) usage("an element page draws at the display's scale in a window: --scale needs --headless");
  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions platform_options;
  platform_options.system_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(platform_options));
  if (platform->is_headless()) {
    std::fprintf(stderr, "zoda-demo: no X display (is DISPLAY set?); --headless draws off screen\n");
    return 1;
  }
  int status = 0;
  zoda::Application::with_platform(platform).run([&](zoda::App& app) {
    install_services(app);
    zoda::Size<zoda::Pixels> size = o.size.value_or(page.size);
    zoda::WindowOptions options;
    options.window_bounds = zoda::platform::WindowBounds::windowed(
        {o.position.value_or(zoda::Point<zoda::Pixels>{}), {zoda::px(size.width.value * o.scale), zoda::px(size.height.value * o.scale)}});
    options.title = "zoda-demo: " + std::string(page.name);
    options.app_id = "zoda-demo";
    options.window_background = page.opaque ? zoda::platform::WindowBackgroundAppearance::Opaque
                                            : zoda::platform::WindowBackgroundAppearance::Transparent;
    auto opened = app.open_window<PageView>(std::move(options), [&](zoda::Window& window, zoda::App& inner) {
      quit_after(window, {o.frames, o.hold_ms},
                 [&o, &status](int frames_begun, zoda::Window& w) { return shoot_first_frame(o, status, frames_begun, w); });
      return inner.new_entity<PageView>([&](zoda::Context<PageView>&) { return PageView{&page, o.scale}; });
    });
    if (!opened) {
      std::fprintf(stderr, "zoda-demo: %s\n", opened.error().to_string().c_str());
      status = 1;
      app.quit();
    }
  });
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  support::log::init_from_env();
  Options options = parse(argc, argv);
  if (options.theme_file && options.page != "kit-theme") usage("--theme is for the kit-theme page");
  if (options.open && options.page != "kit-overlays") usage("--open is for the kit-overlays page");
  if (options.scroll_to && options.page != "kit-scroll") usage("--scroll-to is for the kit-scroll page");
  if (options.state_file && options.page != "kit-panels" && options.page != "kit-dock")
    usage("--state is for the kit-panels and kit-dock pages");
  if (options.dump && options.page != "kit-dock" && options.page != "rich-text")
    usage("--dump is for the kit-dock and rich-text pages");
  if (options.focus && options.page != "fields") usage("--focus is for the fields page");
  if (!options.labels.empty() && options.page != "selection") usage("--label is for the selection page");
  if (options.file && options.page != "fields" && options.page != "rich-text" && options.page != "selection")
    usage("--file is for the fields, rich-text and selection pages");
  if ((options.scrollable || options.max_lines) && options.page != "rich-text")
    usage("--scrollable and --max-lines are for the rich-text page");
  if (options.html && options.page != "rich-text") usage("--html is for the rich-text page");
  if ((options.stream_chunk || options.stream_ms || options.select_all) && options.page != "rich-text") {
    usage("--stream-chunk, --stream-ms and --select-all are for the rich-text page");
  }
  if (options.copy_as_markdown && options.page != "rich-text" && options.page != "selection")
    usage("--copy-as-markdown is for the rich-text and selection pages");
  if (options.stream_ms && !options.stream_chunk) usage("--stream-ms goes with --stream-chunk");
  if (options.page == "rich-text" && !options.dump) {
    if (!options.file) usage("the rich-text page shows a file: give --file FILE");
    if (options.select_all) usage("--select-all goes with --dump");
    auto text = read_text_file(*options.file);
    if (!text) {
      std::fprintf(stderr, "zoda-demo: %s\n", text.error().c_str());
      return 2;
    }
    if (options.limited) set_run_limit(RunLimit{options.frames, options.hold_ms});
    rich_text_window::Options page;
    page.text = std::move(*text);
    page.html = options.html;
    page.scrollable = options.scrollable;
    page.max_lines = options.max_lines;
    page.copy_as_markdown = options.copy_as_markdown;
    page.stream_chunk = options.stream_chunk;
    page.stream_ms = options.stream_ms.value_or(0);
    page.print_events = options.print_events;
    page.shot = options.shot;
    page.position = options.position;
    page.size = options.size;
    return options.headless ? rich_text_window::run_headless(page) : rich_text_window::run(page);
  }
  if (options.page == "rich-text") {
    if (!options.file) usage("the rich-text page dumps a file: give --file FILE and --dump");
    if (options.copy_as_markdown && !options.select_all) usage("--copy-as-markdown goes with --select-all");
    rich_text_page::DumpOptions dump;
    dump.html = options.html;
    dump.stream_chunk = options.stream_chunk;
    dump.stream_ms = options.stream_ms.value_or(0);
    dump.print_events = options.print_events;
    dump.select_all = options.select_all;
    dump.copy_as_markdown = options.copy_as_markdown;
    return rich_text_page::dump(*options.file, dump);
  }
  if (options.language_services && options.page != "fields") usage("--language-services is for the fields page");
  if (options.language && options.page != "fields") usage("--language is for the fields page");
  if (options.page == "painting") {
    if (options.headless || options.shot.empty()) usage("the painting page draws in a window: give --shot and no --headless");
    zoda::Result<zoda::RgbaImage> image = painting::render();
    if (!image) {
      std::fprintf(stderr, "zoda-demo: %s\n", image.error().to_string().c_str());
      return 1;
    }
    return write_png(*image, options.shot) ? 0 : 1;
  }
  // A page that runs as an application runs until its window is closed, or as long as --frames
  // and --hold-ms say when either is given.
  if (options.limited) set_run_limit(RunLimit{options.frames, options.hold_ms});
  if (options.page == "hit") {
    if (options.headless) usage("the hit page takes input in a window: no --headless");
    return hit_page::run({options.position, options.print_events});
  }
  if (options.page == "keys") {
    if (options.headless) usage("the keys page takes input in a window: no --headless");
    return keys_page::run({options.position, options.print_events});
  }
  if (options.page == "text-buffer") {
    if (options.headless) usage("the text-buffer page takes input in a window: no --headless");
    return text_buffer_page::run({options.position, options.print_events});
  }
  if (options.page == "fields") {
    if (options.headless) usage("the fields page takes input in a window: no --headless");
    fields_page::Options page{options.position, options.print_events, options.focus.value_or("input"), std::nullopt,
                              options.language_services, options.language};
    if (options.file) {
      // Read before anything opens, so a file that cannot be read ends the program first.
      auto text = read_text_file(*options.file);
      if (!text) {
        std::fprintf(stderr, "zoda-demo: %s\n", text.error().c_str());
        return 2;
      }
      page.editor_text = std::move(*text);
    }
    return fields_page::run(page);
  }
  if (options.page == "clipboard") {
    if (options.headless) usage("the clipboard page uses the X11 clipboard: no --headless");
    // It always ends: after its first frame, and --hold-ms more while it owns the clipboard.
    set_run_limit(RunLimit{options.frames, options.hold_ms});
    return clipboard_page::run({options.position, options.clipboard_write, options.clipboard_read});
  }
  if (options.page == "a11y") {
    if (options.headless) usage("the a11y page is read by assistive clients in a window: no --headless");
    return a11y_page::run({options.position, options.print_events});
  }
  if (options.page == "notify") {
    options.notify.hold_ms = options.hold_ms;
    return notify_page::run(options.notify);
  }
  if (options.page == "gallery") {
    if (options.headless) usage("the gallery page takes input in a window: no --headless");
    return gallery_page::run({options.position, options.print_events});
  }
  if (options.page == "lists") {
    if (options.headless) usage("the lists page scrolls in a window: no --headless");
    return lists_page::run({options.position});
  }
  if (options.page == "anchored") {
    if (options.headless) usage("the anchored page draws in a window: no --headless");
    return anchored_page::run({options.position});
  }
  if (options.page == "kit-theme") {
    if (options.headless) usage("the kit-theme page takes input in a window: no --headless");
    kit_theme_page::Options page{options.position, options.print_events, std::nullopt};
    if (options.theme_file) {
      // Read before anything opens, so a bad file ends the program before a window shows.
      auto tokens = kit_theme_file::read_file(*options.theme_file);
      if (!tokens) {
        std::fprintf(stderr, "zoda-demo: %s\n", tokens.error().c_str());
        return 2;
      }
      page.tokens = std::move(*tokens);
    }
    return kit_theme_page::run(page);
  }
  if (options.page == "kit-overlays") {
    if (options.headless) usage("the kit-overlays page takes input in a window: no --headless");
    return kit_overlays_page::run({options.position, options.print_events, options.open});
  }
  if (options.page == "kit-controls") {
    if (options.headless) usage("the kit-controls page takes input in a window: no --headless");
    return kit_controls_page::run({options.position, options.print_events});
  }
  if (options.page == "selection") {
    if (options.headless) usage("the selection page takes input in a window: no --headless");
    std::vector<std::string> documents;
    for (const std::string& path : options.files) {
      // Read before anything opens, so a file that cannot be read ends the program first.
      auto text = read_text_file(path);
      if (!text) {
        std::fprintf(stderr, "zoda-demo: %s\n", text.error().c_str());
        return 2;
      }
      documents.push_back(std::move(*text));
    }
    return selection_page::run(
        {options.position, options.print_events, options.labels, std::move(documents), options.copy_as_markdown});
  }
  if (options.page == "kit-inputs") {
    if (options.headless) usage("the kit-inputs page takes input in a window: no --headless");
    return kit_inputs_page::run({options.position, options.print_events, options.month});
  }
  if (options.page == "kit-scroll") {
    if (options.headless) usage("the kit-scroll page takes input in a window: no --headless");
    return kit_scroll_page::run({options.position, options.print_events, options.scroll_to});
  }
  if (options.page == "kit-dock") {
    if (options.headless) usage("the kit-dock page takes input in a window: no --headless");
    kit_dock_page::Options page{options.position, options.print_events, options.dump, std::nullopt};
    if (options.state_file) {
      // Read before anything opens, so a bad file ends the program before a window shows.
      auto state = kit_panels_page::read_state_file(*options.state_file);
      if (!state) {
        std::fprintf(stderr, "zoda-demo: %s\n", state.error().c_str());
        return 2;
      }
      page.state = std::move(*state);
    }
    return kit_dock_page::run(page);
  }
  if (options.page == "kit-panels") {
    if (options.headless) usage("the kit-panels page takes input in a window: no --headless");
    kit_panels_page::Options page{options.position, options.print_events, {}};
    if (options.state_file) {
      // Read before anything opens, so a bad file ends the program before a window shows.
      auto state = kit_panels_page::read_state_file(*options.state_file);
      if (!state) {
        std::fprintf(stderr, "zoda-demo: %s\n", state.error().c_str());
        return 2;
      }
      page.state = std::move(*state);
    } else {
      page.state = kit_panels_page::default_state();
    }
    return kit_panels_page::run(page);
  }
  if (options.page == "images") {
    if (options.headless) usage("the images page decodes its images in a window: no --headless");
    return images_page::run({options.position, options.shot, options.image_url});
  }
  const pages::Page* page = pages::find(options.page);
  if (!page) usage("no page named " + options.page);
  if (!options.headless) return run_windowed(options, *page);
  return page->root ? run_headless_elements(options, *page) : run_headless(options, *page);
}

}  // namespace zoda_demo

int main(int argc, char** argv) {
  return zoda::fatal_boundary([&] { return zoda_demo::main(argc, argv); });
}
