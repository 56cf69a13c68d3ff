// Focus handles (moving the keyboard to an element and asking whether it is there) and
// virtual-list scroll handles (scroll requests a list takes at its next layout).
#include <fmt/core.h>

#include <utility>

#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/entity_api_internal.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::entity_api {

JSValue focus_handle_new(JSContext* ctx, JSValueConst, int, JSValueConst*, int) {
  ServeApplication serve(ctx);
  if (rendering())
    return type_error(ctx,
                      "cx.focus_handle() cannot run during render; a handle created there would be a new one every "
                      "frame, so the focus it tracks would be dropped by the next repaint. Create it in init() or in "
                      "an event handler and keep it on the view");
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  return created(ctx, scope::with_current_app([&](zoda::App& a) {
                   return (*rt)->entity_store().push(entities::Record{entities::FocusRecord{a.focus_handle()}, asker(ctx)});
                 }),
                 "cx.focus_handle() needs a live host call; call it from init() or an event handler");
}

JSValue focus_focus(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  if (!refuse_mutation_in_render(ctx, "FocusHandle.focus()")) return JS_EXCEPTION;
  auto focus = live_focus(ctx, *handle);
  if (!focus) return JS_EXCEPTION;
  return in_call(ctx, "focus()", [&](zoda::Window& w, zoda::App&) { w.focus(*focus); });
}

JSValue focus_is_focused(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto focus = live_focus(ctx, *handle);
  if (!focus) return JS_EXCEPTION;
  // The window is only read: it is taken from the frame without lending the application.
  std::optional<bool> focused;
  if (!scope::host_context_borrowed())
    scope::inspect_innermost([&](const scope::Frame& f) {
      if (f.window) focused = f.window->focused_id() == focus->id();
    });
  if (!focused) return needs_call(ctx, "is_focused()");
  return JS_NewBool(ctx, *focused);
}

JSValue virtual_scroll_new(JSContext* ctx, JSValueConst, int, JSValueConst*, int) {
  ServeApplication serve(ctx);
  if (!refuse_creation_in_render(ctx, "VirtualListScrollHandle.new()")) return JS_EXCEPTION;
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  // No host call is needed: the handle is plain shared state, made without the application.
  return created(ctx, (*rt)->entity_store().push(
                          entities::Record{entities::ScrollRecord{dedo_rive::VirtualListScrollHandle()}, asker(ctx)}),
                 "");
}

JSValue virtual_scroll_to_item(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto index = whole_argument(ctx, arg(argc, argv, 1), MAX_EXACT_WHOLE);
  if (!index) return JS_EXCEPTION;
  auto strategy = string_argument(ctx, arg(argc, argv, 2));
  if (!strategy) return JS_EXCEPTION;
  auto scroll = live_virtual_scroll(ctx, *handle);
  if (!scroll) return JS_EXCEPTION;
  if (*strategy != "top" && *strategy != "center")
    return type_error(ctx, fmt::format("unknown scroll strategy `{}`; expected top or center", *strategy));
  scroll->scroll_to_item(static_cast<size_t>(*index), *strategy == "top" ? dedo_rive::virtual_list::ScrollStrategy::NearEdge
                                                                         : dedo_rive::virtual_list::ScrollStrategy::Center);
  return JS_UNDEFINED;
}

JSValue virtual_scroll_to_bottom(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto scroll = live_virtual_scroll(ctx, *handle);
  if (!scroll) return JS_EXCEPTION;
  scroll->scroll_to_bottom();
  return JS_UNDEFINED;
}

}  // namespace rizi_vivuz::engine::quickjs::entity_api
