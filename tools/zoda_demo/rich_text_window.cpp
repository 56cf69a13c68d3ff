/*
 * Shows one Markdown or HTML text through a text view, in an X11 window or off screen on a test
 * application's clock, and can save the picture as a PNG. Both entry points build a RichTextView,
 * whose render hands the first `shown` bytes to the view; a spawned task raises `shown` and
 * notifies, so the next render passes a longer prefix. The end is judged by shows_whole, which
 * must hold kSettledFrames times in a row. The window counts that in render and shoots from a
 * next-frame callback, while the off-screen run counts in its own loop.
 */
#include "tools/zoda_demo/rich_text_window.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "kit/base/init.h"
#include "kit/base/text/state.h"
#include "kit/base/text/text_view.h"
#include "kit/base/text_selection/layer.h"
#include "kit/base/theme/theme.h"
#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/executor.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_linux/window.h"
#include "zoda_test/app.h"

namespace zoda_demo::rich_text_window {

using dedo_rive::text::TextView;
using dedo_rive::text::TextViewState;
using zoda::App;
using zoda::Context;
using zoda::Window;
using zoda::px;

namespace {

// Frames the whole text must have shown, settled, before the shot is taken.
constexpr int kSettledFrames = 3;

// A click without mouse data keeps button 0, which button_name still turns into a name. The line
// is flushed at once, so a program reading the output sees each click as it happens.
void print_link(std::string_view url, const zoda::ClickEvent& click) {
  int button = 0;
  if (const auto* mouse = click.mouse()) button = int(mouse->up.button);
  std::string line = "{\"link\": ";
  support::json::write_string(line, url);
  line += ", \"button\": ";
  support::json::write_string(line, button_name(button));
  line += "}\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// Built by position in run and run_headless, so the order of the fields up to `headless` must
// match those two initialisers; `state`, declared further down, is left empty there.
struct RichTextView {
  Options options;
  size_t shown = 0;  // bytes handed to the view so far
  // Also marks that a stream was started: it is not cleared, so render starts at most one.
  std::optional<zoda::Task<void>> stream;
  int settled = 0;
  bool shot_taken = false;
  // Shared with run, which reads it after the application has ended.
  std::shared_ptr<int> status;
  bool headless = false;

  zoda::AnyElement render(Window& window, Context<RichTextView>& cx) {
    App& app = cx.app();
    // Comes before the prefix is cut below: without a chunk size this sets `shown` to the full
    // length, and the same render already passes the whole text.
    if (!stream && shown < options.text.size()) start_stream(cx);
    zoda::Entity<TextViewState> state = window.use_keyed_state<TextViewState>(
        zoda::ElementId(zoda::SharedString::from_static("document/state")), app,
        [&](Window&, Context<TextViewState>& scx) { return TextViewState(options.html, std::string(), scx); });
    TextView view = options.html ? TextView::html("document", zoda::SharedString(options.text.substr(0, shown)))
                                 : TextView::markdown("document", zoda::SharedString(options.text.substr(0, shown)));
    view.state = state;
    // run_headless reads the state from outside render, through this copy of the handle.
    this->state = state;
    view.scrollable = options.scrollable;
    view.max_lines = options.max_lines;
    view.copy_as_markdown = options.copy_as_markdown;
    if (options.print_events) {
      (void)std::move(view).on_link_click(dedo_rive::text::make_shared_fn<void(std::string_view, const zoda::ClickEvent&,
                                                                                  Window&, App&)>(
          [](std::string_view url, const zoda::ClickEvent& click, Window&, App&) { print_link(url, click); }));
    }
    if (options.scrollable) view.style_refinement().size.height = zoda::relative(1.0f);
    // Left out off screen, where run_headless does its own counting and the platform window is not
    // the X11 one that the shot casts to.
    if (!options.shot.empty() && !headless) watch_for_shot(state, window, cx);

    const auto& colors = dedo_rive::theme::Theme::global(app).tokens.colors;
    zoda::Div page = zoda::div().flex().flex_col();
    page.style().size.width = zoda::relative(1.0f);
    page.style().size.height = zoda::relative(1.0f);
    page.style().background = zoda::style::Fill{zoda::Background::from(colors.background)};
    const zoda::DefiniteLength pad(px(20));
    page.style().padding = {pad, pad, pad, pad};
    return zoda::element::into_any_element(
        std::move(page).child(dedo_rive::TextSelectionLayer()).child(std::move(view)));
  }

  // Without a chunk size `stream` stays empty; render does not come back here because `shown` has
  // reached the end.
  void start_stream(Context<RichTextView>& cx) {
    if (!options.stream_chunk) {
      shown = options.text.size();
      return;
    }
    const zoda::Duration pause = zoda::Duration::milliseconds(int64_t(options.stream_ms));
    stream.emplace(cx.spawn([pause](zoda::WeakEntity<RichTextView> self, zoda::AsyncApp acx) -> zoda::Async<void> {
      for (;;) {
        // The pause precedes the first chunk too, so a streamed page starts out with an empty
        // text.
        co_await acx.background_executor().timer(pause);
        // Stays true when the update does not reach the view, which ends the loop once the view is
        // gone.
        bool done = true;
        acx.update([&](App& app) {
          (void)self.update(app, [&](RichTextView& v, Context<RichTextView>& vcx) {
            // With 25 bytes and a chunk of 10, `shown` goes 10, 20, 25; the last step is cut to
            // the length and sets `done`.
            v.shown = std::min(v.options.text.size(), v.shown + *v.options.stream_chunk);
            done = v.shown >= v.options.text.size();
            vcx.notify();
          });
        });
        if (done) co_return;
      }
    }));
  }

  std::optional<zoda::Entity<TextViewState>> state;  // kept by render

  // The whole text parsed and shown, and nothing fading any more.
  static bool shows_whole(const RichTextView& v, const TextViewState& s) {
    // The byte count is tested as well as the revisions, because between two chunks the state may
    // be up to date with a mere prefix.
    return v.shown >= v.options.text.size() && s.applied_revision == s.revision && !s.fade_tick_task;
  }

  // Once the whole text is parsed and shown and nothing fades any more, the window is shot.
  void watch_for_shot(const zoda::Entity<TextViewState>& state, Window& window, Context<RichTextView>& cx) {
    const TextViewState& s = state.read(cx.app());
    // One render that finds the text unfinished starts the count again from zero.
    settled = shows_whole(*this, s) ? settled + 1 : 0;
    if (shot_taken) return;
    window.on_next_frame([weak = cx.weak_entity()](Window& w, App& app) {
      (void)weak.update(app, [&](RichTextView& v, Context<RichTextView>& vcx) {
        // A callback queued before the shot may still run after it.
        if (v.shot_taken) return;
        if (v.settled >= kSettledFrames) {
          v.shot_taken = true;
          // The cast is unchecked, so this path needs an X11 platform window.
          auto image = static_cast<zoda_linux::X11Window&>(w.platform_window()).screen_pixels();
          if (!image) std::fprintf(stderr, "zoda-demo: %s\n", image.error().to_string().c_str());
          // A failed read and a failed write both give exit status 1; testing `image` first keeps
          // the dereference off an error.
          if (!image || !write_png(*image, v.options.shot)) *v.status = 1;
          vcx.app().quit();
          return;
        }
        // Asks for another render, which advances the count. A finished page would otherwise stand
        // still before reaching kSettledFrames.
        vcx.notify();
      });
    });
  }
};

}  // namespace

const char* button_name(int button) {
  switch (zoda::MouseButton(button)) {
    case zoda::MouseButton::Left: return "left";
    case zoda::MouseButton::Right: return "right";
    case zoda::MouseButton::Middle: return "middle";
    case zoda::MouseButton::NavigateBack: return "back";
    case zoda::MouseButton::NavigateForward: return "forward";
  }
  // Reached by a number that matches none of the cases above.
  return "left";
}

int run(const Options& o) {
  auto status = std::make_shared<int>(0);
  const int run_status = run_application([&](App& app) -> zoda::Result<void> {
    dedo_rive::init(app);
    auto opened = app.open_window<RichTextView>(
        page_window_options("rich-text", o.size.value_or(zoda::Size<zoda::Pixels>{px(800), px(600)}), o.position),
        [&](Window&, App& inner) {
          return inner.new_entity<RichTextView>([&](Context<RichTextView>&) { return RichTextView{o, 0, std::nullopt, 0, false, status, false}; });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
  // A failure of the application itself wins over the status left by the shot.
  return run_status ? run_status : *status;
}

int run_headless(const Options& o) {
  const zoda::Size<zoda::Pixels> size = o.size.value_or(zoda::Size<zoda::Pixels>{px(800), px(600)});
  zoda_gl::RenderSurface surface;
  // Rounds to whole pixels: 600.5 becomes 601, 600.4 becomes 600.
  surface.size = {{int32_t(size.width.value + 0.5f)}, {int32_t(size.height.value + 0.5f)}};
  auto renderer = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
  if (!renderer) {
    std::fprintf(stderr, "zoda-demo: %s\n", renderer.error().to_string().c_str());
    return 1;
  }
  zoda_test::TestApp app(std::make_shared<zoda_linux::text::LinuxTextSystem>());
  // Set before the window opens, so that the scene's sprites land in the atlas this renderer draws
  // from.
  app.platform().set_window_atlas((*renderer)->sprite_atlas());
  app.update([](App& a) { dedo_rive::init(a); });
  std::optional<zoda::Entity<RichTextView>> view;
  zoda::WindowOptions options;
  options.window_bounds = zoda::platform::WindowBounds::windowed({{}, size});
  auto window = app.open_window<RichTextView>(
      [&](Window&, App& a) {
        view = a.new_entity<RichTextView>([&](Context<RichTextView>&) {
          return RichTextView{o, 0, std::nullopt, 0, false, std::make_shared<int>(0), true};
        });
        return *view;
      },
      std::move(options));
  app.platform_window(window).simulate_resize(size, 1.0f);
  // At least 1 ms, since a step of zero would leave the virtual clock, and whatever waits on it,
  // standing still.
  const zoda::Duration step = zoda::Duration::milliseconds(int64_t(std::max<size_t>(o.stream_ms, 1)));
  for (int settled = 0, frame = 0; settled < kSettledFrames; ++frame) {
    if (frame > 1000000) {
      std::fprintf(stderr, "zoda-demo: the document never showed whole\n");
      return 1;
    }
    (void)app.update([&](App& a) {
      // Marks the window for drawing even when nothing has notified, so every pass renders.
      return a.update_window(window, [](zoda::AnyView, Window& w, App&) { w.refresh(); });
    });
    app.platform_window(window).simulate_frame_request();
    app.run_until_parked();
    const bool whole = app.read([&](const App& a) {
      const RichTextView& v = view->read(a);
      // `state` is empty until the first render has run.
      return v.state && RichTextView::shows_whole(v, v.state->read(a));
    });
    settled = whole ? settled + 1 : 0;
    if (!whole) app.advance_clock(step);
  }
  // Starts as an error, so a window update that never calls the lambda is reported as a failure.
  zoda::Result<void> presented = zoda::err(zoda::Errc::platform, "the window closed");
  (void)app.update([&](App& a) {
    return a.update_window(window, [&](zoda::AnyView, Window& w, App&) {
      presented = (*renderer)->present(w.rendered_frame().scene);
    });
  });
  if (!presented) {
    std::fprintf(stderr, "zoda-demo: %s\n", presented.error().to_string().c_str());
    return 1;
  }
  if (o.shot.empty()) return 0;
  auto image = (*renderer)->presented_image();
  if (!image) std::fprintf(stderr, "zoda-demo: %s\n", image.error().to_string().c_str());
  return image && write_png(*image, o.shot) ? 0 : 1;
}

}  // namespace zoda_demo::rich_text_window
