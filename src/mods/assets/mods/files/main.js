// The panel named Files: a lazy browser of the focused pane's folder (on its machine), with Git
// marks and a bounded read-only preview of a file.
import { View, div, svg, uniform_list } from "zoda";
import { Editor, EditorState } from "dedo-rive";
import { exec, focused, panes, readTextFile, settings, spaces, terminals, theme, watchFolder } from "mirvo";

const PER_FOLDER = 500;
const TOTAL = 5000;
const MAX_DEPTH = 40;
const REFRESH_MS = 10000;
const MAX_PREVIEW = 400000;
const LIMIT_NOTE = "File list limited to 500 entries per folder and 5,000 total";
const GIT = ["--no-optional-locks", "-c", "core.fsmonitor=false"];
// Every entry of a folder, hidden ones too, .git left out, at most 501: kind and name, NUL-separated.
const LIST_SH = 'cd "$1" 2>/dev/null || exit 3; n=0; for f in * .[!.]* ..?*; do [ -e "$f" ] || [ -L "$f" ] || ' +
  'continue; [ "$f" = .git ] && continue; n=$((n+1)); [ $n -gt 501 ] && break; if [ -d "$f" ]; then printf "d\\0%s\\0" ' +
  '"$f"; else printf "f\\0%s\\0" "$f"; fi; done';
const LANGS = { ts: "js", tsx: "js", mts: "js", cts: "js", jsx: "js", mjs: "js", js: "js", toml: "yaml", yaml: "yaml",
                yml: "yaml", jsonc: "json", json: "json", svelte: "html", vue: "html", html: "html", py: "python",
                rs: "rust", go: "go", c: "c", h: "cpp", cpp: "cpp", cc: "cpp", hpp: "cpp", sh: "bash", md: "markdown",
                css: "css", rb: "ruby", java: "java" };

export function language(path) {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : LANGS[path.slice(dot + 1).toLowerCase()] || "";
}

// Entries read by the listing loop: folders first, then names in locale order, at most 500.
export function parseListing(out) {
  const parts = out.split("\u0000");
  const entries = [];
  for (let i = 0; i + 1 < parts.length; i += 2) entries.push({ dir: parts[i] === "d", name: parts[i + 1] });
  entries.sort((a, b) => (a.dir !== b.dir ? (a.dir ? -1 : 1) : a.name.localeCompare(b.name)));
  return { entries: entries.slice(0, PER_FOLDER), cut: entries.length > PER_FOLDER };
}

// Marks from `git status --porcelain=v1 -z`: path (relative to the top) to "?" (untracked), "A",
// "U", "D" or "M".
export function parseMarks(out) {
  const marks = new Map();
  for (const record of out.split("\u0000")) {
    if (record.length < 4) continue;
    const xy = record.slice(0, 2);
    const path = record.slice(3);
    let mark = "M";
    if (xy === "??") mark = "?";
    else if (xy.includes("A")) mark = "A";
    if (xy.includes("U") || xy === "AA" || xy === "DD") mark = "U";
    else if (xy.includes("D")) mark = "D";
    marks.set(path, mark);
  }
  return marks;
}

// Why a listing failed, in words: the program's own complaint, else its exit.
export function listingFailure(run) {
  if (run.code === 3) return "the folder can't be opened";
  const said = String(run.stderr || "").trim().split("\n")[0];
  return said || "the listing ended with code " + run.code;
}

export function reasonOf(error) {
  return error && typeof error === "object" && "message" in error ? String(error.message) : String(error);
}

// What a file's text shows as: the text, cut with a closing line when it is too long.
export function previewText(text) {
  if (text === null) return { note: "This file is no longer available" };
  if (text.includes("\u0000")) return { note: "Binary file · no text preview" };
  if (text.length > MAX_PREVIEW) return { text: text.slice(0, MAX_PREVIEW) + "\n… (file truncated)" };
  return { text };
}

export function placeOf() {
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

export default class Files extends View {
  init(_props, cx) {
    this.cx = cx;
    this.place = null;
    this.listings = new Map();   // folder -> {entries, cut} or "loading"
    this.previous = new Map();   // the listings before a refresh, shown until the new ones come
    this.generation = 0;         // listings asked before a refresh or a move are dropped
    this.open = new Map();       // place key -> set of open folders
    this.file = new Map();       // place key -> open file
    this.preview = null;
    this.marks = new Map();
    this.top = null;
    this.total = 0;
    this.watching = null;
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
  on() { return this.place && this.place.machine ? { on: this.place.machine } : {}; }

  // Lists the shown folders again: render asks for every folder in view that has no listing.
  refresh() {
    this.previous = this.listings;
    this.listings = new Map();
    this.generation++;
    this.total = 0;
    this.readMarks();
    this.cx.notify();
  }

  async list(folder, depth) {
    if (this.listings.has(folder) || depth > MAX_DEPTH) return;
    this.listings.set(folder, "loading");
    const generation = this.generation;
    try {
      const run = await exec("sh", ["-c", LIST_SH, "sh", folder], this.on());
      if (generation !== this.generation) return;
      if (run.code !== 0) {
        this.listings.set(folder, { failed: listingFailure(run) });
        this.cx.notify();
        return;
      }
      const listing = parseListing(run.stdout);
      const room = Math.max(0, TOTAL - this.total);
      if (listing.entries.length > room) { listing.entries = listing.entries.slice(0, room); listing.cut = true; }
      this.total += listing.entries.length;
      this.listings.set(folder, listing);
    } catch (e) {
      if (generation !== this.generation) return;
      this.listings.set(folder, { failed: reasonOf(e) });
    }
    this.cx.notify();
  }

  // The folder's listing in view: the new one once it came, else the one before the refresh.
  shown(folder, depth) {
    this.list(folder, depth);
    const listing = this.listings.get(folder);
    return listing === "loading" ? this.previous.get(folder) || listing : listing;
  }

  async readMarks() {
    if (!this.place) return;
    try {
      const on = Object.assign({ cwd: this.place.folder }, this.on());
      const top = await exec("git", ["rev-parse", "--show-toplevel"], on);
      if (top.code !== 0) { this.marks = new Map(); this.top = null; return; }
      const status = await exec("git", [...GIT, "status", "--porcelain=v1", "-z", "--no-renames",
                                        "--untracked-files=all"], on);
      this.top = top.stdout.trim();
      this.marks = status.code === 0 ? parseMarks(status.stdout) : new Map();
      this.cx.notify();
    } catch {
      // the next refresh asks again
    }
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

  async showFile(path) {
    this.file.set(this.key(), path);
    this.preview = { path, loading: true };
    this.cx.notify();
    try {
      const text = await readTextFile(path, this.on());
      this.preview = Object.assign({ path }, previewText(text));
      if (this.preview.text !== undefined) this.preview.editor = this.codeView(language(path), this.preview.text);
    } catch {
      this.preview = { path, note: "Cannot preview this file (binary, too large, or unreadable)" };
    }
    this.cx.notify();
  }

  // A read-only code view for the language, highlighted by the shipped grammars in the theme's
  // syntax colours; one per language, given each file's text in turn.
  codeView(lang, text) {
    this.editors = this.editors || new Map();
    let editor = this.editors.get(lang);
    if (!editor) {
      const c = theme();
      const family = String((settings() && settings().font_family) || "JetBrains Mono");
      editor = EditorState.new({ language: lang, value: text, readonly: true, line_numbers: false, soft_wrap: false,
                                 font_family: family, font_size: 12,
                                 syntax: { keyword: c.ansi5, string: c.ansi2, comment: c.dim, function: c.ansi4,
                                           type: c.ansi3, number: c.ansi1, constant: c.ansi6 } });
      this.editors.set(lang, editor);
    } else {
      editor.set_value(text);
    }
    return editor;
  }

  render(cx) {
    const c = theme();
    const place = placeOf();
    const key = place ? (place.machine || "") + "\u0000" + place.folder : "";
    if (key !== this.key()) {
      this.place = place;
      this.listings.clear();
      this.previous.clear();
      this.generation++;
      this.total = 0;
      this.preview = null;
      if (place) {
        this.list(place.folder, 0);
        this.readMarks();
        if (!place.machine && this.watching !== place.folder) this.watch(place.folder);
        const file = this.file.get(key);
        if (file) this.showFile(file);
      }
    }
    this.poll(place);
    const panel = div().size_full().flex().flex_col().text_sm().text_color(c.foreground);
    if (!place) return panel.child(div().p_3().text_color(c.muted).child("No folder"));
    if (this.preview) return panel.child(this.previewView(c));
    const root = this.shown(place.folder, 0);
    if (!root || root === "loading") return panel.child(div().p_3().text_color(c.muted).child("Loading files…"));
    if (root.failed) return panel.child(div().p_3().text_color(c.muted).child("Couldn't list this folder: " + root.failed));
    if (root.entries.length === 0) return panel.child(div().p_3().text_color(c.muted).child("No files"));
    // The open tree flattened, drawn as a list that renders only the rows in view.
    const flat = [];
    let cut = false;
    const open = this.open.get(key) || new Set();
    this.open.set(key, open);
    const walk = (folder, depth) => {
      const listing = this.shown(folder, depth);
      if (!listing || listing === "loading" || listing.failed) {
        flat.push({ loading: true, failed: listing && listing !== "loading" ? listing.failed : null, depth, path: folder + "/…" });
        return;
      }
      cut = cut || listing.cut;
      for (const entry of listing.entries) {
        const path = folder + "/" + entry.name;
        flat.push({ entry, depth, path });
        if (entry.dir && open.has(path)) walk(path, depth + 1);
      }
    };
    walk(place.folder, 0);
    const rowOf = (item) => {
      if (item.loading) return div().h(22).pl(8 + item.depth * 12).text_xs().text_color(c.muted).truncate()
        .child(item.failed ? "Couldn't list this folder: " + item.failed : "Loading files…");
      const { entry, depth, path } = item;
      const rel = this.top && path.startsWith(this.top + "/") ? path.slice(this.top.length + 1) : null;
      const mark = rel !== null ? this.marks.get(rel) : undefined;
      const row = div().id("f-" + path).flex().flex_row().items_center().gap_1().h(22).pl(8 + depth * 12).pr_2()
        .cursor_pointer().hover((s) => s.bg(c.hover))
        .child(svg("mods/files/" + (entry.dir ? (open.has(path) ? "chevron-down.svg" : "chevron-right.svg") : "file.svg")).size(12)
          .text_color(c.muted))
        .child(div().truncate().flex_1().child(entry.name));
      if (mark) row.child(div().text_xs().text_color(mark === "A" || mark === "?" ? c.ansi2 : mark === "M" ? c.blocked : c.ansi1)
        .child(mark));
      return row;
    };
    // The rows are built while the list is laid out, where they may not take handlers of their
    // own: a press comes to the list with the row's key, its path.
    const byPath = new Map(flat.map((item) => [item.path, item]));
    const rows = uniform_list("files", flat.length, (i) => flat[i].path, (range) => {
      const items = [];
      for (let i = range.start; i < range.end; i++) items.push(rowOf(flat[i]));
      return items;
    }).flex_1().on_item_click((path, kcx) => {
      const item = byPath.get(path);
      if (!item || item.loading) return;
      if (!item.entry.dir) { this.showFile(path); return; }
      if (open.has(path)) open.delete(path);
      else { open.add(path); this.list(path, item.depth + 1); }
      if (kcx) kcx.notify();
    });
    panel.child(rows);
    if (cut) panel.child(div().px_3().py_1().text_xs().text_color(c.muted).child(LIMIT_NOTE));
    return panel;
  }

  previewView(c) {
    const p = this.preview;
    const head = div().flex().flex_row().items_center().gap_2().px_2().h(28).text_xs().text_color(c.muted)
      .child(div().id("back").cursor_pointer().px_1().hover((s) => s.text_color(c.foreground)).on_click((_e, ecx) => {
        this.preview = null;
        this.file.delete(this.key());
        if (ecx) ecx.notify();
      }).child("←"))
      .child(div().truncate().child(p.path.split("/").pop()));
    const body = div().flex_1().min_h(0).px_2();
    if (p.loading) body.child(div().text_color(c.muted).child("Loading files…"));
    else if (p.note) body.child(div().text_color(c.muted).child(p.note));
    else body.child(Editor.new(p.editor).id("preview").size_full());
    return div().size_full().flex().flex_col().child(head).child(body);
  }
}
