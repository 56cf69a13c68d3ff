// Everything the window core reaches outside itself goes through these small interfaces: the
// core connection, the terminal views, the mod runtime, the drawing side, the executors and the
// clock, and the hooks of subsystems that do not exist yet. The drawing side implements them
// with the framework; the tests implement them with fakes. Every callback a port is handed runs
// later on the UI thread, never from inside the call that hands it over.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/mirror_sync/mirror_sync.h"
#include "src/mods/instance.h"
#include "src/mods/world.h"
#include "support/error.h"
#include "support/json.h"

namespace mirvo_app::layout {
struct Node;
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
  // Moves the view through the terminal's history and redraws.
  virtual void scroll_history(const ScrollTarget&) {}
  // The view was drawn in the latest frame.
  virtual bool drawn_in_latest_frame() const { return false; }
};

class TerminalViews {
 public:
  virtual ~TerminalViews() = default;
  // Attaches a new view to the terminal; its events go to `events` on the UI thread.
  virtual std::unique_ptr<TerminalView> attach(std::string_view address, uint16_t cols, uint16_t rows,
                                               std::function<void(const TerminalEvent&)> events) = 0;
  // The display facts a new terminal starts with: the palette and the cell size in device pixels.
  virtual support::json::Value initial_display() const { return support::json::Value::object(); }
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
  // Makes the view as big as its content.
  virtual void fit_content(uint64_t view) = 0;
  // Delivers a command ("focus") to a view.
  virtual void send_command(uint64_t view, std::string_view command) = 0;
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
  // Commands: "window.close", "window.minimize" and "window.maximize" for the title bar's handler.
  virtual void window_command(std::string_view) {}
  // Until the drawing side provides it, none. The grid a pane would get in that tab tree at the window's current size; none when it
  // cannot tell.
  virtual std::optional<GridSize> initial_size(const layout::Node&, std::string_view) const { return std::nullopt; }
};

// A point in window pixels.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Subsystems that do not exist yet; each hook does nothing until its subsystem fills it.
struct Hooks {
  std::function<void(std::string_view sound)> play;
  std::function<void(std::string_view event, const support::json::Value& data)> usage;
  std::function<void()> update_check;
  // Movable mod windows: where a window key was dropped, and the requests kept per layout.
  std::function<std::optional<Point>(std::string_view key)> place_of;
  std::function<void(std::string_view key, std::string_view layout, const support::json::Value& request)> keep;
  std::function<void(std::string_view key, std::string_view layout)> forget;
  // Commands: quitting the application, and a menu action ("app.quit", "app.hide", ...) that a
  // key binding reaches instead of its command.
  std::function<void()> quit;
  std::function<void(std::string_view command)> menu_action;
};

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
};

}  // namespace mirvo_app::window
