/*
 * Builds a window of plain coloured panels from a saved dock layout. `run` makes a `PaneTree` from
 * the state; while it is built, the tree asks `ColourPanels` for each panel and gets back an id,
 * and `ColourPanels` keeps the handle behind that id. On each render the view walks the tree,
 * nests a resizable group for every split and looks up the active panel of each tab group by its
 * id. Tree and `ColourPanels` therefore belong together: the ids mean nothing without the map that
 * issued them. The state itself comes from the embedded example or from a file.
 */
#include "tools/zoda_demo/kit_panels_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/dock/layout/pane_tree.h"
#include "kit/base/dock/panel.h"
#include "kit/base/dock/state_convert.h"
#include "kit/base/init.h"
#include "kit/base/resizable/panel.h"
#include "kit/base/theme/theme.h"
#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "tools/zoda_demo/text_file.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::kit_panels_page {

namespace {

using dedo_rive::dock::DockAreaState;
using dedo_rive::dock::PaneNode;
using dedo_rive::dock::PaneTree;
using dedo_rive::dock::PanelBuilder;
using dedo_rive::dock::PanelHandle;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelInfo;
using dedo_rive::dock::PanelSource;
using dedo_rive::dock::PanelState;
using dedo_rive::resizable::ResizablePanelGroup;
using dedo_rive::resizable::ResizableState;
using dedo_rive::theme::Theme;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Div;
using zoda::SharedString;
using zoda::Window;
using zoda::px;
namespace layout = dedo_rive::dock::layout;

constexpr uint32_t kLabelInk = 0xffffff;

// Flushes after each line, since stdout into a pipe is buffered in blocks and a reader waiting for
// an event would get it late.
void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Takes the whole of its parent.
template <class E>
E fill_parent(E element) {
  element.style().size.width = zoda::Length(zoda::relative(1.0f));
  element.style().size.height = zoda::Length(zoda::relative(1.0f));
  return element;
}

// A saved panel brought back: its colour, its name and saved data as a label, and the state it
// was built from, which it saves again unchanged.
struct ColourPanel : dedo_rive::dock::Panel {
  PanelState state;
  zoda::FocusHandle focus;

  std::string panel_name(const App&) const { return state.panel_name; }
  PanelState dump(const App&) const { return state; }
  zoda::FocusHandle focus_handle(const App&) const { return focus; }

  AnyElement render(Window&, Context<ColourPanel>& cx) {
    Div d = fill_parent(zoda::div());
    d.style().background = fill(panel_colour(state.panel_name));
    d.style().text = text_style(Theme::global(cx.app()).tokens.typography.sans, 13, 18, color(kLabelInk));
    d.style().padding.left = zoda::DefiniteLength(px(10));
    d.style().padding.top = zoda::DefiniteLength(px(8));
    // Saved data can be a long line of JSON; what does not fit the slot's width is cut off instead
    // of running over the neighbouring panel.
    d.style().overflow.x = zoda::style::Overflow::Hidden;
    std::string label = state.panel_name;
    // `panel()` is null when the saved info holds no panel data, and the label is then the name
    // alone.
    if (const PanelInfo::Panel* data = state.info.panel()) label += " " + support::json::to_string(data->value);
    return zoda::element::into_any_element(std::move(d).child(SharedString(std::move(label))));
  }
};

// Builds every saved panel as a `ColourPanel` and answers for the panels it built.
class ColourPanels final : public PanelBuilder, public PanelSource {
 public:
  // Keeps a reference, so the app must outlive this object. The lookups below need it because
  // their interface hands them no `App`.
  explicit ColourPanels(App& app) : app_(app) {}

  PanelId build(const PanelState& state, const PanelInfo&) override {
    // `ColourPanel` is filled as an aggregate: the empty braces are its `Panel` base, then come
    // `state` and `focus` in the order they are declared. Reordering those fields breaks this
    // line.
    zoda::Entity<ColourPanel> entity = app_.new_entity<ColourPanel>(
        [&](Context<ColourPanel>& cx) { return ColourPanel{{}, state, cx.app().focus_handle()}; });
    PanelHandle handle = dedo_rive::dock::panel_handle(std::move(entity));
    // The id is read before the handle is moved into the map; the caller gets the id alone and
    // comes back with it for everything else.
    const PanelId id = handle->panel_id();
    panels_.emplace(id, std::move(handle));
    return id;
  }
  std::string panel_name(PanelId panel) const override {
    // An id that was not built here is no failure: the three lookups answer an empty name, false
    // and an empty state for it.
    const PanelHandle* h = find(panel);
    return h ? (*h)->panel_name(app_) : std::string();
  }
  bool is_visible(PanelId panel) const override {
    const PanelHandle* h = find(panel);
    return h && (*h)->visible(app_);
  }
  PanelState dump(PanelId panel) const override {
    const PanelHandle* h = find(panel);
    return h ? (*h)->dump(app_) : PanelState();
  }

  // Points at the map's own handle, or is null for an unknown id. Building more panels leaves the
  // pointer valid, as an unordered_map keeps its elements in place when it rehashes, and nothing
  // here erases one.
  const PanelHandle* find(PanelId panel) const {
    auto it = panels_.find(panel);
    return it == panels_.end() ? nullptr : &it->second;
  }

 private:
  App& app_;
  std::unordered_map<PanelId, PanelHandle> panels_;
};

std::string sizes_line(const std::vector<float>& sizes) {
  std::string line = "[";
  // The comma goes before every size but the first: 640 and 360 give [640.0,360.0], and no sizes
  // give [].
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (i) line += ',';
    line += support::json::format_f32(sizes[i]);
  }
  return line + "]";
}

struct KitPanelsView {
  PaneTree centre;
  // Shared ownership: the pointer in `run` ends with its callback, and this one keeps the handles
  // alive for the ids in `centre`.
  zoda::Rc<ColourPanels> panels;
  bool print_events = false;

  AnyElement render(Window& window, Context<KitPanelsView>& cx) {
    App& app = cx.app();
    Div page = fill_parent(zoda::div());
    page.style().background = zoda::style::Fill{zoda::Background::from(Theme::global(app).tokens.colors.background)};
    // The elements are made anew from the tree on each render. A drag's sizes are not written back
    // to `centre`, which keeps the saved ones.
    page.children_list().emplace_back(node(centre.root, window, app));
    return zoda::element::into_any_element(std::move(page));
  }

  // A group as its active panel; a split as a resizable group of its children, each child's
  // saved size as its initial size.
  AnyElement node(const PaneNode& n, Window& window, App& app) {
    if (const layout::Tabs* tabs = n.as_tabs()) {
      Div slot = fill_parent(zoda::div());
      // Checked first because `size() - 1` would wrap round to a huge index for an empty group.
      // The `min` below then brings a saved index past the end back to the last panel: with two
      // panels, an `active_ix` of 5 shows panel 1.
      if (!tabs->panels.empty()) {
        const PanelId active = tabs->panels[std::min(tabs->active_ix, tabs->panels.size() - 1)];
        if (const PanelHandle* panel = panels->find(active))
          slot.children_list().emplace_back(zoda::element::into_any_element((*panel)->view().into_element()));
      }
      return zoda::element::into_any_element(std::move(slot));
    }
    // Relies on a node being either a tab group or a split, so the pointer is not tested here.
    const layout::Split& split = *n.as_split();
    // Taken from the node's id, so that sibling and nested groups have different element ids and
    // each group has the same one on every render.
    ResizablePanelGroup group(zoda::ElementId("split-" + std::to_string(uint64_t(n.id))));
    group.axis = split.axis == layout::Axis::Horizontal ? dedo_rive::resizable::Axis::Horizontal
                                                         : dedo_rive::resizable::Axis::Vertical;
    for (size_t i = 0; i < split.children.size(); ++i) {
      // Recurses, so a split inside a split becomes a group inside a panel of the outer group.
      // `sizes` runs parallel to `children` and must have an entry for each child.
      dedo_rive::ResizablePanel panel = dedo_rive::resizable_panel().child(node(split.children[i], window, app));
      panel.initial_size = split.sizes[i];
      group.panels.push_back(std::move(panel));
    }
    if (!print_events) return zoda::element::into_any_element(std::move(group));
    using OnResizeFn = zoda::Callback<void(const zoda::Entity<ResizableState>&, Window&, App&)>;
    return zoda::element::into_any_element(std::move(group).on_resize(zoda::make_rc<OnResizeFn>(
        [](const zoda::Entity<ResizableState>& state, Window&, App& inner) {
          // Reads the group's live state at the time of the call, not the split, which still has
          // the sizes it was loaded with.
          print_line(sizes_line(state.read(inner).sizes));
        })));
  }
};

}  // namespace

DockAreaState default_state() {
  auto state = dedo_rive::dock::state::parse_dock_area_state(kWorkedExample);
  if (!state) std::abort();  // the embedded text is a constant the tests read
  return std::move(*state);
}

std::expected<DockAreaState, std::string> read_state_file(const std::string& path) {
  std::expected<std::string, std::string> text = read_text_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto state = dedo_rive::dock::state::parse_dock_area_state(*text);
  // A parse error gets the path put in front here, as in "layout.json: reason"; an error from
  // reading the file is passed on above as it came.
  if (!state) return std::unexpected(path + ": " + state.error().to_string());
  return std::move(*state);
}

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    dedo_rive::init(app);
    auto panels = zoda::make_rc<ColourPanels>(app);
    // Calls `build` on `panels` for the saved panels, so that object has to exist first and holds
    // their handles afterwards.
    PaneTree centre = PaneTree::from_state(o.state.center, false, *panels);
    // Has to come before `centre` is moved into the view. The line is made from the built tree and
    // each panel's `dump`, not copied from the input.
    if (o.print_events)
      print_line(dedo_rive::dock::state::to_json(dedo_rive::dock::state_convert::node_to_state(centre.root, *panels)));
    auto opened = app.open_window<KitPanelsView>(
        page_window_options("kit-panels", {px(kPageWidth), px(kPageHeight)}, o.position), [&](Window&, App& inner) {
          return inner.new_entity<KitPanelsView>([&](Context<KitPanelsView>&) {
            return KitPanelsView{std::move(centre), panels, o.print_events};
          });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::kit_panels_page
