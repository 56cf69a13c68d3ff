// Errors of the UI framework.
//
// Recoverable conditions are values: `Result<T>` carries either the value or an `Error` whose
// message is a fixed text chosen by its code. Programming errors call `fatal()`, which always
// throws a `FatalError` (in release builds too): unwinding destroys leased values and carries a
// failure inside a task on to the task that awaits it. The boundaries (main, the dispatcher's
// trampoline, platform and C callbacks) catch it with `fatal_boundary`, log it with the
// backtrace taken where it was raised, and abort.
#pragma once

#include <cstdint>
#include <expected>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zoda::error {

enum class Errc : uint8_t {
  window_not_found,
  app_released,
  app_quitting,
  app_borrowed,
  entity_released,
  no_current_window,
  io,
  invalid_data,
  font,  // fonts and glyphs: the detail is the text system's message
  platform,     // the operating system refused: the detail says what, in words
  window_open,  // a native window or its surface could not be made: the detail says why
  gpu,   // EGL, OpenGL and the renderer: the detail is the renderer's message
  // Image decoding; the detail is the decoder's cause.
  image_decoder_open,
  image_orientation,
  image_decode,
  gif_all_frames_failed,
  // SVG rendering; the detail is the parser's cause.
  svg_zero_size,
  svg_parse,
  svg_invalid_size,
  // Windows: a typed handle whose window now shows another root view; an image asked of a
  // window before its first frame or before the frame of its new size.
  root_view_type_changed,
  no_frame_rendered,
  frame_geometry_changed,
  // Paths: the tessellator refused the outline (the detail says why); a dash pattern that is
  // empty or holds a length that is not a positive finite number.
  path_tessellation,
  invalid_dash_pattern,
};

class Error {
 public:
  explicit Error(Errc code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}

  Errc code() const { return code_; }
  // The fixed text of the code ("entity released", ...).
  std::string_view message() const;
  // What the code's text leaves open (a path, the reason of an io error); often empty.
  const std::string& detail() const { return detail_; }
  // The message, then ": " and the detail when there is one.
  std::string to_string() const;

  friend bool operator==(const Error& a, const Error& b) { return a.code_ == b.code_ && a.detail_ == b.detail_; }

 private:
  Errc code_;
  std::string detail_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> err(Errc code, std::string detail = {}) {
  return std::unexpected<Error>(std::in_place, code, std::move(detail));
}

// Deliberately not a std::exception: nothing that catches those may swallow it.
struct FatalError {
  std::string message;
  std::source_location where;
  std::vector<void*> backtrace;  // return addresses where fatal() was called
};

[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// The frames of a FatalError, one per line, as far as they can be named.
std::string describe_backtrace(const FatalError& error);

// Logs a fatal error with its backtrace under the target "zoda" and aborts.
[[noreturn]] void abort_on_fatal(const FatalError& error);

// Runs `fn` as a boundary: a FatalError raised inside ends the process through abort_on_fatal.
template <class F>
decltype(auto) fatal_boundary(F&& fn) {
  try {
    return std::forward<F>(fn)();
  } catch (const FatalError& e) {
    abort_on_fatal(e);
  }
}

// Logs a failed result at error level under `target` and answers whether it held a value.
void log_error(const Error& error, std::string_view target);
template <class T>
bool log_err(const Result<T>& result, std::string_view target) {
  if (result) return true;
  log_error(result.error(), target);
  return false;
}

}  // namespace zoda::error

namespace zoda {
using error::err;
using error::Errc;
using error::Error;
using error::fatal;
using error::fatal_boundary;
using error::FatalError;
using error::log_err;
using error::Result;
}  // namespace zoda
