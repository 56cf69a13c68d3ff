// One frame of the main window (render, layout, prepaint and paint into the scene; the Linux text
// system with the OpenGL renderer's atlas, no display) showing 16 terminal panes of 80 x 24 in a
// 4 x 4 layout: every row of every pane changed since the last frame, and nothing changed (the
// panes replayed from their cached views). Targets: p95 at most 4 ms changed, 0.5 ms unchanged.
// Beside them, the whole frame of a 1920 x 1080 window of 16 changing panes as the window makes
// it: the draw and the renderer's present on llvmpipe, waited for until the GPU is done, and
// the draw of that window alone.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "src/mrc/core.h"
#include "src/terminal/terminal_view.h"
#include "src/vt/vt.h"
#include "src/window/main_window.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"

namespace {

namespace window = mirvo_app::window;
namespace terminal = mirvo_app::terminal;

constexpr int kSide = 4;  // panes per row and per column
constexpr uint16_t kColumns = 80, kRows = 24;

std::shared_ptr<zoda_linux::text::LinuxTextSystem> frame_bench_fonts() {
  std::vector<std::string> files;
  for (const char* name : {"Medium", "Bold", "MediumItalic", "BoldItalic", "Regular"}) {
    std::string path = std::string("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-") + name + ".ttf";
    if (std::filesystem::exists(path)) files.push_back(path);
  }
  files.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  return std::make_shared<zoda_linux::text::LinuxTextSystem>(files);
}

// A core that answers the hello and then reads and drops everything.
std::string frame_bench_stand_in() {
  char folder[] = "/tmp/mirvo-frame-bench.XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  const std::string path = std::string(folder) + "/core";
  std::ofstream(path) << "#!/bin/sh\nread line\n"
                         "printf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{\"generation\":1,\"version\":\"0.1.13\"}}'\n"
                         "exec cat >/dev/null\n";
  ::chmod(path.c_str(), 0700);
  return path;
}

// A whole screen whose every row names `frame`.
std::string frame_bench_screen(uint64_t frame) {
  std::string out = "\x1b[H";
  for (int row = 0; row < kRows; ++row) {
    std::string line = "\x1b[38;5;" + std::to_string(1 + (row + frame) % 14) + "m" + std::to_string(frame) + " row " +
                       std::to_string(row) + " \x1b[1mbold\x1b[22m the quick brown fox jumps over the lazy dog ";
    while (line.size() < 100) line += row % 2 ? '.' : '_';
    out += line + "\x1b[0m\x1b[K";
    if (row + 1 < kRows) out += "\r\n";
  }
  return out;
}

// The port object standing for one view; the drawing finds the view's entity by it.
class FrameBenchPort final : public window::TerminalView {
 public:
  std::optional<uint32_t> channel() const override { return 1; }
  std::string title() const override { return {}; }
  window::FocusId own_focus() const override { return 0; }
  std::optional<window::FocusId> find_field() const override { return std::nullopt; }
  void tell(std::string, bool) override {}
};

struct FrameBench {
  std::unique_ptr<zoda_gl::GlRenderer> renderer;
  std::optional<zoda_test::TestApp> app;
  std::shared_ptr<window::AppWindow> core;
  std::optional<zoda::WindowHandle<window::MainWindow>> handle;
  std::vector<zoda::Entity<terminal::TerminalView>> views;
  uint64_t frame = 0;

  // Without a size, cells of JetBrains Mono at 14 px are about 8.4 x 17 px: the window leaves
  // each pane room for 80 x 24 with the padding.
  bool open(std::shared_ptr<mirvo_app::mrc::Core> connection, std::optional<std::pair<float, float>> size = {}) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const auto [width, height] = size.value_or(std::pair{kSide * (kColumns * 8.45f + 24), kSide * (kRows * 17.5f + 24)});
    zoda_gl::RenderSurface surface;
    surface.size = {{int32_t(width)}, {int32_t(height)}};
    auto made = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
    if (!made) return false;
    renderer = std::move(*made);
    app.emplace(frame_bench_fonts());
    app->platform().set_window_atlas(renderer->sprite_atlas());

    core = std::make_shared<window::AppWindow>(window::Ports{});
    mirvo_app::layout::Node root("root", mirvo_app::layout::Kind::column());
    root.titlebar = mirvo_app::layout::Titlebar::None;
    auto joined = std::make_shared<window::Joined>();
    app->update([&](zoda::App& a) {
      for (int r = 0; r < kSide; ++r) {
        mirvo_app::layout::Node row("row" + std::to_string(r), mirvo_app::layout::Kind::row());
        for (int c = 0; c < kSide; ++c) {
          const std::string id = "p" + std::to_string(r) + std::to_string(c);
          row.children().emplace_back(
              id, mirvo_app::layout::Kind::block(mirvo_app::layout::Content{mirvo_app::layout::Content::Terminal{id}}));
          auto view = a.new_entity<terminal::TerminalView>([&](terminal::TerminalView::Context& cx) {
            return terminal::TerminalView::attach(connection, id, kColumns, kRows, cx);
          });
          auto port = std::make_unique<FrameBenchPort>();
          joined->terminal_views.emplace(port.get(), zoda::AnyView(view));
          core->terms.emplace(id, window::Term{std::move(port), id});
          views.push_back(std::move(view));
        }
        root.children().push_back(std::move(row));
      }
    });
    core->layout = std::move(root);
    zoda::WindowOptions options;
    options.window_bounds = zoda::platform::WindowBounds::windowed({{}, {zoda::px(width), zoda::px(height)}});
    handle = app->open_window<window::MainWindow>(
        [&](zoda::Window&, zoda::App& a) {
          return a.new_entity<window::MainWindow>([&](window::MainWindow::Context& cx) {
            window::MainWindow view{core, cx.app().focus_handle()};
            view.joined = joined;
            return view;
          });
        },
        std::move(options));
    return true;
  }

  // New text on every row of every pane, as a busy set of programs would print.
  void change_every_row() {
    const std::string screen = frame_bench_screen(frame++);
    app->update([&](zoda::App& a) {
      for (auto& view : views)
        view.update(a, [&](terminal::TerminalView& v, terminal::TerminalView::Context& cx) {
          v.grid->borrow_mut()->vt->write(screen);
          cx.notify();
        });
    });
  }

  // One frame after the window view notified, as a redraw the window core asks for: panes whose
  // view did not notify replay their last frame.
  void draw() {
    app->update([&](zoda::App& a) {
      (void)a.update_window(*handle, [&](zoda::AnyView root, zoda::Window&, zoda::App& inner) {
        inner.notify(root.entity_id());
      });
    });
    (void)app->update([&](zoda::App& a) {
      return a.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) { w.draw(inner).clear(inner); });
    });
  }

  // The frame just drawn, rendered off screen; answers once the GPU finished it.
  bool present() {
    renderer->set_presents_with_transaction(true);
    auto presented = app->update([&](zoda::App& a) {
      return a.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App&) {
        return renderer->present(w.rendered_frame().scene).has_value();
      });
    });
    return presented && *presented;
  }
};

void run_main_window_frames(benchmark::State& state, bool changing,
                            std::optional<std::pair<float, float>> size = {}) {
  auto connection = mirvo_app::mrc::Core::connect_program(frame_bench_stand_in());
  if (!connection) return state.SkipWithError(connection.error().detailed().c_str());
  FrameBench bench;
  if (!bench.open(*connection, size)) return state.SkipWithError("no EGL device");
  bench.change_every_row();
  for (int warm = 0; warm < 5; ++warm) bench.draw();
  std::vector<double> frames;
  for (auto _ : state) {
    if (changing) {
      state.PauseTiming();
      bench.change_every_row();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    bench.draw();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  if (frames.empty()) return;
  std::sort(frames.begin(), frames.end());
  state.counters["p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)] * 1e3;
  state.counters["p50_ms"] = frames[frames.size() / 2] * 1e3;
}

// Draw and present of a 1920 x 1080 window whose 16 panes changed every row.
void main_window_present_16_panes_1080p(benchmark::State& state) {
  auto connection = mirvo_app::mrc::Core::connect_program(frame_bench_stand_in());
  if (!connection) return state.SkipWithError(connection.error().detailed().c_str());
  FrameBench bench;
  if (!bench.open(*connection, std::pair{1920.f, 1080.f})) return state.SkipWithError("no EGL device");
  for (int warm = 0; warm < 5; ++warm) {
    bench.change_every_row();
    bench.draw();
    if (!bench.present()) return state.SkipWithError("the renderer could not present the frame");
  }
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    bench.change_every_row();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    bench.draw();
    (void)bench.present();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  if (frames.empty()) return;
  std::sort(frames.begin(), frames.end());
  const auto stats = bench.renderer->last_frame_stats();
  state.counters["p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)] * 1e3;
  state.counters["p50_ms"] = frames[frames.size() / 2] * 1e3;
  state.counters["draw_calls"] = stats.draw_calls;
  state.counters["path_sprites"] = stats.path_sprites;
  // What the frame asks the rasteriser for: its records and how often it covers each pixel.
  (void)bench.app->update([&](zoda::App& a) {
    return a.update_window(*bench.handle, [&](zoda::AnyView, zoda::Window& w, zoda::App&) {
      const zoda::Scene& scene = w.rendered_frame().scene;
      double covered = 0;
      const auto add = [&](const auto& records) {
        for (const auto& r : records) {
          const auto shown = r.bounds.intersect(r.content_mask.bounds);
          covered += double(shown.size.width.value) * double(shown.size.height.value);
        }
      };
      add(scene.quads());
      add(scene.shadows());
      add(scene.monochrome_sprites());
      add(scene.polychrome_sprites());
      state.counters["quads"] = double(scene.quads().size());
      state.counters["shadows"] = double(scene.shadows().size());
      state.counters["glyphs"] = double(scene.monochrome_sprites().size());
      state.counters["paths"] = double(scene.paths().size());
      state.counters["covered_per_px"] = covered / (1920.0 * 1080.0);
      return true;
    });
  });
}
BENCHMARK(main_window_present_16_panes_1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(100));

void main_window_frame_16_panes_changed(benchmark::State& state) { run_main_window_frames(state, true); }
void main_window_frame_16_panes_unchanged(benchmark::State& state) { run_main_window_frames(state, false); }
BENCHMARK(main_window_frame_16_panes_changed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(200));
BENCHMARK(main_window_frame_16_panes_unchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(200));

// The draw alone of the 1920 x 1080 window above, every row changed: what the window's thread
// spends before the renderer starts.
void main_window_draw_16_panes_1080p(benchmark::State& state) { run_main_window_frames(state, true, std::pair{1920.f, 1080.f}); }
BENCHMARK(main_window_draw_16_panes_1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(200));

}  // namespace
