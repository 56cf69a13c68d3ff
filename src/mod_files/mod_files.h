// Plain text files for scripts: bounded reading of UTF-8 text (1 MiB at most), and writing that
// succeeds only while the file still holds the text the script last saw, so that an editor never
// overwrites a change made elsewhere. A file is always put in place whole: through a temporary
// file in its folder, renamed over it (links followed: the file they name is replaced, the link
// stays). The work runs on one worker thread per call; scripts get a future.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "kit/shell/host_modules/host_value.h"
#include "zoda/async/async.h"

namespace mirvo_app::mod_files {

// The most a text file read or written here may hold.
inline constexpr size_t max_text = 1'048'576;

// The file's text; none when it does not exist; else why it cannot be had ("Text file exceeds
// 1 MiB", "stream did not contain valid UTF-8", "not a regular file", or the system's
// description). Never waits on a pipe or device. Blocking.
std::expected<std::optional<std::string>, std::string> read(const std::string& path);

// Writes `text` when the file holds exactly `expected`, or does not exist and `expected` is none;
// else "The file changed outside Mirvo. Reload before saving; your draft is still here.". The
// application's writes never interleave (one lock for all). Missing folders are made. Blocking.
std::expected<void, std::string> write(const std::string& path, const std::string& text,
                                       const std::optional<std::string>& expected);

// The futures scripts get: the text (a string, or null when the file is absent) here or on
// `machine`, and null once written; a failure is an error with its text.
zoda::Async<rizi_vivuz::host_modules::HostResult<rizi_vivuz::host_modules::HostValue>> read_with(
    std::string path, std::optional<std::string> machine);
zoda::Async<rizi_vivuz::host_modules::HostResult<rizi_vivuz::host_modules::HostValue>> write_text(
    std::string path, std::string text, std::optional<std::string> expected);

}  // namespace mirvo_app::mod_files
