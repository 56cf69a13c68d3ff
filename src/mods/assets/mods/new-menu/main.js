// The "+" menu: a terminal, the agents the active space's machine has (the list known last shows
// at once while the machine is asked again), a new space and the worktree dialogs. The digits 1
// to 9 start the installed agent of that number.
import { View, div, svg } from "zoda";
import { closeOverlay, focused, keys, knownAgents, openOverlay, panes, props, run, setShared, shared, spaces, theme,
  window } from "mirvo";

const REFOCUS_MS = 600;
const STORE = "new-menu.agents";
const MAX_NOT_INSTALLED = 2;

// As in the context menu: "ctrl-shift-t" as "Ctrl+Shift+T" (⌃⇧T on macOS).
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

// The installed agents and at most two that are not, from a known-agents list.
export function listed(agents) {
  const list = Array.isArray(agents) ? agents.filter((a) => a && typeof a === "object") : [];
  return {
    installed: list.filter((a) => a.installed),
    missing: list.filter((a) => !a.installed).slice(0, MAX_NOT_INSTALLED),
  };
}

// The menu's height: room for the listed agents (at least one row), at most 491 px.
export function menuHeight(count) {
  return Math.min(491, 167 + 31 * Math.max(1, count));
}

// The digit of a keystroke that starts an agent: 1 to 9 without Control, Command or Alt.
export function agentDigit(event) {
  const m = event.modifiers || {};
  if (m.control || m.platform || m.alt) return null;
  return /^[1-9]$/.test(event.key) ? Number(event.key) : null;
}

export default class NewMenu extends View {
  init(_props, cx) {
    this.focus = cx.focus_handle();
    this.done = false;
    this.checking = false;
    this.failed = false;
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
    this.check(cx);
  }

  takeKeyboard() {
    try { this.focus.focus(); } catch (_) { /* no window yet: the next try takes it */ }
  }

  space() {
    return spaces().find((s) => s.active) || null;
  }

  machineKey() {
    const space = this.space();
    return space && space.machine ? space.machine : "";
  }

  // Asks the machine which agents it has and keeps the answer for the next time.
  async check(cx) {
    const machine = this.machineKey();
    this.checking = true;
    try {
      const answer = await knownAgents(machine ? { on: machine } : {});
      const stored = shared(STORE);
      const next = stored && typeof stored === "object" && !Array.isArray(stored) ? Object.assign({}, stored) : {};
      next[machine] = Array.isArray(answer) ? answer : [];
      setShared(STORE, next);
      this.failed = false;
    } catch (_) {
      this.failed = true;
    }
    this.checking = false;
    cx.notify();
  }

  agents() {
    const stored = shared(STORE);
    const list = stored && typeof stored === "object" ? stored[this.machineKey()] : null;
    return listed(list);
  }

  close() {
    this.done = true;
    const own = props() || {};
    if (own.overlay) closeOverlay(String(own.overlay));
  }

  runAndClose(name, args) {
    if (this.done) return;
    this.close();
    run(name, args);
  }

  start(agent) {
    const space = this.space();
    const args = { name: agent.name, argv: Array.isArray(agent.run) ? agent.run : [] };
    if (space) args.space = space.id;
    this.runAndClose("tab.new", args);
  }

  worktree(action) {
    const space = this.space();
    if (!space || this.done) return;
    const focus = focused();
    const pane = focus && focus.pane ? panes().find((p) => p.pane === focus.pane) : null;
    const folder = (pane && pane.cwd) || (focus && focus.cwd) || undefined;
    const overlay = { space: space.id, action };
    if (folder) overlay.folder = folder;
    this.close();
    const open = action === "open";
    openOverlay({ mod: "worktree", kind: "dialog", width: open ? 560 : 460, height: open ? 480 : 280, props: overlay });
  }

  onKey(event) {
    if (event.keystroke === "escape") return this.close();
    const digit = agentDigit(event);
    if (digit === null) return;
    const { installed } = this.agents();
    if (digit <= installed.length) this.start(installed[digit - 1]);
  }

  render(cx) {
    const c = theme();
    const win = window();
    const platform = win ? win.platform : "linux";
    const space = this.space();
    const { installed, missing } = this.agents();
    const tabNew = keys().find((b) => (b.section === "global" || b.section === "") && b.action === "tab.new");

    const row = (id, label, options) => {
      const o = options || {};
      const item = div().id(id).flex().flex_row().items_center().gap_2().px_2().h(31).rounded(4).text_sm()
        .text_color(o.dim ? c.dim : c.foreground);
      if (o.icon) item.child(svg(o.icon).size(14).text_color(c.muted).flex_shrink_0());
      item.child(div().flex_1().truncate().child(label));
      if (o.hint) item.child(div().text_xs().text_color(c.muted).child(o.hint));
      if (o.disabled) item.disabled(true);
      else if (o.action) item.cursor_pointer().hover((s) => s.bg(c.hover)).on_click(o.action);
      return item;
    };

    const menu = div().id("new-menu").track_focus(this.focus).w_full().h(menuHeight(installed.length + missing.length))
      .flex().flex_col().p_1().text_color(c.foreground).on_key_down((event) => this.onKey(event))
      .child(row("terminal", "Terminal", {
        hint: tabNew ? keyText(tabNew.keys, platform) : null,
        action: () => this.runAndClose("tab.new", space ? { space: space.id } : {}),
      }))
      .child(div().px_2().pt_2().pb_1().text_xs().text_color(c.muted).child("Start an agent"));
    installed.forEach((agent, index) => {
      menu.child(row("agent-" + (index + 1), String(agent.name || agent.key || "agent"), {
        icon: agent.icon || null,
        hint: index < 9 ? String(index + 1) : null,
        action: () => this.start(agent),
      }));
    });
    missing.forEach((agent, index) => {
      menu.child(row("missing-" + (index + 1), String(agent.name || agent.key || "agent"), {
        icon: agent.icon || null, hint: "not installed", dim: true,
      }));
    });
    if (this.failed) menu.child(div().px_2().py_1().text_xs().text_color(c.muted).child("Could not load agents"));
    else if (this.checking) menu.child(div().px_2().py_1().text_xs().text_color(c.muted).child("Checking installed agents…"));
    menu.child(div().h(1).my_1().mx_1().bg(c.border));
    menu.child(row("space-new", "New space", { action: () => this.runAndClose("space.new", {}) }));
    menu.child(row("worktree-new", "New worktree…", { disabled: !space, action: () => this.worktree("new") }));
    menu.child(row("worktree-open", "Open worktree…", { disabled: !space, action: () => this.worktree("open") }));
    return menu;
  }
}
