#include "tools/shell_demo/apps.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/init.h"
#include "kit/shell/app/application.h"
#include "kit/shell/app/stand_ins.h"
#include "kit/shell/description/listing.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/host/command_line.h"
#include "kit/shell/init.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/close_target.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/pool.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "support/json.h"
#include "kit/shell/assets/app_assets.h"
#include "zoda/app/async_app.h"
#include "zoda/async/ui_thread.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"
#include "src/control/shot.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/window.h"
#include "zoda_test/app.h"

namespace shell_demo {

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;
namespace sch = rizi_vivuz::engine::quickjs::scheduler;
using rizi_vivuz::root::ShellRoot;
using rizi_vivuz::view::ScriptView;

std::string duration_json(const rizi_vivuz::metrics::Duration& d) {
  return fmt::format("{{\"secs\":{},\"nanos\":{}}}", d.seconds, d.nanoseconds);
}

// The metrics as read_metrics reports them, as one JSON line.
std::string metrics_json(const qjs::ShellRuntime& runtime) {
  rizi_vivuz::metrics::Report r = runtime.read_metrics();
  std::string heaps;
  for (const rizi_vivuz::metrics::ApplicationHeap& heap : r.heaps) {
    if (!heaps.empty()) heaps += ',';
    heaps += "{\"application\":";
    support::json::write_string(heaps, heap.application);
    heaps += fmt::format(",\"bytes\":{}}}", heap.bytes);
  }
  return fmt::format(
      "{{\"script_renders\":{},\"frame_scripts\":{},\"materializations\":{},\"script_render\":{},"
      "\"script_render_max\":{},\"materialize\":{},\"heaps\":[{}],\"runtime_heap_bytes\":{}}}",
      r.script_renders, r.frame_scripts, r.materializations, duration_json(r.script_render),
      duration_json(r.script_render_max), duration_json(r.materialize), heaps, r.runtime_heap_bytes);
}

size_t engine_bytes(const qjs::ShellRuntime& runtime) {
  JSMemoryUsage usage;
  JS_ComputeMemoryUsage(runtime.engine(), &usage);
  return static_cast<size_t>(usage.malloc_size);
}

// Loads the application of `dir` under an event frame of the window.
qjs::Result<qjs::ViewType> load(const zoda::Rc<qjs::ShellRuntime>& runtime, const std::string& dir, zoda::Window& window,
                                zoda::App& app) {
  auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, runtime.downgrade(),
                           rizi_vivuz::policy::default_policy(), {});
  return qjs::load_app(*runtime, dir, "main.js");
}

// Loads the application of `dir` and makes its view: `init` runs with the view current, so what
// it starts belongs to the view.
qjs::Result<zoda::Entity<ScriptView>> start(const zoda::Rc<qjs::ShellRuntime>& runtime, const std::string& dir,
                                            zoda::Window& window, zoda::App& app) {
  auto type = load(runtime, dir, window, app);
  if (!type) return std::unexpected(std::move(type.error()));
  return qjs::instantiate_root_view(*runtime, *type, rizi_vivuz::policy::default_policy(), window, app);
}

// A reload of `dir` for its existing view: the new instance, for the view to take.
qjs::Result<qjs::ViewObject> restart(const zoda::Rc<qjs::ShellRuntime>& runtime, const std::string& dir,
                                     const zoda::Entity<ScriptView>& view, zoda::Window& window, zoda::App& app) {
  auto type = load(runtime, dir, window, app);
  if (!type) return std::unexpected(std::move(type.error()));
  return qjs::instantiate_for_existing_view(*runtime, *type, view, window, app);
}

// The view several applications share a window's root with: their views, one under the other.
struct Stack {
  std::vector<zoda::Entity<ScriptView>> views;
  zoda::AnyElement render(zoda::Window&, zoda::Context<Stack>&) {
    zoda::Div column = zoda::div();
    column.style().display = zoda::style::Display::Flex;
    column.style().flex_direction = zoda::style::FlexDirection::Column;
    column.style().size.width = zoda::Length::fraction(1.0f);
    column.style().size.height = zoda::Length::fraction(1.0f);
    column.style().background = zoda::style::Fill{zoda::Background::from(zoda::Hsla{0.6f, 0.1f, 0.12f, 1.0f})};
    for (const auto& view : views)
      column = std::move(column).child(zoda::element::into_any_element(zoda::AnyView(view).into_element()));
    return zoda::element::into_any_element(std::move(column));
  }
};

struct RunOptions {
  std::vector<std::string> dirs;
  float width = 800, height = 600;
  float x = 0, y = 0;
  std::optional<int64_t> exit_after_ms;
  bool headless = false;
  double seconds = 0;
  std::optional<int64_t> reload_every_ms;
  std::optional<int64_t> close_after_ms;
  int64_t close_deadline_ms = 250;
  std::string shot;  // a PNG of the window as the X server shows it
  std::optional<int64_t> shot_after_ms;  // when to take it; at --exit-after when not given
  std::optional<vave_vav::Anchor> fps;
  std::optional<double> frame_budget_ms;
  bool fit_content = false;
};

std::optional<vave_vav::Anchor> anchor_named(std::string_view name) {
  std::span<const std::string_view> names = qjs::anchor_names();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return vave_vav::Anchor(i);
  return std::nullopt;
}

// A whole number of milliseconds, at least 0.
std::optional<int64_t> milliseconds(const char* text) {
  if (!text) return std::nullopt;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end || v < 0) return std::nullopt;
  return v;
}

std::optional<RunOptions> parse_run(int argc, char** argv) {
  RunOptions o;
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--size") {
      const char* v = next();
      if (!v || std::sscanf(v, "%fx%f", &o.width, &o.height) != 2) return std::nullopt;
    } else if (a == "--pos") {
      const char* v = next();
      if (!v || std::sscanf(v, "%f,%f", &o.x, &o.y) != 2) return std::nullopt;
    } else if (a == "--exit-after") {
      const char* v = next();
      if (!v) return std::nullopt;
      o.exit_after_ms = std::atoll(v);
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds") {
      const char* v = next();
      if (!v) return std::nullopt;
      o.seconds = std::atof(v);
    } else if (a == "--reload-every") {
      const char* v = next();
      if (!v) return std::nullopt;
      o.reload_every_ms = std::atoll(v);
    } else if (a == "--close-after") {
      const char* v = next();
      if (!v) return std::nullopt;
      o.close_after_ms = std::atoll(v);
    } else if (a == "--close-deadline") {
      const char* v = next();
      if (!v) return std::nullopt;
      o.close_deadline_ms = std::atoll(v);
    } else if (a == "--shot") {
      const char* v = next();
      if (!v) return std::nullopt;
      o.shot = v;
    } else if (a == "--shot-after") {
      o.shot_after_ms = milliseconds(next());
      if (!o.shot_after_ms) return std::nullopt;
    } else if (a == "--fps") {
      const char* v = next();
      o.fps = v ? anchor_named(v) : std::nullopt;
      if (!o.fps) return std::nullopt;
    } else if (a == "--frame-budget") {
      const char* v = next();
      char* end = nullptr;
      double ms = v ? std::strtod(v, &end) : 0;
      if (!v || end == v || *end || !(ms > 0) || ms > 60'000) return std::nullopt;
      o.frame_budget_ms = ms;
    } else if (a == "--fit-content") {
      o.fit_content = true;
    } else if (a.starts_with("--")) {
      return std::nullopt;
    } else {
      o.dirs.emplace_back(a);
    }
  }
  if (o.dirs.empty()) return std::nullopt;
  // The shot is read from the X server; the budget belongs to the display.
  if (!o.shot.empty() && o.headless) return std::nullopt;
  if (o.shot_after_ms && o.shot.empty()) return std::nullopt;
  if (o.frame_budget_ms && !o.fps) return std::nullopt;
  return o;
}

// One run of the demo over an App, whichever platform it is on.
struct Session {
  RunOptions options;
  zoda::Rc<qjs::ShellRuntime> runtime;
  std::optional<zoda::WindowHandle<ShellRoot>> window;
  std::optional<zoda::Entity<ShellRoot>> root;
  std::vector<zoda::Entity<ScriptView>> views;
  std::vector<zoda::Task<void>> closes;
  int status = 0;

  bool open(zoda::App& app) {
    rizi_vivuz::init(app);
    auto made = qjs::ShellRuntime::new_runtime(app);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message().c_str());
      return false;
    }
    runtime = *made;
    rizi_vivuz::materialize::install();
    // Scripts see the host's light palette until one of them sets a theme.
    rizi_vivuz::host::install_palette(app);
    zoda::WindowOptions wo;
    wo.window_bounds = zoda::platform::WindowBounds::windowed(
        {{zoda::px(options.x), zoda::px(options.y)}, {zoda::px(options.width), zoda::px(options.height)}});
    wo.title = "mirvo-shell-demo";
    wo.app_id = "mirvo-shell-demo";
    auto opened = app.open_window<ShellRoot>(std::move(wo), [&](zoda::Window& w, zoda::App& inner) {
      for (const std::string& dir : options.dirs) {
        auto view = start(runtime, dir, w, inner);
        if (!view) {
          std::fprintf(stderr, "%s: %s\n", dir.c_str(), view.error().message().c_str());
          status = 1;
          continue;
        }
        views.push_back(std::move(*view));
      }
      root = inner.new_entity<ShellRoot>([&](ShellRoot::Context& cx) {
        // One application is the root's mounted application; several share it through a stack.
        if (options.dirs.size() == 1 && views.size() == 1)
          return ShellRoot::with_application(zoda::AnyView(views[0]), options.dirs[0], "main.js",
                                             rizi_vivuz::policy::default_policy(), w, cx);
        return ShellRoot(zoda::AnyView(inner.new_entity<Stack>([&](auto&) { return Stack{views}; })), w, cx);
      });
      root->update(inner, [&](ShellRoot& r, ShellRoot::Context& cx) {
        r.set_fit_content(options.fit_content, cx);
        if (!options.fps) return;
        std::optional<zoda::Duration> budget;
        if (options.frame_budget_ms)
          budget = zoda::Duration::nanoseconds(static_cast<int64_t>(*options.frame_budget_ms * 1e6 + 0.5));
        r.show_fps_monitor({budget, *options.fps}, cx);
      });
      return *root;
    });
    if (!opened) {
      std::fprintf(stderr, "mirvo-shell-demo: %s\n", opened.error().to_string().c_str());
      return false;
    }
    window = *opened;
    return true;
  }

  // Reads every folder again: each view takes its reloaded object. A folder that fails keeps its
  // view as it was and the root shows "Reload failed" until a reload succeeds.
  void reload(zoda::App& app) {
    app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      std::optional<std::string> failure;
      for (size_t i = 0; i < views.size(); ++i) {
        auto object = restart(runtime, options.dirs[i], views[i], w, inner);
        if (!object) {
          const std::string& message = object.error().message();
          std::fprintf(stderr, "%s: %s\n", options.dirs[i].c_str(), message.c_str());
          std::string line = views.size() == 1 ? message : options.dirs[i] + ": " + message;
          failure = failure ? *failure + "\n" + line : line;
          continue;
        }
        rizi_vivuz::view::reload(inner, views[i], std::move(*object));
      }
      ShellRoot::update(w, inner, [&](ShellRoot& r, zoda::Window& win, ShellRoot::Context& cx) {
        r.report_reload(failure, win, cx);
      });
    });
  }

  void close(zoda::App& app) {
    app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      zoda::Instant deadline = rizi_vivuz::clock::now() + zoda::Duration::milliseconds(options.close_deadline_ms);
      // The mounted application closes through its root, which knows the load it shows now.
      if (root->read(inner).application()) {
        closes.push_back(sch::close(runtime, rizi_vivuz::root::close_target(*root), deadline, w, inner));
        return;
      }
      for (const auto& view : views)
        closes.push_back(sch::close(runtime, rizi_vivuz::view::close_target(view), deadline, w, inner));
    });
  }

  // Writes what the X server shows of the window once a frame drawn after now has been
  // presented (before the frame after it), then runs `then`.
  void shoot(zoda::App& app, std::function<void(zoda::App&)> then) {
    app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App&) {
      w.refresh();
      w.on_next_frame([this, then = std::move(then)](zoda::Window& drawn, zoda::App&) mutable {
        drawn.refresh();
        drawn.on_next_frame([this, then = std::move(then)](zoda::Window& shown, zoda::App& a) {
          write_shot(shown);
          if (then) then(a);
        });
      });
    });
  }

  void write_shot(zoda::Window& w) {
    auto image = static_cast<zoda_linux::X11Window&>(w.platform_window()).screen_pixels();
    if (!image) {
      std::fprintf(stderr, "mirvo-shell-demo: %s\n", image.error().to_string().c_str());
      status = 1;
      return;
    }
    auto png = mirvo_app::control::encode_png({image->width, image->height, std::move(image->pixels)});
    std::FILE* f = png ? std::fopen(options.shot.c_str(), "wb") : nullptr;
    if (!f || std::fwrite(png->data(), 1, png->size(), f) != png->size()) {
      std::fprintf(stderr, "mirvo-shell-demo: cannot write %s\n", options.shot.c_str());
      status = 1;
    }
    if (f) std::fclose(f);
  }

  // "ready" on standard output once the first frame has been presented: tests wait for it.
  void announce_ready(zoda::App& app) {
    app.update_window(*window, [](zoda::AnyView, zoda::Window& w, zoda::App&) {
      w.on_next_frame([](zoda::Window& first, zoda::App&) {
        first.refresh();
        first.on_next_frame([](zoda::Window&, zoda::App&) {
          std::printf("ready\n");
          std::fflush(stdout);
        });
      });
    });
  }

  void report() {
    std::printf("%s\n", metrics_json(*runtime).c_str());
    std::printf("engine memory: %zu bytes\n", engine_bytes(*runtime));
    std::printf("tasks: %zu outstanding, next id %llu\n", sch::outstanding_for(runtime.get()),
                static_cast<unsigned long long>(sch::next_task_id()));
  }
};

// Fires `f(App&)` every `period_ms` (once when not repeating) from a foreground task.
void every(zoda::App& app, int64_t period_ms, bool repeat, std::function<void(zoda::App&)> f) {
  app.foreground_executor()
      .spawn([](zoda::AsyncApp cx, int64_t ms, bool again, std::function<void(zoda::App&)> body) -> zoda::Async<void> {
        do {
          zoda::Task<void> wait = cx.background_executor().timer(zoda::Duration::milliseconds(ms));
          co_await wait;
          cx.update([&](zoda::App& a) { body(a); });
        } while (again);
      }(app.to_async(), period_ms, repeat, std::move(f)))
      .detach();
}

void schedule(Session& session, zoda::App& app) {
  if (session.options.reload_every_ms && *session.options.reload_every_ms > 0)
    every(app, *session.options.reload_every_ms, true, [&session](zoda::App& a) { session.reload(a); });
  if (session.options.close_after_ms)
    every(app, *session.options.close_after_ms, false, [&session](zoda::App& a) { session.close(a); });
}

// How many queued items one frame of the headless clock runs at most: work that keeps queuing
// more at 0 ms (a timer that re-arms at once) waits for the next frame instead of holding the
// clock where it is.
constexpr uint64_t headless_frame_items = 1000;

// How long the exit waits for cancelled blocking work to end (a cancelled command takes a few
// milliseconds to be stopped).
constexpr std::chrono::seconds blocking_work_exit_limit{10};

int run_headless(Session& session) {
  zoda_test::app::TestApp t;
  zoda_test::TestDispatcher& dispatcher = t.dispatcher();
  // Blocking work (a process, a socket) runs on real threads: it takes real time, which must not
  // hold the session past its virtual seconds.
  dispatcher.use_real_dedicated_threads();
  bool opened = t.update([&](zoda::App& app) { return session.open(app); });
  if (!opened) return 1;
  t.update([&](zoda::App& app) { schedule(session, app); });
  // The virtual clock advances frame by frame; each frame draws the window.
  int64_t total_ms = static_cast<int64_t>(session.options.seconds * 1000);
  if (session.options.exit_after_ms) total_ms = std::min(total_ms ? total_ms : INT64_MAX, *session.options.exit_after_ms);
  for (int64_t at = 0; at <= total_ms; at += 16) {
    t.update([&](zoda::App& app) {
      app.update_window(*session.window, [](zoda::AnyView, zoda::Window& w, zoda::App& inner) { w.draw(inner).clear(inner); });
    });
    dispatcher.run_until_parked(headless_frame_items);
    dispatcher.advance_clock(zoda::Duration::milliseconds(16), headless_frame_items);
  }
  session.report();
  session.views.clear();
  session.root.reset();
  session.closes.clear();
  t.update([&](zoda::App& app) {
    if (session.window)
      app.update_window(*session.window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
  });
  dispatcher.run_until_parked(headless_frame_items);
  session.runtime = {};
  // Dropping the runtime cancelled its blocking work (a command is killed); the pool's threads
  // finish that before the process exits, so that none still runs while the exit releases what
  // it reads.
  if (!qjs::scheduler::pool::shut_down(blocking_work_exit_limit))
    std::fprintf(stderr, "mirvo-shell-demo: blocking work still running at the exit\n");
  dispatcher.shutdown();
  return session.status;
}

int run_on_display(Session& session) {
  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions platform_options;
  platform_options.system_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(platform_options));
  if (platform->is_headless()) {
    std::fprintf(stderr, "mirvo-shell-demo: no X display (is DISPLAY set?); try --headless\n");
    return 1;
  }
  zoda::Application application = zoda::Application::with_platform(platform);
  // Icons and pictures resolve in the first application's folder.
  if (!session.options.dirs.empty())
    application = std::move(application).with_assets(
        std::make_shared<rizi_vivuz::assets::AppAssets>(session.options.dirs.front()));
  std::move(application).run([&](zoda::App& app) {
    if (!session.open(app)) {
      session.status = 1;
      app.quit();
      return;
    }
    schedule(session, app);
    session.announce_ready(app);
    auto finish = [&session](zoda::App& a) {
      session.report();
      a.quit();
    };
    const RunOptions& o = session.options;
    if (!o.shot.empty()) {
      // The shot at its own time (the demo then ends unless --exit-after says later), else at the exit.
      const int64_t at = o.shot_after_ms.value_or(o.exit_after_ms.value_or(500));
      const bool ends = !o.exit_after_ms || *o.exit_after_ms <= at;
      every(app, at, false, [&session, finish, ends](zoda::App& a) {
        session.shoot(a, ends ? std::function<void(zoda::App&)>(finish) : nullptr);
      });
      if (!ends) every(app, *o.exit_after_ms, false, finish);
    } else if (o.exit_after_ms) {
      every(app, *o.exit_after_ms, false, finish);
    }
  });
  return session.status;
}

}  // namespace

int check(int argc, char** argv) {
  const bool print_spec = argc == 4 && std::string_view(argv[3]) == "--print-spec";
  if (argc != 3 && !print_spec) {
    std::fputs("usage: mirvo-shell-demo check DIR [--print-spec]\n", stderr);
    return 2;
  }
  std::string dir = argv[2];
  return zoda::fatal_boundary([&] {
    zoda_test::app::TestApp t;
    struct Blank {
      zoda::AnyElement render(zoda::Window&, zoda::Context<Blank>&) { return zoda::element::into_any_element(zoda::div()); }
    };
    auto handle = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    });
    int status = 0;
    t.update([&](zoda::App& app) {
      rizi_vivuz::init(app);
      app.update_window(handle, [&](zoda::AnyView, zoda::Window& window, zoda::App& inner) {
        auto runtime = qjs::ShellRuntime::new_runtime(inner);
        if (!runtime) {
          std::fprintf(stderr, "%s\n", runtime.error().message().c_str());
          status = 1;
          return;
        }
        auto view = start(*runtime, dir, window, inner);
        if (!view) {
          std::fprintf(stderr, "%s\n", view.error().message().c_str());
          status = 1;
          return;
        }
        auto snapshot = qjs::build_snapshot(*runtime, view->read(inner).object, std::nullopt,
                                            rizi_vivuz::policy::default_policy(), window, inner);
        if (!snapshot) {
          std::fprintf(stderr, "%s\n", snapshot.error().message().c_str());
          status = 1;
          return;
        }
        if (!print_spec) {
          std::printf("%s%s\n", rizi_vivuz::spec::listing((*snapshot)->description).c_str(),
                      metrics_json(**runtime).c_str());
          return;
        }
        // The dump of the first render, which must also materialize once as a trial.
        if (auto made = rizi_vivuz::materialize::try_materialize(*runtime, *snapshot, window, inner); !made) {
          std::fprintf(stderr, "%s\n", made.error().message().c_str());
          status = 1;
          return;
        }
        std::string dump;
        (*snapshot)->description.write_tree((*snapshot)->root, 0, dump);
        std::fputs(dump.c_str(), stdout);
      });
    });
    t.dispatcher().shutdown();
    return status;
  });
}

int run(int argc, char** argv) {
  std::optional<RunOptions> options = parse_run(argc, argv);
  if (!options) {
    std::fputs(
        "usage: mirvo-shell-demo run DIR [DIR...] [--size WxH] [--pos X,Y] [--exit-after MS] [--headless --seconds N] "
        "[--reload-every MS] [--close-after MS --close-deadline MS] [--fps ANCHOR [--frame-budget MS]] "
        "[--fit-content] [--shot FILE.png [--shot-after MS]]\n"
        "  ANCHOR: top_left, top_right, bottom_left, bottom_right, top_center, bottom_center, left_center, "
        "right_center; --shot needs a display (no --headless)\n",
        stderr);
    return 2;
  }
  Session session{*options, {}, std::nullopt, std::nullopt, {}, {}, 0};
  return zoda::fatal_boundary([&] { return options->headless ? run_headless(session) : run_on_display(session); });
}

int host(int argc, char** argv) {
  std::vector<std::string> args(argv + 2, argv + argc);
  rizi_vivuz::materialize::install();
  return zoda::fatal_boundary([&] {
    return rizi_vivuz::host::main_with_components(
        args, {}, [](bool headless) -> std::expected<std::shared_ptr<zoda::platform::Platform>, std::string> {
          zoda_linux::PlatformOptions options;
          options.headless = headless;
          options.system_bus = false;
          auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(options));
          if (!headless && platform->is_headless()) return std::unexpected(std::string("no X display (is DISPLAY set?)"));
          return platform;
        });
  });
}

}  // namespace shell_demo
