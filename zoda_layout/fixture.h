// Browser-made layout fixtures: a tree of boxes with their inline styles and the rectangles a
// browser gave them. Checking one lays the tree out with the engine and compares every edge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zoda_layout/layout.h"

namespace zoda_layout::fixture {

// Edges may differ from the browser's by this much: its layout unit.
inline constexpr float kTolerance = 1.0f / 64.0f;

struct Result {
  std::string name;     // the file name without ".json"
  bool passed = false;
  std::string message;  // the first mismatch, or why the file could not be read
  size_t boxes = 0;
};

// Reads inline CSS declarations ("width: 10px; flex-grow: 1") into `style`, over what it holds.
// Returns an empty string, or what is wrong.
std::string parse_style(std::string_view css, Style& style);

Result check_text(std::string_view name, std::string_view json);
Result check_file(const std::string& path);
// The fixture files of a folder (*.json), sorted by name.
std::vector<std::string> list(const std::string& dir);
// Checks every fixture of a folder, going on past files that fail or cannot be read, and writes
// one line per fixture ("name pass" or "name fail: why") and a summary to `report`. Returns the
// number of fixtures that did not pass; an empty folder counts as one.
size_t check_folder(const std::string& dir, std::string& report);

}  // namespace zoda_layout::fixture
