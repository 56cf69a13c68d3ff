// Where the main window reopens: its state, its windowed bounds and its display, kept in
// "window.json" in the application's home folder.
//
// The window notes every bounds change (`Keeper::bounds_changed`), which writes the file 400 ms
// after the last change of a burst; closing the window or quitting writes it at once
// (`Keeper::save`). Start-up asks `initial` where to open.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/persist/persist.h"
#include "zoda/async/task.h"
#include "zoda/base/geometry.h"
#include "zoda/fwd.h"
#include "zoda/platform/values.h"

namespace zoda::platform {
class PlatformDisplay;
}

namespace mirvo_app::place {

using zoda::Bounds;
using zoda::Pixels;

enum class State : uint8_t { Windowed = 0, Maximized = 1, Fullscreen = 2 };

// One placement as "window.json" holds it.
struct Place {
  State state = State::Windowed;
  // The content area while windowed: x, y, width, height in global screen coordinates.
  std::array<float, 4> bounds{};
  // The display's UUID, lower-case and hyphenated; absent when unknown.
  std::optional<std::string> display;
  friend bool operator==(const Place&, const Place&) = default;
};

inline constexpr int64_t write_delay_ms = 400;
inline constexpr float default_width = 1280, default_height = 820;
inline constexpr float min_width = 480, min_height = 320;

// The file's text: two-space JSON and one final line feed. A coordinate that is not finite is
// written as null (and the file then reads as unusable).
std::string to_json(const Place& place);
// An object with `state` and `bounds` (and optionally `display`), unknown members ignored, or the
// same values as an array in that order; anything else is unusable and gives nothing.
std::optional<Place> parse(std::string_view text);
// The path of "window.json" in the home folder.
std::string file_path();
// The file's limits: a real one holds a few numbers.
inline constexpr persist::StateLimits limits{size_t(64) << 10, 8};
// The parsed file; nothing when it is missing, unreadable or unusable. One past the limits or
// unreadable is moved aside as "window.json.bad"; when even that fails it is left alone and
// never written over by this process.
std::optional<Place> load();
// Replaces the file atomically, unless a place noted later was already written. Failures are
// logged and kept for `retry`. Safe from any thread.
void write(const Place& place);
// After a failed write: writes the current place again. Gives why the file still does not hold
// it ("cannot write <path>: <reason>"), or nothing when it does.
std::optional<std::string> retry();

// What the window reports of itself when its bounds change.
struct Observed {
  State state = State::Windowed;
  Bounds<Pixels> bounds;
  std::optional<std::string> display;
};

// The last known placement of this UI thread: filled from the file on first use, updated by
// every note. `forget_current` returns it to "not read yet" (for tests).
const std::optional<Place>& current();
void forget_current();

// Updates the current place and gives it when it changed: while maximized or full screen the
// windowed bounds already known are kept; a width of zero or less changes nothing.
std::optional<Place> note(const Observed& observed);
// The same, asking the window for its state, content bounds and display.
std::optional<Place> note(zoda::window::Window& window, zoda::App& app);

// The display's identity as UUID text, or nothing when the platform has none.
std::optional<std::string> uuid(const zoda::platform::PlatformDisplay& display);
std::string uuid_text(const std::array<uint8_t, 16>& bytes);

// Where and how the main window opens.
struct Initial {
  State state = State::Windowed;
  Bounds<Pixels> bounds;
  std::optional<zoda::platform::DisplayId> display;
};

// One attached display as the placement rules see it.
struct Screen {
  zoda::platform::DisplayId id;
  std::optional<std::string> uuid;
  Bounds<Pixels> bounds;   // in global screen coordinates
  Bounds<Pixels> visible;  // the part windows may use, in the display's own coordinates
};

// The rules on a stored place and the attached displays (the primary one first).
Initial initial_for(const std::optional<Place>& place, std::span<const Screen> screens);
// The current place (read on first use) against the application's displays.
Initial initial(zoda::App& app);

// The main window's side of it: the one pending delayed write, replaced (and so cancelled) by
// each new change.
class Keeper {
 public:
  // A change of the window's bounds: notes it and, when the place changed, writes it 400 ms
  // later unless another change comes first.
  void bounds_changed(zoda::window::Window& window, zoda::App& app);
  // Notes the window, cancels the pending write and writes the current place at once.
  void save(zoda::window::Window& window, zoda::App& app);
  // The same without asking the window: the place last noted is the one written.
  void save();
  bool write_pending() const { return pending_.has_value(); }

 private:
  std::optional<zoda::Task<void>> pending_;
};

}  // namespace mirvo_app::place
