// The "Go to…" popup: every tab of every space with its status and agents, spaces that need the
// person first, quiet spaces folded under one "earlier" row, then rows that make a tab or a space.
// Rows have fixed heights, so the list scrolls by arithmetic and draws only the rows in view.
import { View, div } from "zoda";
import { Input, InputState } from "dedo-rive";
import { agents, closeOverlay, mrc, panes, props, run, setShared, shared, spaces, terminals, theme } from "mirvo";

export const HEIGHTS = { heading: 29, earlier: 35, "new-tab": 36, tab: 32, "new-space": 32, "new-space-on": 32 };
export const LIST_MAX = 320;
const PALETTE = ["ansi6", "ansi3", "ansi4", "ansi5", "ansi2", "ansi1"];
const FIXED = { ansi6: "#22a99a", ansi3: "#e3814f", ansi4: "#5b8def", ansi5: "#8b7cf6", ansi2: "#3fae6a",
                ansi1: "#d9649a" };
const REFOCUS_MS = 600;
const MAX_PARENT_STEPS = 32;

// Colours for spaces that have none, as the sidebar gives them: the least used (first on a tie);
// "~" gets none; gone spaces lose theirs. The new object, or null when nothing changed.
export function assignColors(list, stored) {
  const colors = Object.assign({}, stored && typeof stored === "object" ? stored : {});
  let changed = false;
  const ids = new Set(list.map((s) => s.id));
  for (const id of Object.keys(colors))
    if (!ids.has(id)) { delete colors[id]; changed = true; }
  for (const space of list) {
    if (space.name === "~" || colors[space.id] !== undefined) continue;
    const used = PALETTE.map((name) => Object.values(colors).filter((v) => v === name).length);
    colors[space.id] = PALETTE[used.indexOf(Math.min(...used))];
    changed = true;
  }
  return changed ? colors : null;
}

export function drawnColor(space, colors, c) {
  if (space.name === "~") return c.dim;
  const name = colors ? colors[space.id] : undefined;
  if (typeof name === "string" && name.startsWith("#")) return name;
  return FIXED[name] || c[name] || c.dim;
}

// Live terminals below the terminals of each tab, however deep: tab id -> count. Agents in panes
// name the tabs of their terminals; `readPanes` (the panes) is asked only for a parent that is
// not such an agent.
export function descendantCounts(allTerminals, allAgents, readPanes) {
  const byAddress = new Map();
  let parents = false;
  for (const t of allTerminals) {
    if (!t || typeof t.address !== "string") continue;
    byAddress.set(t.address, t);
    if (typeof t.parent === "string") parents = true;
  }
  const counts = new Map();
  if (!parents) return counts;
  const tabOf = new Map();
  for (const agent of allAgents || [])
    if (agent && typeof agent.address === "string" && agent.pane) tabOf.set(agent.address, agent.tab);
  let panesRead = false;
  const tabOfAddress = (address) => {
    if (!tabOf.has(address) && !panesRead) {
      panesRead = true;
      for (const pane of readPanes()) if (pane.terminal && !tabOf.has(pane.terminal)) tabOf.set(pane.terminal, pane.tab);
    }
    return tabOf.get(address);
  };
  for (const t of allTerminals) {
    if (!t || t.state !== "live" || typeof t.parent !== "string") continue;
    let at = t;
    for (let step = 0; step < MAX_PARENT_STEPS && at && typeof at.parent === "string"; ++step) {
      const tab = tabOfAddress(at.parent);
      if (tab !== undefined) { counts.set(tab, (counts.get(tab) || 0) + 1); break; }
      at = byAddress.get(at.parent);
    }
  }
  return counts;
}

/** @typedef {{kind: string, key: string, height: number, top: number, space?: any, tab?: any,
 *             programs?: string[], descendants?: number, count?: number, open?: boolean, machine?: string}} Row */

/** @returns {Row} */
function makeRow(kind, key, extra) {
  return Object.assign({ kind, key, height: HEIGHTS[kind], top: 0 }, extra || {});
}

// The agents' program names of each tab: tab id -> names, each once.
export function programsByTab(allAgents) {
  const names = new Map();
  for (const agent of allAgents || []) {
    const name = agent.program && agent.program.name ? agent.program.name : agent.app;
    if (!name) continue;
    const list = names.get(agent.tab);
    if (!list) names.set(agent.tab, [name]);
    else if (!list.includes(name)) list.push(name);
  }
  return names;
}

// The rows, in order, for a filter (lower-cased here) and whether "earlier" is unfolded.
// world: { spaces, agents, terminals, panes (a reader), machines }. Tab rows carry what they show.
export function buildRows(world, filterText, unfolded) {
  const filter = String(filterText || "").trim().toLowerCase();
  const programs = programsByTab(world.agents);
  const descendants = descendantCounts(world.terminals || [], world.agents, () => world.panes() || []);
  const matches = (text) => String(text || "").toLowerCase().includes(filter);
  const none = [];

  const loud = [];
  const blocked = [];
  const quiet = [];
  for (const space of world.spaces || []) {
    const all = space.tabs;
    if (!all || all.length === 0) continue;
    const spaceMatches = !filter || matches(space.name);
    /** @type {Row[]} */
    const tabs = [];
    for (const tab of all) {
      const names = programs.get(tab.id) || none;
      if (!spaceMatches && !matches(tab.name) && !names.some(matches)) continue;
      tabs.push({ kind: "tab", key: "tab:" + tab.id, height: HEIGHTS.tab, top: 0, space, tab, programs: names,
                  descendants: descendants.get(tab.id) || 0 });
    }
    if (tabs.length === 0) continue;
    const group = { space, tabs };
    if (!space.status) quiet.push(group);
    else if (space.status === "blocked") blocked.push(group);
    else loud.push(group);
  }

  /** @type {Row[]} */
  const rows = [];
  const push = (group) => {
    rows.push(makeRow("heading", "space:" + group.space.id, { space: group.space }));
    for (const row of group.tabs) rows.push(row);
  };
  blocked.forEach(push);
  loud.forEach(push);
  if (quiet.length > 0) {
    const open = unfolded || filter !== "";
    rows.push(makeRow("earlier", "earlier", { count: quiet.length, open }));
    if (open) quiet.forEach(push);
  }
  rows.push(makeRow("new-tab", "new-tab"));
  rows.push(makeRow("new-space", "new-space"));
  for (const machine of world.machines || []) rows.push(makeRow("new-space-on", "new-space-on:" + machine, { machine }));
  let top = 0;
  for (const row of rows) {
    row.top = top;
    top += row.height;
  }
  return rows;
}

export function earlierText(count) {
  return "earlier: " + count + " quiet space" + (count > 1 ? "s" : "");
}

export const selectable = (row) => row.kind !== "heading" && row.kind !== "earlier";

// The key of the row `delta` selectable rows away from `key`, wrapping; the first selectable row
// when `key` is not among them.
export function moveSelection(rows, key, delta) {
  const keys = rows.filter(selectable).map((r) => r.key);
  if (keys.length === 0) return null;
  const at = keys.indexOf(key);
  if (at < 0) return keys[0];
  return keys[(((at + delta) % keys.length) + keys.length) % keys.length];
}

// The scroll offset that keeps `row` in a list of `view` pixels, moving as little as needed; the
// heading right above a row scrolled back to comes along, and the row at the top is never cut.
export function scrollFor(row, offset, view, total, rows = []) {
  let next = offset;
  if (row) {
    if (row.top < next) {
      next = row.top;
      const above = rows.find((r) => r.top + r.height === row.top);
      if (above && above.kind === "heading" && row.top + row.height - above.top <= view) next = above.top;
    } else if (row.top + row.height > next + view) {
      next = row.top + row.height - view;
      const cut = rows.find((r) => r.top < next && r.top + r.height > next);
      if (cut && cut.top + cut.height <= row.top) next = cut.top + cut.height;
    }
  }
  return Math.max(0, Math.min(next, Math.max(0, total - view)));
}

// What Enter on a row does: the command and its arguments, or null.
export function commandFor(row) {
  if (!row) return null;
  if (row.kind === "tab") return { name: "tab.select", args: { id: row.tab.id } };
  if (row.kind === "new-tab") return { name: "tab.new", args: {} };
  if (row.kind === "new-space") return { name: "space.new", args: { machine: "" } };
  if (row.kind === "new-space-on") return { name: "space.new", args: { machine: row.machine } };
  return null;
}

// Names of connected, non-temporary machines in `mrc machine ls --json`'s answer.
export function connectedMachines(text) {
  let parsed;
  try { parsed = JSON.parse(text); } catch { return []; }
  const list = Array.isArray(parsed) ? parsed : parsed && Array.isArray(parsed.machines) ? parsed.machines : [];
  return list.filter((m) => m && typeof m.name === "string" && m.name && m.state === "connected" &&
                            m.temporary !== true && m.temp !== true).map((m) => m.name);
}

function currentTabKey(list) {
  const space = list.find((s) => s.active);
  const tab = space && space.tabs ? space.tabs.find((t) => t.active) : null;
  return tab ? "tab:" + tab.id : null;
}

function statusMark(status, c) {
  if (status === "working") return { text: "◐", color: c.working };
  if (status === "blocked") return { text: "●", color: c.blocked };
  if (status === "done") return { text: "●", color: c.done };
  if (status === "idle") return { text: "○", color: c.idle || c.dim };
  return { text: "·", color: c.dim };
}

export default class Picker extends View {
  init(_props, cx) {
    this.cx = cx;
    this.filter = "";
    this.unfolded = false;
    this.selected = null;     // row key
    this.offset = 0;          // pixels scrolled
    this.machines = [];
    this.started = false;
    try {
      this.field = InputState.new({ placeholder: "Go to a tab, space or agent…" });
      this.field.on("change", (_e, ecx) => { this.setFilter(this.field.value()); if (ecx) ecx.notify(); });
      this.field.on("submit", (_e, ecx) => { this.go(); if (ecx) ecx.notify(); });
    } catch {
      this.field = null;  // a shell without text fields: typing goes to the list's own filter
    }
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
    this.readMachines();
  }

  takeKeyboard() {
    try { if (this.field) this.field.focus(); } catch { /* not shown yet */ }
  }

  async readMachines() {
    try {
      const out = await mrc(["machine", "ls", "--json"]);
      this.machines = out.code === 0 ? connectedMachines(out.stdout) : [];
    } catch {
      this.machines = [];
    }
    this.cx.notify();
  }

  close() {
    const p = props();
    if (p && typeof p.overlay === "string") closeOverlay(p.overlay);
  }

  setFilter(text) {
    this.filter = String(text || "");
    this.offset = 0;
  }

  world() {
    return { spaces: spaces(), agents: agents(), terminals: terminals(), panes, machines: this.machines };
  }

  rows() { return buildRows(this.world(), this.filter, this.unfolded); }

  // The selection after the rows changed: kept when still there, else the first selectable row.
  settle(rows) {
    if (!rows.some((r) => r.key === this.selected && selectable(r))) this.selected = moveSelection(rows, null, 0);
  }

  move(delta) {
    const rows = this.rows();
    this.settle(rows);
    this.selected = moveSelection(rows, this.selected, delta);
    this.follow(rows);
  }

  follow(rows) {
    const row = rows.find((r) => r.key === this.selected);
    const total = rows.length ? rows[rows.length - 1].top + rows[rows.length - 1].height : 0;
    this.offset = scrollFor(row, this.offset, Math.min(LIST_MAX, total), total, rows);
  }

  go(key) {
    const rows = this.rows();
    const row = rows.find((r) => r.key === (key || this.selected));
    const command = commandFor(row);
    if (!command) return;
    run(command.name, command.args);
    this.close();
  }

  closeSelected() {
    const row = this.rows().find((r) => r.key === this.selected);
    if (row && row.kind === "tab") run("tab.close", { id: row.tab.id });
  }

  onKey(e) {
    const key = e && typeof e.key === "string" ? e.key : "";
    const m = (e && e.modifiers) || {};
    if (key === "escape") { this.close(); return true; }
    if (key === "up") { this.move(-1); return true; }
    if (key === "down") { this.move(1); return true; }
    if (key === "enter") { this.go(); return true; }
    if (key === "d" && m.control && !m.alt && !m.platform) { this.closeSelected(); return true; }
    if (this.field) return false;
    if (key === "backspace") { this.setFilter(this.filter.slice(0, -1)); return true; }
    if (e && typeof e.key_char === "string" && e.key_char.length > 0 && !m.control && !m.platform) {
      this.setFilter(this.filter + e.key_char);
      return true;
    }
    return false;
  }

  onWheel(e) {
    const dy = e && e.delta ? e.delta.y : 0;
    if (dy <= -1) this.move(1);
    else if (dy >= 1) this.move(-1);
  }

  render(cx) {
    const c = theme();
    const world = this.world();
    const known = shared("space.colors");
    const colors = assignColors(world.spaces, known);
    if (colors) setShared("space.colors", colors);
    const stored = colors || known || {};
    const rows = buildRows(world, this.filter, this.unfolded);
    if (!this.started) {
      // Starts on the current tab; a quiet space holding it unfolds so that it shows.
      this.started = true;
      const current = currentTabKey(world.spaces);
      if (current && !rows.some((r) => r.key === current) && !this.filter) this.unfolded = true;
      const again = buildRows(world, this.filter, this.unfolded);
      this.selected = again.some((r) => r.key === current) ? current : moveSelection(again, null, 0);
      rows.splice(0, rows.length, ...again);
      this.follow(rows);
    }
    this.settle(rows);
    const total = rows.length ? rows[rows.length - 1].top + rows[rows.length - 1].height : 0;
    const view = Math.min(LIST_MAX, total);
    this.offset = Math.max(0, Math.min(this.offset, total - view));

    const root = div().id("picker").size_full().flex().flex_col().bg(c.popover || c.surface).text_color(c.foreground)
      .on_key_down((e, ecx) => { if (this.onKey(e) && ecx) ecx.notify(); });
    const head = div().flex().flex_row().items_center().gap_2().px_3().h(40).text_sm().border_b_1().border_color(c.border);
    if (this.field) head.child(div().flex_1().child(Input.new(this.field)));
    else head.child(div().flex_1().text_color(this.filter ? c.foreground : c.muted)
      .child(this.filter || "Go to a tab, space or agent…"));
    head.child(div().text_xs().text_color(c.muted).child("Esc"));
    root.child(head);

    // Only the rows in view are drawn; the first is pulled up by the part scrolled past.
    const list = div().id("picker-list").h(view).overflow_hidden().flex().flex_col()
      .on_scroll_wheel((e, ecx) => { this.onWheel(e); if (ecx) ecx.notify(); });
    const shown = rows.filter((r) => r.top + r.height > this.offset && r.top < this.offset + view);
    const inner = div().flex().flex_col();
    if (shown.length > 0) inner.mt(shown[0].top - this.offset);
    for (const row of shown) inner.child(this.row(c, row, stored));
    list.child(inner);
    root.child(list);
    return root;
  }

  row(c, row, colors) {
    const chosen = row.key === this.selected;
    const item = div().id("row-" + row.key).h(row.height).flex_shrink_0().flex().flex_row().items_center().gap_2()
      .px_3().text_sm();
    if (selectable(row)) {
      item.cursor_pointer().hover((s) => s.bg(c.hover))
        .on_click((_e, ecx) => { this.selected = row.key; this.go(row.key); if (ecx) ecx.notify(); });
      if (chosen) item.bg(c.selected || c.raised);
    }
    switch (row.kind) {
      case "heading":
        return item.text_xs().text_color(c.muted)
          .child(div().w(16).h(16).rounded(4).flex().items_center().justify_center().text_color(c.background)
            .bg(drawnColor(row.space, colors, c)).child(String(row.space.name || "?").slice(0, 1).toUpperCase()))
          .child(div().truncate().child(row.space.name));
      case "earlier":
        return item.text_xs().text_color(c.muted).cursor_pointer().hover((s) => s.bg(c.hover))
          .on_click((_e, ecx) => { this.unfolded = !this.unfolded; if (ecx) ecx.notify(); })
          .child(div().child(earlierText(row.count))).child(div().child(row.open ? "▴" : "▾"));
      case "tab": {
        const mark = statusMark(row.tab.status, c);
        item.pl(30).child(div().w(12).text_color(mark.color).child(mark.text))
          .child(div().truncate().child(row.tab.name));
        if (row.tab.status === "blocked") item.child(div().text_xs().text_color(c.blocked).child("needs you"));
        else if (row.tab.status === "done") item.child(div().text_xs().text_color(c.done).child("finished"));
        if (row.programs.length > 0)
          item.child(div().truncate().text_xs().text_color(c.muted).child(row.programs.join(" · ")));
        if (row.descendants > 0) item.child(div().text_xs().text_color(c.muted).child("  +" + row.descendants));
        return item;
      }
      case "new-tab":
        return item.text_color(c.muted).child("new tab");
      case "new-space":
        return item.text_color(c.muted).child("new space");
      default:
        return item.text_color(c.muted).child("new space on " + row.machine);
    }
  }
}
