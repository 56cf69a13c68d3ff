// Libraries that only some features need (SVG, TIFF, HTTP, the keyring) are opened when the
// feature is first used rather than by the dynamic loader at start-up, so a process that never
// uses them pays neither their loading nor their memory. The module that needs one resolves the
// few entry points it calls into a struct of function pointers, typed from the library's own
// header, and keeps the result for the life of the process.
#pragma once

#include <string>

#include "zoda/base/error.h"

namespace zoda {

class SharedLibrary {
 public:
  // Opens `soname` ("libtiff.so.6"). A library that cannot be opened is logged once here
  // and returned as an error naming it and the loader's reason.
  static Result<SharedLibrary> open(const char* soname);

  // Stores the entry point `name` in `entry`; a missing one is remembered for `complete`.
  template <class Fn>
  void resolve(Fn*& entry, const char* name) {
    entry = reinterpret_cast<Fn*>(find(name));
  }

  // The library once every entry point was found; otherwise an error (logged) naming the
  // first missing one.
  Result<void> complete() const;

 private:
  explicit SharedLibrary(void* handle, const char* soname) : handle_(handle), soname_(soname) {}
  void* find(const char* name);

  void* handle_;
  const char* soname_;
  std::string missing_;
};

}  // namespace zoda
