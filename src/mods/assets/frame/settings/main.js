// The settings screen: Look, Machines, Alerts, Updates and Privacy (and Keyboard where there is an
// Option key). Every change goes straight into settings.json, the way an agent would make it: read
// the file, change the parsed object, and write it back only if it still holds the text read.
import { View, div, image, svg } from "zoda";
import { Input, InputState } from "dedo-rive";
import { appHome, fonts, layouts, mrc, playSound, props, readTextFile, run, setShared, settings, shared, telemetry,
         theme, themes, updates, window, writeTextFile } from "mirvo";
import { cleanNotes, releaseNotes } from "./release-notes.js";

// What a failure says: its message, or the value itself as text.
function errorText(failure) {
  return failure && typeof failure === "object" && "message" in failure ? String(failure.message) : String(failure);
}

// Tries at a change of settings.json while something else keeps writing it.
export const ATTEMPTS = 3;
const SHOWN_FONTS = 60;
const UP_TO_DATE_MS = 3000;
const CHECK_WAIT_MS = 15000;
const DEFAULT_TERMINAL_FONT = "JetBrains Mono";
const DEFAULT_INTERFACE_FONT = "Geist";
// Pictures are found from Mirvo's home folder, where this screen is written.
const ICONS = "frame/settings/";
const SIDE_PANELS = [["files", "Files"], ["changes", "Changes"]];
const SHIPPED_LAYOUTS = [["main", "Mirvo"], ["terminals", "Terminals"], ["win98", "Mirvo 98"]];

export const SECTIONS = [
  { key: "look", title: "Look", icon: "palette.svg" },
  { key: "keyboard", title: "Keyboard", icon: "keyboard.svg", macos: true },
  { key: "machines", title: "Machines", icon: "server.svg" },
  { key: "alerts", title: "Alerts", icon: "bell.svg" },
  { key: "updates", title: "Updates", icon: "refresh.svg" },
  { key: "privacy", title: "Privacy", icon: "shield.svg" },
];

const OPTION_KEY = [["auto", "Automatic (Alt on US keyboards)"], ["off", "Types characters"],
                    ["left", "Left Option is Alt"], ["right", "Right Option is Alt"]];
const OFF_BECAUSE = {
  DO_NOT_TRACK: "Off because DO_NOT_TRACK is set in Mirvo's environment.",
  MIRVO_TELEMETRY: "Off because MIRVO_TELEMETRY turns it off in Mirvo's environment.",
  CI: "Off because Mirvo runs on a continuous-integration machine.",
};

// ---- settings.json

export function settingsPath() {
  return appHome() + "/settings.json";
}

// The object a settings text holds; anything that is not a JSON object counts as an empty one.
export function parseSettings(text) {
  if (typeof text !== "string") return {};
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

// As people and agents write it: two-space indentation and a final line feed.
export function settingsText(object) {
  return JSON.stringify(object, null, 2) + "\n";
}

// Reads settings.json, lets `edit` change the object and writes it back only over the text read;
// when someone else wrote the file meanwhile, reads it again and redoes the edit, ATTEMPTS times at
// most. A file that cannot be read is never written over (there is no text to write it over).
// `files` replaces the module's readTextFile and writeTextFile. Resolves with the object written.
export async function changeSettings(edit, files) {
  const io = files || { read: readTextFile, write: writeTextFile };
  const path = settingsPath();
  let failure = null;
  for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
    let text = null;
    try {
      text = await io.read(path);
    } catch (error) {
      failure = error;
      text = null;
    }
    const object = parseSettings(text);
    edit(object);
    try {
      await io.write(path, settingsText(object), text);
      return object;
    } catch (error) {
      failure = error;
    }
  }
  const why = errorText(failure);
  throw new Error("settings.json was not changed: " + why);
}

// The settings.json member for an appearance choice: "System" leaves none.
export function withAppearance(object, choice) {
  if (choice === "system") delete object.appearance;
  else object.appearance = choice;
  return object;
}

// ---- what the pages show

export function layoutTitle(name) {
  const shipped = SHIPPED_LAYOUTS.find(([n]) => n === name);
  if (shipped) return shipped[1];
  return name ? name.charAt(0).toUpperCase() + name.slice(1) : name;
}

// The shipped layouts first in their order, then the person's own in the order given.
export function orderedLayouts(names) {
  const list = Array.isArray(names) ? names.filter((n) => typeof n === "string") : [];
  const shipped = SHIPPED_LAYOUTS.map(([n]) => n).filter((n) => list.includes(n));
  return shipped.concat(list.filter((n) => !shipped.includes(n)));
}

// The `preview` a layout text names, when it is a plain path inside the home folder.
export function previewOf(text) {
  let value = null;
  try { value = JSON.parse(text); } catch { return null; }
  const preview = value && typeof value === "object" ? value.preview : null;
  if (typeof preview !== "string" || preview === "" || preview.startsWith("/")) return null;
  return preview.split("/").some((part) => part === ".." || part === "") ? null : preview;
}

// Themes split into those of a layout (named like it) and the rest.
export function groupThemes(all, layoutNames) {
  const byLayout = {};
  const general = [];
  for (const entry of Array.isArray(all) ? all : []) {
    if (!entry || typeof entry.name !== "string") continue;
    if (layoutNames.includes(entry.name)) byLayout[entry.name] = entry;
    else general.push(entry);
  }
  return { byLayout, general };
}

// Font names that hold the query (case ignored), the chosen one first when it matches.
export function matchingFonts(all, query, chosen) {
  const q = String(query || "").trim().toLowerCase();
  const list = (Array.isArray(all) ? all : []).filter((f) => typeof f === "string" && f.toLowerCase().includes(q));
  const at = list.indexOf(chosen);
  if (at > 0) { list.splice(at, 1); list.unshift(chosen); }
  return list;
}

export function zoomText(zoom) {
  return Math.round((Number(zoom) > 0 ? Number(zoom) : 1) * 100) + "%";
}

// The machines of `mrc machine ls --json`, temporary ones left out.
export function parseMachines(out) {
  let parsed;
  try { parsed = JSON.parse(out); } catch { return []; }
  const list = Array.isArray(parsed) ? parsed : parsed && Array.isArray(parsed.machines) ? parsed.machines : [];
  return list.filter((m) => m && typeof m.name === "string" && m.name !== "" && !m.temporary && !m.temp);
}

// What an mrc reply says went wrong, or null when it went well.
export function mrcError(result) {
  let parsed = null;
  try { parsed = JSON.parse(result.stdout); } catch { parsed = null; }
  const error = parsed && parsed.error;
  if (error) return typeof error === "string" ? error : typeof error.message === "string" ? error.message : "It failed.";
  if (result.code !== 0) return (result.stderr || "").trim() || "It failed.";
  return null;
}

// The report as it would be sent: one row per line of its JSON, with the line's indentation.
export function reportLines(report) {
  return JSON.stringify(report, null, 2).split("\n").map((line) => {
    const text = line.replace(/^ +/, "");
    return { indent: (line.length - text.length) / 2, text };
  });
}

// How long ago a Unix time in seconds was, for people.
export function ago(seconds, nowMs) {
  const s = Math.max(0, Math.floor(nowMs / 1000) - seconds);
  if (s < 60) return "just now";
  if (s < 3600) return Math.floor(s / 60) + " min ago";
  if (s < 86400) return Math.floor(s / 3600) + " h ago";
  return Math.floor(s / 86400) + " d ago";
}

function sectionOf(value, mac) {
  const key = typeof value === "string" ? value.toLowerCase() : "";
  const found = SECTIONS.find((s) => s.key === key && (!s.macos || mac));
  return found ? found.key : "look";
}

// A control Tab reaches, with the ring of the focused one.
function ringed(c, element) {
  return element.tab_index(0).focus((s) => s.border_color(c.ring || c.foreground));
}

// A text field's box: visible on the page in both appearances, ringed while it has the keyboard.
function fieldBox(c, field) {
  return Input.new(field).w_full().px_2().h(28).rounded(6).text_sm().border_1().border_color(c.input || c.border)
    .bg(c.background).focus((s) => s.border_color(c.ring || c.accent));
}

// ---- the screen

export default class Settings extends View {
  init(_props, cx) {
    this.cx = cx;
    const p = props() || {};
    const w = window();
    this.mac = !!w && w.platform === "macos";
    this.section = sectionOf(p.section, this.mac);
    this.file = {};
    this.error = null;
    this.saving = false;
    this.machines = null;      // null: not listed yet
    this.machineError = null;
    this.machineBusy = null;
    this.renaming = null;
    this.checkAsked = 0;       // when "Check now" was pressed, or 0
    this.sawChecking = false;
    this.upToDateUntil = 0;
    this.fontSearch = {};
    this.fontOpen = null;
    this.renameField = null;
    try {
      for (const kind of ["font", "ui_font"]) {
        const field = InputState.new({ placeholder: "Search fonts" });
        field.on("change", (_v, ecx) => { if (ecx) ecx.notify(); else this.cx.notify(); });
        this.fontSearch[kind] = field;
      }
      this.renameField = InputState.new({ placeholder: "New name (addresses using the old name stop working)" });
    } catch {
      // A shell without text fields lists every font and renames nothing.
    }
    this.previews = {};
    this.reload();
    this.listMachines();
    this.readPreviews();
  }

  // A layout that names a `preview` picture (a path inside the home folder) is drawn with it.
  async readPreviews() {
    for (const name of orderedLayouts(layouts())) {
      try {
        const preview = previewOf(await readTextFile(appHome() + "/layouts/" + name + ".json"));
        if (preview) { this.previews[name] = preview; this.cx.notify(); }
      } catch {
        // drawn as a sketch
      }
    }
  }

  async reload() {
    try {
      this.file = parseSettings(await readTextFile(settingsPath()));
    } catch {
      this.file = {};
    }
    this.cx.notify();
  }

  // One change of settings.json; the screen shows the file as written, or why it was not.
  async change(edit) {
    this.saving = true;
    this.cx.notify();
    try {
      this.file = await changeSettings(edit);
      this.error = null;
    } catch (error) {
      this.error = errorText(error);
    }
    this.saving = false;
    this.cx.notify();
  }

  async listMachines() {
    try {
      const out = await mrc(["machine", "ls", "--json"]);
      const failed = mrcError(out);
      this.machines = failed ? [] : parseMachines(out.stdout);
      this.machineError = failed;
    } catch (error) {
      this.machines = [];
      this.machineError = errorText(error);
    }
    this.cx.notify();
  }

  async machineAction(name, args) {
    this.machineBusy = name;
    this.machineError = null;
    this.cx.notify();
    try {
      const out = await mrc(args);
      this.machineError = mrcError(out);
    } catch (error) {
      this.machineError = errorText(error);
    }
    this.machineBusy = null;
    this.renaming = null;
    await this.listMachines();
  }

  render(_cx) {
    const c = theme();
    const nav = div().id("sections").w(180).flex_shrink_0().flex().flex_col().gap_1().p_2().bg(c.surface || c.background)
      .border_r(1).border_color(c.border);
    for (const s of SECTIONS) {
      if (s.macos && !this.mac) continue;
      const on = s.key === this.section;
      const row = ringed(c, div().id("section-" + s.key).border_1().border_color("#00000000")).flex().flex_row()
        .items_center().gap_2().px_2().h(30).rounded(6)
        .text_sm().cursor_pointer().text_color(on ? c.foreground : c.muted)
        .hover((st) => st.bg(c.hover))
        .on_click((_e, ecx) => { this.section = s.key; if (ecx) ecx.notify(); })
        .child(svg(ICONS + s.icon).size(16).text_color(on ? c.accent : c.muted))
        .child(div().child(s.title));
      if (on) row.bg(c.selected || c.raised);
      if (s.key === "updates") {
        const u = updates();
        if (u && u.app && u.app.ready) row.child(div().size(6).rounded_full().bg(c.accent));
      }
      nav.child(row);
    }
    const page = div().id("page-" + this.section).flex_1().min_w(0).overflow_y_scroll().p_5().flex().flex_col().gap_5()
      .text_sm().text_color(c.foreground);
    const pages = { look: () => this.look(c, page), keyboard: () => this.keyboard(c, page),
                    machines: () => this.machinesPage(c, page), alerts: () => this.alerts(c, page),
                    updates: () => this.updatesPage(c, page), privacy: () => this.privacy(c, page) };
    pages[this.section]();
    if (this.error) page.child(div().id("error").text_color(c.blocked).child(this.error));
    return div().w_full().h(600).flex().flex_row().bg(c.popover || c.background).child(nav).child(page);
  }

  // ---- pieces

  heading(c, title, about) {
    const block = div().flex().flex_col().gap_1()
      .child(div().text_base().font_weight(600).text_color(c.foreground).child(title));
    if (about) block.child(div().text_xs().text_color(c.muted).child(about));
    return block;
  }

  // Every control is reached with Tab and pressed with Enter or Space; the focused one shows a
  // ring in place of its border.
  button(c, id, label, onClick, options) {
    const o = options || {};
    const b = div().id(id).px_3().h(28).flex().items_center().justify_center().rounded(6).text_sm()
      .border_1().border_color(c.border);
    if (o.disabled) return b.text_color(c.dim).child(label);
    if (o.primary) b.bg(c.solid || c.accent).text_color(c.solid_foreground || c.background);
    else b.bg(c.raised || c.surface).text_color(c.foreground).hover((s) => s.bg(c.hover));
    return ringed(c, b.cursor_pointer())
      .on_click((_e, ecx) => { onClick(); if (ecx) { ecx.stop_propagation(); ecx.notify(); } })
      .child(label);
  }

  choice(c, id, label, on, onClick) {
    return ringed(c, div().id(id).flex().flex_row().items_center().gap_2().px_3().h(30).rounded(6).cursor_pointer()
      .border_1().border_color(on ? c.accent : c.border).bg(on ? c.selected || c.raised : c.popover || c.background)
      .hover((s) => s.bg(c.hover)))
      .on_click((_e, ecx) => { onClick(); if (ecx) ecx.notify(); })
      .child(div().size(8).rounded_full().bg(on ? c.accent : c.border))
      .child(div().child(label));
  }

  toggle(c, id, label, on, onClick) {
    const track = div().w(32).h(18).rounded_full().p(2).flex().flex_row().bg(on ? c.accent : c.border);
    if (on) track.justify_end();
    track.child(div().size(14).rounded_full().bg(c.background));
    return ringed(c, div().id(id).flex().flex_row().items_center().gap_3().px_1().rounded(6).cursor_pointer()
      .border_1().border_color("#00000000"))
      .on_click((_e, ecx) => { onClick(); if (ecx) ecx.notify(); })
      .child(track).child(div().child(label)).child(div().text_xs().text_color(c.muted).child(on ? "On" : "Off"));
  }

  // ---- Look

  look(c, page) {
    const now = settings() || {};
    const names = orderedLayouts(layouts());
    const { byLayout, general } = groupThemes(themes(), names);
    const current = typeof shared("layout") === "string" ? shared("layout") : "main";

    page.child(this.heading(c, "Layout", "What the window is made of. Each layout keeps its own look."));
    const cards = div().flex().flex_row().flex_wrap().gap_3();
    for (const name of names) {
      const on = name === current;
      const card = ringed(c, div().id("layout-" + name).w(150).flex().flex_col().gap_1().p_2().rounded(8).cursor_pointer()
        .border_1().border_color(on ? c.accent : c.border).hover((s) => s.bg(c.hover)))
        .on_click((_e, ecx) => { run("layout.switch", { name }); if (ecx) ecx.notify(); })
        .child(this.drawing(c, name))
        .child(div().text_sm().text_color(on ? c.foreground : c.muted).child(layoutTitle(name)));
      const own = byLayout[name];
      if (own) card.child(this.themeChip(c, own, now.theme === own.name, "layout-theme-" + name));
      cards.child(card);
    }
    page.child(cards);

    page.child(this.heading(c, "Theme"));
    const grid = div().flex().flex_row().flex_wrap().gap_2();
    for (const entry of general) grid.child(this.themeChip(c, entry, now.theme === entry.name, "theme-" + entry.name));
    page.child(grid);

    page.child(this.heading(c, "Appearance", "Light or dark, or as your system is now."));
    const appearance = typeof this.file.appearance === "string" ? this.file.appearance : "system";
    const row = div().flex().flex_row().gap_2();
    for (const [key, label] of [["system", "System"], ["light", "Light"], ["dark", "Dark"]])
      row.child(this.choice(c, "appearance-" + key, label, appearance === key,
                            () => this.change((o) => withAppearance(o, key))));
    page.child(row);

    // The same switch as the welcome's "Choose your panels": both offered until someone chose.
    page.child(this.heading(c, "Side panels", "The panels the tab bar offers beside your terminals."));
    const listed = shared("workspace.panels");
    const offered = Array.isArray(listed) ? listed : SIDE_PANELS.map(([name]) => name);
    const panels = div().flex().flex_col().gap_2();
    for (const [name, label] of SIDE_PANELS)
      panels.child(this.toggle(c, "panel-" + name, label, offered.includes(name), () => setShared("workspace.panels",
        SIDE_PANELS.map(([p]) => p).filter((p) => (p === name ? !offered.includes(p) : offered.includes(p))))));
    page.child(panels);

    page.child(this.heading(c, "Size and fonts"));
    page.child(div().flex().flex_row().items_center().gap_2()
      .child(div().w(120).text_color(c.muted).child("Zoom"))
      .child(this.button(c, "zoom-out", "−", () => run("app.zoom_out")))
      .child(div().id("zoom").w(56).flex().justify_center().child(zoomText(now.zoom)))
      .child(this.button(c, "zoom-in", "+", () => run("app.zoom_in")))
      .child(this.button(c, "zoom-reset", "Reset", () => run("app.zoom_reset"))));
    page.child(this.fontPicker(c, "font", "Terminal font", now.font_family || this.file.font || DEFAULT_TERMINAL_FONT));
    page.child(this.fontPicker(c, "ui_font", "Interface font",
                               now.ui_font_family || this.file.ui_font || DEFAULT_INTERFACE_FONT));
  }

  // A small drawing of a layout in the theme's colours, or its own picture.
  drawing(c, name) {
    const box = div().w_full().h(80).rounded(4).overflow_hidden().border_1().border_color(c.border).flex();
    const preview = this.previews && this.previews[name];
    if (preview) return box.child(image(preview).size_full());
    if (name === "win98") {
      return box.flex_col().bg("#008080")
        .child(div().flex_1().p_2().child(div().w(56).h(36).bg("#c0c0c0").border_1().border_color("#ffffff")))
        .child(div().h(10).bg("#c0c0c0").border_t(1).border_color("#ffffff"));
    }
    if (name === "terminals") {
      return box.flex_col().bg(c.canvas || c.background)
        .child(div().h(12).bg(c.chrome || c.surface).flex().flex_row().gap_1().p(2)
          .child(div().w(18).h_full().rounded(2).bg(c.accent))
          .child(div().w(18).h_full().rounded(2).bg(c.raised || c.border)))
        .child(div().flex_1().flex().flex_row().gap_1().p_1()
          .child(div().flex_1().rounded(2).bg(c.background))
          .child(div().flex_1().rounded(2).bg(c.background)));
    }
    if (name === "main") {
      return box.flex_row().bg(c.canvas || c.background)
        .child(div().w(36).h_full().bg(c.surface).flex().flex_col().gap_1().p_1()
          .child(div().h(4).rounded(2).bg(c.accent)).child(div().h(4).rounded(2).bg(c.border))
          .child(div().h(4).rounded(2).bg(c.border)))
        .child(div().flex_1().flex().flex_col()
          .child(div().h(10).bg(c.chrome || c.surface).border_b(1).border_color(c.border))
          .child(div().flex_1().m_1().rounded(2).bg(c.background)));
    }
    return box.flex_col().bg(c.canvas || c.background)
      .child(div().h(10).bg(c.chrome || c.surface))
      .child(div().flex_1().m_1().rounded(2).bg(c.background));
  }

  themeChip(c, entry, on, id) {
    const colors = entry.colors || {};
    const name = entry.name.replace(/-/g, " ");
    return ringed(c, div().id(id).flex().flex_row().items_center().gap_2().px_2().h(30).rounded(6).cursor_pointer()
      .border_1().border_color(on ? c.accent : c.border).hover((s) => s.bg(c.hover)))
      .on_click((_e, ecx) => { run("app.theme", { name: entry.name }); if (ecx) { ecx.stop_propagation(); ecx.notify(); } })
      .child(div().w(28).h(18).rounded(4).flex().items_center().justify_center().text_xs()
        .bg(colors.background || c.background).text_color(colors.foreground || c.foreground)
        .border_1().border_color(colors.accent || c.border).child("Aa"))
      .child(div().text_sm().child(name));
  }

  // The chosen font, and once opened, the fonts of this machine with a search field.
  fontPicker(c, key, title, chosen) {
    const open = this.fontOpen === key;
    const block = div().id("fonts-" + key).flex().flex_col().gap_2()
      .child(div().flex().flex_row().items_center().gap_2()
        .child(div().w(120).text_color(c.muted).child(title))
        .child(div().id("font-" + key).w(220).truncate().font_weight(600).font_family(chosen).child(chosen))
        .child(this.button(c, "font-change-" + key, open ? "Done" : "Change", () => {
          this.fontOpen = open ? null : key;
          const field = this.fontSearch[key];
          if (field && !open) {
            field.set_value("");
            // Typed keys go to the search it reveals, once it is drawn.
            this.cx.timer.after(0, () => { try { field.focus(); } catch (_) { /* closed meanwhile */ } });
          }
        })));
    if (!open) return block;
    const field = this.fontSearch[key];
    const all = matchingFonts(fonts(), field ? field.value() : "", chosen);
    if (field) block.child(div().w(320).child(fieldBox(c, field).id("font-search-" + key)));
    const list = div().id("font-list-" + key).max_h(160).overflow_y_scroll().flex().flex_col().rounded(6)
      .border_1().border_color(c.border);
    if (all.length === 0) list.child(div().px_2().py_1().text_color(c.muted).child("No font matches"));
    for (const name of all.slice(0, SHOWN_FONTS)) {
      const row = ringed(c, div().id("font-" + key + "-" + name).px_2().h(24).flex().items_center().cursor_pointer()
        .border_1().border_color("#00000000").font_family(name).hover((s) => s.bg(c.hover)))
        .on_click((_e, ecx) => { this.change((o) => { o[key] = name; }); if (ecx) ecx.notify(); })
        .child(name);
      if (name === chosen) row.bg(c.selected || c.raised);
      list.child(row);
    }
    if (all.length > SHOWN_FONTS)
      list.child(div().px_2().py_1().text_xs().text_color(c.muted)
        .child((all.length - SHOWN_FONTS) + " more: type to narrow the list"));
    return block.child(list);
  }

  // ---- Keyboard (macOS only)

  keyboard(c, page) {
    page.child(this.heading(c, "Option key", "What the Option key does in terminals."));
    const now = typeof this.file.option_as_alt === "string" ? this.file.option_as_alt : "auto";
    const column = div().flex().flex_col().gap_2();
    for (const [key, label] of OPTION_KEY)
      column.child(this.choice(c, "option-" + key, label, now === key, () => this.change((o) => {
        if (key === "auto") delete o.option_as_alt;
        else o.option_as_alt = key;
      })));
    page.child(column);
  }

  // ---- Machines

  machinesPage(c, page) {
    page.child(this.heading(c, "Machines", "Other computers whose terminals and agents show here."));
    const list = div().id("machines").flex().flex_col().gap_2();
    list.child(div().flex().flex_row().items_center().gap_2().px_3().h(36).rounded(6).border_1().border_color(c.border)
      .child(div().size(8).rounded_full().bg(c.ansi2 || c.done)).child(div().flex_1().child("This computer")));
    if (this.machines === null) list.child(div().text_color(c.muted).child("Loading…"));
    else if (this.machines.length === 0) list.child(div().text_color(c.muted).child("No other machines yet."));
    for (const m of this.machines || []) list.child(this.machineRow(c, m));
    page.child(list);
    if (this.machineError) page.child(div().id("machine-error").text_color(c.blocked).child(this.machineError));
    page.child(div().flex().flex_row()
      .child(this.button(c, "machine-add", "Add a machine", () => run("mod.open", { name: "machine-add" }),
                         { primary: true })));
  }

  machineRow(c, m) {
    const busy = this.machineBusy === m.name;
    const connected = m.state === undefined || m.state === "connected" || m.state === "ready";
    const row = div().id("machine-" + m.name).flex().flex_col().gap_2().px_3().py_2().rounded(6).border_1()
      .border_color(c.border);
    const line = div().flex().flex_row().items_center().gap_2()
      .child(div().size(8).rounded_full().bg(connected ? c.ansi2 || c.done : c.dim))
      .child(div().flex_1().flex().flex_col()
        .child(div().child(m.name))
        .child(div().text_xs().text_color(c.muted).child(
          [m.target || m.host || "", typeof m.state === "string" ? m.state.replace(/_/g, " ") : ""]
            .filter((t) => t).join(" · "))));
    if (busy) line.child(div().text_xs().text_color(c.muted).child("Working…"));
    else {
      line.child(this.button(c, "update-" + m.name, "Update",
                             () => this.machineAction(m.name, ["machine", "update", m.name, "--json"])));
      if (this.renameField)
        line.child(this.button(c, "rename-" + m.name, "Rename", () => {
          this.renaming = this.renaming === m.name ? null : m.name;
          this.renameField.set_value("");
          const field = this.renameField;
          if (this.renaming) this.cx.timer.after(0, () => { try { field.focus(); } catch (_) { /* closed meanwhile */ } });
        }));
      line.child(this.button(c, "remove-" + m.name, "Remove machine",
                             () => this.machineAction(m.name, ["machine", "rm", m.name, "--json"])));
    }
    row.child(line);
    if (this.renaming === m.name && this.renameField && !busy) {
      row.child(div().flex().flex_row().items_center().gap_2()
        .child(div().flex_1().child(fieldBox(c, this.renameField).id("rename-field")))
        .child(this.button(c, "rename-save-" + m.name, "Rename", () => {
          const name = this.renameField.value().trim();
          if (name && name !== m.name) this.machineAction(m.name, ["machine", "rename", m.name, name, "--json"]);
        }, { primary: true })));
    }
    return row;
  }

  // ---- Alerts

  alerts(c, page) {
    const sounds = this.file.sounds && typeof this.file.sounds === "object" && !Array.isArray(this.file.sounds)
      ? this.file.sounds : {};
    const now = /** @type {any} */ (settings());
    const enabled = typeof sounds.enabled === "boolean" ? sounds.enabled
      : !!(now && now.sounds && now.sounds.enabled);
    page.child(this.heading(c, "Alerts", "Sounds when an agent needs you or finished while you were not looking."));
    page.child(this.toggle(c, "sounds", "Play sounds", enabled, () => this.change((o) => {
      if (!o.sounds || typeof o.sounds !== "object" || Array.isArray(o.sounds)) o.sounds = {};
      o.sounds.enabled = !enabled;
    })));
    for (const [key, label] of [["blocked", "An agent needs you"], ["done", "An agent finished"]])
      page.child(div().id("sound-" + key).flex().flex_row().items_center().gap_2()
        .child(div().w(200).child(label))
        .child(this.button(c, "play-" + key, "Play", () => playSound(key))));
  }

  // ---- Updates

  updatesPage(c, page) {
    const u = /** @type {any} */ (updates() || {});
    const app = u.app || {};
    const core = u.core || {};
    const nowMs = Date.now();
    if (u.checking) this.sawChecking = true;
    if (this.checkAsked && !u.checking && (this.sawChecking || nowMs - this.checkAsked > CHECK_WAIT_MS)) {
      this.checkAsked = 0;
      this.sawChecking = false;
      if (!app.ready && typeof u.failed !== "string") {
        this.upToDateUntil = nowMs + UP_TO_DATE_MS;
        this.cx.timer.after(UP_TO_DATE_MS, () => this.cx.notify());
      }
    }
    const checking = !!u.checking || this.checkAsked > 0;

    page.child(this.heading(c, "Mirvo " + (app.version || "")));
    // A build outside a release over a core its package manager keeps (or whose version is not
    // known yet) checks nothing at all: no pass is offered, and none is said to have happened.
    const checksNothing = !app.updates && (typeof core.managed === "string" || typeof core.version !== "string");
    const status = div().id("app-status").flex().flex_col().gap_1().text_color(c.muted);
    if (checksNothing) status.child(div().child("This copy of Mirvo was not installed from a release, so it doesn't " +
                                                "update itself, and nothing else here is checked for updates."));
    else if (!app.updates) status.child(div().child("This copy of Mirvo was not installed from a release, so it " +
                                                    "doesn't update itself; mirvo-core is still checked."));
    // A failed pass clears `checked`: the last time one succeeded is remembered here.
    if (typeof u.checked === "number") localStorage.setItem("checked", String(u.checked));
    const lastChecked = typeof u.checked === "number" ? u.checked : Number(localStorage.getItem("checked")) || null;
    if (lastChecked !== null && !checksNothing) status.child(div().child("Last checked " + ago(lastChecked, nowMs)));
    if (!u.checks) status.child(div().child("Updates are not being checked in this run."));
    page.child(status);
    if (typeof u.failed === "string" && !checking)
      page.child(div().id("check-failed").text_color(c.blocked).child("Couldn't check for updates: " + u.failed));

    const actions = div().flex().flex_row().items_center().gap_2();
    if (checksNothing) { /* nothing to check */ }
    else if (checking) actions.child(this.button(c, "check", "Checking…", () => {}, { disabled: true }));
    else if (this.upToDateUntil > nowMs) actions.child(div().id("check").flex().flex_row().items_center().gap_1()
      .px_3().h(28).text_color(c.done || c.accent).child(svg(ICONS + "check.svg").size(14)).child("Up to date"));
    else actions.child(this.button(c, "check", "Check now", () => {
      this.checkAsked = Date.now();
      this.sawChecking = false;
      run("app.check_updates");
      this.cx.timer.after(CHECK_WAIT_MS + 100, () => this.cx.notify());
    }));
    if (app.ready) actions.child(this.button(c, "restart", "Restart to update", () => run("app.update"), { primary: true }));
    actions.child(this.button(c, "whats-new", "What's new", () => run("app.whats_new")));
    page.child(actions);
    if (app.ready) page.child(div().id("ready").child("Mirvo " + app.ready + " is ready. It is put in place when " +
                                                       "you restart or quit."));

    page.child(this.heading(c, "mirvo-core"));
    const coreBlock = div().id("core").flex().flex_col().gap_2();
    coreBlock.child(div().text_color(c.muted).child(typeof core.version === "string" ? "Running " + core.version
                                                                                     : "Version not known yet"));
    if (typeof core.managed === "string")
      coreBlock.child(div().text_color(c.muted).child("Installed by " + core.managed + ", which keeps it up to date."));
    else if (core.updating) coreBlock.child(div().child("Updating mirvo-core…"));
    else if (typeof core.ready === "string" || typeof core.error === "string") {
      if (typeof core.ready === "string") coreBlock.child(div().child("mirvo-core " + core.ready + " is available."));
      if (typeof core.error === "string")
        coreBlock.child(div().id("core-error").text_color(c.blocked).child("The last update failed: " + core.error));
      coreBlock.child(div().flex().flex_row()
        .child(this.button(c, "update-core", "Update mirvo-core", () => run("app.update_core"), { primary: true })));
    }
    page.child(coreBlock);

    const notes = cleanNotes(u.notes);
    if (notes.length > 0) {
      page.child(this.heading(c, app.ready ? "What's new in " + app.ready : "Release notes"));
      page.child(div().id("release-notes").child(releaseNotes(notes, c, { width: 560 })));
    }
  }

  // ---- Privacy

  privacy(c, page) {
    const t = telemetry();
    const setting = t && typeof t.setting === "boolean" ? t.setting : this.file.telemetry !== false;
    page.child(this.heading(c, "Usage data", "One small report a day: which features were used and how often, " +
                                             "never what you type, run or name."));
    page.child(this.toggle(c, "telemetry", "Send usage data", setting,
                           () => this.change((o) => { o.telemetry = !setting; })));
    if (t && typeof t.off_because === "string" && OFF_BECAUSE[t.off_because])
      page.child(div().id("off-because").text_color(c.muted).child(OFF_BECAUSE[t.off_because]));

    page.child(this.heading(c, "Today's report", "As it would be sent."));
    const report = div().id("report").flex().flex_col().p_3().rounded(6).bg(c.surface || c.background)
      .border_1().border_color(c.border).font_family(String((settings() || {}).font_family || DEFAULT_TERMINAL_FONT))
      .text_xs();
    if (!t) report.child(div().text_color(c.muted).child("The usage reporter has not started yet."));
    else if (t.draft === null || t.draft === undefined)
      report.child(div().text_color(c.muted).child("Nothing is collected while usage data is off."));
    else
      for (const line of reportLines(t.draft))
        report.child(div().pl(line.indent * 12).whitespace_nowrap().child(line.text));
    page.child(report);
    if (t && Array.isArray(t.queued) && t.queued.length > 0)
      page.child(div().id("queued").text_color(c.muted).child(
        t.queued.length + (t.queued.length === 1 ? " earlier report waits" : " earlier reports wait") + " to be sent."));
  }
}
