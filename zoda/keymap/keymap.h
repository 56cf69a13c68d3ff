// The application's key bindings, in the order they were added: a binding added later takes
// precedence. `NoAction` and `Unbind` bindings disable earlier bindings of the same keystrokes;
// they are kept in a list of their own, the others indexed by action type.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "zoda/base/callback.h"
#include "zoda/keymap/binding.h"

namespace zoda::keymap {

using binding::KeyBinding;
// A binding's position in the keymap: higher means added later. Valid until the next clear.
using BindingIndex = size_t;

class Keymap {
 public:
  using ui_thread_only = void;

  // Appends the bindings in order; one version step per call, also for none.
  void add_bindings(std::vector<KeyBinding> bindings);
  // Removes every binding; one version step.
  void clear();

  std::span<const KeyBinding> bindings() const { return bindings_; }
  // Rises with every change.
  uint64_t version() const { return change_count_; }

  // The bindings of the action (same type, equal data) that no later NoAction or Unbind
  // disables, in keymap order, until `visit` answers false.
  void bindings_for_action(const Action& action, FnRef<bool(const KeyBinding&)> visit) const;
  std::vector<const KeyBinding*> all_bindings_for_action(const Action& action) const;

 private:
  std::vector<KeyBinding> bindings_;
  std::unordered_map<TypeId, std::vector<BindingIndex>> indices_by_action_type_;
  std::vector<BindingIndex> disabling_indices_;
  uint64_t change_count_ = 0;
};

// Whether a NoAction or Unbind binding's context covers the binding's: no predicate covers all,
// else its predicate must be a superset of the binding's.
bool disabled_binding_matches_context(const KeyBinding& disabling, const KeyBinding& binding);
// Whether an Unbind binding names the binding's action, with the same keystrokes.
bool binding_is_unbound(const KeyBinding& disabling, const KeyBinding& binding);

}  // namespace zoda::keymap

namespace zoda {
using keymap::Keymap;
}  // namespace zoda
