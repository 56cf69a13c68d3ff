// Movable mod windows: the file of remembered places and kept windows, and the window object's
// side of moving, raising and reopening them.
#include "src/window/movable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "src/persist/persist.h"
#include "src/persist/state_file.h"
#include "src/window/drag.h"
#include "src/window/window.h"

namespace mirvo_app::window::movable {

namespace json = support::json;

namespace {

// `value` is an object whatever the file held, so callers can edit it without checking. `unusable`
// matters to update() alone: read() drops it, and the bad content simply counts as empty there.
struct LoadedWindows {
  json::Value value = json::Value::object();
  std::optional<std::string> unusable;  // the file holds something, but not an object: why
};

LoadedWindows load_windows(const std::string& path) {
  LoadedWindows out;
  auto text = persist::read_text_file(path);
  if (!text) {
    // A file that does not exist leaves `unusable` unset, so the first update() creates it with
    // nothing to set aside. One that exists but cannot be read carries the error's message.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) out.unusable = text.error().message;
    return out;
  }
  auto parsed = json::parse(*text);
  // Valid JSON is not enough: the text `[1, 2]` parses, yet is reported as "not a JSON object" and
  // `value` stays the empty object.
  if (parsed && parsed->is_object()) out.value = std::move(*parsed);
  else out.unusable = parsed ? std::string("not a JSON object") : parsed.error().to_string();
  return out;
}

// Removes every member named `key`, each by moving the object's last member into its place.
bool remove_members(json::Value& object, std::string_view key) {
  json::Value::Object* members = object.as_object();
  if (!members) return false;
  bool removed = false;
  // Walking from the back means the member moved into a gap has already been checked. Removing "k"
  // from a, k, b, k: the last k is popped, b is passed, then b moves into the first k's place,
  // which leaves a, b. The order of the remaining members can therefore change.
  for (size_t i = members->size(); i-- > 0;) {
    if ((*members)[i].key != key) continue;
    if (i + 1 != members->size()) (*members)[i] = std::move(members->back());
    members->pop_back();
    removed = true;
  }
  return removed;
}

// The member as an object, made one (replacing whatever stood there) when it is not.
json::Value& object_member(json::Value& parent, std::string_view key) {
  json::Value* member = parent.find(key);
  // `member` must point at what set() returns, because the earlier pointer is null or stands for
  // the value being replaced.
  if (!member || !member->is_object()) member = &parent.set(key, json::Value::object());
  return *member;
}

}  // namespace

WindowsFile WindowsFile::in(std::string_view folder) {
  return {(std::filesystem::path(folder) / "windows.json").string()};
}

json::Value WindowsFile::read() const { return load_windows(path).value; }

template <typename Change>
void WindowsFile::update(Change change) const {
  LoadedWindows file = load_windows(path);
  // A change that reports false ends here, before any set-aside, so forgetting an unknown key
  // leaves even an unusable file exactly where it is.
  if (!change(file.value)) return;
  if (file.unusable) {
    // Whatever the file held goes beside it rather than under the new content; when it cannot be
    // moved, the change is not written.
    if (persist::set_aside(path, *file.unusable, "mirvo_app::window::movable", persist::aside(path, "corrupt")).fault !=
        persist::StateFault::SetAside)
      return;
  }
  (void)persist::write_atomic(path, json::to_pretty_string(file.value) + "\n");
}

std::optional<Point> WindowsFile::place_of(std::string_view key) const {
  // The pointers below reach into this object, so it has to stay a named local until the point is
  // built.
  const json::Value file = read();
  const json::Value* places = file.find("places");
  const json::Value* place = places ? places->find(key) : nullptr;
  const json::Value::Array* xy = place ? place->as_array() : nullptr;
  if (!xy || xy->size() < 2 || !(*xy)[0].is_number() || !(*xy)[1].is_number()) return std::nullopt;
  return Point{float(*(*xy)[0].as_f64()), float(*(*xy)[1].as_f64())};
}

void WindowsFile::remember(std::string_view key, Point at) const {
  const double x = std::round(double(at.x));
  const double y = std::round(double(at.y));
  // NaN and infinity have no JSON form; such a point is dropped and the place remembered earlier
  // stays.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  update([&](json::Value& file) {
    object_member(file, "places").set(key, json::Value(json::Value::Array{json::Value(x), json::Value(y)}));
    return true;
  });
}

void WindowsFile::keep(std::string_view layout, std::string_view key, const json::Value& request) const {
  update([&](json::Value& file) {
    // Both levels are created when needed. Keeping the same key again for a layout replaces its
    // earlier request.
    object_member(object_member(file, "kept"), layout).set(key, request);
    return true;
  });
}

void WindowsFile::forget(std::string_view layout, std::string_view key) const {
  update([&](json::Value& file) {
    // Uses find() rather than object_member(), so a key that was never kept does not create empty
    // objects and cause a write.
    json::Value* kept = file.find("kept");
    json::Value* of_layout = kept ? kept->find(layout) : nullptr;
    return of_layout && remove_members(*of_layout, key);
  });
}

std::vector<json::Value> WindowsFile::kept(std::string_view layout) const {
  const json::Value file = read();
  const json::Value* kept = file.find("kept");
  const json::Value* of_layout = kept ? kept->find(layout) : nullptr;
  std::vector<json::Value> out;
  if (const json::Value::Object* members = of_layout ? of_layout->as_object() : nullptr)
    for (const json::Member& m : *members) out.push_back(m.value);
  return out;
}

void WindowsFile::install(Hooks& hooks) const {
  // Each hook captures its own copy of the WindowsFile, so the hooks stay valid after this object
  // is gone. Nothing is cached: every call reads the file again.
  hooks.place_of = [file = *this](std::string_view key) { return file.place_of(key); };
  hooks.remember = [file = *this](std::string_view key, Point at) { file.remember(key, at); };
  // The hooks take the key first and the layout second, while keep() and forget() take them the
  // other way round. Both are string views, so the compiler would not notice a mix-up.
  hooks.keep = [file = *this](std::string_view key, std::string_view layout, const json::Value& request) {
    file.keep(layout, key, request);
  };
  hooks.forget = [file = *this](std::string_view key, std::string_view layout) { file.forget(layout, key); };
  hooks.kept = [file = *this](std::string_view layout) { return file.kept(layout); };
}

}  // namespace mirvo_app::window::movable

namespace mirvo_app::window {

namespace json = support::json;

void AppWindow::raise_window(std::string_view id) {
  auto found = std::ranges::find(overlays, id, &Overlay::id);
  if (found == overlays.end() || found + 1 == overlays.end()) return;
  // Moves the window to the end and keeps the order of the others: raising A in A, B, C gives B,
  // C, A. The test above skips the redraw when it is already last.
  std::rotate(found, found + 1, overlays.end());
  redraw();
}

void AppWindow::window_pressed(std::string_view id, Point at) {
  auto overlay = std::ranges::find(overlays, id, &Overlay::id);
  if (overlay == overlays.end()) return;
  // A press on a terminal inside the window belongs to the terminal.
  if (overlay->layout)
    for (const layout::Node* block : overlay->layout->visible_blocks()) {
      if (!model::terminal_address(*block)) continue;
      auto bounds = geometry.find(block->id);
      if (bounds != geometry.end() && contains(bounds->second, at)) return;
    }
  auto bounds = geometry.find("overlay:" + std::string(id));
  if (bounds == geometry.end()) return;  // never drawn: no place to move from
  // `grab` is the pointer's offset from the window's corner. A press at (130, 90) on a window at
  // (100, 80) gives (30, 10), which window_released() subtracts from the final pointer. `moving`
  // starts false, so a plain click moves nothing.
  window_press = {std::string(id), at, at, false, {at.x - bounds->second.x, at.y - bounds->second.y}};
  redraw();
}

bool AppWindow::window_released() {
  if (!window_press.id) return false;
  // Clears the press before anything else, so every path below leaves no drag behind.
  const WindowPress press = std::exchange(window_press, WindowPress{});
  redraw();
  if (!press.moving) return false;
  auto overlay = std::ranges::find(overlays, *press.id, &Overlay::id);
  // The window may have been closed during the drag. The release still counts as the end of a
  // move, but there is no place to store.
  if (overlay == overlays.end()) return true;
  // With a grab of (30, 10), letting go at (230, 190) puts the corner at (200, 180).
  const Point place{press.pointer.x - press.grab.x, press.pointer.y - press.grab.y};
  overlay->place = place;
  // Windows without a key keep their place only while they are open.
  if (overlay->key && ports.hooks.remember) ports.hooks.remember(*overlay->key, place);
  return true;
}

void AppWindow::open_kept_windows() {
  if (!ports.hooks.kept) return;
  // The requests are a copy, so open_overlay() may rewrite the stored ones through its keep and
  // forget hooks while this loop runs.
  for (const json::Value& request : ports.hooks.kept(layout_name)) open_overlay(fresh_overlay_id(), request);
}

}  // namespace mirvo_app::window
