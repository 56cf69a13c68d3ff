// The Terminals layout's pane header (props {pane, terminal}): the program's icon, the title, the
// folder when the title does not already say where it is, and the split, zoom and close buttons;
// a click anywhere else focuses the pane. The buttons are drawn, not loaded, in fixed colours.
import { View, div, svg } from "zoda";
import { home, panes, props, run } from "mirvo";

export const COLORS = Object.freeze({
  icon: "#5d6168",
  iconHover: "#d6d8db",
  iconHoverBg: "#ffffff0d",
  title: "#e8e9eb",
  titleBlurred: "#a9adb3",
  folder: "#8b8f95",
});

export function shortFolder(folder, homeFolder) {
  if (!folder) return "";
  if (homeFolder && homeFolder !== "/" && (folder === homeFolder || folder.startsWith(homeFolder + "/")))
    return "~" + folder.slice(homeFolder.length);
  return folder;
}

// The folder to show beside the title: none when the title holds it or is a path itself.
export function folderBeside(title, folder) {
  if (!folder) return "";
  if (title.startsWith("~") || title.startsWith("/") || title.includes(folder)) return "";
  return folder;
}

// The button glyphs, 12 px: an outlined box with a divider, a filled box, a cross.
function glyph(kind, color) {
  const box = div().relative().size(12).rounded(2).border(1).border_color(color);
  if (kind === "split-right") return box.child(div().absolute().top(0).bottom(0).left(5).w(1).bg(color));
  if (kind === "split-down") return box.child(div().absolute().left(0).right(0).top(5).h(1).bg(color));
  if (kind === "zoom") return box.child(div().absolute().top(2).left(2).size(6).bg(color));
  if (kind === "unzoom") return box.child(div().absolute().top(3).left(3).size(4).border(1).border_color(color));
  // The cross as two bars of squares: a glyph would depend on the font having one.
  const cross = div().relative().size(12);
  for (let i = 0; i < 8; ++i) {
    cross.child(div().absolute().top(2 + i).left(2 + i).size(1.5).bg(color));
    cross.child(div().absolute().top(2 + i).left(9 - i).size(1.5).bg(color));
  }
  return cross;
}

export default class TerminalsPane extends View {
  init() {
    this.hovered = null;  // the button under the pointer
  }

  render(cx) {
    const own = props() || {};
    const info = panes().find((p) => p.pane === own.pane);
    const title = info && info.title ? info.title : "shell";
    const focused = !!(info && info.focused);
    const folder = folderBeside(title, info && info.cwd ? shortFolder(info.cwd, home()) : "");

    const bar = div().id("pane-header").size_full().flex().flex_row().items_center().gap_2().px_3().text_xs()
      .on_click(() => run("pane.focus", { pane: own.pane }));
    const program = info ? info.program : null;
    if (program && program.icon) bar.child(svg(program.icon).size(14).text_color(COLORS.icon));
    bar.child(div().truncate().font_medium().text_color(focused ? COLORS.title : COLORS.titleBlurred).child(title));
    if (folder) bar.child(div().truncate().text_color(COLORS.folder).child(folder));
    bar.child(div().flex_1());
    const button = (id, kind, command, args) => {
      const over = this.hovered === id;
      const item = div().id(id).p_1().rounded(4).cursor_pointer()
        .on_hover((now, hcx) => {
          if (now) this.hovered = id;
          else if (this.hovered === id) this.hovered = null;
          if (hcx) hcx.notify();
        })
        .on_click((_e, ecx) => { run(command, args); if (ecx) ecx.stop_propagation(); });
      if (over) item.bg(COLORS.iconHoverBg);
      return item.child(glyph(kind, over ? COLORS.iconHover : COLORS.icon));
    };
    bar.child(button("split-right", "split-right", "pane.split", { pane: own.pane, direction: "right" }));
    bar.child(button("split-down", "split-down", "pane.split", { pane: own.pane, direction: "down" }));
    bar.child(button("zoom", info && info.zoomed ? "unzoom" : "zoom", "pane.zoom", { pane: own.pane }));
    bar.child(button("close", "close", "pane.close", { pane: own.pane }));
    return bar;
  }
}
