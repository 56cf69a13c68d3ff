// The key bindings ("Keybinds"), grouped by what they act on and filtered by typing.
import { View, div } from "zoda";
import { Input, InputState } from "dedo-rive";
import { closeOverlay, keys, props, theme, window } from "mirvo";

const REFOCUS_MS = 600;
/** @type {[string, (action: string) => boolean][]} */
const GROUPS = [
  ["Spaces", (a) => a.startsWith("space.")],
  ["Tabs", (a) => a.startsWith("tab.")],
  ["Panes", (a) => a.startsWith("pane.")],
  ["Agents", (a) => a.startsWith("agent.")],
  ["Terminal", (a) => a.startsWith("terminal.") || a.startsWith("send:")],
  ["Window", () => true],
];

// What a binding does, for people: `send:<text>` is "type" and the text in JSON quotes; other
// actions read with points and underscores as blanks, an argument after a blank.
export function actionLabel(action) {
  const text = String(action);
  if (text.startsWith("send:")) return "type " + JSON.stringify(text.slice(5));
  const colon = text.indexOf(":");
  const name = colon < 0 ? text : text.slice(0, colon);
  const words = name.replace(/[._]/g, " ");
  return colon < 0 ? words : words + " " + text.slice(colon + 1);
}

function isGlobal(section) {
  return section === "global" || section === "" || section === undefined || section === null;
}

// The bindings whose keys or label hold the filter (lower-cased), in the groups' order, each in
// the first group that takes it; groups without bindings are left out.
export function groups(bindings, filter) {
  const wanted = String(filter || "").toLowerCase();
  const out = GROUPS.map(([title]) => ({ title, rows: [] }));
  for (const binding of Array.isArray(bindings) ? bindings : []) {
    if (!binding || typeof binding.action !== "string") continue;
    const label = actionLabel(binding.action);
    const keysText = String(binding.keys || "");
    if (wanted && !keysText.toLowerCase().includes(wanted) && !label.toLowerCase().includes(wanted)) continue;
    const at = GROUPS.findIndex(([, takes]) => takes(binding.action));
    out[at].rows.push({ keys: keysText, section: isGlobal(binding.section) ? null : String(binding.section), label });
  }
  return out.filter((g) => g.rows.length);
}

// As in the menus: "ctrl-shift-p" as "Ctrl+Shift+P" (⌃⇧P on macOS); every chord of a sequence.
export function keyText(binding, platform) {
  const mac = platform === "macos";
  const chord = (first) => {
    let key;
    let mods;
    if (first.endsWith("--")) {
      key = "-";
      mods = first.slice(0, -2).split("-").filter((p) => p);
    } else {
      const parts = first.split("-");
      key = parts.pop();
      mods = parts.filter((p) => p);
    }
    mods = mods.map((m) => {
      if (m === "secondary") return mac ? "cmd" : "ctrl";
      if (m === "super" || m === "win" || m === "platform" || m === "cmd") return "cmd";
      if (m === "control") return "ctrl";
      if (m === "option") return "alt";
      return m;
    });
    if (key.length === 1 && key !== key.toLowerCase()) {
      if (!mods.includes("shift")) mods.push("shift");
      key = key.toLowerCase();
    }
    const names = mac ? { cmd: "⌘", ctrl: "⌃", shift: "⇧", alt: "⌥", fn: "fn" }
                      : { cmd: "Super", ctrl: "Ctrl", shift: "Shift", alt: "Alt", fn: "Fn" };
    const shown = key.length === 1 ? key.toUpperCase() : key ? key[0].toUpperCase() + key.slice(1) : key;
    const parts = mods.map((m) => names[m] || m);
    return mac ? parts.join("") + shown : parts.concat([shown]).join("+");
  };
  return String(binding).split(" ").filter((p) => p).map(chord).join(" ");
}

export default class Help extends View {
  init(_props, cx) {
    this.filter = "";
    this.field = InputState.new({ placeholder: "Type to filter…" });
    this.field.on("change", (...args) => {
      this.filter = this.field.value();
      const ccx = /** @type {any} */ (args[args.length - 1]);
      if (ccx && typeof ccx.notify === "function") ccx.notify();
    });
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
  }

  takeKeyboard() {
    try { this.field.focus(); } catch (_) { /* no window yet: the next try takes it */ }
  }

  render(cx) {
    const c = theme();
    const own = props() || {};
    const win = window();
    const platform = win ? win.platform : "linux";
    const shown = groups(keys(), this.filter);
    const list = div().id("bindings").flex_1().min_h(0).overflow_y_scroll().flex().flex_col().gap_3().pr_1();
    for (const group of shown) {
      const block = div().flex().flex_col().gap_1()
        .child(div().text_xs().font_medium().text_color(c.muted).child(group.title));
      for (const row of group.rows) {
        const keysShown = keyText(row.keys, platform) + (row.section ? " (" + row.section + ")" : "");
        block.child(div().flex().flex_row().items_center().gap_3().text_sm()
          .child(div().w(200).flex_shrink_0().truncate().text_color(c.foreground).child(keysShown))
          .child(div().flex_1().truncate().text_color(c.muted).child(row.label)));
      }
      list.child(block);
    }
    if (!shown.length) list.child(div().text_sm().text_color(c.muted).child("No key binding matches."));
    return div().id("help").size_full().flex().flex_col().gap_3().p_4().text_color(c.foreground)
      .on_key_down((event) => {
        if (event.keystroke === "escape" && own.overlay) closeOverlay(String(own.overlay));
      })
      .child(div().flex().flex_row().items_center()
        .child(div().flex_1().font_medium().child("Keybinds"))
        .child(div().text_xs().text_color(c.muted).child("Esc")))
      .child(Input.new(this.field).id("filter").w_full().px_2().py_1().rounded(6).border_1().border_color(c.input || c.border)
        .bg(c.background).text_sm().focus((s) => s.border_color(c.ring || c.accent)))
      .child(list);
  }
}
