// A pane's title bar (props {pane, terminal}): blue while focused, grey otherwise, the program's
// icon and title, and the maximize or restore and close buttons. A click focuses the pane, a
// double click maximizes it (zoom).
import { div } from "zoda";
import { panes, run } from "mirvo";
import { C, px, titleBar } from "./kit.js";

export function windowTitle(info) {
  if (!info) return "MS-DOS Prompt";
  if (info.title) return info.title;
  if (info.program && info.program.name) return info.program.name;
  return "MS-DOS Prompt";
}

export default class Window {
  constructor(own) {
    this.own = own;
  }

  render(cx) {
    const info = panes().find((p) => p.pane === this.own.pane);
    const active = !!(info && info.focused);
    const pane = this.own.pane;
    const bar = titleBar(windowTitle(info), {
      active,
      icon: "dos-sm",
      buttons: [
        [info && info.zoomed ? "restore" : "max", () => run("pane.zoom", { pane })],
        ["close", () => run("pane.close", { pane })],
      ],
    });
    return div().id("window-bar").size_full().flex().flex_col().justify_center().bg(C.face).px(px(1))
      .on_mouse_down("left", (e) => {
        if (e && e.click_count >= 2) run("pane.zoom", { pane });
        else run("pane.focus", { pane });
      })
      .child(bar);
  }
}
