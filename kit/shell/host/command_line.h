// The shell's own host: one window running one script application from a folder (`--watch`
// reloads it on change, `--dev` also opens the sandbox), or a check of an application in a
// hidden window, or (later) its type declarations. This is a library entry: a program calls
// `main_with_components` with its arguments (after its own name or subcommand) and returns the
// status it answers. The check ends the process itself, with 0 for a pass and 1 otherwise;
// refused arguments end it with 2.
//
// On Linux the program also says how the platform is made: with a display for the run mode, and
// headless for the check, which opens no X11 connection and no GL context.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/ports.h"
#include "kit/shell/plugin/manifest.h"
#include "support/log.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/fwd.h"
#include "zoda/view.h"
#include "zoda/window/handle.h"

namespace zoda::platform {
class Platform;
}
namespace zoda::window {
struct WindowOptions;
}
namespace rizi_vivuz::root {
class ShellRoot;
}
namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::host {

inline constexpr std::string_view brand = "rizi-vivuz";
inline constexpr std::string_view version = plugin::shell_version;
inline constexpr const char* load_failure_title = "This application could not be loaded";
inline constexpr const char* load_failure_hint =
    "rizi-vivuz <directory> expects main.js in that directory, default-exporting a class that extends View.";
inline constexpr const char* watch_inactive_text =
    "--watch is inactive: the application did not load, so there is no view to reload into. Fix the declared entry "
    "and start rizi-vivuz again.";

enum class Command : uint8_t { run, check, types };

struct CommandLine {
  std::optional<std::string> directory;
  Command command = Command::run;
  bool watch = false;
  bool development = false;
  bool print_spec = false;
};

// What the arguments ask for: help or the version (printed, status 0), a refusal (its message,
// status 2), or a mode.
struct ParsedArguments {
  enum class Kind : uint8_t { help, version, refused, mode };
  Kind kind = Kind::mode;
  CommandLine line;
  std::string refusal;
};
ParsedArguments parse_command_line(std::span<const std::string> args, std::string_view brand_name = brand);
std::string help(std::string_view brand_name, std::string_view version_text);
// "<brand>: <message>\nTry `<brand> --help` for the accepted arguments.\n"
std::string refusal_text(std::string_view brand_name, std::string_view message);

// The verdict of a check: the first failure met, the description built (kept with --print-spec
// only) and whether a verdict was reached.
struct CheckOutcome {
  std::optional<std::string> failure;
  std::optional<std::string> description_dump;
  bool ran = false;

  void succeed(std::string dump, bool print_description);
  // Keeps the first failure only.
  void fail(std::string text);

  struct Report {
    std::string out;
    std::string err;
    int status = 1;
  };
  Report report(std::string_view directory) const;
  // Writes the report and ends the process with its status.
  [[noreturn]] void exit(std::string_view directory) const;
};

using RootViewBuilder = zoda::FnRef<zoda::AnyView(zoda::Window&, zoda::App&)>;

// What a program may add to the host: a start callback, run with the application before anything
// else, and its own way to open the host's window (the handle, or why not).
class StartCallback {
 public:
  virtual ~StartCallback() = default;
  virtual void started(zoda::App& app) = 0;
};
class WindowOpener {
 public:
  virtual ~WindowOpener() = default;
  virtual zoda::Result<zoda::AnyWindowHandle> open(zoda::App& app, zoda::window::WindowOptions options,
                                                   RootViewBuilder build) = 0;
};

struct ComponentSet {
  component_registry::FrozenComponentRegistry components;
  std::shared_ptr<StartCallback> on_start;    // none: nothing runs
  std::shared_ptr<WindowOpener> open_window;  // none: the framework opens it
};

// The platform, with a display or headless; an error says why there is none.
using PlatformMaker = zoda::Callback<std::expected<std::shared_ptr<zoda::platform::Platform>, std::string>(bool headless)>;

int main_with_components(std::span<const std::string> args, ComponentSet components, PlatformMaker platforms);
int main_with_brand_and_components(std::string_view brand_name, std::string_view version_text,
                                   std::span<const std::string> args, ComponentSet components, PlatformMaker platforms);

// The log sink: one line per event on standard error, "LEVEL target: fields", for events at
// least as severe as `minimum`. The first installation in a process wins.
struct StderrSubscriber {
  support::log::Level minimum = support::log::Level::Warn;

  static std::string format(support::log::Level level, std::string_view target, std::string_view message,
                            std::span<const support::log::Field> fields);
  static void install(support::log::Level minimum);
};
// The check's sink: warnings and errors.
void install_log_sink();

// The manifest beside the application: none without the file, or the manifest, or the failure
// as "invalid <path>: <problem>".
struct LocalManifest {
  std::optional<plugin::PluginManifest> manifest;
  std::optional<std::string> failure;
};
LocalManifest read_local_manifest(const std::filesystem::path& root);
// Gives the application its identity, its data folder (created) and storage, its own folder and
// its data folder to read, its data folder to write, process exit, and whatever else the manifest
// grants. Without a data folder it warns and grants nothing.
void grant_local_access(const std::filesystem::path& root, const plugin::PluginManifest* manifest);

zoda::window::WindowOptions window_options(const std::filesystem::path& root, std::string_view brand_name, zoda::App& app);
zoda::window::WindowOptions hidden_window_options(zoda::App& app);
// The host's colours as the theme's semantic tokens.
void install_palette(zoda::App& app);
// Starts reloading the loaded application on change; the watch lives as long as the process.
void watch_sources(engine::quickjs::ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root,
                   const zoda::AnyWindowHandle& window, zoda::App& app);

}  // namespace rizi_vivuz::host
