/*
 * Renders one visible range of a list by calling two script functions, the item renderer and the
 * key function, found by id in `callbacks_`. render_virtual_items does the native preparation: it
 * checks that the application and the owner view are still there, pushes a call scope for the
 * layout phase and opens a temporary recording. render_item_range then runs inside the engine and
 * fills the roots and keys. The roots are ids of nodes in the description taken from that same
 * recording, so the two must stay together. On a script error the partly filled result is dropped
 * and the caller gets nullopt.
 */
#include "kit/shell/engine/quickjs/virtual_items.h"

#include <new>
#include <string_view>
#include <unordered_set>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// Owns one script value for the span of a step.
struct ItemValue {
  JSContext* ctx;
  JSValue value;
  // JS_FreeValue does nothing for values without a reference, so holding an exception marker is
  // harmless. Build each instance in place and do not copy it: a copy would free the same
  // reference twice.
  ~ItemValue() { JS_FreeValue(ctx, value); }
};

EngineResult<std::string> item_key_text(JSContext* ctx, JSValueConst v) {
  // Keys are not coerced: 5 is refused with "Error converting from js Int(5) into type 'String'".
  // The text travels in the EngineError, not as an exception thrown in `ctx`.
  if (!JS_IsString(v))
    return std::unexpected(
        EngineError::binding(fmt::format("Error converting from js {} into type 'String'", debug_form(ctx, v))));
  return value_text(ctx, v);
}

// The body run inside the engine: renderer(range, cx), its elements as roots, then every key.
EngineResult<void> render_item_range(JSContext* ctx, const Kept& renderer, const Kept& key_function, uint32_t start,
                                     uint32_t end, uint64_t call_generation, VirtualItems& out) {
  auto render_fn = renderer.restore(ctx);
  if (!render_fn) return std::unexpected(render_fn.error());
  ItemValue render{ctx, *render_fn};
  // Both functions are restored before either is called, so an unusable key function fails before
  // the renderer has run.
  auto key_fn = key_function.restore(ctx);
  if (!key_fn) return std::unexpected(key_fn.error());
  ItemValue key{ctx, *key_fn};

  ItemValue range{ctx, JS_NewObject(ctx)};
  // The chain stops at the first failure, so no property is set on an object that could not be
  // created.
  if (JS_IsException(range.value) || JS_SetPropertyStr(ctx, range.value, "start", JS_NewUint32(ctx, start)) < 0 ||
      JS_SetPropertyStr(ctx, range.value, "end", JS_NewUint32(ctx, end)) < 0)
    return std::unexpected(EngineError::exception());
  auto cx_value = context_object(ctx, ContextBinding{ContextBinding::Call{call_generation}});
  if (!cx_value) return std::unexpected(cx_value.error());
  ItemValue cx{ctx, *cx_value};

  JSValue arguments[2] = {range.value, cx.value};
  ItemValue elements{ctx, JS_Call(ctx, render.value, JS_UNDEFINED, 2, arguments)};
  if (JS_IsException(elements.value)) return std::unexpected(EngineError::exception());
  int is_array = JS_IsArray(ctx, elements.value);
  if (is_array < 0) return std::unexpected(EngineError::exception());
  if (!is_array)
    return std::unexpected(throw_type_error(ctx,
                                            "a virtual list's item renderer must return an array of elements, one per "
                                            "item in the range it was given"));
  ItemValue length_value{ctx, JS_GetPropertyStr(ctx, elements.value, "length")};
  uint32_t length = 0;
  if (JS_IsException(length_value.value) || JS_ToUint32(ctx, &length, length_value.value) < 0)
    return std::unexpected(EngineError::exception());
  for (uint32_t i = 0; i < length; ++i) {
    // A hole in the array reads as undefined, which element_id refuses with its TypeError. A
    // string element becomes a node through `__text`, so this loop can still call into script.
    ItemValue element{ctx, JS_GetPropertyUint32(ctx, elements.value, i)};
    if (JS_IsException(element.value)) return std::unexpected(EngineError::exception());
    auto id = element_id(ctx, element.value);
    if (!id) return std::unexpected(id.error());
    out.roots.push_back(*id);
  }

  // The range is half-open: start 10 and end 13 give 3 keys, for 10, 11 and 12. Without the test
  // an end below start would wrap to a huge unsigned count; here it gives 0, and the key loop does
  // not run.
  size_t count = end > start ? end - start : 0;
  try {
    out.keys.reserve(count);
  } catch (const std::bad_alloc&) {
    return std::unexpected(throw_range_error(ctx, "the virtual list item-key table could not be allocated"));
  }
  // The reserved list never moves, so the set can point into its texts.
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  for (uint32_t i = start; i < end; ++i) {
    JSValue index = JS_NewUint32(ctx, i);
    ItemValue result{ctx, JS_Call(ctx, key.value, JS_UNDEFINED, 1, &index)};
    if (JS_IsException(result.value)) return std::unexpected(EngineError::exception());
    auto text = item_key_text(ctx, result.value);
    if (!text) return std::unexpected(text.error());
    if (seen.contains(*text))
      return std::unexpected(throw_type_error(
          ctx, fmt::format("virtual list get_key returned duplicate key `{}` in one visible range", *text)));
    out.keys.push_back(std::move(*text));
    // The view must come from the stored string, because `text` has been moved from. At most
    // `count` keys are pushed, so the reservation is enough.
    seen.insert(out.keys.back());
  }
  return {};
}

}  // namespace

std::optional<VirtualItems> ShellRuntime::render_virtual_items(uint64_t renderer_id, uint64_t key_id, uint32_t start,
                                                               uint32_t end, zoda::Window& window, zoda::App& app) {
  std::optional<Callbacks::Entry> renderer;
  std::optional<Callbacks::Entry> key;
  {
    // The entries are held in locals and the borrow ends with this block, before any script runs.
    auto callbacks = callbacks_.borrow();
    renderer = callbacks->get(renderer_id);
    key = callbacks->get(key_id);
  }
  if (!renderer || !key) return std::nullopt;
  runtime::ApplicationGenerationRef generation;
  // A renderer without an application generation skips the liveness check, and the scope is pushed
  // with an empty one.
  if (renderer->application_generation) {
    generation = *renderer->application_generation;
    if (!generation->live) {
      MIRVO_DEBUG("rizi_vivuz::runtime", "item renderer {} belongs to a retired application", renderer_id);
      return std::nullopt;
    }
  }

  // The owner view speaks for the items: its policy, or the thread's default without one.
  std::optional<scope::ViewHandle> view;
  scope::PolicyRef policy;
  if (renderer->owner) {
    std::optional<zoda::AnyEntity> owner = renderer->owner->upgrade();
    // An owner that is gone, or is not a ScriptView, ends the call without a log entry.
    if (!owner) return std::nullopt;
    view = std::move(*owner).downcast<view::ScriptView>();
    if (!view) return std::nullopt;
    policy = view->read(app).policy;
  }
  // Covers both a renderer without an owner and a view whose policy is empty.
  if (!policy) policy = policy::default_policy();

  // The strong handle keeps the runtime alive while script runs, even if that script drops the
  // last other one.
  auto self = self_.upgrade();
  if (!self) return std::nullopt;
  // `frame` lives until the function returns, so both script functions run under it, and its
  // generation is the one bound into their `cx` argument.
  scope::CallScopeGuard frame = scope::push(&window, &app, scope::Phase::Layout, std::move(view), self_,
                                            std::move(policy), std::move(generation));
  // Handlers the items register belong with the build that recorded the list.
  if (renderer->call_generation) scope::adopt_generation(*renderer->call_generation);

  VirtualItems items;
  Result<void> rendered = [&] {
    TemporarySpecArena recording = TemporarySpecArena::enter(self);
    // The renderer runs in the context of the application that made it; a function of another
    // runtime is refused by its restore.
    ApplicationContext* context =
        renderer->callback.context() ? ApplicationContext::of(renderer->callback.context()) : nullptr;
    if (!context || context->runtime != this) context = &main_context();
    Result<void> r = with_js_in(*context, [&](JSContext* ctx) {
      return render_item_range(ctx, renderer->callback, key->callback, start, end, frame.generation(), items);
    });
    // Finished whether or not the script failed, and only after the keys are read, so nodes
    // recorded by either function are included.
    items.description = recording.finish();
    return r;
  }();
  if (!rendered) {
    // The error goes no further than this log; the caller sees the same nullopt as for a missing
    // callback.
    MIRVO_ERROR("rizi_vivuz::runtime", "error in virtual list item renderer: {}", rendered.error().message());
    return std::nullopt;
  }
  return items;
}

}  // namespace rizi_vivuz::engine::quickjs
