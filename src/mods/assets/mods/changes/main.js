// The panel named Changes: the Git changes of the focused folder with their line counts, the
// diff of the file picked (an untracked file as all-added lines), and a commit of everything.
// Every Git read is told to write nothing under .git.
import { View, div, uniform_list } from "zoda";
import { Input, InputState } from "dedo-rive";
import { exec, focused, panes, readTextFile, settings, spaces, theme, watchFolder } from "mirvo";

const READ = ["--no-optional-locks", "-c", "core.fsmonitor=false", "-c", "diff.autoRefreshIndex=false"];
const MAX_FILES = 1000;
const MAX_LINES = 1500;
const MAX_LINE = 4000;
const MAX_TEXT = 400000;
const REFRESH_MS = 10000;

export function kindOf(xy) {
  if (xy.includes("U") || xy === "AA" || xy === "DD") return "U";
  if (xy.includes("D")) return "D";
  if (xy === "??") return "?";
  if (xy.includes("A")) return "A";
  return "M";
}

export function parseStatus(out) {
  const files = [];
  for (const record of out.split("\u0000")) {
    if (record.length < 4) continue;
    files.push({ xy: record.slice(0, 2), kind: kindOf(record.slice(0, 2)), path: record.slice(3) });
  }
  return { files: files.slice(0, MAX_FILES), cut: files.length > MAX_FILES };
}

// `--numstat -z`: added, removed and path per record; several outputs are added together.
export function parseNumstat(outs) {
  const counts = new Map();
  for (const out of outs) {
    for (const record of out.split("\u0000")) {
      const m = /^(\d+|-)\t(\d+|-)\t(.*)$/s.exec(record.replace(/^\n/, ""));
      if (!m) continue;
      const was = counts.get(m[3]) || { added: 0, removed: 0 };
      counts.set(m[3], { added: was.added + (m[1] === "-" ? 0 : Number(m[1])),
                         removed: was.removed + (m[2] === "-" ? 0 : Number(m[2])) });
    }
  }
  return counts;
}

// A Git read's failure in words: what git said, else its exit.
function failureOf(run) {
  const said = String(run.stderr || "").trim().split("\n")[0];
  return said || "git ended with code " + run.code;
}

function reasonOf(error) {
  return error && typeof error === "object" && "message" in error ? String(error.message) : String(error);
}

function cut(line) {
  return line.length > MAX_LINE ? line.slice(0, MAX_LINE) + "… (line truncated)" : line;
}

/** @typedef {{kind: string, text: string, old?: number, new?: number}} DiffRow */

// Rows of a unified diff from its first "@@" line: kind, old and new line numbers, text.
export function diffRows(text) {
  const start = text.indexOf("\n@@");
  const body = text.startsWith("@@") ? text : start < 0 ? null : text.slice(start + 1);
  if (body === null) return null;
  /** @type {DiffRow[]} */
  const rows = [];
  let oldLine = 0;
  let newLine = 0;
  for (const line of body.split("\n")) {
    if (rows.length >= MAX_LINES) break;
    const head = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/.exec(line);
    if (head) {
      oldLine = Number(head[1]);
      newLine = Number(head[2]);
      rows.push({ kind: "hunk", text: cut(line) });
    } else if (line.startsWith("+")) rows.push({ kind: "add", new: newLine++, text: cut(line.slice(1)) });
    else if (line.startsWith("-")) rows.push({ kind: "del", old: oldLine++, text: cut(line.slice(1)) });
    else if (line.startsWith(" ")) rows.push({ kind: "same", old: oldLine++, new: newLine++, text: cut(line.slice(1)) });
  }
  return rows;
}

// An untracked file (or one added before the first commit): all its lines added under one head.
export function addedRows(text) {
  const lines = text.slice(0, MAX_TEXT).split("\n");
  if (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  /** @type {DiffRow[]} */
  const rows = [{ kind: "hunk", text: "@@ -0,0 +1," + lines.length + " @@" }];
  for (let i = 0; i < lines.length && rows.length < MAX_LINES; i++) rows.push({ kind: "add", new: i + 1, text: cut(lines[i]) });
  return rows;
}

function placeOf() {
  const focus = focused();
  const space = spaces().find((s) => s.active);
  let folder = null;
  let machine = space ? space.machine : null;
  if (focus) {
    const pane = focus.pane ? panes().find((p) => p.pane === focus.pane) : null;
    folder = (pane && pane.cwd) || focus.cwd || null;
    if (focus.terminal && focus.terminal.includes("/")) machine = focus.terminal.split("/")[0];
  }
  if (!folder && space) folder = space.folder || null;
  return folder ? { folder, machine } : null;
}

export default class Changes extends View {
  init(_props, cx) {
    this.cx = cx;
    this.place = null;
    this.state = "loading";  // "loading", "none" (not a repository), "ready", "failed"
    this.failure = null;     // why the last read failed
    this.files = [];
    this.cut = false;
    this.counts = new Map();
    this.picked = null;
    this.closed = false;
    this.diff = null;
    this.top = null;
    this.hasHead = true;
    this.commitError = null;
    // A shell without text fields shows no commit row.
    try {
      this.message = InputState.new({ placeholder: "Commit message" });
      this.message.on("change", (_v, ecx) => { if (ecx) ecx.notify(); });
    } catch {
      this.message = null;
    }
    this.unwatched = null;       // a folder the watcher could not take
    this.polling = null;         // the refresh timer, only while no watcher reports changes
  }

  // A local folder's watcher reports its changes; another machine's folder, or one the watcher
  // could not take, is looked at again every 10 s.
  poll(place) {
    const wanted = !!place && (!!place.machine || this.unwatched === place.folder);
    if (wanted && !this.polling) this.polling = this.cx.timer.every(REFRESH_MS, () => this.refresh());
    else if (!wanted && this.polling) {
      this.polling.cancel();
      this.polling = null;
    }
  }

  key() { return this.place ? (this.place.machine || "") + "\u0000" + this.place.folder : ""; }
  git(args) {
    const on = { cwd: this.top || this.place.folder };
    if (this.place.machine) on.on = this.place.machine;
    return exec("git", [...READ, ...args], on);
  }

  async refresh() {
    if (!this.place) return;
    const key = this.key();
    try {
      const top = await this.git(["rev-parse", "--show-toplevel"]);
      if (key !== this.key()) return;
      if (top.code !== 0) {
        if (/not a git repository/i.test(top.stderr)) this.state = "none";
        else { this.state = "failed"; this.failure = failureOf(top); }
        this.cx.notify();
        return;
      }
      this.top = top.stdout.trim();
      const head = await this.git(["rev-parse", "--verify", "-q", "HEAD"]);
      this.hasHead = head.code === 0;
      const status = await this.git(["status", "--porcelain=v1", "-z", "--no-renames", "--untracked-files=all"]);
      if (key !== this.key()) return;
      if (status.code !== 0) {
        this.state = "failed";
        this.failure = failureOf(status);
        this.cx.notify();
        return;
      }
      const listed = parseStatus(status.stdout);
      this.files = listed.files;
      this.cut = listed.cut;
      if (this.hasHead) {
        const numstat = await this.git(["diff", "HEAD", "--numstat", "-z", "--no-renames"]);
        this.counts = parseNumstat([numstat.stdout]);
      } else {
        const staged = await this.git(["diff", "--cached", "--numstat", "-z", "--no-renames"]);
        const working = await this.git(["diff", "--numstat", "-z", "--no-renames"]);
        this.counts = parseNumstat([staged.stdout, working.stdout]);
      }
      if (key !== this.key()) return;
      this.state = "ready";
      this.failure = null;
      const open = this.picked && this.files.find((f) => f.path === this.picked);
      const first = !this.closed && !open ? this.files[0] : open;
      if (first) await this.showDiff(first);
      else this.diff = null;
    } catch (e) {
      // Shown until the next refresh, which asks again.
      if (key !== this.key()) return;
      this.state = "failed";
      this.failure = reasonOf(e);
    }
    this.cx.notify();
  }

  async watch(folder) {
    this.watching = folder;
    if (this.unwatched === folder) this.unwatched = null;
    while (this.watching === folder) {
      try {
        await watchFolder(folder);
      } catch {
        if (this.watching === folder) {
          this.watching = null;
          this.unwatched = folder;
          this.cx.notify();
        }
        return;
      }
      if (this.watching === folder) this.refresh();
    }
  }

  async showDiff(file) {
    this.picked = file.path;
    try {
      if (file.xy === "??" || (file.kind === "A" && !this.hasHead)) {
        const text = await readTextFile(this.top + "/" + file.path, this.place.machine ? { on: this.place.machine } : {});
        this.diff = text === null ? { note: "No text diff available" }
          : text.includes("\u0000") ? { note: "Binary file changed" } : { rows: addedRows(text) };
      } else {
        const args = ["diff"];
        if (this.hasHead) args.push("HEAD");
        args.push("--no-ext-diff", "--no-textconv", "--no-color", "--", file.path);
        const out = await this.git(args);
        if (/^Binary files /m.test(out.stdout)) this.diff = { note: "Binary file changed" };
        else {
          const rows = diffRows(out.stdout);
          this.diff = rows ? { rows } : { note: "No text diff available" };
        }
      }
    } catch {
      this.diff = { note: "No text diff available" };
    }
    this.cx.notify();
  }

  async commit() {
    if (!this.message) return;
    const message = this.message.value();
    if (!message.trim()) return;
    this.commitError = null;
    const on = { cwd: this.top };
    if (this.place.machine) on.on = this.place.machine;
    try {
      const added = await exec("git", ["add", "-A"], on);
      const done = added.code === 0 ? await exec("git", ["commit", "-m", message], on) : added;
      if (done.code !== 0) this.commitError = "Commit failed: " + (done.stderr || done.stdout).trim();
      else this.message.set_value("");
    } catch (e) {
      this.commitError = "Commit failed: " + (e && typeof e === "object" && "message" in e ? String(e.message) : String(e));
    }
    await this.refresh();
  }

  render(cx) {
    const c = theme();
    const place = placeOf();
    const key = place ? (place.machine || "") + "\u0000" + place.folder : "";
    if (key !== this.key()) {
      this.place = place;
      this.top = null;
      this.state = "loading";
      this.files = [];
      this.picked = null;
      this.closed = false;
      this.diff = null;
      if (place) {
        this.refresh();
        if (!place.machine) this.watch(place.folder);
      }
    }
    this.poll(place);
    const panel = div().size_full().flex().flex_col().text_sm().text_color(c.foreground);
    const note = (text) => panel.child(div().p_3().text_color(c.muted).child(text));
    if (!place) return note("No folder");
    if (this.state === "loading") return note("Loading changes…");
    if (this.state === "none") return note("Not a git repository");
    if (this.state === "failed") return note("Couldn't read the changes: " + this.failure);

    if (this.message) panel.child(this.commitRow(c));
    if (this.commitError) panel.child(div().px_2().text_xs().text_color(c.blocked).child(this.commitError));
    if (this.files.length === 0) return note("No uncommitted changes");
    return this.listAndDiff(c, panel);
  }

  commitRow(c) {
    return div().flex().flex_row().items_center().gap_2().p_2()
      .child(div().flex_1().child(Input.new(this.message).id("message").w_full().px_2().h(26).rounded(6).text_sm()
        .border_1().border_color(c.input || c.border).bg(c.background).focus((s) => s.border_color(c.ring || c.accent))))
      .child(div().id("commit").px_2().h(26).flex().items_center().rounded(6).text_sm()
        .bg(this.message.value().trim() ? c.solid || c.accent : c.raised)
        .text_color(this.message.value().trim() ? c.solid_foreground || c.background : c.dim)
        .cursor_pointer().on_click(() => this.commit()).child("Commit"));
  }

  listAndDiff(c, panel) {
    const list = div().flex().flex_col().max_h(220).overflow_y_scroll().py_1();
    for (const file of this.files) {
      const counts = this.counts.get(file.path);
      const color = file.kind === "A" || file.kind === "?" ? c.ansi2 : file.kind === "M" ? c.blocked : c.ansi1;
      const row = div().id("c-" + file.path).flex().flex_row().items_center().gap_2().px_2().h(22).cursor_pointer()
        .hover((s) => s.bg(c.hover)).on_click(() => {
          if (this.picked === file.path) { this.picked = null; this.closed = true; this.diff = null; this.cx.notify(); }
          else this.showDiff(file);
        })
        .child(div().w(12).text_xs().text_color(color).child(file.kind))
        .child(div().truncate().flex_1().child(file.path));
      if (this.picked === file.path) row.bg(c.selected || c.raised);
      if (counts) row.child(div().text_xs().text_color(c.ansi2).child("+" + counts.added))
        .child(div().text_xs().text_color(c.ansi1).child("-" + counts.removed));
      list.child(row);
    }
    panel.child(list);
    if (this.cut) panel.child(div().px_2().text_xs().text_color(c.muted).child("Showing the first 1,000 changed files"));

    const family = String((settings() && settings().font_family) || "JetBrains Mono");
    const view = div().flex_1().overflow_y_scroll().border_t(1).border_color(c.border).font_family(family).text_size(11);
    if (!this.diff) view.child(div().p_3().text_color(c.muted).child("Select a file to view its changes"));
    else if (this.diff.note) view.child(div().p_3().text_color(c.muted).child(this.diff.note));
    else {
      const rows = this.diff.rows;
      view.child(uniform_list("diff", rows.length, (i) => String(i), (range) => {
        const items = [];
        for (let i = range.start; i < range.end; i++) {
          const row = rows[i];
          const line = div().flex().flex_row().gap_2().px_2().whitespace_nowrap();
          if (row.kind === "add") line.bg(/** @type {import("zoda").Color} */ (c.ansi2 + "26"));
          if (row.kind === "del") line.bg(/** @type {import("zoda").Color} */ (c.ansi1 + "26"));
          if (row.kind === "hunk") line.text_color(c.muted);
          items.push(line.child(div().w(32).text_color(c.dim).child(row.old === undefined ? "" : String(row.old)))
            .child(div().w(32).text_color(c.dim).child(row.new === undefined ? "" : String(row.new)))
            .child(div().child(row.text)));
        }
        return items;
      }).size_full());
    }
    return panel.child(view);
  }
}
