// Alert sounds: a short clip when an agent is done or blocked, and sounds scripts ask for by
// file. Nothing is decoded here: a command-line audio player plays the file, on a short-lived
// thread of its own so the UI thread never waits.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace mirvo_app::sound {

// Plays "done" or "blocked" (the files settings name for them, else the built-in clips) or any
// other name as a file, absolute or in the home folder. Does nothing when MIRVO_APP_NO_SOUND is
// set. Callers of the attention sounds check sounds.enabled themselves. At most `max_playing`
// sounds play at once. Past that, other sounds are dropped, but "done" and "blocked" wait and
// play next: the same alert waits once however often it comes, and only past `max_waiting`
// waiting alerts is one dropped (with a warning).
void play(std::string_view name);
inline constexpr int max_playing = 4;
inline constexpr size_t max_waiting = 8;

// Threads playing sounds now, waiting alerts included in their work.
int playing();
// Waits until no sound plays or waits; false when `timeout_ms` passed first. Lets a caller know
// a player's run is over (and its process gone) without guessing how long it takes.
bool wait_quiet(int64_t timeout_ms);

// An absolute path unchanged, anything else inside the home folder.
std::string resolve(std::string_view path);

// A file holding the built-in clip of that name ("done"; every other name is "blocked"):
// "mirvo-app-<pid>-<clip>.mp3" in "mirvo-app-<uid>" of the temporary folder, a folder only this
// user can enter. Written on first use, then reused.
std::expected<std::string, std::string> bundled(std::string_view name);

// Plays a file to its end with the first player that works; the error names every player tried
// and why it failed. A player that runs longer than 15 s is stopped.
std::expected<void, std::string> play_file(const std::string& path);

// A clip shipped inside the application.
struct ShippedFile {
  std::string_view name;
  std::string_view bytes;
};
std::span<const ShippedFile> shipped_clips();

}  // namespace mirvo_app::sound
