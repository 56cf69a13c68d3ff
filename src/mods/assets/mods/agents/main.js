// The agents list: "Priority" sections (Needs you, Done, Working, Idle) with pinned agents first,
// or agents grouped by space; a parent agent ranks by its most urgent live sub-agent, and an agent
// looked at while done keeps the rank of done until the focus leaves it. The order shown is the
// one agent.next and agent.prev step through.
import { View, div, svg } from "zoda";
import { agents, closeOverlay, focused, layout, openOverlay, props, run, setAgentOrder, setShared, shared, terminals,
         theme } from "mirvo";

const RANK = { blocked: 4, done: 3, working: 2, idle: 1 };
const SECTIONS = [["blocked", "Needs you"], ["done", "Done"], ["working", "Working"], ["idle", "Idle"]];
const RAIL_BELOW = 160;
// Row heights of the list, and the space below each (gap_1).
const HEADING = 20;
const ROW = 26;
const SUB_ROW = 22;
const GAP = 4;
const REPAINT_MS = 30000;
const KEEP_MS = 30 * 24 * 3600 * 1000;
const EMPTY = "No agent status yet. Agents show up here when they report their status. Older versions and agents " +
  "inside tmux may not.";

// A sub-agent's error counts as blocked and its done as idle.
export function subRank(status) {
  if (status === "error" || status === "blocked") return RANK.blocked;
  if (status === "done") return RANK.idle;
  return RANK[status] || RANK.idle;
}

// Priority order: urgency, then the newest change, then the highest sequence number; pinned first.
export function priorityOrder(list, { children, changedAt, keptDone }) {
  const rankOf = (agent) => {
    let rank = keptDone.has(agent.address) ? RANK.done : RANK[agent.status] || RANK.idle;
    for (const child of children.get(agent.address) || []) rank = Math.max(rank, subRank(child.status));
    return rank;
  };
  // Worked out once per agent, not in every comparison of the sort.
  const ranks = new Map(list.map((agent) => [agent, rankOf(agent)]));
  const urgency = (agent) => ranks.get(agent) ?? rankOf(agent);
  const sorted = list.slice().sort((a, b) =>
    urgency(b) - urgency(a) || (changedAt(b) - changedAt(a)) || (b.seq - a.seq));
  const pinned = sorted.filter((a) => a.pinned);
  const rest = sorted.filter((a) => !a.pinned);
  return { order: [...pinned, ...rest], urgency, pinned, rest };
}

export function since(ms) {
  if (ms < 60000) return "<1m";
  if (ms < 3600000) return Math.floor(ms / 60000) + "m";
  if (ms < 86400000) return Math.floor(ms / 3600000) + "h";
  return Math.floor(ms / 86400000) + "d";
}

function sidebarWidth(doc) {
  const walk = (node) => {
    if (!node || typeof node !== "object") return null;
    if (node.id === "sidebar") return node.size && typeof node.size.px === "number" ? node.size.px : null;
    for (const child of node.children || []) { const w = walk(child); if (w !== null) return w; }
    return null;
  };
  const width = walk(doc);
  return width === null ? 268 : width;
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

function load(key, fallback) {
  try { const v = JSON.parse(localStorage.getItem(key)); return v === null ? fallback : v; } catch { return fallback; }
}

export default class Agents extends View {
  init(_props, cx) {
    this.cx = cx;
    this.offset = 0;         // pixels of the list scrolled past
    this.viewHeight = null;  // the list's height, once laid out
    this.clock = Date.now();
    this.keptDone = new Set();   // looked at while done: ranked as done until the focus leaves
    this.lastFocus = null;
    this.lastStatus = new Map();
    this.folded = new Set();
    this.hovered = null;
    this.repainting = null;  // the timer that moves the rows' elapsed times on, while rows show
  }

  // The rows' elapsed times are drawn again every 30 s, only while there are rows.
  repaintWhile(shown) {
    if (shown && !this.repainting) {
      this.clock = Date.now();
      this.repainting = this.cx.timer.every(REPAINT_MS, () => { this.clock = Date.now(); this.cx.notify(); });
    } else if (!shown && this.repainting) {
      this.repainting.cancel();
      this.repainting = null;
    }
  }

  render(cx) {
    const c = theme();
    if (props() && props().sortMenu) return this.sortMenu(c);
    const all = agents();
    this.repaintWhile(all.length > 0);
    const terms = terminals();
    const focus = focused();
    const rail = sidebarWidth(layout()) < RAIL_BELOW;

    // Done agents focused now keep the rank of done until the focus moves to another agent.
    const focusedAgent = focus ? focus.agent || focus.terminal : null;
    if (focusedAgent !== this.lastFocus) {
      this.keptDone.clear();
      this.lastFocus = focusedAgent;
    }
    // Seen done before it turned idle under the focus counts as looked at while done.
    for (const agent of all) {
      const wasDone = this.lastStatus.get(agent.address) === "done";
      if (agent.address === focusedAgent && (agent.status === "done" || (agent.status === "idle" && wasDone)))
        this.keptDone.add(agent.address);
    }
    this.lastStatus = new Map(all.map((a) => [a.address, a.status]));
    for (const address of [...this.keptDone]) {
      const status = this.lastStatus.get(address);
      if (status !== "done" && status !== "idle") this.keptDone.delete(address);
    }
    // Looked up by address below, once per render rather than a scan of the list each time.
    const listed = new Set(this.lastStatus.keys());

    // Change times: done and idle count as one state; gone agents are dropped after 30 days.
    const changed = load("changed", {});
    const now = Date.now();
    let dirty = false;
    for (const agent of all) {
      const state = agent.status === "idle" ? "done" : agent.status;
      if (!changed[agent.address] || changed[agent.address].s !== state) {
        changed[agent.address] = { s: state, at: now };
        dirty = true;
      }
    }
    for (const address of Object.keys(changed))
      if (!listed.has(address) && now - changed[address].at > KEEP_MS) {
        delete changed[address];
        dirty = true;
      }
    if (dirty) localStorage.setItem("changed", JSON.stringify(changed));

    // Pins asked for before their terminal was live.
    const pins = load("pins", []);
    const left = pins.filter((address) => {
      const term = terms.find((t) => t.address === address);
      if (!term) return true;
      if (term.labels && term.labels["mirvo.pinned"]) return false;
      run("terminal.pin", { terminal: address, pinned: true });
      return true;
    });
    if (left.length !== pins.length) localStorage.setItem("pins", JSON.stringify(left));

    // Sub-agents: terminals whose parent is a listed agent.
    const children = new Map();
    const childOf = new Set();
    for (const term of terms) {
      if (!term.parent || !listed.has(term.parent)) continue;
      if (!children.has(term.parent)) children.set(term.parent, []);
      children.get(term.parent).push(term);
      childOf.add(term.address);
    }
    const top = all.filter((a) => !childOf.has(a.address));
    const changedAt = (a) => (changed[a.address] ? changed[a.address].at : 0);
    const sort = shared("agents.sort") === "grouped" ? "grouped" : "priority";
    const { order, urgency, pinned, rest } = priorityOrder(top, { children, changedAt, keptDone: this.keptDone });
    const shownOrder = sort === "grouped" ? top : order;
    setAgentOrder(shownOrder.map((a) => a.address));

    const column = div().size_full().flex().flex_col().px_2().py_1().gap_1();
    if (!rail)
      column.child(div().flex().flex_row().items_center().px_1().h(22).flex_shrink_0().text_xs().text_color(c.muted)
        .child(div().flex_1().child("Agents"))
        .child(div().id("sort").px_1().rounded(4).cursor_pointer().hover((s) => s.bg(c.hover))
          .on_click(() => openOverlay({ mod: "agents", kind: "popup", width: 200, height: 140,
            props: { sortMenu: true, title: "Sort agents" } }))
          .child(sort === "grouped" ? "Grouped" : "Priority")));
    if (top.length === 0) {
      if (!rail) column.child(div().px_1().text_xs().text_color(c.muted).child(EMPTY));
      return column;
    }
    // The list's entries in order, each drawn only while it is in view.
    const entries = [];
    const heading = (color, title) => entries.push({ size: HEADING + GAP,
      draw: () => div().h(HEADING).flex().flex_row().items_end().px_1().text_xs().text_color(color).child(title) });
    const rows = (agent, index) => this.rows(entries, c, agent, index, children.get(agent.address) || [], urgency,
      changedAt, rail, sort);
    if (sort === "grouped") {
      let space = null;
      top.forEach((agent, i) => {
        if (agent.space !== space && !rail) {
          space = agent.space;
          heading(c.muted, agent.space_name);
        }
        rows(agent, i);
      });
    } else {
      let index = 0;
      if (pinned.length > 0) {
        if (!rail) heading(c.muted, "Pinned");
        for (const agent of pinned) rows(agent, index++);
      }
      for (const [status, title] of SECTIONS) {
        const members = rest.filter((a) => urgency(a) === RANK[status]);
        if (members.length === 0) continue;
        if (!rail) heading(status === "blocked" ? c.blocked : c.muted, title);
        for (const agent of members) rows(agent, index++);
      }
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
    return div().id("agent-list").flex_1().min_h_0().overflow_hidden()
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

  statusMark(c, status, header) {
    if (status === "working") return div().w(6).h(6).rounded(3).bg(c.working);
    if (status === "blocked")
      return header ? div().px_1().rounded(3).bg(c.blocked).text_color(c.background).child("!")
        : div().px_1().rounded(4).text_xs().text_color(c.blocked).bg(/** @type {import("zoda").Color} */ (c.blocked + "26")).child("Needs you");
    if (status === "done") return div().w(6).h(6).rounded(3).bg(c.done);
    return div().w(6).h(6).rounded(3).border(1).border_color(c.idle);
  }

  // The agent's row and, unless folded, its sub-agents' rows, added to `entries` to draw when shown.
  rows(entries, c, agent, index, kids, urgency, changedAt, rail, sort) {
    entries.push({ size: ROW + GAP,
      draw: () => this.row(c, agent, index, kids, urgency, changedAt, rail, sort) });
    if (rail || this.folded.has(agent.address)) return;
    kids.forEach((kid, i) => entries.push({ size: SUB_ROW + GAP,
      draw: () => div().id("sub-" + kid.address).flex().flex_row().items_center().gap_2().pl_4().h(SUB_ROW).rounded(6)
        .cursor_pointer().text_xs().text_color(c.muted).hover((s) => s.bg(c.hover))
        .on_click(() => run("terminal.peek", { terminal: kid.address }))
        .child(div().text_color(c.dim).child(i === kids.length - 1 ? "└" : "├"))
        .child(div().truncate().flex_1().child(kid.name || kid.address))
        .child(this.statusMark(c, kid.status === "error" ? "blocked" : kid.status, true)) }));
  }

  row(c, agent, index, kids, urgency, changedAt, rail, sort) {
    const item = div().id("agent-" + agent.address).flex().flex_row().items_center().gap_2().px_1().h(ROW).rounded(6)
      .cursor_pointer().text_sm().text_color(agent.focused ? c.foreground : c.muted).hover((s) => s.bg(c.hover))
      .on_hover((over, hcx) => { this.hovered = over ? agent.address : this.hovered === agent.address ? null : this.hovered;
        if (hcx) hcx.notify(); })
      .on_click(() => run("pane.focus", { pane: agent.pane }));
    if (agent.focused) item.bg(c.selected || c.raised);
    if (rail) return item.justify_center().child(div().child(String(index + 1))).child(this.statusMark(c, agent.status, true));
    if (agent.program && agent.program.icon) item.child(svg(agent.program.icon).size(14).text_color(c.muted));
    const name = sort === "grouped" ? agent.tab_name : agent.space_name;
    item.child(div().truncate().max_w(120).child(name));
    const detail = this.detail(agent);
    if (detail) item.child(div().truncate().text_xs().text_color(c.muted).child("· " + detail));
    const slash = agent.address.indexOf("/");
    if (slash > 0) item.child(div().text_xs().text_color(c.muted).child(agent.address.slice(0, slash)));
    item.child(div().flex_1());
    if (kids.length > 0) {
      const folded = this.folded.has(agent.address);
      item.child(div().id("fold-" + agent.address).text_xs().text_color(folded ? c[SECTIONS.find(([s]) =>
        RANK[s] === urgency(agent))[0]] : c.dim).on_click((_e, ecx) => {
        if (folded) this.folded.delete(agent.address); else this.folded.add(agent.address);
        if (ecx) { ecx.stop_propagation(); ecx.notify(); }
      }).child(folded ? String(kids.length) : "⌄"));
    }
    if (this.hovered === agent.address) {
      item.child(div().id("pin-" + agent.address).text_xs().tooltip(agent.pinned ? "Unpin" : "Pin to the top")
        .on_click((_e, ecx) => { run("terminal.pin", { terminal: agent.address, pinned: !agent.pinned });
          if (ecx) ecx.stop_propagation(); })
        .child(agent.pinned ? "Unpin" : "Pin"));
    } else {
      item.child(div().text_xs().text_color(c.muted).child(since(this.clock - changedAt(agent))));
    }
    return item.child(this.statusMark(c, agent.status, false));
  }

  // A tab name someone gave, else the terminal title when it tells something.
  detail(agent) {
    if (agent.tab_name && !/^\d+$/.test(agent.tab_name) && agent.tab_name !== agent.space_name) return agent.tab_name;
    const title = (agent.title || "").trim();
    if (!title || title.startsWith("/") || title.startsWith("~") || title.includes("@")) return null;
    if (agent.program && (title === agent.program.name || title === agent.program.key)) return null;
    return title;
  }

  sortMenu(c) {
    const now = shared("agents.sort") === "grouped" ? "grouped" : "priority";
    const item = (value, label) => div().id("sort-" + value).flex().flex_row().items_center().px_2().h(28).rounded(6)
      .cursor_pointer().text_sm().hover((s) => s.bg(c.hover)).text_color(now === value ? c.foreground : c.muted)
      .on_click(() => {
        setShared("agents.sort", value);
        const own = props();
        if (own && typeof own.overlay === "string") closeOverlay(own.overlay);
      })
      .child(label);
    return div().size_full().flex().flex_col().p_1().gap_1().child(item("priority", "Priority"))
      .child(item("grouped", "Grouped by space"));
  }
}
