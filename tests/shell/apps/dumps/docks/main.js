// Split panes, a nested view and a dock area made in init with two panels, its chrome drawn by the script, with
// one misuse (a child given to the area), for the checker's description dump.
import { View, div } from "zoda";
import { v_flex, h_resizable, v_resizable, resizable_panel, DockArea, dock_area, dock_content } from "dedo-rive";

class Pane extends View {
  render() {
    return div().size_full().child("pane");
  }
}

export default class Docks extends View {
  init(props, cx) {
    this.area = DockArea.new("docks");
    this.area.add_panel(cx.new(Pane), { name: "Files", placement: "left", size: 120 });
    this.area.add_panel(cx.new(Pane), { name: "Editor" });
    this.status = cx.new(Pane);
  }
  render(cx) {
    return v_flex().size_full()
      .child(div().h(20).child(this.status))
      .child(h_resizable("split").h(100).on_resize(() => {})
        .child(resizable_panel().size(120).child("left"))
        .child(resizable_panel().child(v_resizable("inner")
          .child(resizable_panel().size(40).child("top")).child(resizable_panel().visible(false)))))
      .child(dock_area(this.area).flex_1()
        .tab_bar((group) => div().h(20).child(group.tabs.map((t) => t.name).join(" ")))
        .dock((dock) => div().size_full().child(dock_content().size_full()))
        .child(div().child("dropped")));
  }
}
