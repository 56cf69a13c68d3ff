// The command palette: every command by name with its key, fuzzy filtered as the person types.
// With nothing typed the last entries run come first, then the commands by group. Choices that
// need a name ask for it. The list keeps fixed row heights and scrolls, in pixels, only as far
// as it must to keep the selected row (and its group's title, when both fit) in view.
import { View, div, svg } from "zoda";
import { Input, InputState } from "dedo-rive";
import { closeOverlay, commands, keys, layouts, openOverlay, props, run, shared, theme, window } from "mirvo";

// What the rest of the table reads as where the verb and the area do not say it in words.
const TITLES = { "app.check_updates": "Check for updates", "app.update": "Restart to update",
                 "app.update_core": "Update mirvo-core", "app.feedback": "Send feedback",
                 "terminal.paste_image": "Paste image" };

export const ROW_HEIGHT = 32;
export const TITLE_HEIGHT = 26;
export const LIST_HEIGHT = 10 * ROW_HEIGHT;
export const RECENT_KEPT = 20;
export const RECENT_SHOWN = 5;
export const PAGE = 10;

const GROUP_ORDER = ["Tab", "Pane", "Space", "Layout", "Terminal", "Agent", "Window", "App"];
const DIRECTIONS = ["left", "right", "up", "down"];
const THEMES = ["graphite", "ink", "moss", "atom-one-dark"];
const LAYOUT_TITLES = { main: "Mirvo", terminals: "Terminals", win98: "Mirvo 98" };

// Commands that act on something pointed at, or that the list above already offers in its own
// way: never offered as they stand.
const POINTED = new Set([
  "space.move", "tab.move", "space.select", "tab.select", "pane.focus", "terminal.keep", "terminal.park",
  "terminal.kill", "terminal.show", "agent.focus", "layout.set", "layout.toggle", "layout.show", "layout.hide",
  "layout.resize", "layout.select", "mod.open", "overlay.close", "tab.settle", "tab.unsettle", "app.palette",
  "app.hide", "app.hide_others", "app.show_all", "app.theme", "app.settings",
]);

const capital = (text) => (text ? text[0].toUpperCase() + text.slice(1) : text);

// The palette's own list, in its order: command, arguments, group, title. The window commands
// are left out on macOS, and not offered there through the rest of the table either.
/** @typedef {[string, Record<string, string>, string, string]} Named */
/** @returns {Named[]} */
function namedEntries(platform) {
  /** @type {Named[]} */
  const list = [
    ["tab.new", {}, "Tab", "New tab"],
    ["mod.open", { name: "picker" }, "Tab", "Go to space or tab…"],
    ["tab.rename", {}, "Tab", "Rename tab"],
    ["tab.close", {}, "Tab", "Close tab"],
    ["tab.next", {}, "Tab", "Next tab"],
    ["tab.prev", {}, "Tab", "Previous tab"],
    ["pane.split", { direction: "right" }, "Pane", "Split right"],
    ["pane.split", { direction: "down" }, "Pane", "Split down"],
    ["pane.close", {}, "Pane", "Close pane"],
    ["pane.zoom", {}, "Pane", "Zoom pane"],
  ];
  for (const d of DIRECTIONS) list.push(["pane.go", { direction: d }, "Pane", "Focus pane " + d]);
  for (const d of DIRECTIONS) list.push(["pane.swap", { direction: d }, "Pane", "Swap pane " + d]);
  list.push(
    ["space.new", {}, "Space", "New space"],
    ["space.rename", {}, "Space", "Rename space"],
    ["space.close", {}, "Space", "Close space"],
    ["space.next", {}, "Space", "Next space"],
    ["space.prev", {}, "Space", "Previous space"],
    ["layout.switch", {}, "Layout", "Next layout"],
    ["layout.reset", {}, "Layout", "Reset layout"],
    ["layout.clone", {}, "Layout", "Duplicate layout"],
    ["mod.clone", {}, "Layout", "Duplicate mod"],
    ["terminal.open", {}, "Terminal", "New terminal"],
    ["terminal.copy", {}, "Terminal", "Copy"],
    ["terminal.paste", {}, "Terminal", "Paste"],
    ["agent.next", {}, "Agent", "Next agent"],
    ["agent.prev", {}, "Agent", "Previous agent"],
  );
  list.push(
    ["window.minimize", {}, "Window", "Minimize window"],
    ["window.maximize", {}, "Window", "Maximize window"],
    ["window.close", {}, "Window", "Close window"],
  );
  list.push(
    ["app.settings", {}, "App", "Settings"],
    ["app.help", {}, "App", "Keys"],
    ["app.welcome", {}, "App", "Welcome"],
    ["app.whats_new", {}, "App", "What's new"],
    ["app.reset", {}, "App", "Reset to the default screen"],
    ["app.zoom_in", {}, "App", "Zoom in"],
    ["app.zoom_out", {}, "App", "Zoom out"],
    ["app.zoom_reset", {}, "App", "Reset zoom"],
    ["app.quit", {}, "App", "Quit Mirvo"],
  );
  for (const t of THEMES) list.push(["app.theme", { name: t }, "App", "Theme: " + t.replaceAll("-", " ")]);
  // A Mac window has its buttons in the title bar.
  return platform === "macos" ? list.filter(([command]) => !command.startsWith("window.")) : list;
}

export function layoutTitle(name) {
  return LAYOUT_TITLES[name] || capital(name);
}

const KEY_NAMES = { pageup: "PageUp", pagedown: "PageDown", backspace: "Backspace", escape: "Esc" };

// "ctrl-shift-p" written with this platform's modifier names; a binding ending in "--" is "-".
export function keyText(binding, platform) {
  const mac = platform === "macos";
  const names = mac
    ? { cmd: "⌘", ctrl: "⌃", shift: "⇧", alt: "⌥", super: "⌘", secondary: "⌘" }
    : { cmd: "Super+", ctrl: "Ctrl+", shift: "Shift+", alt: "Alt+", super: "Super+", secondary: "Ctrl+" };
  const first = String(binding).split(" ")[0];
  let key = first;
  let mods = [];
  if (first.endsWith("--")) {
    key = "-";
    mods = first.slice(0, -2).split("-").filter((p) => p);
  } else {
    const parts = first.split("-");
    key = parts.pop();
    mods = parts;
  }
  const shown = mods.map((m) => names[m] || capital(m) + "+").join("");
  return shown + (key.length === 1 ? key.toUpperCase() : KEY_NAMES[key] || capital(key));
}

// The key bound in the global section to the entry's command, or to the command followed by
// ":" and its first argument's value.
export function keyFor(entry, bindings, platform) {
  const values = Object.values(entry.args);
  const action = values.length ? entry.command + ":" + values[0] : entry.command;
  const bound = bindings.find((b) => (b.section === "" || b.section === "global") && b.action === action);
  return bound ? keyText(bound.keys, platform) : "";
}

function entry(command, args, group, title, words) {
  return { id: command + " " + JSON.stringify(args), command, args, group, title, words: words || "" };
}

// Every entry the palette offers, in its order: its own list (of the commands the table has),
// one per layout, then the rest of the table that needs nothing pointed at.
export function buildEntries(table, layoutNames, bindings, platform) {
  const known = new Map(table.map((c) => [c.name, c]));
  const out = [];
  const listed = new Set(namedEntries("linux").map(([command]) => command));
  for (const [command, args, group, title] of namedEntries(platform))
    if (known.has(command)) out.push(entry(command, args, group, title));
  if (known.has("layout.switch"))
    for (const name of layoutNames) out.push(entry("layout.switch", { name }, "Layout", "Layout: " + layoutTitle(name)));
  for (const command of table) {
    const name = command.name;
    if (listed.has(name) || POINTED.has(name)) continue;
    if ((command.args || []).some((a) => a.required && a.name !== "name")) continue;
    const dot = name.indexOf(".");
    const area = dot < 0 ? name : name.slice(0, dot);
    const verb = dot < 0 ? name : name.slice(dot + 1);
    const title = TITLES[name] || capital(verb.replaceAll("_", " ") + " " + area);
    out.push(entry(name, {}, capital(area), title, command.about || ""));
  }
  for (const e of out) e.key = keyFor(e, bindings, platform);
  return out;
}

// What the person typed, as it is matched: lower case, without white space.
export function normalQuery(text) {
  return String(text).toLowerCase().replace(/\s+/g, "");
}

const WORD_BREAKS = " :.-_/";

// Each query character in order in `text`, taken at its first place after the previous one.
// Per character: 1 point; 6 more where it starts a word; 3 times the number of matched characters
// right before it (the run so far); 0.3 less per character skipped since the previous match, at
// most 6 counted. Then 0.02 less per character of the text. Null when a character is missing.
export function fuzzy(query, text) {
  let score = 0;
  let from = 0;
  let run = 0;
  let last = -2;
  const positions = [];
  for (const ch of query) {
    const at = text.indexOf(ch, from);
    if (at < 0) return null;
    run = at === last + 1 ? run + 1 : 0;
    score += 1;
    if (at === 0 || WORD_BREAKS.includes(text[at - 1])) score += 6;
    score += 3 * run;
    score -= 0.3 * Math.min(at - from, 6);
    positions.push(at);
    last = at + ch.length - 1;
    from = at + ch.length;
  }
  return { score: score - 0.02 * text.length, positions };
}

// The entry's score for a query: against its title, else against its group, title, command and
// search words together at 4 points less. `positions` are the matched characters of the title.
export function scoreEntry(query, e) {
  const title = fuzzy(query, e.title.toLowerCase());
  if (title) return title;
  const all = (e.group + " " + e.title + " " + e.command + " " + e.words).toLowerCase();
  const loose = fuzzy(query, all);
  if (!loose) return null;
  const start = e.group.length + 1;
  const end = start + e.title.length;
  return { score: loose.score - 4, positions: loose.positions.filter((p) => p >= start && p < end).map((p) => p - start) };
}

// The rows for a query. Nothing typed: up to 5 recent entries under "Recent", then the groups
// in their order. Typed: the matching entries by score, ties by recency (recent ones first, in
// their order). A row is {title} for a group's title or {entry, positions}.
export function paletteRows(entries, query, recent) {
  if (!query) {
    const rows = [];
    const byId = new Map(entries.map((e) => [e.id, e]));
    const shown = recent.map((id) => byId.get(id)).filter((e) => e).slice(0, RECENT_SHOWN);
    if (shown.length) {
      rows.push({ title: "Recent" });
      for (const e of shown) rows.push({ entry: e, positions: [] });
    }
    const groups = new Map();
    for (const e of entries) {
      if (!groups.has(e.group)) groups.set(e.group, []);
      groups.get(e.group).push(e);
    }
    const names = GROUP_ORDER.filter((g) => groups.has(g)).concat([...groups.keys()].filter((g) => !GROUP_ORDER.includes(g)));
    for (const name of names) {
      rows.push({ title: name });
      for (const e of groups.get(name)) rows.push({ entry: e, positions: [] });
    }
    return rows;
  }
  const rank = new Map(recent.map((id, i) => [id, i]));
  const recency = (e) => (rank.has(e.id) ? rank.get(e.id) : recent.length);
  const scored = [];
  entries.forEach((e, order) => {
    const m = scoreEntry(query, e);
    if (m) scored.push({ entry: e, positions: m.positions, score: m.score, order });
  });
  scored.sort((a, b) => b.score - a.score || recency(a.entry) - recency(b.entry) || a.order - b.order);
  return scored;
}

// The recent list after running `id`: newest first, each once, at most 20.
export function withRecent(recent, id) {
  return [id, ...recent.filter((r) => r !== id)].slice(0, RECENT_KEPT);
}

// The selection after a move of `step` rows over `count` selectable ones: it stops at the ends.
export function moved(selected, step, count) {
  if (count <= 0) return 0;
  return Math.max(0, Math.min(count - 1, selected + step));
}

// The scroll offset that shows the `selected`-th entry row: unchanged when it is in view, else
// moved only as far as needed; the group's title comes along when it fits with the row.
export function scrolledTo(rows, selected, offset, height = LIST_HEIGHT) {
  let top = 0;
  let titleTop = null;
  let rowTop = null;
  let seen = 0;
  for (const row of rows) {
    if (rowTop === null) {
      if (!row.entry) titleTop = top;
      else if (seen++ === selected) rowTop = top;
    }
    top += row.entry ? ROW_HEIGHT : TITLE_HEIGHT;
  }
  const most = Math.max(0, top - height);
  if (rowTop === null) return Math.min(Math.max(0, offset), most);
  const rowBottom = rowTop + ROW_HEIGHT;
  const want = titleTop !== null && titleTop < rowTop && rowBottom - titleTop <= height ? titleTop : rowTop;
  let next = offset;
  if (want < next) next = want;
  else if (rowBottom > next + height) next = rowBottom - height;
  return Math.min(Math.max(0, next), most);
}

export function readRecent() {
  try {
    const list = JSON.parse(localStorage.getItem("recent") || "[]");
    return Array.isArray(list) ? list.filter((id) => typeof id === "string").slice(0, RECENT_KEPT) : [];
  } catch {
    return [];
  }
}

// Runs an entry as the palette does: recorded as recent, the palette closed, then the command,
// except the two that need a name: "Duplicate mod" asks for it, "Duplicate layout" copies the
// layout shown. The recent list afterwards.
export function runEntry(e, recent, overlay) {
  const next = withRecent(recent, e.id);
  try { localStorage.setItem("recent", JSON.stringify(next)); } catch { /* kept for this opening only */ }
  if (overlay) closeOverlay(overlay);
  if (e.command === "mod.clone") {
    openOverlay({ mod: "prompt", kind: "dialog", width: 380,
      props: { title: "Duplicate mod", value: "", hint: "Mod to copy; creates <name>-copy",
               command: { name: "mod.clone", args: {} } } });
  } else if (e.command === "layout.clone") {
    const shown = shared("layout");
    run("layout.clone", { name: typeof shown === "string" && shown ? shown : "main" });
  } else {
    run(e.command, e.args);
  }
  return next;
}

// The title with its matched characters in the accent colour.
function titleRun(text, positions, color, accent) {
  const line = div().flex().flex_row().whitespace_nowrap().truncate().text_color(color);
  if (!positions.length) return line.child(text);
  const marked = new Set(positions);
  let i = 0;
  while (i < text.length) {
    const on = marked.has(i);
    let j = i + 1;
    while (j < text.length && marked.has(j) === on) j++;
    const piece = div().child(text.slice(i, j));
    line.child(on ? piece.text_color(accent) : piece);
    i = j;
  }
  return line;
}

export default class Palette extends View {
  init(_props, cx) {
    this.cx = cx;
    this.recent = readRecent();
    this.query = "";
    this.selected = 0;
    this.offset = 0;
    this.rows = [];
    this.closed = false;
    const win = window();
    this.entries = buildEntries(commands(), layouts(), keys(), win ? win.platform : "linux");
    this.field = null;
    try {
      this.field = InputState.new({ placeholder: "Type a command…" });
      this.field.on("change", (_e, ecx) => {
        this.query = normalQuery(this.field.value());
        this.selected = 0;
        this.offset = 0;
        if (ecx) ecx.notify();
      });
      this.field.on("submit", () => this.runSelected());
    } catch {
      this.field = null;  // a shell without text fields: the list alone, moved by the keys
    }
    this.focus = null;
    try { this.focus = cx.focus_handle(); } catch { /* a shell without focus handles */ }
    this.takeKeyboard();
    // The window may still be taking the focus from where the palette was opened.
    cx.timer.after(600, () => this.takeKeyboard());
  }

  takeKeyboard() {
    try {
      if (this.field) this.field.focus();
      else if (this.focus) this.focus.focus();
    } catch {
      // no window to focus in (a check)
    }
  }

  selectable() { return this.rows.filter((r) => r.entry); }

  move(step) {
    this.selected = moved(this.selected, step, this.selectable().length);
    this.offset = scrolledTo(this.rows, this.selected, this.offset);
    this.cx.notify();
  }

  runSelected() {
    const row = this.selectable()[this.selected];
    if (!row || this.closed) return;
    this.closed = true;
    this.recent = runEntry(row.entry, this.recent, props() && props().overlay);
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    const overlay = props() && props().overlay;
    if (overlay) closeOverlay(overlay);
  }

  key(event) {
    const k = event && event.key;
    if (k === "up") this.move(-1);
    else if (k === "down") this.move(1);
    else if (k === "pageup") this.move(-PAGE);
    else if (k === "pagedown") this.move(PAGE);
    else if (k === "enter") this.runSelected();
    else if (k === "escape") this.close();
    else return false;
    return true;
  }

  render(cx) {
    const c = theme();
    this.rows = paletteRows(this.entries, this.query, this.recent);
    const count = this.selectable().length;
    if (this.selected >= count) this.selected = Math.max(0, count - 1);
    this.offset = scrolledTo(this.rows, this.selected, this.offset);

    const root = div().id("palette").w_full().flex().flex_col().text_sm().text_color(c.foreground)
      .when(this.focus, (e) => e.track_focus(this.focus))
      .on_key_down((event, kcx) => { if (this.key(event) && kcx) kcx.stop_propagation(); });
    const field = div().flex().flex_row().items_center().gap_2().px_3().h(44).border_b(1).border_color(c.border)
      .child(svg("frame/palette/command.svg").size(14).text_color(c.muted).flex_shrink_0());
    field.child(this.field ? div().flex_1().child(Input.new(this.field)) : div().flex_1().text_color(c.muted).child("Type a command…"));
    root.child(field);

    const list = div().id("rows").h(LIST_HEIGHT).overflow_hidden().py_0()
      .on_scroll_wheel((e) => {
        const dy = e && e.delta && typeof e.delta.y === "number" ? e.delta.y : 0;
        const total = this.rows.reduce((sum, r) => sum + (r.entry ? ROW_HEIGHT : TITLE_HEIGHT), 0);
        const next = Math.min(Math.max(0, this.offset - dy), Math.max(0, total - LIST_HEIGHT));
        if (next !== this.offset) { this.offset = next; this.cx.notify(); }
      });
    if (this.rows.length === 0) {
      root.child(list.child(div().px_3().py_2().text_color(c.muted).child("No matching commands")));
      return root;
    }
    // Only the rows in view are built; the first one is shifted up by what is scrolled past.
    const body = div().flex().flex_col();
    let top = 0;
    let index = -1;
    let first = true;
    for (const row of this.rows) {
      const height = row.entry ? ROW_HEIGHT : TITLE_HEIGHT;
      if (row.entry) index++;
      // A row the list's bottom edge would cut is left out: every row shown is whole.
      const visible = top + height > this.offset && top + height <= this.offset + LIST_HEIGHT;
      if (visible) {
        const item = row.entry ? this.entryRow(c, row, index) : div().h(TITLE_HEIGHT).flex().items_end().px_3().pb_1()
          .text_xs().text_color(c.muted).child(row.title);
        if (first) item.mt(top - this.offset);
        first = false;
        body.child(item);
      }
      top += height;
      if (top >= this.offset + LIST_HEIGHT) break;
    }
    return root.child(list.child(body));
  }

  entryRow(c, row, index) {
    const selected = index === this.selected;
    const item = div().id("entry-" + index).h(ROW_HEIGHT).flex().flex_row().items_center().gap_2().px_3().mx_1()
      .rounded(6).cursor_pointer().hover((s) => s.bg(c.hover))
      .on_click(() => { this.selected = index; this.runSelected(); })
      .child(div().flex_1().min_w_0().child(titleRun(row.entry.title, row.positions, c.foreground, c.accent)));
    if (selected) item.bg(c.selected || c.raised);
    if (row.entry.key) item.child(div().text_xs().text_color(c.muted).flex_shrink_0().child(row.entry.key));
    return item;
  }
}
