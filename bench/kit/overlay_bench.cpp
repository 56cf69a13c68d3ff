// Overlays: one block placed by the positioner, its limits taken from the window's decorations
// as a prepaint takes them (the flip and the clamp both run).
#include <benchmark/benchmark.h>

#include "kit/base/overlay/positioner.h"
#include "zoda/platform/values.h"

namespace kit_overlay_bench {
namespace {

using dedo_rive::positioner::Align;
using dedo_rive::positioner::PlaceRequest;
using dedo_rive::positioner::Side;
using zoda::px;

void kit_positioner_place(benchmark::State& state) {
  const zoda::WindowDecorations decorations{zoda::DecorationsKind::Client, {.top = true}, px(10)};
  PlaceRequest request;
  request.block = {px(240), px(180)};
  request.rect_anchor = true;
  request.side_or_corner = dedo_rive::positioner::side_byte(Side::Top);
  request.align = Align::Center;
  request.anchor_size = {px(80), px(24)};
  request.gap = px(4);
  float x = 0;
  for (auto _ : state) {
    request.anchor_point = {px(x), px(40)};  // too little room above: flips below
    const dedo_rive::positioner::Limits limits = dedo_rive::positioner::placement_limits(
        {px(1280), px(800)}, dedo_rive::positioner::window_insets(decorations), px(4));
    benchmark::DoNotOptimize(dedo_rive::positioner::place(request, limits));
    x += 37;  // near either edge too, where the clamp moves the block
    if (x > 1280) x -= 1280;
  }
}
BENCHMARK(kit_positioner_place);

}  // namespace
}  // namespace kit_overlay_bench
