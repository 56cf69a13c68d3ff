/*
 * Turns error codes into text and carries fatal errors from the throw to the end of the process.
 * fatal records a backtrace and throws a FatalError; abort_on_fatal logs a caught one with its
 * symbols and aborts. One that reaches std::terminate instead is printed by a handler installed
 * during static initialization. Ordinary Error values are only formatted or logged.
 */
#include "zoda/base/error.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "support/log.h"

namespace zoda::error {

std::string_view Error::message() const {
  switch (code_) {
    case Errc::window_not_found: return "window not found";
    case Errc::app_released: return "app was released";
    case Errc::app_quitting: return "app is quitting";
    case Errc::app_borrowed: return "app is already borrowed";
    case Errc::entity_released: return "entity released";
    case Errc::no_current_window: return "entity has no current window";
    case Errc::io: return "input or output failed";
    case Errc::invalid_data: return "invalid data";
    case Errc::font: return "font error";
    case Errc::platform: return "platform error";
    case Errc::window_open: return "could not open window";
    case Errc::gpu: return "rendering failed";
    case Errc::image_decoder_open: return "creating image decoder";
    case Errc::image_orientation: return "reading decoder's orientation";
    case Errc::image_decode: return "decoding image";
    case Errc::gif_all_frames_failed: return "GIF could not be decoded: all frames failed";
    case Errc::svg_zero_size: return "can't render at a zero size";
    case Errc::svg_parse: return "SVG data is malformed";
    case Errc::svg_invalid_size: return "SVG has an invalid size";
    case Errc::root_view_type_changed: return "the type of the window's root view has changed";
    case Errc::no_frame_rendered: return "no window frame has been rendered yet";
    case Errc::frame_geometry_changed: return "window size or scale changed; wait for the next frame";
    case Errc::path_tessellation: return "path tessellation failed";
    case Errc::invalid_dash_pattern: return "dash pattern must hold positive finite lengths";
  }
  // Reached only by a code that matches no case above.
  return "unknown error";
}

// Joins the fixed message and the detail, as in "font error: " followed by the detail; an empty
// detail adds no colon.
std::string Error::to_string() const {
  std::string text(message());
  if (!detail_.empty()) {
    text += ": ";
    text += detail_;
  }
  return text;
}

void fatal(std::string_view message, std::source_location where) {
  FatalError error{std::string(message), where, {}};
  // The trace is taken before the throw, while the failing frames are still on the stack. It holds
  // at most 64 addresses and is then cut to the number actually found.
  error.backtrace.resize(64);
  int depth = ::backtrace(error.backtrace.data(), static_cast<int>(error.backtrace.size()));
  error.backtrace.resize(depth > 0 ? static_cast<size_t>(depth) : 0);
  throw error;
}

std::string describe_backtrace(const FatalError& error) {
  std::string text;
  for (void* address : error.backtrace) {
    Dl_info info{};
    const char* name = nullptr;
    char* demangled = nullptr;
    if (dladdr(address, &info) && info.dli_sname) {
      int status = 0;
      demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      // Names that are not mangled C++, such as C functions, fail to demangle and are shown raw.
      // The name may point into the demangled buffer, so that buffer is freed only after the text
      // is appended.
      name = status == 0 && demangled ? demangled : info.dli_sname;
    }
    // Holds just the address; symbol names can be far longer and go straight into the string.
    char line[64];
    std::snprintf(line, sizeof line, "  %p ", address);
    text += line;
    text += name ? name : "?";
    text += '\n';
    std::free(demangled);
  }
  return text;
}

void abort_on_fatal(const FatalError& error) {
  support::log::emit(support::log::Level::Error, "zoda",
                     std::string("fatal: ") + error.message + " at " + error.where.file_name() + ":" +
                         std::to_string(error.where.line()) + "\n" + describe_backtrace(error));
  // abort need not flush stdio buffers, so pending output is pushed out first.
  std::fflush(stderr);
  std::abort();
}

void log_error(const Error& error, std::string_view target) {
  support::log::emit(support::log::Level::Error, target, error.to_string());
}

namespace {

// A FatalError that reaches std::terminate (thrown from a noexcept destructor, say) still
// names itself before the process ends.
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void terminate_with_fatal_message() {
  // Only a FatalError is rethrown here, so nothing else can escape the handler.
  const std::type_info* type = abi::__cxa_current_exception_type();
  // The type is compared exactly, and it is null when terminate was called with no exception in
  // flight.
  if (type && *type == typeid(FatalError)) {
    try {
      std::rethrow_exception(std::current_exception());
    } catch (const FatalError& e) {
      std::fprintf(stderr, "fatal: %s\n", e.message.c_str());
      std::fflush(stderr);
    }
  }
  // The earlier handler still gets its turn; abort covers the case where there is none or it
  // returns.
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// The initializer runs for its side effect, keeping the handler that was there before so it can be
// chained.
const bool g_terminate_installed = [] {
  g_previous_terminate = std::set_terminate(&terminate_with_fatal_message);
  return true;
}();

}  // namespace

}  // namespace zoda::error
