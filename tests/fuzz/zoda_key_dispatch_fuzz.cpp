// Binding text loaded into a keymap and a stream of typed keystrokes dispatched through a chain
// of key contexts, on any input: nothing crashes, a load error names a keystroke of the text,
// and the dispatch answers stay consistent with each other.
//
// The input is lines: "b<keystrokes>|<predicate>|<action letter>" adds a binding (A, B, C, N for
// no action, U to unbind A), "c<context>" adds a node to the path, "k<keystroke>" types one.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/keymap/action.h"
#include "zoda/keymap/keymap.h"
#include "zoda/platform/platform.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/input/key_dispatch.h"

namespace zoda_key_dispatch_fuzz {
ZODA_UNIT_ACTION(FuzzA, "fuzz::A");
ZODA_UNIT_ACTION(FuzzB, "fuzz::B");
ZODA_UNIT_ACTION(FuzzC, "fuzz::C");

namespace {

zoda::BoxedAction fuzz_action(char letter) {
  switch (letter) {
    case 'B': return std::make_unique<FuzzB>();
    case 'C': return std::make_unique<FuzzC>();
    case 'N': return std::make_unique<zoda::NoAction>();
    case 'U': return std::make_unique<zoda::Unbind>("fuzz::A");
    default: return std::make_unique<FuzzA>();
  }
}

// The fields of "a|b|c", missing ones empty.
std::vector<std::string_view> fuzz_fields(std::string_view line) {
  std::vector<std::string_view> out;
  while (out.size() < 2) {
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) break;
    out.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  out.push_back(line);
  out.resize(3);
  return out;
}

void fuzz_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace
}  // namespace zoda_key_dispatch_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zoda_key_dispatch_fuzz;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto keymap = zoda::make_rc<zoda::RefCell<zoda::Keymap>>();
  zoda::DispatchTree tree(keymap);
  std::vector<zoda::window::DispatchNodeIndex> path{tree.push_node()};
  std::vector<zoda::Keystroke> typed;
  std::vector<zoda::KeyBinding> bindings;
  size_t longest = 0;
  zoda::DummyKeyboardMapper identity;

  while (!input.empty() && path.size() < 64) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line.empty()) continue;
    std::string_view rest = line.substr(1);
    if (line[0] == 'b') {
      std::vector<std::string_view> f = fuzz_fields(rest);
      std::shared_ptr<const zoda::KeyBindingContextPredicate> predicate;
      if (!f[1].empty()) {
        auto parsed = zoda::KeyBindingContextPredicate::parse(f[1]);
        if (!parsed) continue;
        predicate = std::make_shared<const zoda::KeyBindingContextPredicate>(std::move(*parsed));
      }
      auto binding = zoda::KeyBinding::load(f[0], fuzz_action(f[2].empty() ? 'A' : f[2][0]), std::move(predicate),
                                            false, std::nullopt, identity);
      if (!binding) {
        fuzz_check(f[0].find(binding.error().keystroke) != std::string_view::npos);
        continue;
      }
      longest = std::max(longest, binding->keystrokes().size());
      bindings.push_back(std::move(*binding));
    } else if (line[0] == 'c') {
      path.push_back(tree.push_node());
      tree.set_key_context(zoda::KeyContext::try_from(rest));
    } else if (line[0] == 'k') {
      if (auto keystroke = zoda::Keystroke::parse(rest)) typed.push_back(std::move(*keystroke));
    }
  }
  keymap->borrow_mut()->add_bindings(std::move(bindings));

  std::vector<zoda::Keystroke> pending;
  for (const zoda::Keystroke& keystroke : typed) {
    zoda::window::dispatch::KeyDispatchResult result = tree.dispatch_key(pending, keystroke, path);
    // The context stack is the path's, root first: one entry per node with a context.
    fuzz_check(result.context_stack.size() <= path.size());
    // Pending input is the earlier input (or its tail) plus the new keystroke, and never longer
    // than the longest binding.
    if (!result.pending.empty()) {
      fuzz_check(result.pending.size() <= pending.size() + 1);
      fuzz_check(result.pending.size() <= longest);
      fuzz_check(result.pending[result.pending.size() - 1] == keystroke);
    }
    // Only earlier keystrokes are handed back.
    fuzz_check(result.to_replay.size() <= pending.size());
    for (const zoda::KeyBinding& binding : result.bindings) fuzz_check(!binding.keystrokes().empty());
    pending.assign(result.pending.begin(), result.pending.end());
  }
  if (!pending.empty()) {
    // Timed out: all of it comes back in typing order, one replay per prefix, the last one ending
    // with the last keystroke.
    auto replays = tree.flush_dispatch(pending, path);
    fuzz_check(!replays.empty() && replays.size() <= pending.size());
    fuzz_check(replays[replays.size() - 1].keystroke == pending.back());
  }
  return 0;
}
