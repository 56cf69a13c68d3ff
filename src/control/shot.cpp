/*
 * Turns RGBA pixels into PNG bytes in memory and puts them on disk so that the target's name
 * changes in one step. save_shot() checks the path, asks the FrameSource for an image, passes it
 * to encode_png() and writes the result through a temporary file. encode_png() checks the image
 * and owns the buffers, while shot_png_encode() drives libpng, whose output reaches the vector
 * through the ShotPngSink callbacks. Errors inside libpng come back by longjmp and leave
 * encode_png() as ordinary error values.
 */
#include "src/control/shot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>

#include "src/control/socket_io.h"

namespace mirvo_app::control {

namespace {

// out->size() stays at or below limit, so the subtraction in shot_png_write() cannot wrap. `over`
// tells a full sink from libpng's other errors without comparing texts.
struct ShotPngSink {
  std::vector<uint8_t>* out;
  size_t limit = SIZE_MAX;
  bool over = false;
};

void shot_png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<ShotPngSink*>(png_get_io_ptr(png));
  // With a limit of 100 and 90 bytes held, 10 more fit and 11 fail.
  if (length > sink->limit - sink->out->size()) {
    sink->over = true;
    png_error(png, "larger than the limit");
  }
  sink->out->insert(sink->out->end(), data, data + length);
}

// A vector has nothing to flush, but a null callback would make libpng fall back to fflush() on
// the sink as if it were a FILE.
void shot_png_flush(png_structp) {}

// libpng requires that its error handler does not return. The text is copied out first, then the
// jump lands at the setjmp in shot_png_encode().
void shot_png_error(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

void shot_png_warning(png_structp, png_const_charp) {}

// Only plain data lives in this frame: libpng leaves it with longjmp on errors.
bool shot_png_encode(const RgbaImage& image, png_bytep* rows, ShotPngSink* sink, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, shot_png_error, shot_png_warning);
  if (!png) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  // Set before the calls that write, as an error in them jumps back here. Both pointers got their
  // values before setjmp, so they still hold after the jump and can be freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, shot_png_write, shot_png_flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // sRGB, with the gAMA and cHRM chunks that readers without sRGB support understand.
  png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// "<what> <path>: <the system's reason>", for the failure that just happened.
std::string shot_errno(std::string_view what, std::string_view path) {
  int reason = errno;
  return std::string(what) + " " + std::string(path) + ": " + io::error_text(reason);
}

std::string shot_folder_of(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

bool has_png_extension(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // ".png" alone is a hidden file
  std::string_view ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if ((ext[i] | 0x20) != "png"[i]) return false;
  return true;
}

std::expected<std::vector<uint8_t>, std::string> encode_png(const RgbaImage& image, size_t max_bytes) {
  if (image.width == 0 || image.height == 0) return std::unexpected("cannot encode an empty image");
  if (image.pixels.size() != uint64_t{image.width} * image.height * 4)
    return std::unexpected("the image's pixels do not match its size");
  std::vector<png_bytep> rows(image.height);
  auto* base = const_cast<png_bytep>(image.pixels.data());
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = base + size_t{y} * image.width * 4;
  std::vector<uint8_t> out;
  // A guess at the compressed size to save regrowth, not a bound: 1920 x 1080 pixels reserve
  // 2,074,624 bytes.
  out.reserve(std::min<size_t>(image.pixels.size() / 4 + 1024, max_bytes));
  std::string error;
  ShotPngSink sink{&out, max_bytes};
  if (!shot_png_encode(image, rows.data(), &sink, &error)) {
    if (sink.over) return std::unexpected(std::string(png_too_large));
    return std::unexpected("cannot encode PNG: " + error);
  }
  return out;
}

std::expected<void, std::string> save_shot(FrameSource& window, std::string_view path) {
  // The request may come from any program of the user: write only where it plainly asks.
  if (path.empty() || path.front() != '/') return std::unexpected("the path must be absolute");
  // A NUL would end the name the system sees before its ".png", and other control characters
  // have no place in a file name anyone asks for.
  if (std::ranges::any_of(path, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return std::unexpected("the path must not hold control characters");
  if (!has_png_extension(path)) return std::unexpected("the path must end in .png");
  std::string target(path);
  struct stat st{};
  // lstat does not follow links, so a symbolic link is refused even if it points to a regular
  // file. A failed lstat, as for a new name, lets the save go on.
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::unexpected(target + " exists and is not a regular file");

  auto image = window.render_to_image();
  if (!image) return std::unexpected(image.error());
  auto png = encode_png(*image);
  if (!png) return std::unexpected(png.error());

  // In the target's own folder, because rename cannot cross file systems.
  std::string temp = shot_folder_of(target) + "/.mirvo-shot-" + std::to_string(::getpid()) + ".png";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // Returns without unlink: with O_EXCL, a file already there was not made by this call.
  if (fd < 0) return std::unexpected(shot_errno("cannot create", temp));
  std::string failure;
  std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  while (!bytes.empty() && failure.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = shot_errno("cannot write", temp);
    else bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (failure.empty() && ::fsync(fd) != 0) failure = shot_errno("cannot flush", temp);
  // close runs even after a failure, and the first failure's text is kept.
  if (::close(fd) != 0 && failure.empty()) failure = shot_errno("cannot write", temp);
  if (failure.empty() && ::rename(temp.c_str(), target.c_str()) != 0)
    failure = shot_errno("cannot move " + temp + " to", target);
  if (!failure.empty()) {
    (void)::unlink(temp.c_str());
    return std::unexpected(failure);
  }
  return {};
}

}  // namespace mirvo_app::control
