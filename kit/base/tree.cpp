/*
 * Registers the four arrow-key bindings in a single batch; each pairs a keystroke with a
 * default-constructed action and the context name that limits where it applies.
 */
#include "kit/base/tree.h"

#include "kit/base/actions.h"
#include "zoda/app/app.h"
#include "zoda/keymap/binding.h"

namespace dedo_rive::tree {

void init(zoda::App& cx) {
  using zoda::KeyBinding;
  cx.bind_keys({
      KeyBinding::make("up", actions::SelectUp{}, "Tree"),
      KeyBinding::make("down", actions::SelectDown{}, "Tree"),
      KeyBinding::make("left", actions::SelectLeft{}, "Tree"),
      KeyBinding::make("right", actions::SelectRight{}, "Tree"),
  });
}

}  // namespace dedo_rive::tree
