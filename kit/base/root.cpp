#include "kit/base/root.h"

#include "zoda/app/app.h"
#include "zoda/keymap/binding.h"

namespace dedo_rive::root {

void init(zoda::App& cx) {
  cx.bind_keys({
      zoda::KeyBinding::make("tab", Tab{}, "Root"),
      zoda::KeyBinding::make("shift-tab", TabPrev{}, "Root"),
  });
}

}  // namespace dedo_rive::root
