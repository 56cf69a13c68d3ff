// The mod folders of the home folder: what the window needs to know of each to load it, place
// it and notice that it changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirvo_app::mods {

// A file's modification time.
struct Stamp {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
  friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

// One mod folder found under "mods/", or a screen of the application's own under "frame/".
struct Found {
  std::string name;
  std::string folder;  // what a copy loads
  std::optional<std::string> place;  // mod.json: "right", "left", "top", "bottom", "none"
  std::optional<double> size;        // mod.json: pixels
  bool focusable = false;            // mod.json
  // The newest modification time of the entries directly in the folder (zero when none could be
  // read): a copy whose folder changed is loaded again.
  Stamp stamp;
  friend bool operator==(const Found&, const Found&) = default;
};

// The mods of the home folder, by name in byte order: every folder under "mods/" and, named
// "frame-<name>", under "frame/" whose main.js is a regular file (links followed). Names that are
// not UTF-8 or begin with a dot are passed over; a name found twice keeps its folder under
// "mods/". A mod.json that is missing or not a JSON object leaves place, size and focusable
// unset. What kept a folder from being read is added to `problems`, when given: "cannot read
// mods/: <reason>", "cannot read mods/<name>: <reason>", "mods/<name>/main.js is not a regular
// file".
std::map<std::string, Found> scan(const std::string& home, std::vector<std::string>* problems = nullptr);

// The modification time of a path itself (links not followed); none when it cannot be read.
std::optional<Stamp> stamp_of(const std::string& path);

}  // namespace mirvo_app::mods
