// The "Add a machine" dialog: the named hosts of ~/.ssh/config and the files it includes, a field
// for any other way ssh reaches a machine, and `mrc machine add`. When the add needs the person
// (a password, a host key, a login) it runs again in a terminal of its own; a Mac gets a card
// about allowing its folders. Opened with props { bar: target } it is that terminal's top bar.
import { View, div } from "zoda";
import { Input, InputState } from "dedo-rive";
import { closeOverlay, exec, home, mrc, openOverlay, props, readTextFile, theme } from "mirvo";

export const MAX_DEPTH = 16;
const MAX_FILES = 256;
const WAIT_POLL_MS = 3000;
const REFOCUS_MS = 600;
const FALLBACK_KINDS = ["mrc_missing", "incompatible", "login_needed", "auth_failed", "host_key"];
const NEEDS_PERSON = /password|passphrase|host key|permission denied|login/i;
const MAC_SETTING = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

// Expands one Include pattern into existing files. The pattern is the script's first argument,
// never part of the script: the shell only globs it (no field splitting, no substitution).
export const GLOB_SCRIPT = 'IFS=; for f in $1; do [ -f "$f" ] && printf \'%s\\0\' "$f"; done; exit 0';

// One line's keyword and arguments as ssh reads them: "Key value", "Key=value", double quotes
// grouping blanks.
export function splitLine(line) {
  const text = line.trim();
  if (text === "" || text.startsWith("#")) return null;
  const m = /^([A-Za-z][A-Za-z0-9]*)\s*(?:=\s*|\s+|$)(.*)$/.exec(text);
  if (!m) return null;
  const args = [];
  const rest = m[2];
  let i = 0;
  while (i < rest.length) {
    while (i < rest.length && /\s/.test(rest[i])) i++;
    if (i >= rest.length) break;
    let word = "";
    if (rest[i] === '"') {
      const end = rest.indexOf('"', i + 1);
      if (end < 0) { word = rest.slice(i + 1); i = rest.length; }
      else { word = rest.slice(i + 1, end); i = end + 1; }
    } else {
      while (i < rest.length && !/\s/.test(rest[i])) word += rest[i++];
    }
    args.push(word);
  }
  return { keyword: m[1].toLowerCase(), args };
}

// A host name worth listing: no pattern characters, no negation.
export function isNamedHost(name) {
  return typeof name === "string" && name !== "" && !/[*?!,%\s]/.test(name) && !name.startsWith("-");
}

// The hosts a file names and the Include patterns it holds, in order.
export function parseConfig(text) {
  const hosts = [];
  const includes = [];
  for (const line of String(text || "").split(/\r?\n/)) {
    const parsed = splitLine(line);
    if (!parsed) continue;
    if (parsed.keyword === "host") {
      for (const name of parsed.args) if (isNamedHost(name) && !hosts.includes(name)) hosts.push(name);
    } else if (parsed.keyword === "include") {
      includes.push(...parsed.args.filter((a) => a !== ""));
    }
  }
  return { hosts, includes };
}

// Where a pattern points: a leading "~" is the home folder, a relative path is under ~/.ssh.
export function resolvePattern(pattern, homeDir) {
  const base = String(homeDir || "/").replace(/\/+$/, "");
  if (pattern === "~") return base;
  if (pattern.startsWith("~/")) return base + pattern.slice(1);
  if (pattern.startsWith("/")) return pattern;
  return base + "/.ssh/" + pattern;
}

// The files of one pattern, through the shell's globbing alone.
export async function expand(pattern) {
  const out = await exec("sh", ["-c", GLOB_SCRIPT, "sh", pattern]);
  if (out.code !== 0) return [];
  return out.stdout.split("\0").filter((f) => f !== "");
}

// Every named host of the config and its includes, at most MAX_DEPTH includes deep. `read` gives
// a file's text or null, `glob` a pattern's files; each file is read once.
export async function collectHosts(homeDir, read, glob) {
  const hosts = [];
  const seen = new Set();
  const visit = async (path, depth) => {
    if (seen.has(path) || seen.size >= MAX_FILES) return;
    seen.add(path);
    let text = null;
    try { text = await read(path); } catch { text = null; }
    if (typeof text !== "string") return;
    const parsed = parseConfig(text);
    for (const name of parsed.hosts) if (!hosts.includes(name)) hosts.push(name);
    if (depth >= MAX_DEPTH) return;
    for (const pattern of parsed.includes) {
      let files = [];
      try { files = await glob(resolvePattern(pattern, homeDir)); } catch { files = []; }
      for (const file of files) await visit(file, depth + 1);
    }
  };
  await visit(String(homeDir || "/").replace(/\/+$/, "") + "/.ssh/config", 0);
  return hosts;
}

// The target as a terminal and window name: letters, digits, "_" and "-", lower-cased.
export function targetSlug(target) {
  return String(target).toLowerCase().replace(/[^a-z0-9_-]/g, "");
}
export function terminalName(target) {
  return ("add-" + targetSlug(target)).slice(0, 32);
}

// The error of a failed add, from the JSON the tool printed: { kind, message }.
export function addError(out) {
  for (const text of [out.stdout, out.stderr]) {
    try {
      const parsed = JSON.parse(text);
      if (parsed && typeof parsed === "object" && parsed.error && typeof parsed.error === "object")
        return { kind: typeof parsed.error.kind === "string" ? parsed.error.kind : "",
                 message: typeof parsed.error.message === "string" ? parsed.error.message : "" };
    } catch { /* the other stream */ }
  }
  const message = String(out.stderr || out.stdout || "").trim();
  return { kind: "", message };
}

// An add the person has to answer: it goes on in a terminal.
export function needsTerminal(error) {
  return FALLBACK_KINDS.includes(error.kind) || NEEDS_PERSON.test(error.message || "");
}

// Names and targets of the machines `mrc machine ls --json` lists.
export function knownNames(text) {
  let parsed;
  try { parsed = JSON.parse(text); } catch { return new Set(); }
  const list = Array.isArray(parsed) ? parsed : parsed && Array.isArray(parsed.machines) ? parsed.machines : [];
  const names = new Set();
  for (const m of list) {
    if (!m || typeof m !== "object") continue;
    for (const key of ["name", "target", "host"]) if (typeof m[key] === "string" && m[key]) names.add(m[key]);
  }
  return names;
}

// A rejection's or an exception's sentence.
function errorText(e) {
  return String(e && typeof e === "object" && "message" in e ? e.message : e);
}

export default class MachineAdd extends View {
  init(_props, cx) {
    this.cx = cx;
    const p = props() || {};
    this.bar = typeof p.bar === "string" ? p.bar : null;
    if (this.bar !== null) return;
    this.hosts = null;          // null while reading
    this.known = new Set();
    this.adds = new Map();      // target -> { state: "connecting" | "added" | "waiting" | "error", message }
    this.mac = null;            // { name, core, opened }
    this.typed = "";
    try {
      this.field = InputState.new({ placeholder: "user@host" });
      this.field.on("change", (_e, ecx) => { this.typed = String(this.field.value()); if (ecx) ecx.notify(); });
      this.field.on("submit", (_e, ecx) => { this.add(this.typed); if (ecx) ecx.notify(); });
    } catch {
      this.field = null;
    }
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
    cx.timer.every(WAIT_POLL_MS, () => {
      if ([...this.adds.values()].some((a) => a.state === "waiting")) this.readKnown();
    });
    this.readHosts();
    this.readKnown();
  }

  takeKeyboard() {
    try { if (this.field) this.field.focus(); } catch { /* not shown yet */ }
  }

  close() {
    const p = props();
    if (p && typeof p.overlay === "string") closeOverlay(p.overlay);
  }

  async readHosts() {
    const homeDir = home();
    const read = (path) => readTextFile(path);
    try {
      this.hosts = await collectHosts(homeDir, read, expand);
    } catch {
      this.hosts = [];
    }
    this.cx.notify();
  }

  async readKnown() {
    try {
      const out = await mrc(["machine", "ls", "--json"]);
      if (out.code === 0) this.known = knownNames(out.stdout);
    } catch {
      // asked again after the next add
    }
    for (const [target, add] of this.adds)
      if (add.state === "waiting" && this.known.has(target)) this.adds.set(target, { state: "added" });
    this.cx.notify();
  }

  async add(raw) {
    const target = String(raw || "").trim();
    // A leading "-" would read as an option of the tool.
    if (target === "" || target.startsWith("-")) return;
    const now = this.adds.get(target);
    if (now && (now.state === "connecting" || now.state === "waiting")) return;
    this.adds.set(target, { state: "connecting" });
    this.cx.notify();
    let out;
    try {
      out = await mrc(["machine", "add", target, "--json"]);
    } catch (e) {
      out = { code: -1, stdout: "", stderr: JSON.stringify({ error: { kind: "mrc_missing", message: errorText(e) } }) };
    }
    if (out.code === 0) {
      this.adds.set(target, { state: "added" });
      if (this.typed.trim() === target) {
        try { if (this.field) this.field.set_value(""); } catch { /* kept */ }
        this.typed = "";
      }
      let name = target;
      try {
        const parsed = JSON.parse(out.stdout);
        const given = parsed && (parsed.name || (parsed.machine && parsed.machine.name));
        if (typeof given === "string" && given) name = given;
      } catch { /* the target names it */ }
      this.cx.notify();
      await this.checkMac(name);
    } else {
      const error = addError(out);
      if (needsTerminal(error)) await this.inTerminal(target);
      else this.adds.set(target, { state: "error", message: error.message || "it didn't work" });
    }
    this.readKnown();
  }

  async checkMac(name) {
    try {
      const out = await exec("uname", ["-s"], { on: name });
      if (out.code !== 0 || out.stdout.trim() !== "Darwin") return;
      let core = "~/.local/bin/mirvo-core";
      try {
        const found = await exec("sh", ["-c", "command -v mirvo-core"], { on: name });
        if (found.code === 0 && found.stdout.trim()) core = found.stdout.trim();
      } catch { /* the usual place */ }
      this.mac = { name, core, opened: false };
    } catch {
      // not reachable to ask: no card
    }
    this.cx.notify();
  }

  async openSetting() {
    if (!this.mac) return;
    const mac = this.mac;
    try {
      const out = await exec("open", [MAC_SETTING], { on: mac.name });
      if (out.code === 0) mac.opened = true;
    } catch { /* stays offered */ }
    this.cx.notify();
  }

  async inTerminal(target) {
    const slug = targetSlug(target);
    try {
      const out = await mrc(["run", "--bg", "--json", "--no-parent", "--name", terminalName(target), "--",
                             "mrc", "machine", "add", target]);
      const address = out.code === 0 ? JSON.parse(out.stdout).address : null;
      if (typeof address !== "string" || !address) throw new Error("no terminal");
      openOverlay({
        kind: "window", key: "machine-add-" + slug, width: 640, height: 300,
        layout: { id: "root", type: "column", children: [
          { id: "bar", type: "block", content: { mod: "machine-add", props: { bar: target } }, size: { px: 30 } },
          { id: "term", type: "block", content: { terminal: address } }] },
      });
      this.adds.set(target, { state: "waiting" });
    } catch {
      this.adds.set(target, { state: "error",
        message: "Couldn't open a terminal for it. Run `mrc machine add " + target + "` in one." });
    }
    this.cx.notify();
  }

  onKey(e) {
    const key = e && typeof e.key === "string" ? e.key : "";
    const m = (e && e.modifiers) || {};
    if (key === "escape") { this.close(); return true; }
    if (this.field) return false;
    // A shell without text fields: the dialog keeps the typed text itself.
    if (key === "enter") { this.add(this.typed); return true; }
    if (key === "backspace") { this.typed = this.typed.slice(0, -1); return true; }
    if (e && typeof e.key_char === "string" && e.key_char && !m.control && !m.platform) {
      this.typed += e.key_char;
      return true;
    }
    return false;
  }

  render(cx) {
    const c = theme();
    if (this.bar !== null)
      return div().size_full().flex().flex_row().items_center().px_3().h(30).text_xs().text_color(c.muted)
        .bg(c.chrome || c.surface).child("Adding " + this.bar + ": answer it here");

    const root = div().id("machine-add").size_full().flex().flex_col().gap_2().p_4().bg(c.popover || c.surface)
      .text_color(c.foreground)
      .on_key_down((e, ecx) => { if (this.onKey(e) && ecx) ecx.notify(); });
    root.child(div().flex().flex_row().items_center()
      .child(div().flex_1().font_semibold().child("Add a machine"))
      .child(div().text_xs().text_color(c.muted).child("Esc")));

    if (this.hosts === null) root.child(div().text_sm().text_color(c.muted).child("Reading ~/.ssh/config…"));
    else if (this.hosts.length === 0) root.child(div().text_sm().text_color(c.muted).child("Your ssh config lists no hosts"));
    else {
      root.child(div().text_xs().text_color(c.muted).child("From your ssh config"));
      const list = div().flex().flex_col().max_h(240).overflow_y_scroll();
      for (const host of this.hosts) list.child(this.row(c, host));
      root.child(list);
    }

    root.child(div().text_xs().text_color(c.muted).child("Or type how ssh reaches it"));
    const typed = this.typed.trim();
    root.child(div().flex().flex_row().items_center().gap_2().text_sm()
      .child(div().flex_1().child(this.field
        ? Input.new(this.field).id("target").w_full().px_2().h(28).rounded(6).border_1().border_color(c.input || c.border)
          .bg(c.background).focus((s) => s.border_color(c.ring || c.accent))
        : div().child(this.typed || "user@host")))
      .child(div().id("add-typed").tab_index(0).px_3().py_1().rounded(6).border_2().border_color(c.accent)
        .cursor_pointer().bg(c.accent).text_color(c.accent_foreground).focus((s) => s.border_color(c.ring || c.foreground))
        .on_click(() => this.add(this.typed)).child("Add")));
    if (typed && !this.hosts?.includes(typed)) {
      const status = this.status(c, typed);
      if (status) root.child(status);
    }
    if (this.mac) root.child(this.macCard(c));
    return root;
  }

  status(c, target) {
    const add = this.adds.get(target);
    if (this.known.has(target) || (add && add.state === "added")) return div().text_xs().text_color(c.done).child("Added");
    if (!add) return null;
    if (add.state === "connecting")
      return div().flex().flex_row().gap_1().text_xs().text_color(c.muted)
        .child(div().spin(900).child("◌")).child("Connecting");
    if (add.state === "waiting") return div().text_xs().text_color(c.working).child("Waiting in its terminal");
    return div().text_xs().text_color(c.blocked).child(add.message);
  }

  row(c, host) {
    const item = div().id("host-" + host).tab_index(0).flex().flex_row().items_center().gap_2().px_2().h(30).rounded(6)
      .text_sm().border_2().border_color("#00000000").cursor_pointer().hover((s) => s.bg(c.hover))
      .focus((s) => s.border_color(c.ring || c.foreground)).on_click(() => this.add(host))
      .child(div().flex_1().truncate().child(host));
    const status = this.status(c, host);
    if (status) item.child(status);
    return item;
  }

  macCard(c) {
    const mac = this.mac;
    const card = div().flex().flex_col().gap_1().p_3().rounded(8).bg(c.raised).text_sm()
      .child(div().font_semibold().child(mac.name + " is a Mac: allow its folders once"))
      .child(div().text_xs().text_color(c.muted).child("Mirvo's core program (" + mac.core + ") needs Full Disk " +
        "Access there to work in every folder. Turn it on in Privacy & Security, Full Disk Access."));
    if (mac.opened) card.child(div().text_xs().text_color(c.done).child("It's open on the Mac's screen."));
    else card.child(div().id("open-setting").tab_index(0).px_3().py_1().rounded(6).border_2().border_color(c.hover)
      .cursor_pointer().bg(c.hover).focus((s) => s.border_color(c.ring || c.foreground))
      .on_click(() => this.openSetting()).child("Open the setting on " + mac.name));
    return card;
  }
}
