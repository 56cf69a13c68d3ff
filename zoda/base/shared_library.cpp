/*
 * Opens a library by name and looks up its entry points, remembering the first one missing.
 * Lookups come after open and before complete, which judges them all at once.
 */
#include "zoda/base/shared_library.h"

#include <dlfcn.h>

#include "support/log.h"

namespace zoda {

namespace {
constexpr std::string_view kTarget = "zoda::shared_library";
}

Result<SharedLibrary> SharedLibrary::open(const char* soname) {
  // Never closed: the entry points are kept for the life of the process.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message when read, so one call is kept; it may return null.
    const char* why = dlerror();
    std::string detail = std::string(soname) + ": " + (why ? why : "not found");
    MIRVO_ERROR(kTarget, "Could not load {}; the features that need it are unavailable", detail);
    return err(Errc::platform, std::move(detail));
  }
  // The soname pointer is stored, not copied, so its text must outlive the object.
  return SharedLibrary(handle, soname);
}

void* SharedLibrary::find(const char* name) {
  void* entry = dlsym(handle_, name);
  if (!entry && missing_.empty()) missing_ = name;
  return entry;
}

Result<void> SharedLibrary::complete() const {
  if (missing_.empty()) return {};
  std::string detail = std::string(soname_) + " lacks " + missing_;
  MIRVO_ERROR(kTarget, "Could not load {}; the features that need it are unavailable", detail);
  return err(Errc::platform, std::move(detail));
}

}  // namespace zoda
