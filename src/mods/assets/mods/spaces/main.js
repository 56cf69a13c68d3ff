// The spaces sidebar: every space with its colour, its unusual Git state and its status mark;
// linked worktrees listed right under their repository's first space (and moved there for real
// in one batch); spaces grouped under their machines once a remote machine is known.
import { View, div } from "zoda";
import { exec, layout, machines, mrc, openOverlay, panes, run, setShared, shared, spaces, theme, watchFolder,
         window } from "mirvo";

export const PALETTE = ["ansi6", "ansi3", "ansi4", "ansi5", "ansi2", "ansi1"];
const FIXED = { ansi6: "#22a99a", ansi3: "#e3814f", ansi4: "#5b8def", ansi5: "#8b7cf6", ansi2: "#3fae6a",
                ansi1: "#d9649a" };
const RAIL_BELOW = 160;
// Row heights of the list, and the space below each (gap_1).
const HEADER = 22;
const NOTE = 20;
const ROW = 26;
const GAP = 4;
const MOVE_RETRY_MS = 1000;
const NEW_SPACE_WAIT_MS = 1500;
const ACTIVE_LOOK_MS = 60000;
const DUE_TICK_MS = 250;
const GIT = ["--no-optional-locks", "-c", "core.fsmonitor=false"];

// Colours for spaces that have none: the palette entry used least (the first on a tie); "~" has
// none; entries of spaces that are gone are dropped. The new object, or null when nothing changed.
export function assignColors(list, stored) {
  const colors = Object.assign({}, stored && typeof stored === "object" ? stored : {});
  let changed = false;
  const ids = new Set(list.map((s) => s.id));
  for (const id of Object.keys(colors))
    if (!ids.has(id)) { delete colors[id]; changed = true; }
  for (const space of list) {
    if (space.name === "~" || colors[space.id] !== undefined) continue;
    const used = PALETTE.map((name) => Object.values(colors).filter((v) => v === name).length);
    const least = Math.min(...used);
    colors[space.id] = PALETTE[used.indexOf(least)];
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

// The window's height: no list shows more before it was laid out.
function viewportHeight() {
  try {
    const size = globalThis.window.viewport_size();
    if (size && size.height > 0) return size.height;
  } catch {
    // a shell without the window's natives
  }
  return 1200;
}

// The shown order: a linked worktree right under the first space of its main checkout.
export function shownOrder(list, gitOf) {
  const out = [];
  const placed = new Set();
  const firstOfRepo = new Map();
  for (const space of list) {
    const git = gitOf(space);
    if (git && !git.worktree && git.repo && !firstOfRepo.has(git.repo)) firstOfRepo.set(git.repo, space.id);
  }
  const under = new Map();
  for (const space of list) {
    const git = gitOf(space);
    if (git && git.worktree && firstOfRepo.has(git.repo)) {
      const head = firstOfRepo.get(git.repo);
      if (!under.has(head)) under.set(head, []);
      under.get(head).push(space);
      placed.add(space.id);
    }
  }
  for (const space of list) {
    if (placed.has(space.id)) continue;
    out.push({ space, mark: "" });
    const kids = under.get(space.id) || [];
    kids.forEach((kid, i) => out.push({ space: kid, mark: i === kids.length - 1 ? "└─ " : "├─ " }));
  }
  return out;
}

// The moves (space.move, index from 1) that make the real order the shown one, in one batch.
export function movesFor(list, shown) {
  const now = list.map((s) => s.id);
  const moves = [];
  shown.forEach((entry, i) => {
    if (now[i] === entry.space.id) return;
    moves.push({ id: entry.space.id, index: i + 1 });
    now.splice(now.indexOf(entry.space.id), 1);
    now.splice(i, 0, entry.space.id);
  });
  return moves;
}

// What `git status --porcelain=v2 --branch` and the two rev-parse answers say of a place.
export function readGit(status, top, common) {
  const git = { branch: null, ahead: 0, behind: 0, repo: null, name: null, worktree: false };
  for (const line of status.split("\n")) {
    if (line.startsWith("# branch.head ")) {
      const head = line.slice(14).trim();
      git.branch = head === "(detached)" ? "detached" : head;
    } else if (line.startsWith("# branch.ab ")) {
      const m = /\+(\d+) -(\d+)/.exec(line);
      if (m) { git.ahead = Number(m[1]); git.behind = Number(m[2]); }
    }
  }
  const commonDir = common.trim().replace(/\/+$/, "");
  const topDir = top.trim().replace(/\/+$/, "");
  git.repo = commonDir;
  git.name = commonDir.endsWith("/.git") ? commonDir.slice(0, -5).split("/").pop()
    : commonDir.split("/").pop().replace(/\.git$/, "");
  git.worktree = commonDir !== topDir + "/.git";
  return git;
}

// Of each tab, the place in the pane list of its first pane with a folder; kept for the list it
// was made from, so a render indexes its panes once instead of scanning them for every space.
let firstPanes = { of: null, byTab: new Map() };
function firstPaneByTab(allPanes) {
  if (firstPanes.of !== allPanes) {
    const byTab = new Map();
    allPanes.forEach((p, i) => { if (p.cwd && !byTab.has(p.tab)) byTab.set(p.tab, i); });
    firstPanes = { of: allPanes, byTab };
  }
  return firstPanes.byTab;
}

function placeOf(space, allPanes) {
  const byTab = firstPaneByTab(allPanes);
  let first = -1;
  for (const tab of space.tabs) {
    const at = byTab.get(tab.id);
    if (at !== undefined && (first < 0 || at < first)) first = at;
  }
  return { machine: space.machine || "", folder: first >= 0 ? allPanes[first].cwd : space.folder || "" };
}
const placeKey = (place) => place.machine + "\u0000" + place.folder;

export default class Spaces extends View {
  init(_props, cx) {
    this.cx = cx;
    this.offset = 0;             // pixels of the list scrolled past
    this.viewHeight = null;      // the list's height, once laid out
    this.git = new Map();        // place key -> git record, or "none" for not a repository
    this.due = new Set();        // place keys to look at
    this.looking = false;
    this.firstSeen = new Map();  // space id -> time first listed
    this.knownSpaces = null;
    this.lastMove = -Infinity;
    this.clock = 0;
    this.busy = new Map();       // pane -> was busy
    this.watched = new Set();
    this.machineList = [];
    this.pressed = null;
    this.error = new Map();
    this.ticking = null;         // the clock's timer, running only while something waits on it
    this.waiting = 0;            // spaces held back for their Git answer at the last render
    cx.timer.every(ACTIVE_LOOK_MS, () => {
      const win = window();
      if (!win || !win.active) return;
      for (const key of this.git.keys()) if (this.git.get(key) !== "none") this.due.add(key);
      this.cx.notify();
    });
    // The machines are read again when the window's list of them changes, not on a clock.
    this.machinesSeen = null;
  }

  async readMachines() {
    try {
      const out = await mrc(["machine", "ls", "--json"]);
      if (out.code !== 0) return;
      const parsed = JSON.parse(out.stdout);
      const list = Array.isArray(parsed) ? parsed : parsed.machines || [];
      this.machineList = list.filter((m) => !m.temporary && !m.temp);
      this.cx.notify();
    } catch {
      // the next round asks again
    }
  }

  // The clock ticks while a place is due or looked at, a new space waits or a move may be retried;
  // an idle list keeps no timer.
  pending() {
    return this.due.size > 0 || this.looking || this.waiting > 0 || this.clock - this.lastMove < MOVE_RETRY_MS;
  }

  wake() {
    if (this.ticking || !this.pending()) return;
    this.ticking = this.cx.timer.every(DUE_TICK_MS, () => {
      this.clock += DUE_TICK_MS;
      this.lookNext();
      if (!this.pending()) {
        this.ticking.cancel();
        this.ticking = null;
      }
    });
  }

  // One Git look at a time; a place asked for several times meanwhile is looked at once.
  async lookNext() {
    if (this.looking || this.due.size === 0) return;
    const key = this.due.values().next().value;
    this.due.delete(key);
    const [machine, folder] = key.split("\u0000");
    const on = machine ? { on: machine, cwd: folder || undefined } : { cwd: folder || undefined };
    this.looking = true;
    try {
      const status = await exec("git", [...GIT, "status", "--porcelain=v2", "--branch"], on);
      if (status.code !== 0) {
        if (/not a git repository/i.test(status.stderr)) this.git.set(key, "none");
        return;
      }
      const top = await exec("git", ["rev-parse", "--show-toplevel"], on);
      const common = await exec("git", ["rev-parse", "--path-format=absolute", "--git-common-dir"], on);
      if (top.code !== 0 || common.code !== 0) return;
      this.git.set(key, readGit(status.stdout, top.stdout, common.stdout));
      if (!machine && !this.watched.has(folder) && folder) {
        this.watched.add(folder);
        this.watch(folder, key);
      }
    } catch {
      // asked again when it is next due
    } finally {
      this.looking = false;
      this.cx.notify();
    }
  }

  async watch(folder, key) {
    for (;;) {
      try {
        await watchFolder(folder);
      } catch {
        this.watched.delete(folder);
        return;
      }
      this.due.add(key);
      this.cx.notify();
    }
  }

  gitOf(space, allPanes) {
    const record = this.git.get(placeKey(placeOf(space, allPanes)));
    return record && record !== "none" ? record : null;
  }

  // Places become due when new, moved, after a turn ended and when a machine's layout is ready again.
  noteDue(list, allPanes, states) {
    for (const space of list) {
      const key = placeKey(placeOf(space, allPanes));
      if (!this.git.has(key)) this.due.add(key);
      if (!this.firstSeen.has(space.id)) this.firstSeen.set(space.id, this.knownSpaces ? this.clock : -Infinity);
    }
    this.knownSpaces = true;
    for (const pane of allPanes) {
      const busy = pane.status === "working";
      if (this.busy.get(pane.pane) && !busy) {
        const space = list.find((s) => s.tabs.some((t) => t.id === pane.tab));
        if (space) this.due.add(placeKey(placeOf(space, allPanes)));
      }
      this.busy.set(pane.pane, busy);
    }
    const ready = new Set(states.filter((m) => m.layout === "ready").map((m) => m.name || ""));
    if (this.wasReady)
      for (const name of ready)
        if (!this.wasReady.has(name))
          for (const space of list)
            if ((space.machine || "") === name) this.due.add(placeKey(placeOf(space, allPanes)));
    this.wasReady = ready;
    return ready;
  }

  async reconnect(machine) {
    this.error.delete(machine.name);
    try {
      const removed = await mrc(["machine", "rm", machine.name, "--json"]);
      if (removed.code !== 0) throw new Error(removed.stderr);
      const args = ["machine", "add"];
      if (machine.via) args.push("--via", machine.via);
      args.push(machine.target || machine.host || machine.name, "--name", machine.name);
      if (machine.session) args.push("--session");
      if (machine.temporary) args.push("--temp");
      args.push("--json");
      const added = await mrc(args);
      if (added.code !== 0) {
        let message = "Couldn't connect.";
        try { message = JSON.parse(added.stdout || added.stderr).error.message || message; } catch {}
        this.error.set(machine.name, message);
      }
    } catch {
      this.error.set(machine.name, "Couldn't connect.");
    }
    this.readMachines();
  }

  render(cx) {
    const c = theme();
    const list = spaces();
    const allPanes = panes();
    const states = machines();
    const machinesNow = JSON.stringify(states);
    if (machinesNow !== this.machinesSeen) {
      this.machinesSeen = machinesNow;
      this.readMachines();
    }
    const ready = this.noteDue(list, allPanes, states);
    const colors = assignColors(list, shared("space.colors"));
    if (colors) setShared("space.colors", colors);
    const stored = colors || shared("space.colors") || {};

    // A space made while the list runs waits for its Git answer before it shows.
    const waiting = (space) => {
      const since = this.firstSeen.get(space.id);
      const key = placeKey(placeOf(space, allPanes));
      return since !== -Infinity && this.clock - since < NEW_SPACE_WAIT_MS && !this.git.has(key);
    };
    const visible = list.filter((s) => !waiting(s));
    const shown = shownOrder(visible, (s) => this.gitOf(s, allPanes));
    const moves = movesFor(visible, shown);
    const involved = new Set(shown.map((e) => e.space.machine || ""));
    if (moves.length > 0 && visible.length === list.length && this.clock - this.lastMove >= MOVE_RETRY_MS &&
        [...involved].every((m) => ready.has(m) || (m === "" && !states.some((s) => s.name === null))))
    {
      this.lastMove = this.clock;
      for (const move of moves) run("space.move", move);
    }
    this.waiting = list.length - visible.length;
    this.wake();

    const doc = layout();
    const rail = this.sidebarWidth(doc) < RAIL_BELOW;
    const column = div().size_full().flex().flex_col().px_2().py_1().gap_1();
    const remote = this.machineList.filter((m) => m.name && m.name !== "local");
    if (!rail)
      column.child(div().flex().flex_row().items_center().px_1().h(22).flex_shrink_0().text_xs().text_color(c.muted)
        .child(div().flex_1().child("Spaces"))
        .child(div().id("new-space").px_1().rounded(4).cursor_pointer().hover((s) => s.bg(c.hover))
          .on_click(() => run("space.new")).child("+")));
    const groups = remote.length === 0 ? [{ machine: null, entries: shown }]
      : [{ machine: null, entries: shown.filter((e) => !e.space.machine) },
         ...remote.slice().sort((a, b) => (a.name < b.name ? -1 : 1)).map((m) => ({ machine: m,
           entries: shown.filter((e) => e.space.machine === m.name) }))];
    const folded = new Set(JSON.parse(localStorage.getItem("machines.folded") || "[]"));
    // The list's entries in order, each drawn only while it is in view.
    const entries = [];
    for (const group of groups) {
      const name = group.machine ? group.machine.name : "";
      if (remote.length > 0)
        entries.push({ size: HEADER + GAP,
          draw: () => this.machineHeader(c, group.machine, folded, states, rail) });
      if (folded.has(name)) continue;
      if (group.machine && group.entries.length === 0 && !rail) {
        const note = states.some((m) => m.name === name && m.layout === "loading") ? "Loading…" : "New space there";
        entries.push({ size: NOTE + GAP,
          draw: () => div().h(NOTE).flex().items_center().px_2().text_xs().text_color(c.muted).child(note) });
      }
      for (const entry of group.entries)
        entries.push({ size: ROW + GAP,
          draw: () => this.row(c, entry, stored, rail, allPanes, visible) });
    }
    return column.child(this.inView(entries));
  }

  // Rows have fixed heights, so the list scrolls by arithmetic and builds only the rows in view:
  // the list's own height once it was laid out, the window's before.
  inView(entries) {
    const view = this.viewHeight || viewportHeight();
    let total = 0;
    for (const entry of entries) total += entry.size;
    this.offset = Math.max(0, Math.min(this.offset, total - view));
    const body = div().flex().flex_col().gap_1();
    let top = 0;
    let first = true;
    for (const entry of entries) {
      if (top + entry.size > this.offset) {
        const item = entry.draw().flex_shrink_0();
        if (first) item.mt(top - this.offset);
        first = false;
        body.child(item);
      }
      top += entry.size;
      if (top >= this.offset + view) break;
    }
    return div().id("space-list").flex_1().min_h_0().overflow_hidden()
      .on_size_change((size) => {
        if (size && size.height > 0 && size.height !== this.viewHeight) { this.viewHeight = size.height; this.cx.notify(); }
      })
      .on_scroll_wheel((e) => {
        const dy = e && e.delta && typeof e.delta.y === "number" ? e.delta.y : 0;
        const next = Math.max(0, Math.min(this.offset - dy, total - view));
        if (next !== this.offset) { this.offset = next; this.cx.notify(); }
      })
      .child(body);
  }

  sidebarWidth(doc) {
    const walk = (node) => {
      if (!node || typeof node !== "object") return null;
      if (node.id === "sidebar") return node.size && typeof node.size.px === "number" ? node.size.px : null;
      for (const child of node.children || []) { const w = walk(child); if (w !== null) return w; }
      return null;
    };
    const width = walk(doc);
    return width === null ? 268 : width;
  }

  machineHeader(c, machine, folded, states, rail) {
    const name = machine ? machine.name : "";
    const label = machine ? machine.name : "This computer";
    const state = states.find((m) => (m.name || "") === name);
    const connected = machine ? machine.state !== "unreachable" && (!state || state.layout === "ready") : true;
    const header = div().id("machine-" + (name || "local")).flex().flex_row().items_center().gap_1().px_1().h(HEADER)
      .text_xs().text_color(c.muted)
      .child(div().w(6).h(6).rounded(3).bg(connected ? c.ansi2 || "#3fae6a" : c.dim));
    if (rail) return header;
    header.child(div().flex_1().truncate().child(label));
    const rebuilt = machine && machine.state === "unreachable" && typeof machine.reason === "string" &&
      machine.reason.includes("a different core answers there");
    if (rebuilt) {
      header.child(div().child("rebuilt ·"));
      header.child(div().id("connect-" + name).cursor_pointer().text_color(c.accent)
        .tooltip("This machine was rebuilt or replaced. Click to connect to the new one.")
        .on_click(() => this.reconnect(machine)).child("Connect"));
    }
    if (this.error.has(name)) header.child(div().text_color(c.blocked).truncate().child(this.error.get(name)));
    header.child(div().id("fold-" + (name || "local")).cursor_pointer().on_click((_e, ecx) => {
      if (folded.has(name)) folded.delete(name); else folded.add(name);
      localStorage.setItem("machines.folded", JSON.stringify([...folded]));
      if (ecx) ecx.notify();
    }).child(folded.has(name) ? "›" : "⌄"));
    header.child(div().id("new-on-" + (name || "local")).cursor_pointer()
      .on_click(() => run("space.new", machine ? { machine: name } : {})).child("+"));
    return header;
  }

  row(c, entry, colors, rail, allPanes, list) {
    const space = entry.space;
    const git = this.gitOf(space, allPanes);
    const mark = space.status === "blocked" || space.status === "done" ? "●" : "·";
    const markColor = space.status === "blocked" ? c.blocked : space.status === "done" ? c.done : c.dim;
    const item = div().id("space-" + space.id).flex().flex_row().items_center().gap_2().px_1().h(ROW).rounded(6)
      .cursor_pointer().text_sm().text_color(space.active ? c.foreground : c.muted)
      .hover((s) => s.bg(c.hover))
      .on_mouse_down("left", () => { this.pressed = space.id; })
      .on_mouse_up("left", () => {
        const from = list.find((s) => s.id === this.pressed);
        this.pressed = null;
        if (!from || from.id === space.id) { run("space.select", { id: space.id }); return; }
        if ((from.machine || "") === (space.machine || "")) run("space.move", { id: from.id, index: space.index });
      })
      .on_mouse_down("right", () => openOverlay({ mod: "menu", kind: "popup", width: 200, height: 260,
        props: { tab: "space", target: { space: space.id } } }));
    if (space.active) item.bg(c.selected || c.raised);
    if (rail) {
      return item.justify_center().child(div().text_color(drawnColor(space, colors, c)).child(String(space.index)))
        .child(div().text_color(markColor).child(mark));
    }
    if (entry.mark) item.child(div().text_color(c.dim).child(entry.mark));
    item.child(div().w(16).h(16).rounded(4).flex_shrink_0().bg(drawnColor(space, colors, c)).flex().items_center()
      .justify_center().text_xs().text_color(c.background).child(space.name.slice(0, 1).toUpperCase()));
    item.child(div().max_w(150).truncate().child(space.name));
    if (git) {
      const extra = [];
      if (!entry.mark && git.name && git.name !== space.name) extra.push(git.name);
      const branch = git.branch || "detached";
      if (branch !== space.name && branch !== "master" && branch !== "main") extra.push(branch);
      if (git.ahead) extra.push("↑" + git.ahead);
      if (git.behind) extra.push("↓" + git.behind);
      if (extra.length > 0) item.child(div().truncate().text_xs().text_color(c.muted).child(extra.join(" ")));
    }
    item.child(div().flex_1());
    item.child(div().text_color(markColor).child(mark));
    return item;
  }
}
