/*
 * Remembers where the main window was, in memory and in a JSON file, and works out where it opens
 * next. `note` folds a window report into the thread's current place; a change then reaches
 * `write_in_order`, after a delay through `Keeper::bounds_changed` or at once through
 * `Keeper::save`. The current place is per thread, while the sequence counters, the write switch
 * and the last write problem are shared by the process under one mutex. On start-up `initial`
 * hands the current place, loaded on first use, and the attached displays to `initial_for`, which
 * settles size, position and display.
 */
#include "src/place/place.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "src/mods/app_dir.h"
#include "src/persist/persist.h"
#include "src/persist/state_file.h"
#include "support/log.h"
#include "support/json.h"
#include "zoda/app/app.h"
#include "zoda/async/executor.h"
#include "zoda/platform/platform.h"
#include "zoda/window/window.h"

namespace mirvo_app::place {
namespace {

namespace json = support::json;

constexpr const char* kPlaceLog = "mirvo_app::place";

// The order follows the values of `State`: `state_of` turns an index into a state and `to_json` a
// state into an index. "maximized" at index 1 is `State::Maximized`; moving a word here alone
// would change what saved files mean.
constexpr std::string_view state_words[] = {"windowed", "maximized", "fullscreen"};

std::optional<State> state_of(const json::Value& v) {
  const std::string* word = v.as_string();
  if (!word) return std::nullopt;
  for (size_t i = 0; i < std::size(state_words); ++i)
    if (*word == state_words[i]) return State(i);
  return std::nullopt;
}

// Checks the shape, not the range: [10, 20, 0, 0] passes here, and `initial_for` raises a size
// that is too small.
std::optional<std::array<float, 4>> bounds_of(const json::Value& v) {
  const json::Value::Array* values = v.as_array();
  if (!values || values->size() != 4) return std::nullopt;
  std::array<float, 4> bounds{};
  for (size_t i = 0; i < 4; ++i) {
    std::optional<double> number = (*values)[i].as_f64();
    if (!number) return std::nullopt;
    bounds[i] = float(*number);
  }
  return bounds;
}

// An absent or null display is no display; any other non-text makes the place unusable.
bool display_of(const json::Value* v, std::optional<std::string>& display) {
  if (!v || v->is_null()) return true;
  const std::string* text = v->as_string();
  if (!text) return false;
  display = *text;
  return true;
}

std::optional<Place> place_of(const json::Value* state, const json::Value* bounds, const json::Value* display) {
  if (!state || !bounds) return std::nullopt;
  Place place;
  std::optional<State> s = state_of(*state);
  std::optional<std::array<float, 4>> b = bounds_of(*bounds);
  if (!s || !b || !display_of(display, place.display)) return std::nullopt;
  place.state = *s;
  place.bounds = *b;
  return place;
}

std::optional<Place> place_of_value(const json::Value& value) {
  if (value.is_object()) {
    // A repeated field leaves open which value counts, so the object is refused before `find`
    // picks one.
    if (json::duplicate_field(value)) return std::nullopt;
    return place_of(value.find("state"), value.find("bounds"), value.find("display"));
  }
  // The array form goes by position: ["windowed", [10, 20, 800, 600]] is a place without a
  // display, and a third element would be the display.
  const json::Value::Array* values = value.as_array();
  if (!values || values->size() < 2 || values->size() > 3) return std::nullopt;
  return place_of(&(*values)[0], &(*values)[1], values->size() == 3 ? &(*values)[2] : nullptr);
}

// The current place lives on the UI thread; each UI thread has its own.
struct Current {
  bool read = false;
  std::optional<Place> place;
};
thread_local Current t_current;

// `read` is separate from `place` so that a load that gave nothing is remembered too; otherwise
// each call without a stored place would go back to the disk.
Current& current_read() {
  if (!t_current.read) {
    t_current.place = load();
    t_current.read = true;
  }
  return t_current;
}

// Writes are ordered by when their place was noted: a delayed write that runs after a newer
// one (a save on close, say) must not put an older place back.
std::mutex g_write_mutex;
// Starts above `g_last_written`, so the first write passes the `<=` test in `write_in_order`.
uint64_t g_next_sequence = 1;  // guarded by g_write_mutex
uint64_t g_last_written = 0;   // guarded by g_write_mutex
bool g_writes_off = false;     // guarded by g_write_mutex
std::optional<std::string> g_write_problem;  // guarded by g_write_mutex

uint64_t take_sequence() {
  std::lock_guard lock(g_write_mutex);
  return g_next_sequence++;
}

// The lock is held through the file write, so two threads cannot write at once. If a delayed write
// holds sequence 5 and a save on close takes 6 and runs first, 5 is dropped when it arrives
// because 5 <= 6.
void write_in_order(const Place& place, uint64_t sequence) {
  std::lock_guard lock(g_write_mutex);
  if (sequence <= g_last_written || g_writes_off) return;
  // Counts as written even if the write below fails: an older place still may not follow, and
  // `retry` gets past the test by taking a new sequence.
  g_last_written = sequence;
  if (auto written = persist::write_atomic(file_path(), to_json(place)); !written) {
    g_write_problem = "cannot write " + file_path() + ": " + written.error().message;
    MIRVO_WARN(kPlaceLog, "{}", *g_write_problem);
  } else {
    g_write_problem.reset();
  }
}

bool same_place(const Place& a, const Place& b) {
  // Bounds compare by value: a NaN never equals itself, so it always counts as a change.
  return a.state == b.state && a.bounds == b.bounds && a.display == b.display;
}

// Bounds of that size centred on the area; at the origin when there is no display at all.
Bounds<Pixels> sized(const std::optional<Bounds<Pixels>>& area, float width, float height) {
  return zoda::geometry::centered_in(area, zoda::Size<Pixels>{Pixels(width), Pixels(height)});
}

}  // namespace

// `state` indexes the word table unchecked, so it must be one of the three enumerators.
std::string to_json(const Place& place) {
  json::Value object = json::Value::object();
  object["state"] = json::Value(std::string(state_words[size_t(place.state)]));
  json::Value bounds = json::Value::array();
  for (float v : place.bounds) bounds.push_back(json::Value::from_f32(v));
  object["bounds"] = std::move(bounds);
  if (place.display) object["display"] = json::Value(*place.display);
  return json::to_pretty_string(object) + "\n";
}

std::optional<Place> parse(std::string_view text) {
  std::expected<json::Value, json::ParseError> value = json::parse(text);
  if (!value) return std::nullopt;
  return place_of_value(*value);
}

std::string file_path() { return mods::app_dir() + "/window.json"; }

// Takes `g_write_mutex` when the file had to be kept, so no caller may hold it already.
std::optional<Place> load() {
  std::expected<json::Value, persist::StateError> value = persist::read_state(file_path(), limits, kPlaceLog);
  std::optional<Place> place = value ? place_of_value(*value) : std::nullopt;
  if (place) return place;
  // A file that is there but no placement (cut short, not JSON, another shape) is the next
  // write's to replace: a copy of it is kept first.
  std::optional<persist::StateFault> fault = value ? std::nullopt : std::optional(value.error().fault);
  // An empty fault means the file was read as JSON but is no placement, such as {"state":
  // "windowed"} without bounds. Faults other than Invalid skip the move and go straight to the
  // check below.
  if (!fault || *fault == persist::StateFault::Invalid)
    fault = persist::set_aside(file_path(), value ? std::string("not a window placement") : value.error().message, kPlaceLog)
                .fault;
  // A file that could be neither read nor moved aside stays as it is: writing over it would
  // lose it without a copy.
  if (*fault == persist::StateFault::Kept) {
    std::lock_guard lock(g_write_mutex);
    g_writes_off = true;
  }
  return std::nullopt;
}

void write(const Place& place) { write_in_order(place, take_sequence()); }

// Belongs on the UI thread that noted the place, since `current` is per thread. With no current
// place nothing is written and the earlier problem is given again.
std::optional<std::string> retry() {
  {
    std::lock_guard lock(g_write_mutex);
    if (!g_write_problem) return std::nullopt;
  }
  // The lock is released around this step because `current` and `write` may take the same mutex,
  // which is not recursive.
  if (const std::optional<Place>& place = current()) write(*place);
  std::lock_guard lock(g_write_mutex);
  return g_write_problem;
}

const std::optional<Place>& current() { return current_read().place; }

// Clears this thread's place but the write state of the whole process. The sequence counters run
// on, so a write still pending keeps its rank among later ones.
void forget_current() {
  t_current = Current{};
  std::lock_guard lock(g_write_mutex);
  g_writes_off = false;
  g_write_problem.reset();
}

// After a windowed report of 100, 50, 900, 600, a maximized one of 0, 0, 1920, 1080 changes the
// state and keeps 100, 50, 900, 600 as the bounds to return to. With no earlier place the reported
// bounds are taken in any state, as there is nothing better.
std::optional<Place> note(const Observed& observed) {
  Current& now = current_read();
  Place next;
  next.state = observed.state;
  next.display = observed.display;
  if (!now.place || observed.state == State::Windowed) {
    next.bounds = {observed.bounds.origin.x.value, observed.bounds.origin.y.value,
                   observed.bounds.size.width.value, observed.bounds.size.height.value};
  } else {
    next.bounds = now.place->bounds;
  }
  if (now.place && same_place(*now.place, next)) return std::nullopt;
  // Written as a negation so that a not-a-number width is refused as well. It stands before the
  // assignment, so a refused report leaves the current place untouched.
  if (!(observed.bounds.size.width.value > 0)) return std::nullopt;
  now.place = next;
  return next;
}

std::optional<Place> note(zoda::window::Window& window, zoda::App& app) {
  zoda::platform::WindowBounds bounds = window.inner_window_bounds();
  Observed observed;
  // Relies on the platform's kinds having the same numbers as `State`.
  observed.state = State(uint8_t(bounds.kind));
  observed.bounds = bounds.bounds;
  if (std::shared_ptr<zoda::platform::PlatformDisplay> display = window.display(app)) observed.display = uuid(*display);
  return note(observed);
}

// 32 digits and 4 hyphens make the 36 characters, grouped 8-4-4-4-12. The case matters:
// `initial_for` compares this text exactly with the stored one.
std::string uuid_text(const std::array<uint8_t, 16>& bytes) {
  std::string text;
  text.reserve(36);
  char hex[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text.append(hex, 2);
  }
  return text;
}

std::optional<std::string> uuid(const zoda::platform::PlatformDisplay& display) {
  zoda::Result<std::array<uint8_t, 16>> bytes = display.uuid();
  if (!bytes) return std::nullopt;
  return uuid_text(*bytes);
}

// Expects the primary display first in `screens`, as it serves as the fallback area. Without a
// place the result is a windowed default size centred there.
Initial initial_for(const std::optional<Place>& place, std::span<const Screen> screens) {
  std::optional<Bounds<Pixels>> primary;
  if (!screens.empty()) primary = screens.front().visible;
  Initial result;
  if (!place) {
    result.bounds = sized(primary, default_width, default_height);
    return result;
  }
  result.state = place->state;
  // Not-a-number is not at least the minimum either: it becomes the minimum.
  float width = place->bounds[2] >= min_width ? place->bounds[2] : min_width;
  // Width and height are raised separately: a stored 300 by 600 becomes 480 by 600.
  float height = place->bounds[3] >= min_height ? place->bounds[3] : min_height;
  const Screen* stored = nullptr;
  if (place->display)
    for (const Screen& screen : screens)
      if (screen.uuid == place->display) {
        stored = &screen;
        break;
      }
  // The stored display is not attached or was never known: state and size survive, the position
  // does not, and no display is requested.
  if (!stored) {
    result.bounds = sized(primary, width, height);
    return result;
  }
  result.display = stored->id;
  // Only the top left corner decides, with the right and bottom edges outside: on a display
  // spanning x 1920 to 3840, a corner at 1920 is kept and one at 3840 gets the window centred. A
  // not-a-number coordinate fails the comparisons and is centred too.
  const Bounds<Pixels>& area = stored->bounds;
  float x = place->bounds[0], y = place->bounds[1];
  bool corner_on_display = x >= area.origin.x.value && x < area.right().value && y >= area.origin.y.value &&
                           y < area.bottom().value;
  result.bounds = corner_on_display ? Bounds<Pixels>{{Pixels(x), Pixels(y)}, {Pixels(width), Pixels(height)}}
                                    : sized(stored->visible, width, height);
  return result;
}

// The primary display is added first because `initial_for` takes the front one as primary, and
// skipped by id in the loop so it is not listed twice. Without a primary, the first listed display
// takes that role.
Initial initial(zoda::App& app) {
  std::vector<Screen> screens;
  std::shared_ptr<zoda::platform::PlatformDisplay> primary = app.primary_display();
  auto add = [&](const zoda::platform::PlatformDisplay& display) {
    screens.push_back(Screen{display.id(), uuid(display), display.bounds(), display.visible_bounds()});
  };
  if (primary) add(*primary);
  for (const std::shared_ptr<zoda::platform::PlatformDisplay>& display : app.displays())
    if (display && (!primary || display->id() != primary->id())) add(*display);
  return initial_for(current(), screens);
}

void Keeper::bounds_changed(zoda::window::Window& window, zoda::App& app) {
  std::optional<Place> changed = note(window, app);
  // Returning here leaves an earlier pending write in place, so a report that changes nothing
  // neither cancels nor postpones it.
  if (!changed) return;
  // Taken now, not in the task, so the write ranks by when the place was noted. Changes at 0, 100
  // and 250 ms lead to one write at about 650 ms, holding a copy of the last place.
  uint64_t sequence = take_sequence();
  const zoda::BackgroundExecutor& background = app.background_executor();
  // Replacing the field drops the earlier task, which cancels its write.
  pending_ = background.spawn([background, place = *changed, sequence]() -> zoda::Async<void> {
    co_await background.timer(zoda::Duration::milliseconds(write_delay_ms));
    write_in_order(place, sequence);
  });
}

// The result of `note` does not matter: even with nothing new, the write cancelled by `save` may
// hold a place the file lacks.
void Keeper::save(zoda::window::Window& window, zoda::App& app) {
  (void)note(window, app);
  save();
}

// A delayed write that slips past the cancelling has a lower sequence, so it cannot replace this
// one. Without a current place no file is written.
void Keeper::save() {
  pending_.reset();
  if (const std::optional<Place>& place = current()) write(*place);
}

}  // namespace mirvo_app::place
