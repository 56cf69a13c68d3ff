/*
 * Builds a window around one dock area and a row of buttons that act on it, with demo panels that
 * fill their slot with a colour. `run` creates the area with `DemoSkin` as its renderer, then the
 * view that holds it, and fills the area from a saved state or from `default_layout`. The skin
 * puts an edge strip beside a dock's content and hands out `DemoTabs`, which draws the tab strips
 * and the drop wash. An edge drag carries an `EdgeDrag` payload that names its dock: moves resize
 * that dock, and the drop ends the resize. Layout dumps are printed by the view, from `render` or
 * from its key handler.
 */
#include "tools/zoda_demo/kit_dock_page.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/dock/dock_area.h"
#include "kit/base/dock/registry.h"
#include "kit/base/init.h"
#include "kit/base/theme/theme.h"
#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/kit_panels_page.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/elements/text.h"
#include "zoda/platform/input.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::kit_dock_page {

namespace {

using dedo_rive::dock::DockArea;
using dedo_rive::dock::DockContext;
using dedo_rive::dock::DockEvent;
using dedo_rive::dock::DockPlacement;
using dedo_rive::dock::DragPanel;
using dedo_rive::dock::DropIndicator;
using dedo_rive::dock::PanelHandle;
using dedo_rive::dock::PanelState;
using dedo_rive::dock::TabGroup;
using dedo_rive::dock::TabGroupContext;
using dedo_rive::dock::tab_group::StatefulDiv;
using dedo_rive::theme::Theme;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Div;
using zoda::SharedString;
using zoda::Window;
using zoda::px;

// Flushes after the line because stdout is block-buffered when it goes to a pipe or a file: a
// reader there would otherwise see nothing until the buffer fills or the program ends.
void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Takes the element by value and hands it back, so a temporary such as `zoda::div()` can be sized
// in the expression that creates it.
template <class E>
E fill_parent(E element) {
  element.style().size.width = zoda::Length::fraction(1.0f);
  element.style().size.height = zoda::Length::fraction(1.0f);
  return element;
}

// Looks the sans font up in the global theme on each call, so a label built in a later render uses
// the theme in force then. The ink comes from the caller, because labels sit on this page's own
// fills and not on theme colours.
zoda::style::TextStyleRefinement label_text(App& app, uint32_t ink) {
  return text_style(Theme::global(app).tokens.typography.sans, 13, 18, color(ink));
}

// A panel in its colour with its name, saving the state it was built from.
struct DemoPanel : dedo_rive::dock::Panel {
  // Both the source of the panel's name and what it saves: `dump` gives it back unchanged, so a
  // panel built from a loaded state writes the same state out again.
  PanelState state;
  zoda::FocusHandle focus;
  std::string panel_name(const App&) const { return state.panel_name; }
  PanelState dump(const App&) const { return state; }
  zoda::FocusHandle focus_handle(const App&) const { return focus; }
  AnyElement render(Window&, Context<DemoPanel>& cx) {
    Div d = fill_parent(zoda::div());
    // The colour is derived from the name, so two panels of the same name look alike, before and
    // after a reload.
    d.style().background = fill(kit_panels_page::panel_colour(state.panel_name));
    d.style().text = label_text(cx.app(), 0xffffff);
    d.style().padding.left = zoda::DefiniteLength(px(10));
    d.style().padding.top = zoda::DefiniteLength(px(8));
    return zoda::element::into_any_element(std::move(d).child(SharedString(state.panel_name)));
  }
};

// The leading `{}` initialises the `Panel` base, followed by the fields in their declared order.
// The builder moves `state` out of the parameter, so it may run only once.
PanelHandle demo_panel(App& app, PanelState state) {
  return dedo_rive::dock::panel_handle(app.new_entity<DemoPanel>(
      [&](Context<DemoPanel>& cx) { return DemoPanel{{}, std::move(state), cx.app().focus_handle()}; }));
}

// What a dragged tab draws under the pointer.
struct TabGhost {
  // A copy of the label, so the ghost does not depend on the tab it came from, which may be
  // rebuilt while the drag lasts.
  std::string name;
  AnyElement render(Window&, Context<TabGhost>& cx) {
    Div d = zoda::div();
    // The same size as a tab in the strip and as the `tab_size` stored in the drag payload; the
    // three have to change together.
    d.style().size.width = zoda::Length(px(kTabWidth));
    d.style().size.height = zoda::Length(px(kTabHeight));
    d.style().background = fill(0x334155);
    d.style().text = label_text(cx.app(), 0xffffff);
    return zoda::element::into_any_element(std::move(d).child(SharedString(name)));
  }
};

// The payload of a dock edge drag.
struct EdgeDrag {
  // Tells the docks' edges apart: the move handlers compare it with their own dock, and the frame
  // looks the dock's context up by it.
  DockPlacement placement = DockPlacement::Left;
};
// A drag has to supply a view to draw under the pointer. An empty div satisfies that and shows
// nothing, since the dock's changing size is the feedback.
struct EdgeGhost {
  AnyElement render(Window&, Context<EdgeGhost>&) { return zoda::element::into_any_element(zoda::div()); }
};

// Keeps no state of its own: the active tab and whether tabs may be dragged arrive with each
// context, so the strip is built afresh from what it is given.
class DemoTabs final : public dedo_rive::dock::TabGroupRenderer {
 public:
  AnyElement render_tab_bar(const TabGroupContext& ctx, Window& window, App& app) override {
    Div bar = zoda::div();
    bar.style().display = zoda::style::Display::Flex;
    bar.style().flex_direction = zoda::style::FlexDirection::Row;
    // Without this the strip could be squeezed below its 28 px when the group is very short.
    bar.style().flex_shrink = 0.0f;
    bar.style().size.height = zoda::Length(px(kTabHeight));
    bar.style().background = fill(0x1f2937);
    for (size_t i = 0; i < ctx.panels.size(); ++i) {
      const std::string name = ctx.panels[i]->panel_name(app);
      Div tab = zoda::div();
      tab.style().size.width = zoda::Length(px(kTabWidth));
      tab.style().size.height = zoda::Length(px(kTabHeight));
      tab.style().background = fill(i == ctx.active_index ? 0x475569 : 0x1f2937);
      tab.style().text = label_text(app, 0xffffff);
      tab.style().padding.left = zoda::DefiniteLength(px(8));
      tab.style().display = zoda::style::Display::Flex;  // the label centred in the tab's height
      tab.style().align_items = zoda::style::AlignItems::Center;
      // Keyed by the panel's id and not by its position, so a tab stays the same element when
      // another one before it is moved or closed.
      auto stateful = std::move(tab).id(zoda::ElementId::named_integer(
          "tab", static_cast<uint64_t>(ctx.panels[i]->panel_id())));
      // Copied out of the context, which is only borrowed for this call, because the click comes
      // later. The index is fixed here too, so it stands for the tab order of this rendering.
      auto select = ctx.callbacks.select_tab;
      (void)std::move(stateful).on_click([select, i](const zoda::ClickEvent&, Window& w, App& a) { (*select)(i, w, a); });
      // Two conditions guard the drag: the group must allow it and `drag_panel` must yield a
      // payload for this index. If either fails, the tab still selects on click.
      if (ctx.draggable) {
        // The grab offset and the tab size are known only when the drag starts, so the callback
        // fills them in then. The payload arrives const, but both are written through its
        // pointers.
        if (std::optional<DragPanel> drag = ctx.drag_panel(i)) {
          (void)std::move(stateful).on_drag(*drag, [name](const DragPanel& d, zoda::Point<zoda::Pixels> offset, Window&,
                                                          App& a) {
            *d.grab_offset = offset;
            *d.tab_size = {px(kTabWidth), px(kTabHeight)};
            return zoda::AnyView(a.new_entity<TabGhost>([&](Context<TabGhost>&) { return TabGhost{name}; }));
          });
        }
      }
      // The calls above are relied on to change the element in place: their results are dropped
      // and `stateful` is used again here.
      stateful.children_list().push_back(zoda::element::into_any_element(SharedString(name)));
      bar.children_list().push_back(zoda::element::into_any_element(std::move(stateful)));
    }
    (void)window;
    return zoda::element::into_any_element(std::move(bar));
  }
  // Covers exactly the rectangle in `indicator.to`. Absolute positioning takes the wash out of the
  // flow, so showing or hiding it moves none of its neighbours.
  std::optional<AnyElement> render_drop_indicator(const DropIndicator& indicator, Window&, App&) override {
    Div d = zoda::div();
    zoda::StyleRefinement& s = d.style();
    s.position = zoda::style::Position::Absolute;
    s.inset.left = zoda::Length(indicator.to.origin.x);
    s.inset.top = zoda::Length(indicator.to.origin.y);
    s.size.width = zoda::Length(indicator.to.size.width);
    s.size.height = zoda::Length(indicator.to.size.height);
    zoda::Hsla wash = color(0x3b82f6);
    // Mostly see-through, so the panel under the target stays visible during the drag.
    wash.a = 0.35f;
    s.background = zoda::style::Fill{zoda::Background::from(wash)};
    return zoda::element::into_any_element(std::move(d));
  }
};

// `render_dock` stores the latest context per dock in the shared map, and the drop handler made by
// `frame` reads it when an edge drag ends.
class DemoSkin final : public dedo_rive::dock::DockAreaRenderer {
 public:
  // The last context of each dock, for the drop that ends an edge drag.
  std::shared_ptr<std::map<DockPlacement, DockContext>> contexts = std::make_shared<std::map<DockPlacement, DockContext>>();

  // Catches an edge drag released away from its strip, which is likely as the strip is just 6 px
  // wide. The handler holds the shared map and not `this`, so it sees contexts stored after this
  // call and does not depend on the skin's lifetime. A placement with no stored context is
  // ignored.
  StatefulDiv frame(Window&, App&) override {
    return zoda::div().id("dock-area").on_drop<EdgeDrag>([contexts = contexts](const EdgeDrag& drag, Window& w, App& a) {
      if (auto found = contexts->find(drag.placement); found != contexts->end()) found->second.finish_resize(w, a);
    });
  }
  // The dock's content beside its edge strip, the strip on the side facing the centre: the strip
  // takes its 6 px out of the dock's extent and covers none of the content.
  AnyElement render_dock(const DockContext& context, AnyElement content, Window&, App&) override {
    (*contexts)[context.placement] = context;
    const DockPlacement placement = context.placement;
    Div wrap = fill_parent(zoda::div());
    wrap.style().display = zoda::style::Display::Flex;
    // The bottom dock is resized vertically, so strip and content are stacked; the side docks
    // place them next to each other.
    wrap.style().flex_direction =
        placement == DockPlacement::Bottom ? zoda::style::FlexDirection::Column : zoda::style::FlexDirection::Row;
    Div body = zoda::div();
    body.style().display = zoda::style::Display::Flex;
    body.style().flex_grow = 1.0f;
    body.style().flex_shrink = 1.0f;
    // A zero basis with growth 1 gives the body what the strip leaves: a 200 px wide left dock has
    // 200 - 6 = 194 px of content. The zero minimums let it become smaller than its content, and
    // the hidden overflow clips what no longer fits.
    body.style().flex_basis = zoda::Length(px(0));
    body.style().min_size.width = zoda::Length(px(0));
    body.style().min_size.height = zoda::Length(px(0));
    body.style().overflow.x = zoda::style::Overflow::Hidden;
    body.style().overflow.y = zoda::style::Overflow::Hidden;
    body.children_list().push_back(std::move(content));
    Div edge = zoda::div();
    zoda::StyleRefinement& s = edge.style();
    // The strip keeps its full thickness however small the dock gets, so it can still be grabbed
    // to enlarge it.
    s.flex_shrink = 0.0f;
    s.background = fill(0x0f172a);
    if (placement == DockPlacement::Bottom) {
      s.size.width = zoda::Length::fraction(1.0f);
      s.size.height = zoda::Length(px(kDockEdge));
    } else {
      s.size.width = zoda::Length(px(kDockEdge));
      s.size.height = zoda::Length::fraction(1.0f);
    }
    auto stateful = std::move(edge).id(zoda::ElementId::named_integer("dock-edge", static_cast<uint64_t>(placement)));
    // The handlers below run after this call has returned, so they capture a copy of the context
    // and not the reference.
    DockContext held = context;
    (void)std::move(stateful)
        .on_drag(EdgeDrag{placement}, [](const EdgeDrag&, zoda::Point<zoda::Pixels>, Window&, App& a) {
          return zoda::AnyView(a.new_entity<EdgeGhost>([](Context<EdgeGhost>&) { return EdgeGhost{}; }));
        })
        .on_drag_move<EdgeDrag>([held](const zoda::element::interactivity::DragMoveEvent<EdgeDrag>& e, Window& w, App& a) {
          // The strips of all docks listen for the same payload type. The placement check keeps a
          // drag of the left edge, for instance, from resizing the right dock.
          if (e.dragged_value.placement == held.placement) held.resize_to(e.event.position, w, a);
        })
        .on_drop<EdgeDrag>([held](const EdgeDrag&, Window& w, App& a) { held.finish_resize(w, a); });
    AnyElement strip = zoda::element::into_any_element(std::move(stateful));
    AnyElement inside = zoda::element::into_any_element(std::move(body));
    // The left dock's strip is on its right; the right and bottom docks' come first.
    if (placement == DockPlacement::Left) {
      wrap.children_list().push_back(std::move(inside));
      wrap.children_list().push_back(std::move(strip));
    } else {
      wrap.children_list().push_back(std::move(strip));
      wrap.children_list().push_back(std::move(inside));
    }
    return zoda::element::into_any_element(std::move(wrap));
  }
  // A new renderer per call costs nothing in continuity, as `DemoTabs` has no fields to carry
  // over.
  std::shared_ptr<dedo_rive::dock::TabGroupRenderer> tab_group_renderer(Window&, App&) override {
    return std::make_shared<DemoTabs>();
  }
};

// Whatever is not LayoutChanged is reported as DropPayload, so a further event kind would need its
// own case here.
std::string event_line(const DockEvent& event) {
  if (std::holds_alternative<DockEvent::LayoutChanged>(event.kind)) return "LayoutChanged";
  return "DropPayload";
}

struct KitDockView {
  zoda::Entity<DockArea> area;
  zoda::FocusHandle focus;
  bool dump = false;
  // Set just before the automatic dump, so later renders do not print it again. The D key ignores
  // it.
  bool dumped = false;
  // Keeps the event subscription together with the view, so the handler lasts as long as the view
  // does.
  std::vector<zoda::Subscription> subscriptions;

  void print_dump(App& app) { print_line(dedo_rive::dock::state::to_json(area.read(app).dump(app))); }

  // The label also serves as the element's id, so two buttons in the row must not share one. The
  // callback moves into a shared pointer, which lets the click handler be copied without copying
  // the callback itself.
  AnyElement button(const char* label, zoda::Callback<void(Window&, App&)> act, App& app) {
    Div b = zoda::div();
    b.style().padding.left = zoda::DefiniteLength(px(10));
    b.style().padding.right = zoda::DefiniteLength(px(10));
    b.style().padding.top = zoda::DefiniteLength(px(6));
    b.style().background = fill(0x374151);
    b.style().text = label_text(app, 0xffffff);
    auto shared = zoda::make_rc<zoda::Callback<void(Window&, App&)>>(std::move(act));
    auto stateful = std::move(b).id(label);
    (void)std::move(stateful).on_click([shared](const zoda::ClickEvent&, Window& w, App& a) { (*shared)(w, a); });
    stateful.children_list().push_back(zoda::element::into_any_element(SharedString(label)));
    return zoda::element::into_any_element(std::move(stateful));
  }

  AnyElement render(Window& window, Context<KitDockView>& cx) {
    App& app = cx.app();
    // The area has no bounds until it has been laid out, and that happens after this render. A
    // pass that finds width 0 therefore asks for another frame, and the first pass that finds a
    // positive width prints.
    if (dump && !dumped) {
      if (area.read(app).bounds.size.width.value > 0) {
        dumped = true;
        print_dump(app);
      } else {
        window.request_animation_frame();
      }
    }
    Div page = fill_parent(zoda::div());
    page.style().display = zoda::style::Display::Flex;
    page.style().flex_direction = zoda::style::FlexDirection::Column;
    page.style().background = fill(0x111827);
    Div bar = zoda::div();
    bar.style().display = zoda::style::Display::Flex;
    bar.style().flex_direction = zoda::style::FlexDirection::Row;
    bar.style().size.height = zoda::Length(px(kToolbarHeight));
    bar.style().flex_shrink = 0.0f;
    // The button handlers run after `render` has returned, so they capture this handle by value.
    // They act on the area directly and need nothing from the view.
    const zoda::Entity<DockArea> a = area;
    // Turns a placement into a button callback, so the three dock buttons differ only in the value
    // they capture.
    auto toggle = [a](DockPlacement placement) {
      return [a, placement](Window& w, App& inner) {
        a.update(inner, [&](DockArea& d, Context<DockArea>& acx) { d.toggle_dock(placement, w, acx); });
      };
    };
    bar.children_list().push_back(button("left", toggle(DockPlacement::Left), app));
    bar.children_list().push_back(button("right", toggle(DockPlacement::Right), app));
    bar.children_list().push_back(button("bottom", toggle(DockPlacement::Bottom), app));
    // `d.locked` is read inside the update, so each click flips the state at that moment and not
    // the one seen when the button was drawn.
    bar.children_list().push_back(button("lock", [a](Window& w, App& inner) {
      a.update(inner, [&](DockArea& d, Context<DockArea>& acx) { d.set_locked(!d.locked, w, acx); });
    }, app));
    // Works in two steps: the area's update finds the group, and the group's own update follows
    // once the first has ended, so that neither runs inside the other.
    bar.children_list().push_back(button("zoom", [a](Window& w, App& inner) {
      std::optional<zoda::Entity<TabGroup>> first;
      a.update(inner, [&](DockArea& d, Context<DockArea>& acx) {
        // Leaving here keeps `first` empty, so the second step is skipped and the click only ends
        // the zoom.
        if (d.zoomed) {
          d.set_zoomed_out(w, acx);
          return;
        }
        // The walk is not stopped at a match, so the `!first` test keeps the earliest one. A tab
        // node with no entry in `tab_groups` is passed over and the search goes on.
        d.center.root.walk([&](const dedo_rive::dock::PaneNode& n) {
          if (!first && n.as_tabs())
            if (auto found = d.tab_groups.find(n.id); found != d.tab_groups.end()) first = found->second.entity;
        });
      });
      if (first) first->update(inner, [&](TabGroup& g, Context<TabGroup>& gcx) { g.set_zoomed(true, w, gcx); });
    }, app));
    page.children_list().push_back(zoda::element::into_any_element(std::move(bar)));
    Div body = zoda::div();
    body.style().display = zoda::style::Display::Flex;
    body.style().flex_grow = 1.0f;
    // Lets the body shrink below its content's height, so a tall dock area cannot push past the
    // window. At the opening size it gets 640 - 32 = 608 px.
    body.style().min_size.height = zoda::Length(px(0));
    body.children_list().push_back(zoda::element::into_any_element(zoda::AnyView(area)));
    page.children_list().push_back(zoda::element::into_any_element(std::move(body)));
    auto stateful = std::move(page).id("kit-dock-page");
    // Weak, so the key handler held by the view's own element does not keep the view alive.
    zoda::WeakEntity<KitDockView> self = cx.weak_entity();
    (void)std::move(stateful).track_focus(focus).on_key_down([self](const zoda::KeyDownEvent& e, Window&, App& inner) {
      if (e.keystroke.key != "d") return;
      (void)self.update(inner, [&](KitDockView& v, Context<KitDockView>&) { v.print_dump(inner); });
    });
    return zoda::element::into_any_element(std::move(stateful));
  }
};

// The page's own layout: files left, outline right, log below, [a b] beside [c].
void default_layout(DockArea& area, Window& window, Context<DockArea>& cx) {
  App& app = cx.app();
  auto add = [&](const char* name, DockPlacement placement) {
    PanelHandle panel = demo_panel(app, PanelState(name));
    // Read before the panel is moved into the area: the order in which call arguments are
    // evaluated is not fixed, so `panel->panel_id()` inside the call could meet an empty handle.
    const dedo_rive::dock::PanelId id = panel->panel_id();
    area.add_panel_inner(id, std::move(panel), placement, std::nullopt, window, cx);
    return id;
  };
  add("files", DockPlacement::Left);
  add("outline", DockPlacement::Right);
  add("log", DockPlacement::Bottom);
  // The centre panels first gather in one group, [a b c]; the id of `c` is kept so that it can be
  // moved out afterwards.
  add("a", DockPlacement::Center);
  add("b", DockPlacement::Center);
  const dedo_rive::dock::PanelId c = add("c", DockPlacement::Center);
  // A default id means that no group has been found yet, which makes the walk below keep the first
  // tab group.
  dedo_rive::dock::NodeId first{};
  area.center.root.walk([&](const dedo_rive::dock::PaneNode& n) {
    if (n.as_tabs() && first == dedo_rive::dock::NodeId{}) first = n.id;
  });
  // Needs the group to exist already, so it comes after the adds. It takes `c` out and splits the
  // group to its right: [a b c] becomes [a b] beside [c].
  area.move_panel(c, dedo_rive::dock::InsertTarget::split(first, dedo_rive::dock::DropZone::Right), window, cx);
}

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    // Comes before the window opens, because drawing the labels reads the kit's global theme.
    dedo_rive::init(app);
    // Every saved panel comes back as a demo panel of its saved state.
    dedo_rive::dock::PanelRegistry::init(app);
    auto opened = app.open_window<KitDockView>(
        page_window_options("kit-dock", {px(kPageWidth), px(kPageHeight)}, o.position), [&](Window& window, App& inner) {
          // Made inside the window's builder because `DockArea::make` needs the window, and ahead
          // of the view, which stores the handle.
          zoda::Entity<DockArea> area = inner.new_entity<DockArea>([&](Context<DockArea>& cx) {
            return DockArea::make("kit-dock", std::nullopt, window, cx).with_renderer(std::make_shared<DemoSkin>());
          });
          return inner.new_entity<KitDockView>([&](Context<KitDockView>& cx) {
            // Initialised by position: area, focus, dump, dumped, subscriptions. A field added to
            // the view has to be matched here.
            KitDockView view{area, cx.app().focus_handle(), o.dump, false, {}};
            // The page takes the keyboard (D) until a panel is focused.
            window.focus(view.focus);
            // Subscribes before the area is filled below, so that events raised while the layout
            // is being built can be printed as well.
            if (o.print_events) {
              view.subscriptions.push_back(
                  cx.subscribe<DockEvent>(area, [](KitDockView&, zoda::Entity<DockArea>, const DockEvent& e,
                                                   Context<KitDockView>&) { print_line(event_line(e)); }));
            }
            area.update(cx.app(), [&](DockArea& a, Context<DockArea>& acx) {
              if (o.state) {
                // Loading creates panels by their saved names, so the factories have to be
                // registered first. A panel of a new name in a state file needs its name added to
                // this list.
                for (const char* name : {"files", "outline", "log", "a", "b", "c", "editor", "preview"}) {
                  dedo_rive::dock::register_panel(acx.app(), name,
                                                  zoda::make_rc<dedo_rive::dock::PanelFactoryFn>(
                                                      [](dedo_rive::dock::PanelBuildArgs args, Window&, App& fa)
                                                          -> std::optional<PanelHandle> { return demo_panel(fa, args.state); }));
                }
                (void)a.load(*o.state, window, acx);
              } else {
                default_layout(a, window, acx);
              }
            });
            return view;
          });
        });
    // A window that cannot be opened ends the setup with its error, which `run_application`
    // receives.
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::kit_dock_page
