// Path tessellation: a filled outline of 1,000 line segments (a wavy ring, as an icon or a
// chart area would have) and the same outline stroked.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "zoda/scene/path_builder.h"

namespace {

std::vector<zoda::Point<zoda::Pixels>> wavy_ring(int segments) {
  std::vector<zoda::Point<zoda::Pixels>> points;
  for (int i = 0; i < segments; ++i) {
    double a = 2 * std::numbers::pi * i / segments;
    double r = 200 + 20 * std::sin(a * 25);
    points.push_back({zoda::px(float(300 + r * std::cos(a))), zoda::px(float(300 + r * std::sin(a)))});
  }
  return points;
}

void BM_PathFill1kSegments(benchmark::State& state) {
  const auto points = wavy_ring(1000);
  for (auto _ : state) {
    zoda::PathBuilder builder;
    builder.add_polygon(points, true);
    auto path = std::move(builder).build();
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_PathFill1kSegments)->Name("path_fill_1k_segments")->Unit(benchmark::kMillisecond);

void BM_PathStroke1kSegments(benchmark::State& state) {
  const auto points = wavy_ring(1000);
  for (auto _ : state) {
    zoda::PathBuilder builder = zoda::PathBuilder::stroke(zoda::px(2));
    builder.add_polygon(points, true);
    auto path = std::move(builder).build();
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_PathStroke1kSegments)->Name("path_stroke_1k_segments")->Unit(benchmark::kMillisecond);

}  // namespace
