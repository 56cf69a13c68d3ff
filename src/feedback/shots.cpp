/*
 * Keeps feedback screenshots as files in one folder and hands out references to them instead of
 * paths. attach accepts image bytes, converts what is neither PNG nor JPEG, and writes the result
 * under a new time-based name; attach_paths does the same for files on disk. shot_file later turns
 * a reference back into a path and checks the contents again, since the file may have changed or
 * gone. clear_shots empties the folder of shots. Size limits apply at reading, before decoding and
 * before writing.
 */
#include "src/feedback/shots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "src/control/shot.h"
#include "src/mods/app_dir.h"
#include "src/persist/persist.h"
#include "zoda/assets/assets.h"
#include "zoda/image/image.h"

namespace mirvo_app::feedback {

namespace {

namespace fs = std::filesystem;
namespace json = support::json;

constexpr uint8_t shots_png_signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A file picked to attach is read whole; nothing larger can become a screenshot within the
// pixel limit (four bytes per pixel, and room for any header).
constexpr size_t shots_max_input = 4 * max_shot_pixels + (size_t(1) << 20);

std::string shots_unreadable() { return "That isn't an image Mirvo can read."; }
std::string shots_too_large() { return "That image is over 5 MB."; }

// The header's size, for a format the decoders know; none when it cannot be read.
std::optional<uint64_t> shots_pixels(std::span<const uint8_t> bytes, zoda::ImageFormat format) {
  auto decoder = zoda::image::ImageDecoder::open(bytes, format);
  if (!decoder) return std::nullopt;
  // Widened before multiplying: 70,000 by 70,000 is 4,900,000,000, which does not fit in 32 bits.
  return uint64_t{decoder->width()} * decoder->height();
}

// The image as PNG bytes of at most the limit, or the failure text.
std::expected<std::vector<uint8_t>, std::string> shots_convert(std::span<const uint8_t> bytes) {
  std::optional<zoda::ImageFormat> format = zoda::image::guess_format(bytes);
  // SVG is refused even though the format is recognised, so only raster images are converted.
  if (!format || *format == zoda::ImageFormat::Svg) return std::unexpected(shots_unreadable());
  auto decoder = zoda::image::ImageDecoder::open(bytes, *format);
  if (!decoder) return std::unexpected(shots_unreadable());
  // Checked from the header before decoding, so a small file that declares huge dimensions never
  // gets its pixels allocated.
  if (uint64_t{decoder->width()} * decoder->height() > max_shot_pixels) return std::unexpected(shots_too_large());
  auto frames = zoda::image::decode_static_image_from_decoder(*decoder);
  if (!frames || frames->empty()) return std::unexpected(shots_unreadable());
  zoda::ImageFrame& frame = frames->front();
  control::RgbaImage image{frame.width, frame.height, std::move(frame.pixels)};
  // Swaps the first and third byte of each pixel to get the red-first order that RgbaImage takes:
  // 10, 20, 30, 255 becomes 30, 20, 10, 255.
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) std::swap(image.pixels[i], image.pixels[i + 2]);
  auto png = control::encode_png(image, max_shot_bytes);
  if (!png) return std::unexpected(png.error() == control::png_too_large ? shots_too_large() : "Couldn't convert that image.");
  return std::move(*png);
}

int64_t shots_now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec < 0 ? 0 : static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Creates a new file named by the time, whole or not at all; a name taken by another shot of the
// same nanosecond moves on to the next one.
std::expected<std::string, std::string> shots_write(const std::string& folder, std::span<const uint8_t> bytes,
                                                    std::string_view extension) {
  for (int64_t ns = shots_now_ns();; ++ns) {
    std::string name = "shot-" + std::to_string(ns) + "." + std::string(extension);
    auto written = persist::create_atomic(folder + "/" + name, bytes);
    // Only a taken name is retried; any other failure, such as a full disk, ends the loop with its
    // message.
    if (!written && written.error().code == EEXIST) continue;
    if (!written) return std::unexpected(written.error().message);
    return name;
  }
}

// A regular file read whole, never waiting on a pipe or device; none when it cannot be read or
// is larger than `limit`. `larger` tells which.
std::optional<std::vector<uint8_t>> shots_read(const std::string& path, size_t limit, bool* larger = nullptr) {
  // O_NONBLOCK matters at the open itself, which would otherwise wait on a pipe that has no
  // writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The type is asked of the open descriptor rather than the path, so the file checked is the file
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // out never grows past limit, so the subtraction cannot wrap. With a limit of 100 and 60 bytes
    // held, 40 more are accepted and 41 are refused; a file of exactly the limit passes.
    if (static_cast<size_t>(n) > limit - out.size()) {
      ::close(fd);
      if (larger) *larger = true;
      return std::nullopt;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

}  // namespace

bool is_png(std::span<const uint8_t> bytes) {
  // The length is tested first because std::equal reads the full signature length from bytes.
  return bytes.size() >= sizeof shots_png_signature && std::equal(std::begin(shots_png_signature),
                                                                  std::end(shots_png_signature), bytes.begin());
}

bool is_jpeg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::string shots_dir() { return (fs::path(mods::app_dir()) / "data" / "frame-feedback").string(); }

// Stores one image and returns its reference, shot_prefix followed by the file name, which
// shot_file accepts. Bytes that already are PNG or JPEG are stored untouched; others go through
// shots_convert. On failure the error is a text for the form.
std::expected<std::string, std::string> attach(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> converted;
  std::string_view extension = "png";
  if (is_png(bytes) || is_jpeg(bytes)) {
    if (is_jpeg(bytes)) extension = "jpg";
    // Kept as they are, unless their header says drawing them would be a stall of its own.
    const zoda::ImageFormat format = is_png(bytes) ? zoda::ImageFormat::Png : zoda::ImageFormat::Jpeg;
    // Only a header that was read and exceeds the limit refuses the image; one the decoder cannot
    // open does not stop it here.
    if (std::optional<uint64_t> pixels = shots_pixels(bytes, format); pixels && *pixels > max_shot_pixels)
      return std::unexpected(shots_too_large());
  } else {
    auto png = shots_convert(bytes);
    if (!png) return std::unexpected(png.error());
    converted = std::move(*png);
    // bytes now views converted, which is declared outside this block so that it lives until the
    // write below.
    bytes = converted;
  }
  if (bytes.size() > max_shot_bytes) return std::unexpected(shots_too_large());
  const std::string folder = shots_dir();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  auto name = shots_write(folder, bytes, extension);
  if (!name) return std::unexpected(name.error());
  return std::string(shot_prefix) + *name;
}

// Answers one object per path, in order, holding either "path" or "error", so one bad file does
// not stop the others. Paths beyond max_shots are dropped without an entry.
json::Value attach_paths(std::span<const std::string> paths) {
  json::Value out = json::Value::array();
  for (const std::string& path : paths.first(std::min(paths.size(), max_shots))) {
    json::Value entry = json::Value::object();
    bool larger = false;
    std::optional<std::vector<uint8_t>> bytes = shots_read(path, shots_max_input, &larger);
    if (!bytes) {
      entry.set("error", larger ? shots_too_large() : std::string("Couldn't read that file."));
    } else if (auto kept = attach(*bytes)) {
      entry.set("path", std::move(*kept));
    } else {
      entry.set("error", std::move(kept.error()));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::expected<std::string, std::string> shot_file(std::string_view reference) {
  // The start is capped at the reference's length, as substr throws beyond it; a short reference
  // gives an empty name and is refused below.
  const std::string_view name = reference.substr(std::min(reference.size(), shot_prefix.size()));
  // Separators are refused so that the name stays directly inside the shots folder. The explicit
  // length 3 keeps the NUL in the searched set, where a plain literal would end before it.
  if (reference.size() < 25 || !reference.starts_with(shot_prefix) || !name.starts_with("shot-") ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return std::unexpected(std::string("Unknown screenshot."));
  std::string path = (fs::path(shots_dir()) / std::string(name)).string();
  bool larger = false;
  std::optional<std::vector<uint8_t>> bytes = shots_read(path, max_shot_bytes, &larger);
  // A file over the limit has no bytes either, but larger is set, so it skips this message and
  // gets the one about format and size.
  if (!bytes && !larger) return std::unexpected(std::string("A screenshot is gone. Remove it and add it again."));
  if (!bytes || !(is_png(*bytes) || is_jpeg(*bytes)))
    return std::unexpected(std::string("A screenshot isn't a PNG or JPEG under 5 MB."));
  return path;
}

void clear_shots() {
  std::error_code error;
  fs::directory_iterator entries(shots_dir(), error);
  // A folder that does not exist yet is nothing to clear.
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    // Other files in the folder are left alone, and a shot that cannot be removed does not stop
    // the rest.
    if (!entry.path().filename().string().starts_with("shot-")) continue;
    std::error_code ignored;
    fs::remove(entry.path(), ignored);
  }
}

}  // namespace mirvo_app::feedback
