// The list and path natives: virtual lists with their size tables, lazy lists, and path nodes
// with their backgrounds.
#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/list_items.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/value.h"

namespace rizi_vivuz::engine::quickjs {

using spec::BackgroundKind;
using spec::Component;

namespace {

// Lets a native read every position without checking the count: an argument the script left out
// arrives as undefined, and the converter for that position decides what to do with it. The value
// is borrowed from the caller, so it must not be freed.
JSValueConst arg(int argc, JSValueConst* argv, int i) { return i < argc ? argv[i] : JS_UNDEFINED; }

// The runtime a list native records into, before the guard reaches it.
EngineResult<zoda::Rc<ShellRuntime>> guarded(JSContext* ctx, uint64_t item_count) {
  ApplicationContext* app = ApplicationContext::of(ctx);
  // With no record or no runtime left, the call goes through reach_runtime, which raises the
  // shut-down Error.
  if (!app || !app->runtime) return reach_runtime(ctx);
  ShellRuntime& record = *app->runtime;
  // The mutable borrow is a local, so it ends when this function returns, before the calling
  // native pushes its own node.
  auto description = record.recording().description.borrow_mut();
  return guard_lazy_list(ctx, record.weak_self(), *description, item_count);
}

// A decimal number as the path background stores it; infinities and NaN parse but are refused.
std::optional<float> finite_number_text(const std::vector<std::string>& values, size_t i) {
  // A missing entry gives the same empty result as malformed text, so callers have one refusal for
  // both.
  if (i >= values.size()) return std::nullopt;
  std::string_view text = values[i];
  // std::from_chars does not accept a leading plus sign, so one is dropped first: "+45" parses as
  // 45, while "++45" is still refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end check demands that the whole text is consumed, so "12px" is refused although 12
  // parses.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(out)) return std::nullopt;
  return out;
}

}  // namespace

// Arguments are converted in order (id, count, sizes, key function, renderer), so the first bad
// one decides which exception the script sees. The trailing integer picks the orientation, which
// lets one body serve both.
JSValue virtual_list_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int horizontal) {
  auto id = string_argument(ctx, arg(argc, argv, 0));
  if (!id) return JS_EXCEPTION;
  auto count = whole_argument(ctx, arg(argc, argv, 1), MAX_EXACT_WHOLE);
  if (!count) return JS_EXCEPTION;
  auto extents = ItemExtents::from_js(ctx, arg(argc, argv, 2));
  if (!extents) return JS_EXCEPTION;
  auto key = ItemKeyResolver::from_js(ctx, arg(argc, argv, 3));
  if (!key) return JS_EXCEPTION;
  auto renderer = ItemRenderer::from_js(ctx, arg(argc, argv, 4));
  if (!renderer) return JS_EXCEPTION;
  // This must come before the size table is built. Until here the count is limited only by
  // MAX_EXACT_WHOLE, and the table takes one double per item.
  auto rt = guarded(ctx, *count);
  if (!rt) return JS_EXCEPTION;

  constexpr std::string_view NEGATIVE = "every item size must be a finite, non-negative number of pixels";
  auto table = std::make_shared<std::vector<double>>();
  float scale = value::pixel_scale();
  // The size is narrowed to float before scaling, so table entries carry float precision although
  // they are stored as doubles. A size of 10.5 at a scale of 2 becomes 21.
  auto extent = [scale](double size) { return static_cast<double>(static_cast<float>(size) * scale); };
  if (const auto* sizes = std::get_if<std::vector<double>>(&extents->sizes)) {
    // An array must match the count exactly: three sizes for four items throw, while an empty
    // array with a count of zero gives an empty table.
    if (sizes->size() != *count)
      return throw_type_error(ctx, fmt::format("this list was given {} item sizes for {} items; pass one number for a "
                                               "uniform extent, or one per item",
                                               sizes->size(), *count)),
             JS_EXCEPTION;
    table->reserve(sizes->size());
    for (double size : *sizes) {
      if (!std::isfinite(size) || size < 0) return throw_type_error(ctx, NEGATIVE), JS_EXCEPTION;
      table->push_back(extent(size));
    }
  } else {
    double size = std::get<double>(extents->sizes);
    // The uniform size is checked even when the count is zero.
    if (!std::isfinite(size) || size < 0) return throw_type_error(ctx, NEGATIVE), JS_EXCEPTION;
    // The count is bounded by the per-render item total, so the table fits.
    table->assign(*count, extent(size));
  }
  ShellRuntime& runtime = **rt;
  // Callbacks are registered only after every check has passed, so a refused call leaves none
  // behind. The functions are moved out here, and the node refers to them by id from now on.
  uint64_t key_id = register_item_callbacks(runtime, std::move(key->function));
  uint64_t render_id = register_item_callbacks(runtime, std::move(renderer->function));
  spec::VirtualListSpec list{std::move(*id), std::move(table), key_id, render_id, horizontal != 0};
  return JS_NewUint32(ctx, runtime.push_node(Component::virtual_list(std::move(list))));
}

// Works like the virtual list but takes no sizes, so the key function and renderer sit one
// position earlier. The spec stores the count itself, as there is no table whose length would give
// it.
JSValue lazy_list_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int uniform) {
  auto id = string_argument(ctx, arg(argc, argv, 0));
  if (!id) return JS_EXCEPTION;
  auto count = whole_argument(ctx, arg(argc, argv, 1), MAX_EXACT_WHOLE);
  if (!count) return JS_EXCEPTION;
  auto key = ItemKeyResolver::from_js(ctx, arg(argc, argv, 2));
  if (!key) return JS_EXCEPTION;
  auto renderer = ItemRenderer::from_js(ctx, arg(argc, argv, 3));
  if (!renderer) return JS_EXCEPTION;
  auto rt = guarded(ctx, *count);
  if (!rt) return JS_EXCEPTION;
  ShellRuntime& runtime = **rt;
  uint64_t key_id = register_item_callbacks(runtime, std::move(key->function));
  uint64_t render_id = register_item_callbacks(runtime, std::move(renderer->function));
  spec::ListSpec list{std::move(*id), *count, key_id, render_id, uniform != 0};
  return JS_NewUint32(ctx, runtime.push_node(Component::lazy_list(std::move(list))));
}

JSValue path_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto fill = boolean_argument(ctx, arg(argc, argv, 0));
  if (!fill) return JS_EXCEPTION;
  auto kind = string_argument(ctx, arg(argc, argv, 1));
  if (!kind) return JS_EXCEPTION;
  JSValueConst values_array = arg(argc, argv, 2);
  // JS_IsArray can return a negative value on an exception as well as zero for a non-array, and
  // both are refused here.
  if (JS_IsArray(ctx, values_array) <= 0) {
    throw_type_error(ctx, "expected an array of background values");
    return JS_EXCEPTION;
  }
  auto opacity = number_argument(ctx, arg(argc, argv, 3));
  if (!opacity) return JS_EXCEPTION;
  auto color_space = string_argument(ctx, arg(argc, argv, 4));
  if (!color_space) return JS_EXCEPTION;
  auto width = number_argument(ctx, arg(argc, argv, 5));
  if (!width) return JS_EXCEPTION;

  // Zero is allowed, and the width is checked for filled paths too.
  if (!std::isfinite(*width) || *width < 0)
    return throw_type_error(ctx, "path stroke width must be finite and non-negative"), JS_EXCEPTION;
  // There is no upper limit here, so an opacity above 1 is accepted.
  if (!std::isfinite(*opacity) || *opacity < 0)
    return throw_type_error(ctx, "path background opacity must be finite and non-negative"), JS_EXCEPTION;
  auto length = bridge_array_len(ctx, values_array);
  if (!length) return JS_EXCEPTION;
  std::vector<std::string> values;
  values.reserve(*length);
  for (uint32_t i = 0; i < *length; ++i) {
    JSValue item = JS_GetPropertyUint32(ctx, values_array, i);
    if (JS_IsException(item)) return JS_EXCEPTION;
    auto text = string_argument(ctx, item);
    // JS_GetPropertyUint32 returns an owned reference. It is released before the conversion result
    // is tested, so the failure path does not leak it.
    JS_FreeValue(ctx, item);
    if (!text) return JS_EXCEPTION;
    values.push_back(std::move(*text));
  }

  auto refuse = [ctx](std::string_view text) {
    throw_type_error(ctx, text);
    return JS_EXCEPTION;
  };
  BackgroundKind background;
  // Only the linear gradient replaces this with the script's color space. The other kinds keep
  // srgb, though their color space argument must still convert to a string.
  std::string space = "srgb";
  if (*kind == "solid") {
    if (values.empty()) return refuse("solid background needs a color");
    background.value = BackgroundKind::Solid{values[0]};
  } else if (*kind == "linear-gradient") {
    // The slots are angle, from color, from percentage, to color, to percentage, as in "90",
    // "red", "0", "blue", "100". They are checked in that order, so the message names the first
    // bad slot: a lone "90" is refused for its missing from color. Entries past the fifth are
    // ignored.
    auto angle = finite_number_text(values, 0);
    if (!angle) return refuse("gradient angle must be finite");
    if (values.size() < 2) return refuse("gradient needs a from color");
    auto from = finite_number_text(values, 2);
    if (!from) return refuse("gradient from percentage must be finite");
    if (values.size() < 4) return refuse("gradient needs a to color");
    auto to = finite_number_text(values, 4);
    if (!to) return refuse("gradient to percentage must be finite");
    background.value = BackgroundKind::LinearGradient{*angle, {values[1], *from}, {values[3], *to}};
    space = *color_space;
  } else if (*kind == "pattern-slash") {
    if (values.empty()) return refuse("slash pattern needs a color");
    // The slots are color, line width, interval. Both numbers must be finite, but their sign is
    // not checked.
    auto line = finite_number_text(values, 1);
    if (!line) return refuse("slash pattern width must be finite");
    auto interval = finite_number_text(values, 2);
    if (!interval) return refuse("slash pattern interval must be finite");
    background.value = BackgroundKind::Slash{values[0], *line, *interval};
  } else if (*kind == "checkerboard") {
    if (values.empty()) return refuse("checkerboard needs a color");
    auto size = finite_number_text(values, 1);
    if (!size) return refuse("checkerboard size must be finite");
    background.value = BackgroundKind::Checkerboard{values[0], *size};
  } else {
    return refuse("unknown Background kind");
  }
  // The runtime is reached only once the whole background is valid. A path has no item count, so
  // it skips the guard the lists go through.
  auto rt = reach_runtime(ctx);
  if (!rt) return JS_EXCEPTION;
  spec::PathSpec path{*fill, static_cast<float>(*width),
                      spec::BackgroundSpec{std::move(background), static_cast<float>(*opacity), std::move(space)}};
  return JS_NewUint32(ctx, (*rt)->push_node(Component::path(std::move(path))));
}

}  // namespace rizi_vivuz::engine::quickjs
