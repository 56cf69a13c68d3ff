// Putting clipboard contents and dropped files into a terminal as typed input: shell-quoted
// paths, input split into frames the core accepts, pasted images written to a private temporary
// file, and uploads of local files to a remote terminal's machine through the core's tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/image/image.h"

namespace mirvo_app::mrc {
class Core;
}

namespace mirvo_app::terminal {

// Typed input goes to the core in frames of at most this size: the core drops a client that
// sends one frame over 16 MiB, and with it every terminal of the window.
inline constexpr size_t input_frame_bytes = size_t(1) << 20;

// Sends `bytes` as kind-0 frames on `channel`, in order, each at most `input_frame_bytes`.
void send_input(const mrc::Core& core, uint32_t channel, std::string_view bytes);

// A path as a POSIX shell reads it back: bare when it is made only of ASCII letters, digits and
// / . _ - + = , : @ % ~, else in single quotes (an inner quote as '\''). Not UTF-8 bytes become
// U+FFFD; the empty path is ''.
std::string quote_path(std::string_view path);
// The quoted paths joined by single spaces, with one space after the last.
std::string quote_paths(const std::vector<std::string>& paths);

// True when the address names a terminal on another machine.
inline bool is_remote(std::string_view address) { return address.find('/') != std::string_view::npos; }

// The bytes and file extension an image is uploaded with: BMP and TIFF become PNG; none when
// converting fails.
struct PasteImage {
  std::vector<uint8_t> bytes;
  std::string extension;
};
std::optional<PasteImage> paste_image_file(const zoda::image::Image& image);

// Writes `bytes` to a new file "mirvo-paste-<nanoseconds>.<extension>" in $TMPDIR (else /tmp),
// created exclusively with mode 0600 and never through a link; a taken name is passed over for
// the next. The file's path, or why it failed.
std::expected<std::string, std::string> write_paste_file(const std::vector<uint8_t>& bytes, std::string_view extension);
// The same in `folder` with the time stamp `nanoseconds`.
std::expected<std::string, std::string> write_paste_file_at(const std::string& folder, int64_t nanoseconds,
                                                            const std::vector<uint8_t>& bytes,
                                                            std::string_view extension);

// How long an upload may run, and how much of its output is read.
inline constexpr int64_t upload_timeout_ms = 120'000;
inline constexpr size_t upload_output_bytes = 64 * 1024;

// Copies the local file at `path` (absolute) to the machine of the terminal at `address` with
// `program put --json <address> <path>`, and answers the remote path it printed. Blocks; a
// program that runs longer than `timeout_ms` is killed.
std::expected<std::string, std::string> upload(const std::string& program, const std::string& address,
                                               const std::string& path, int64_t timeout_ms = upload_timeout_ms);

// Uploads each path in order and answers the remote paths of those that succeeded; each failure
// is logged as a warning. With `delete_after`, every local file is removed afterwards.
std::vector<std::string> upload_all(const std::string& program, const std::string& address,
                                    const std::vector<std::string>& paths, bool delete_after);

}  // namespace mirvo_app::terminal
