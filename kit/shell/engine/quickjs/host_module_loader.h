// Host modules made importable: a registered module name resolves to "name?m=generation" and
// loads as generated source whose exports call the natives `__host_function` and
// `__host_async_call`. The value bridge turns script values into host values (plain data only,
// at most 16 levels deep, arrays of at most 10,000 items; the arguments of one call at most
// 100,000 values, a repeated reference counted each time, and 16 MiB of text) and back.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/host_modules/host_modules.h"

namespace rizi_vivuz::engine::quickjs::host_modules {

using rizi_vivuz::host_modules::HostFuture;
using rizi_vivuz::host_modules::HostModule;
using rizi_vivuz::host_modules::HostValue;

inline constexpr uint32_t argument_depth_limit = 16;
inline constexpr uint32_t array_bridge_limit = 10000;
inline constexpr size_t argument_value_limit = 100'000;
inline constexpr size_t argument_byte_limit = 16u << 20;

// ASCII letters, digits, "_" and "$", not starting with a digit.
bool is_identifier(std::string_view text);
// The module's generated source, one export per line, or the message its load throws.
std::expected<std::string, std::string> generated_source(const HostModule& module);

class HostModuleLoader final : public ModuleChainMember {
 public:
  std::optional<std::string> resolve(JSContext* ctx, std::string_view base, std::string_view name) override;
  std::optional<JSModuleDef*> load(JSContext* ctx, std::string_view name) override;
};

// Sets the globals `__host_function` and `__host_async_call`.
EngineResult<void> install(JSContext* ctx);

// A script value as a host value at `depth` below a top-level argument; a refusal is thrown.
EngineResult<HostValue> from_js(JSContext* ctx, JSValueConst value, uint32_t depth);
// A new script value; an exception when the engine cannot allocate.
JSValue into_js(JSContext* ctx, const HostValue& value);
// The same with every object and every array below the top one frozen (a top array is for the
// caller to copy).
JSValue into_js_frozen(JSContext* ctx, const HostValue& value);
// The length of a script array that may cross the bridge; a refusal is thrown.
EngineResult<uint32_t> bridge_array_len(JSContext* ctx, JSValueConst array);

}  // namespace rizi_vivuz::engine::quickjs::host_modules
