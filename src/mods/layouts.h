// The shipped layouts kept current in the home folder: layouts/<name>.json is written again at
// every installation, and a file the person edited is first moved aside to "<name>-edited.json"
// (then "-edited-2", ...) together with its click state, and noted. Whether a file was edited is
// told by a fingerprint that ignores formatting, member order and how whole numbers are written,
// recorded in installed.json under "layout:<name>".
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "src/persist/persist.h"

namespace mirvo_app::mods {

// One shipped layout: its name ("main") and its text.
struct ShippedLayout {
  std::string_view name;
  std::string_view text;
};

// Installs the shipped layouts into <home>/layouts and records them in <home>/installed.json;
// a layout that finds no room is passed over (counted, and left to a later start), and the first
// other file-system failure ends it (installed.json is then not written).
std::expected<void, persist::IoError> sync_layouts(const std::string& home, std::span<const ShippedLayout> layouts);

// The fingerprint of a layout text: the hash text of its compact JSON with whole numbers as
// integers and every object's members sorted by key; of the text itself when it is no JSON.
// Leading byte-order marks are left out either way.
std::string layout_fingerprint(std::string_view text);

// Copies the click state of layout `source` to layout `target`, replacing the target's; when the
// source has none, the target is left without any.
std::expected<void, persist::IoError> copy_layout_state(const std::string& home, std::string_view source,
                                                        std::string_view target);

}  // namespace mirvo_app::mods
