// Screenshots kept for the feedback form: PNG or JPEG files of at most 5 MiB in the feedback
// screen's data folder, named by scripts with their home-relative path, until a send succeeds or
// the form clears them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace mirvo_app::feedback {

inline constexpr size_t max_shot_bytes = 5'242'880;
inline constexpr size_t max_shots = 3;
// Images larger than this are refused from their header: converting one would hold up the
// thread that attaches it (the window's) for seconds.
inline constexpr uint64_t max_shot_pixels = 40'000'000;
// What scripts name a screenshot by: this, then its file name.
inline constexpr std::string_view shot_prefix = "data/frame-feedback/";

// "data/frame-feedback" in the home folder.
std::string shots_dir();

// Keeps an image: PNG and JPEG as they are, any other image the decoders read as PNG. The
// reference, or "That isn't an image Mirvo can read.", "Couldn't convert that image.", "That
// image is over 5 MB." or the system's description of a folder or file error.
std::expected<std::string, std::string> attach(std::span<const uint8_t> bytes);

// The first three files attached in order, each {"path": reference} or {"error": text}
// ("Couldn't read that file." when it cannot be read).
support::json::Value attach_paths(std::span<const std::string> paths);

// The full path of a screenshot named by its reference, checked to be one: "Unknown
// screenshot.", "A screenshot is gone. Remove it and add it again." or "A screenshot isn't a
// PNG or JPEG under 5 MB."
std::expected<std::string, std::string> shot_file(std::string_view reference);

// Deletes every screenshot (every "shot-" file of the folder); never fails.
void clear_shots();

// Whether the bytes start as a PNG or a JPEG file does.
bool is_png(std::span<const uint8_t> bytes);
bool is_jpeg(std::span<const uint8_t> bytes);

}  // namespace mirvo_app::feedback
