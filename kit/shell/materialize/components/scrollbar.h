// Scrollbars placed apart from what they scroll. A bar and the scrolling element are paired by
// name only: the element publishes its scroll source in the shared scroll of its name, kept in the
// rendering view's element state, and a `Scrollbar` of that name drives whatever source the name
// holds when the bar is built.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "kit/base/scrollbar/scrollbar_handle.h"
#include "kit/shell/materialize/behavior.h"
#include "kit/shell/materialize/materialize.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/fwd.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::materialize::components::scrollbar {

inline constexpr std::string_view SCROLLBAR_TARGET = "rizi_vivuz::materialize::components::scrollbar";

// The source a name currently refers to, seen through the kit's scrollbar handle; every call is
// forwarded to the source's own handle. A new one holds a fresh scroll handle no element tracks,
// whose viewport has no size.
class SharedScroll final : public dedo_rive::ScrollbarHandle {
 public:
  enum class Source : uint8_t { ScrollArea = 0, UniformList = 1, List = 2 };

  SharedScroll();
  static SharedScroll scroll_area(const zoda::element::scroll_handle::ScrollHandle& handle);
  static SharedScroll uniform_list(const zoda::element::uniform_list_element::UniformListScrollHandle& handle);
  static SharedScroll list(const zoda::element::list_element::ListState& state);

  Source source() const { return source_; }
  // A lazy list's source, which a scroll area of the same name collides with.
  bool is_lazy_list() const { return source_ != Source::ScrollArea; }

  zoda::Bounds<zoda::Pixels> viewport_bounds() const override { return handle_->viewport_bounds(); }
  zoda::Point<zoda::Pixels> offset() const override { return handle_->offset(); }
  void set_offset(zoda::Point<zoda::Pixels> offset) override { handle_->set_offset(offset); }
  zoda::Size<zoda::Pixels> content_size() const override { return handle_->content_size(); }
  void start_drag() override { handle_->start_drag(); }
  void end_drag() override { handle_->end_drag(); }

 private:
  SharedScroll(Source source, dedo_rive::SharedScrollbarHandle handle) : source_(source), handle_(std::move(handle)) {}
  Source source_;
  dedo_rive::SharedScrollbarHandle handle_;
};

// The shared scroll of `name` under the current element path, created unclaimed on first use and
// observed for the current view.
zoda::Entity<SharedScroll> shared_scroll_position(const zoda::ElementId& name, zoda::Window& window, zoda::App& app);

// Replaces the source `name` refers to; the last source described in a frame is the one a bar of
// that name drives from the next frame on. Does not re-render the view.
void publish(const zoda::ElementId& name, SharedScroll source, zoda::Window& window, zoda::App& app);

// The element keeps a scroll handle from frame to frame under (name, "scroll-area") and publishes
// it under its name; during a trial the element is returned as it is.
zoda::element::Stateful<zoda::Div> track_scroll_position(zoda::element::Stateful<zoda::Div> element,
                                                         const zoda::ElementId& name, zoda::Window& window,
                                                         zoda::App& app);

// A `Scrollbar` node: a `div` with the node's style and children and the kit's bar last, driving
// the shared scroll of `name`; an empty `div` during a trial.
zoda::AnyElement scrollbar(std::string_view name, const zoda::StyleRefinement& base, const Behavior& behavior,
                           const StateStyles& states, Children children, zoda::Window& window, zoda::App& app);

}  // namespace rizi_vivuz::materialize::components::scrollbar
