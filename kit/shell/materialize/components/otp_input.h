// The one-time-code kind, `OtpInput`, over a retained `OtpState`: the shell builds its cells from
// the state on every frame (a character, a bullet while masked, the blinking caret, or nothing),
// styled by the node's `cell_style`, `cell_active_style` and `caret_style` templates.
#pragma once

#include <cstddef>
#include <string_view>

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::otp_input {

inline constexpr std::string_view OTP_TARGET = "rizi_vivuz::materialize::components::otp_input";

// Two values outside Unicode stand for a cell's caret and for an empty cell.
inline constexpr char32_t CARET = 0x110000;
inline constexpr char32_t EMPTY = 0x110001;
inline constexpr char32_t BULLET = 0x2022;

// What cell `index` shows: the value's character there (the bullet while masked); else the caret
// on the caret cell of an active input in the caret's visible phase; else nothing.
char32_t cell_content(std::u32string_view value, size_t index, bool masked, bool active, size_t caret_index,
                      bool caret_visible);

zoda::AnyElement otp_input(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::otp_input
