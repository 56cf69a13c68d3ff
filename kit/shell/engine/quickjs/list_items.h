// What a lazy or virtual list is built with: its item sizes, its range renderer and key function,
// and the per-render guard on how many items the lists of one render may describe.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::spec {
class SpecArena;
}

namespace rizi_vivuz::engine::quickjs {

class ShellRuntime;

inline constexpr uint32_t ITEM_SIZES_LIMIT = 10000;
inline constexpr uint64_t LIST_ITEMS_PER_RENDER = 1000000;

// One extent for every item, or one per item. Finiteness and sign are the list native's checks.
struct ItemExtents {
  std::variant<double, std::vector<double>> sizes;
  static EngineResult<ItemExtents> from_js(JSContext* ctx, JSValueConst value);
};

// The function called with each visible range (never once per item).
struct ItemRenderer {
  Kept function;
  static EngineResult<ItemRenderer> from_js(JSContext* ctx, JSValueConst value);
};

// The function giving each item's stable string key.
struct ItemKeyResolver {
  Kept function;
  static EngineResult<ItemKeyResolver> from_js(JSContext* ctx, JSValueConst value);
};

// Registers a list's key function or renderer in the runtime's callback arena, owned by the
// innermost frame's view, runtime and application load; the id the description records.
uint64_t register_item_callbacks(ShellRuntime& runtime, Kept function);

// Called by the list natives before they record a list: refuses a list built inside an item
// renderer, a runtime that is gone, and a render whose lists would describe more than a million
// items (the total is then left as it was). `description` is the one being recorded.
EngineResult<zoda::Rc<ShellRuntime>> guard_lazy_list(JSContext* ctx, const zoda::WeakRc<ShellRuntime>& runtime,
                                                     spec::SpecArena& description, uint64_t item_count);

}  // namespace rizi_vivuz::engine::quickjs
