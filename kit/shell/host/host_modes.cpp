// The host's run and check modes, and what both prepare: the palette, the application's local
// access and its window.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/core.h>

#include "kit/base/theme/theme.h"
#include "kit/base/theme/token_json.h"
#include "kit/shell/app/app_root.h"
#include "kit/shell/app/loading.h"
#include "kit/shell/assets/app_assets.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/exit_request.h"
#include "kit/shell/failure/failure_surface.h"
#include "kit/shell/host/command_line.h"
#include "kit/shell/init.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/typings/declarations.h"
#include "kit/shell/watch/watcher.h"
#include "support/json.h"
#include "support/text.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/async/ui_thread.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/platform.h"
#include "zoda/view.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::host {

namespace {

namespace fs = std::filesystem;
namespace qjs = engine::quickjs;
// Turns a parsed command line into one of the host's modes and carries it through to an exit code.
// Run and check follow the same path inside the application callback: start the components,
// install the palette, build a script runtime, read the manifest, grant local access, then open a
// window and load the application in it. The order matters, because the default policy has to hold
// the grants before any script is loaded. Run keeps its state in a struct that outlives the
// application loop and shows a load failure in the window, while check gathers its result in an
// outcome and ends the process from inside the loop.
constexpr const char* kHostLog = "rizi_vivuz::host";

// The host's colours; `dark` is carried along and not read.
constexpr std::string_view kPalette = R"({
  "light": {"colors": {
    "background": "#ffffff", "foreground": "#0a0a0a", "surface": "#ffffff", "surface_foreground": "#0a0a0a",
    "primary": "#171717", "primary_foreground": "#fafafa", "secondary": "#e5e5e5", "secondary_foreground": "#171717",
    "muted": "#f5f5f5", "muted_foreground": "#737373", "accent": "#f5f5f5", "accent_foreground": "#171717",
    "destructive": "#ef4444", "destructive_foreground": "#fafafa", "border": "#e5e5e5", "input": "#e5e5e5",
    "ring": "#a3a3a3"}},
  "dark": {"colors": {
    "background": "#0a0a0a", "foreground": "#fafafa", "surface": "#0a0a0a", "surface_foreground": "#fafafa",
    "primary": "#fafafa", "primary_foreground": "#171717", "secondary": "#262626", "secondary_foreground": "#fafafa",
    "muted": "#262626", "muted_foreground": "#a3a3a3", "accent": "#262626", "accent_foreground": "#fafafa",
    "destructive": "#f87171", "destructive_foreground": "#dc2626", "border": "#262626", "input": "#2f2f2f",
    "ring": "#737373"}}
})";

// Writes by length, since a string_view need not end in a null byte, and flushes at once so the
// text is out before a caller ends the process with `_Exit`.
void print_err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The light theme's groups, each the readers' defaults when absent.
std::expected<dedo_rive::theme_tokens::SemanticThemeTokens, std::string> read_palette() {
  namespace tokens = dedo_rive::theme_tokens;
  auto parsed = support::json::parse(kPalette);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const support::json::Value* light = parsed->find("light");
  if (!light || !light->is_object()) return std::unexpected(std::string("missing field `light`"));
  tokens::SemanticThemeTokens out;
  // Reads one group of the light theme into its place in `out` and gives back the problem text, if
  // there was one. An absent group is no problem and leaves `into` as it was built: the palette
  // above has only `colors`, so radius, spacing, typography and shadow keep the values `out`
  // started with.
  auto group = [&](const char* key, auto read, auto& into) -> std::optional<std::string> {
    const support::json::Value* v = light->find(key);
    if (!v) return std::nullopt;
    auto r = read(*v, tokens::Source::Text);
    if (!r) return r.error().to_string();
    into = std::move(*r);
    return std::nullopt;
  };
  // The braced list is built in full before the loop starts, so all five groups are read, in the
  // order written, even when an early one fails. The first problem in that order is the one
  // returned, and the partly filled `out` is then dropped.
  for (auto problem : {group("colors", tokens::read_color_tokens, out.colors), group("radius", tokens::read_radius_tokens, out.radius),
                       group("spacing", tokens::read_spacing_tokens, out.spacing),
                       group("typography", tokens::read_typography_tokens, out.typography),
                       group("shadow", tokens::read_shadow_tokens, out.shadow)})
    if (problem) return std::unexpected(*problem);
  return out;
}

// Places a window of the given size in the middle of the primary display, counting from the
// display's own origin. On a 1920 by 1080 display at (0, 0), an 880 by 720 window starts at (520,
// 180). A window larger than the display gets an origin before the display's edge, and with no
// primary display the default origin stands.
zoda::Bounds<zoda::Pixels> centred(zoda::Size<zoda::Pixels> size, zoda::App& app) {
  zoda::Point<zoda::Pixels> origin;
  if (std::shared_ptr<zoda::platform::PlatformDisplay> display = app.primary_display()) {
    zoda::Bounds<zoda::Pixels> d = display->bounds();
    origin = {d.origin.x + (d.size.width - size.width) / 2.0f, d.origin.y + (d.size.height - size.height) / 2.0f};
  }
  return {origin, size};
}

// The root of a window whose application did not load: the failure surface.
struct FailureView {
  std::string detail;
  zoda::AnyElement render(zoda::Window& window, zoda::Context<FailureView>& cx) {
    return failure::failure_surface(load_failure_title, detail, load_failure_hint, window, cx.app());
  }
};

// The check window's first root, until the check puts its own in place.
struct EmptyRoot {
  zoda::AnyElement render(zoda::Window&, zoda::Context<EmptyRoot>&) { return zoda::element::into_any_element(zoda::div()); }
};

// A component's own window opener, when there is one, takes the place of the application's. Only
// the second path passes `root_type` on, and there it must name the type of view that `build`
// returns.
zoda::Result<zoda::AnyWindowHandle> open_host_window(ComponentSet& components, zoda::App& app,
                                                     zoda::WindowOptions options, zoda::TypeId root_type,
                                                     RootViewBuilder build) {
  if (components.open_window) return components.open_window->open(app, std::move(options), build);
  return app.open_window_erased(std::move(options), root_type, build);
}

// Never fails: a directory that does not resolve comes back as typed, so run mode can go on and
// show the failure in its window. The check callback resolves the directory again itself, because
// it has to report the error.
fs::path root_or_typed(const std::string& directory) {
  auto resolved = app_root::resolve_app_root(directory, "main.js");
  return resolved ? *resolved : fs::path(directory);
}

// What the run mode's callback and its window builder share.
struct RunState {
  // Filled in by the callback and the window builder, and owned by `run_mode`, which reads
  // `exit_code` once the loop has ended.
  fs::path root;
  std::optional<std::string> load_failure;
  zoda::Rc<qjs::ShellRuntime> runtime;
  std::optional<zoda::Entity<root::ShellRoot>> loaded;
  std::optional<int> exit_code;
};

void run_callback(const CommandLine& line, ComponentSet& components, std::string_view brand_name, RunState& state,
                  zoda::App& app) {
  if (components.on_start) components.on_start->started(app);
  rizi_vivuz::init(app);
  install_palette(app);
  if (line.development) {
    // Set before the runtime is created below, so the runtime is built with the mode already in
    // force.
    engine::quickjs::sandbox::DEVELOPMENT_MODE = true;
    MIRVO_DEBUG(kHostLog, "development mode: eval and the built-in prototypes are open");
  }
  auto runtime = qjs::ShellRuntime::new_with_components(app, components.components);
  if (!runtime) {
    print_err(fmt::format("failed to start the script runtime: {}\n", runtime.error().message()));
    // `_Exit` runs no destructors or exit handlers and need not flush stdio, so pending standard
    // output is pushed out by hand first.
    std::fflush(stdout);
    std::_Exit(1);
  }
  state.runtime = *runtime;
  // The run state lives as long as the application loop, which the handler cannot outlast.
  on_exit_request([run = &state](std::optional<zoda::Entity<view::ScriptView>>, int32_t code, zoda::Window&, zoda::App& a) {
    MIRVO_INFO(kHostLog, "the application asked to exit with {}", code);
    // Only records the code and asks the loop to quit; the process ends later, when `run_mode`
    // returns the recorded value.
    run->exit_code = code;
    a.quit();
  });
  state.root = root_or_typed(*line.directory);
  LocalManifest manifest = read_local_manifest(state.root);
  // A manifest that cannot be read grants nothing, and the failure kept here makes the window
  // builder skip loading. A missing manifest is not a failure: it passes null and gets the default
  // grants.
  if (manifest.failure) state.load_failure = manifest.failure;
  else grant_local_access(state.root, manifest.manifest ? &*manifest.manifest : nullptr);

  zoda::WindowOptions options = window_options(state.root, brand_name, app);
  // Both ways out of the builder return a `ShellRoot`, matching the type id given here: either the
  // loaded application's root or a new one wrapped around the failure view. The builder captures
  // by reference and leaves its result in `state.loaded`, which is read as soon as the window is
  // open.
  auto opened = open_host_window(
      components, app, std::move(options), zoda::type_id<root::ShellRoot>(), [&](zoda::Window& window, zoda::App& a) {
        std::optional<std::string> failure = state.load_failure;
        if (!failure) {
          auto loaded = qjs::try_load(*state.runtime, state.root, window, a);
          if (loaded) {
            state.loaded = *loaded;
            return zoda::AnyView(*loaded);
          }
          failure = loaded.error().detailed();
          print_err(*failure + "\n");
        }
        zoda::Entity<FailureView> surface =
            a.new_entity<FailureView>([&](zoda::Context<FailureView>&) { return FailureView{*failure}; });
        return zoda::AnyView(a.new_entity<root::ShellRoot>(
            [&](root::ShellRoot::Context& cx) { return root::ShellRoot(zoda::AnyView(surface), window, cx); }));
      });
  if (!opened) zoda::fatal("failed to open window");
  // Moves the handle out of the run state, which lives until the loop ends and would otherwise
  // hold on to the root for as long.
  std::optional<zoda::Entity<root::ShellRoot>> loaded = std::exchange(state.loaded, std::nullopt);
  // Development mode implies watching even without the watch flag. After a failed load there is no
  // root to reload into, so the user is told that watching is inactive.
  const bool watching = line.watch || line.development;
  if (loaded && watching) watch_sources(*state.runtime, *loaded, *opened, app);
  else if (!loaded && watching) print_err(std::string(watch_inactive_text) + "\n");
}

// Returns 1 when no platform can be made, otherwise the code the application asked to exit with,
// or 0 if it closed without asking.
int run_mode(const CommandLine& line, ComponentSet components, PlatformMaker& platforms, std::string_view brand_name) {
  StderrSubscriber::install(line.development ? support::log::Level::Debug : support::log::Level::Info);
  fs::path root = root_or_typed(*line.directory);
  zoda::ui_thread::mark_ui_thread(true);
  auto platform = platforms(false);
  if (!platform) {
    print_err(fmt::format("{}: cannot open a window: {}\n", brand_name, platform.error()));
    return 1;
  }
  // Declared before the application is built, because the callback, the window builder and the
  // exit handler all reach it by reference or pointer.
  RunState state;
  zoda::Application::with_platform(std::move(*platform))
      .with_assets(std::make_shared<assets::AppAssets>(root))
      .run([&](zoda::App& app) { run_callback(line, components, brand_name, state, app); });
  // The handler holds a pointer to the local `state`, so it is cleared before this function
  // returns.
  on_exit_request({});
  return state.exit_code.value_or(0);
}

void check_callback(const CommandLine& line, ComponentSet& components, zoda::App& app) {
  CheckOutcome outcome;
  const std::string& directory = *line.directory;
  // Called on the spot, so that each early return is one failed step and they all meet at the
  // single `exit` below. The runtime, root and manifest are locals of the lambda and are released
  // before the process ends.
  [&] {
    if (components.on_start) components.on_start->started(app);
    rizi_vivuz::init(app);
    install_palette(app);
    auto runtime = qjs::ShellRuntime::new_with_components(app, components.components);
    if (!runtime) return outcome.fail(runtime.error().detailed());
    auto root = app_root::resolve_app_root(directory, "main.js");
    if (!root) return outcome.fail(root.error().detailed());
    LocalManifest manifest = read_local_manifest(*root);
    if (manifest.failure) return outcome.fail(*manifest.failure);
    grant_local_access(*root, manifest.manifest ? &*manifest.manifest : nullptr);
    auto opened = open_host_window(components, app, hidden_window_options(app), zoda::type_id<EmptyRoot>(),
                                   [](zoda::Window&, zoda::App& a) {
                                     return zoda::AnyView(a.new_entity<EmptyRoot>([](auto&) { return EmptyRoot{}; }));
                                   });
    if (!opened) return outcome.fail(opened.error().to_string());
    // `checked` tells only whether the window could be reached. The verdict of the check itself
    // goes into `outcome` from inside the callback.
    auto checked = app.update_window(*opened, [&](zoda::AnyView, zoda::Window& window, zoda::App& a) {
      auto text = qjs::check(**runtime, *root, window, a);
      if (text) outcome.succeed(std::move(*text), line.print_spec);
      else outcome.fail(text.error().detailed());
    });
    if (!checked) outcome.fail("window not found");
  }();
  outcome.exit(directory);
}

[[noreturn]] void check_mode(const CommandLine& line, ComponentSet components, PlatformMaker& platforms) {
  install_log_sink();
  fs::path root = root_or_typed(*line.directory);
  zoda::ui_thread::mark_ui_thread(true);
  auto platform = platforms(true);
  if (!platform) {
    CheckOutcome outcome;
    outcome.fail(platform.error());
    // This call must not return, as the code after the block dereferences `platform`.
    outcome.exit(*line.directory);
  }
  zoda::Application::with_platform(std::move(*platform))
      .with_assets(std::make_shared<assets::AppAssets>(root))
      .run([&](zoda::App& app) { check_callback(line, components, app); });
  zoda::fatal("internal error: entered unreachable code: the check exits from inside the application loop");
}

}  // namespace

// The entry point with the built-in brand and version filled in.
int main_with_components(std::span<const std::string> args, ComponentSet components, PlatformMaker platforms) {
  return main_with_brand_and_components(brand, version, args, std::move(components), std::move(platforms));
}

// Help, version and types finish without making a platform, so they need no display. Refused
// arguments exit with 2, which a caller can tell from the 1 used when writing the types or
// starting a run fails.
int main_with_brand_and_components(std::string_view brand_name, std::string_view version_text,
                                   std::span<const std::string> args, ComponentSet components, PlatformMaker platforms) {
  ParsedArguments parsed = parse_command_line(args, brand_name);
  switch (parsed.kind) {
    case ParsedArguments::Kind::help: {
      std::string text = help(brand_name, version_text) + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    case ParsedArguments::Kind::version: {
      std::string text = fmt::format("{} {}\n", brand_name, version_text);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    case ParsedArguments::Kind::refused:
      print_err(refusal_text(brand_name, parsed.refusal));
      std::fflush(stdout);
      std::_Exit(2);
    case ParsedArguments::Kind::mode: break;
  }
  switch (parsed.line.command) {
    // Needs no `break`: `check_mode` is declared `[[noreturn]]`, so control cannot fall into the
    // next case.
    case Command::check: check_mode(parsed.line, std::move(components), platforms);
    case Command::types: {
      // The directory as typed, not an application root: it need not exist yet.
      auto written = typings::write_application_with_components(fs::path(*parsed.line.directory), components.components);
      if (written) return 0;
      print_err(fmt::format("{}: {}\n", brand_name, written.error().detailed()));
      std::fflush(stdout);
      std::_Exit(1);
    }
    case Command::run: break;
  }
  return run_mode(parsed.line, std::move(components), platforms, brand_name);
}

// Has three results: a manifest, a failure text, or neither when `stat` does not find the file.
// Callers must test `failure` first, since an empty `manifest` alone also describes an application
// that has none.
LocalManifest read_local_manifest(const fs::path& root) {
  LocalManifest out;
  const fs::path path = root / plugin::manifest_file_name;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return out;
  auto manifest = plugin::PluginManifest::read(root);
  if (!manifest) out.failure = fmt::format("invalid {}: {}", path.string(), manifest.error().problem.text());
  else out.manifest = std::move(*manifest);
  return out;
}

// Makes the data folder and puts the application's capabilities into the default policy. Both
// modes call it before loading any script. Problems are logged and not returned; each early return
// leaves the default policy as it was, so none of the grants further down take effect.
void grant_local_access(const fs::path& root, const plugin::PluginManifest* manifest) {
  auto data = app_root::set_bundle_id(app_root::path_identity(root));
  if (!data) {
    MIRVO_WARN(kHostLog, "storage is unavailable: {}", data.error().message());
    return;
  }
  std::error_code ec;
  // The `error_code` form does not throw, and a folder that already exists is not an error, so
  // later runs pass through here unchanged.
  fs::create_directories(*data, ec);
  if (ec) {
    MIRVO_WARN(kHostLog, "storage is unavailable: cannot create {}: {}", data->string(), ec.message());
    return;
  }
  capability::Capabilities granted;
  if (manifest) {
    granted = manifest->capabilities(root, *data);
  } else {
    granted.storage = true;
  }
  // Applied with or without a manifest: the application's root and its data folder are named for
  // reading, but only the data folder for writing.
  granted = std::move(granted).read_roots({root.string(), data->string()}).write_roots({data->string()});
  granted.process_exit = true;
  // Transforms the current default policy instead of building a new one, so its other settings are
  // handed on to `with_capabilities`.
  policy::change_default([&](policy::Policy p) { return std::move(p).with_capabilities(granted); });
  MIRVO_DEBUG(kHostLog, "storage: {}", data->string());
}

zoda::WindowOptions window_options(const fs::path& root, std::string_view brand_name, zoda::App& app) {
  zoda::WindowOptions options;
  // File names are raw bytes on POSIX, so they are made valid UTF-8 before use in a title. A path
  // ending in a slash has an empty filename: `/apps/demo` gives the name `demo` before the brand,
  // `/apps/demo/` gives the brand alone.
  std::string name = support::text::from_utf8_lossy(root.filename().native());
  options.title = name.empty() ? std::string(brand_name) : fmt::format("{} \u2014 {}", name, brand_name);
  options.window_bounds = zoda::platform::WindowBounds::windowed(centred({zoda::px(880), zoda::px(720)}, app));
  options.show = true;
  options.focus = true;
  return options;
}

// The check still needs a real window to load the application into, so one is opened but neither
// shown nor focused.
zoda::WindowOptions hidden_window_options(zoda::App& app) {
  zoda::WindowOptions options;
  options.window_bounds = zoda::platform::WindowBounds::windowed(centred({zoda::px(320), zoda::px(240)}, app));
  options.show = false;
  options.focus = false;
  return options;
}

// Replaces the theme's whole token set. If the palette does not parse, the theme keeps the tokens
// it had and the host carries on.
void install_palette(zoda::App& app) {
  auto tokens = read_palette();
  if (!tokens) {
    MIRVO_ERROR(kHostLog, "shipped palette did not parse: {}", tokens.error());
    return;
  }
  dedo_rive::theme::Theme::global_mut(app).tokens = std::move(*tokens);
}

// Starting the watch needs the live window, which is why it runs inside `update_window`. The watch
// is detached because nothing here keeps its handle. A failure is logged and the application runs
// on without reloading.
void watch_sources(qjs::ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root,
                   const zoda::AnyWindowHandle& window, zoda::App& app) {
  auto entered = app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) {
    auto watching = watch::watch(runtime, root, w, a);
    if (watching) std::move(*watching).detach();
    else MIRVO_ERROR(kHostLog, "cannot watch for changes: {}", watching.error().message());
  });
  if (!entered) MIRVO_ERROR(kHostLog, "cannot watch for changes: {}", "window not found");
}

}  // namespace rizi_vivuz::host
