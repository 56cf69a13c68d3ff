/*
 * Draws long script lists by asking the script only for the items the kit is about to lay out.
 * `virtual_list` finds a scroll handle, keeps the item size table in keyed window state and gives
 * the kit a callback that owns a `RangeRenderer`. During layout that callback runs `render_range`,
 * which enters the script, turns the returned description into elements and wraps them with
 * `clickable` where the list has item handlers. Sizes, fallback scroll handle and reported
 * warnings outlive a single render because they are kept under keys derived from the list's id.
 */
#include "kit/shell/materialize/components/virtual_list.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/virtual_list/virtual_list.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/virtual_items.h"
#include "kit/shell/materialize/components/scrollbar.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize::components::virtual_list {

namespace {

// The owner in whose update the kit calls a virtual list's renderer; it also keeps the kit's size
// table made from the script's, rebuilt only when the description brings another table.
struct VirtualItems {
  // Holding the table keeps its address from being reused, so the pointer comparison in
  // `item_sizes` cannot take a new table for the old one.
  std::shared_ptr<const std::vector<double>> source;
  std::optional<dedo_rive::ItemSizes> sizes;
};

// The item warnings of the description a list was last drawn from.
struct ItemReports {
  // Used for identity only and not read through.
  const void* description = nullptr;
  std::shared_ptr<Reported> reported = std::make_shared<Reported>();
};

// Above every node id of an item description, for the list's own messages about its items.
constexpr uint32_t LIST_MESSAGES = UINT32_MAX;

// Nests the list's id with a word, so that its scroll handle, size table and warnings get separate
// keys.
zoda::ElementId keyed(const zoda::ElementId& id, const char* word) {
  return zoda::ElementId(id, zoda::SharedString::from_static(word));
}

dedo_rive::ItemSizes item_sizes(VirtualItems& kept, const std::shared_ptr<const std::vector<double>>& source,
                                bool horizontal) {
  // `sizes` is tested as well as the pointer: on a first call with a null table, null equals null
  // and there would be nothing to return. The comparison is by address, so an equal table at
  // another address is converted again.
  if (kept.sizes && kept.source == source) return *kept.sizes;
  std::vector<zoda::Size<zoda::Pixels>> sizes;
  if (source) {
    sizes.reserve(source->size());
    for (double extent : *source) {
      const zoda::Pixels along = zoda::px(static_cast<float>(extent));
      // Only the scrolling axis carries the script's number: an extent of 24 becomes {24, 0} in a
      // horizontal list and {0, 24} in a vertical one.
      sizes.push_back(horizontal ? zoda::Size<zoda::Pixels>{along, zoda::px(0)}
                                 : zoda::Size<zoda::Pixels>{zoda::px(0), along});
    }
  }
  kept.source = source;
  kept.sizes = dedo_rive::make_item_sizes(std::move(sizes));
  return *kept.sizes;
}

}  // namespace

RangeRenderer range_renderer(const RenderContext& cx, const NodeParts& parts, const zoda::ElementId& id,
                             uint64_t renderer, uint64_t key_resolver) {
  const Behavior& b = parts.resolved.behavior;
  // Copies out of `cx` what the items need, since the renderer is called during layout, after this
  // call has returned. Items sit one level below the list, hence the depth plus one.
  RangeRenderer out{cx.runtime().downgrade(), renderer, key_resolver, {b.on_item_click, b.on_item_secondary_click},
                    cx.drawing.asker, parts.color, cx.depth + 1, nullptr};
  // The arena's address stands for the description: drawing the same one again keeps its set of
  // warnings already given.
  const void* description = &cx.drawing.arena;
  const zoda::Entity<ItemReports> kept = cx.window.use_keyed_state<ItemReports>(
      keyed(id, "item-reports"), cx.app, [](zoda::Window&, zoda::Context<ItemReports>&) { return ItemReports{}; });
  const ItemReports& seen = kept.read(cx.app);
  out.reported = seen.reported;
  // A new description says its items' warnings afresh.
  if (seen.description != description) {
    // The set is replaced, not cleared, because a renderer built from the former description may
    // still share the old one.
    out.reported = std::make_shared<Reported>();
    kept.update(cx.app, [&](ItemReports& k, zoda::Context<ItemReports>&) {
      k.description = description;
      k.reported = out.reported;
    });
  }
  return out;
}

ItemElements render_range(const RangeRenderer& list, uint32_t start, uint32_t end, zoda::Window& window,
                          zoda::App& app) {
  ItemElements out;
  const zoda::Rc<ShellRuntime> runtime = list.runtime.upgrade();
  if (!runtime) return out;
  std::optional<engine::quickjs::VirtualItems> items = runtime->metrics().time_frame_script(
      [&] { return runtime->render_virtual_items(list.renderer, list.key_resolver, start, end, window, app); });
  if (!items) return out;

  // Lives until the function returns, so it covers the warnings raised while the items are
  // materialized as well as the count warning.
  std::optional<ReportScope> reporting;
  if (list.reported) reporting.emplace(*list.reported);
  // A reversed range counts as zero instead of wrapping: start 5 and end 3 expect 0 elements, not
  // 4294967294.
  const size_t expected = end > start ? end - start : 0;
  if (items->roots.size() != expected) {
    ReportingNode node(LIST_MESSAGES);
    warn(VIRTUAL_LIST_TARGET,
         "a virtual list's item renderer returned {} elements for items {}..{}; it is called once per visible range "
         "and must return one element per item in it",
         items->roots.size(), start, end);
  }
  const Drawing drawing{runtime, nullptr, items->description, list.asker, nullptr};
  // A wrong count is still drawn as far as roots and keys pair up: 8 roots and 10 keys for 10
  // items give 8 elements.
  const size_t shown = std::min(items->roots.size(), items->keys.size());
  for (size_t i = 0; i < shown; ++i) {
    zoda::AnyElement element =
        materialize_node(RenderContext{drawing, items->roots[i], list.color, window, app, list.depth});
    if (list.callbacks.any()) element = clickable(std::move(element), items->keys[i], list.callbacks, list.runtime);
    out.push_back(std::move(element));
  }
  return out;
}

zoda::AnyElement clickable(zoda::AnyElement item, std::string_view key, const ItemCallbacks& callbacks,
                           const WeakRuntime& runtime) {
  // The id comes from the key and not from the index, so an item keeps its id when its position
  // changes. Two items with the same key get the same id.
  std::string id = "rizi-vivuz-virtual-item:";
  id += key;
  zoda::element::Stateful<zoda::Div> wrapper = zoda::div().id(zoda::ElementId(zoda::SharedString(id)));
  (void)wrapper.size_full();
  // The listeners capture this string because `key` is only a view, whose storage need not last
  // until a press arrives.
  const zoda::SharedString item_key{key};
  if (callbacks.on_item_secondary_click) {
    // The cell is shared between the probe, which is there to fill it, and the press listener,
    // which reads it at the time of the press. Lists without a secondary handler get neither.
    BoundsCell cell = zoda::make_rc<std::optional<Bounds>>();
    wrapper.children_list().emplace_back(bounds_probe(cell));
    wrapper.interactivity().on_mouse_down(
        zoda::MouseButton::Right, [runtime, callback = *callbacks.on_item_secondary_click, item_key, cell](
                                      const zoda::MouseDownEvent& event, zoda::Window& window, zoda::App& app) {
          auto rt = runtime.upgrade();
          if (!rt) return;
          // While the cell is still empty, the press is reported with a null pointer for the
          // bounds.
          const Bounds* bounds = *cell ? &**cell : nullptr;
          rt->dispatch_item_mouse_button(callback, item_key.view(), event.button, event.click_count,
                                            event.modifiers, bounds, event.position, window, app);
        });
  }
  wrapper.children_list().emplace_back(std::move(item));
  if (callbacks.on_item_click)
    wrapper.interactivity().on_click([runtime, callback = *callbacks.on_item_click, item_key](
                                         const zoda::ClickEvent&, zoda::Window& window, zoda::App& app) {
      auto rt = runtime.upgrade();
      if (!rt) return;
      rt->dispatch_item_key(callback, item_key.view(), window, app);
    });
  return zoda::element::into_any_element(std::move(wrapper));
}

void warn_lazy_list_misuse(std::string_view component, size_t children, const StateStyles& states) {
  if (children > 0)
    warn(VIRTUAL_LIST_TARGET, "children are dropped on a {}: its contents are whatever the item renderer returns",
         component);
  if (states.any())
    warn(VIRTUAL_LIST_TARGET,
         "state styles are ignored on a {}: it has no interactive state of its own. Put them on the rows the item "
         "renderer returns, or on an element around the list",
         component);
}

zoda::AnyElement virtual_list(const RenderContext& cx, NodeParts& parts) {
  const auto* payload = std::get_if<std::shared_ptr<const spec::VirtualListSpec>>(&parts.component.payload);
  // A payload of another type and a null spec both end as an empty div, without a message.
  if (!payload || !*payload) return zoda::element::into_any_element(zoda::div());
  const spec::VirtualListSpec& spec = **payload;
  const Behavior& b = parts.resolved.behavior;
  const std::string_view name = spec.horizontal ? "h_virtual_list" : "v_virtual_list";
  warn_ignored_key(b, name);
  warn_unhonoured_a11y(b, name, {});
  warn_lazy_list_misuse(name, parts.children.size(), parts.resolved.states);

  const zoda::ElementId id{spec.id};
  std::optional<dedo_rive::VirtualListScrollHandle> handle;
  if (b.track_scroll) {
    handle = cx.runtime()->entity_store().virtual_scroll(*b.track_scroll, cx.drawing.asker);
    if (!handle) error(VIRTUAL_LIST_TARGET, "virtual list scroll handle {} is no longer live", *b.track_scroll);
  }
  // Also reached when a tracked handle was reported as gone: the list then falls back to a handle
  // kept under its own id, so it is still drawn and keeps its scroll position between renders.
  if (!handle)
    handle = cx.window.read_keyed_state<dedo_rive::VirtualListScrollHandle>(
        keyed(id, "virtual-list-scroll"), cx.app,
        [](zoda::Window&, zoda::Context<dedo_rive::VirtualListScrollHandle>&) {
          return dedo_rive::VirtualListScrollHandle();
        },
        [](const dedo_rive::VirtualListScrollHandle& kept) { return kept; });
  if (!CHECKING) scrollbar::publish(id, scrollbar::SharedScroll::scroll_area(handle->base_handle()), cx.window, cx.app);

  // Here the entity itself is needed, not a copy of its value as with the scroll handle, because
  // the kit calls the renderer inside an update of this owner.
  const zoda::Entity<VirtualItems> owner = cx.window.use_keyed_state<VirtualItems>(
      keyed(id, "virtual-list"), cx.app, [](zoda::Window&, zoda::Context<VirtualItems>&) { return VirtualItems{}; });
  dedo_rive::ItemSizes sizes = owner.update(
      cx.app, [&](VirtualItems& kept, zoda::Context<VirtualItems>&) { return item_sizes(kept, spec.item_sizes, spec.horizontal); });

  RangeRenderer renderer = range_renderer(cx, parts, id, spec.render, spec.get_key);
  const dedo_rive::virtual_list::Axis axis =
      spec.horizontal ? dedo_rive::virtual_list::Axis::Horizontal : dedo_rive::virtual_list::Axis::Vertical;
  dedo_rive::VirtualList built = dedo_rive::virtual_list::virtual_list(
      owner, id, axis, std::move(sizes),
      [renderer = std::move(renderer)](VirtualItems&, zoda::IndexRange range, zoda::Window& window,
                                       zoda::Context<VirtualItems>& cx) {
        // Saturates instead of wrapping when an index exceeds 32 bits: 4294967296 becomes
        // 4294967295, where a bare cast would give 0.
        auto clamp = [](size_t n) { return static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)); };
        return render_range(renderer, clamp(range.start), clamp(range.end), window, cx.app());
      });
  (void)std::move(built).track_scroll(*handle);
  // The setter changes `built` in place, so its result is dropped and `built` stays in use after
  // the `std::move`.
  if (b.with_item_to_measure_index)
    (void)std::move(built).with_item_to_measure_index(static_cast<size_t>(*b.with_item_to_measure_index));
  built.style().refine(parts.resolved.base);
  return zoda::element::into_any_element(std::move(built));
}

}  // namespace rizi_vivuz::materialize::components::virtual_list
