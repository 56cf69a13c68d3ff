/*
 * Draws both list kinds over ZODA's virtual lists, calling the script's renderer for the index
 * ranges the framework asks for. The uniform branch keeps a scroll handle under a key derived from
 * the list's id and returns early; the other branch keeps a `ListState` together with its item
 * count. Each publishes its scroll under the plain id before the element is built.
 */
#include "kit/shell/materialize/components/list.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "kit/shell/materialize/components/scrollbar.h"
#include "kit/shell/materialize/components/virtual_list.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/list.h"
#include "zoda/elements/uniform_list.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize::components::list {

namespace {

// A list's measurements and the item count they were made for; a frame with another count
// discards every one of them.
struct MeasuredItems {
  // Copies of this state are handed to the scrollbar and the list element, while the kept one
  // stays in the window's keyed state.
  zoda::element::ListState state;
  size_t item_count = 0;
};

// Distance in pixels beyond the visible part for which rows are still laid out.
constexpr float OVERDRAW = 160;

// Pairs the list's id with a word, so that kept state cannot collide with another value filed
// under the same id.
zoda::ElementId keyed(const zoda::ElementId& id, const char* word) {
  return zoda::ElementId(id, zoda::SharedString::from_static(word));
}

// Row indexes go to the renderer as 32 bits. A larger value is capped instead of wrapping:
// 5000000000 becomes 4294967295, not a small index near the start.
uint32_t clamp_index(size_t n) { return static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)); }

}  // namespace

zoda::AnyElement list(const RenderContext& cx, NodeParts& parts) {
  const auto* payload = std::get_if<std::shared_ptr<const spec::ListSpec>>(&parts.component.payload);
  // Both a payload of another type and a null pointer are tested, since the spec is dereferenced
  // on the next line.
  if (!payload || !*payload) return zoda::element::into_any_element(zoda::div());
  const spec::ListSpec& spec = **payload;
  const Behavior& b = parts.resolved.behavior;
  const std::string_view name = spec.uniform ? "uniform_list" : "list";
  warn_ignored_key(b, name);
  warn_unhonoured_a11y(b, name, {});
  virtual_list::warn_lazy_list_misuse(name, parts.children.size(), parts.resolved.states);
  if (b.track_scroll)
    warn(LIST_TARGET,
         "track_scroll is ignored on a {}: its scroll position is ZODA's own, filed under the id it was built with, "
         "which is where a Scrollbar of that name finds it",
         name);

  const zoda::ElementId id{spec.id};
  // Built once for either branch and then moved into that branch's closure, so it must not be used
  // after the list is built.
  virtual_list::RangeRenderer renderer = virtual_list::range_renderer(cx, parts, id, spec.render, spec.get_key);
  const size_t count = static_cast<size_t>(spec.item_count);

  if (spec.uniform) {
    // The element is rebuilt at every render, but the handle is read back from keyed state, which
    // is what keeps the scroll position between frames.
    const zoda::UniformListScrollHandle handle = cx.window.read_keyed_state<zoda::UniformListScrollHandle>(
        keyed(id, "uniform-list-scroll"), cx.app,
        [](zoda::Window&, zoda::Context<zoda::UniformListScrollHandle>&) { return zoda::UniformListScrollHandle(); },
        [](const zoda::UniformListScrollHandle& kept) { return kept; });
    if (!CHECKING) scrollbar::publish(id, scrollbar::SharedScroll::uniform_list(handle), cx.window, cx.app);
    zoda::UniformList built = zoda::uniform_list(
        id, count, [renderer = std::move(renderer)](zoda::IndexRange range, zoda::Window& window, zoda::App& app) {
          return virtual_list::render_range(renderer, clamp_index(range.start), clamp_index(range.end), window, app);
        });
    (void)std::move(built).track_scroll(handle);
    (void)built.size_full();
    if (b.with_item_to_measure_index)
      (void)std::move(built).with_item_to_measure_index(static_cast<size_t>(*b.with_item_to_measure_index));
    built.style().refine(parts.resolved.base);
    return zoda::element::into_any_element(std::move(built));
  }

  if (b.with_item_to_measure_index)
    warn(LIST_TARGET,
         "with_item_to_measure_index is ignored on a list: it measures every item it draws, so there is no one item "
         "the rest are sized from. It is uniform_list that takes one");
  // The closure runs when no state is kept yet; later renders get the kept value back, whose count
  // may differ from this render's.
  const zoda::Entity<MeasuredItems> measured = cx.window.use_keyed_state<MeasuredItems>(
      keyed(id, "list-state"), cx.app, [count](zoda::Window&, zoda::Context<MeasuredItems>&) {
        return MeasuredItems{zoda::element::ListState(count, zoda::px(OVERDRAW)), count};
      });
  // Going from 10 items to 12 replaces the range 0 to 10 with 12 unmeasured ones. The count is
  // stored with it, so the next frame with 12 items keeps its measurements.
  if (measured.read(cx.app).item_count != count)
    measured.update(cx.app, [&](MeasuredItems& kept, zoda::Context<MeasuredItems>&) {
      kept.state.splice(zoda::IndexRange{0, kept.item_count}, count);
      kept.item_count = count;
    });
  const zoda::element::ListState state = measured.read(cx.app).state;
  if (!CHECKING) scrollbar::publish(id, scrollbar::SharedScroll::list(state), cx.window, cx.app);
  zoda::element::List built = zoda::element::list(
      state, [renderer = std::move(renderer)](size_t index, zoda::Window& window, zoda::App& app) {
        const uint32_t at = clamp_index(index);
        // This list asks for one row at a time, so index 7 becomes the range 7 to 8.
        virtual_list::ItemElements items = virtual_list::render_range(renderer, at, at + 1, window, app);
        // The renderer may return nothing for the row; an empty div stands in, as the list needs
        // an element for each index it asks about.
        if (items.empty()) return zoda::element::into_any_element(zoda::div());
        return std::move(items[0]);
      });
  (void)built.size_full();
  built.style().refine(parts.resolved.base);
  return zoda::element::into_any_element(std::move(built));
}

}  // namespace rizi_vivuz::materialize::components::list
