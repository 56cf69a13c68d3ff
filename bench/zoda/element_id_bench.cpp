// Element identity: the accessibility node id of a path, computed wherever it is needed.
#include <benchmark/benchmark.h>

#include "zoda/element/identity.h"

namespace {

using zoda::ElementId;

// Six nested named elements: a workspace, a pane, a list row and the like.
void BM_AccessibilityNodeId(benchmark::State& state) {
  const ElementId ids[] = {ElementId("workspace"), ElementId("pane"), ElementId::integer(42),
                           ElementId::named_integer("tab", 3), ElementId::view({7, 1}), ElementId(ElementId("list"), "row")};
  zoda::GlobalElementId path(ids);
  for (auto _ : state) benchmark::DoNotOptimize(path.accessibility_node_id());
}
BENCHMARK(BM_AccessibilityNodeId);

}  // namespace
