#include "kit/shell/engine/quickjs/dock_chrome.h"

#include <utility>

#include "kit/shell/engine/quickjs/dispatch_core.h"
#include "kit/shell/engine/quickjs/dock_api.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::dock_api {

namespace {

// In the kit's order.
constexpr std::string_view placement_names[] = {"center", "left", "bottom", "right"};

enum Piece : uint8_t { TabBar, EmptyGroup, DropHint, DockFrame };

zoda::AnyElement empty() { return zoda::element::into_any_element(zoda::div()); }

// The handler's description of the payload: the handler runs in a layout frame of the view that
// owns it, recording into a description of its own.
std::optional<ChromeSpec> describe(ShellRuntime& runtime, uint64_t handler, const support::json::Value& payload,
                                   zoda::Window& window, zoda::App& app) {
  auto found = dispatch::find(runtime, handler, app);
  if (!found) {
    if (found.error() == dispatch::Discard::Retired)
      MIRVO_DEBUG("rizi_vivuz::engine::quickjs", "dock chrome handler {} belongs to a retired application", handler);
    return std::nullopt;
  }
  zoda::Rc<ShellRuntime> held = runtime.weak_self().upgrade();
  if (!held) return std::nullopt;
  ChromeSpec spec;
  spec.handler = handler;
  spec.payload = payload;
  spec.asker = entities::Owner{found->application_generation, found->policy};
  std::optional<uint32_t> root;
  Result<void> outcome = runtime.metrics().time_frame_script([&] {
    TemporarySpecArena recording = TemporarySpecArena::enter(held);
    Result<void> called = dispatch::deliver(
        runtime, *found, window, app,
        [&](JSContext* ctx, dispatch::CallArguments& args) { return args.push(to_js(ctx, payload)); },
        [&](JSContext* ctx, JSValueConst result) -> EngineResult<void> {
          if (JS_IsNull(result) || JS_IsUndefined(result)) return {};
          auto id = element_id(ctx, result);
          if (!id) return std::unexpected(id.error());
          root = *id;
          return {};
        },
        false, scope::Phase::Layout);
    spec.arena = recording.finish();
    return called;
  });
  if (!outcome) {
    MIRVO_ERROR("rizi_vivuz::engine::quickjs", "error in a dock chrome handler: {}", outcome.error().message());
    return std::nullopt;
  }
  spec.root = root;
  return spec;
}

}  // namespace

std::optional<dedo_rive::dock::DockPlacement> dock_placement(std::string_view name) {
  for (size_t i = 0; i < std::size(placement_names); ++i)
    if (placement_names[i] == name) return static_cast<dedo_rive::dock::DockPlacement>(i);
  return std::nullopt;
}

std::string_view placement_name(dedo_rive::dock::DockPlacement placement) {
  return placement_names[static_cast<size_t>(placement) % std::size(placement_names)];
}

ScriptChrome::ScriptChrome(zoda::WeakRc<ShellRuntime> runtime)
    : runtime_(std::move(runtime)), handlers_(zoda::make_rc<zoda::RefCell<dock::HandlerTable>>()) {}

std::optional<zoda::AnyElement> ScriptChrome::draw(ChromeKey key, std::optional<uint64_t> handler,
                                                   support::json::Value payload, zoda::Window& window, zoda::App& app) {
  zoda::Rc<ShellRuntime> runtime = runtime_.upgrade();
  if (!handler || !runtime) return std::nullopt;
  bool hit = false;
  {
    auto cache = cache_.borrow();
    auto found = cache->find(key);
    hit = found != cache->end() && found->second.handler == *handler && found->second.payload == payload;
  }
  if (!hit) {
    std::optional<ChromeSpec> made = describe(*runtime, *handler, payload, window, app);
    if (!made) return std::nullopt;
    auto cache = cache_.borrow_mut();
    if (cache->size() >= cache_limit && !cache->contains(key)) cache->clear();
    (*cache)[key] = std::move(*made);
  }
  // Out of the cache while it is drawn, so a draw that reaches this chrome again finds it free;
  // the map's node goes back as it came out.
  auto node = cache_.borrow_mut()->extract(key);
  ChromeSpec& entry = node.mapped();
  std::optional<zoda::AnyElement> element;
  if (entry.root) {
    const materialize::Drawing drawing{runtime, nullptr, entry.arena, entry.asker, &entry.cache};
    element = materialize::materialize_node(
        materialize::RenderContext{drawing, *entry.root, window.text_style().color, window, app});
  }
  {
    auto cache = cache_.borrow_mut();
    // A draw reached from this one may have filed the key meanwhile: the outer one's entry wins.
    cache->erase(key);
    cache->insert(std::move(node));
  }
  return element;
}

zoda::AnyElement ScriptChrome::tab_bar(const dock::TabGroupContext& group, zoda::Window& window, zoda::App& app) {
  std::optional<uint64_t> handler = handlers_->borrow()->entries[TabBar];
  auto drawn = draw({TabBar, static_cast<uint64_t>(group.node)}, handler, handler ? dock::tab_group_data(group, app) : support::json::Value(),
                    window, app);
  return drawn ? std::move(*drawn) : empty();
}

zoda::AnyElement ScriptChrome::empty_group(const dock::TabGroupContext& group, zoda::Window& window, zoda::App& app) {
  std::optional<uint64_t> handler = handlers_->borrow()->entries[EmptyGroup];
  auto drawn = draw({EmptyGroup, static_cast<uint64_t>(group.node)}, handler, handler ? dock::tab_group_data(group, app) : support::json::Value(),
                    window, app);
  return drawn ? std::move(*drawn) : empty();
}

zoda::AnyElement ScriptChrome::drop_indicator(const dock::DropIndicator& indicator, zoda::Window& window, zoda::App& app) {
  std::optional<uint64_t> handler = handlers_->borrow()->entries[DropHint];
  auto drawn = draw({DropHint, 0}, handler, handler ? dock::drop_indicator_data(indicator) : support::json::Value(),
                    window, app);
  return drawn ? std::move(*drawn) : empty();
}

zoda::AnyElement ScriptChrome::dock(const dock::DockContext& context, zoda::AnyElement content, zoda::Window& window,
                                    zoda::App& app) {
  std::optional<uint64_t> handler = handlers_->borrow()->entries[DockFrame];
  if (!handler) return content;
  std::optional<zoda::AnyElement> drawn;
  std::optional<zoda::AnyElement> left;
  {
    dock::ContentSlot slot(std::move(content));
    drawn = draw({DockFrame, static_cast<uint64_t>(context.placement)}, handler, dock::dock_data(context), window, app);
    left = dock::take_dock_content();
  }
  if (drawn && left) {
    MIRVO_WARN("rizi_vivuz::engine::quickjs",
               "a dock's chrome handler drew no dock_content(), so the dock's own panels are drawn after it; place "
               "dock_content() where they belong");
    zoda::Div both = zoda::div();
    both.style().size.width = zoda::Length(zoda::relative(1.0f));
    both.style().size.height = zoda::Length(zoda::relative(1.0f));
    both = std::move(both).child(std::move(*drawn)).child(std::move(*left));
    return zoda::element::into_any_element(std::move(both));
  }
  if (drawn) return std::move(*drawn);
  if (left) return std::move(*left);
  return empty();
}

}  // namespace rizi_vivuz::engine::quickjs::dock_api
