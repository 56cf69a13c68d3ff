// A dock area whose chrome the script draws: a center with two tab groups and a left dock. A tab
// click shows its panel, a tab dragged onto the other group's bar moves there, the left dock's
// button closes it, and the layout is saved to localStorage on every change and loaded at start.
// The toolbar opens a dialog (Escape closes it), pushes a toast that leaves after its timeout and
// shows the frame-rate display.
import { View, div } from "zoda";
import { DockArea, dock_area, dock_content } from "dedo-rive";
import { show_fps_monitor } from "vave-vav";

const SAVED = "dock-layout";

const pane = (title, color) =>
  class extends View {
    render() {
      return div().size_full().p(12).bg(color).text_color("#ffffff").child(title);
    }
  };
const panels = { Files: pane("Files", "#1e3a8a"), Search: pane("Search", "#7c2d12"),
                 Editor: pane("Editor", "#14532d"), Terminal: pane("Terminal", "#3f3f46"),
                 Outline: pane("Outline", "#581c87") };

const button = (label) => div().px(8).py(2).rounded(4).bg("#334155").text_color("#ffffff").child(label);

export default class DockDemo extends View {
  init() {
    this.area = null;
  }

  // Made on the first event: panel bodies are views, made inside a view's call.
  start(cx) {
    // Filed by name, so a saved layout rebuilds its panels.
    for (const name of Object.keys(panels)) DockArea.register_panel(name, panels[name]);
    this.area = DockArea.new("dock-demo");
    const saved = window.localStorage.getItem(SAVED);
    if (saved) {
      this.area.load(JSON.parse(saved));
    } else {
      this.area.add_panel(cx.new(panels.Files), { name: "Files", placement: "left", size: 180 });
      this.area.add_panel(cx.new(panels.Editor), { name: "Editor" });
      this.area.add_panel(cx.new(panels.Terminal), { name: "Terminal" });
      this.area.add_panel(cx.new(panels.Outline), { name: "Outline", placement: "bottom", size: 120 });
    }
    this.area.on("layout_changed", (cx) => {
      const layout = this.area.dump();
      console.log("layout_changed " + JSON.stringify(this.area.panels()));
      window.localStorage.setItem(SAVED, JSON.stringify(layout));
      cx.notify();
    });
    cx.notify();
  }

  tabBar(group) {
    const bar = div().flex().flex_row().h(26).flex_none().bg("#0f172a").drop_tab(group);
    group.tabs.forEach((tab, i) => {
      const name = tab.name.split("/").pop();
      bar.child(div().px(10).h(26).flex().items_center().text_color("#ffffff")
        .bg(i === group.active_index ? "#2563eb" : "#1e293b")
        .select_tab(group, i).drag_tab(group, i).drop_tab(group, i)
        .child(name));
    });
    return bar;
  }

  render(cx) {
    if (!this.area)
      return div().size_full().bg("#0b1120").flex().items_center().justify_center().text_color("#ffffff")
        .on_click((e, cx) => this.start(cx)).child("Click to open the dock");
    const toolbar = div().flex().flex_row().gap(8).p(4).h(32).flex_none().bg("#1e293b")
      .child(button("Dialog").on_click(() => window.open_dialog(() =>
        div().w(240).h(80).p(12).bg("#f8fafc").child("A dialog: Escape closes it"))))
      .child(button("Toast").on_click(() => window.push_toast({ title: "Saved", timeout: 1500 })))
      .child(button("FPS").on_click(() => show_fps_monitor()));
    const area = dock_area(this.area).size_full()
      .tab_bar((group) => this.tabBar(group))
      .empty_group((group) => div().size_full().bg("#111827").drop_tab(group))
      .drop_indicator((hint) => div().absolute().left(hint.to.x).top(hint.to.y).w(hint.to.width)
        .h(hint.to.height).bg("#3b82f655"))
      .dock((dock) => {
        const frame = div().size_full().flex().flex_col().bg("#020617");
        const header = div().flex().flex_row().h(22).px(6).items_center().bg("#1f2937").text_color("#ffffff")
          .child(div().flex_1().child(dock.placement))
          .child(button("x").toggle_dock(dock));
        return frame.child(header).child(div().flex_1().flex().child(dock_content().size_full()));
      });
    return div().size_full().flex().flex_col().bg("#0b1120").child(toolbar).child(div().flex_1().child(area));
  }
}
