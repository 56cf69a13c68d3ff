// What the application carries for the home folder: the shipped mods and the frame screens, each
// a table of files in byte order of their paths.
#pragma once

#include <span>
#include <string_view>

namespace mirvo_app::mods {

// One shipped file: its path ("agents/main.js": the mod, then the path inside it) and its bytes.
struct ShippedFile {
  std::string_view path;
  std::string_view bytes;
};

// The shipped mods, written into mods/ (first path part: the mod's folder).
std::span<const ShippedFile> shipped_mods();
// The frame screens, written into frame/ (first path part: the screen).
std::span<const ShippedFile> shipped_frame();
// The manual for agents, "agents_manual.md" alone: AGENTS.md without its heading, with the
// gallery's paragraph still to fill in.
std::span<const ShippedFile> shipped_manual();
// The type file of the `mirvo` module, "mirvo.d.ts" alone.
std::span<const ShippedFile> shipped_types();

}  // namespace mirvo_app::mods
