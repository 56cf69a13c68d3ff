// The avatar kinds: `Avatar` draws its `image` slot (an `AvatarImage`), or its `fallback` slot
// (an `AvatarFallback`) when it has no image, and its ordinary children beside it; the two slot
// kinds met as ordinary children draw nothing.
#pragma once

#include <string_view>

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::avatar {

inline constexpr std::string_view AVATAR_TARGET = "rizi_vivuz::materialize::components::avatar";

zoda::AnyElement avatar(const RenderContext& cx, NodeParts& parts);
// `AvatarImage` or `AvatarFallback` outside an avatar's slot.
zoda::AnyElement orphan(std::string_view part);

}  // namespace rizi_vivuz::materialize::components::avatar
