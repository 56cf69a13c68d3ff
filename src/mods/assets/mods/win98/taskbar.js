// The taskbar: the Start button, the active space's tabs as window buttons, and the tray with
// the clock. Its copy answers the layout's key commands for the whole desktop.
import { div } from "zoda";
import { panes, run, setShared, spaces } from "mirvo";
import { C, bold, clock, icon, openDialog, openGame, px, raised, sound, sunken, text } from "./kit.js";
import { showMenu } from "./menu.js";

// What a key command does: [kind, what] with kind "menu", "dialog", "game", "run" or "fonts".
export function commandAction(command) {
  switch (command) {
    case "start": return ["menu", "start"];
    case "taskman": return ["dialog", "taskman"];
    case "new_tab": return ["run", "tab.new"];
    case "new_space": return ["run", "space.new"];
    case "rename_tab": return ["run", "tab.rename"];
    case "rename_space": return ["run", "space.rename"];
    case "run": case "shutdown": case "about": case "display": case "welcome": case "boot":
    case "mycomputer": case "network": case "bin": case "datetime": case "logoff":
      return ["dialog", command];
    case "mines": case "sol": return ["game", command];
    case "small_fonts": return ["fonts", "small"];
    case "large_fonts": return ["fonts", "large"];
    default: return null;
  }
}

// What a tab's window button says: its name when someone named it, else its program's.
export function tabLabel(tab, panesOfAll) {
  const own = panesOfAll.filter((p) => p.tab === tab.id);
  const lead = own.find((p) => p.program && p.program.agent) || own[0];
  if (tab.named) return tab.name;
  return lead && lead.program ? lead.program.name : "MS-DOS Prompt";
}

// Where the Start menu opens from a key: the window keeps a popup inside itself, so a point far
// below its left end lands the menu in the bottom-left corner, over the Start button.
const START_AT = Object.freeze({ x: 0, y: 100000 });

// The layout's blocks grow with the look: the taskbar and the desktop's column at twice the size.
export const BLOCKS = Object.freeze({
  small: { taskbar: 40, desktop: 120 },
  large: { taskbar: 64, desktop: 200 },
});

export function setFonts(choice) {
  setShared("win98.fonts", choice);
  for (const [id, size] of Object.entries(BLOCKS[choice])) run("layout.resize", { id, px: size });
}

export default class Taskbar {
  constructor(own) {
    this.own = own;
    this.now = new Date();
  }

  init(cx) {
    // The desktop greets once, as it comes up.
    sound("startup");
    cx.timer.every(1000, (tcx) => {
      const now = new Date();
      if (now.getMinutes() !== this.now.getMinutes()) { this.now = now; tcx.notify(); }
    });
  }

  command(command) {
    const action = commandAction(command);
    if (!action) return;
    const [kind, what] = action;
    if (kind === "menu") this.openStart(START_AT);
    else if (kind === "dialog") openDialog(what);
    else if (kind === "game") openGame(what);
    else if (kind === "run") run(what);
    else if (kind === "fonts") setFonts(what);
  }

  openStart(at) {
    sound("start");
    showMenu("start", {}, at);
  }

  render(cx) {
    const space = spaces().find((s) => s.active);
    const all = panes();
    const bar = div().id("taskbar").size_full().flex().flex_col().bg(C.face)
      .child(div().h(px(1)).bg(C.bright)).child(div().h(px(1)).bg(C.light));
    const row = div().flex().flex_row().items_center().gap(px(3)).px(px(2)).flex_1();

    const start = raised(div().flex().flex_row().items_center().gap(px(3)).px(px(4)).h(px(22)).bg(C.face)
      .child(icon("start-sm", 16)).child(bold("Start")))
      .id("start").cursor_pointer()
      .on_mouse_down("left", (e, ecx) => {
        if (ecx) ecx.stop_propagation();
        this.openStart(e && e.position ? { x: e.position.x, y: 100000 } : START_AT);
      });
    row.child(start);
    row.child(div().w(px(2)).h(px(22)).flex().flex_row().child(div().w(px(1)).bg(C.shadow)).child(div().w(px(1)).bg(C.light)));

    for (const tab of space ? space.tabs : []) {
      const label = tabLabel(tab, all);
      const face = div().flex().flex_row().items_center().gap(px(3)).px(px(3)).h(px(22)).w(px(150))
        .bg(tab.active ? C.bright : C.face)
        .child(icon(tab.status === "blocked" ? "warning-sm" : tab.status === "working" ? "hourglass-xs" : "dos-sm", 16))
        .child((tab.active ? bold(label) : text(label)).truncate().flex_1());
      if (tab.status === "done") face.child(icon("check-badge-xs", 12));
      const item = (tab.active ? sunken(face) : raised(face)).id("task-" + tab.id).cursor_pointer()
        .on_mouse_down("left", (_e, ecx) => { if (ecx) ecx.stop_propagation(); })
        .on_click(() => run("tab.select", { id: tab.id }))
        .on_mouse_down("right", (_e, ecx) => {
          if (ecx) ecx.stop_propagation();
          showMenu("tab", { target: { tab: tab.id, space: space.id } });
        });
      row.child(item);
    }
    row.child(div().flex_1());

    const tray = sunken(div().flex().flex_row().items_center().gap(px(4)).px(px(4)).h(px(20)).bg(C.face)
      .child(div().id("speaker").cursor_pointer().on_click(() => sound("ding")).child(icon("speaker-sm", 16)))
      .child(div().id("clock").cursor_pointer()
        .on_mouse_down("left", (e, ecx) => { if (ecx) ecx.stop_propagation(); if (e && e.click_count >= 2) openDialog("datetime"); })
        .child(text(clock(this.now)))));
    row.child(tray);
    return bar.child(row);
  }
}
