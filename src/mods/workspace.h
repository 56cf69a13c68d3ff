// The files the application writes into its home folder before the window opens, so that a
// person or a coding agent finds there everything they need: the manual for agents (AGENTS.md),
// the type declarations of the script interfaces (mirvo.d.ts, zoda-deck.d.ts), the application's
// own screens under frame/ and the shipped mods. They are the application's: rewritten from what
// this build carries, only where their bytes differ (the screens always).
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "src/mods/shipped.h"
#include "src/persist/persist.h"

namespace mirvo_app::mods {

// AGENTS.md for a guide text: the manual's heading and the note that it is rewritten, then the
// guide.
std::string agents_manual(std::string_view guide);
// The manual's text below its heading, as this build carries it, with the paragraph on shared
// layouts and mods naming `gallery` (the address where people share them), or saying that the
// build names none when it is empty.
std::string manual_body(std::string_view gallery);
// mirvo.d.ts.
std::string_view mirvo_declarations();

// Where the element interface's declarations (zoda-deck.d.ts) come from: the script shell's
// generator, for an empty component registry. Until one is set, the file is not written.
using ElementDeclarations = std::string (*)();
void set_element_declarations(ElementDeclarations make);

// Writes the workspace files into the home folder in their fixed order (mods/, AGENTS.md with
// `guide`, the removal of a CLAUDE.md that only points at it, mirvo.d.ts, zoda-deck.d.ts, frame/,
// then the shipped mods), each whole or not at all, after removing the temporary files that
// writes of processes now gone left (remove_stale_temporaries). The first failure ends the
// sequence and is returned, except a want of room: the files that do not fit are passed over,
// and the end names how many files of the home folder could not be written (home_full). The
// tables are this build's unless a test gives its own.
std::expected<void, persist::IoError> write_workspace(std::string_view guide,
                                                      std::span<const ShippedFile> mods = shipped_mods(),
                                                      std::span<const ShippedFile> frame = shipped_frame());

}  // namespace mirvo_app::mods
