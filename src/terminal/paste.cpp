/*
 * Turns clipboard contents and dropped files into bytes for a terminal, and copies local files to
 * another machine by running a child program. An image can pass through paste_image_file for its
 * bytes and extension, then write_paste_file, whose absolute path is what upload demands. Quoting
 * is plain string work, while writing and uploading block on system calls. Failures are returned
 * as values, and a file that could not be written in full is removed before the error is returned.
 */
#include "src/terminal/paste.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "src/control/shot.h"
#include "src/mrc/core.h"
#include "support/json.h"
#include "support/log.h"
#include "support/process.h"
#include "support/text.h"

namespace mirvo_app::terminal {

namespace {

constexpr std::string_view paste_log_target = "mirvo_app::terminal";

// Compares ASCII ranges instead of asking the locale, so the bytes of a multi-byte UTF-8 character
// are never bare and a path with an accented letter gets quoted.
bool paste_bare_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("/._-+=,:@%~").find(c) != std::string_view::npos;
}

// An empty or relative TMPDIR is ignored, which keeps the result absolute.
std::string paste_temp_folder() {
  if (const char* dir = std::getenv("TMPDIR"); dir && dir[0] == '/') return dir;
  return "/tmp";
}

// Steady time, so setting the wall clock does not move a deadline in upload. Only the difference
// of two readings has a meaning.
int64_t paste_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void send_input(const mrc::Core& core, uint32_t channel, std::string_view bytes) {
  while (!bytes.empty()) {
    // An input of 2.5 MiB leaves as 1, 1 and 0.5 MiB; empty input sends nothing. The cut counts
    // bytes and may fall inside a UTF-8 character.
    size_t n = std::min(bytes.size(), input_frame_bytes);
    core.send(channel, 0, bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
}

std::string quote_path(std::string_view path) {
  std::string text = support::text::from_utf8_lossy(path);
  // False from the start for the empty path, which printed bare would vanish from the command
  // line.
  bool bare = !text.empty();
  for (char c : text) bare = bare && paste_bare_char(c);
  if (bare) return text;
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote added
    // and a new string opened: it's becomes 'it'\''s'.
    if (c == '\'')
      out.append("'\\''");
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string quote_paths(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    if (!out.empty()) out.push_back(' ');
    out.append(quote_path(path));
  }
  // Runs for an empty list too, whose result is therefore one space.
  out.push_back(' ');
  return out;
}

std::optional<PasteImage> paste_image_file(const zoda::image::Image& image) {
  using zoda::image::ImageFormat;
  switch (image.format) {
    case ImageFormat::Png: return PasteImage{image.bytes, "png"};
    case ImageFormat::Jpeg: return PasteImage{image.bytes, "jpg"};
    case ImageFormat::Webp: return PasteImage{image.bytes, "webp"};
    case ImageFormat::Gif: return PasteImage{image.bytes, "gif"};
    case ImageFormat::Svg: return PasteImage{image.bytes, "svg"};
    case ImageFormat::Bmp:
    case ImageFormat::Tiff: {
      auto frames = zoda::image::decode_static_image(image.bytes, image.format);
      if (!frames || frames->empty()) return std::nullopt;
      const zoda::ImageFrame& frame = frames->front();
      // A copy, because the channels are swapped in place and the frame is const. The bound i + 3
      // keeps the loop from touching an incomplete last pixel.
      control::RgbaImage rgba{frame.width, frame.height, frame.pixels};
      // Frames are blue, green, red, alpha; PNG wants red first.
      for (size_t i = 0; i + 3 < rgba.pixels.size(); i += 4) std::swap(rgba.pixels[i], rgba.pixels[i + 2]);
      auto png = control::encode_png(rgba);
      if (!png) return std::nullopt;
      return PasteImage{std::move(*png), "png"};
    }
    default: return PasteImage{image.bytes, "png"};
  }
}

std::expected<std::string, std::string> write_paste_file(const std::vector<uint8_t>& bytes,
                                                         std::string_view extension) {
  // The stamp only makes a free name likely; the exclusive open in write_paste_file_at is what
  // guarantees it.
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  if (ns < 0) return std::unexpected("the clock is before 1970");
  return write_paste_file_at(paste_temp_folder(), ns, bytes, extension);
}

std::expected<std::string, std::string> write_paste_file_at(const std::string& folder, int64_t ns,
                                                            const std::vector<uint8_t>& bytes,
                                                            std::string_view extension) {
  // The folder is shared: a name someone else took, or planted as a link, is passed over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // With ns 500 and the names for 500 and 501 taken, the third attempt creates the one for 502.
    std::string path = folder + "/mirvo-paste-" + std::to_string(ns + attempt) + "." + std::string(extension);
    // O_EXCL joins the check and the creation in one step, so two processes cannot both get the
    // name. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // These two errors concern this name alone. Others, such as a missing folder, would meet the
      // next name as well and end the search.
      if (errno == EEXIST || errno == ELOOP) continue;
      return std::unexpected(path + ": " + std::strerror(errno));
    }
    size_t written = 0;
    while (written < bytes.size()) {
      // One call may take only part of the data, so the next continues at the offset reached.
      ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Saved first, since close and unlink may overwrite errno.
        std::string reason = std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return std::unexpected(path + ": " + reason);
      }
      written += size_t(n);
    }
    // Some file systems report a failed write only here, so success is not certain before close
    // returns zero.
    if (::close(fd) != 0) {
      std::string reason = std::strerror(errno);
      ::unlink(path.c_str());
      return std::unexpected(path + ": " + reason);
    }
    return path;
  }
  return std::unexpected("no free name for a pasted image in " + folder);
}

std::expected<std::string, std::string> upload(const std::string& program, const std::string& address,
                                               const std::string& path, int64_t timeout_ms) {
  if (!path.starts_with('/')) return std::unexpected("not an absolute path");
  support::process::Options options;
  options.out = support::process::Stdio::Pipe;
  options.own_group = true;
  auto child = support::process::spawn({program, "put", "--json", address, path}, options);
  if (!child) return std::unexpected("cannot run " + program + ": " + child.error().message());
  std::string out;
  // One deadline covers both reading the output and waiting for the exit.
  const int64_t deadline = paste_now_ms() + timeout_ms;
  bool timed_out = false;
  // Read what it prints (at most the limit, the rest dropped) until it closes its output.
  while (child->out >= 0) {
    int64_t left = deadline - paste_now_ms();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd fd{child->out, POLLIN, 0};
    // Sleeps at most a second, then the loop checks the deadline again; the cap also keeps the
    // value within int.
    int ready = ::poll(&fd, 1, int(std::min<int64_t>(left, 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(child->out, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the output was closed. A read error ends the loop the same way, and neither
    // counts as a timeout.
    if (n <= 0) break;
    // Reading goes on past the limit so that the child does not block on a full pipe. With 65,000
    // bytes held and 4,096 read, 536 are kept.
    size_t keep = std::min(size_t(n), upload_output_bytes - std::min(out.size(), upload_output_bytes));
    out.append(buffer, keep);
  }
  support::process::close_pipes(*child);
  if (!timed_out) {
    int64_t left = std::max<int64_t>(deadline - paste_now_ms(), 0);
    // The output can close before the process ends, so what is left of the time goes to its exit.
    auto exit = support::process::wait_for(child->pid, left);
    if (!exit || !*exit) timed_out = true;
  }
  if (timed_out) {
    support::process::kill_and_reap(child->pid, true);
    return std::unexpected("timed out after " + std::to_string(timeout_ms) + " ms");
  }
  auto json = support::json::parse(out);
  if (!json) return std::unexpected("its output is not JSON");
  const support::json::Value* remote = json->find("path");
  if (!remote || !remote->as_string()) return std::unexpected("its output has no \"path\"");
  return *remote->as_string();
}

std::vector<std::string> upload_all(const std::string& program, const std::string& address,
                                    const std::vector<std::string>& paths, bool delete_after) {
  std::vector<std::string> remote;
  for (const std::string& path : paths) {
    auto done = upload(program, address, path);
    // Only after upload has returned, because the program reads the file while it runs. A failed
    // upload loses its local file too.
    if (delete_after) ::unlink(path.c_str());
    if (done)
      remote.push_back(std::move(*done));
    else
      MIRVO_WARN(paste_log_target, "upload of {} to {} failed: {}", path, address, done.error());
  }
  // May be shorter than the input, so positions do not match: three paths whose second fails give
  // two results.
  return remote;
}

}  // namespace mirvo_app::terminal
