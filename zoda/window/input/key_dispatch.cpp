// Matching typed keystrokes against the keymap along a dispatch path.
#include "zoda/window/input/key_dispatch.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "zoda/keymap/action.h"
#include "zoda/base/error.h"
#include "zoda/keymap/keymap.h"
#include "zoda/window/input/dispatch.h"

namespace zoda::window::dispatch {

namespace {

// `binding` points into the keymap's own list, so it is good only while the keymap stays borrowed.
struct RankedMatch {
  const KeyBinding* binding;
  size_t depth;
  keymap::BindingIndex index;
};

struct PendingCandidate {
  const KeyBinding* binding;
  keymap::BindingIndex index;
};

// The deepest context the binding belongs to: the largest d for which its predicate holds with
// the first d contexts as the current stack. None when it holds nowhere.
std::optional<size_t> binding_depth(const KeyBinding& binding, std::span<const KeyContext> stack) {
  // Without a predicate the binding ties with one whose predicate holds for the full stack,
  // leaving keymap order to separate them.
  if (!binding.predicate()) return stack.size();
  // Counts down to 0, so the empty stack is tried as well: with three contexts the depths are 3,
  // 2, 1, 0, and the first hit is the deepest.
  for (size_t depth = stack.size() + 1; depth-- > 0;) {
    if (binding.predicate()->eval_inner(stack.first(depth), stack)) return depth;
  }
  return std::nullopt;
}

bool begins_with(std::span<const Keystroke> binding, std::span<const Keystroke> input) {
  if (binding.size() < input.size()) return false;
  for (size_t i = 0; i < input.size(); ++i) {
    if (!input[i].should_match(binding[i])) return false;
  }
  return true;
}

// Compares bindings with each other, hence plain equality and not the should_match test used on
// typed input.
bool same_keystrokes(std::span<const Keystroke> a, std::span<const Keystroke> b) { return std::ranges::equal(a, b); }

// A binding without a tag counts as 0, the lowest value, so only a no-action binding that also
// counts as 0 can suppress it.
uint32_t tag_of(const KeyBinding& binding) { return binding.source_tag().value_or(0); }

// Whether some remembered Unbind names this binding's action on the same keystrokes.
bool is_unbound_by(std::span<const RankedMatch> unbinds, const KeyBinding& binding) {
  return std::ranges::any_of(unbinds, [&](const RankedMatch& unbind) {
    // The downcast is used unchecked: each entry must carry an Unbind, which bindings_for_input
    // ensures by adding only what is_unbind accepts.
    const Unbind* action = unbind.binding->action().downcast<Unbind>();
    return action->unbound == binding.action().name() &&
           same_keystrokes(unbind.binding->keystrokes(), binding.keystrokes());
  });
}

[[noreturn]] void nothing_to_replay() { fatal("no keystrokes to replay"); }

}  // namespace

// Nodes without a key context add nothing, so a binding's depth counts contexts, not path nodes.
std::vector<KeyContext> DispatchTree::context_stack_of(std::span<const DispatchNodeIndex> path) const {
  std::vector<KeyContext> stack;
  for (DispatchNodeIndex at : path) {
    if (const KeyContext* context = key_context(at)) stack.push_back(*context);
  }
  return stack;
}

InputMatch DispatchTree::bindings_for_input(std::span<const Keystroke> input,
                                            std::span<const DispatchNodeIndex> path) const {
  InputMatch result;
  result.context_stack = context_stack_of(path);
  // Stays borrowed to the end, because matches, candidates and open_sequences all refer to
  // bindings inside it.
  Ref<keymap::Keymap> keymap = keymap_->borrow();
  std::span<const KeyBinding> bindings = keymap->bindings();

  // Newest first, so both lists start out in descending keymap order.
  SmallVec<RankedMatch, 1> matches;
  SmallVec<PendingCandidate, 1> candidates;
  for (size_t index = bindings.size(); index-- > 0;) {
    const KeyBinding& binding = bindings[index];
    if (binding.keystrokes().size() < input.size()) continue;
    // The keystroke test is cheaper than the predicates: most bindings fail it first.
    if (!begins_with(binding.keystrokes(), input)) continue;
    std::optional<size_t> depth = binding_depth(binding, result.context_stack);
    if (!depth) continue;
    if (binding.keystrokes().size() == input.size()) matches.push_back(RankedMatch{&binding, *depth, index});
    else candidates.push_back(PendingCandidate{&binding, index});
  }
  // The sort must be stable: at equal depth the newest-first order survives, so a later keymap
  // entry beats an earlier one.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const RankedMatch& a, const RankedMatch& b) { return a.depth > b.depth; });

  std::optional<uint32_t> no_action_threshold;
  SmallVec<RankedMatch, 1> unbinds;
  std::optional<keymap::BindingIndex> first_index;
  // Runs in rank order, so a no-action or Unbind entry affects only the matches ranked after it.
  for (const RankedMatch& match : matches) {
    const KeyBinding& binding = *match.binding;
    if (action::is_no_action(binding.action())) {
      // Keeps the lowest tag seen. With a threshold of 2, later matches tagged 2 or 3 are dropped
      // and one tagged 1 survives.
      no_action_threshold = std::min(no_action_threshold.value_or(tag_of(binding)), tag_of(binding));
      continue;
    }
    // Comes before the Unbind test, so a suppressed Unbind is not remembered and strikes nothing
    // out.
    if (no_action_threshold && tag_of(binding) >= *no_action_threshold) continue;
    if (action::is_unbind(binding.action())) {
      unbinds.push_back(match);
      continue;
    }
    if (is_unbound_by(unbinds, binding)) continue;
    result.bindings.push_back(binding);
    if (!first_index) first_index = match.index;
  }

  // The latest candidate of each longer sequence decides whether it keeps the input open; one
  // added before the best complete match never does.
  SmallVec<std::span<const Keystroke>, 1> open_sequences;
  // Candidates were gathered newest first, so walking backwards visits the oldest first and gives
  // the newest the last word.
  for (size_t i = candidates.size(); i-- > 0;) {
    const PendingCandidate& candidate = candidates[i];
    // With the best match at index 5, a longer binding at index 3 is ignored, while one at index 7
    // can hold the input open.
    if (first_index && candidate.index < *first_index) continue;
    std::span<const Keystroke> sequence = candidate.binding->keystrokes();
    const auto* found = std::ranges::find_if(
        open_sequences, [&](std::span<const Keystroke> open) { return same_keystrokes(open, sequence); });
    bool disables = action::is_no_action(candidate.binding->action()) || action::is_unbind(candidate.binding->action());
    if (disables && found != open_sequences.end()) {
      SmallVec<std::span<const Keystroke>, 1> kept;
      for (std::span<const Keystroke> open : open_sequences) {
        if (!same_keystrokes(open, sequence)) kept.push_back(open);
      }
      open_sequences = std::move(kept);
    } else if (!disables && found == open_sequences.end()) {
      open_sequences.push_back(sequence);
    }
  }
  result.pending = !open_sequences.empty();
  return result;
}

// With a and b held back and c typed, a b c is tried first. If that leads nowhere and only a
// completes a binding, a becomes a replay and b c is tried next. The typed keystroke itself is
// never put among the replays.
KeyDispatchResult DispatchTree::dispatch_key(std::span<const Keystroke> pending, const Keystroke& keystroke,
                                             std::span<const DispatchNodeIndex> path) const {
  KeyDispatchResult result;
  Keystrokes earlier(pending);
  // Each failed round hands the earliest keystrokes back as one replay and tries again with the
  // rest: at most one round per pending keystroke.
  for (;;) {
    Keystrokes input = earlier;
    input.push_back(keystroke);
    InputMatch match = bindings_for_input(input, path);
    result.context_stack = std::move(match.context_stack);
    // Waiting wins over a complete match: the completed bindings are not returned, and only
    // pending_has_match tells of them.
    if (match.pending) {
      result.pending = std::move(input);
      result.pending_has_match = !match.bindings.empty();
      return result;
    }
    if (!match.bindings.empty()) {
      result.bindings = std::move(match.bindings);
      return result;
    }
    if (earlier.empty()) return result;
    ReplaySplit split = replay_prefix(earlier, path);
    for (Replay& replay : split.replays) result.to_replay.push_back(std::move(replay));
    earlier = std::move(split.remainder);
  }
}

// Tries the longest prefix first and ignores whether a prefix is pending. For a b c with a binding
// on a b, it replays b with that binding and leaves c; a is used up as part of the sequence.
ReplaySplit DispatchTree::replay_prefix(std::span<const Keystroke> input, std::span<const DispatchNodeIndex> path) const {
  if (input.empty()) nothing_to_replay();
  ReplaySplit split;
  size_t prefix_len = input.size();
  for (; prefix_len > 0; --prefix_len) {
    InputMatch match = bindings_for_input(input.first(prefix_len), path);
    if (match.bindings.empty()) continue;
    split.replays.push_back(Replay{input[prefix_len - 1], std::move(match.bindings)});
    break;
  }
  // No prefix completed anything, so the first keystroke is given up without bindings. At least
  // one keystroke thus leaves per call, which the loops in dispatch_key and flush_dispatch need in
  // order to end.
  if (prefix_len == 0) {
    split.replays.push_back(Replay{input.front(), {}});
    prefix_len = 1;
  }
  split.remainder = Keystrokes(input.subspan(prefix_len));
  return split;
}

// Resolves the whole input without waiting for more: each round adds one replay and goes on with
// what follows its prefix.
SmallVec<Replay, 1> DispatchTree::flush_dispatch(std::span<const Keystroke> input,
                                                 std::span<const DispatchNodeIndex> path) const {
  if (input.empty()) nothing_to_replay();
  Replays replays;
  Keystrokes rest(input);
  while (!rest.empty()) {
    ReplaySplit split = replay_prefix(rest, path);
    for (Replay& replay : split.replays) replays.push_back(std::move(replay));
    rest = std::move(split.remainder);
  }
  return replays;
}

}  // namespace zoda::window::dispatch
