// The pointer's hit test over a frame of 10,000 hitboxes (the size of a busy window), every one
// passing through so that each test scans the whole list: the worst case of a mouse move.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "zoda/window/input/hitbox.h"

namespace {

using zoda::Bounds;
using zoda::Hitbox;
using zoda::HitboxMode;
using zoda::Pixels;
using zoda::Point;
using zoda::px;

void hit_test_10k(benchmark::State& state) {
  std::mt19937 rng(10'000);
  std::uniform_real_distribution<float> x(0, 1920), y(0, 1080), extent(8, 240);
  zoda::scene::ContentMask<Pixels> viewport{Bounds<Pixels>{{px(0), px(0)}, {px(1920), px(1080)}}};
  std::vector<Hitbox> hitboxes;
  for (zoda::HitboxId id = 0; id < 10'000; ++id)
    hitboxes.push_back(Hitbox{id, {{px(x(rng)), px(y(rng))}, {px(extent(rng)), px(extent(rng))}}, viewport,
                              HitboxMode::PassThrough});
  std::vector<Point<Pixels>> points;
  for (int i = 0; i < 256; ++i) points.push_back({px(x(rng)), px(y(rng))});
  size_t next = 0;
  for (auto _ : state) {
    zoda::HitTest hit = zoda::window::hitbox::hit_test(hitboxes, points[next++ & 255]);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(hit_test_10k);

}  // namespace
