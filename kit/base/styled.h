// The kit's flex containers: `h_flex` (a row whose children are centred on the cross axis) and
// `v_flex` (a column whose children stretch across it). Both are plain divs with those styles
// (the same as the StyledExt entries of kit/base/styled_ext.h apply).
#pragma once

#include <source_location>

#include "zoda/elements/div_element.h"

namespace dedo_rive::styled {

zoda::Div h_flex(std::source_location location = std::source_location::current());
zoda::Div v_flex(std::source_location location = std::source_location::current());

}  // namespace dedo_rive::styled

namespace dedo_rive {
using styled::h_flex;
using styled::v_flex;
}  // namespace dedo_rive
