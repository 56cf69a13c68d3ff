/*
 * Reports a failed Box downcast through fatal, naming the held and wanted types.
 */
#include "zoda/base/box.h"

#include <string>

#include "zoda/base/error.h"

namespace zoda::box {

void downcast_mismatch(std::string_view held, std::string_view wanted) {
  fatal("cannot downcast a Box of " + std::string(held) + " to " + std::string(wanted));
}

}  // namespace zoda::box
