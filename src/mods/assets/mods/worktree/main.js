// The worktree dialog: a new checkout of a branch under ~/.mirvo/worktrees, the checkouts of a
// repository to open, or the removal of a linked one with what would be lost. Props: { space,
// action: "new" | "open" | "remove" } or { folder, machine }; optional branch, tab and argv (with
// a branch it does its work at once). Git always gets its arguments as a list, here or there.
import { View, div } from "zoda";
import { Input, InputState } from "dedo-rive";
import { closeOverlay, exec, home, notify, panes, props, run, spaces, theme } from "mirvo";

const REFOCUS_MS = 600;
const GIT = ["--no-optional-locks", "-c", "core.fsmonitor=false"];
const SUBMODULES = 'printf "%s %s\\0" "$sha1" "$displaypath"';

// A branch name as a folder name: runs of anything but letters, digits, ".", "_" and "-" become
// one "-", with none left at either end.
export function branchSlug(branch) {
  return String(branch).replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^-+|-+$/g, "");
}

export function worktreePath(homeDir, repo, branch) {
  return String(homeDir).replace(/\/+$/, "") + "/.mirvo/worktrees/" + repo + "/" + branchSlug(branch);
}

// The home folder part of a path written as "~".
export function tilde(path, homeDir) {
  const base = String(homeDir || "").replace(/\/+$/, "");
  if (base && (path === base || path.startsWith(base + "/"))) return "~" + path.slice(base.length);
  return path;
}

// What the two rev-parse answers say: top folder, main checkout, name, linked or not.
export function repoFacts(top, common) {
  const topDir = top.trim().replace(/\/+$/, "");
  const commonDir = common.trim().replace(/\/+$/, "");
  const main = commonDir.endsWith("/.git") ? commonDir.slice(0, -5) : commonDir;
  return { top: topDir, main, name: main.split("/").pop() || main, linked: commonDir !== topDir + "/.git" };
}

// `git worktree list --porcelain`: checkouts in the order listed, bare and prunable ones left out.
export function parseWorktrees(text) {
  const out = [];
  for (const block of String(text).split(/\n\s*\n/)) {
    const entry = { path: null, head: null, branch: null, bare: false, prunable: false };
    for (const line of block.split("\n")) {
      if (line.startsWith("worktree ")) entry.path = line.slice(9);
      else if (line.startsWith("HEAD ")) entry.head = line.slice(5).trim();
      else if (line.startsWith("branch ")) entry.branch = line.slice(7).replace(/^refs\/heads\//, "");
      else if (line === "bare") entry.bare = true;
      else if (line === "prunable" || line.startsWith("prunable ")) entry.prunable = true;
    }
    if (entry.path && !entry.bare && !entry.prunable) out.push(entry);
  }
  return out;
}

// The main checkout first, then by the last commit's time, newest first.
export function orderWorktrees(list, main, times) {
  const t = (w) => (times.has(w.head) ? times.get(w.head) : 0);
  const first = list.filter((w) => w.path === main);
  const rest = list.filter((w) => w.path !== main).sort((a, b) => t(b) - t(a));
  return [...first, ...rest];
}

export function filterWorktrees(list, text) {
  const f = String(text || "").trim().toLowerCase();
  if (!f) return list;
  return list.filter((w) => (w.branch || "").toLowerCase().includes(f) || w.path.toLowerCase().includes(f));
}

export function age(seconds) {
  const s = Math.max(0, seconds);
  if (s < 3600) return Math.floor(s / 60) + "m";
  if (s < 86400) return Math.floor(s / 3600) + "h";
  if (s < 30 * 86400) return Math.floor(s / 86400) + "d";
  return Math.floor(s / (30 * 86400)) + "mo";
}

const inside = (path, folder) => path === folder || path.startsWith(folder.replace(/\/+$/, "") + "/");

// The space whose place lies in `checkout`: a place in a deeper checkout belongs to that one.
export function spaceIn(checkout, checkouts, list, placeOf) {
  for (const space of list) {
    const place = placeOf(space);
    if (!place || !inside(place, checkout)) continue;
    const deepest = checkouts.filter((w) => inside(place, w)).sort((a, b) => b.length - a.length)[0];
    if (deepest === checkout) return space;
  }
  return null;
}

// A space's place: the first pane's working folder among its tabs, else its folder.
export function placeOf(space, allPanes) {
  const ids = new Set((space.tabs || []).map((t) => t.id));
  const pane = allPanes.find((p) => ids.has(p.tab) && p.cwd);
  return pane ? pane.cwd : space.folder || "";
}

// Submodules with commits on no remote and not in the commit the parent pins: their names.
export async function unpushedSubmodules(git, top) {
  const listed = await git(["submodule", "foreach", "--quiet", "--recursive", SUBMODULES], top);
  if (listed.code !== 0) return [];
  const names = [];
  for (const record of listed.stdout.split("\0")) {
    const at = record.indexOf(" ");
    if (at < 0) continue;
    const pinned = record.slice(0, at);
    const path = record.slice(at + 1).trim();
    if (!path) continue;
    const folder = top + "/" + path;
    let ahead = await git(["rev-list", "HEAD", "--not", "--remotes", pinned], folder);
    if (ahead.code !== 0) ahead = await git(["rev-list", "HEAD", "--not", "--remotes"], folder);
    if (ahead.code === 0 && ahead.stdout.trim() !== "") names.push(path);
  }
  return names;
}

// A rejection's or an exception's sentence.
function errorText(e) {
  return String(e && typeof e === "object" && "message" in e ? e.message : e);
}

export default class Worktree extends View {
  init(_props, cx) {
    this.cx = cx;
    const p = props() || {};
    this.p = p;
    this.action = p.action === "new" || p.action === "remove" ? p.action : "open";
    this.state = "loading";     // "loading" | "none" | "ready" | "failed"
    this.message = null;        // a failure or a refusal shown in place of the action
    this.repo = null;
    this.homeDir = null;
    this.folder = null;
    this.machine = typeof p.machine === "string" && p.machine ? p.machine : null;
    this.error = null;          // under the field
    this.busy = false;
    this.worktrees = [];
    this.selected = 0;
    this.filter = "";
    this.warnings = null;       // { dirty, submodules } when the dialog opened
    this.warnedChange = false;
    try {
      this.field = InputState.new({ placeholder: this.action === "new" ? "Branch name" : "Filter by branch or path",
                                    value: this.action === "new" && typeof p.branch === "string" ? p.branch : "" });
      this.field.on("change", (_e, ecx) => { this.filter = String(this.field.value()); this.selected = 0;
                                             if (ecx) ecx.notify(); });
      this.field.on("submit", (_e, ecx) => { this.enter(); if (ecx) ecx.notify(); });
    } catch {
      this.field = null;
    }
    if (this.action === "new" && typeof p.branch === "string") this.filter = p.branch;
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
    this.start();
  }

  takeKeyboard() {
    try { if (this.field && this.action !== "remove") this.field.focus(); } catch { /* not shown yet */ }
  }

  close() {
    if (typeof this.p.overlay === "string") closeOverlay(this.p.overlay);
  }

  git(args, cwd) {
    const options = { cwd };
    if (this.machine) options.on = this.machine;
    return exec("git", [...GIT, ...args], options);
  }

  space() {
    return typeof this.p.space === "string" ? spaces().find((s) => s.id === this.p.space) || null : null;
  }

  async machineHome() {
    if (!this.machine) return home();
    try {
      const out = await exec("sh", ["-c", 'printf %s "$HOME"'], { on: this.machine });
      if (out.code === 0 && out.stdout.trim()) return out.stdout.trim();
    } catch { /* no sh there */ }
    try {
      const out = await exec("powershell", ["-NoProfile", "-NonInteractive", "-Command", "[Console]::Write($HOME)"],
                             { on: this.machine });
      if (out.code === 0 && out.stdout.trim()) return out.stdout.trim();
    } catch { /* neither */ }
    return null;
  }

  async start() {
    try {
      const space = this.space();
      if (space && !this.machine && space.machine) this.machine = space.machine;
      let folder = typeof this.p.folder === "string" && this.p.folder ? this.p.folder : null;
      if (!folder && space) folder = placeOf(space, panes()) || null;
      this.homeDir = await this.machineHome();
      if (!folder) folder = this.homeDir;
      if (!folder) { this.fail("Could not find the remote home folder."); return; }
      this.folder = folder;
      const top = await this.git(["rev-parse", "--show-toplevel"], folder);
      const common = await this.git(["rev-parse", "--path-format=absolute", "--git-common-dir"], folder);
      if (top.code !== 0 || common.code !== 0) {
        this.state = "none";
        this.cx.notify();
        return;
      }
      this.repo = repoFacts(top.stdout, common.stdout);
      if (this.action === "open") await this.loadWorktrees();
      // What removing would lose is known before the question shows.
      if (this.action === "remove" && this.repo.linked) this.warnings = await this.risks();
      if (this.state === "loading") this.state = "ready";
      this.cx.notify();
      if (typeof this.p.branch === "string" && this.p.branch && this.action !== "remove") await this.atOnce();
    } catch (e) {
      this.fail(errorText(e));
    }
  }

  fail(message) {
    this.state = "failed";
    this.message = message;
    this.cx.notify();
  }

  async atOnce() {
    if (this.action === "new") return this.create(this.p.branch);
    const found = this.worktrees.findIndex((w) => w.branch === this.p.branch);
    if (found >= 0) { this.selected = found; return this.openChosen(this.worktrees[found]); }
    return undefined;
  }

  async loadWorktrees() {
    const listed = await this.git(["worktree", "list", "--porcelain"], this.repo.top);
    if (listed.code !== 0) { this.fail(listed.stderr.trim() || "git worktree list failed"); return; }
    const list = parseWorktrees(listed.stdout);
    const heads = [...new Set(list.map((w) => w.head).filter((h) => /^[0-9a-f]{7,64}$/.test(h || "")))];
    const times = new Map();
    if (heads.length > 0) {
      const shown = await this.git(["show", "-s", "--format=%H %ct", ...heads], this.repo.top);
      for (const line of shown.stdout.split("\n")) {
        const [sha, ct] = line.trim().split(" ");
        if (sha && ct) times.set(sha, Number(ct));
      }
    }
    this.times = times;
    this.worktrees = orderWorktrees(list, this.repo.main, times);
  }

  async risks() {
    const status = await this.git(["status", "--porcelain", "--ignore-submodules=none"], this.repo.top);
    const dirty = status.code === 0 && status.stdout.trim() !== "";
    const submodules = await unpushedSubmodules((a, cwd) => this.git(a, cwd), this.repo.top);
    return { dirty, submodules };
  }

  title() {
    const of = this.repo && this.repo.name ? " of " + this.repo.name : "";
    if (this.action === "new") return "New worktree" + of;
    if (this.action === "open") return "Open worktree" + of;
    const space = this.space();
    return "Remove worktree " + (space ? space.name : "") + "?";
  }

  enter() {
    if (this.busy || this.state !== "ready") return;
    if (this.action === "new") this.create(this.filter);
    else if (this.action === "open") {
      const shown = filterWorktrees(this.worktrees, this.filter);
      if (shown[this.selected]) this.openChosen(shown[this.selected]);
    } else this.remove();
  }

  async create(raw) {
    const branch = String(raw || "").trim();
    if (!branch) { this.error = "Type a branch name."; this.cx.notify(); return; }
    this.busy = true;
    this.error = null;
    this.cx.notify();
    try {
      const valid = await this.git(["check-ref-format", "--branch", branch], this.repo.top);
      if (valid.code !== 0 || !branchSlug(branch)) {
        this.error = (valid.stderr.trim() || "fatal: '" + branch + "' is not a valid branch name").replace(/^fatal: /, "");
        return;
      }
      if (!this.homeDir) { this.error = "Could not find the remote home folder."; return; }
      const path = worktreePath(this.homeDir, this.repo.name, branch);
      const known = await this.git(["rev-parse", "--verify", "--quiet", "refs/heads/" + branch], this.repo.top);
      const args = known.code === 0 ? ["worktree", "add", path, branch] : ["worktree", "add", "-b", branch, path, "HEAD"];
      const added = await this.git(args, this.repo.top);
      if (added.code !== 0) { this.error = added.stderr.trim() || "git worktree add failed"; return; }
      const made = { folder: path, machine: this.machine || "" };
      if (typeof this.p.tab === "string") made.tab = this.p.tab;
      if (Array.isArray(this.p.argv)) made.argv = this.p.argv.filter((a) => typeof a === "string");
      run("space.new", made);
      this.close();
    } catch (e) {
      this.error = errorText(e);
    } finally {
      this.busy = false;
      this.cx.notify();
    }
  }

  openChosen(worktree) {
    const all = panes();
    const space = spaceIn(worktree.path, this.worktrees.map((w) => w.path),
                          spaces().filter((s) => (s.machine || null) === this.machine), (s) => placeOf(s, all));
    if (space) run("space.select", { id: space.id });
    else run("space.new", { folder: worktree.path, machine: this.machine || "" });
    this.close();
  }

  async remove() {
    if (!this.repo.linked) return;
    this.busy = true;
    this.cx.notify();
    try {
      const now = await this.risks();
      const before = this.warnings || { dirty: false, submodules: [] };
      const grew = (now.dirty && !before.dirty) || now.submodules.some((s) => !before.submodules.includes(s));
      this.warnings = { dirty: now.dirty || before.dirty, submodules: [...new Set([...before.submodules, ...now.submodules])] };
      if (grew && !this.warnedChange) {
        this.warnedChange = true;
        return;
      }
      const space = this.space();
      if (space) run("space.close", { id: space.id, confirmed: true });
      const force = this.warnings.dirty || this.warnings.submodules.length > 0;
      const args = ["worktree", "remove", ...(force ? ["--force"] : []), this.repo.top];
      this.close();
      const removed = await this.git(args, this.repo.main);
      if (removed.code !== 0)
        notify({ title: "Couldn't remove " + tilde(this.repo.top, this.homeDir), body: removed.stderr.trim(), level: "error" });
    } finally {
      this.busy = false;
      this.cx.notify();
    }
  }

  onKey(e) {
    const key = e && typeof e.key === "string" ? e.key : "";
    if (key === "escape") { this.close(); return true; }
    if (key === "enter" && (!this.field || this.action === "remove")) { this.enter(); return true; }
    if (this.action === "open" && (key === "up" || key === "down")) {
      const count = filterWorktrees(this.worktrees, this.filter).length;
      if (count > 0) this.selected = (this.selected + (key === "down" ? 1 : -1) + count) % count;
      return true;
    }
    if (this.field || this.action === "remove") return false;
    // A shell without text fields: the dialog keeps the typed text itself.
    const m = (e && e.modifiers) || {};
    if (key === "backspace") { this.filter = this.filter.slice(0, -1); this.selected = 0; return true; }
    if (e && typeof e.key_char === "string" && e.key_char && !m.control && !m.platform) {
      this.filter += e.key_char;
      this.selected = 0;
      return true;
    }
    return false;
  }

  render(cx) {
    const c = theme();
    const root = div().id("worktree").size_full().flex().flex_col().gap_2().p_4().bg(c.popover || c.surface)
      .text_color(c.foreground).on_key_down((e, ecx) => { if (this.onKey(e) && ecx) ecx.notify(); });
    root.child(div().flex().flex_row().items_center()
      .child(div().flex_1().truncate().font_semibold().child(this.title()))
      .child(div().text_xs().text_color(c.muted).child("Esc")));
    if (this.state === "loading") return root.child(div().text_sm().text_color(c.muted).child("Loading…"));
    if (this.state === "failed") return root.child(div().text_sm().text_color(c.blocked).child(this.message));
    if (this.state === "none") {
      const where = this.folder ? tilde(this.folder, this.homeDir) : "This folder";
      return root.child(div().text_sm().text_color(c.muted).child(where + " is not in a git repository."));
    }
    if (this.action === "new") return this.newBody(c, root);
    if (this.action === "open") return this.openBody(c, root);
    return this.removeBody(c, root);
  }

  fieldElement(c) {
    const box = (e) => e.w_full().px_2().h(28).rounded(6).text_sm().border_1().border_color(c.input || c.border).bg(c.background);
    return this.field ? box(Input.new(this.field)).focus((s) => s.border_color(c.ring || c.accent))
      : box(div().flex().items_center()).text_color(this.filter ? c.foreground : c.muted).child(this.filter || " ");
  }

  newBody(c, root) {
    root.child(div().text_xs().text_color(c.muted).child("Branch"));
    root.child(this.fieldElement(c));
    const branch = this.filter.trim();
    if (branch && this.homeDir)
      root.child(div().text_xs().text_color(c.muted).truncate()
        .child(tilde(worktreePath(this.homeDir, this.repo.name, branch), this.homeDir)));
    if (this.error) root.child(div().text_xs().text_color(c.blocked).child(this.error));
    root.child(div().flex().flex_row().justify_end().child(div().id("create").px_3().py_1().rounded(6).cursor_pointer()
      .bg(c.accent).text_color(c.accent_foreground).on_click(() => this.create(this.filter))
      .child(this.busy ? "Creating…" : "Create")));
    return root;
  }

  openBody(c, root) {
    root.child(this.fieldElement(c));
    const shown = filterWorktrees(this.worktrees, this.filter);
    if (shown.length === 0) return root.child(div().text_sm().text_color(c.muted).child("No matching worktrees."));
    if (this.selected >= shown.length) this.selected = 0;
    const now = Date.now() / 1000;
    const list = div().flex().flex_col().overflow_y_scroll();
    shown.forEach((w, i) => {
      const item = div().id("worktree-" + i).flex().flex_row().items_center().gap_2().px_2().h(32).rounded(6).text_sm()
        .cursor_pointer().hover((s) => s.bg(c.hover)).on_click(() => this.openChosen(w))
        .child(div().max_w(200).truncate().child(w.branch || (w.head ? w.head.slice(0, 7) : "detached")))
        .child(div().flex_1().truncate().text_xs().text_color(c.muted).child(tilde(w.path, this.homeDir)));
      if (this.times && this.times.has(w.head))
        item.child(div().text_xs().text_color(c.muted).child(age(now - this.times.get(w.head))));
      if (i === this.selected) item.bg(c.selected || c.raised);
      list.child(item);
    });
    return root.child(list);
  }

  removeBody(c, root) {
    if (!this.repo.linked)
      return root.child(div().text_sm().text_color(c.muted).child("This is the repository's main checkout, not a worktree."));
    root.child(div().text_sm().child("Closes the space and deletes " + tilde(this.repo.top, this.homeDir) +
                                     ". The branch stays."));
    const w = this.warnings;
    if (w && w.dirty) root.child(div().text_sm().text_color(c.blocked).child("It has uncommitted changes: they will be lost."));
    if (w && w.submodules.length > 0)
      root.child(div().text_sm().text_color(c.blocked).child("Submodule " + w.submodules.join(", ") +
        " has commits that aren't pushed anywhere: they will be lost."));
    if (this.warnedChange)
      root.child(div().text_sm().text_color(c.working).child("It changed since this opened. Enter again removes it anyway."));
    root.child(div().flex().flex_row().justify_end().gap_2()
      .child(div().id("cancel").px_3().py_1().rounded(6).cursor_pointer().bg(c.hover).on_click(() => this.close())
        .child("Cancel"))
      .child(div().id("remove").px_3().py_1().rounded(6).cursor_pointer().bg(c.blocked).text_color(c.background)
        .on_click(() => this.remove()).child("Remove")));
    return root;
  }
}
