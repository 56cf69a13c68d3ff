// Movable mod windows: where the person left each keyed window, and the windows to reopen with
// each layout, both kept in "windows.json" in the application's home folder:
//   {"places": {key: [x, y], ...}, "kept": {layout: {key: request, ...}, ...}, ...}
// Members this code does not know survive every rewrite.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/window/ports.h"
#include "support/json.h"

namespace mirvo_app::window::movable {

struct WindowsFile {
  std::string path;

  // "windows.json" inside `folder`.
  static WindowsFile in(std::string_view folder);

  // The file's object; a missing, unreadable or invalid file, or one that is not an object,
  // reads as an empty object.
  support::json::Value read() const;
  // The remembered top-left of the keyed window; none unless "places" holds two numbers for it.
  std::optional<Point> place_of(std::string_view key) const;
  // Remembers the window's top-left, each coordinate to the nearest whole pixel.
  void remember(std::string_view key, Point at) const;
  // Stores the request that opened the window, to reopen it whenever the layout is shown.
  void keep(std::string_view layout, std::string_view key, const support::json::Value& request) const;
  // Drops a kept request; the file is not written when there was none.
  void forget(std::string_view layout, std::string_view key) const;
  // The requests kept for the layout, in order.
  std::vector<support::json::Value> kept(std::string_view layout) const;

  // Makes the window's hooks read and write this file.
  void install(Hooks& hooks) const;

 private:
  // Reads the file, lets `change` edit the object, and writes it back when `change` says so. A
  // file that exists but does not read as an object is first set aside, so nothing is lost.
  template <typename Change>
  void update(Change change) const;
};

}  // namespace mirvo_app::window::movable
