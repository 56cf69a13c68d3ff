/*
 * Checks the script values a list is built from and turns them into host values, before the list
 * is recorded. Sizes are copied out as doubles, while functions are kept as references and called
 * later through the runtime's callbacks. Bad input comes back as an error the script can see, and
 * the per-render item total in the description changes only once every check has passed.
 */
#include "kit/shell/engine/quickjs/list_items.h"

#include <new>
#include <string>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/description/arena.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// The text goes through "%s" so that a percent sign in it is not read as a format directive.
std::unexpected<EngineError> list_items_error(JSContext* ctx, bool range, const std::string& text) {
  if (range) JS_ThrowRangeError(ctx, "%s", text.c_str());
  else JS_ThrowTypeError(ctx, "%s", text.c_str());
  return std::unexpected(EngineError::exception());
}

}  // namespace

EngineResult<ItemExtents> ItemExtents::from_js(JSContext* ctx, JSValueConst v) {
  if (JS_IsNumber(v)) {
    double d = 0;
    JS_ToFloat64(ctx, &d, v);
    return ItemExtents{d};
  }
  // A negative answer means the test itself threw, as it does for a revoked proxy, and that
  // exception is passed on.
  int is_array = JS_IsArray(ctx, v);
  if (is_array < 0) return std::unexpected(EngineError::exception());
  if (!is_array) return list_items_error(ctx, false, "item_sizes must be a number or an array of numbers");
  auto length = bridge_array_len(ctx, v);
  // The length check is bridge_array_len's; ITEM_SIZES_LIMIT only words the message, so changing
  // the constant alone leaves the accepted length as it was.
  if (!length) {
    // The array rule's own error gives way to the list's.
    JS_FreeValue(ctx, JS_GetException(ctx));
    return list_items_error(ctx, true, fmt::format("item_sizes may contain at most {} entries", ITEM_SIZES_LIMIT));
  }
  std::vector<double> sizes;
  // A failed allocation becomes a script RangeError, since a C++ exception must not unwind through
  // the engine's C frames.
  try {
    sizes.reserve(*length);
  } catch (const std::bad_alloc&) {
    return list_items_error(ctx, true, "the item_sizes array could not be allocated");
  }
  // Reading an item can run script. If a getter shortens the array, the later reads give undefined
  // and are refused as not numbers. NaN and negative numbers pass this loop.
  for (uint32_t i = 0; i < *length; ++i) {
    JSValue item = JS_GetPropertyUint32(ctx, v, i);
    if (JS_IsException(item)) return std::unexpected(EngineError::exception());
    if (!JS_IsNumber(item)) {
      std::string text = fmt::format("item_sizes[{}] is {}, not a number", i, debug_form(ctx, item));
      JS_FreeValue(ctx, item);
      return std::unexpected(EngineError::binding(std::move(text)));
    }
    // A number is not reference counted, so `item` needs no release on this path.
    double d = 0;
    JS_ToFloat64(ctx, &d, item);
    sizes.push_back(d);
  }
  return ItemExtents{std::move(sizes)};
}

EngineResult<ItemRenderer> ItemRenderer::from_js(JSContext* ctx, JSValueConst v) {
  if (JS_IsFunction(ctx, v)) return ItemRenderer{Kept(ctx, v)};
  return list_items_error(ctx, false,
                          "a virtual list needs a render function; it is called with the visible range,"
                          "                  not once per item");
}

EngineResult<ItemKeyResolver> ItemKeyResolver::from_js(JSContext* ctx, JSValueConst v) {
  if (JS_IsFunction(ctx, v)) return ItemKeyResolver{Kept(ctx, v)};
  return list_items_error(ctx, false, "a virtual list needs get_key(index) to return each item's stable string key");
}

uint64_t register_item_callbacks(ShellRuntime& runtime, Kept function) {
  return runtime.register_callback(std::move(function));
}

EngineResult<zoda::Rc<ShellRuntime>> guard_lazy_list(JSContext* ctx, const zoda::WeakRc<ShellRuntime>& runtime,
                                                     spec::SpecArena& description, uint64_t item_count) {
  if (scope::current_phase() == scope::Phase::Layout) {
    return list_items_error(ctx, false,
                            "a list cannot be built from inside another list's item renderer: its own renderer would "
                            "belong to no render pass and would never be called. Describe the nested list from the "
                            "view's render() instead");
  }
  auto strong = upgrade(runtime, ctx);
  if (!strong) return std::unexpected(strong.error());
  // The first test below catches wrap-around: 5 recorded plus 2^64 - 1 gives 4, less than the
  // count added. For the limit, 600,000 recorded plus 500,000 is refused and the total stays
  // 600,000, so a later list of 400,000 still fits exactly.
  uint64_t total = description.lazy_list_items + item_count;
  if (total < item_count || total > LIST_ITEMS_PER_RENDER) {
    return list_items_error(
        ctx, false, fmt::format("the lists in one render may describe at most {} items in total", LIST_ITEMS_PER_RENDER));
  }
  description.lazy_list_items = total;
  return strong;
}

}  // namespace rizi_vivuz::engine::quickjs
