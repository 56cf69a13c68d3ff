/*
 * Implements natives that build a pagination list, create a date picker node and mark a script
 * view for another render. The two script-facing functions check their arguments first, then build
 * a result or return JS_EXCEPTION. The refresh functions work on the host side:
 * refresh_current_view finds the view of the current call and runs refresh_view inside its update.
 */
#include "kit/shell/engine/quickjs/context_natives.h"

#include <algorithm>
#include <cmath>

#include "kit/base/display/pagination_state.h"
#include "kit/shell/description/component.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/scope/scope.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// A pagination control never shows this many entries; more would only cost the host memory and
// time on behalf of a script (a list of every page of a huge total).
constexpr uint32_t MAX_VISIBLE_PAGES = 1000;

// Finite and not negative (-0 passes), cut toward zero; none otherwise.
std::optional<uint32_t> page_number(JSContext* ctx, JSValueConst value) {
  double d = 0;
  // The number test comes first, so an object is refused without its valueOf being run by the
  // conversion.
  if (!JS_IsNumber(value) || JS_ToFloat64(ctx, &d, value) < 0 || !std::isfinite(d) || d < 0) return std::nullopt;
  // Clamps before the cast, which is undefined for larger values: 3.9 gives 3 and 5e9 gives
  // 4294967295.
  return d >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(d);
}

// Takes over both `object` and `value`. The define call consumes the value even on failure, and an
// exception value needs no freeing, so only the object is released. Returning the object lets
// callers end with this call.
JSValue set_or_throw(JSContext* ctx, JSValue object, const char* name, JSValue value) {
  if (JS_IsException(value) || JS_DefinePropertyValueStr(ctx, object, name, value, JS_PROP_C_W_E) < 0) {
    JS_FreeValue(ctx, object);
    return JS_EXCEPTION;
  }
  return object;
}

JSValue item_object(JSContext* ctx, const dedo_rive::PaginationItem& item) {
  JSValue object = JS_NewObject(ctx);
  if (JS_IsException(object)) return object;
  if (item.is_page()) return set_or_throw(ctx, object, "page", JS_NewUint32(ctx, static_cast<uint32_t>(item.first)));
  JSValue range = JS_NewArray(ctx);
  if (JS_IsException(range)) return set_or_throw(ctx, object, "ellipsis", range);
  // `end` is exclusive while script receives an inclusive pair: first 4 and end 10 become [4, 9].
  if (JS_SetPropertyUint32(ctx, range, 0, JS_NewUint32(ctx, static_cast<uint32_t>(item.first))) < 0 ||
      JS_SetPropertyUint32(ctx, range, 1, JS_NewUint32(ctx, static_cast<uint32_t>(item.end - 1))) < 0) {
    JS_FreeValue(ctx, range);
    JS_FreeValue(ctx, object);
    return JS_EXCEPTION;
  }
  return set_or_throw(ctx, object, "ellipsis", range);
}

}  // namespace

JSValue pagination_items_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto arg = [&](int i) { return i < argc ? argv[i] : JS_UNDEFINED; };
  // Each parse runs only if the one before succeeded, so an empty `visible` stands for a failure
  // in any of the three.
  std::optional<uint32_t> current = page_number(ctx, arg(0));
  std::optional<uint32_t> total = current ? page_number(ctx, arg(1)) : std::nullopt;
  std::optional<uint32_t> visible = total ? page_number(ctx, arg(2)) : std::nullopt;
  if (!visible) {
    (void)throw_type_error(ctx, "pagination_items(current_page, total_pages, visible_pages?) expects non-negative numbers");
    return JS_EXCEPTION;
  }
  const std::vector<dedo_rive::PaginationItem> items =
      dedo_rive::PaginationState(*current, *total).visible_pages(std::min(*visible, MAX_VISIBLE_PAGES)).items();
  JSValue list = JS_NewArray(ctx);
  if (JS_IsException(list)) return list;
  for (uint32_t i = 0; i < items.size(); ++i) {
    JSValue item = item_object(ctx, items[i]);
    // Storing consumes the item even when it fails; freeing the list releases those already
    // stored.
    if (JS_IsException(item) || JS_SetPropertyUint32(ctx, list, i, item) < 0) {
      JS_FreeValue(ctx, list);
      return JS_EXCEPTION;
    }
  }
  return list;
}

JSValue date_picker_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto id = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!id) return JS_EXCEPTION;
  auto handle = whole_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED, MAX_EXACT_WHOLE);
  if (!handle) return JS_EXCEPTION;
  auto runtime = reach_runtime(ctx);
  if (!runtime) return JS_EXCEPTION;
  // The focus handle is checked before push_node, so a refused call records no node. The id is
  // moved only in that last step.
  if (!(*runtime)->entity_store().focus(*handle, entities::current_asker())) {
    (void)throw_type_error(ctx,
                           "the focus handle given to DatePicker.new(id, focus_handle) has been released; a date picker "
                           "takes the keyboard through that handle, so it needs a live one");
    return JS_EXCEPTION;
  }
  return JS_NewUint32(ctx, (*runtime)->push_node(spec::Component::date_picker(*handle, std::move(*id))));
}

bool refresh_view(view::ScriptView& view, zoda::Context<view::ScriptView>& cx) {
  // Set before notify, so the view is already marked when observers hear of the change.
  view.dirty = true;
  cx.notify();
  return true;
}

bool refresh_current_view(zoda::App& app) {
  std::optional<scope::ViewHandle> view = scope::current_view();
  if (!view) return false;
  // Stays false unless update actually runs the callback, so the answer reflects work done and not
  // merely that a view was found.
  bool carried_out = false;
  view->update(app, [&](view::ScriptView& v, zoda::Context<view::ScriptView>& cx) { carried_out = refresh_view(v, cx); });
  return carried_out;
}

}  // namespace rizi_vivuz::engine::quickjs
