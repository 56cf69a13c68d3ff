// The dock's pane tree and saved state: normalising a 200-group tree after one random edit, and
// a 500-panel state read, loaded, saved and written again beside the same text only parsed and
// written by the JSON library.
//
// Targets: kit_pane_tree_normalize <= 20 us; kit_dock_state_roundtrip <= 2 x kit_dock_state_json,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/base/dock/layout/pane_tree.h"
#include "kit/base/dock/state.h"
#include "support/json.h"
#include "tests/kit/base/dock/fake_panels.h"

namespace kit_dock_bench {
namespace {

using dedo_rive::dock::DockAreaState;
using dedo_rive::dock::DockPlacement;
using dedo_rive::dock::DockState;
using dedo_rive::dock::DropZone;
using dedo_rive::dock::InsertTarget;
using dedo_rive::dock::NodeId;
using dedo_rive::dock::PaneNode;
using dedo_rive::dock::PaneTree;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelInfo;
using dedo_rive::dock::PanelState;
using support::json::Value;

NodeId group_holding(const PaneTree& tree, PanelId panel) {
  NodeId found{};
  tree.root.walk([&](const PaneNode& n) {
    if (const auto* g = n.as_tabs())
      for (PanelId p : g->panels)
        if (p == panel) found = n.id;
  });
  return found;
}

size_t group_count(const PaneTree& tree) {
  size_t n = 0;
  tree.root.walk([&](const PaneNode& node) { n += node.as_tabs() ? 1 : 0; });
  return n;
}

// A centre of 200 single-panel groups, each split beside a random earlier one on a random side,
// with a size or without.
PaneTree tree_of_200_groups(std::mt19937& rng) {
  PaneTree tree = PaneTree::empty(false);
  tree.apply_insert(PanelId{0}, InsertTarget::split(tree.root.id, DropZone::Right));
  tree.normalize_reporting();
  for (uint64_t p = 1; p < 200; ++p) {
    NodeId beside = group_holding(tree, PanelId{rng() % p});
    std::optional<float> size;
    if (rng() % 2) size = static_cast<float>(50 + rng() % 400);
    tree.apply_insert(PanelId{p}, InsertTarget::split(beside, static_cast<DropZone>(rng() % 4), size));
    tree.normalize_reporting();
  }
  return tree;
}

// One random edit and its normalisation per iteration: alternately a panel's group is taken
// out (the detach empties it) and the panel is put back beside another group, so the tree holds
// 199 or 200 groups throughout.
void BM_PaneTreeNormalize(benchmark::State& state) {
  std::mt19937 rng(82);
  PaneTree tree = tree_of_200_groups(rng);
  if (group_count(tree) != 200) {
    state.SkipWithError("the tree does not hold 200 groups");
    return;
  }
  // Panels and neighbours chosen beforehand, so that the loop measures the tree alone.
  std::vector<std::pair<uint64_t, uint64_t>> moves(4096);
  for (auto& m : moves) {
    m.first = rng() % 200;
    do m.second = rng() % 200;
    while (m.second == m.first);
  }
  size_t i = 0;
  for (auto _ : state) {
    auto [moved, beside] = moves[(i / 2) % moves.size()];
    if (i++ % 2 == 0) {
      tree.detach_panel(PanelId{moved});
    } else {
      NodeId target = group_holding(tree, PanelId{beside});
      tree.apply_insert(PanelId{moved}, InsertTarget::split(target, static_cast<DropZone>(moved % 4)));
    }
    benchmark::DoNotOptimize(tree.normalize_reporting());
  }
  state.SetLabel(std::to_string(group_count(tree)) + " groups");
}
BENCHMARK(BM_PaneTreeNormalize)->Name("kit_pane_tree_normalize");

// A saved layout of 500 panels with small payloads: a centre of 4 columns of 5 groups of 20
// panels, and left and bottom docks of 50 each.
std::string state_of_500_panels() {
  int next = 0;
  auto group = [&](int panels) {
    PanelState g("TabPanel");
    for (int i = 0; i < panels; ++i, ++next) {
      PanelState p(next % 3 ? "editor" : "terminal");
      p.info.variant = PanelInfo::Panel{Value(Value::Object{
          {"path", "/home/user/src/project/file_" + std::to_string(next) + ".cpp"},
          {"scroll", Value::from_f32(static_cast<float>(next) * 17.25f)},
          {"pinned", next % 7 == 0}})};
      g.children.push_back(std::move(p));
    }
    g.info.variant = PanelInfo::Tabs{static_cast<uint64_t>(panels / 2)};
    return g;
  };
  DockAreaState s;
  s.version = 3;
  s.center = PanelState("StackPanel");
  PanelInfo::Stack columns{{}, 0};
  for (int c = 0; c < 4; ++c) {
    PanelState column("StackPanel");
    PanelInfo::Stack rows{{}, 1};
    for (int r = 0; r < 5; ++r) {
      column.children.push_back(group(20));
      rows.sizes.push_back(120.5f + static_cast<float>(r));
    }
    column.info.variant = std::move(rows);
    s.center.children.push_back(std::move(column));
    columns.sizes.push_back(c == 3 ? 0.0f : 300.0f);
  }
  s.center.info.variant = std::move(columns);
  s.left_dock = DockState{group(50), DockPlacement::Left, 240, true};
  s.bottom_dock = DockState{group(50), DockPlacement::Bottom, 180, false};
  return dedo_rive::dock::state::to_json(s);
}

// The same text parsed and written by the JSON library alone. It runs before the round trip:
// both build and free a few hundred kilobytes per iteration, and the allocator keeps freed memory
// for reuse or hands it back to the system depending on what the process freed before, which
// can halve the time of whichever runs second. Measured first, the baseline is not flattered
// by the round trip's history.
void BM_DockStateJson(benchmark::State& state) {
  const std::string text = state_of_500_panels();
  for (auto _ : state) {
    auto parsed = support::json::parse(text);
    std::string out = support::json::to_string(*parsed);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DockStateJson)->Name("kit_dock_state_json");

// Read, load (every region built and normalised), save and write the 500-panel layout.
void BM_DockStateRoundtrip(benchmark::State& state) {
  const std::string text = state_of_500_panels();
  dock_fake::FakePanels panels;
  {
    auto read = dedo_rive::dock::state::parse_dock_area_state(text);
    if (!read || dedo_rive::dock::state::to_json(dock_fake::load_and_save(*read, panels)) != text) {
      state.SkipWithError("the layout does not come back as it was");
      return;
    }
  }
  for (auto _ : state) {
    panels.clear();
    auto read = dedo_rive::dock::state::parse_dock_area_state(text);
    std::string out = dedo_rive::dock::state::to_json(dock_fake::load_and_save(*read, panels));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DockStateRoundtrip)->Name("kit_dock_state_roundtrip");

}  // namespace
}  // namespace kit_dock_bench
