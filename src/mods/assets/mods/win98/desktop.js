// The desktop: My Computer, Network Neighborhood and the Recycle Bin, the spaces as folders, and
// the two games. A click selects an icon, a double click opens it, a right click on a folder
// opens its menu and on the desktop the desktop's own.
import { div } from "zoda";
import { run, spaces } from "mirvo";
import { C, icon, openDialog, openGame, px, text } from "./kit.js";
import { showMenu } from "./menu.js";

export function desktopIcons(list) {
  const icons = [
    { id: "mycomputer", icon: "computer", label: "My Computer", open: () => openDialog("mycomputer") },
    { id: "network", icon: "network", label: "Network Neighborhood", open: () => openDialog("network") },
    { id: "bin", icon: "bin", label: "Recycle Bin", open: () => openDialog("bin") },
  ];
  for (const space of list)
    icons.push({ id: "space-" + space.id, icon: space.active ? "folder-open" : "folder", label: space.name,
      space: space.id, open: () => run("space.select", { id: space.id }) });
  icons.push({ id: "mines", icon: "mines", label: "Minesweeper", open: () => openGame("mines") });
  icons.push({ id: "sol", icon: "sol", label: "Solitaire", open: () => openGame("sol") });
  return icons;
}

export default class Desktop {
  constructor(own) {
    this.own = own;
    this.selected = null;
  }

  render(cx) {
    const column = div().id("desktop").size_full().flex().flex_col().items_center().gap(px(10)).py(px(8))
      .bg(C.desktop)
      .on_mouse_down("right", (_e, ecx) => { if (ecx) ecx.stop_propagation(); showMenu("desktop"); });
    for (const item of desktopIcons(spaces())) {
      const on = this.selected === item.id;
      const cell = div().id(item.id).flex().flex_col().items_center().gap(px(2)).w(px(76)).cursor_pointer()
        .on_mouse_down("left", (e, ecx) => {
          if (ecx) { ecx.stop_propagation(); }
          this.selected = item.id;
          if (e && e.click_count >= 2) item.open();
          if (ecx) ecx.notify();
        });
      if (item.space)
        cell.on_mouse_down("right", (_e, ecx) => {
          if (ecx) ecx.stop_propagation();
          showMenu("space", { target: { space: item.space } });
        });
      cell.child(icon(item.icon, 32).opacity(on ? 0.6 : 1));
      cell.child(div().px(px(1)).bg(on ? C.navy : C.desktop).text_color(C.white)
        .border(px(1)).border_color(on ? C.bright : C.desktop).max_w(px(76)).child(text(item.label).text_center()));
      column.child(cell);
    }
    return column;
  }
}
