// The standard conversions of native arguments: each either gives the host value or throws a
// TypeError naming what was expected and what the script passed, before anything else happens.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs {

EngineResult<std::string> string_argument(JSContext* ctx, JSValueConst value);
EngineResult<double> number_argument(JSContext* ctx, JSValueConst value);
EngineResult<bool> boolean_argument(JSContext* ctx, JSValueConst value);
// A whole number in [0, max]; u64 arguments stop at 2^53, the last exact integer.
EngineResult<uint64_t> whole_argument(JSContext* ctx, JSValueConst value, uint64_t max);
inline EngineResult<uint32_t> u32_argument(JSContext* ctx, JSValueConst value) {
  auto r = whole_argument(ctx, value, UINT32_MAX);
  if (!r) return std::unexpected(r.error());
  return static_cast<uint32_t>(*r);
}
inline EngineResult<uint16_t> u16_argument(JSContext* ctx, JSValueConst value) {
  auto r = whole_argument(ctx, value, UINT16_MAX);
  if (!r) return std::unexpected(r.error());
  return static_cast<uint16_t>(*r);
}
inline constexpr uint64_t MAX_EXACT_WHOLE = uint64_t{1} << 53;

}  // namespace rizi_vivuz::engine::quickjs
