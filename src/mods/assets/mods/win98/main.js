// Mirvo 98, the retro desktop: one mod drawn in the role its props name. The taskbar copy also
// answers the layout's key commands ("win98.start", "win98.about", ...), which reach every shown
// copy of the mod: the other roles let them pass.
import { View, div } from "zoda";
import { nextCommand, props } from "mirvo";
import { C, text } from "./kit.js";
import Taskbar from "./taskbar.js";
import Desktop from "./desktop.js";
import Window from "./window.js";
import Menu from "./menu.js";
import Dialog from "./dialog.js";
import Mines from "./mines.js";
import Sol from "./sol.js";
import Clippy from "./clippy.js";

export const ROLES = Object.freeze({
  taskbar: Taskbar,
  desktop: Desktop,
  window: Window,
  menu: Menu,
  dialog: Dialog,
  mines: Mines,
  sol: Sol,
  clippy: Clippy,
});

export function roleOf(given) {
  return given && given.role !== undefined && given.role !== null ? String(given.role) : "";
}

export default class Win98 extends View {
  init(_props, cx) {
    const own = props() || {};
    this.role = roleOf(own);
    const Part = Object.prototype.hasOwnProperty.call(ROLES, this.role) ? ROLES[this.role] : null;
    this.part = Part ? new Part(own) : null;
    if (this.part && this.part.init) this.part.init(cx);
    this.listen(cx);
  }

  // Takes the copy's commands one by one for as long as the copy lives.
  async listen(cx) {
    for (;;) {
      let command;
      try {
        command = await nextCommand();
      } catch {
        return;
      }
      if (this.part && this.part.command) this.part.command(command, cx);
    }
  }

  render(cx) {
    if (this.part) return this.part.render(cx);
    return div().size_full().flex().flex_col().items_center().justify_center().gap_1().bg(C.face).text_color(C.text)
      .child(text("win98: no role"))
      .child(text(JSON.stringify(this.role)));
  }
}
