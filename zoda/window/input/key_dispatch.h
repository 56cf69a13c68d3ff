// What key dispatch answers: the bindings a typed sequence completes along a dispatch path,
// whether it waits for more keystrokes, and earlier keystrokes handed back for replay. The
// matching itself is `DispatchTree::dispatch_key` and its siblings (zoda/window/input/dispatch.h).
#pragma once

#include <vector>

#include "zoda/keymap/binding.h"
#include "zoda/keymap/context.h"
#include "zoda/platform/keystroke.h"
#include "zoda/base/small_vec.h"

namespace zoda::window::dispatch {

// Most keystrokes complete at most one binding, and most sequences are one keystroke long.
using Keystrokes = SmallVec<Keystroke, 1>;
using KeyBindings = SmallVec<KeyBinding, 1>;

// An earlier keystroke handed back: the bindings it completed as the last stroke of a prefix,
// best first (none when it completed nothing).
struct Replay {
  Keystroke keystroke;
  KeyBindings bindings;
};
using Replays = SmallVec<Replay, 1>;

struct InputMatch {
  KeyBindings bindings;  // completed by the input, best first
  bool pending = false;  // a prefix of a longer binding that still applies
  std::vector<KeyContext> context_stack;
};

// With nothing pending, no bindings and no replays the keystroke is not bound at all.
struct KeyDispatchResult {
  std::vector<KeyContext> context_stack;
  // When not empty: the whole input, waiting for further keystrokes.
  Keystrokes pending;
  KeyBindings bindings;
  Replays to_replay;  // in typing order
  // With `pending`: the pending input also completes a binding on its own.
  bool pending_has_match = false;
};

// `replay_prefix`'s answer: the first replay and the keystrokes after its prefix.
struct ReplaySplit {
  Replays replays;
  Keystrokes remainder;
};

}  // namespace zoda::window::dispatch
