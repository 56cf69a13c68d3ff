// The first-run welcome, a window over the live main window: four pages (what runs where with the
// appearance choice, the other machines, the side panels, the palette key and how to make Mirvo
// one's own). Finishing stores "finished" in the shared `frame.welcomed`, skipping (the button
// or Esc) "skipped"; either way the welcome does not open by itself again.
import { View, div, image, svg } from "zoda";
import { appHome, closeOverlay, home, keys, layout, mrc, props, readTextFile, run, setShared, shared, spaces, theme,
         window, writeTextFile } from "mirvo";

export const PAGES = ["What runs where", "Add your other machines", "Choose your panels", "One key opens everything"];
export const PANELS = [
  { name: "files", title: "Files", detail: "The files of the folder you are working in, with their Git marks." },
  { name: "changes", title: "Changes", detail: "Its uncommitted Git changes, line by line, and a commit button." },
];
export const APPEARANCES = [["system", "System"], ["light", "Light"], ["dark", "Dark"]];
const MACHINES_EVERY_MS = 3000;
// Pictures are found from Mirvo's home folder, where the screen is written.
const ICONS = "frame/welcome/";
const WRITE_ATTEMPTS = 3;

// The lines to give an agent, with the manual's place as this machine has it.
export function manualPath() {
  const folder = appHome();
  const mine = home();
  const shown = mine !== "/" && folder.startsWith(mine + "/") ? "~" + folder.slice(mine.length) : folder;
  return shown + "/AGENTS.md";
}
export function makeItYours() {
  return "Read " + manualPath() + ", then make Mirvo mine: a quieter sidebar and my Git branch in the status line.";
}
export function carryOver() {
  return "Read " + manualPath() + ", then carry my key bindings and settings over from the app I used before into Mirvo.";
}

// Changes settings.json the way an agent would: read it, change the parsed object, write it back
// pretty only if it still holds the text read; a writer in between makes it read and change
// again, at most three times in all. An unreadable or invalid file counts as an empty object.
// True when written.
export async function changeSettings(change) {
  const path = appHome() + "/settings.json";
  for (let attempt = 0; attempt < WRITE_ATTEMPTS; attempt++) {
    let text = null;
    let value = {};
    try {
      text = await readTextFile(path);
      const parsed = text === null ? {} : JSON.parse(text);
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) value = parsed;
    } catch {
      value = {};
    }
    change(value);
    try {
      await writeTextFile(path, JSON.stringify(value, null, 2) + "\n", text);
      return true;
    } catch {
      // someone wrote it meanwhile: read it again
    }
  }
  return false;
}

// "system" removes the key: the look follows the system.
export function setAppearance(choice) {
  return changeSettings((s) => {
    if (choice === "system") delete s.appearance;
    else s.appearance = choice;
  });
}

// The side panels the tab bar offers: the shared list, or all of them while nobody chose.
export function offeredPanels() {
  const value = shared("workspace.panels");
  return Array.isArray(value) ? value.filter((p) => typeof p === "string") : PANELS.map((p) => p.name);
}

function hasNode(node, id) {
  if (!node || typeof node !== "object") return false;
  if (node.id === id) return true;
  return (node.children || []).some((child) => hasNode(child, id));
}

// Offers a side panel in the tab bar, or stops offering it; one turned on shows at once.
export function choosePanel(name, on) {
  const now = offeredPanels();
  const next = PANELS.map((p) => p.name).filter((p) => (p === name ? on : now.includes(p)));
  setShared("workspace.panels", next);
  if (!on || !hasNode(layout(), "panel")) return;
  run("layout.select", { stack: "panel-body", child: name });
  run("layout.show", { id: "panel" });
}

function closeSelf() {
  const overlay = props() && props().overlay;
  if (overlay) closeOverlay(overlay);
}

// The last page's button: with no space yet the person gets one to start in.
export function finish() {
  setShared("frame.welcomed", "finished");
  if (spaces().length === 0) run("space.new");
  closeSelf();
}

export function skip() {
  setShared("frame.welcomed", "skipped");
  closeSelf();
}

// The palette's key as bound in the global section, written for this platform; null without one.
export function paletteKey(bindings, platform) {
  const bound = bindings.find((b) => b.action === "app.palette" && (b.section === "" || b.section === "global"));
  if (!bound) return null;
  const mac = platform === "macos";
  const names = mac ? { cmd: "⌘", ctrl: "⌃", shift: "⇧", alt: "⌥", super: "⌘" }
    : { cmd: "Super+", ctrl: "Ctrl+", shift: "Shift+", alt: "Alt+", super: "Super+" };
  const first = bound.keys.split(" ")[0];
  let key;
  let mods;
  if (first.endsWith("--")) {
    key = "-";
    mods = first.slice(0, -2).split("-").filter((p) => p);
  } else {
    mods = first.split("-");
    key = mods.pop();
  }
  return mods.map((m) => names[m] || m + "+").join("") + (key.length === 1 ? key.toUpperCase() : key[0].toUpperCase() + key.slice(1));
}

export function parseMachines(stdout) {
  const parsed = JSON.parse(stdout);
  const list = Array.isArray(parsed) ? parsed : parsed && Array.isArray(parsed.machines) ? parsed.machines : [];
  return list.filter((m) => m && typeof m.name === "string" && m.name && m.name !== "local" && !m.temporary && !m.temp);
}

// A press on a control is the control's: the window's drag does not take it.
function control(element) {
  return element.on_mouse_down("left", (_e, cx) => { if (cx) cx.stop_propagation(); });
}

export default class Welcome extends View {
  init(_props, cx) {
    this.cx = cx;
    this.page = 0;
    this.machines = null;  // null: still asking
    this.appearance = "system";
    this.copied = null;
    this.focus = null;
    try { this.focus = cx.focus_handle(); } catch { /* a shell without focus handles */ }
    this.takeKeyboard();
    cx.timer.after(600, () => this.takeKeyboard());
    this.readAppearance();
    this.askMachines();
    cx.timer.every(MACHINES_EVERY_MS, () => { if (this.page === 1) this.askMachines(); });
  }

  takeKeyboard() {
    try { if (this.focus) this.focus.focus(); } catch { /* no window to focus in (a check) */ }
  }

  async readAppearance() {
    try {
      const text = await readTextFile(appHome() + "/settings.json");
      const value = text === null ? {} : JSON.parse(text);
      if (value && (value.appearance === "light" || value.appearance === "dark")) this.appearance = value.appearance;
    } catch {
      // an unreadable file: as the system is
    }
    this.cx.notify();
  }

  async askMachines() {
    try {
      const out = await mrc(["machine", "ls", "--json"]);
      this.machines = out.code === 0 ? parseMachines(out.stdout) : [];
    } catch {
      this.machines = [];
    }
    this.cx.notify();
  }

  go(page) {
    this.page = Math.max(0, Math.min(PAGES.length - 1, page));
    if (this.page === 1) this.askMachines();
    this.cx.notify();
  }

  copy(cx, text) {
    try { cx.write_to_clipboard(text); this.copied = text; } catch { /* no clipboard */ }
    this.cx.notify();
  }

  render(cx) {
    const c = theme();
    const root = div().id("welcome").size_full().flex().flex_col().p(28).gap(16).text_sm().text_color(c.foreground)
      .when(this.focus, (e) => e.track_focus(this.focus))
      .on_key_down((event, kcx) => {
        const k = event && event.key;
        if (k === "escape") skip();
        else if (k === "enter") this.page === PAGES.length - 1 ? finish() : this.go(this.page + 1);
        else if (k === "right") this.go(this.page + 1);
        else if (k === "left") this.go(this.page - 1);
        else return;
        if (kcx) kcx.stop_propagation();
      });
    root.child(div().flex().flex_row().items_center().gap_3()
      .child(image(ICONS + "mirvo.png").size(36).flex_shrink_0())
      .child(div().flex().flex_col()
        .child(div().text_xs().text_color(c.muted).child("Welcome to Mirvo · " + (this.page + 1) + " of " + PAGES.length))
        .child(div().text_xl().font_semibold().child(PAGES[this.page]))));
    const body = div().flex_1().flex().flex_col().gap_3().overflow_hidden();
    [this.whatRunsWhere, this.machinesPage, this.panelsPage, this.keyPage][this.page].call(this, c, body, cx);
    return root.child(body).child(this.footer(c));
  }

  point(c, icon, title, text) {
    return div().flex().flex_row().gap_3().items_start()
      .child(div().w(28).h(28).rounded(8).bg(c.raised).flex().items_center().justify_center().flex_shrink_0()
        .child(svg(ICONS + icon).size(15).text_color(c.accent)))
      .child(div().flex_1().min_w_0().flex().flex_col().gap_1()
        .child(div().font_semibold().child(title))
        .child(div().text_color(c.muted).child(text)));
  }

  button(c, id, label, primary, onClick) {
    return control(div().id(id).px_3().h(30).flex().items_center().rounded(6).cursor_pointer().text_sm()
      .bg(primary ? c.solid || c.accent : c.raised).text_color(primary ? c.solid_foreground || c.background : c.foreground)
      .hover((s) => s.opacity(0.9)).on_click(onClick).child(label));
  }

  whatRunsWhere(c, body) {
    body.child(this.point(c, "terminal.svg", "The core keeps your terminals",
      "mirvo-core runs every terminal and agent. Close this window and they keep running; open it and they are back."));
    body.child(this.point(c, "bot.svg", "Agents say when they need you",
      "An agent reports whether it is working, needs you or has finished, and the sidebar sorts them so."));
    body.child(this.point(c, "layers.svg", "Sub-agents stay with their agent",
      "An agent that starts others shows them under itself; peek at one or give it a pane of its own."));
    body.child(this.point(c, "folder.svg", "Other machines, one window",
      "A space can live on another computer you reach with ssh: its terminals run there and show here."));
    const choices = div().flex().flex_row().gap_2();
    for (const [value, label] of APPEARANCES) {
      const on = this.appearance === value;
      choices.child(control(div().id("appearance-" + value).px_3().h(28).flex().items_center().rounded(6).cursor_pointer()
        .border(1).border_color(on ? c.accent : c.border).bg(on ? c.selected || c.raised : c.popover || c.background)
        .on_click(() => {
          this.appearance = value;
          setAppearance(value);
          this.cx.notify();
        }).child(label)));
    }
    body.child(div().flex().flex_col().gap_2().mt(4)
      .child(div().font_semibold().child("Appearance"))
      .child(div().text_color(c.muted).child("Light or dark, or as your system is now."))
      .child(choices));
  }

  machinesPage(c, body) {
    body.child(div().text_color(c.muted).child(
      "Mirvo reaches your other computers through ssh. Their spaces, terminals and agents show in this window."));
    const list = div().flex().flex_col().gap_1().rounded(8).border(1).border_color(c.border).p_2();
    const row = (name, detail, connected) => div().flex().flex_row().items_center().gap_2().h(30).px_2()
      .child(div().w(6).h(6).rounded(3).bg(connected ? c.ansi2 || "#3fae6a" : c.dim))
      .child(div().flex_1().child(name))
      .child(div().text_xs().text_color(c.muted).child(detail));
    list.child(row("This computer", "here", true));
    if (this.machines === null) list.child(div().px_2().text_color(c.muted).child("Looking for known machines…"));
    else for (const m of this.machines) {
      const reachable = m.state !== "unreachable";
      list.child(row(m.name, reachable ? "known" : "unreachable", reachable));
    }
    body.child(list);
    body.child(div().flex().flex_row().child(this.button(c, "add-machine", "Add a machine", false,
      () => run("mod.open", { name: "machine-add" }))));
  }

  panelsPage(c, body) {
    body.child(div().text_color(c.muted).child(
      "Side panels open from the tab bar, beside your terminals. Turn on the ones you want; you can change this later."));
    const offered = offeredPanels();
    for (const panel of PANELS) {
      const on = offered.includes(panel.name);
      body.child(control(div().id("panel-" + panel.name).flex().flex_row().items_center().gap_3().p_3().rounded(8)
        .border(1).border_color(on ? c.accent : c.border).cursor_pointer()
        .on_click(() => { choosePanel(panel.name, !on); this.cx.notify(); })
        .child(div().flex_1().min_w_0().flex().flex_col().gap_1()
          .child(div().font_semibold().child(panel.title))
          .child(div().text_color(c.muted).child(panel.detail)))
        .child(div().w(34).h(20).rounded(10).p(2).flex().flex_row().bg(on ? c.accent : c.raised)
          .when(on, (e) => e.justify_end())
          .child(div().w(16).h(16).rounded(8).bg(on ? c.accent_foreground || "#ffffff" : c.muted)))));
    }
  }

  keyPage(c, body, cx) {
    const win = window();
    const key = paletteKey(keys(), win ? win.platform : "linux");
    body.child(div().flex().flex_row().items_center().gap_2()
      .child(div().text_color(c.muted).child(key ? "Press" : "The command palette has every command by name."))
      .when(key, (e) => e.child(div().px_2().h(24).flex().items_center().rounded(5).bg(c.raised).border(1)
        .border_color(c.border).font_semibold().child(key)).child(div().text_color(c.muted).child("for every command, by name."))));
    body.child(div().flex().flex_col().gap_2().mt(8)
      .child(div().font_semibold().child("Make it yours"))
      .child(div().text_color(c.muted).child(
        "Everything here is files an agent can read and change: layouts, keys, looks and the small scripts that draw them. Give one a line like this:"))
      .child(this.line(c, cx, "make-it-yours", makeItYours())));
    body.child(div().flex().flex_col().gap_2().mt(8)
      .child(div().font_semibold().child("Coming from the earlier app?"))
      .child(div().text_color(c.muted).child("An agent can carry your key bindings and settings over:"))
      .child(this.line(c, cx, "carry-over", carryOver())));
  }

  line(c, _cx, id, text) {
    return div().flex().flex_row().items_center().gap_2().p_2().rounded(6).bg(c.raised)
      .child(svg(ICONS + "messages.svg").size(14).text_color(c.muted).flex_shrink_0())
      .child(div().flex_1().min_w_0().text_xs().child(text))
      .child(control(div().id(id).px_2().h(24).flex().items_center().rounded(5).cursor_pointer().text_xs()
        .text_color(c.muted).hover((s) => s.bg(c.hover))
        .on_click((_e, ecx) => this.copy(ecx, text)).child(this.copied === text ? "Copied" : "Copy")));
  }

  footer(c) {
    const dots = div().flex().flex_row().gap_1().items_center();
    for (let i = 0; i < PAGES.length; i++)
      dots.child(div().w(i === this.page ? 16 : 6).h(6).rounded(3).bg(i === this.page ? c.accent : c.border));
    const bar = div().flex().flex_row().items_center().gap_2()
      .child(this.button(c, "skip", "Skip", false, () => skip()))
      .child(div().flex_1().flex().justify_center().child(dots));
    if (this.page > 0) bar.child(this.button(c, "back", "Back", false, () => this.go(this.page - 1)));
    if (this.page < PAGES.length - 1)
      bar.child(this.button(c, "next", "Next", true, () => this.go(this.page + 1)).child(svg(ICONS + "arrow-right.svg").size(14).ml_1().text_color(c.solid_foreground || c.background)));
    else bar.child(this.button(c, "finish", "Finish", true, () => finish()).child(svg(ICONS + "check.svg").size(14).ml_1().text_color(c.solid_foreground || c.background)));
    return bar;
  }
}
