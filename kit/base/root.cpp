#include "kit/base/root.h"

#include "kit/base/input/base/actions.h"

#include "zoda/app/app.h"
#include "zoda/keymap/binding.h"

namespace dedo_rive::root {

void init(zoda::App& cx) {
  cx.bind_keys({
      zoda::KeyBinding::make("tab", Tab{}, "Root"),
      zoda::KeyBinding::make("shift-tab", TabPrev{}, "Root"),
      // Plain Ctrl+C belongs to the terminal programs and to the text fields' own context.
      zoda::KeyBinding::make("ctrl-shift-c", input::state::Copy{}, "Root"),
  });
}

}  // namespace dedo_rive::root
