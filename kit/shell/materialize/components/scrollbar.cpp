#include "kit/shell/materialize/components/scrollbar.h"

#include <fmt/core.h>

#include <memory>
#include <string>
#include <utility>

#include "kit/base/scrollbar/scrollbar.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize::components::scrollbar {

namespace {

// What one bar remembers across frames: whether it was rendered before, and whether it already
// said that it drives nothing.
struct ScrollTarget {
  bool seen = false;
  bool warned = false;
};

// Set once the collision of a scroll area with a lazy list of the same name was logged.
struct CollisionWarned {
  bool logged = false;
};

zoda::ElementId keyed(const zoda::ElementId& name, const char* word) {
  return zoda::ElementId(name, zoda::SharedString::from_static(word));
}

dedo_rive::scrollbar::ScrollbarAxis axis_of(const Behavior& b) {
  using dedo_rive::scrollbar::ScrollbarAxis;
  if (!b.axis) return ScrollbarAxis::Both;
  return *b.axis == Axis::Vertical ? ScrollbarAxis::Vertical : ScrollbarAxis::Horizontal;
}

const char* axis_word(dedo_rive::scrollbar::ScrollbarAxis axis) {
  using dedo_rive::scrollbar::ScrollbarAxis;
  switch (axis) {
    case ScrollbarAxis::Vertical: return "vertical";
    case ScrollbarAxis::Horizontal: return "horizontal";
    case ScrollbarAxis::Both: break;
  }
  return "both";
}

// The id as a developer reads it: its variant and, for a name, the name quoted.
std::string debug_form(const zoda::ElementId& id) {
  if (id.kind() == zoda::ElementId::Kind::Name) return fmt::format("Name(\"{}\")", id.to_string());
  return id.debug_string();
}

}  // namespace

SharedScroll::SharedScroll() : SharedScroll(scroll_area(zoda::ScrollHandle())) {}

SharedScroll SharedScroll::scroll_area(const zoda::ScrollHandle& handle) {
  return {Source::ScrollArea, dedo_rive::scrollbar_handle(handle)};
}
SharedScroll SharedScroll::uniform_list(const zoda::element::uniform_list_element::UniformListScrollHandle& handle) {
  return {Source::UniformList, dedo_rive::scrollbar_handle(handle)};
}
SharedScroll SharedScroll::list(const zoda::element::list_element::ListState& state) {
  return {Source::List, dedo_rive::scrollbar_handle(state)};
}

zoda::Entity<SharedScroll> shared_scroll_position(const zoda::ElementId& name, zoda::Window& window, zoda::App& app) {
  return window.use_keyed_state<SharedScroll>(name, app,
                                              [](zoda::Window&, zoda::Context<SharedScroll>&) { return SharedScroll(); });
}

void publish(const zoda::ElementId& name, SharedScroll source, zoda::Window& window, zoda::App& app) {
  shared_scroll_position(name, window, app).update(app, [&](SharedScroll& kept, zoda::Context<SharedScroll>&) {
    kept = std::move(source);
  });
}

zoda::element::Stateful<zoda::Div> track_scroll_position(zoda::element::Stateful<zoda::Div> element,
                                                         const zoda::ElementId& name, zoda::Window& window,
                                                         zoda::App& app) {
  if (CHECKING) return element;
  const zoda::ScrollHandle handle = window.read_keyed_state<zoda::ScrollHandle>(
      keyed(name, "scroll-area"), app, [](zoda::Window&, zoda::Context<zoda::ScrollHandle>&) { return zoda::ScrollHandle(); },
      [](const zoda::ScrollHandle& kept) { return kept; });

  const zoda::Entity<SharedScroll> shared = shared_scroll_position(name, window, app);
  if (shared.read(app).is_lazy_list()) {
    const zoda::Entity<CollisionWarned> flag = window.use_keyed_state<CollisionWarned>(
        keyed(name, "scroll-name-collision"), app,
        [](zoda::Window&, zoda::Context<CollisionWarned>&) { return CollisionWarned{}; });
    if (!flag.read(app).logged) {
      flag.update(app, [](CollisionWarned& f, zoda::Context<CollisionWarned>&) { f.logged = true; });
      warn(SCROLLBAR_TARGET,
           "{} names both a scroll area and a lazy list; each keeps scrolling, but a Scrollbar of that name drives "
           "whichever was described last. Give one of them a name of its own",
           debug_form(name));
    }
  }
  shared.update(app, [&](SharedScroll& kept, zoda::Context<SharedScroll>&) { kept = SharedScroll::scroll_area(handle); });
  element.interactivity().tracked_scroll_handle = handle;
  return element;
}

zoda::AnyElement scrollbar(std::string_view name, const zoda::StyleRefinement& base, const Behavior& behavior,
                           const StateStyles& states, Children children, zoda::Window& window, zoda::App& app) {
  warn_ignored_key(behavior, "Scrollbar");
  warn_unhonoured_a11y(behavior, "Scrollbar", {});
  if (CHECKING) return zoda::element::into_any_element(zoda::div());
  if (states.any())
    warn(SCROLLBAR_TARGET,
         "state styles on a Scrollbar are ignored; the bar's own colors come from the theme's scrollbar tokens, and "
         "the element around it only positions it");

  const zoda::ElementId id{std::string(name)};
  auto source = std::make_shared<SharedScroll>(shared_scroll_position(id, window, app).read(app));
  const zoda::Size<zoda::Pixels> viewport = source->viewport_bounds().size;
  const bool unclaimed = viewport.width <= zoda::px(0) || viewport.height <= zoda::px(0);

  // Kept per bar, so that bars of one name on different axes each have their first render.
  const dedo_rive::scrollbar::ScrollbarAxis axis = axis_of(behavior);
  const zoda::ElementId bar_id(id, zoda::SharedString::from_static(axis_word(axis)));
  const zoda::Entity<ScrollTarget> target = window.use_keyed_state<ScrollTarget>(
      keyed(bar_id, "scroll-target"), app, [](zoda::Window&, zoda::Context<ScrollTarget>&) { return ScrollTarget{}; });
  const ScrollTarget seen = target.read(app);
  // The first render never warns: the area may be described after the bar or have no size yet.
  if (!seen.seen || (unclaimed && !seen.warned)) {
    const bool warns = seen.seen;
    target.update(app, [&](ScrollTarget& t, zoda::Context<ScrollTarget>&) {
      if (warns) t.warned = true;
      t.seen = true;
    });
    if (warns)
      warn(SCROLLBAR_TARGET,
           "Scrollbar(\"{0}\") drives nothing: no element with id(\"{0}\") is scrolling, or the one that is has no "
           "size. A bar is paired with its scroll area by name, and the area owns the scrolling — give it "
           "`.id(\"{0}\").overflow_y_scroll()`. `overflow_y_scrollbar()` is the other arrangement: it paints its own "
           "bar and shares nothing",
           name);
  }

  dedo_rive::Scrollbar bar(std::move(source));
  // The builders change the bar in place and hand it back.
  (void)std::move(bar).id(bar_id).axis(axis);
  if (behavior.mode) (void)std::move(bar).mode(*behavior.mode);
  if (behavior.scroll_size)
    (void)std::move(bar).scroll_size({zoda::px(behavior.scroll_size->first), zoda::px(behavior.scroll_size->second)});
  if (behavior.viewport_from_layout) (void)std::move(bar).viewport_from_layout(true);
  children.emplace_back(zoda::element::into_any_element(std::move(bar)));
  // The bar fills its parent's box and paints only inside it, so the wrapper takes the place the
  // bar would take alone: pinned over the whole of its parent (a zero-sized wrapper in the flow
  // would leave the bar pressable but never painted). The script's styles still win.
  zoda::Div wrapper = zoda::div();
  wrapper.style().position = zoda::style::Position::Absolute;
  wrapper.style().inset.top = zoda::px(0);
  wrapper.style().inset.left = zoda::px(0);
  wrapper.style().size.width = zoda::Length::fraction(1.0f);
  wrapper.style().size.height = zoda::Length::fraction(1.0f);
  return finish(std::move(wrapper), base, std::move(children));
}

}  // namespace rizi_vivuz::materialize::components::scrollbar
