// The edge of the window a panel (a sheet) comes from. Its numbers are part of the script
// interface: top 0, bottom 1, left 2, right 3.
#pragma once

#include <cstdint>

namespace dedo_rive::placement {

enum class Placement : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };

}  // namespace dedo_rive::placement

namespace dedo_rive {
using placement::Placement;
}
