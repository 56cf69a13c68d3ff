// Where a drag would land on a tab group: one of its four edges, or its centre. The ordinals are
// part of the contract: a zone above `Bottom` splits side by side, an odd one (`Bottom`,
// `Right`) places the new group after the target.
#pragma once

#include <cstdint>

namespace dedo_rive::dock {

enum class DropZone : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3, Center = 4 };

}  // namespace dedo_rive::dock
