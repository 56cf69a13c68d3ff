// Key dispatch: one keystroke matched against a keymap of 500 bindings along a path of ten key
// contexts, the work of every key press.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "zoda/keymap/action.h"
#include "zoda/keymap/keymap.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/input/key_dispatch.h"

namespace {

ZODA_UNIT_ACTION(BenchKeyAction, "bench::KeyAction");

void dispatch_key_500(benchmark::State& state) {
  auto keymap = zoda::make_rc<zoda::RefCell<zoda::Keymap>>();
  zoda::DispatchTree tree(keymap);
  std::vector<zoda::DispatchNodeIndex> path;
  const char* contexts[] = {"Workspace", "Pane", "Dock", "Panel", "Terminal", "Editor mode=full", "Input", "Menu",
                            "Picker", "List"};
  for (const char* context : contexts) {
    path.push_back(tree.push_node());
    tree.set_key_context(zoda::KeyContext::try_from(context));
  }
  const char* predicates[] = {"Workspace", "Editor && mode == full", "Pane > Terminal", "!Menu", "List || Input"};
  std::vector<zoda::KeyBinding> bindings;
  for (int i = 0; i < 500; ++i) {
    std::string keys = std::string(i % 3 == 0 ? "ctrl-" : i % 3 == 1 ? "alt-" : "ctrl-shift-") + char('a' + i % 26);
    if (i % 7 == 0) keys += " " + std::string(1, char('a' + (i / 7) % 26));
    bindings.push_back(zoda::KeyBinding::make(keys, BenchKeyAction{}, std::string_view(predicates[i % 5])));
  }
  keymap->borrow_mut()->add_bindings(std::move(bindings));
  zoda::Keystroke keystroke = *zoda::Keystroke::parse("ctrl-k");
  for (auto _ : state) {
    zoda::window::dispatch::KeyDispatchResult result = tree.dispatch_key({}, keystroke, path);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(dispatch_key_500);

}  // namespace
