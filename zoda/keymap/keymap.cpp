/*
 * Stores bindings by position and answers which of them still apply to an action. Adding files
 * each binding's index either under its action type or in the disabling list, and a lookup walks
 * the first while checking it against the second. Both index lists refer to positions in the one
 * binding vector, so they are filled and cleared together with it.
 */
#include "zoda/keymap/keymap.h"

#include <algorithm>

#include "zoda/base/error.h"

namespace zoda::keymap {

void Keymap::add_bindings(std::vector<KeyBinding> bindings) {
  for (KeyBinding& binding : bindings) {
    const Action& action = binding.action();
    // Read before the push, this is the position the binding is about to take: with three bindings
    // held, it gets 3. Indices therefore enter both lists in ascending order, which the binary
    // search in `bindings_for_action` relies on.
    BindingIndex index = bindings_.size();
    if (action::is_no_action(action) || action::is_unbind(action)) disabling_indices_.push_back(index);
    else indices_by_action_type_[action.action_type()].push_back(index);
    bindings_.push_back(std::move(binding));
  }
  ++change_count_;
}

void Keymap::clear() {
  bindings_.clear();
  indices_by_action_type_.clear();
  disabling_indices_.clear();
  ++change_count_;
}

void Keymap::bindings_for_action(const Action& action, FnRef<bool(const KeyBinding&)> visit) const {
  auto found = indices_by_action_type_.find(action.action_type());
  if (found == indices_by_action_type_.end()) return;
  for (BindingIndex index : found->second) {
    if (index >= bindings_.size()) fatal("a keymap index points past its bindings");
    const KeyBinding& binding = bindings_[index];
    if (!binding.action().partial_eq(action)) continue;
    // Only a disabling binding added later counts.
    auto later = std::upper_bound(disabling_indices_.begin(), disabling_indices_.end(), index);
    // For a binding at 2 and disabling indices {1, 4}, only 4 is tried. A NoAction there disables
    // whatever the action is, an Unbind only the action it names.
    bool disabled = std::any_of(later, disabling_indices_.end(), [&](BindingIndex at) {
      const KeyBinding& disabling = bindings_[at];
      if (!std::ranges::equal(disabling.keystrokes(), binding.keystrokes())) return false;
      if (!disabled_binding_matches_context(disabling, binding)) return false;
      return action::is_no_action(disabling.action()) || binding_is_unbound(disabling, binding);
    });
    if (!disabled && !visit(binding)) return;
  }
}

// The pointers lead into `bindings_`, so they must not be kept across `add_bindings`, which may
// reallocate, or `clear`.
std::vector<const KeyBinding*> Keymap::all_bindings_for_action(const Action& action) const {
  std::vector<const KeyBinding*> out;
  bindings_for_action(action, [&](const KeyBinding& binding) {
    out.push_back(&binding);
    return true;
  });
  return out;
}

bool disabled_binding_matches_context(const KeyBinding& disabling, const KeyBinding& binding) {
  if (!disabling.predicate()) return true;
  // A disabling binding limited to some context cannot cover one that applies everywhere.
  if (!binding.predicate()) return false;
  return disabling.predicate()->is_superset(*binding.predicate());
}

bool binding_is_unbound(const KeyBinding& disabling, const KeyBinding& binding) {
  const action::Unbind* unbind = disabling.action().downcast<action::Unbind>();
  return unbind && std::ranges::equal(disabling.keystrokes(), binding.keystrokes()) &&
         unbind->unbound == binding.action().name();
}

}  // namespace zoda::keymap
