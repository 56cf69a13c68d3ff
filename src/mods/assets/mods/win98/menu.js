// Popup menus (props {menu, target}): the Start menu with its blue banner, its Programs,
// Documents and Settings lists, and the menus of a tab, a space and the desktop. An item runs a
// command (the desktop's own are "win98.<name>") or opens the list it leads to; Up and Down move,
// Right and Enter open, Esc closes.
import { div } from "zoda";
import { closeOverlay, openOverlay, run, spaces } from "mirvo";
import { C, FONT, MENU_ROW, MENU_WIDTH, bold, icon, keyboard, picture, px, raised, separator, sound, takeKeyboard, text } from "./kit.js";

const SEPARATOR = Object.freeze({ separator: true });

// The items of a menu: {label, icon, command, args, opens, disabled}.
export function menuItems(menu, target = {}) {
  switch (menu) {
    case "start":
      return [
        { label: "Programs", icon: "programs", opens: "programs" },
        { label: "Documents", icon: "documents", opens: "documents" },
        { label: "Settings", icon: "settings", opens: "settings" },
        { label: "Find", icon: "find", command: "mod.open", args: { name: "picker" } },
        { label: "Help", icon: "help", command: "app.help" },
        { label: "Run...", icon: "run", command: "win98.run" },
        SEPARATOR,
        { label: "Log Off...", icon: "logoff", command: "win98.logoff" },
        { label: "Shut Down...", icon: "shutdown", command: "win98.shutdown" },
      ];
    case "programs":
      return [
        { label: "MS-DOS Prompt", icon: "dos", command: "win98.new_tab" },
        { label: "Minesweeper", icon: "mines", command: "win98.mines" },
        { label: "Solitaire", icon: "sol", command: "win98.sol" },
        { label: "Network Neighborhood", icon: "network", command: "win98.network" },
        SEPARATOR,
        { label: "Welcome", icon: "info", command: "win98.welcome" },
        { label: "Start Up", icon: "computer", command: "win98.boot" },
      ];
    case "documents": {
      /** @type {any[]} */
      const items = spaces().map((s) => ({ label: s.name, icon: "folder", command: "space.select", args: { id: s.id } }));
      if (!items.length) items.push({ label: "(Empty)", disabled: true });
      items.push(SEPARATOR, { label: "New Folder", icon: "folder-open", command: "win98.new_space" });
      return items;
    }
    case "settings":
      return [
        { label: "Control Panel", icon: "control", command: "app.settings" },
        { label: "Display", icon: "display", command: "win98.display" },
        { label: "Date/Time", icon: "clock", command: "win98.datetime" },
        SEPARATOR,
        { label: "Small Fonts", icon: "settings", command: "win98.small_fonts" },
        { label: "Large Fonts", icon: "settings", command: "win98.large_fonts" },
      ];
    case "tab":
      return [
        { label: "Restore", icon: "computer", command: "tab.select", args: { id: target.tab } },
        { label: "Rename", icon: "rename", command: "tab.rename", args: { id: target.tab } },
        { label: "New Window", icon: "dos", command: "tab.new", args: target.space ? { space: target.space } : {} },
        SEPARATOR,
        { label: "Close", icon: "ctl-close", command: "tab.close", args: { id: target.tab } },
      ];
    case "space":
      return [
        { label: "Open", icon: "folder-open", command: "space.select", args: { id: target.space } },
        { label: "Rename", icon: "rename", command: "space.rename", args: { id: target.space } },
        SEPARATOR,
        { label: "Close", icon: "ctl-close", command: "space.close", args: { id: target.space } },
      ];
    case "desktop":
      return [
        { label: "New Folder", icon: "folder", command: "win98.new_space" },
        { label: "New Window", icon: "dos", command: "win98.new_tab" },
        SEPARATOR,
        { label: "Properties", icon: "display", command: "win98.display" },
      ];
    default:
      return [];
  }
}

export function menuHeight(items) {
  let rows = 0;
  for (const item of items) rows += item.separator ? 8 : MENU_ROW;
  return rows + 6;
}

/**
 * Opens a menu as a popup at `at` (a point, or the pointer).
 * @param {string} menu
 * @param {any} [extra]
 * @param {"pointer" | {x: number, y: number}} [at]
 */
export function showMenu(menu, extra = {}, at = "pointer") {
  const items = menuItems(menu, extra.target || {});
  const width = MENU_WIDTH + (menu === "start" ? 22 : 0);
  return openOverlay({ mod: "win98", kind: "popup", frame: "none", at, width: px(width), height: px(menuHeight(items)),
    props: Object.assign({ role: "menu", menu }, extra) });
}

export default class Menu {
  constructor(own) {
    this.own = own;
    this.selected = -1;
  }

  init(cx) {
    this.focus = takeKeyboard(cx);
    sound("menu");
  }

  items() {
    return menuItems(this.own.menu, this.own.target || {});
  }

  close() {
    if (this.own.overlay) closeOverlay(this.own.overlay);
  }

  choose(item) {
    if (!item || item.separator || item.disabled) return;
    if (item.opens) {
      this.close();
      showMenu(item.opens);
      return;
    }
    this.close();
    run(item.command, item.args || {});
  }

  // Up and Down skip separators and wrap.
  step(items, by) {
    const usable = items.map((item, i) => (item.separator || item.disabled ? -1 : i)).filter((i) => i >= 0);
    if (!usable.length) return;
    const at = usable.indexOf(this.selected);
    this.selected = usable[at < 0 ? (by > 0 ? 0 : usable.length - 1) : (at + by + usable.length) % usable.length];
  }

  key(e, cx, items) {
    const key = e && e.key;
    if (key === "down") this.step(items, 1);
    else if (key === "up") this.step(items, -1);
    else if (key === "enter" || key === "right") this.choose(items[this.selected]);
    else if (key === "escape" || key === "left") this.close();
    else return;
    if (cx) { cx.stop_propagation(); cx.notify(); }
  }

  render(cx) {
    const items = this.items();
    const list = div().flex().flex_col().flex_1().py(px(1));
    items.forEach((item, i) => {
      if (item.separator) {
        list.child(separator());
        return;
      }
      const on = i === this.selected;
      const row = div().id("item-" + i).flex().flex_row().items_center().gap(px(6)).h(px(MENU_ROW)).px(px(4))
        .bg(on ? C.navy : C.face).text_color(item.disabled ? C.shadow : on ? C.white : C.text)
        .on_hover((over, hcx) => { if (over) { this.selected = i; if (hcx) hcx.notify(); } })
        .on_click((_e, ecx) => { if (ecx) ecx.stop_propagation(); this.choose(item); });
      row.child(item.icon ? icon(item.icon + "-sm", 16) : div().size(px(16)));
      row.child(text(item.label).flex_1().truncate());
      if (item.opens) row.child(icon("arrow-right", 8));
      list.child(row);
    });
    let body = list;
    if (this.own.menu === "start") {
      // The banner's upright letters read from the top down, standing at its bottom.
      const banner = div().flex().flex_col().justify_end().items_center().w(px(22)).bg(C.navy).pb(px(4))
        .text_color(C.face).font_family(FONT);
      for (const letter of "Mirvo 98") banner.child(bold(letter, 14));
      body = div().flex().flex_row().flex_1().child(banner).child(list);
    }
    // A popup is as tall as what it holds: the menu says its size itself.
    const width = MENU_WIDTH + (this.own.menu === "start" ? 22 : 0);
    return keyboard(raised(body.bg(C.face)).w(px(width)).h(px(menuHeight(items))), this.focus, "Win98Menu",
      (e, kcx) => this.key(e, kcx, items));
  }
}
