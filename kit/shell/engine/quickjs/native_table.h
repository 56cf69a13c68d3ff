// A table of natives set on a context's global object in its order: each a name, a body that
// tells shared uses apart by its magic number, and the length scripts see.
#pragma once

#include <quickjs.h>

#include <span>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs {

struct MagicNative {
  const char* name;
  JSValue (*fn)(JSContext*, JSValueConst, int, JSValueConst*, int);
  int magic = 0;
  int length = 1;
};

// The first engine failure stops the installation.
EngineResult<void> install_magic_natives(JSContext* ctx, std::span<const MagicNative> natives);

}  // namespace rizi_vivuz::engine::quickjs
