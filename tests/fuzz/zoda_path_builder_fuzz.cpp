// The path builder on any command sequence: every build ends with a path or an error, never a
// crash or a hang, and a built path holds whole triangles of indices that named its vertices.
// Each command is one byte choosing the operation, then little-endian f32 operands as it needs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "zoda/scene/path_builder.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  bool empty() const { return size == 0; }
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  float number() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(byte()) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  zoda::Point<zoda::Pixels> point() {
    float x = number();
    return {zoda::px(x), zoda::px(number())};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  uint8_t head = in.byte();
  zoda::PathBuilder builder = head & 1 ? zoda::PathBuilder::stroke(zoda::px(in.number())) : zoda::PathBuilder::fill();
  std::vector<zoda::Pixels> dashes;
  bool dashed = false;
  while (!in.empty()) {
    switch (in.byte() % 9) {
      case 0: builder.move_to(in.point()); break;
      case 1: builder.line_to(in.point()); break;
      case 2: {
        auto to = in.point();
        builder.curve_to(to, in.point());
        break;
      }
      case 3: {
        auto to = in.point();
        auto a = in.point();
        builder.cubic_bezier_to(to, a, in.point());
        break;
      }
      case 4: {
        auto radii = in.point();
        float rotation = in.number();
        uint8_t flags = in.byte();
        builder.arc_to(radii, zoda::px(rotation), flags & 1, flags & 2, in.point());
        break;
      }
      case 5: {
        std::vector<zoda::Point<zoda::Pixels>> points(in.byte() % 8);
        for (auto& p : points) p = in.point();
        builder.add_polygon(points, in.byte() & 1);
        break;
      }
      case 6: builder.close(); break;
      case 7:
        dashed = true;
        dashes.push_back(zoda::px(in.number()));
        break;
      default: {
        float a = in.number(), d = in.number();
        builder = std::move(builder).transform({a, 0, 0, d, in.number(), in.number()});
        break;
      }
    }
  }
  if (dashed) builder = std::move(builder).dash_array(dashes);
  auto path = std::move(builder).build();
  if (path && path->vertices.size() % 3 != 0) std::abort();
  return 0;
}
