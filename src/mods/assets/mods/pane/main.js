// An example pane header (props {pane, terminal}): the program or title, the folder with the
// home folder as "~", the status, and while hovered the split, zoom and close buttons.
import { View, div, svg } from "zoda";
import { home, panes, props, run, theme } from "mirvo";

export function paneName(info) {
  if (!info) return "shell";
  const program = info.program;
  if (program && (program.agent || program.shell)) return program.name;
  if (info.title) return info.title;
  if (program && program.name) return program.name;
  return "shell";
}

export function shortFolder(folder, homeFolder) {
  if (!folder) return "";
  if (homeFolder && homeFolder !== "/" && (folder === homeFolder || folder.startsWith(homeFolder + "/")))
    return "~" + folder.slice(homeFolder.length);
  return folder;
}

export default class Pane extends View {
  init() {
    this.hovered = false;
  }

  render(cx) {
    const c = theme();
    const own = props() || {};
    const info = panes().find((p) => p.pane === own.pane);
    const bar = div().id("pane-header").size_full().flex().flex_row().items_center().gap_2().px_2().text_xs()
      .text_color(c.muted).on_hover((over, hcx) => { this.hovered = !!over; if (hcx) hcx.notify(); })
      .on_click(() => run("pane.focus", { pane: own.pane }))
      .child(div().font_medium().text_color(c.foreground).truncate().child(paneName(info)));
    if (info && info.cwd) bar.child(div().truncate().child(shortFolder(info.cwd, home())));
    const status = info ? info.status : null;
    if (status === "working") bar.child(div().w(6).h(6).rounded(3).bg(c.working));
    else if (status === "blocked") bar.child(div().px_1().rounded(4).text_color(c.blocked).child("Needs you"));
    else if (status === "done") bar.child(div().w(6).h(6).rounded(3).bg(c.done));
    bar.child(div().flex_1());
    if (this.hovered) {
      const button = (id, file, command, args) => div().id(id).p_1().rounded(4).cursor_pointer()
        .hover((s) => s.bg(c.hover)).on_click((_e, ecx) => { run(command, args); if (ecx) ecx.stop_propagation(); })
        .child(svg("mods/pane/" + file).size(12).text_color(c.muted));
      bar.child(button("split-right", "split-right.svg", "pane.split", { pane: own.pane, direction: "right" }));
      bar.child(button("split-down", "split-down.svg", "pane.split", { pane: own.pane, direction: "down" }));
      bar.child(button("zoom", info && info.zoomed ? "unzoom.svg" : "zoom.svg", "pane.zoom", { pane: own.pane }));
      bar.child(button("close", "close.svg", "pane.close", { pane: own.pane }));
    }
    return bar;
  }
}
