#pragma once
// Reading a kitty image's bytes from a file, a temporary file or a shared-memory object, with
// the checks that keep a program from reading what it must not.
#include <string_view>

#include "terminal/screen/kitty/loading.h"

namespace terminal::kitty {

// Reads the file at `path` (from the Transmission's offset, its size or to the end) into the
// loading image's data. A temporary file must lie in a temporary folder and carry the
// protocol's name; once accepted it is deleted, read or not.
LoadResult<void> media_read_file(LoadingImage& li, const Transmission& t, std::string_view path, bool temporary);
// Copies the range the Transmission names out of the shared-memory object `name`, which is
// unlinked after every attempt that opened it.
LoadResult<void> media_read_shared_memory(LoadingImage& li, const Transmission& t, std::string_view name);

}  // namespace terminal::kitty
