// Everything the window core reaches outside itself goes through these small interfaces: the
// core connection, the terminal views, the mod runtime, the drawing side, the executors and the
// clock, and the hooks into the rest of the application. The drawing side implements them
// with the framework; the tests implement them with fakes. Every callback a port is handed runs
// later on the UI thread, never from inside the call that hands it over.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/mirror_sync/mirror_sync.h"
#include "src/mods/request.h"
#include "src/mrc/core.h"
#include "src/mods/instance.h"
#include "src/mods/world.h"
#include "support/error.h"
#include "support/json.h"

namespace mirvo_app::layout {
struct Node;
}
namespace mirvo_app::keys {
struct KeyApp;
}
namespace mirvo_app::settings {
enum class OptionAsAlt : uint8_t;
}

namespace mirvo_app::window {

// A focus target of the window: a focus handle's id. 0 is no target.
using FocusId = uint64_t;

// Columns and rows of a terminal grid.
struct GridSize {
  uint16_t cols = 0;
  uint16_t rows = 0;
  friend bool operator==(const GridSize&, const GridSize&) = default;
};

// A rectangle in window pixels.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Where to move a terminal view through its history.
struct ScrollTarget {
  enum class Kind : uint8_t { Lines, Pages, Top, Bottom };
  Kind kind = Kind::Bottom;
  int64_t lines = 0;  // Lines: rows, negative toward history
  double pages = 0;   // Pages: screens, negative toward history
  friend bool operator==(const ScrollTarget&, const ScrollTarget&) = default;
};

// The UI thread's executors and clock.
class Executor {
 public:
  virtual ~Executor() = default;
  // Milliseconds of the monotonic clock.
  virtual int64_t now_ms() const = 0;
  // Runs `work` on a background thread, then `done` on the UI thread.
  virtual void background(std::move_only_function<void()> work, std::move_only_function<void()> done) = 0;
  // Runs `task` on the UI thread once `delay_ms` have passed.
  virtual void after(int64_t delay_ms, std::move_only_function<void()> task) = 0;
  // Runs `task` on the UI thread soon. The one call that may come from any thread: channel
  // wakers use it to resume the window's readers.
  virtual void post(std::move_only_function<void()> task) = 0;
  // Blocks the UI thread until `ready` answers true or `timeout_ms` have passed on this clock;
  // answers the last answer of `ready`. Only quitting waits like this.
  virtual bool wait_until(const std::function<bool()>& ready, int64_t timeout_ms) = 0;
};

// The core connection as the window uses it: blocking calls, made from background work only.
class CoreLink {
 public:
  virtual ~CoreLink() = default;
  virtual std::expected<support::json::Value, support::Error> call_timeout(std::string_view method,
                                                                           support::json::Value params,
                                                                           int64_t timeout_ms) const = 0;
  // The view no longer shows the terminal on that channel.
  virtual void detach(uint32_t channel) const = 0;
  // One read or write of a machine's layout document, blocking up to the budget.
  virtual mirror_sync::Finished exchange(mirror_sync::Work work, int64_t budget_ms) const = 0;
  // The event stream (blocking): its channel, its frames and the reply with the terminal list.
  virtual std::expected<mrc::Subscription, support::Error> subscribe() const {
    return std::unexpected(support::Error("events.subscribe: no event stream"));
  }
  // Gives back the flow credit of `bytes` consumed bytes of the event stream.
  virtual void acknowledge(uint32_t /*channel*/, uint32_t /*bytes*/) const {}
  // Calls `wake`, on any thread, once the connection is lost (at once when it already is).
  virtual void on_lost(std::move_only_function<void()> /*wake*/) const {}
};

// What a terminal view reports to the window.
struct TerminalEvent {
  enum class Kind : uint8_t { Ended, RightClick, Changed, Peek };
  Kind kind = Kind::Changed;
  float x = 0;  // RightClick: the pointer position
  float y = 0;
  std::string address;  // Peek: the terminal to peek at
};

// One terminal view, made for one terminal address.
class TerminalView {
 public:
  virtual ~TerminalView() = default;
  // The core channel while attached.
  virtual std::optional<uint32_t> channel() const = 0;
  // The title the terminal's program set; empty while it set none.
  virtual std::string title() const = 0;
  // The view's own focus handle, and its find field's while the find bar is open and takes keys.
  virtual FocusId own_focus() const = 0;
  virtual std::optional<FocusId> find_field() const = 0;
  FocusId focus_target() const { return find_field().value_or(own_focus()); }
  // The per-terminal text and whether a right-click goes to the program.
  virtual void tell(std::string text, bool right_click_to_program) = 0;
  // Commands: the clipboard and the find bar. `copy` answers whether a selection was copied.
  virtual bool copy() { return false; }
  virtual void clear_selection() {}
  virtual void paste() {}
  virtual void paste_image() {}
  virtual void open_search() {}
  // What follows answers nothing and does nothing until the drawing side provides it.
  // Why the stream ended ("finished", the core's reason such as "exited", or an error text);
  // none while it runs.
  virtual std::optional<std::string> end_reason() const { return std::nullopt; }
  // The connection under the stream was lost.
  virtual bool lost() const { return false; }
  // Attaches again after a lost or ended stream; leaves a terminal that exited, was killed or
  // finished alone.
  virtual void reattach() {}
  // The terminal is over for a reason the window knows; the view keeps its last screen and
  // shows `why`.
  virtual void end(std::string /*why*/) {}
  // Moves the view through the terminal's history and redraws.
  virtual void scroll_history(const ScrollTarget&) {}
  // The view was drawn in the latest frame.
  virtual bool drawn_in_latest_frame() const { return false; }
  // The view is not shown: what it keeps only for drawing may go, to be made again when it is
  // drawn next.
  virtual void hidden() {}
  // Recolours the grid with the current settings' terminal palette, cells of that size in
  // device pixels.
  virtual void refresh_theme(uint32_t /*cell_width*/, uint32_t /*cell_height*/) {}
  // The cell size in device pixels the grid was last drawn with (1 by 1 before that).
  virtual std::pair<float, float> device_cell() const { return {1, 1}; }
  // Sizes the grid; it resizes (and tells the core) only when the grid or the cell changed.
  virtual void fit(GridSize /*size*/, float /*cell_width*/, float /*cell_height*/, float /*scale*/) {}
};

class TerminalViews {
 public:
  virtual ~TerminalViews() = default;
  // Attaches a new view to the terminal; its events go to `events` on the UI thread. None when
  // the view's screen cannot be made (out of memory).
  virtual std::unique_ptr<TerminalView> attach(std::string_view address, uint16_t cols, uint16_t rows,
                                               std::function<void(const TerminalEvent&)> events) = 0;
  // Makes the screen of a view about to be attached to `address`, so that a terminal is only
  // placed when it can be shown; false when it cannot be made. `drop_reserved` frees those that
  // were not attached.
  virtual bool reserve(std::string_view /*address*/, uint16_t /*cols*/, uint16_t /*rows*/) { return true; }
  virtual void drop_reserved() {}
  // The display facts a new terminal starts with: the palette and the cell size in device pixels.
  virtual support::json::Value initial_display() const { return support::json::Value::object(); }
  // Views attached from now on use this connection (after a reconnection).
  virtual void use_core(std::shared_ptr<const CoreLink> /*core*/) {}
};

// The script runtime that runs mod copies. Absent means mods are off.
class ModRuntime {
 public:
  virtual ~ModRuntime() = default;
  // Loads the mod in `folder` for the instance: the loaded view's id, or the error text.
  virtual std::expected<uint64_t, std::string> load(const mods::Instance& instance, const std::string& folder) = 0;
  // Starts hot reload of a view; an error text when it cannot.
  virtual std::optional<std::string> watch(uint64_t view) = 0;
  virtual void stop_watch(uint64_t view) = 0;
  // Closes a view, giving the mod until the deadline (monotonic ms) to clean up; does not wait.
  virtual void close(uint64_t view, int64_t deadline_ms) = 0;
  virtual void refresh(uint64_t view) = 0;
  // Makes the view as big as its content. (Commands reach a view through its command queue,
  // registered under its id: mods::register_queue.)
  virtual void fit_content(uint64_t view) = 0;
  // Reloads a view's application from its files now; the error with its causes when it fails.
  virtual std::optional<std::string> reload(uint64_t /*view*/) { return std::nullopt; }
  // What a view that has not loaded yet waits for, for its block to say ("fetching dependencies").
  virtual std::optional<std::string> pending(uint64_t /*view*/) const { return std::nullopt; }
  // Gives every application its final close, cut off at the deadline (monotonic ms).
  virtual void final_close(int64_t /*deadline_ms*/) {}
  // What the view's code last failed with since it loaded (a render, a handler, a timer, a saved
  // version that did not load, the heap), with where in its files; none while it runs cleanly.
  virtual std::optional<std::string> fault(uint64_t /*view*/) const { return std::nullopt; }
};

// The window as the drawing side sees it.
class Ui {
 public:
  virtual ~Ui() = default;
  virtual void redraw() = 0;
  virtual FocusId new_focus() = 0;
  virtual void focus(FocusId target) = 0;
  // The element holding the keyboard; 0 when none.
  virtual FocusId focused() const = 0;
  virtual bool active() const = 0;
  virtual bool dark() const = 0;
  // The content size in pixels and the interface scale.
  virtual float content_width() const = 0;
  virtual float content_height() const = 0;
  virtual float scale() const = 0;
  // Commands: "window.minimize" and "window.maximize" for the title bar's handler.
  virtual void window_command(std::string_view) {}
  // Until the drawing side provides it, none. The grid a pane would get in that tab tree at the window's current size; none when it
  // cannot tell.
  virtual std::optional<GridSize> initial_size(const layout::Node&, std::string_view) const { return std::nullopt; }
  // The drawn terminal area of the last frame (width, height), none before the first frame.
  virtual std::optional<std::pair<float, float>> context_area() const { return std::nullopt; }
  // The terminal font's cell width and height.
  virtual std::pair<float, float> cell_size() const { return {8, 16}; }
  // The grid a pane shows when its tab is shown: the tab's shown subtree, its number of panes,
  // the pane and the ids on the path to the tab's focused pane; none when it cannot tell.
  virtual std::optional<GridSize> displayed_size(const layout::Node& /*shown*/, size_t /*panes*/,
                                                 std::string_view /*pane*/,
                                                 const std::set<std::string>& /*focus_path*/) const {
    return std::nullopt;
  }
  // The window's description for the world slot "window"; null until drawing provides it.
  virtual support::json::Value describe() const { return {}; }
  // A file changed: forget the image, the cached asset and the rendered SVG made from it.
  virtual void forget_file(std::string_view /*path*/) {}
  // Brings the application and the window to the front.
  virtual void raise() {}
  // Hands URLs the desktop gave to the application's open-URLs callback.
  virtual void open_urls(std::vector<std::string> /*urls*/) {}
  // Writes the last frame as a PNG (control::save_shot); why it cannot.
  virtual std::expected<void, std::string> shot(std::string_view /*path*/) {
    return std::unexpected(std::string("no window frame has been rendered yet"));
  }
};

// A point in window pixels.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Work of other parts of the application, handed in by whoever builds the window: the main
// window fills those whose parts exist, tests record them. An empty hook does nothing; those that
// wait for a part still to come say which.
struct Hooks {
  // Alert sounds: the main window plays them with the sound module.
  std::function<void(std::string_view sound)> play;
  // Usage reports, and the update check a person asks for: they wait for the usage reporter and
  // the updater.
  std::function<void(std::string_view event, const support::json::Value& data)> usage;
  std::function<void()> update_check;
  // Movable mod windows: where a window key was dropped, and the requests kept per layout. The
  // window fills them from windows.json when nobody else does.
  std::function<std::optional<Point>(std::string_view key)> place_of;
  std::function<void(std::string_view key, std::string_view layout, const support::json::Value& request)> keep;
  std::function<void(std::string_view key, std::string_view layout)> forget;
  std::function<void(std::string_view key, Point top_left)> remember;
  std::function<std::vector<support::json::Value>(std::string_view layout)> kept;
  // Commands: quitting the application, and a menu action ("app.quit", "app.hide", ...) that a
  // key binding reaches instead of its command. The main window fills both.
  std::function<void()> quit;
  std::function<void(std::string_view command)> menu_action;
  // Updates: the version of a downloaded application update that is ready; the core update's
  // ready version and whether it is being installed; the status scripts read; the running
  // core's version and installer. They wait for the updater.
  struct CoreUpdate {
    std::optional<std::string> ready;
    bool updating = false;
    std::optional<std::string> failed;  // why the last install failed
  };
  std::function<std::optional<std::string>()> app_update_ready;
  // Release notes: those of a version (none: of no particular version), and the spotlights not
  // presented yet. They wait for the release notes.
  std::function<std::vector<support::json::Value>(std::optional<std::string> version)> release_notes;
  std::function<std::vector<support::json::Value>()> spotlights;
  // Spotlight versions a script showed in full: presented, never shown again after an update.
  std::function<void(const std::vector<std::string>& versions)> present_update_notes;
  // The shipped-file installer: the names under which edited shipped files were kept, taken once.
  // It waits for the mod runtime, which ships those files.
  std::function<std::vector<std::string>()> take_sync_notes;
  std::function<CoreUpdate()> core_update;
  // Installs the ready core release, or tries a failed update again.
  std::function<void()> update_core;
  // Puts a downloaded application update in place (true when it did), and starts the new
  // version once this process has ended.
  std::function<bool()> apply_update;
  std::function<void()> relaunch;
  std::function<support::json::Value()> update_status;
  std::function<void(std::optional<std::string> version, std::optional<std::string> installed_by)> set_core;
  // Usage reports: whether they are on, the setting read from settings.json, and the status
  // scripts read (null until the reporter first published one). They wait for the usage reporter.
  std::function<bool()> usage_on;
  std::function<void(bool allowed)> usage_setting;
  std::function<support::json::Value()> usage_status;
  // The look: the fonts of the home folder (true when new ones were added), what follows new
  // fonts (the main window draws again, and scripts get the new font list), how Option (Alt)
  // acts in terminals (the main window hands it to the platform), the kit's tokens from the theme.
  std::function<bool()> load_fonts;
  std::function<void()> note_fonts;
  std::function<void(settings::OptionAsAlt)> option_as_alt;
  std::function<void()> apply_theme;
  // The script runtime's render metrics into the frame-timing counters: they wait for the
  // script runtime.
  std::function<void()> copy_metrics;
  // Memory: gives the allocator's free pages back to the system, off the UI thread, after many
  // terminal views were closed in a row (the allocator keeps what a fragmented heap frees). The
  // main window hands it to the platform.
  std::function<void()> trim_memory;
  // Quitting: the window placement into window.json. The main window fills it.
  std::function<void()> save_placement;
  // Each tick: writes the placement again when its last write failed, and says why it is still
  // not on disk ("cannot write window.json: ..."), or nothing. The main window fills it.
  std::function<std::optional<std::string>()> retry_placement;
  // Release notes: this start is recorded (whether the welcome screen is pending); whether this is
  // the first start after a version change. They wait for the release notes.
  std::function<void(bool welcome_pending)> notes_started;
  std::function<bool()> notes_changed;
};

// A folder probe's git run: its exit, standard output and standard error, or why it could not run.
struct GitRun {
  int code = 0;
  std::string out;
  std::string err;
};
using GitRunner = std::function<std::expected<GitRun, std::string>(const std::string& folder,
                                                                    const std::optional<std::string>& machine)>;

// Everything the window is given.
struct Ports {
  std::shared_ptr<const CoreLink> core;
  std::shared_ptr<Executor> executor;
  std::shared_ptr<TerminalViews> views;
  std::shared_ptr<ModRuntime> runtime;  // none: mods are off
  std::shared_ptr<Ui> ui;
  std::shared_ptr<mods::World> world;
  std::shared_ptr<mods::SharedStore> shared;
  Hooks hooks;
  std::string home;  // the application's home folder
  // A new connection to the core (blocking; run in background work), or why there is none.
  std::function<std::expected<std::shared_ptr<const CoreLink>, std::string>()> connect;
  // The home folder's changed paths, in batches relative to it; none: nothing watches.
  support::Receiver<std::vector<std::string>> watcher;
  // The window's request channel; none: nothing asks.
  std::optional<mods::RequestReceiver> requests;
  // The key bindings the window installs; the window makes its own when none is given.
  std::shared_ptr<keys::KeyApp> keys;
  // How folder probes run git; none: git from PATH here, the core's exec on other machines.
  GitRunner git;
};

}  // namespace mirvo_app::window
