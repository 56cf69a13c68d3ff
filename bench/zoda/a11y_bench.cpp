// A window's accessibility tree of 1000 nodes: built as a frame's prepaint builds it (ten lists
// of 99 items under the window, each node with bounds and a label) and validated at the end of
// the frame.
#include <benchmark/benchmark.h>

#include <string>

#include "zoda/window/a11y.h"

namespace {

using zoda::accessibility::Node;
using zoda::accessibility::Role;

void a11y_tree_1000_nodes(benchmark::State& state) {
  zoda::A11y a11y;
  a11y.title = "bench";
  std::string labels[100];
  for (int i = 0; i < 100; ++i) labels[i] = "item " + std::to_string(i);
  for (auto _ : state) {
    a11y.begin_frame();
    zoda::A11yNodeBuilder& builder = a11y.builder();
    zoda::accessibility::NodeId id = 1;
    for (int list = 0; list < 10; ++list) {
      Node node(Role::List);
      node.label = labels[list];
      zoda::Bounds<zoda::Pixels> bounds{{zoda::px(0), zoda::px(list * 100.0f)}, {zoda::px(200), zoda::px(100)}};
      node.bounds = zoda::accessibility::Rect::from_bounds(bounds, 2.0f);
      (void)builder.push_element(id++, std::move(node), bounds);
      for (int item = 0; item < 99; ++item) {
        Node leaf(Role::ListItem);
        leaf.label = labels[item];
        zoda::Bounds<zoda::Pixels> at{{zoda::px(0), zoda::px(list * 100.0f + item)}, {zoda::px(200), zoda::px(1)}};
        leaf.bounds = zoda::accessibility::Rect::from_bounds(at, 2.0f);
        if (builder.push_element(id++, std::move(leaf), at)) builder.pop();
      }
      builder.pop();
    }
    zoda::accessibility::TreeUpdate update = a11y.end_frame();
    benchmark::DoNotOptimize(update.nodes.data());
  }
  state.counters["nodes"] = 1000;
}
BENCHMARK(a11y_tree_1000_nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
