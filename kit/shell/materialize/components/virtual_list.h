// Virtual lists drawn from scripts, and what every lazy list shares: the range renderer that asks
// the script for the items the framework is about to lay out, and the per-item wrapper that
// reports presses by the item's stable key. The script is entered during layout, once per range;
// the renderers hold the runtime weakly, so a closed application draws no items.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "kit/shell/materialize/component.h"
#include "kit/shell/materialize/report.h"
#include "zoda/base/small_vec.h"

namespace rizi_vivuz::materialize::components::virtual_list {

inline constexpr std::string_view VIRTUAL_LIST_TARGET = "rizi_vivuz::materialize::components::virtual_list";

using WeakRuntime = zoda::WeakRc<ShellRuntime>;
using ItemElements = zoda::SmallVec<zoda::AnyElement, 32>;

// The item presses a list reports; both optional.
struct ItemCallbacks {
  std::optional<CallbackId> on_item_click, on_item_secondary_click;
  bool any() const { return on_item_click || on_item_secondary_click; }
};

// Everything a list's item renderer needs once the render that built the list is over.
struct RangeRenderer {
  WeakRuntime runtime;
  uint64_t renderer = 0;
  uint64_t key_resolver = 0;
  ItemCallbacks callbacks;
  // Whom the items' retained records are asked as, the text colour in force around the list and
  // the list's depth in the tree.
  entities::Asker asker;
  zoda::Hsla color;
  uint32_t depth = 0;
  // What the items' warnings already said while the list's description is shown.
  std::shared_ptr<Reported> reported;
};

// The elements of items [start, end): one per returned element that has a key, each wrapped by
// `clickable` when the list has an item handler; none when the runtime is gone or the renderer
// failed. The call is counted and timed as a frame script.
ItemElements render_range(const RangeRenderer& list, uint32_t start, uint32_t end, zoda::Window& window,
                          zoda::App& app);

// A full-size wrapper with the id "rizi-vivuz-virtual-item:{key}" that reports a click and a
// secondary press (with the row's bounds) by `key`.
zoda::AnyElement clickable(zoda::AnyElement item, std::string_view key, const ItemCallbacks& callbacks,
                           const WeakRuntime& runtime);

// Children and state styles on a lazy list: neither is drawn.
void warn_lazy_list_misuse(std::string_view component, size_t children, const StateStyles& states);

// The renderer of a list node, with the warnings of its description kept under (id, word).
RangeRenderer range_renderer(const RenderContext& cx, const NodeParts& parts, const zoda::ElementId& id,
                             uint64_t renderer, uint64_t key_resolver);

// `v_virtual_list` and `h_virtual_list`.
zoda::AnyElement virtual_list(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::virtual_list
