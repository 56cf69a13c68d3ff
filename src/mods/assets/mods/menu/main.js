// Context menus (props {tab: "pane", "tab", "space" or "global", target}): each item a label,
// a command and its arguments, with an icon chosen by the command and the key bound to it.
// Up and Down move (wrapping), Enter runs, Esc closes.
import { View, div, svg } from "zoda";
import { closeOverlay, exec, keys, openOverlay, panes, props, run, spaces, terminals, theme, window } from "mirvo";

/** @typedef {{label: string, command: string, args?: Record<string, unknown>, overlay?: Record<string, unknown>}} MenuItem */

const REFOCUS_MS = 600;
const THEMES = [["graphite", "graphite"], ["ink", "ink"], ["moss", "moss"], ["atom one dark", "atom-one-dark"]];
const ICONS = "mods/workspace-chrome/";

// The icon file of an item's command (and, for a split, its direction).
export function iconFor(command, args) {
  if (command.endsWith(".close")) return "x";
  if (command.endsWith(".rename")) return "square-pen";
  if (command === "worktree") return "git-branch";
  if (command.endsWith(".new")) return "plus";
  if (command === "app.help") return "terminal";
  if (command === "app.theme") return "settings";
  if (command === "pane.split") return args && args.direction === "down" ? "panel-bottom" : "panel-right";
  if (command === "pane.zoom") return "square";
  return "terminal";
}

// A key binding written for people: "ctrl-shift-d" as "Ctrl+Shift+D" (⌃⇧D on macOS); a binding
// ending in "--" is the key "-"; `secondary` is Command on macOS and Control elsewhere, `super`
// and `win` are Command, and an upper-case letter adds Shift.
export function keyText(binding, platform) {
  const mac = platform === "macos";
  const first = String(binding).split(" ")[0];
  let key;
  let mods;
  if (first.endsWith("--")) {
    key = "-";
    mods = first.slice(0, -2).split("-").filter((p) => p);
  } else {
    const parts = first.split("-");
    key = parts.pop();
    mods = parts.filter((p) => p);
  }
  mods = mods.map((m) => {
    if (m === "secondary") return mac ? "cmd" : "ctrl";
    if (m === "super" || m === "win" || m === "platform" || m === "cmd") return "cmd";
    if (m === "control") return "ctrl";
    if (m === "option") return "alt";
    return m;
  });
  if (key.length === 1 && key !== key.toLowerCase()) {
    if (!mods.includes("shift")) mods.push("shift");
    key = key.toLowerCase();
  }
  const names = mac ? { cmd: "⌘", ctrl: "⌃", shift: "⇧", alt: "⌥", fn: "fn" }
                    : { cmd: "Super", ctrl: "Ctrl", shift: "Shift", alt: "Alt", fn: "Fn" };
  const shown = key.length === 1 ? key.toUpperCase() : key ? key[0].toUpperCase() + key.slice(1) : key;
  const parts = mods.map((m) => names[m] || m);
  return mac ? parts.join("") + shown : parts.concat([shown]).join("+");
}

// The key bound in the global section to the command with its first argument's value, or to
// the command alone; null when neither is bound.
export function hintFor(bindings, command, args, platform) {
  const global = bindings.filter((b) => b.section === "global" || b.section === "");
  const values = args && typeof args === "object" ? Object.values(args) : [];
  const names = values.length && (typeof values[0] === "string" || typeof values[0] === "number")
    ? [command + ":" + values[0], command] : [command];
  for (const name of names) {
    const bound = global.find((b) => b.action === name);
    if (bound) return keyText(bound.keys, platform);
  }
  return null;
}

function labelOf(record, name) {
  const labels = record && record.labels;
  return labels && typeof labels === "object" ? labels[name] : undefined;
}

// The items of one kind of menu: {label, command, args} or {label, overlay} for the worktree
// dialog. `git` is what is known of the space's place: {repo, linked} or null.
export function menuItems(kind, target, world, git) {
  const t = target && typeof target === "object" ? target : {};
  if (kind === "pane") {
    /** @type {MenuItem[]} */
    const items = [
      { label: "Split right", command: "pane.split", args: { direction: "right", pane: t.pane } },
      { label: "Split down", command: "pane.split", args: { direction: "down", pane: t.pane } },
      { label: "Zoom", command: "pane.zoom", args: { pane: t.pane } },
    ];
    if (t.terminal) {
      const list = world.terminals || [];
      const record = list.find((r) => r && r.address === t.terminal);
      if (labelOf(record, "mirvo.right-click") === "program")
        items.push({ label: "Use Mirvo right-click menu", command: "terminal.right_click", args: { to: "menu", terminal: t.terminal } });
      else
        items.push({ label: "Send right-clicks to pane", command: "terminal.right_click", args: { to: "program", terminal: t.terminal } });
      const parent = record && typeof record.parent === "string" && record.parent ? record.parent : null;
      if (parent) {
        const up = list.find((r) => r && r.address === parent);
        const name = up && typeof up.name === "string" && up.name ? up.name : parent;
        items.push({ label: "Send back to " + name, command: "terminal.park", args: { terminal: t.terminal } });
      }
    }
    items.push({ label: "Close pane", command: "pane.close", args: { pane: t.pane } });
    return items;
  }
  if (kind === "tab") {
    return [
      { label: "Rename", command: "tab.rename", args: { id: t.tab } },
      { label: "New tab", command: "tab.new", args: { space: t.space } },
      { label: "Close", command: "tab.close", args: { id: t.tab } },
    ];
  }
  if (kind === "space") {
    /** @type {MenuItem[]} */
    const items = [{ label: "Rename", command: "space.rename", args: { id: t.space } }];
    if (git && git.repo) {
      items.push({ label: "New worktree", command: "worktree", overlay: { space: t.space, action: "new" } });
      items.push({ label: "Open worktree", command: "worktree", overlay: { space: t.space, action: "open" } });
      if (git.linked) items.push({ label: "Remove worktree", command: "worktree", overlay: { space: t.space, action: "remove" } });
    }
    items.push({ label: "Close", command: "space.close", args: { id: t.space } });
    return items;
  }
  /** @type {MenuItem[]} */
  const items = [
    { label: "New space", command: "space.new", args: {} },
    { label: "Keybinds", command: "app.help", args: {} },
  ];
  for (const [shown, name] of THEMES) items.push({ label: "Theme: " + shown, command: "app.theme", args: { name } });
  return items;
}

// Whether a separator goes before the item at `index`.
export function separatorBefore(items, index) {
  if (index === 0) return false;
  const item = items[index];
  if (item.command.endsWith(".close")) return true;
  if (item.command === "app.help") return true;
  return item.command === "app.theme" && items[index - 1].command !== "app.theme";
}

// The space's place: the first pane's working folder among its tabs, else its folder.
function placeOf(space, paneList) {
  for (const tab of space.tabs || []) {
    const pane = paneList.find((p) => p.tab === tab.id && p.cwd);
    if (pane) return pane.cwd;
  }
  return space.folder || "";
}

export default class Menu extends View {
  init(_props, cx) {
    this.focus = cx.focus_handle();
    this.selected = -1;
    this.git = null;
    this.done = false;
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
    const own = props() || {};
    if (own.tab === "space") this.askGit(own.target, cx);
  }

  takeKeyboard() {
    try { this.focus.focus(); } catch (_) { /* no window yet: the next try takes it */ }
  }

  // Whether the space's place is in a repository and a linked worktree there.
  async askGit(target, cx) {
    const id = target && target.space;
    const space = spaces().find((s) => s.id === id);
    if (!space) return;
    const options = {};
    const place = placeOf(space, panes());
    if (place) options.cwd = place;
    if (space.machine) options.on = space.machine;
    try {
      const top = await exec("git", ["rev-parse", "--show-toplevel"], options);
      if (top.code !== 0) return;
      const common = await exec("git", ["rev-parse", "--path-format=absolute", "--git-common-dir"], options);
      if (common.code !== 0) return;
      const topFolder = top.stdout.trim();
      const commonFolder = common.stdout.trim();
      this.git = { repo: topFolder, linked: commonFolder !== topFolder + "/.git" };
      cx.notify();
    } catch (_) {
      // Git is missing or the machine is away: the menu stays without the worktree items.
    }
  }

  items() {
    const own = props() || {};
    return menuItems(own.tab, own.target, { terminals: terminals() }, this.git);
  }

  choose(item) {
    if (this.done) return;
    this.done = true;
    const own = props() || {};
    if (own.overlay) closeOverlay(String(own.overlay));
    if (item.overlay) {
      const open = item.overlay.action === "open";
      openOverlay({ mod: "worktree", kind: "dialog", width: open ? 560 : 440, height: open ? 480 : 260, props: item.overlay });
    } else {
      // Arguments the target did not give are left out rather than sent empty.
      /** @type {Record<string, unknown>} */
      const args = {};
      for (const [name, value] of Object.entries(item.args || {})) if (value !== undefined && value !== null) args[name] = value;
      run(item.command, args);
    }
  }

  onKey(event, cx) {
    const items = this.items();
    if (event.keystroke === "down" || event.keystroke === "up") {
      if (!items.length) return;
      const step = event.keystroke === "down" ? 1 : -1;
      this.selected = this.selected < 0 ? (step > 0 ? 0 : items.length - 1) : (this.selected + step + items.length) % items.length;
      cx.notify();
    } else if (event.keystroke === "enter") {
      if (this.selected >= 0 && this.selected < items.length) this.choose(items[this.selected]);
    } else if (event.keystroke === "escape") {
      this.done = true;
      const own = props() || {};
      if (own.overlay) closeOverlay(String(own.overlay));
    }
  }

  render(cx) {
    const c = theme();
    const win = window();
    const platform = win ? win.platform : "linux";
    const bindings = keys();
    const items = this.items();
    const list = div().id("menu").track_focus(this.focus).w_full().flex().flex_col().p_1().text_sm()
      .text_color(c.foreground).on_key_down((event, kcx) => this.onKey(event, kcx));
    items.forEach((item, index) => {
      if (separatorBefore(items, index)) list.child(div().id("separator-" + index).h(1).my_1().mx_1().bg(c.border));
      const hint = item.overlay ? null : hintFor(bindings, item.command, item.args, platform);
      const row = div().id("item-" + index).flex().flex_row().items_center().gap_2().px_2().py_1().rounded(4)
        .cursor_pointer().hover((s) => s.bg(c.hover))
        .on_hover((over, hcx) => { if (over && this.selected !== index) { this.selected = index; if (hcx) hcx.notify(); } })
        .on_click(() => this.choose(item))
        .child(svg(ICONS + iconFor(item.command, item.args) + ".svg").size(14).text_color(c.muted).flex_shrink_0())
        .child(div().flex_1().truncate().child(item.label));
      if (hint) row.child(div().text_xs().text_color(c.muted).child(hint));
      if (index === this.selected) row.bg(c.selected || c.hover);
      list.child(row);
    });
    return list;
  }
}
