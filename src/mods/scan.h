// The mod folders of the home folder: what the window needs to know of each to load it, place
// it and notice that it changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace mirvo_app::mods {

// A file's modification time.
struct Stamp {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
  friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

// One mod folder found under "mods/", or a frame folder of the application's own screens.
struct Found {
  std::string name;
  std::string folder;  // what a copy loads
  std::optional<std::string> place;  // mod.json: "right", "left", "top", "bottom", "none"
  std::optional<double> size;        // mod.json: pixels
  bool focusable = false;            // mod.json
  // The newest modification time of the folder and the entries directly in it.
  Stamp stamp;
  friend bool operator==(const Found&, const Found&) = default;
};

// The mod folders under "mods/" and the frame folders ("frame/<name>" and "mods/frame-*"), by
// name; a name found twice keeps its first folder. A mod.json that is missing or not a JSON
// object leaves place, size and focusable unset.
std::map<std::string, Found> scan(const std::string& home);

// The modification time of a path itself (links not followed); none when it cannot be read.
std::optional<Stamp> stamp_of(const std::string& path);

}  // namespace mirvo_app::mods
